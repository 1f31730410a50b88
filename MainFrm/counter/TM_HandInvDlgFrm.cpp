/*
 * Runs a four-page wizard that corrects a meter's billed water quantity and charges the result at
 * once. The first page finds or creates a reading row, the second edits, stores and issues it, the
 * third posts one charge and makes its bills, and the last only closes. The pages share m_row, the
 * loaded row keyed by field name, which is reloaded whenever the server has changed it. m_reopened
 * holds the record number of a row whose audit was withdrawn and not yet restored, so that leaving
 * the wizard can issue it back. m_chargeId stays empty until the charge succeeds, and from then on
 * it blocks editing and a second posting.
 */
#include "MainFrm/counter/TM_HandInvDlgFrm.h"

#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/TM_PrintComDlgFrm.h"
#include "MainFrm/Common/KeyCondition.h"
#include "MainFrm/LookupCache.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/counter/InvNoBlock.h"
#include "MainFrm/counter/TM_TransactDlgFrm.h"
#include "MainFrm/counter/TM_WRQueryDlgFrm.h"
#include "MainFrm/pickers/MeterQueryDlg1Frm.h"
#include "MainFrm/reading/ReadingMngLogic.h"
#include "platform/common/Common.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/money/Exact.h"
#include "platform/money/Reading.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QUuid>
#include <QVBoxLayout>

namespace aq {

namespace {

const QString kHandInvCaption = QStringLiteral("系统提示");

// The entries stand in page order: their index is the number given to setPageTexts and showPage,
// so a page inserted here shifts every number in next0, next1, next2 and backFrom.
const TBillWizardFrm::Pages kHandInvPages{{
    {"欢迎使用本向导", "欢迎使用本向导...", "欢迎使用“手工开票向导”,请选择水表编和抄表日期，点击\"下一步\"按钮！",
     TBillWizardFrm::Page::ShowPanel},
    {"录入用水数据", "录入用水数据", "确认此明细数据无误后,点击\"下一步\"按钮!", TBillWizardFrm::Page::HidePanel},
    {"录入发票号码", "录入发票号码", "请选择付款方式,录入起始发票号码点击\"下一步\"开始打印票据!",
     TBillWizardFrm::Page::ShowPanel},
    {"手工开始完成", "手工开始完成", "点击“完成”按钮，退出本窗口!", TBillWizardFrm::Page::KeepPanel},
}};

// A variant that already holds a Decimal passes unchanged; anything else goes through its text and
// is rounded to Decimal::kScale. Text that doesn't parse gives zero, so callers can't tell a
// missing value from a real 0 and must test the variant for null where that matters.
Decimal handInvDecimalOf(const QVariant& v) {
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>();
    const auto e = Exact::parse(v.toString().trimmed());
    return e ? money::roundDecimal(*e, Decimal::kScale) : Decimal();
}

// Text that isn't a whole number, the empty box included, counts as 0 and raises no error: "120"
// gives 120, "" gives 0.
qint64 whole(const QLineEdit* e) { return e->text().trimmed().toLongLong(); }

// For text, Qt's toBool is false only for the empty string, "0" and "false", so other text counts
// as true; a null value is false.
bool truthy(const QVariant& v) {
    const QString t = v.toString().trimmed();
    return v.toBool() || t == QLatin1String("1") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

} // namespace

TTM_HandInvDlgFrm::TTM_HandInvDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TBillWizardFrm(dm, messages, BillTable{"增值税", false}, kHandInvPages, parent) {
    setObjectName(QStringLiteral("TM_HandInvDlgFrm"));
    setWindowTitle(QStringLiteral("冲补水量"));
    setProperty("Tag", 5015);
    buildPages();
    // Made once per window, not per attempt: next2 sends it with the charge, so another try after
    // a failed answer carries the same id as the first.
    m_requestId = QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Creates the widgets of the four pages and their connections, but puts no row data in them;
// FormCreate fills the lists and showRow the values. The handlers can therefore fire before a row
// exists and test m_row for that.
void TTM_HandInvDlgFrm::buildPages() {
    // Step0.
    QVBoxLayout* l0 = buildWelcome();
    auto* f0 = new QFormLayout;
    edMeterNo = new QLineEdit(Step0);
    edMeterNo->setObjectName(QStringLiteral("edMeterNo"));
    // Needed for the double click on this box, which eventFilter turns into the meter picker.
    edMeterNo->installEventFilter(this);
    f0->addRow(QStringLiteral("水表编号"), edMeterNo);
    deReadDate = new QDateEdit(Step0);
    deReadDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    deReadDate->setCalendarPopup(true);
    f0->addRow(QStringLiteral("抄表日期"), deReadDate);
    auto* rec = new QHBoxLayout;
    edRecNo = new QLineEdit(Step0);
    edRecNo->setObjectName(QStringLiteral("edRecNo"));
    // Digits only, but empty is allowed: an empty box or 0 makes next0 look the row up by meter
    // and date instead of by number.
    edRecNo->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edRecNo));
    edRecNo->installEventFilter(this);
    btnPick = new QPushButton(QStringLiteral("..."), Step0);
    rec->addWidget(edRecNo);
    rec->addWidget(btnPick);
    f0->addRow(QStringLiteral("记 录 号"), rec);
    l0->addLayout(f0);
    auto* note = new QLabel(QStringLiteral("本操作为收费后发现抄表水量偏小或偏大时，增加一条用水记录进行冲补；"
                                           "抄表日期应为最后一次抄表的日期。"),
                            Step0);
    note->setWordWrap(true);
    l0->addWidget(note);
    l0->addStretch(1);
    connect(btnPick, &QPushButton::clicked, this, [this] { pickRecord(); });

    // Step1.
    auto* l1 = new QVBoxLayout(Step1);
    lblCustomer = new QLabel(Step1);
    l1->addWidget(lblCustomer);
    auto* g1 = new QGridLayout;
    // Read-only boxes show stored or calculated figures; next1 still reads the previous reading
    // back from its box, so what showRow writes there must stay a plain whole number.
    const auto edit = [this](const char* name, bool readOnly) {
        auto* e = new QLineEdit(Step1);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(readOnly);
        return e;
    };
    deLastDate = new QDateEdit(Step1);
    deLastDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    deLastDate->setEnabled(false);
    deThisDate = new QDateEdit(Step1);
    deThisDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    cbState = new QComboBox(Step1);
    edLastTon = edit("edLastTon", true);
    edThisTon = edit("edThisTon", false);
    edMinusLastTon = edit("edMinusLastTon", false);
    edMinusThisTon = edit("edMinusThisTon", false);
    edAddTon = edit("edAddTon", false);
    edDerateTon = edit("edDerateTon", false);
    edForfeitTon = edit("edForfeitTon", false);
    edAvgTon = edit("edAvgTon", true);
    edRecordTon = edit("edRecordTon", true);
    edCountTon = edit("edCountTon", true);
    cbSources = new QComboBox(Step1);
    edDesc = edit("edDesc", false);
    // Fifteen label and editor pairs, laid out three to a grid row with two columns each. The
    // fifth pair (i = 4) lands in row 1, label in column 2 and editor in column 3.
    const std::pair<const char*, QWidget*> cells[] = {
        {"上次日期", deLastDate},     {"本次日期", deThisDate},     {"抄表状态", cbState},
        {"上期示值", edLastTon},      {"本期示值", edThisTon},      {"逆向上期", edMinusLastTon},
        {"逆向本期", edMinusThisTon}, {"追补水量", edAddTon},       {"分流减免", edDerateTon},
        {"罚款水量", edForfeitTon},   {"参考水量", edAvgTon},       {"实抄水量", edRecordTon},
        {"应收水量", edCountTon},     {"供水来源", cbSources},      {"备　　注", edDesc}};
    int i = 0;
    for (const auto& [label, w] : cells) {
        g1->addWidget(new QLabel(QString::fromUtf8(label), Step1), i / 3, (i % 3) * 2);
        g1->addWidget(w, i / 3, (i % 3) * 2 + 1);
        ++i;
    }
    l1->addLayout(g1);
    l1->addStretch(1);
    // Leaving one of these boxes refreshes the two calculated quantities. It is only a preview, as
    // next1 works them out again from the boxes.
    for (QLineEdit* e : {edThisTon, edMinusLastTon, edMinusThisTon, edAddTon, edDerateTon, edForfeitTon})
        connect(e, &QLineEdit::editingFinished, this, [this] { quantityLeft(); });
    connect(deThisDate, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (m_row.isEmpty())
            return;
        // Whether there is a previous reading is asked of the row, not of the box: QDateEdit
        // ignores an invalid date, so for a row without LastDate the box still shows some other
        // date.
        if (deLastDate->date().isValid() && d < deLastDate->date() && !m_row.value(QStringLiteral("LastDate")).isNull()) {
            m_msg.showMessage(kHandInvCaption, QStringLiteral("注意：\"抄表日期\"不能小于\"上期抄表日期\"。"),
                              MsgIcon::Information);
            // Without the blocker, putting the stored date back would fire dateChanged and enter
            // this handler again.
            const QSignalBlocker b(deThisDate);
            deThisDate->setDate(m_row.value(QStringLiteral("ThisDate")).toDateTime().date());
            return;
        }
        // The billing month follows the date, so 2024-03-05 gives 202403, which next1 hands to
        // IsLastDatesOfMonth. ThisDate in the row is left alone, because next1 compares the box
        // with it to word the change log.
        m_row.insert(QStringLiteral("YearMonth"), d.year() * 100 + d.month());
    });

    // Step2.
    QVBoxLayout* l2 = buildBillPage();
    lblFaces = new QLabel(Step2);
    l2->addWidget(lblFaces);
    l2->addStretch(1);
    // Recalculates the face amounts from the loaded row on each change of the tick. next1 also
    // emits this signal by hand to fill the label when the page opens.
    connect(chkVAT, &QCheckBox::toggled, this, [this] {
        const handinv::Faces f = faces();
        lblFaces->setText(QStringLiteral("票面金额  水费: %1  行政事业: %2  公用事业: %3  增值税: %4")
                              .arg(f.water.toString(2), f.administrative.toString(2), f.publicUtility.toString(2),
                                   f.vat.toString(2)));
    });
    for (QLineEdit* e : {edWRCurr, edPRCurr, edWSCurr})
        connect(e, &QLineEdit::editingFinished, this, [this] {
            // Typed numbers are saved only when bill-number management is on and storeTypedNumbers
            // accepts them; GetInvNo then runs so that the boxes follow the saved block.
            if (!invMng() || !storeTypedNumbers())
                return;
            AppSettings(m_dm.vars()).SaveInvNoSet();
            GetInvNo();
        });

    // Step3.
    auto* l3 = new QVBoxLayout(Step3);
    l3->addWidget(new QLabel(QStringLiteral("点击“完成”按钮，退出本窗口!"), Step3));
    l3->addStretch(1);
}

// Prepares the first page after the base class has done its own part. The reading date starts at
// the session's login date, and at today's date only when that is invalid.
void TTM_HandInvDlgFrm::FormCreate() {
    TWizardFrm::FormCreate();
    CommonVar& v = m_dm.vars();
    deReadDate->setDate(v.LoginDate.isValid() ? v.LoginDate : QDate::currentDate());
    // A lookup file that can't be loaded doesn't stop the window: the exception is swallowed and
    // fillCodes runs on the dataset as it is.
    const auto fill = [&v](QComboBox* box, const QString& file, const char* key, const char* name) {
        ClientDataSet ds;
        try {
            LookupCache(v.AppPath, v.CurUserCode).load(ds, file);
        } catch (const std::exception&) {
        }
        fillCodes(box, ds, key, name);
    };
    fill(cbState, QStringLiteral("RE_States.dat"), "StateCode", "StateName");
    // The normal state must be selectable even when the lookup file is absent or lacks it, because
    // showRow falls back to it for a row without a state.
    if (cbState->findData(reading::kStateNormal) < 0)
        cbState->addItem(reading::kStateNormal, reading::kStateNormal);
    fill(cbSources, QStringLiteral("RE_Sources_%1.Dat").arg(v.CurCompCode.trimmed()), "SourceCode", "SourceName");
    AppSettings(v).LoadInvNoSet();
    setPageTexts(0);
}

// Tells the operator why a step stops and moves the focus to the box to correct, or leaves the
// focus where it is for nullptr. It doesn't stop anything itself; the caller has to return false.
void TTM_HandInvDlgFrm::refuse(const QString& text, QWidget* focus) {
    m_msg.showMessage(kHandInvCaption, text, MsgIcon::Information);
    if (focus)
        focus->setFocus();
}

// Lets the operator pick one latest row and copies it to the first page. The record number is
// cleared first, so a cancelled picker leaves the box empty and next0 goes by meter and date.
void TTM_HandInvDlgFrm::pickRecord() {
    edRecNo->clear();
    TTM_WRQueryDlgFrm dlg(m_dm, m_msg, this);
    dlg.edMeterNo->setText(edMeterNo->text().trimmed());
    dlg.MultiPick = false;
    dlg.LatestOnly = true;
    if (m_msg.execDialog(dlg) != QDialog::Accepted || !dlg.cdsDetail->isActive() || dlg.cdsDetail->isEmpty())
        return;
    const auto value = [&dlg](const char* f) { return dlg.cdsDetail->currentValue(dlg.cdsDetail->fieldIndex(QString::fromLatin1(f))); };
    // A charged row gives only its meter and date. Its number would be refused by next0, whereas
    // without it next0 asks IniDatasTmp for a row to work on.
    if (!truthy(value("Charged")))
        edRecNo->setText(value("RecNo").toString().trimmed());
    edMeterNo->setText(value("MeterNo").toString().trimmed());
    deReadDate->setDate(value("ThisDate").toDateTime().date());
    // Must come last, since next0 reads the meter, date and number boxes filled above. For a
    // charged pick the wizard stays on the first page and the operator presses Next.
    if (!edRecNo->text().isEmpty())
        next();
}

// Reads one row by RecNo and copies its fields into m_row. It returns false both when no row is
// found and when the query fails; only the failure is shown to the operator here.
bool TTM_HandInvDlgFrm::loadRow(qint64 recNo) {
    try {
        ClientDataSet one;
        one.setConnection(&m_dm.connection());
        one.setStatement(QStringLiteral("RE_DATA.entry"));
        one.setWhere(Condition::eq(QStringLiteral("RecNo"), recNo));
        one.open();
        if (one.isEmpty())
            return false;
        // Cleared only once a row has arrived, so a failed reload leaves the earlier content of
        // m_row in place.
        m_row.clear();
        for (int f = 0; f < one.fieldCount(); ++f)
            m_row.insert(one.fieldInfo(f).def.name, one.valueAt(0, f));
        return true;
    } catch (const ConnectionLost&) {
        // Handled ahead of std::exception so that a lost connection leaves this method instead of
        // being shown as an ordinary hint.
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, exceptionText(e));
        return false;
    }
}

// Copies m_row into the second page's widgets. next0 and backFrom call it straight after loading,
// so edits not yet stored are overwritten.
void TTM_HandInvDlgFrm::showRow() {
    const auto t = [this](const char* f) { return m_row.value(QString::fromLatin1(f)).toString().trimmed(); };
    lblCustomer->setText(QStringLiteral("用户: %1 %2   水表: %3   抄表员: %4")
                             .arg(t("CustID"), t("FullName"), t("MeterNo"), t("Recorder")));
    // Keeps the date handler quiet while the row is shown; otherwise setting the date would
    // rewrite YearMonth in m_row and could raise the date warning.
    const QSignalBlocker b(deThisDate);
    deLastDate->setDate(m_row.value(QStringLiteral("LastDate")).toDateTime().date());
    const QDate thisDate = m_row.value(QStringLiteral("ThisDate")).toDateTime().date();
    // A row without its own reading date takes the date chosen on the first page.
    deThisDate->setDate(thisDate.isValid() ? thisDate : deReadDate->date());
    const QString state = t("REState").isEmpty() ? reading::kStateNormal : t("REState");
    // A state code the list doesn't know is added under its own text, so the row keeps its state
    // instead of ending with nothing selected.
    if (cbState->findData(state) < 0)
        cbState->addItem(state, state);
    cbState->setCurrentIndex(cbState->findData(state));
    const auto n = [this](const char* f) { return handInvDecimalOf(m_row.value(QString::fromLatin1(f))); };
    // The value is rounded to a whole number, and dividing its scaled units by Decimal::kOne then
    // gives a plain integer, the only form whole() can read back. DerateTon, AvgTon and CountTon
    // go through Exact instead, because they may carry decimals.
    edLastTon->setText(QString::number(n("LastTon").rounded(0).units() / Decimal::kOne));
    edThisTon->setText(QString::number(n("ThisTon").rounded(0).units() / Decimal::kOne));
    edMinusLastTon->setText(QString::number(n("MinusLastTon").rounded(0).units() / Decimal::kOne));
    edMinusThisTon->setText(QString::number(n("MinusThisTon").rounded(0).units() / Decimal::kOne));
    edAddTon->setText(QString::number(n("AddTon").rounded(0).units() / Decimal::kOne));
    edDerateTon->setText(Exact(n("DerateTon")).toString());
    edForfeitTon->setText(QString::number(n("ForfeitTon").rounded(0).units() / Decimal::kOne));
    edAvgTon->setText(Exact(n("AvgTon")).toString());
    edRecordTon->setText(QString::number(n("RecordTon").rounded(0).units() / Decimal::kOne));
    edCountTon->setText(Exact(n("CountTon")).toString());
    if (const int s = cbSources->findData(t("Sources")); s >= 0)
        cbSources->setCurrentIndex(s);
    edDesc->setText(m_row.value(QStringLiteral("RE_Desc")).toString());
}

// Builds a temporary reading row from the boxes and shows its read and billable quantities. m_row
// isn't changed, so an abandoned edit leaves no trace in it.
void TTM_HandInvDlgFrm::quantityLeft() {
    if (m_row.isEmpty())
        return;
    const Decimal multiple = handInvDecimalOf(m_row.value(QStringLiteral("Multiple")));
    reading::Row r;
    r.state = cbState->currentData().toString().trimmed();
    r.lastTon = whole(edLastTon);
    r.thisTon = whole(edThisTon);
    r.minusLastTon = whole(edMinusLastTon);
    r.minusThisTon = whole(edMinusThisTon);
    // A missing or zero multiple counts as 1; as a factor, zero would wipe out the metered
    // quantity.
    r.multiple = multiple.isZero() ? Decimal(1) : multiple;
    r.addTon = whole(edAddTon);
    r.derateTon = Decimal::parse(edDerateTon->text().trimmed()).value_or(Decimal());
    r.forfeitTon = whole(edForfeitTon);
    // Only the normal state takes its quantity from the register readings; in the preview any
    // other state shows 0 read.
    r.recordTon = r.state == reading::kStateNormal ? reading::meteredQuantity(r) : 0;
    edRecordTon->setText(QString::number(r.recordTon));
    edCountTon->setText(Exact(reading::billableQuantity(r)).toString());
    // An added, deducted or forfeit quantity leads the operator straight to the remark, which
    // next1 checks through missingReason before it stores anything.
    if (r.addTon != 0 || !r.derateTon.isZero() || r.forfeitTon != 0)
        edDesc->setFocus();
}

// Settles which row the wizard works on, reopens it if it is already audited, and shows it. A
// typed record number is loaded directly and then checked; without one, IniDatasTmp supplies the
// number for the meter and date.
bool TTM_HandInvDlgFrm::next0() {
    CommonVar& v = m_dm.vars();
    const QString meter = edMeterNo->text().trimmed();
    if (meter.isEmpty()) {
        refuse(QStringLiteral(" 水表编号不能为空，请输入水表编号! "), edMeterNo);
        return false;
    }
    if (!deReadDate->date().isValid()) {
        refuse(QStringLiteral(" 抄表日期不能为空，请输入抄表日期! "), deReadDate);
        return false;
    }
    qint64 recNo = edRecNo->text().trimmed().toLongLong();
    const bool typed = recNo > 0;
    if (!typed) {
        const QDate d = deReadDate->date();
        // The date goes in twice, as month and as ISO text: 2024-03-05 is passed as 202403 and
        // "2024-03-05".
        recNo = m_dm.IniDatasTmp(d.year() * 100 + d.month(), d.toString(Qt::ISODate), meter);
    }
    // loadRow runs only for a positive number, so a failed initialisation and a row that can't be
    // loaded end in the same message.
    if (recNo <= 0 || !loadRow(recNo)) {
        refuse(QStringLiteral(" 初始化失败! "), edMeterNo);
        return false;
    }
    // A typed number names only this meter's latest unpaid row: another
    // meter's row, a charged row or an older one would be charged again.
    if (typed) {
        const auto t = [this](const char* f) { return m_row.value(QString::fromLatin1(f)).toString().trimmed(); };
        QString wrong;
        if (t("MeterNo").compare(meter, Qt::CaseInsensitive) != 0)
            wrong = QStringLiteral("记录号[%1]不是水表[%2]的抄表数据!").arg(recNo).arg(meter);
        else if (truthy(m_row.value(QStringLiteral("Charged"))))
            wrong = QStringLiteral("记录号[%1]的用水数据已经收费,不能冲补!").arg(recNo);
        else if (!m_dm.IsLastMonth(meter, m_row.value(QStringLiteral("YearMonth")).toInt()))
            wrong = QStringLiteral("记录号[%1]不是此水表最后一期的用水数据!").arg(recNo);
        if (!wrong.isEmpty()) {
            // loadRow has already put the refused row into m_row. Emptying it keeps the handlers
            // and next1, which test m_row for being empty, from working on it.
            m_row.clear();
            refuse(wrong, edRecNo);
            return false;
        }
    }
    // An audited row has to be reopened before it can be edited, which RE_DatasAudit does with 2
    // as its fourth argument; 1 issues the row again. Answering No leaves the server's row
    // untouched.
    if (m_row.value(QStringLiteral("Audited")).toInt() == 1) {
        if (m_msg.ask(kHandInvCaption, QStringLiteral("  此数据已经审核，是否进行下一步吗？   "), MsgButtons::YesNo,
                      MsgIcon::Question) != MsgAnswer::Yes)
            return false;
        const bool ok = m_dm.styleA(false, [&] {
            return m_dm.procedureOk(QStringLiteral("RE_DatasAudit"),
                                    {recNo, m_dm.loginDateText(), v.CurUserCode, 2, meter});
        });
        if (!ok)
            return false;
        // Noted before the reload, because loadRow can throw on a lost connection and the
        // reopening would then be forgotten. The reload itself brings the new Audited value, which
        // next1 uses to decide whether to reopen again.
        m_reopened = recNo;
        loadRow(recNo);
    }
    showRow();
    showPage(1);
    edThisTon->setFocus();
    return true;
}

// Checks the edited row, applies the reading rules, stores it, issues it and opens the bill page.
// Every question and refusal comes before the first server change, so an operator who stops at one
// of them has stored nothing in this step.
bool TTM_HandInvDlgFrm::next1() {
    CommonVar& v = m_dm.vars();
    if (m_row.isEmpty()) {
        refuse(QStringLiteral(" 数据集不空不能下一步，请返回上一步! "), nullptr);
        prior();
        return false;
    }
    // Reads the value as loaded, not as typed; the checks and the change log below compare the
    // boxes with it.
    const auto stored = [this](const char* f) { return handInvDecimalOf(m_row.value(QString::fromLatin1(f))); };
    reading::Params prm;
    prm.reAudit = param("RE_Audit");
    prm.except = param("RE_Except") != 0;
    prm.except1 = param("RE_Except1") != 0;
    prm.except3 = param("RE_Except3") != 0;
    prm.percent = Decimal::parse(paramText("RE_Percent")).value_or(Decimal());
    reading::Row r;
    r.state = cbState->currentData().toString().trimmed();
    if (r.state.isEmpty())
        r.state = reading::kStateNormal;
    r.lastTon = whole(edLastTon);
    r.thisTon = whole(edThisTon);
    r.minusLastTon = whole(edMinusLastTon);
    r.minusThisTon = whole(edMinusThisTon);
    const Decimal multiple = stored("Multiple");
    r.multiple = multiple.isZero() ? Decimal(1) : multiple;
    // The register's range: with 10000 a reading of 9999 passes and 10000 is refused further down.
    // Zero means no range is known and turns that check off.
    r.maxTon = stored("MaxTon").rounded(0).units() / Decimal::kOne;
    r.addTon = whole(edAddTon);
    r.derateTon = Decimal::parse(edDerateTon->text().trimmed()).value_or(Decimal());
    r.forfeitTon = whole(edForfeitTon);
    r.avgTon = stored("AvgTon");
    r.desc = edDesc->text();
    r.novel = m_row.value(QStringLiteral("Novel")).toInt();
    r.novelMsg = m_row.value(QStringLiteral("NovelMsg")).toString();
    // Rounded the same way as in showRow, so a stored fraction doesn't look like a change made by
    // the operator.
    const qint64 loadedLast = stored("LastTon").rounded(0).units() / Decimal::kOne;
    // 2-3. The remark the changes need (the entry dialog's rule).
    if (r.lastTon != loadedLast && r.desc.isEmpty()) {
        refuse(QStringLiteral("此次操作修改了\"上期行度\"，必须在备注中输入修改原因!"), edDesc);
        return false;
    }
    if (const QString reason = reading::missingReason(r); !reason.isEmpty()) {
        refuse(reason, edDesc);
        return false;
    }
    // 4-5. Dates.
    const QDate lastDate = deLastDate->date();
    const QDate thisDate = deThisDate->date();
    const QString meter = m_row.value(QStringLiteral("MeterNo")).toString().trimmed();
    // The equal-date check is skipped for a row without LastDate, since the disabled box then
    // shows a date that doesn't belong to the row.
    if (!m_row.value(QStringLiteral("LastDate")).isNull() && lastDate == thisDate) {
        refuse(QStringLiteral("上期抄表日期与本期抄表日期相同，不能保存,请检查!"), deLastDate);
        return false;
    }
    const int yearMonth = m_row.value(QStringLiteral("YearMonth")).toInt();
    if (!m_dm.IsLastDatesOfMonth(meter, thisDate.toString(Qt::ISODate), yearMonth)) {
        refuse(QStringLiteral("存在此抄表日期以后的数据，不能保存,请检查!"), deThisDate);
        return false;
    }
    // 6. The reading.
    if (r.maxTon > 0 && r.thisTon >= r.maxTon) {
        refuse(QStringLiteral("录入的本期行度不能超过最大示值:%1,请检查!").arg(r.maxTon), edThisTon);
        return false;
    }
    if (r.thisTon < 0) {
        refuse(QStringLiteral("录入的本期行度不能小于0,请检查!"), edThisTon);
        return false;
    }
    // Two questions settle a reading below the previous one: Yes to the first means rollover, No
    // and then Yes means a faulty meter, and No to both leaves Keep.
    reading::Below answer = reading::Below::Keep;
    if (reading::belowPrevious(r)) {
        if (m_msg.ask(kHandInvCaption, reading::kQuestionRollover, MsgButtons::YesNo, MsgIcon::Question) == MsgAnswer::Yes)
            answer = reading::Below::Rollover;
        else if (m_msg.ask(kHandInvCaption, QStringLiteral("请注意:\"本期行度\"小于\"上期行度\",是否水表故障?"),
                           MsgButtons::YesNo, MsgIcon::Question) == MsgAnswer::Yes)
            answer = reading::Below::Fault;
    }
    // The reading rule of every reading window (the rollover counts the
    // register's whole range and goes to AddTon in state "12").
    const QString remark = r.desc;
    // The remark is copied beforehand because the rule can put its own note into r.desc. After a
    // rollover or fault answer a non-empty remark is placed in front of that note.
    reading::applyReadingRule(r, prm, answer);
    if (answer == reading::Below::Keep || remark.trimmed().isEmpty())
        ; // the rule's own note stands
    else
        r.desc = remark + QStringLiteral("；") + r.desc; // the operator's reason is kept
    // Calculated after the rule, which may have changed the added quantity that goes into the
    // billable one.
    r.countTon = reading::billableQuantity(r);
    // The band on the read quantity (the entry dialog tests CountTon).
    reading::Row banded = r;
    // The band test gets its own copy, so the row to be stored keeps its billable CountTon. A row
    // with 120 read and 30 added is tested at 120.
    banded.countTon = Decimal(int64_t(r.recordTon));
    const reading::BandCheck band = reading::checkBand(banded, prm);
    if (!band.question.isEmpty() &&
        m_msg.ask(kHandInvCaption, band.question, MsgButtons::OkCancel, MsgIcon::Question) != MsgAnswer::Ok) {
        // Nothing has been stored at this point, so the operator can correct the reading and press
        // Next again.
        edThisTon->setFocus();
        return false;
    }
    reading::applyBandDialog(r, prm, band);
    // A correction that is not abnormal is approved by the operator making
    // it: the row is issued next, which needs it approved.
    if (r.novel != 2)
        r.novel = 1;
    edRecordTon->setText(QString::number(r.recordTon));
    edCountTon->setText(Exact(r.countTon).toString());
    // 7. Store, with the change text.
    const auto changed = [](const QString& label, const QString& was, const QString& now) {
        // Equal texts give an empty string, so unchanged fields leave no trace in the log. The
        // labels end with an open bracket: 100 changed to 120 reads 更改本期行度，由：[100]改为：[120].
        return was == now ? QString() : label + was + QStringLiteral("]改为：[") + now + u']';
    };
    const auto dateOf = [this](const char* f) {
        // A null date becomes empty text, so a first reading date is logged as a change from
        // nothing.
        return m_row.value(QString::fromLatin1(f)).toDateTime().date().toString(Qt::ISODate);
    };
    const auto num = [&stored](const char* f) { return Exact(stored(f)).toString(); };
    QString changes;
    // The texts must be built before the row is reloaded below, as m_row still holds the old
    // values here.
    changes += changed(QStringLiteral("更改本期抄表日期，由：["), dateOf("ThisDate"), thisDate.toString(Qt::ISODate));
    changes += changed(QStringLiteral("更改上期行度，由：["), num("LastTon"), QString::number(r.lastTon));
    changes += changed(QStringLiteral("更改本期行度，由：["), num("ThisTon"), QString::number(r.thisTon));
    changes += changed(QStringLiteral("更改逆向上期行度，由：["), num("MinusLastTon"), QString::number(r.minusLastTon));
    changes += changed(QStringLiteral("更改逆向本期行度，由：["), num("MinusThisTon"), QString::number(r.minusThisTon));
    changes += changed(QStringLiteral("更改追补水量，由：["), num("AddTon"), QString::number(r.addTon));
    changes += changed(QStringLiteral("更改分流水量，由：["), num("DerateTon"), Exact(r.derateTon).toString());
    changes += changed(QStringLiteral("更改水损量，由：["), num("ForfeitTon"), QString::number(r.forfeitTon));
    const qint64 recNo = m_row.value(QStringLiteral("RecNo")).toLongLong();
    // Back from the bill page: the row was issued here; it is reopened
    // again before it is stored (and issued once more below).
    if (m_row.value(QStringLiteral("Audited")).toInt() == 1) {
        if (!m_dm.styleA(false, [&] {
                return m_dm.procedureOk(QStringLiteral("RE_DatasAudit"),
                                        {recNo, m_dm.loginDateText(), v.CurUserCode, 2, meter});
            }))
            return false;
        // From here until the issue below succeeds, cancelling the wizard has to issue the row
        // back.
        m_reopened = recNo;
    }
    // A missing previous date is sent as empty text, not as the date that happens to stand in the
    // disabled box.
    const ReadingValues rv = readmng::readingValues(
        recNo, m_row.value(QStringLiteral("LastDate")).isNull() ? QString() : lastDate.toString(Qt::ISODate),
        thisDate.toString(Qt::ISODate), r, cbSources->currentData().toString().trimmed());
    // A log entry is written only when the store succeeded and at least one field differs.
    if (m_dm.DatasUpdate(rv) && !changes.isEmpty())
        AddLog(m_dm, QStringLiteral("3013002"), QStringLiteral("手工开票时修改用水数据,水表号：") + meter + changes);
    // 8. Issue.
    const bool issued = m_dm.styleA(false, [&] {
        return m_dm.procedureOk(QStringLiteral("RE_DatasAudit"), {recNo, m_dm.loginDateText(), v.CurUserCode, 1, meter});
    });
    if (!issued) {
        // m_reopened is left set, so reject still tries to issue the row if the operator gives up.
        // The reload shows the next attempt the row as the server now holds it.
        loadRow(recNo);
        return false;
    }
    // Cleared only after the issue succeeded; otherwise reject would issue the row a second time.
    m_reopened = 0;
    AddLog(m_dm, QStringLiteral("3023006"),
           QStringLiteral("手工开票时审核用水数据：记录号%1,水表号：%2").arg(recNo).arg(meter));
    // The bill page needs the row as it stands after the issue: faces() works on its fields and
    // next2 charges its SumTotail.
    loadRow(recNo);
    {
        // The customer's default is set silently, since the signal is emitted once by hand after
        // the switches and bill numbers are in place. setChecked alone would send nothing when the
        // tick already had that value.
        const QSignalBlocker b(chkVAT);
        chkVAT->setChecked(batch::customerTakesVat(m_dm, m_row.value(QStringLiteral("CustID")).toString()));
    }
    // 9. The bill page.
    applyBillSwitches();
    GetInvNo();
    emit chkVAT->toggled(chkVAT->isChecked());
    showPage(2);
    return true;
}

// Gathers the switch and bill type of the ten extra items and leaves the split of the amounts to
// handinv::faceAmounts. Item 1 sits at index 0 of both lists, so the two must grow together.
handinv::Faces TTM_HandInvDlgFrm::faces() const {
    QList<bool> on;
    QList<int> kind;
    auto* self = const_cast<TTM_HandInvDlgFrm*>(this);
    for (int i = 1; i <= 10; ++i) {
        on << (self->param(QStringLiteral("aToll%1").arg(i).toLatin1().constData()) != 0);
        kind << self->param(QStringLiteral("aBillType%1").arg(i).toLatin1().constData());
    }
    return handinv::faceAmounts(m_row, chkVAT->isChecked(), on, kind);
}

// Opens the bill window for the current charge, or calls billDialog instead when one is set. False
// means the operator didn't accept it, and next2 then stays on the bill page.
bool TTM_HandInvDlgFrm::showBills() {
    if (billDialog)
        return billDialog(m_chargeId);
    TTM_PrintComDlgFrm dlg(m_dm, m_msg, this);
    dlg.EditMode = QStringLiteral("Q");
    dlg.BillChargeID = m_chargeId;
    dlg.KeyWhere = KeyCondition::text(QStringLiteral("Chargeid"), m_chargeId, false);
    return m_msg.execDialog(dlg) == QDialog::Accepted;
}

// Posts the charge, makes the ticked bills and shows them. Each step depends on the one before:
// the bills are made under the charge number that TM_RemitDATA returns.
bool TTM_HandInvDlgFrm::next2() {
    CommonVar& v = m_dm.vars();
    // After a charge Next shows its bills again; it never posts twice.
    if (m_chargeId.isEmpty()) {
        AppSettings(v).SaveInvNoSet();
        const QString cust = m_row.value(QStringLiteral("CustID")).toString().trimmed();
        const QString recNo = m_row.value(QStringLiteral("RecNo")).toString().trimmed();
        const Decimal sum = handInvDecimalOf(m_row.value(QStringLiteral("SumTotail")));
        const int payKind = cbPayKind->currentIndex();
        // Only the first pay kind is cash. For a sum of 56.40 it sends 56.40 as the cash part,
        // while any other kind sends 0.
        const Decimal cash = payKind == 0 ? sum : Decimal();
        // The business date (the session's), not the workstation's.
        m_chargeId = m_dm.styleA(QString(), [&] {
            return TMainDM::toText(m_dm.procedureValue(
                QStringLiteral("TM_RemitDATA"),
                {v.CurUserCode, m_dm.loginDateText(), cust, recNo, QVariant::fromValue(sum), payKind,
                 QVariant::fromValue(cash), QStringLiteral("001"), m_row.value(QStringLiteral("RE_Desc")).toString(),
                 QString(), m_requestId}));
        }).trimmed();
        // No number came back, so no bills are made and the page stays. Next then posts again with
        // the same m_requestId.
        if (m_chargeId.isEmpty())
            return false;
        AddLog(m_dm, QStringLiteral("5003004"),
               QStringLiteral("手工开票冲销,流水号:[%1],用户编号:[%2],发生金额:[%3]").arg(m_chargeId, cust, sum.toString(2)));
        // The VAT tick goes only with the water bill; the other two kinds are made without it.
        if (chkWR->isChecked())
            m_dm.SetInvDatas(m_chargeId, param("TM_WCount"), v.InvBillType == 1 ? 1 : 0, false, chkVAT->isChecked());
        if (chkPR->isChecked())
            m_dm.SetInvDatas(m_chargeId, param("TM_PCount"), 4, false, false);
        if (chkWS->isChecked())
            m_dm.SetInvDatas(m_chargeId, param("TM_PCount"), 5, false, false);
        // The charge is posted with this pay kind, so the choice is locked before the bills are
        // shown.
        cbPayKind->setEnabled(false);
    }
    if (!showBills())
        return false;
    showPage(3);
    return true;
}

// Decides whether Back may leave a page. Leaving the bill page before a charge reloads the row,
// which next1 has issued meanwhile; its Audited value then makes next1 reopen it before storing
// again.
bool TTM_HandInvDlgFrm::backFrom(int step) {
    if (step == 2) {
        if (!m_chargeId.isEmpty())
            return false; // charged: the row is not edited again here
        loadRow(m_row.value(QStringLiteral("RecNo")).toLongLong());
        showRow();
    }
    return true;
}

// Takes the same way out as closing the dialog, so a reopened row is issued back here too.
void TTM_HandInvDlgFrm::actCancelExecute() { reject(); }

void TTM_HandInvDlgFrm::reject() {
    // A row this wizard reopened and did not issue again is issued back as
    // it was; when the server refuses, the operator learns which row is open.
    if (m_reopened > 0) {
        const qint64 recNo = m_reopened;
        const QString meter = m_row.value(QStringLiteral("MeterNo")).toString().trimmed();
        bool back = false;
        try {
            back = m_dm.procedureOk(QStringLiteral("RE_DatasAudit"),
                                    {recNo, m_dm.loginDateText(), m_dm.vars().CurUserCode, 1, meter});
        } catch (const ConnectionLost&) {
            // With the connection gone the window isn't closed here and m_reopened keeps its
            // number, so a later cancel can try again.
            throw;
        } catch (const std::exception&) {
            back = false;
        }
        if (back) {
            m_reopened = 0;
        } else {
            // The window still closes after this warning, so the record and meter numbers in it
            // are what the operator needs to find the open row among the readings.
            m_msg.showMessage(kHandInvCaption,
                              QStringLiteral("记录号[%1](水表%2)的用水数据已反审核,尚未重新审核,请在抄表数据中处理!")
                                  .arg(recNo)
                                  .arg(meter),
                              MsgIcon::Warning);
        }
    }
    TWizardFrm::reject();
}

// Turns a double click on the meter or record number box into its picker. Returning true keeps the
// click from the line edit, which would otherwise select the word under it; all other events go on
// to the base class.
bool TTM_HandInvDlgFrm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == edMeterNo) {
            TMeterQueryDlg1Frm dlg(m_dm, m_msg, this);
            // The typed meter number is replaced only when the picker was accepted and really has
            // a current row.
            if (m_msg.execDialog(dlg) == QDialog::Accepted && dlg.cdsDetail->isActive() && !dlg.cdsDetail->isEmpty())
                edMeterNo->setText(dlg.cdsDetail->currentValue(dlg.cdsDetail->fieldIndex(QStringLiteral("MeterNo")))
                                       .toString()
                                       .trimmed());
            return true;
        }
        if (watched == edRecNo) {
            pickRecord();
            return true;
        }
    }
    return TWizardFrm::eventFilter(watched, event);
}

} // namespace aq
