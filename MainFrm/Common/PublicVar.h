#pragma once
// The shared routines every window of the main program calls: rights and
// operation log, online check, the modal-window helpers, the message boxes,
// grid export, meter and bill numbers, text helpers, print templates,
// pictures, digests, and the one-statement lookups and procedures of the
// shared unit. They keep no state; they work on the session values and the
// data module handed to them.

#include "platform/common/DataPacket.h"

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class QDialog;
class QWidget;

namespace aq {

class TMainDM;
class ClientDataSet;
class MessageSeam;
class AppSettings;
struct CommonVar;

// ---------------------------------------------------------------- messages

/// The captions of the program's boxes.
inline QString kHintCaption() { return QStringLiteral("系统提示"); }
inline QString kErrorCaption() { return QStringLiteral("系统错误"); }

/// A notice or refusal: information box captioned "系统提示".
void ShowHint(MessageSeam& msg, const QString& text);
/// An operation error: error box captioned "系统提示".
void ShowHintError(MessageSeam& msg, const QString& text);
/// An unexpected error: error box captioned "系统错误".
void ShowSysError(MessageSeam& msg, const QString& text);
/// A plain box (no caption of ours), as the data module shows server errors.
void ShowPlain(MessageSeam& msg, const QString& text);
/// A Yes/No question; true on Yes.
bool AskYesNo(MessageSeam& msg, const QString& caption, const QString& text);

// ---------------------------------------------------------------- rights, log

/// Code <= 0 passes; else the code must be granted. Refusal shows
/// "当前操作员没有此权限,请与管理员联系!" captioned "系统提示".
bool CheckPower(TMainDM& dm, int funcCode);
/// The same test, silent.
bool HavePower(const TMainDM& dm, int funcCode);

/// An ordinary log entry of the operator; false (nothing sent) while not connected.
bool AddLog(TMainDM& dm, const QString& funcCode, const QString& text);
/// A log entry through the server method AddSysLogs: kind 0 entry, 1 error.
/// Every "'" of the text becomes "‘". False without a connection; a failing
/// call is swallowed and answers false. (Callers that must know whether the
/// server took it use callAddSysLogsOrThrow.)
bool CallAddSysLogs(TMainDM* dm, int kind, const QString& userCode, const QString& funcCode, const QString& ip,
                    const QString& pcName, const QString& text);
/// The same, but a failing call reaches the caller (the exit's logout entry).
bool CallAddSysLogsOrThrow(TMainDM& dm, int kind, const QString& userCode, const QString& funcCode,
                           const QString& ip, const QString& pcName, const QString& text);

/// The server method CheckOnlines; any failure counts as offline.
bool CheckOnline(TMainDM& dm, const QString& userCode);

// ---------------------------------------------------------------- modal windows

/// Creates the window, shows it modally through the seam and frees it, also
/// when creation or showing fails (the hourglass cursor is restored either way).
int ShowDlg(MessageSeam& msg, const std::function<QDialog*()>& create);
/// Hands the edit mode ("A", "M", "C", "Q"), key condition and first-field
/// value to the dialog (its properties EditMode, KeyWhere and
/// FirstFieldValue), shows it modally and frees it in every case.
int ShowEditDlg(MessageSeam& msg, QDialog* dialog, const QString& mode, const QString& keyWhere,
                const QVariant& firstFieldValue);

/// The value of a named control of a window as the print templates read it:
/// line edits and combo boxes give their trimmed text, a radio group (a
/// widget with an int property "itemIndex") "是" or "否", a date edit
/// yyyy-MM-dd; anything else or no such control gives "".
QString GetControlValue(QWidget* form, const QString& name);

// ---------------------------------------------------------------- grid export

enum class GridExportFormat { None, Text, Excel, Html, Xml, Pdf };

/// What the export needs of a grid; the grid widget implements it.
class GridExporter {
public:
    virtual ~GridExporter() = default;
    virtual bool isEmpty() const = 0;
    /// Writes every row (not only the visible page) in the format; the text
    /// format separates columns by "|". Throws or answers false on failure.
    virtual bool exportTo(GridExportFormat format, const QString& path) = 0;
    /// Why the last export failed.
    virtual QString errorString() const { return QString(); }
    /// Whether it prints its rows into a PDF file too (a report through its
    /// print template): the save dialog then offers PDF.
    virtual bool exportsPdf() const { return false; }
};

/// The format a chosen file name asks for: the first of ".txt", ".xls",
/// ".htm", ".xml" that the name contains, else a name ending in ".pdf".
GridExportFormat exportFormatFor(const QString& fileName);
/// The grid export: nothing without a grid; "数据为空，不能进行导出操作。" for an
/// empty one; else a save dialog in AppPath "Export Datas" and the export.
/// An export that fails says so ("错误原因：" and the reason) instead of
/// leaving the operator to believe the file was written.
void ExportGridDatas(TMainDM& dm, GridExporter* grid, const QString& suggestedName);

// ---------------------------------------------------------------- numbers

/// A new meter number after `count` meters of a customer. meterIdFmt is
/// SY_Params' MeterIDFmt (3: the server's CM_GetMeterNo decides).
QString GetNewMeterNo(TMainDM& dm, int meterIdFmt, const QString& customer, int count, int seqLen);
/// The same with MeterIDFmt read from the data module's SY_Params (0 while
/// the parameters are not loaded).
QString GetNewMeterNo(TMainDM& dm, const QString& customer, int count, int seqLen);
/// The current number of a bill kind (0 water invoice, 1 water receipt,
/// 2 VAT invoice, 4 administrative bill, 5 public-utility bill), after
/// reloading the operator's section (and for 2 the company's VAT numbers).
int GetCurrInvNo(TMainDM& dm, AppSettings& settings, int kind);
/// Program version: major, minor, release, build of the running program.
void GetFileVersion(int& major, int& minor, int& release, int& build);
/// "mm.nn.rr.bb": the four parts as two-digit numbers joined by ".".
QString ClientVersionText(int major, int minor, int release, int build);

// ---------------------------------------------------------------- text

void SplitStr(QString text, const QString& separator, QStringList& list);
void SplitStrByChar(const QString& text, QChar separator, QStringList& list);
/// Fixed width in GBK bytes: cut to length bytes (never inside a
/// character), or padded to it: with padLeft the pad text once per missing
/// byte in front, else blanks behind.
QString FixLenStr(const QString& text, int length, bool padLeft, const QString& pad);
/// True when one of the fields has that name, without regard to case.
bool HaveField(const QList<FieldDef>& fields, const QString& name);
bool HaveField(const ClientDataSet& dataSet, const QString& name);

/// The bill dialog's entries: the unprinted bills of a charge, one bill row,
/// a reprint of one bill row.
bool PrintBills(TMainDM& dm, const QString& chargeId);
bool PrintBillByRecNo(TMainDM& dm, const QString& recNo);
bool RePrintBill(TMainDM& dm, const QString& recNo);

// ---------------------------------------------------------------- templates

/// The template procedures on the data module's second scratch dataset;
/// a failure shows an error box and answers false.
bool NewReports(TMainDM& dm, const QString& company, const QString& formName, const QString& title, bool isDefault,
                bool preview, bool showProgress, bool showPrintDialog);
bool ReNameReports(TMainDM& dm, int id, const QString& title, const QString& company, bool isDefault, bool preview,
                   bool showProgress, bool showPrintDialog, bool isSaveDB);
bool CopyReports(TMainDM& dm, int id, const QString& title, const QString& company);
bool DelReports(TMainDM& dm, int id);
/// The template rows of a form: "All" the company's and the shared ones,
/// "null" the shared ones, else that company's; default-only the company's
/// default rows or else the shared default rows. A failure shows its message
/// captioned "系统提示" and answers an empty packet.
DataPacket FindReports(TMainDM& dm, const QString& companySelector, const QString& formName, bool defaultOnly);
/// The form's template of that title: the company's, else the shared one.
DataPacket FindReport(TMainDM& dm, const QString& formName, const QString& title);
/// A template's stream by id (empty when no such row); failures pass on.
QByteArray LoadReportFromDB(TMainDM& dm, const QString& id, bool* found = nullptr);
/// Stores a template's stream; false when no such template exists.
bool SaveReportToDB(TMainDM& dm, const QString& id, const QByteArray& stream);
/// The template of a row: from the cache file Reports/<title>_<id>.rmf when
/// present (unless fromDb), else from the database, then cached.
QByteArray LoadReport(TMainDM& dm, bool fromDb, const QString& title, const QString& id, bool* ok = nullptr);
/// The same for the current row of the data module's cdsPrintCom (the
/// templates the last lookup found); nothing without a current row.
QByteArray LoadReport(TMainDM& dm, bool fromDb, bool* ok = nullptr);

// ---------------------------------------------------------------- pictures

/// The picture library: files named after the picture in the program's
/// "Res" folder (<name>.jpg, <name>.bmp), which an installation may fill
/// with its own; else the program's own picture of that name ("About",
/// "MainBack", "BannerLift", "BannerBack", "BannerRight", "Re_Dwon",
/// "Re_Up", "Bankin", "Bankout", "logo", "login", "Update"). A name that is
/// neither leaves the target as it was.
bool LoadJpegRes(const CommonVar& vars, const QString& name, QImage& picture);
QImage GetBmpRes(const CommonVar& vars, const QString& name);
void LoadBmpRes(const CommonVar& vars, const QString& name, QImage& picture);
/// The program's icon (the windows' and the child windows' icon).
QIcon ProgramIcon();

// ---------------------------------------------------------------- digests

QByteArray MD5String(const QString& text);
QString MD5DigestToHex(const QByteArray& digest);

// ---------------------------------------------------------------- lookups (errors pass on)

QString GetCustID(TMainDM& dm, const QString& book);
QString GetAreaCode(TMainDM& dm, const QString& companyCode);
QString GetSubAreaCode(TMainDM& dm, const QString& companyCode);
QString GetBookCode(TMainDM& dm, const QString& area);
int GetBookPage(TMainDM& dm, const QString& book);
QString GetMeterNo(TMainDM& dm, const QString& customer);
QString GetWRCode(TMainDM& dm, const QString& a);
QString GetPRCode(TMainDM& dm, const QString& a);
QString GetLevelsCode(TMainDM& dm, const QString& a);
QString GetSourceCode(TMainDM& dm, const QString& a);
void LoadVATNo(TMainDM& dm, const QString& companyCode);
void SetComZZInvNo(TMainDM& dm, const QString& companyCode, int begin, int end, int current, int left);
/// `expected`: the current number as read (the server refuses when another
/// session moved it meanwhile); -1 sets it whatever it is.
void SetCurrZZInvNo(TMainDM& dm, const QString& companyCode, int current, int expected = -1);

// ---------------------------------------------------------------- procedures ("系统提示" box and false)

bool SetDefaultMeter(TMainDM& dm, const QString& customer, const QString& meter);
bool SetBookRecorder(TMainDM& dm, const QString& areaBook, const QString& reader);
bool DelCustFile(TMainDM& dm, const QString& customer);
bool DelCustFiles(TMainDM& dm, const QString& book, int n);
bool ResumeFile(TMainDM& dm, const QString& customer);
bool ResumeFiles(TMainDM& dm, const QString& book);
bool ClearFile(TMainDM& dm, const QString& customer, int n);
/// Moves a customer's file to another book; option 1 also moves its history
/// rows. The option travels as a number.
bool MoveFiles(TMainDM& dm, const QString& customer, const QString& targetBook, int option);
bool UpdateState(TMainDM& dm, const QString& meter, const QString& stateCode);
bool MoveOrder(TMainDM& dm, const QString& a, int n, int m);
bool OrderReSet(TMainDM& dm, const QString& customer, int order);
bool MoveWRKinds(TMainDM& dm, const QString& a, const QString& b, const QString& c, int mode);
bool MovePRKinds(TMainDM& dm, const QString& a, const QString& b, const QString& c, int mode);

} // namespace aq
