/*
 * Free functions shared by the windows: messages, logging, modal dialogs, grid export, number
 * building, print templates, pictures and thin wrappers over server functions and procedures. Most
 * server work goes through TMainDM, which also holds the session variables and the cdsPrintCom
 * dataset that the template finders fill and the short LoadReport overload reads. Error handling
 * differs by group: the template and procedure wrappers show a ServerError and return false, the
 * logging wrappers swallow failures, and the plain lookups let exceptions reach the caller. Check
 * which group a function belongs to before calling it outside a try block.
 */
#include "MainFrm/Common/PublicVar.h"

#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "platform/common/AppPaths.h"
#include "platform/common/Common.h"
#include "platform/dataset/ClientDataSet.h"

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSaveFile>
#include <QStringEncoder>

// The pictures are compiled into this static library; its resource
// initialiser must be referenced, or the linker leaves it out.
static void initPictureResources()
{
    // The static initialiser runs once, so callers may call this before each picture access. The
    // function stands outside namespace aq because Q_INIT_RESOURCE cannot be used inside a
    // namespace.
    static const bool once = [] {
        Q_INIT_RESOURCE(pictures);
        return true;
    }();
    (void)once;
}

namespace aq {

// ---------------------------------------------------------------- messages

void ShowHint(MessageSeam& msg, const QString& text) { msg.showMessage(kHintCaption(), text, MsgIcon::Information); }
void ShowHintError(MessageSeam& msg, const QString& text) { msg.showMessage(kHintCaption(), text, MsgIcon::Error); }
void ShowSysError(MessageSeam& msg, const QString& text) { msg.showMessage(kErrorCaption(), text, MsgIcon::Error); }
void ShowPlain(MessageSeam& msg, const QString& text) { msg.showMessage(QString(), text, MsgIcon::None); }

// Any answer other than Yes counts as no, including one that comes from closing the box.
bool AskYesNo(MessageSeam& msg, const QString& caption, const QString& text)
{
    return msg.ask(caption, text, MsgButtons::YesNo) == MsgAnswer::Yes;
}

// ---------------------------------------------------------------- rights, log

bool CheckPower(TMainDM& dm, int funcCode) { return dm.CheckFuncCode(funcCode); }
bool HavePower(const TMainDM& dm, int funcCode) { return dm.HaveFuncCode(funcCode); }

// Logs under the session's user and workstation. It never throws for a failed call, so false may
// mean not connected, refused or failed.
bool AddLog(TMainDM& dm, const QString& funcCode, const QString& text)
{
    const CommonVar& v = dm.vars();
    if (!v.IsConnected)
        return false;
    return CallAddSysLogs(&dm, 0, v.CurUserCode, funcCode, v.CurIP, v.CurPCName, text);
}

// The variant for callers that must know why logging failed: exceptions from the server call pass
// through, while a missing connection is only a false.
bool CallAddSysLogsOrThrow(TMainDM& dm, int kind, const QString& userCode, const QString& funcCode,
                           const QString& ip, const QString& pcName, const QString& text)
{
    if (!dm.vars().IsConnected)
        return false;
    QString t = text;
    // Apostrophes in the log text become the typographic quote U+2018; the codes and names are
    // sent unchanged.
    t.replace(u'\'', QChar(0x2018));
    return TMainDM::toBool(dm.callMethod(QStringLiteral("AddSysLogs"), {kind, userCode, funcCode, ip, pcName, t}));
}

// Catches everything, so that a log entry that cannot be written does not stop the operation being
// logged.
bool CallAddSysLogs(TMainDM* dm, int kind, const QString& userCode, const QString& funcCode, const QString& ip,
                    const QString& pcName, const QString& text)
{
    if (!dm)
        return false;
    try {
        return CallAddSysLogsOrThrow(*dm, kind, userCode, funcCode, ip, pcName, text);
    } catch (...) {
        return false;
    }
}

// False covers both a user who is not online and a check that could not be made; callers cannot
// tell the two apart.
bool CheckOnline(TMainDM& dm, const QString& userCode)
{
    try {
        return TMainDM::toBool(dm.callMethod(QStringLiteral("CheckOnlines"), {userCode}));
    } catch (...) {
        return false;
    }
}

// ---------------------------------------------------------------- modal windows

namespace {

// Shows the wait cursor for a scope. Qt stacks override cursors, so each set needs exactly one
// restore: m_on lets restore() be called early and again by the destructor without popping someone
// else's cursor. Without a QApplication, as in a console process, nothing is set or restored.
struct WaitCursor {
    WaitCursor()
    {
        if (qobject_cast<QApplication*>(QCoreApplication::instance()))
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    void restore()
    {
        if (m_on && qobject_cast<QApplication*>(QCoreApplication::instance()))
            QApplication::restoreOverrideCursor();
        m_on = false;
    }
    ~WaitCursor() { restore(); }
    bool m_on = true;
};

} // namespace

// Creates the dialog under the wait cursor, runs it and deletes it on return, so the caller must
// not keep the pointer. An empty factory or a null dialog gives Rejected, the same result as a
// cancelled dialog.
int ShowDlg(MessageSeam& msg, const std::function<QDialog*()>& create)
{
    WaitCursor cursor;
    std::unique_ptr<QDialog> dlg(create ? create() : nullptr);
    // Must come before execDialog, which blocks until the dialog closes; otherwise the operator
    // would work under the wait cursor.
    cursor.restore();
    if (!dlg)
        return QDialog::Rejected;
    return msg.execDialog(*dlg);
}

// Takes ownership of the dialog and deletes it after it closes. The mode, key and first value
// travel as dynamic properties set after construction, so the dialog can read them when it is
// shown but not in its constructor.
int ShowEditDlg(MessageSeam& msg, QDialog* dialog, const QString& mode, const QString& keyWhere,
                const QVariant& firstFieldValue)
{
    std::unique_ptr<QDialog> dlg(dialog);
    if (!dlg)
        return QDialog::Rejected;
    {
        WaitCursor cursor;
        dlg->setProperty("EditMode", mode);
        dlg->setProperty("KeyWhere", keyWhere);
        dlg->setProperty("FirstFieldValue", firstFieldValue);
    }
    return msg.execDialog(*dlg);
}

// Reads a control by object name as report text; reportValue() uses it for the "p" variables. An
// absent form or control, or an unsupported widget type, gives an empty string.
QString GetControlValue(QWidget* form, const QString& name)
{
    if (!form)
        return QString();
    // findChild searches nested children too, so controls inside panels or tabs are found.
    QWidget* w = form->findChild<QWidget*>(name);
    if (!w)
        return QString();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text().trimmed();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText().trimmed();
    // QDateEdit derives from QDateTimeEdit and is covered here as well. Only the date is returned,
    // never the time.
    if (auto* d = qobject_cast<QDateTimeEdit*>(w))
        return d->date().toString(QStringLiteral("yyyy-MM-dd"));
    // Other widgets answer through an "itemIndex" property: 0 gives 否, and every other number, -1
    // included, gives 是.
    const QVariant idx = w->property("itemIndex");
    if (idx.isValid())
        return idx.toInt() != 0 ? QStringLiteral("是") : QStringLiteral("否");
    return QString();
}

// ---------------------------------------------------------------- grid export

GridExportFormat exportFormatFor(const QString& fileName)
{
    // The first four tests look for the extension anywhere in the name, so "a.xlsx" is Excel and
    // "a.html" is Html, while .csv and .pdf count only at the end. The order decides when several
    // match. The function also accepts a dialog pattern such as "*.txt".
    const QString n = fileName.toLower();
    if (n.contains(QLatin1String(".txt")))
        return GridExportFormat::Text;
    if (n.contains(QLatin1String(".xls")))
        return GridExportFormat::Excel;
    if (n.contains(QLatin1String(".htm")))
        return GridExportFormat::Html;
    if (n.contains(QLatin1String(".xml")))
        return GridExportFormat::Xml;
    if (n.endsWith(QLatin1String(".csv")))
        return GridExportFormat::Text;
    if (n.endsWith(QLatin1String(".pdf")))
        return GridExportFormat::Pdf;
    return GridExportFormat::None;
}

// Asks for a file, settles its name and format, and has the grid write it. A null grid or a
// cancelled dialog ends quietly; an empty grid and a failed export are reported.
void ExportGridDatas(TMainDM& dm, GridExporter* grid, const QString& suggestedName)
{
    if (!grid)
        return;
    if (grid->isEmpty()) {
        ShowHint(dm.messages(), QStringLiteral("数据为空，不能进行导出操作。"));
        return;
    }
    FileDialogSettings& dlg = dm.ExportdxDBGridDatasDlg;
    dlg.initialDir = dm.vars().AppPath + QStringLiteral("Export Datas");
    // Created beforehand so that the dialog can open in the export folder on first use.
    QDir().mkpath(dlg.initialDir);
    QString filter = dlg.qtFilter();
    // PDF is offered only when this grid can write it, and then stands first in the list.
    if (grid->exportsPdf())
        filter = QStringLiteral("PDF文件 (*.pdf);;") + filter;
    QString chosenType;
    QString path = dm.messages().getSaveFileName(QStringLiteral("导出数据..."), dlg.initialDir, suggestedName, filter,
                                                 &chosenType);
    if (path.isEmpty())
        return;
    // The file type chosen in the dialog (its pattern, as "(*.txt)").
    const qsizetype open = chosenType.lastIndexOf(u'(');
    // Takes the first pattern from the last pair of brackets: "网页 (*.htm *.html)" gives "*.htm".
    // Dropping its first two characters below leaves the extension "htm", so a bare "list" becomes
    // "list.htm". A pattern such as "*.*" maps to None and the default extension is used.
    const QString pattern = open < 0 ? QString() : chosenType.mid(open + 1).chopped(1).section(u' ', 0, 0);
    const GridExportFormat chosen = exportFormatFor(pattern);
    if (QFileInfo(path).suffix().isEmpty()) {
        // A bare name takes the chosen type's extension (else the default);
        // the name made so must not replace a file unasked.
        path += u'.' + (chosen == GridExportFormat::None ? dlg.defaultExt : pattern.mid(2));
        if (QFileInfo::exists(path)
            && dm.messages().ask(QStringLiteral("系统提示"),
                                 QStringLiteral("文件“%1”已存在，要替换它吗？").arg(QFileInfo(path).fileName()),
                                 MsgButtons::YesNo, MsgIcon::Warning) != MsgAnswer::Yes)
            return;
    }
    // The name's own type first, then the type chosen; a name of no known
    // type under "所有文件" (say "x.csv", "x.dat") is written as text.
    GridExportFormat f = exportFormatFor(path);
    if (f == GridExportFormat::None)
        f = chosen == GridExportFormat::None ? GridExportFormat::Text : chosen;
    QString reason;
    bool ok = false;
    // The exporter can fail by returning false or by throwing; both end in the same message, which
    // names the path when no reason was given.
    try {
        ok = grid->exportTo(f, path);
        reason = grid->errorString();
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
    }
    if (!ok)
        ShowHintError(dm.messages(), QStringLiteral("错误原因：") + (reason.isEmpty() ? path : reason));
}

// ---------------------------------------------------------------- numbers

QString GetNewMeterNo(TMainDM& dm, int meterIdFmt, const QString& customer, int count, int seqLen)
{
    // In this format the server function CM_GetMeterNo supplies the number, and count and seqLen
    // are ignored.
    if (meterIdFmt == 3)
        return GetMeterNo(dm, customer);
    if (seqLen > 0) {
        // The sequence is one more than the meters already counted. With count 99 and seqLen 2 the
        // next is "100", three digits against two allowed, so the operator gets a hint and the
        // caller an empty string. With seqLen 0 the number is just the trimmed customer code.
        const QString next = QString::number(count + 1);
        if (next.size() > seqLen) {
            ShowHint(dm.messages(), QStringLiteral("水表数量已经到达系统定义的序号长度所允许的范围,请与管理员联系!"));
            return QString();
        }
        return customer.trimmed() + GetFormatStr(next, seqLen, 0);
    }
    return customer.trimmed();
}

QString GetNewMeterNo(TMainDM& dm, const QString& customer, int count, int seqLen)
{
    // Format 0 applies when SY_Params is closed, empty or lacks the MeterIDFmt column.
    int fmt = 0;
    const ClientDataSet& params = *dm.SY_Params;
    if (params.isActive() && !params.isEmpty() && params.fieldIndex(QStringLiteral("MeterIDFmt")) >= 0)
        fmt = dm.SY_Params->fieldByName(QStringLiteral("MeterIDFmt")).value().toInt();
    return GetNewMeterNo(dm, fmt, customer, count, seqLen);
}

// Refreshes the stored numbers before reading them, so the result is current and not what the
// session last saw. An unlisted kind, 3 for instance, gives 0.
int GetCurrInvNo(TMainDM& dm, AppSettings& settings, int kind)
{
    settings.LoadInvNoSet();
    // This kind is kept in the database per company, so it is reloaded from there into ZZInvCurr;
    // a failing query throws out of this function.
    if (kind == 2)
        LoadVATNo(dm, dm.vars().CurCompCode);
    const CommonVar& v = dm.vars();
    switch (kind) {
    case 0: return v.WRInvCurr;
    case 1: return v.WRBillCurr;
    case 2: return v.ZZInvCurr;
    case 4: return v.PRInvCurr;
    case 5: return v.WSInvCurr;
    default: return 0;
    }
}

void GetFileVersion(int& major, int& minor, int& release, int& build)
{
    const QStringList parts = QCoreApplication::applicationVersion().split(u'.');
    // Missing or non-numeric parts count as 0, so "2.5" gives 2, 5, 0, 0.
    auto part = [&](int i) { return i < parts.size() ? parts[i].toInt() : 0; };
    major = part(0);
    minor = part(1);
    release = part(2);
    build = part(3);
}

QString ClientVersionText(int major, int minor, int release, int build)
{
    QStringList out;
    for (int p : {major, minor, release, build})
        out << GetFormatStr(QString::number(p), 2, 0);
    return out.join(u'.');
}

// ---------------------------------------------------------------- text

void SplitStr(QString text, const QString& separator, QStringList& list)
{
    // Cleared first, so earlier entries never survive, even for empty text. An empty separator
    // gives the whole text as one entry; it must not reach the loop, where it would match at 0
    // without removing anything.
    list.clear();
    if (text.isEmpty() || separator.isEmpty()) {
        if (!text.isEmpty())
            list << text;
        return;
    }
    int at;
    while ((at = text.indexOf(separator)) >= 0) {
        // An empty piece before a separator becomes a single blank, while an empty piece at the
        // end is dropped. Splitting ",a,,b," at "," gives " ", "a", " ", "b".
        list << (at == 0 ? QStringLiteral(" ") : text.left(at));
        text.remove(0, at + separator.size());
    }
    if (!text.isEmpty())
        list << text;
}

void SplitStrByChar(const QString& text, QChar separator, QStringList& list)
{
    SplitStr(text, QString(separator), list);
}

// Cuts or pads text to a length counted in GBK bytes, where a Chinese character takes two. "水表" at
// length 3 keeps "水" (2 bytes), since "表" would make 4, and then gets one filler. Left padding
// repeats pad once per missing byte, so pad must be one byte wide for the length to hold; right
// padding uses blanks whatever pad is.
QString FixLenStr(const QString& text, int length, bool padLeft, const QString& pad)
{
    QStringEncoder enc("GBK");
    int bytes = 0;
    QString cut;
    for (int i = 0; i < text.size();) {
        // A surrogate pair is measured and copied as one unit, so the cut cannot leave half a
        // character.
        const int len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const int w = int(QByteArray(enc.encode(QStringView(text).mid(i, len))).size());
        if (bytes + w > length)
            break;
        cut += QStringView(text).mid(i, len);
        bytes += w;
        i += len;
    }
    if (bytes == length)
        return cut;
    const int missing = length - bytes;
    if (padLeft)
        return pad.repeated(missing) + cut;
    return cut + QString(missing, u' ');
}

// Matches names regardless of case over a plain list of definitions, for callers that have no open
// dataset.
bool HaveField(const QList<FieldDef>& fields, const QString& name)
{
    for (const auto& f : fields)
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool HaveField(const ClientDataSet& dataSet, const QString& name)
{
    return dataSet.fieldIndex(name) >= 0;
}

// PrintBill takes a charge id and a record number; this and the next wrapper fill one and leave
// the other empty.
bool PrintBills(TMainDM& dm, const QString& chargeId) { return dm.PrintBill(chargeId, QString()); }
bool PrintBillByRecNo(TMainDM& dm, const QString& recNo) { return dm.PrintBill(QString(), recNo); }
bool RePrintBill(TMainDM& dm, const QString& recNo) { return dm.ReprintBillDialog(recNo); }

// ---------------------------------------------------------------- templates

namespace {


// Success means that no ServerError was thrown; the value of procedureOk is not looked at. The
// server's message is shown here, so callers need not report it again.
bool templateProc(TMainDM& dm, const QString& name, const QVariantList& args)
{
    try {
        dm.procedureOk(name, args);
        return true;
    } catch (const ServerError& e) {
        dm.messages().ask(QString(), e.message(), MsgButtons::YesOnly, MsgIcon::Error);
        return false;
    }
}

int flag(bool b) { return BoolToStr(b).toInt(); }

} // namespace

// The stored file name is derived from the title, so "Bill" is sent together with "Bill.rmf". An
// empty form name returns false without a message.
bool NewReports(TMainDM& dm, const QString& company, const QString& formName, const QString& title, bool isDefault,
                bool preview, bool showProgress, bool showPrintDialog)
{
    if (formName.isEmpty())
        return false;
    return templateProc(dm, QStringLiteral("SY_NewReports"),
                        {company, formName, title, title + QStringLiteral(".rmf"), flag(isDefault), flag(preview),
                         flag(showProgress), flag(showPrintDialog)});
}

// Id 0 means no template is selected; it and an empty title are refused without a message or a
// server call, as in CopyReports.
bool ReNameReports(TMainDM& dm, int id, const QString& title, const QString& company, bool isDefault, bool preview,
                   bool showProgress, bool showPrintDialog, bool isSaveDB)
{
    if (id == 0 || title.isEmpty())
        return false;
    return templateProc(dm, QStringLiteral("SY_ReNameReports"),
                        {id, title, company, flag(isDefault), flag(preview), flag(showProgress),
                         flag(showPrintDialog), flag(isSaveDB)});
}

bool CopyReports(TMainDM& dm, int id, const QString& title, const QString& company)
{
    if (id == 0 || title.isEmpty())
        return false;
    // "null" is the selector for shared templates, as in FindReports, and is turned into the empty
    // company code that marks them.
    return templateProc(dm, QStringLiteral("SY_CopyReports"),
                        {id, title, company == QLatin1String("null") ? QString() : company});
}

bool DelReports(TMainDM& dm, int id)
{
    if (id == 0)
        return false;
    return templateProc(dm, QStringLiteral("SY_DelReports"), {id});
}

namespace {

const QString kForm = QStringLiteral("SY_Reports.ofForm");
const QString kCompCode = QStringLiteral("CompCode");

// A template shared by every company has no company code.
Condition shared() {
    return Condition::any({Condition::compare(kCompCode, CondOp::IsNull), Condition::eq(kCompCode, QString())});
}
Condition ofCompany(const QString& company) { return Condition::eq(kCompCode, company); }
Condition isDefault() { return Condition::eq(QStringLiteral("IsDefault"), 1); }

// The templates found stand in the data module's cdsPrintCom, whose current
// row the loaders and the print-template window work on.
DataPacket intoPrintCom(TMainDM& dm, const DataPacket& found)
{
    // Closed first, so that after a failed query, whose packet has no fields, the dataset stays
    // closed and no row of an earlier search is used by mistake. A query that merely found nothing
    // still opens it, empty.
    dm.cdsPrintCom->close();
    if (!found.fields.isEmpty())
        dm.cdsPrintCom->openFromPacket(found);
    return found;
}

// A failing query shows its message once and sets failed, so that no
// fallback query follows it.
DataPacket reportQuery(TMainDM& dm, const QString& form, const Condition& where, bool* failed = nullptr)
{
    try {
        return dm.select(kForm, {{QStringLiteral("form"), form}}, RowQuery{where, {}});
    } catch (const ServerError& e) {
        ShowHint(dm.messages(), e.message());
        if (failed)
            *failed = true;
        return DataPacket{};
    }
}

} // namespace

// Finds a form's templates and leaves them in cdsPrintCom as well as returning them. With
// defaultOnly the selector is ignored: the session company's default wins, and a shared default is
// sought only if there is none. An empty form name returns early and leaves cdsPrintCom as it was.
DataPacket FindReports(TMainDM& dm, const QString& companySelector, const QString& formName, bool defaultOnly)
{
    if (formName.isEmpty())
        return DataPacket{};
    const QString comp = dm.vars().CurCompCode;
    if (defaultOnly) {
        bool failed = false;
        DataPacket own = reportQuery(dm, formName, Condition::all({isDefault(), ofCompany(comp)}), &failed);
        if (!own.rows.isEmpty() || failed)
            return intoPrintCom(dm, own);
        return intoPrintCom(dm, reportQuery(dm, formName, Condition::all({isDefault(), shared()})));
    }
    // "All" means the session company's templates plus the shared ones, not those of other
    // companies.
    if (companySelector == QLatin1String("All"))
        return intoPrintCom(dm, reportQuery(dm, formName, Condition::any({ofCompany(comp), shared()})));
    if (companySelector == QLatin1String("null"))
        return intoPrintCom(dm, reportQuery(dm, formName, shared()));
    return intoPrintCom(dm, reportQuery(dm, formName, ofCompany(companySelector)));
}

// Finds a template by title, preferring the session company's own over a shared one of the same
// title. Both queries match the title exactly as passed.
DataPacket FindReport(TMainDM& dm, const QString& formName, const QString& title)
{
    if (formName.isEmpty())
        return DataPacket{};
    const Condition titled = Condition::eq(QStringLiteral("RepTitle"), title);
    bool failed = false;
    DataPacket own = reportQuery(dm, formName, Condition::all({titled, ofCompany(dm.vars().CurCompCode)}), &failed);
    if (!own.rows.isEmpty() || failed)
        return intoPrintCom(dm, own);
    return intoPrintCom(dm, reportQuery(dm, formName, Condition::all({titled, shared()})));
}

// Uses found to separate a missing template from one whose body is still empty, since both return
// an empty array. Server errors pass to the caller.
QByteArray LoadReportFromDB(TMainDM& dm, const QString& id, bool* found)
{
    if (found)
        *found = false;
    if (id.trimmed().isEmpty())
        return QByteArray();
    const DataPacket p = dm.select(QStringLiteral("SY_Reports.body"), {{QStringLiteral("id"), id.trimmed().toLongLong()}});
    // The body is the second column, so a shorter row is treated as not found.
    if (p.rows.isEmpty() || p.rows.first().size() < 2)
        return QByteArray();
    if (found)
        *found = true;
    return p.rows.first().at(1).toByteArray();
}

bool SaveReportToDB(TMainDM& dm, const QString& id, const QByteArray& stream)
{
    // Nothing stored (no such template) is not a success.
    return dm.executeStatement(QStringLiteral("SY_Reports.saveBody"),
                        {{QStringLiteral("report"), stream},
                         {QStringLiteral("now"), QDateTime::currentDateTime()},
                         {QStringLiteral("id"), id.trimmed().toLongLong()}})
        > 0;
}

// Returns a template body and, for file templates, keeps a working copy on the workstation. The
// copy is tried first, then the database, and a body fetched from there is written to the file for
// next time. With fromDb the file is neither read nor written. An empty body with ok true is a
// template not yet designed.
QByteArray LoadReport(TMainDM& dm, bool fromDb, const QString& title, const QString& id, bool* ok)
{
    if (ok)
        *ok = false;
    // The path may be empty when the title cannot form a file name; every file step is then
    // skipped and the database alone answers.
    const QString cache = AppPaths(dm.vars().AppPath).reportFile(title, id);
    // A working copy from a version that wrote the name in lower case is taken over.
    if (!fromDb && !cache.isEmpty() && !QFile::exists(cache)) {
        const QFileInfo info(cache);
        const QString lower = info.absolutePath() + u'/' + info.fileName().toLower();
        if (lower != cache && QFile::exists(lower))
            QFile::rename(lower, cache);
    }
    // An existing file wins without asking the server, so a body changed in the database does not
    // reach this workstation while the file is there.
    if (!fromDb && !cache.isEmpty() && QFile::exists(cache)) {
        QFile f(cache);
        // If the file cannot be opened, control falls through to the database.
        if (f.open(QIODevice::ReadOnly)) {
            if (ok)
                *ok = true;
            return f.readAll();
        }
    }
    bool found = false;
    const QByteArray stream = LoadReportFromDB(dm, id, &found);
    if (!found)
        return QByteArray();
    if (ok)
        *ok = true;
    if (!fromDb && !cache.isEmpty()) {
        QDir().mkpath(QFileInfo(cache).absolutePath());
        // Writing the copy is best effort: its failure is ignored because the body is already in
        // hand, and QSaveFile prevents a half-written file from being taken for the template
        // later.
        QSaveFile f(cache);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(stream);
            f.commit();
        }
    }
    return stream;
}

// Works on the current row of cdsPrintCom, so FindReports or FindReport has to run first; a closed
// or empty dataset gives ok false.
QByteArray LoadReport(TMainDM& dm, bool fromDb, bool* ok)
{
    ClientDataSet& found = *dm.cdsPrintCom;
    if (!found.isActive() || found.isEmpty()) {
        if (ok)
            *ok = false;
        return QByteArray();
    }
    return LoadReport(dm, fromDb, found.fieldByName(QStringLiteral("RepTitle")).asString(),
                      found.fieldByName(QStringLiteral("ID")).asString(), ok);
}

// ---------------------------------------------------------------- pictures

namespace {

// The name is passed through pathComponent, and an empty result gives an empty path, on which the
// image load fails. AppPath is joined without a separator and must therefore end with one.
QString picturePath(const CommonVar& vars, const QString& name, const char* ext)
{
    const QString component = AppPaths::pathComponent(name);
    if (component.isEmpty())
        return QString();
    return vars.AppPath + QStringLiteral("Res/") + component + QLatin1String(ext);
}

/// The program's own picture of that name (nothing for an unknown name).
QImage builtInPicture(const QString& name)
{
    // Has to run before the first ":/pictures/" access, or the resource may not be registered yet.
    initPictureResources();
    const QString component = AppPaths::pathComponent(name);
    QImage img;
    if (!component.isEmpty())
        img.load(QStringLiteral(":/pictures/") + component + QStringLiteral(".png"), "PNG");
    return img;
}

} // namespace

// A file in the Res folder takes precedence over the built-in picture. If neither loads, the
// caller's picture is left as it was.
bool LoadJpegRes(const CommonVar& vars, const QString& name, QImage& picture)
{
    QImage img;
    if (!img.load(picturePath(vars, name, ".jpg"), "JPEG"))
        img = builtInPicture(name);
    if (img.isNull())
        return false;
    picture = img;
    return true;
}

// Same search order as LoadJpegRes, but a picture found nowhere comes back as a null image.
QImage GetBmpRes(const CommonVar& vars, const QString& name)
{
    QImage img;
    if (!img.load(picturePath(vars, name, ".bmp"), "BMP"))
        img = builtInPicture(name);
    return img;
}

QIcon ProgramIcon()
{
    initPictureResources();
    QIcon icon;
    // Several sizes go into one icon so that Qt can pick the closest for each use.
    for (const char* file : {"aquabill-16", "aquabill-32", "aquabill-48", "aquabill"})
        icon.addFile(QStringLiteral(":/pictures/") + QLatin1String(file) + QStringLiteral(".png"));
    return icon;
}

// Unlike LoadJpegRes this overwrites the caller's picture even when nothing was found, leaving it
// null.
void LoadBmpRes(const CommonVar& vars, const QString& name, QImage& picture)
{
    picture = GetBmpRes(vars, name);
}

// ---------------------------------------------------------------- digests

QByteArray MD5String(const QString& text)
{
    // The digest is taken over the GBK bytes; another encoding would change it for Chinese text.
    // The result is the 16 raw bytes, which MD5DigestToHex turns into 32 lower-case hex digits.
    return QCryptographicHash::hash(QByteArray(QStringEncoder("GBK").encode(text)), QCryptographicHash::Md5);
}

QString MD5DigestToHex(const QByteArray& digest)
{
    return QString::fromLatin1(digest.toHex());
}

// ---------------------------------------------------------------- lookups

namespace {

// Common path of the text lookups below. It catches nothing, so a failing server function throws
// through them.
QString textFunc(TMainDM& dm, const char* name, const QVariantList& args)
{
    return TMainDM::toText(dm.functionValue(QString::fromLatin1(name), args));
}

} // namespace

QString GetCustID(TMainDM& dm, const QString& book) { return textFunc(dm, "CM_GetCustID", {book}); }
QString GetAreaCode(TMainDM& dm, const QString& companyCode) { return textFunc(dm, "CM_GetAreaCode", {companyCode}); }
QString GetSubAreaCode(TMainDM& dm, const QString& companyCode)
{
    return textFunc(dm, "CM_GetSubAreaCode", {companyCode});
}
QString GetBookCode(TMainDM& dm, const QString& area) { return textFunc(dm, "CM_GetBookCode", {area}); }

int GetBookPage(TMainDM& dm, const QString& book)
{
    const QVariant v = dm.functionValue(QStringLiteral("CM_GetBookPage"), {book});
    // A null answer from the server means page 1, not 0.
    return v.isNull() || !v.isValid() ? 1 : TMainDM::toInt(v);
}

QString GetMeterNo(TMainDM& dm, const QString& customer) { return textFunc(dm, "CM_GetMeterNo", {customer}); }
QString GetWRCode(TMainDM& dm, const QString& a) { return textFunc(dm, "CH_GetWRCode", {a}); }
QString GetPRCode(TMainDM& dm, const QString& a) { return textFunc(dm, "CH_GetPRCode", {a}); }
QString GetLevelsCode(TMainDM& dm, const QString& a) { return textFunc(dm, "CH_GetLevelsCode", {a}); }
QString GetSourceCode(TMainDM& dm, const QString& a) { return textFunc(dm, "RE_GetSourceCode", {a}); }

// Copies the company's number range into the session variables, which GetCurrInvNo reads
// afterwards. The query's columns must come in the order begin, end, current, left.
void LoadVATNo(TMainDM& dm, const QString& companyCode)
{
    const DataPacket p = dm.select(QStringLiteral("TM_VATNO.ofCompany"), {{QStringLiteral("comp"), companyCode}});
    CommonVar& v = dm.vars();
    if (p.rows.isEmpty() || p.rows.first().size() < 4) {
        // Zeroed so that the numbers of a previously loaded company do not stay in use.
        v.ZZInvBegin = v.ZZInvEnd = v.ZZInvCurr = v.ZZInvLeft = 0;
        return;
    }
    const Row& r = p.rows.first();
    v.ZZInvBegin = TMainDM::toInt(r[0]);
    v.ZZInvEnd = TMainDM::toInt(r[1]);
    v.ZZInvCurr = TMainDM::toInt(r[2]);
    v.ZZInvLeft = TMainDM::toInt(r[3]);
}

void SetComZZInvNo(TMainDM& dm, const QString& companyCode, int begin, int end, int current, int left)
{
    dm.procedureOk(QStringLiteral("TM_SetComZZInvNo"), {companyCode, begin, end, current, left});
}

void SetCurrZZInvNo(TMainDM& dm, const QString& companyCode, int current, int expected)
{
    QVariantList args{companyCode, current};
    // The expected number is an optional third argument: a negative value leaves it out, while 0
    // is sent as a real value.
    if (expected >= 0)
        args << expected;
    dm.procedureOk(QStringLiteral("TM_SetCurrZZInvNo"), args);
}

// ---------------------------------------------------------------- procedures

namespace {

// Runs a server action and turns a ServerError into a hint and false. Other exceptions still pass
// through.
bool styleB(TMainDM& dm, const std::function<bool()>& body)
{
    try {
        return body();
    } catch (const ServerError& e) {
        ShowHint(dm.messages(), e.message());
        return false;
    }
}

// Unlike templateProc it hands back the value of procedureOk, so false can also come without a
// message having been shown.
bool procB(TMainDM& dm, const char* name, const QVariantList& args)
{
    return styleB(dm, [&] { return dm.procedureOk(QString::fromLatin1(name), args); });
}

} // namespace

bool SetDefaultMeter(TMainDM& dm, const QString& customer, const QString& meter)
{
    return procB(dm, "CM_SetDefaultMeter", {customer, meter, 1});
}

bool SetBookRecorder(TMainDM& dm, const QString& areaBook, const QString& reader)
{
    // The server checks the book's and the reader's company.
    return procB(dm, "RE_SetBookRecorder", {areaBook, reader});
}

bool DelCustFile(TMainDM& dm, const QString& customer) { return procB(dm, "CM_DelCustFile", {customer}); }
bool DelCustFiles(TMainDM& dm, const QString& book, int n)
{
    // The server stops at the first customer with unpaid charges and keeps
    // the ones before it in the recycle bin; that customer's refusal is shown.
    return styleB(dm, [&] {
        // Calls the connection directly because the output values are needed. A non-empty first
        // output signals the refusal and the third carries its text; with fewer than three outputs
        // the call counts as successful.
        const CallResult r = dm.connection().callProcedure(QStringLiteral("CM_DelCustFiles"), {book, n});
        if (r.outputs.size() >= 3 && !r.outputs.at(0).toString().isEmpty()) {
            ShowHint(dm.messages(), r.outputs.at(2).toString());
            return false;
        }
        return true;
    });
}
bool ResumeFile(TMainDM& dm, const QString& customer) { return procB(dm, "CM_ResumeFile", {customer}); }
bool ResumeFiles(TMainDM& dm, const QString& book) { return procB(dm, "CM_ResumeFiles", {book}); }
bool ClearFile(TMainDM& dm, const QString& customer, int n) { return procB(dm, "CM_ClearFile", {customer, n}); }

bool MoveFiles(TMainDM& dm, const QString& customer, const QString& targetBook, int option)
{
    // The book goes as text (a code such as "007" keeps its leading zeros);
    // the last value is the move option, a number.
    return procB(dm, "CM_MoveFiles", {customer, targetBook, option});
}

bool UpdateState(TMainDM& dm, const QString& meter, const QString& stateCode)
{
    return procB(dm, "CM_UpdateState", {meter, stateCode});
}
// Arguments are positional here and in the wrappers that follow, so their order in the braces must
// stay that of the procedure's parameters.
bool MoveOrder(TMainDM& dm, const QString& a, int n, int m) { return procB(dm, "RE_MoveOrder", {a, n, m}); }
bool OrderReSet(TMainDM& dm, const QString& customer, int order) { return procB(dm, "RE_OrderReSet", {customer, order}); }
bool MoveWRKinds(TMainDM& dm, const QString& a, const QString& b, const QString& c, int mode)
{
    return procB(dm, "CH_MoveWRKinds", {a, b, c, mode});
}
bool MovePRKinds(TMainDM& dm, const QString& a, const QString& b, const QString& c, int mode)
{
    return procB(dm, "CH_MovePRKinds", {a, b, c, mode});
}

} // namespace aq
