#pragma once
// TMainDM: the one place where the main program meets the application
// server. It holds the broker CB_SY with its two connections, the shared
// datasets, the scratch datasets on which direct statements run, the rights
// check, the shared translation of database messages, the customer display
// and the one-statement wrappers of the server's procedures and functions.
//
// Wrappers send every argument bound, by procedure or function name, never
// as statement text. Their failure styles:
//  - data-module members catch a server error (ServerError, which also
//    covers an argument that must be a number and is not), show its message
//    in a plain box and answer false, 0 or empty; a lost connection passes on
//    to the main window, which ends the program;
//  - the shared unit's procedures (PublicVar.h) do the same with the box
//    captioned "系统提示";
//  - the shared unit's lookups and VAT-number routines let the error pass.

#include "MainFrm/ConnectionBroker.h"
#include "MainFrm/CustomerDisplay.h"
#include "platform/common/DataPacket.h"
#include "platform/common/Decimal.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>

namespace aq::report {
class ReportPrinter;
}

namespace aq {

struct CommonVar;
class MessageSeam;
class ClientDataSet;

/// The columns of one reading row as the reading procedures take them.
struct ReadingValues {
    qint64 RecNo = 0;
    QString LastDate, ThisDate;
    Decimal LastTon, ThisTon, MinusLastTon, MinusThisTon, AddTon;
    Decimal DerateTon; ///< the diverted quantity ("分流水量"), taken off the row's use
    Decimal ForfeitTon;
    QString Sources, REState, RE_Desc;
    int Novel = 0;
    QString NovelMsg;
};

/// The fourteen further values of a recorded reading, in the order sent.
struct ReadingRatios {
    Decimal WRRatio, WRRatio4, WRRatio5, PRRatio, PRRatio4, PRRatio5, RecordTon, CountTon, WRTon, WRTon4, WRTon5,
        PRTon, PRTon4, PRTon5;
};

/// One of the data module's shared file dialogs for client-dataset files.
/// Its users may set their own folder and filter before showing it.
struct FileDialogSettings {
    QString defaultExt;
    /// Pairs of description and pattern, all separated by "|".
    QString filter;
    QString initialDir;
    /// The filter in the form the message seam's file dialogs take.
    QString qtFilter() const;
};

/// How a value of a many-valued wrapper is sent: as text or as a number
/// (which must then be one, or the call fails before anything is sent).
enum class ArgForm { Text, Number };

/// One row of a batch window's page (TMainDM::runPage): the calls the
/// window makes for the row, in order, and the log entries it writes when
/// the row succeeds or is refused.
struct PageRow {
    QVariantList calls; ///< TMainDM::pageCall / pageFunction entries
    QString log;        ///< written when the row succeeds (empty: none)
    QString failLog;    ///< written, as an error entry, when it is refused
    /// Instead of log: texts and pageAnswer(k) entries, joined by the
    /// server (a log naming what the row's calls answered).
    QVariantList logParts;
};
/// What the server did with a page's row.
struct PageAnswer {
    bool ok = false;
    QString message; ///< the refusal, as a direct call would have thrown it
    QVariant value;  ///< the row's first call's answer
};

class TMainDM : public QObject {
    Q_OBJECT
public:
    TMainDM(CommonVar& vars, MessageSeam& messages, ConnectionFactory factory, QObject* parent = nullptr);
    ~TMainDM() override;

    CommonVar& vars() { return m_vars; }
    MessageSeam& messages() { return m_msg; }

    /// Creation: a fresh data module holds no open connection; the main
    /// window chooses and connects one afterwards.
    void DataModuleCreate();

    ConnectionBroker CB_SY;
    /// Connects the broker (the connection it is set to) and binds every
    /// dataset of the module to it; throws what connecting throws.
    void ConnectBroker();
    void DisconnectBroker();
    /// Every dataset of the module.
    QList<ClientDataSet*> dataSets() const;
    /// The open connection of the broker; throws ConnectionLost without one.
    ProviderConnection& connection() { return CB_SY.connection(); }

    // ---- shared datasets (client datasets on CB_SY) ----
    ClientDataSet* SY_Func = nullptr;
    ClientDataSet* SY_Company = nullptr;
    ClientDataSet* SY_Users = nullptr;
    ClientDataSet* SY_Params = nullptr;
    ClientDataSet* CurrYearMonth = nullptr;
    ClientDataSet* cdsPrintCom = nullptr;
    ClientDataSet* cdsSaveReport = nullptr;
    ClientDataSet* RP_Type = nullptr;
    ClientDataSet* V_AreaBooks = nullptr;
    ClientDataSet* CommAreaTree = nullptr;
    ClientDataSet* CH_WRLevels = nullptr;
    ClientDataSet* CH_LateFree = nullptr;
    ClientDataSet* CH_LateFrees = nullptr;
    // ---- scratch datasets ----
    ClientDataSet* cdsFunc = nullptr;
    ClientDataSet* cdscom = nullptr;
    ClientDataSet* cdsMasterNo = nullptr;

    /// The provider of each scratch dataset.

    // ---- shared file dialogs ----
    FileDialogSettings OpenDialog1{QStringLiteral(".xml"), QStringLiteral("(*.xml)导出到XML文件|*.xml"), QString()};
    FileDialogSettings SaveDialog1{QStringLiteral("xml"), QStringLiteral("(*.xml) XML文件|*.xml"), QString()};
    /// The grid export's save dialog (ExportGridDatas).
    FileDialogSettings ExportdxDBGridDatasDlg{
        QStringLiteral("xls"),
        QStringLiteral("(*.xls)   EXCEL文件|*.xls|(*.TXT)   文本文件|*.txt|(*.HTM)   网页文件|*.htm|(*.xml)   XML文件|*.xml|"
                       "(*.*)  所有文件|*.*"),
        QString()};

    // ---- rights ----
    /// Loads the operator's granted codes into SY_Func (the rights list the
    /// login fetched). Until then SY_Func is closed and every positive code
    /// is refused.
    void loadRights(const DataPacket& rights);
    void clearRights();
    /// The granted codes (empty while SY_Func is closed).
    QSet<int> grantedCodes() const;
    /// Code <= 0 passes; otherwise SY_Func must be open and hold the code.
    /// Refusal shows "当前操作员没有此权限,请与管理员联系!" captioned "系统提示".
    bool CheckFuncCode(int code);
    /// The same test, silent.
    bool HaveFuncCode(int code) const;

    // ---- messages ----
    /// The shared table of known database and conversion messages. The
    /// first row (of firstRow..lastRow, 1-based) whose text the message
    /// contains replaces it; no match returns it unchanged.
    static QString TranslateDbMessage(const QString& message, int firstRow = 1, int lastRow = 10);
    /// Row 10 alone, for the edit dialog, which asks for "is not a valid value for".
    static QString TranslateRangeMessage(const QString& message, const QString& marker);
    /// A refused row of cdsFunc: one error entry in the operation log, no box.
    void cdsFuncReconcileError(const QString& message);

    // ---- customer display ----
    void OpenScreen();
    void ShowScreen(const QString& name, const QString& amount);
    void CloseScreen();
    CustomerDisplay ComPort;

    // ---- printer ----
    /// Where printed templates go: the system's printers (QPrinter, CUPS);
    /// tests put a printer that prints into a PDF file.
    std::shared_ptr<report::ReportPrinter> reportPrinter;

    // ---- server methods ----
    /// Calls a method of the server object by name through the broker.
    QVariant callMethod(const QString& name, const QVariantList& args, QVariantList* outputs = nullptr);

    // ---- one-statement wrappers ----
    bool DeleteBalances(qint64 RecNo);
    bool GetBalances(const QString& a, const QString& b, const QString& c, const QString& d, const QString& e,
                     const QString& f, int n);
    bool BillCheck(const QString& chargeId, const QString& b, int n);
    bool GetCustIsVAT(const QString& customer);
    int IniDatasTmp(int n, const QString& a, const QString& b);
    int GetCustCount(const QString& area);
    int GetCustCount2(const QString& book);
    /// Sets an operator's password: the password itself goes (bound) to the
    /// server, which checks the right to change it and stores only its hash;
    /// no stored form is made or kept on the client.
    bool SetUserPassword(const QString& userCode, const QString& password);
    bool LinkSubMeter(const QString& master, const QString& meter, int isLoss);
    bool UnlinkSubMeter(const QString& meter);
    /// Apportions a master customer's period (CalcMasterMeter on the server,
    /// one transaction): true when the rows were rewritten, false when there
    /// was nothing to apportion or the server refused (its text is shown).
    bool CalcMasterMeter(const QString& CustID, const QString& YearMonth, const QString& CalcType,
                         const QString& ApportionType);
    /// Removes a master customer and frees its sub meters (CM_DelMaterMeter).
    bool DelMasterMeter(const QString& CustID);
    bool HasSubReportTypes(int typeId);
    bool TypeHasGrantedReport(int typeId);
    bool ReportHasParams(const QString& reportName);
    int GetArrearageTime(const QString& meter);
    int GetNoMoveCount(const QString& customer);
    bool CalcMonitor(const QString& a, const QString& b);
    bool BatChangeMeter(const QString& meter, const QString& reasonIndex, const QString& changeDate,
                        const QString& worker, int n);
    bool BatRemoveMeter(const QString& meter, const QString& removalDate, const QString& worker);
    bool AuditMeReMove(qint64 RecNo, int flag);
    bool AuditMeChange(qint64 RecNo, int flag);
    bool AuditMeReSetup(qint64 RecNo, int flag);
    bool SetWriteDetail(qint64 RecNo, const QString& orderType, Decimal thisReading, Decimal thisReadingMinus,
                        Decimal addedWater, Decimal initialReading, Decimal initialReadingMinus, Decimal fee,
                        const QString& date, const QString& worker, const QString& remark);
    bool DatasAudit(qint64 RecNo, int flag);
    int GetBillNoState(int billType, const QString& billNo);
    /// The late fee of a principal amount (a late-fee type, reading date, end date).
    Decimal GetLateFees(const QString& a, const QString& b, const QString& c, Decimal principal);
    QString SetUnPay(const QString& chargeId, const QString& text, const QString& flag);
    bool SetCancelInvNo(qint64 RecNo);
    bool SetEditBillNo(qint64 RecNo, const QString& number);
    bool IsLastMonth(const QString& meter, int yearMonth);
    bool GetHaveOther(const QString& customer);
    bool IsLastDates(const QString& a, const QString& b);
    bool IsLastDatesOfMonth(const QString& a, const QString& b, int n);
    bool IsSameDates(const QString& a, const QString& b);
    int GetMeterUnpaidCount(const QString& meter);
    int GetCustUnpaidCount(const QString& customer);
    Decimal GetLastAdvance(const QString& customer);
    QString GetRequistedNo(const QString& a, const QString& b);
    /// TM_RemitDATA: the charge id, empty when the server refused (the
    /// reason shown). The date goes as yyyy-mm-dd whatever text it came as;
    /// `requestId` (a resend answers the first charge) and `vatShares`
    /// ("row:amount;...", written with the posting) are sent when given.
    QString TollRemitData(const QString& cashier, const QString& chargeDate, const QString& customer,
                          const QString& recNoList, Decimal paidTotal, int payKind, Decimal cashTotal,
                          const QString& chargeKind, const QString& remark, const QString& secondRecNoList,
                          const QString& requestId = QString(), const QString& vatShares = QString());
    bool SetBanked(const QString& company, const QString& customer, int period, const QString& dateText,
                   Decimal advanceBalance, Decimal currentArrears, Decimal fee, Decimal amountToDeduct,
                   const QString& readingList, const QString& sanitationList, int flag);
    QString GetUnpaidReadingRecNos(const QString& customer);
    QString GetUnpaidWSRecNos(const QString& customer);
    bool DatasNovel(qint64 RecNo, int flag);
    bool CancelBanked(const QString& a, const QString& b);
    bool IsLastOne(const QString& a, int n);
    QString GetLastChargeID(const QString& a);
    /// n is the amount debited; m and k are the procedure's two flags.
    bool BankRemitData(qint64 RecNo, const QString& a, Decimal n, const QString& b, const QString& c,
                       const QString& d, int m, int k);
    bool IniDatas(int yearMonth, const QString& dateText, const QString& meter, const QString& reader);
    bool DatasCheck(qint64 RecNo);
    bool DeleteData(qint64 RecNo);
    bool DatasUpdate(const ReadingValues& v);
    /// RE_DatasRecord with the reader typed at save (stored when not empty)
    /// and the row version the dialog read (a row changed since is refused).
    bool DatasRecord(const ReadingValues& v, const ReadingRatios& r, const QString& recorder, int rowVersion);
    bool SetInvDatas(const QString& chargeId, int rowsPerBill, int billType, bool isAdd, bool isVAT);
    bool SetPrinted(const QString& a, int n, int m, const QString& b);
    /// TM_ReserveBillNo: the number n onto the unnumbered bill row m of charge a
    /// (invoice code b) before its paper prints; false (message shown) when refused.
    bool ReserveBillNo(const QString& a, int n, int m, const QString& b);
    /// TM_ReleaseBillNo: the reserved number n of bill row m back, its paper did not print.
    bool ReleaseBillNo(int m, int n);
    bool InvIsCreated(const QString& chargeId, int type);
    bool DeleteBill(qint64 RecNo);
    bool DatasMove(qint64 RecNo, int flag);
    QString AddInvDatas(const QString& a, int n);
    bool DeleteBankHistory(qint64 RecNo);
    bool TollDatasMove(const QString& chargeId, int flag);
    bool SetLateFees(const QString& a, const QString& b, int n);
    bool CopyBackCodes(int n, const QString& a, const QString& b, const QString& c);
    bool IniWSDatas(const QString& meter, int yearMonth);
    bool DetailMove(const QString& chargeId, int flag);
    bool BillDetailMove(qint64 RecNo, int flag);
    bool HistoryMove(qint64 RecNo, int flag);
    bool WSTotailMove(qint64 RecNo, int flag);
    bool LogsDataMove(qint64 RecNo, int flag);
    int GetLateDays(const QString& a, const QString& b, const QString& c);
    QString GetWRLFCode(const QString& a);
    /// The same lookups for a row of `company` (the session must work in it):
    /// the late-fee type of a water-use or sewage kind, the late days and fee.
    QString GetWRLFCode(const QString& kind, const QString& company);
    QString GetPRLFCode(const QString& kind, const QString& company);
    int GetLateDays(const QString& a, const QString& b, const QString& c, const QString& company);
    Decimal GetLateFees(const QString& a, const QString& b, const QString& c, Decimal principal, const QString& company);
    bool CopyFormatIn(int n, const QString& a, const QString& b, int m);
    bool CopyFormatOut(int n, const QString& a, const QString& b, int m);
    bool SetVATTotail(qint64 RecNo, Decimal amount);
    bool SetCardNo(const QString& customer);
    bool GetCardNo(const QString& customer);
    bool GetBillIsCheck(const QString& a);
    bool GetDataIsReturn(const QString& a);
    bool SetNotifyDetail(const QString& meter, const QString& noticeDate, const QString& worker);
    bool SetLateFeesOne(qint64 RecNo, const QString& a, int n);
    bool CalcWSTotail(qint64 RecNo, int flag);
    QString GetServerDate();
    bool SetPayType(const QString& chargeId, int type, Decimal cashPart);
    bool ImportBankFiles(const QStringList& tenValues);
    bool BankHaveData(const QString& a, const QString& b, const QString& c, int n);
    QString RefundCharge(const QVariantList& values);
    int GetVerType();
    QString GetAuditNo(const QString& userCode, const QString& dateText);
    QString GetBudgetNo(const QString& userCode, const QString& dateText);
    QString GetProspectNo(const QString& userCode, const QString& dateText);
    QString GetInstalleNo(const QString& userCode, const QString& dateText);
    QString GetCheckNo(const QString& userCode, const QString& dateText);
    QString GetBalanceNo(const QString& userCode, const QString& dateText);
    bool SubmitProject(qint64 RecNo, const QString& a, const QString& b, int n, const QString& c, const QString& d);
    bool BackProject(qint64 RecNo, const QString& a, const QString& b, int n, const QString& c, const QString& d);
    QString ChargeProject(const QVariantList& values);
    bool DeleteProject(qint64 RecNo, const QString& a, const QString& b);
    QString GetMaterialNo(int type);
    bool DatasRecord(const ReadingValues& v, const ReadingRatios& r);
    bool BatEditFiles(const QString& a, const QString& b, const QString& c, const QString& d);
    QString GetConsignBillNo();
    QString GetAdvBillMasterNo(const QString& a);
    QString GetInBillMasterNo(const QString& a);
    QString GetMoveBillMasterNo(const QString& a);
    QString GetOutBillMasterNo(const QString& a);
    bool DelData(const QString& table, const QString& key);
    QString SetConsignBill(const QVariantList& values);
    bool SetConsignFlag(const QString& a, const QString& b, const QString& c, int n, const QString& d,
                        const QString& e);
    bool SetConsignCancel(qint64 RecNo);
    bool AddBillCancel(const QString& a, const QString& b, const QString& c, const QString& d, const QString& e,
                       int n, const QString& f);
    bool EditFilesToller(const QString& customer, const QString& toller);
    bool SetEditBillCode(qint64 RecNo, const QString& code);
    Decimal GetDealTotal(const QString& customer);
    int GetCurrMonth(const QString& companyCode);
    bool SetMonthCheck(const QString& companyCode, int yearMonth, int flag);

    // ---- bill printing ----
    /// Replace the bill dialog (tests): print the unprinted bills of a
    /// charge id and/or one bill row, reprint one bill row.
    std::function<bool(const QString& chargeId, const QString& recNo)> billPrinter;
    std::function<bool(const QString& recNo)> billReprinter;
    /// Prints through the bill dialog TTM_PrintComDlgFrm, created for the
    /// call and freed afterwards (PrintBillRows).
    bool PrintBill(const QString& chargeId, const QString& recNo);
    /// Reprints one bill row through the bill dialog (RePrintBillRow).
    bool ReprintBillDialog(const QString& recNo);

    /// The dominant and the smallest of three parts ("N1", "N2", "N3").
    static QString MaxPartName(Decimal n1, Decimal n2, Decimal n3);
    static QString MinPartName(Decimal n1, Decimal n2, Decimal n3);

    // ---- batch pages ----
    /// Rows a batch window sends in one page: a book of this many rows or
    /// fewer goes at once; the writer's lock is never held long.
    static constexpr int kPageRows = 200;
    /// A procedure call, and a function call, of a page row; an argument
    /// pageAnswer(k) stands for the answer of the row's call k.
    static QVariant pageCall(const QString& procedure, const QVariantList& args);
    static QVariant pageFunction(const QString& function, const QVariantList& args);
    static QVariant pageAnswer(int call);
    /// The page calls of the reading wrappers of the same names: the
    /// procedure and the values the wrapper sends, for a batch window's page.
    static QVariant IniDatasCall(int yearMonth, const QString& dateText, const QString& meter, const QString& reader);
    QVariant DatasCheckCall(qint64 RecNo) const;
    QVariant DatasAuditCall(qint64 RecNo, int flag) const;
    QVariant DatasNovelCall(qint64 RecNo, int flag) const;
    static QVariant DeleteDataCall(qint64 RecNo);
    static QVariant DatasMoveCall(qint64 RecNo, int flag);
    /// Runs the rows in one server call and transaction (SY_RunPage): each
    /// row whole or not at all, the others going on, the log entries written
    /// with them. A refused row is shown as a single call's refusal is (a
    /// plain error box, in row order). Throws ServerError when the page as
    /// such is refused.
    QList<PageAnswer> runPage(int functionCode, const QList<PageRow>& rows);

    // ---- helpers the shared unit builds on ----
    /// The first column of the first row of a procedure's record set (its
    /// return value when it returns no rows).
    QVariant procedureValue(const QString& name, const QVariantList& args);
    bool procedureOk(const QString& name, const QVariantList& args);
    QVariant functionValue(const QString& name, const QVariantList& args);
    /// Every row of a declared select (see platform/catalog).
    DataPacket select(const QString& statement, const QVariantMap& params = {}, const RowQuery& query = {});
    /// Runs a declared command; the rows it changed.
    qint64 executeStatement(const QString& statement, const QVariantMap& params);
    /// Values of a many-valued wrapper checked against their forms: numbers
    /// must be numbers (Decimal), else a ServerError before anything is sent.
    static QVariantList formArgs(const QVariantList& values, const QList<ArgForm>& forms);

    /// LoginDate as yyyy-MM-dd, the business date sent with procedures.
    QString loginDateText() const;

    static bool toBool(const QVariant& v);
    static int toInt(const QVariant& v);
    static Decimal toDecimal(const QVariant& v);
    static QString toText(const QVariant& v);

    /// Failure style of the data module: a server error is shown in a plain
    /// box and the fallback answered.
    template <class T, class F> T styleA(T fallback, F&& body);
    /// A page call (pageCall) run on its own, its refusal shown as styleA's.
    bool callOk(const QVariant& call);

private:
    void createDataSets();
    void showPlainError(const QString& text);
    void loadRightsDataSet(const DataPacket& rights);

    CommonVar& m_vars;
    MessageSeam& m_msg;
    std::unique_ptr<QSet<int>> m_rights; ///< null while SY_Func is closed
};

template <class T, class F> T TMainDM::styleA(T fallback, F&& body)
{
    try {
        return body();
    } catch (const ServerError& e) {
        showPlainError(e.message());
        return fallback;
    }
}

} // namespace aq
