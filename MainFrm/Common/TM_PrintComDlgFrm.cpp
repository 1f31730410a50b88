/*
 * Builds the bill window, which serves two paths over one dataset, FDataSet. Printing goes through
 * m_bills, which calls back into PrintOneBill with a template row; that method lends the datasets
 * to a short-lived print host. Viewing starts in FormShow, which turns the charge id, row number
 * or key condition into a where clause, opens the rows and calls showCurrent. Later row moves
 * reach showCurrent through the dataset's currentChanged signal. Viewing leaves FDataSet
 * read-only, so both print entries lift that first.
 */
#include "MainFrm/Common/TM_PrintComDlgFrm.h"

#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/KeyCondition.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PrintDlgFrm.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "platform/common/AppPaths.h"
#include "platform/common/BillKinds.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/report/BigCurrNum.h"
#include "platform/report/ReportError.h"
#include "platform/report/ReportPreview.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusTipEvent>
#include <QVBoxLayout>

namespace aq {

namespace {

// Every stamp starts hidden; showCurrent turns it on or off from the flags of the current row. The
// parent widget owns the label.
QLabel* stamp(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setStyleSheet(QStringLiteral("QLabel { color: #c00000; border: 2px solid #c00000; border-radius: 4px; "
                                    "padding: 2px 8px; font-weight: bold; }"));
    l->setVisible(false);
    return l;
}

// The status hint while a bill prints goes where the program shows hints:
// the status bar of the main window.
void showStatusHint(const QString& hint)
{
    QWidget* target = QApplication::activeWindow();
    if (!target)
        return;
    // sendEvent delivers before it returns, so the event can live on the stack. A posted event
    // would have to be allocated on the heap.
    QStatusTipEvent e(hint);
    QApplication::sendEvent(target, &e);
}

} // namespace

TTM_PrintComDlgFrm::TTM_PrintComDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TEditComDlg(dm, messages, parent), m_ui(messages)
{
    setObjectName(bills::templateForm());
    setWindowTitle(QStringLiteral("票据信息"));
    Label11->setText(QStringLiteral("   票据的打印样式预览。"));
    setStatement(QStringLiteral("TM_BillDetail"));

    // FormCreate: the cashiers and readers of the operator's cache files, the
    // bill-number settings, no charge yet.
    V_Recorder = new ClientDataSet(this);
    V_Recorder->setObjectName(QStringLiteral("V_Recorder"));
    V_Toller = new ClientDataSet(this);
    V_Toller->setObjectName(QStringLiteral("V_Toller"));
    const CommonVar& v = dm.vars();
    // The file names carry the company code: a CurCompCode of 01 gives V_Recorder_01.dat and
    // SY_Users_01.dat. Both lists are filled before the lookup fields below refer to them.
    loadStaff(*V_Recorder, QStringLiteral("V_Recorder_") + v.CurCompCode + QStringLiteral(".dat"));
    loadStaff(*V_Toller, QStringLiteral("SY_Users_") + v.CurCompCode + QStringLiteral(".dat"));
    FDataSet->addCalculatedField(
        QStringLiteral("BigCurrNum"), FieldType::String,
        [](const RecordRef& r) -> QVariant { return report::BigCurrNum(TMainDM::toDecimal(r.value(QStringLiteral("SumTotail")))); },
        QStringLiteral("大写金额"));
    // The two lookups start from different codes of the same bill row: ChargeUser is matched in
    // V_Toller, ChargeUser2 in V_Recorder.
    FDataSet->addLookupField(QStringLiteral("TollerName"), FieldType::String, QStringLiteral("ChargeUser"), V_Toller,
                             QStringLiteral("suUserCode"), QStringLiteral("suUserName"), QStringLiteral("收费员"));
    FDataSet->addLookupField(QStringLiteral("Recorder"), FieldType::String, QStringLiteral("ChargeUser2"), V_Recorder,
                             QStringLiteral("suUserCode"), QStringLiteral("suUserName"), QStringLiteral("填票人"));
    m_settings = std::make_unique<AppSettings>(dm.vars());
    // The number settings are read before the print logic is built on them.
    m_settings->LoadInvNoSet();
    BillChargeID.clear();
    m_bills = std::make_unique<BillPrintLogic>(dm, *FDataSet, *m_settings);
    // The logic picks the bill and its template; the printing itself comes back to this window,
    // and the result of PrintOneBill is the callback's answer.
    m_bills->setPrinter([this](const TemplateRow& row) { return PrintOneBill(row); });
    m_bills->setStatusHint(showStatusHint);

    // The viewer: the stamps above the embedded preview.
    auto* layout = new QVBoxLayout(content);
    auto* stamps = new QHBoxLayout;
    Image2 = stamp(content, "Image2", QStringLiteral("已打印"));
    Image3 = stamp(content, "Image3", QStringLiteral("已作废"));
    Image4 = stamp(content, "Image4", QStringLiteral("已结账"));
    stamps->addWidget(Image2);
    stamps->addWidget(Image3);
    stamps->addWidget(Image4);
    stamps->addStretch(1);
    layout->addLayout(stamps);
    RMPreview1 = new report::ReportPreview(m_ui, content);
    RMPreview1->setObjectName(QStringLiteral("RMPreview1"));
    // The options take the window title as it is at this moment, so the title has to be set
    // earlier in the constructor. The printer stays the data module's; only its plain pointer is
    // passed.
    RMPreview1->setPrinter(dm.reportPrinter.get(), report::PrintOptions{false, false, windowTitle()});
    // No separator is added here, so AppPath must end with one: "C:/app/" gives "C:/app/Export
    // Datas".
    RMPreview1->setExportFolder(v.AppPath + QStringLiteral("Export Datas"));
    layout->addWidget(RMPreview1, 1);
    // Moving between the bills of a charge shows each in turn.
    auto* buttons = static_cast<QHBoxLayout*>(Panel1->layout());
    // Counting from 1 leaves the panel's first item in front; the four buttons take positions 1 to
    // 4 in the order of the list. The cast above is unchecked and relies on Panel1 having a
    // horizontal layout.
    int at = 1;
    for (QAction* a : {actFirst, actPrior, actNext, actLast}) {
        auto* b = new QPushButton(a->text(), Panel1);
        // The prefix of three letters is swapped: an action named actFirst gives a button named
        // btnFirst.
        b->setObjectName(QStringLiteral("btn") + a->objectName().mid(3));
        // Push buttons in a dialog are auto-default, so without this the Enter key could press a
        // navigation button.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        buttons->insertWidget(at++, b);
    }
    // The signal can also come while nothing is on screen; showCurrent itself decides whether
    // there is something to draw.
    connect(FDataSet, &ClientDataSet::currentChanged, this, [this] { showCurrent(); });
    // The dialog's own print action prints nothing: bills print through the
    // cashier's windows. Print management ("打印样式管理") manages the bill
    // templates.
    QObject::disconnect(ActPrint, &QAction::triggered, this, nullptr);
    actPrintManage->setText(QStringLiteral("打印样式管理"));
    CheckBox1->setVisible(false);
    resize(760, 560);
}

TTM_PrintComDlgFrm::~TTM_PrintComDlgFrm() = default;

// Leaves the list open in either case: with the rows of the cache file, or empty with the two
// fields the lookups name. A successful load returns from inside the try block; a missing file and
// a failed load both fall through to the empty list.
void TTM_PrintComDlgFrm::loadStaff(ClientDataSet& list, const QString& fileName)
{
    const CommonVar& v = m_dm.vars();
    const QString path = AppPaths(v.AppPath).commFile(v.CurUserCode, fileName);
    if (!path.isEmpty() && QFile::exists(path)) {
        try {
            list.loadFromFile(path);
            return;
        } catch (const std::exception&) {
            // A damaged cache file leaves the names empty; bills still print.
        }
    }
    // A load that failed halfway may have left fields behind, so the list is reset before its two
    // fields are defined.
    list.close();
    list.clearFields();
    list.addField(QStringLiteral("suUserCode"), FieldType::String, 20);
    list.addField(QStringLiteral("suUserName"), FieldType::String, 50);
    list.createDataSet();
}

bool TTM_PrintComDlgFrm::PrintBillRows(const QString& chargeId, const QString& recNo)
{
    // FormShow leaves the dataset read-only after viewing; the print logic gets it writable.
    FDataSet->setReadOnly(false);
    return m_bills->PrintBillRows(chargeId, recNo);
}

bool TTM_PrintComDlgFrm::RePrintBillRow(const QString& recNo)
{
    FDataSet->setReadOnly(false);
    return m_bills->RePrintBillRow(recNo);
}

// Runs as the callback of m_bills. The host lives only for this call and works on the window's own
// datasets, which are set before the template is loaded. False means that the template did not
// load or that the host reported failure.
bool TTM_PrintComDlgFrm::PrintOneBill(const TemplateRow& row)
{
    TPrintDlgFrm host(m_dm, m_msg, this, nullptr);
    host.DefaultKind = TemplateKind::Record;
    host.setDataSet1(FDataSet, true);
    host.setDataSet2(cdsMaster);
    if (!host.LoadReport(row))
        return false;
    return host.PrintOrPreview();
}

void TTM_PrintComDlgFrm::FormShow()
{
    // Replaces the inherited showing: the bills are read, never edited.
    if (m_viewed)
        return;
    // Raised before anything is read, so the window loads its bills once; showing it again keeps
    // the rows and the position.
    m_viewed = true;
    m_baseCaption = windowTitle();
    FormCreate();
    FDataSet->setConnection(&m_dm.connection());
    cdsMaster->setConnection(&m_dm.connection());
    QList<Condition> parts;
    if (mode() == EditModeKind::View) {
        // The charge id as the caller gave it.
        if (!BillChargeID.isEmpty())
            parts << Condition::eq(QStringLiteral("ChargeID"), BillChargeID);
        // Zero stands for no row number. With a charge id C1 and row number 7 both conditions
        // apply; with row number 0 only the charge id does.
        if (BillRecNo != 0)
            parts << Condition::eq(QStringLiteral("RecNo"), BillRecNo);
    } else if (const auto key = KeyCondition::parse(KeyWhere)) {
        parts << key->condition();
    } else {
        Condition none;
        none.op = CondOp::None;
        parts << none;
    }
    bool found = false;
    try {
        // The dataset is closed before its condition changes, and made read-only once the rows are
        // in. If the server refuses, found stays false and the dialog ends after the message.
        FDataSet->close();
        FDataSet->setWhere(Condition::all(parts));
        FDataSet->open();
        FDataSet->setReadOnly(true);
        found = !FDataSet->isEmpty();
    } catch (const ServerError& e) {
        ShowPlain(m_msg, e.message());
    }
    // The call below is queued so that the dialog finishes from the event loop, after this showing
    // has returned, and not in the middle of it.
    if (!found) {
        // Nothing to show: the dialog ends at once.
        QMetaObject::invokeMethod(this, [this] { finish(QDialog::Rejected); }, Qt::QueuedConnection);
        return;
    }
    for (QAction* a : actions()) {
        // An action without the Tag property reads as 0 and keeps its state; the others follow the
        // operator's rights.
        const int tag = a->property("Tag").toInt();
        if (tag != 0)
            a->setEnabled(m_dm.HaveFuncCode(tag));
    }
    // Opening the dataset may already have signalled a current row. Forgetting the row number
    // makes sure the next call draws.
    m_shownRow = -1;
    showCurrent();
}

// Does nothing while the window is hidden, as when it only prints, or when the row is the one
// already drawn, so repeated signals do not prepare the same report again.
void TTM_PrintComDlgFrm::showCurrent()
{
    if (!isVisible() || !FDataSet->isActive() || FDataSet->isEmpty() || FDataSet->recNo() == m_shownRow)
        return;
    // Noted before the template is loaded, so a failing template is reported once per move to the
    // row and not on each signal.
    m_shownRow = FDataSet->recNo();
    // A column missing from the dataset has index -1 and counts as not set, which hides its stamp.
    auto flag = [this](const char* f) {
        const int i = FDataSet->fieldIndex(QString::fromLatin1(f));
        return i >= 0 && TMainDM::toBool(FDataSet->field(i).value());
    };
    Image2->setVisible(flag("Printed"));
    Image3->setVisible(flag("Canceled"));
    Image4->setVisible(flag("Checked"));

    // The kind's template, as printing uses it.
    RMPreview1->setReport(nullptr, QString());
    // The viewer was cleared just above, so the early returns below do not leave the previous bill
    // on screen under the stamps of this one.
    const QString title = bills::templateTitle(TMainDM::toInt(FDataSet->fieldByName(QStringLiteral("BillType")).value()));
    TemplateRow row;
    if (title.isEmpty()) {
        ShowHint(m_msg, QStringLiteral(" 未定义票据打印样式! "));
        return;
    }
    if (!m_bills->templateFor(title, row))
        return;
    PrintTemplateLogic logic(m_dm);
    report::ReportDocument doc;
    QString error;
    if (logic.load(row, TemplateKind::Record, FDataSet, doc, error) != PrintTemplateLogic::Load::Loaded) {
        ShowHintError(m_msg, error);
        return;
    }
    report::Report r;
    r.document = doc;
    r.title = row.title.trimmed();
    r.sources = {{QStringLiteral("RMDBDataSet1"), FDataSet, true}, {QStringLiteral("RMDBDataSet2"), cdsMaster, false}};
    // Returns whether a value was supplied. The report title comes from the template row, captured
    // by value; a name such as pDate is declined because of its first letter, and the rest is
    // asked of the template logic with no controls to read from.
    r.onGetValue = [this, row](const QString& name, QVariant& value) {
        if (name == QStringLiteral("报表标题")) {
            value = row.title.trimmed();
            return true;
        }
        // The report variables without the controls' values.
        return !name.startsWith(u'p') && PrintTemplateLogic(m_dm).reportValue(name, value, nullptr);
    };
    try {
        // prepare() finishes before setReport is entered, so a ReportError leaves the viewer
        // cleared and only the message appears.
        RMPreview1->setReport(r.prepare(), r.title);
    } catch (const report::ReportError& e) {
        ShowHintError(m_msg, e.message());
    }
}

} // namespace aq
