/*
 * Drives a four-page wizard that turns chosen charges into negative counter-charges. The two
 * buttons end in actNextStepExecute and actPriorStepExecute, which act by step(); showStep then
 * changes page and texts. cdsDetails carries the work between pages: findCharges fills it, its
 * Selected field marks the rows, and runReversals collects them. Bill numbers live in the shared
 * CommonVar; GetInvNo copies them to the boxes and SetInvNo takes typed ones back. FormCreate must
 * run before the first search, as it fills both choice boxes. m_running and m_done keep a run from
 * being entered twice.
 */
#include "MainFrm/counter/TM_UnpayDlgFrm.h"

#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/counter/InvNoBlock.h"
#include "MainFrm/counter/TM_SetUpDlgFrm.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "MainFrm/pickers/CustQueryDlgFrm.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDeadlineTimer>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QVBoxLayout>

namespace aq {

namespace {

// Serves two cases: a search that finds no charge, and leaving the list with no row ticked.
const QString kNotFound = QStringLiteral("未找到相关缴费记录，请检查输入查询条件!");

// UTF-8 literals, so showStep has to convert them with fromUtf8.
struct Titles {
    const char* title;
    const char* hint;
};
// Indexed by the step number, without a range check in showStep: one entry per page, in page
// order. A new page needs its entry here too.
const Titles kTitles[] = {
    {"欢迎使用本向导", "欢迎使用“红字冲销向导”,请选择起止收费日期，点击\"下一步\"按钮！"},
    {"选择收费记录", "请选择要冲销的收费记录,点击\"下一步\"!"},
    {"选择票据处理方式", "选择已打印票据的处理方式,点击\"下一步\"!"},
    {"打印票据", "请选择要打印的票据类型，点击\"下一步\"按钮，打印票据信息!"},
};

// The box starts empty; FormCreate adds the entries, with the name as text and the code as item
// data.
QComboBox* codeBox(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

} // namespace

TTM_UnpayDlgFrm::TTM_UnpayDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TWizardFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("TM_UnpayDlgFrm"));
    setWindowTitle(QStringLiteral("红字冲销向导"));
    setProperty("Tag", 5016);

    // Step0: the criteria.
    auto* f0 = new QFormLayout(Step0);
    cbTollType = codeBox(Step0, "cbTollType");
    deStart = new QDateEdit(Step0);
    deEnd = new QDateEdit(Step0);
    // The login date is the business date; the computer's date stands in only when no valid login
    // date is set.
    const QDate login = m_dm.vars().LoginDate.isValid() ? m_dm.vars().LoginDate : QDate::currentDate();
    for (QDateEdit* d : {deStart, deEnd}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    deStart->setObjectName(QStringLiteral("deStart"));
    deEnd->setObjectName(QStringLiteral("deEnd"));
    deStart->setDate(login);
    // The default range reaches one day past the login date: a login on the 10th offers the 10th
    // to the 11th.
    deEnd->setDate(login.addDays(1));
    edCustID = new QLineEdit(Step0);
    edCustID->setObjectName(QStringLiteral("edCustID"));
    // The double-click on this box reaches edCustIDDblClick only through eventFilter, as do Del on
    // the collector box and leaving a bill number box.
    edCustID->installEventFilter(this);
    cbCollector = codeBox(Step0, "cbCollector");
    cbCollector->installEventFilter(this);
    f0->addRow(QStringLiteral("缴费方式"), cbTollType);
    f0->addRow(QStringLiteral("起始日期"), deStart);
    f0->addRow(QStringLiteral("结束日期"), deEnd);
    f0->addRow(QStringLiteral("用户编号"), edCustID);
    f0->addRow(QStringLiteral("收费人员"), cbCollector);
    auto* note0 = new QLabel(QStringLiteral("说明：收费人员为空时查询本公司全部收费人员的收费记录(按Del键清空收费人员)。\n"
                                            "红字冲销不作废原收费的票据，原收费的水费记录也不转为未缴。"),
                             Step0);
    note0->setWordWrap(true);
    f0->addRow(note0);

    // Step1: the charges.
    auto* l1 = new QVBoxLayout(Step1);
    cdsDetails = new ClientDataSet(this);
    cdsDetails->setObjectName(QStringLiteral("dTM_Details"));
    // The tick exists only on the client: the field is added to the data set here and is not part
    // of what the server is asked for. Each loop that counts, sets or collects ticks finds it by
    // this name.
    cdsDetails->addInternalCalcField(QStringLiteral("Selected"), FieldType::Boolean, QStringLiteral("选择"));
    dxDBGrid1 = new DBGrid(Step1);
    dxDBGrid1->setObjectName(QStringLiteral("dxDBGrid1"));
    dxDBGrid1->setDataSet(cdsDetails);
    const struct {
        const char* field;
        const char* caption;
        int width;
    } cols[] = {{"Selected", "选择", 40},       {"ChargeID", "流水号", 130},     {"ChargeDate", "收费日期", 130},
                {"ChargeUser", "收费员", 60},   {"TollType", "缴费方式", 60},    {"CustID", "用户编号", 90},
                {"CustName", "用户名称", 110},  {"CustAddress", "用户地址", 140}, {"DealTotail", "应付金额", 70},
                {"PaiedTotail", "实付金额", 70}, {"sDesc", "备注", 140}};
    for (const auto& c : cols)
        dxDBGrid1->addColumn(QString::fromLatin1(c.field), QString::fromUtf8(c.caption), c.width);
    // Charges paid with zero or less are drawn in red: 0.00 and -12.50 are red, 12.50 is not. The
    // index checks cover a data set without the field and cells that belong to no data row.
    dxDBGrid1->setCustomDrawCell([this](GridCellStyle& s) {
        const int f = cdsDetails->fieldIndex(QStringLiteral("PaiedTotail"));
        if (f >= 0 && s.datasetRow >= 0 && TMainDM::toDecimal(cdsDetails->valueAt(s.datasetRow, f)) <= Decimal())
            s.foreground = Qt::red;
    });
    l1->addWidget(dxDBGrid1);
    actSelectAll = new QAction(QStringLiteral("全选"), this);
    actInvert = new QAction(QStringLiteral("反选"), this);
    connect(actSelectAll, &QAction::triggered, this, [this] { tickAll(); });
    connect(actInvert, &QAction::triggered, this, [this] { invertTicks(); });
    auto* menu = new QMenu(this);
    menu->addActions({actSelectAll, actInvert});
    connect(dxDBGrid1, &DBGrid::contextMenuRequested, this,
            [this, menu](const QPoint& pos) { menu->popup(dxDBGrid1->mapToGlobal(pos)); });

    // Step2: the reason.
    auto* l2 = new QVBoxLayout(Step2);
    l2->addWidget(new QLabel(QStringLiteral("原因说明"), Step2));
    mmReason = new QPlainTextEdit(Step2);
    mmReason->setObjectName(QStringLiteral("mmReason"));
    l2->addWidget(mmReason, 1);
    auto* note2 = new QLabel(QStringLiteral("说明：已打印的票据保持有效，冲销记录打印负数票据。"), Step2);
    note2->setWordWrap(true);
    l2->addWidget(note2);

    // Step3: bill numbers and the run.
    auto* l3 = new QVBoxLayout(Step3);
    auto* opts = new QHBoxLayout;
    chkPrintNow = new QCheckBox(QStringLiteral("立即打印"), Step3);
    chkPrintNow->setObjectName(QStringLiteral("chkPrintNow"));
    chkPrintNow->setChecked(true);
    sePrintCount = new QSpinBox(Step3);
    sePrintCount->setObjectName(QStringLiteral("sePrintCount"));
    sePrintCount->setRange(1, 100);
    sePrintCount->setValue(10);
    seTimeOut = new QSpinBox(Step3);
    seTimeOut->setObjectName(QStringLiteral("seTimeOut"));
    seTimeOut->setRange(0, 30);
    seTimeOut->setValue(5);
    opts->addWidget(chkPrintNow);
    opts->addWidget(new QLabel(QStringLiteral("每打印"), Step3));
    opts->addWidget(sePrintCount);
    opts->addWidget(new QLabel(QStringLiteral("笔,停顿"), Step3));
    opts->addWidget(seTimeOut);
    opts->addWidget(new QLabel(QStringLiteral("秒"), Step3));
    opts->addStretch(1);
    l3->addLayout(opts);
    auto* bills = new QGridLayout;
    // Builds one line of the bill table and stores the new edit and left-count label in the
    // members passed by reference. The caption label is returned because GetInvNo changes the
    // caption of the water line.
    auto number = [&](QLineEdit*& edit, QLabel*& left, const char* name, const QString& caption, int row) -> QLabel* {
        auto* label = new QLabel(caption, Step3);
        edit = new QLineEdit(Step3);
        edit->setObjectName(QString::fromLatin1(name));
        edit->installEventFilter(this);
        left = new QLabel(Step3);
        bills->addWidget(label, row, 0);
        bills->addWidget(edit, row, 1);
        bills->addWidget(new QLabel(QStringLiteral("剩余"), Step3), row, 2);
        bills->addWidget(left, row, 3);
        return label;
    };
    lblWR = number(edWRCurr, lblWRLeft, "edWRCurr", QStringLiteral("水费发票"), 0);
    number(edPRCurr, lblPRLeft, "edPRCurr", QStringLiteral("行政事业发票"), 1);
    number(edWSCurr, lblWSLeft, "edWSCurr", QStringLiteral("公用事业发票"), 2);
    number(edZZCurr, lblZZLeft, "edZZCurr", QStringLiteral("增值税发票"), 3);
    btnSetInvNo = new QPushButton(QStringLiteral("设置票号"), Step3);
    btnSetInvNo->setObjectName(QStringLiteral("btnSetInvNo"));
    bills->addWidget(btnSetInvNo, 0, 4);
    l3->addLayout(bills);
    lblStatus = new QLabel(QStringLiteral("准备就绪......"), Step3);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    l3->addWidget(lblStatus);
    ProgressBar1 = new QProgressBar(Step3);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    l3->addWidget(ProgressBar1);
    l3->addStretch(1);
    // Ignored while an override cursor is up, that is, while other work shows its hourglass. The
    // boxes are refilled only after the setup dialog was accepted, since only then may the
    // counters differ.
    connect(btnSetInvNo, &QPushButton::clicked, this, [this] {
        if (QApplication::overrideCursor())
            return;
        TTM_SetUpDlgFrm setup(m_dm, m_msg, this, 10);
        if (m_msg.execDialog(setup) == QDialog::Accepted)
            GetInvNo();
    });

    actCancel->setVisible(true);
    bindAction(actNextStep, [this] { actNextStepExecute(); });
    bindAction(actPriorStep, [this] { actPriorStepExecute(); });
    // Waits in short rounds, handling events and then sleeping 20 ms, so the window keeps painting
    // without using a full processor core. Clicks are handled during the wait too, which is why
    // both step handlers test m_running.
    pause = [](int seconds) {
        const QDeadlineTimer until(seconds * 1000);
        while (!until.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(20);
        }
    };
    // Held in a replaceable function; runReversals skips the printing if it is empty.
    printBills = [this](const QString& id) { PrintBills(m_dm, id); };
    showStep(0);
}

// Fills the choice boxes from the local cache files and has the stored bill number settings
// loaded. A cache file that does not open leaves its box with the blank entry alone, and the
// search can still run.
void TTM_UnpayDlgFrm::FormCreate() {
    TWizardFrm::FormCreate();
    ClientDataSet tolls;
    custfiles::loadCacheFile(m_dm, tolls, QStringLiteral("TM_Toll.Dat"));
    // The blank entry has to stay first: it is the initial choice, its empty code goes to the
    // query as no restriction, and for the collectors index 0 is what the Del key selects.
    cbTollType->addItem(QString(), QString());
    if (tolls.isActive())
        for (tolls.first(); !tolls.eof(); tolls.next())
            cbTollType->addItem(tolls.fieldByName(QStringLiteral("TollKinds")).asString().trimmed(),
                                tolls.fieldByName(QStringLiteral("TollCode")).asString().trimmed());
    ClientDataSet tollers;
    // The collector cache is kept per company, so its file name is built from the current company
    // code.
    custfiles::loadCacheFile(m_dm, tollers, custfiles::cacheName("V_Toller_", m_dm.vars().CurCompCode));
    cbCollector->addItem(QString(), QString());
    if (tollers.isActive())
        for (tollers.first(); !tollers.eof(); tollers.next())
            cbCollector->addItem(tollers.fieldByName(QStringLiteral("suUserName")).asString().trimmed(),
                                 tollers.fieldByName(QStringLiteral("suUserCode")).asString().trimmed());
    QImage picture;
    if (LoadJpegRes(m_dm.vars(), QStringLiteral("Bankin"), picture) && Image3)
        Image3->setPixmap(QPixmap::fromImage(picture));
    AppSettings(m_dm.vars()).LoadInvNoSet();
}

// Double-click and Del are consumed here. Leaving a number box only triggers SetInvNo, and the
// event then goes on to the base so that the box still handles its loss of focus.
bool TTM_UnpayDlgFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edCustID && event->type() == QEvent::MouseButtonDblClick) {
        edCustIDDblClick();
        return true;
    }
    if (watched == cbCollector && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        cbCollector->setCurrentIndex(0);
        return true;
    }
    if (event->type() == QEvent::FocusOut &&
        (watched == edWRCurr || watched == edPRCurr || watched == edWSCurr || watched == edZZCurr))
        SetInvNo();
    return TWizardFrm::eventFilter(watched, event);
}

// Takes the customer of the picker's current row. A cancelled picker or an empty result leaves the
// typed number as it was.
void TTM_UnpayDlgFrm::edCustIDDblClick() {
    TCustQueryDlgFrm picker(m_dm, m_msg, this);
    if (m_msg.execDialog(picker) == QDialog::Accepted && picker.cdsDetail->isActive() && !picker.cdsDetail->isEmpty())
        edCustID->setText(picker.cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed());
}

// Expects 0 to 3. The caption of the next button is left alone once the run is done, because
// actNextStepExecute recognises the finished state by that very text.
void TTM_UnpayDlgFrm::showStep(int s) {
    setStep(s);
    yuTitle->setText(QString::fromUtf8(kTitles[s].title));
    rpHeader->setText(QString::fromUtf8(kTitles[s].hint));
    actPriorStep->setVisible(s > 0);
    if (!m_done)
        actNextStep->setText(QStringLiteral("下一步"));
    actCancel->setText(QStringLiteral("取消"));
}

// Gives 0 for a closed data set, so leaving the list without data ends in the same hint as leaving
// it without ticks.
int TTM_UnpayDlgFrm::tickedCount() const {
    const int tick = cdsDetails->fieldIndex(QStringLiteral("Selected"));
    int n = 0;
    for (int r = 0; cdsDetails->isActive() && r < cdsDetails->recordCount(); ++r)
        n += TMainDM::toBool(cdsDetails->valueAt(r, tick)) ? 1 : 0;
    return n;
}

// Compares trimmed charge numbers and sets every row that matches; an unknown number changes
// nothing. The argument itself is not trimmed, so it must come without blanks.
void TTM_UnpayDlgFrm::tick(const QString& chargeId, bool on) {
    const int tick = cdsDetails->fieldIndex(QStringLiteral("Selected"));
    const int id = cdsDetails->fieldIndex(QStringLiteral("ChargeID"));
    for (int r = 0; cdsDetails->isActive() && r < cdsDetails->recordCount(); ++r)
        if (cdsDetails->valueAt(r, id).toString().trimmed() == chargeId)
            cdsDetails->setValueAt(r, tick, on);
}

void TTM_UnpayDlgFrm::tickAll() {
    if (!cdsDetails->isActive() || cdsDetails->isEmpty())
        return;
    const int tick = cdsDetails->fieldIndex(QStringLiteral("Selected"));
    for (int r = 0; r < cdsDetails->recordCount(); ++r)
        cdsDetails->setValueAt(r, tick, true);
}

// Flips each row by its own value: ticks on rows 1 and 3 of four become ticks on rows 2 and 4.
void TTM_UnpayDlgFrm::invertTicks() {
    if (!cdsDetails->isActive() || cdsDetails->isEmpty())
        return;
    const int tick = cdsDetails->fieldIndex(QStringLiteral("Selected"));
    for (int r = 0; r < cdsDetails->recordCount(); ++r)
        cdsDetails->setValueAt(r, tick, !TMainDM::toBool(cdsDetails->valueAt(r, tick)));
}

// Runs the search and moves to the list only if it brought rows; on an error or an empty result
// the wizard stays on the criteria page.
void TTM_UnpayDlgFrm::findCharges() {
    PleaseWait wait(this, QStringLiteral(" 正在处理数据, 请稍等..."));
    parts::Hourglass cursor;
    cdsDetails->close();
    // A tick filter left on from an earlier pass would hide the new rows, which arrive without
    // ticks.
    cdsDetails->setFiltered(false);
    try {
        // The arguments go by position: start, end, toll code, collector code, customer number.
        // The boxes pass their item data, the code, and not the text shown.
        cdsDetails->openFromPacket(
            m_dm.connection()
                .callProcedure(QStringLiteral("TM_RedBillQuery"),
                               {deStart->date().toString(Qt::ISODate), deEnd->date().toString(Qt::ISODate),
                                cbTollType->currentData().toString(), cbCollector->currentData().toString(),
                                edCustID->text().trimmed()})
                .data);
    } catch (const ConnectionLost&) {
        // Stands before the general handler so that a lost connection reaches the caller instead
        // of ending as a hint on this page.
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
        return;
    }
    if (cdsDetails->isEmpty()) {
        ShowHint(m_msg, kNotFound);
        deStart->setFocus();
        return;
    }
    showStep(1);
}

// Each page is checked before it is left. The run pumps events, so a click can arrive in the
// middle of it; m_running turns that away.
void TTM_UnpayDlgFrm::actNextStepExecute() {
    if (m_running)
        return;
    // The caption is the state here: runReversals sets it at its end, and from then on the button
    // closes the dialog as accepted.
    if (actNextStep->text() == QStringLiteral("完成")) {
        accept();
        return;
    }
    switch (step()) {
    case 0:
        if (!deStart->date().isValid()) {
            ShowHint(m_msg, QStringLiteral("请选择起始缴费日期!"));
            deStart->setFocus();
            return;
        }
        if (!deEnd->date().isValid()) {
            ShowHint(m_msg, QStringLiteral("请选择结束缴费日期!"));
            deEnd->setFocus();
            return;
        }
        findCharges();
        return;
    case 1:
        if (tickedCount() == 0) {
            ShowHint(m_msg, kNotFound);
            // With nothing ticked the wizard returns to the criteria, where a new search replaces
            // the list.
            cdsDetails->setFiltered(false);
            showStep(0);
            return;
        }
        // The list shows only the ticked rows from here on.
        cdsDetails->setFilter(QStringLiteral("Selected = 1"));
        cdsDetails->setFiltered(true);
        // Refreshed each time the list is left, so the last page shows the counters as they stand
        // now.
        GetInvNo();
        showStep(2);
        return;
    case 2:
        showStep(3);
        return;
    default:
        runReversals();
    }
}

// Leaving the reason page lifts the tick filter, so the unticked rows can be chosen again. From
// the last page back to the reason page the filter stays, as the choice is still fixed.
void TTM_UnpayDlgFrm::actPriorStepExecute() {
    if (m_running || m_done)
        return;
    if (step() == 1)
        cdsDetails->setFiltered(false);
    if (step() == 2) {
        cdsDetails->setFiltered(false);
    }
    showStep(std::max(0, step() - 1));
}

// Overwrites whatever is typed in the boxes, which SetInvNo uses to put the stored numbers back
// after a refusal. The water line stands for receipts when InvBillType is 1, otherwise for
// invoices; caption, current number and left count must switch together.
void TTM_UnpayDlgFrm::GetInvNo() {
    const CommonVar& v = m_dm.vars();
    const bool receipts = v.InvBillType == 1;
    lblWR->setText(receipts ? QStringLiteral("水费收据") : QStringLiteral("水费发票"));
    edWRCurr->setText(QString::number(receipts ? v.WRBillCurr : v.WRInvCurr));
    lblWRLeft->setText(QString::number(receipts ? v.WRBillLeft : v.WRInvLeft));
    edPRCurr->setText(QString::number(v.PRInvCurr));
    lblPRLeft->setText(QString::number(v.PRInvLeft));
    edWSCurr->setText(QString::number(v.WSInvCurr));
    lblWSLeft->setText(QString::number(v.WSInvLeft));
    edZZCurr->setText(QString::number(v.ZZInvCurr));
    lblZZLeft->setText(QString::number(v.ZZInvLeft));
}

// Runs whenever a number box loses focus, so it has to be cheap and silent when nothing changed. A
// change is checked, stored, saved and shown again; a refusal gives a hint and restores the boxes.
void TTM_UnpayDlgFrm::SetInvNo() {
    CommonVar& v = m_dm.vars();
    ClientDataSet* params = m_dm.SY_Params;
    // Typed numbers count only when the parameter TM_InvMng is set. Parameters that are absent,
    // closed or empty are taken as not set.
    const bool invMng = params && params->isActive() && !params->isEmpty() &&
                        TMainDM::toInt(params->fieldByName(QStringLiteral("TM_InvMng")).value()) != 0;
    if (!invMng)
        return;
    // Gives a value only for a real change: with 120 stored, "125" gives 125, while "120", "12a"
    // and an empty box give nothing.
    auto typed = [](QLineEdit* e, int stored) -> std::optional<int> {
        bool ok = false;
        const int n = e->text().trimmed().toInt(&ok);
        return ok && n != stored ? std::optional<int>(n) : std::nullopt;
    };
    const bool receipts = v.InvBillType == 1;
    invno::Typed t;
    t.water = typed(edWRCurr, receipts ? v.WRBillCurr : v.WRInvCurr);
    t.administrative = typed(edPRCurr, v.PRInvCurr);
    t.publicUtility = typed(edWSCurr, v.WSInvCurr);
    t.printWater = t.printAdministrative = t.printPublicUtility = true;
    const std::optional<int> vat = typed(edZZCurr, v.ZZInvCurr);
    if (!t.water && !t.administrative && !t.publicUtility && !vat)
        return;
    // Both ends belong to the range: with 100 to 199, the numbers 100 and 199 pass and 200 is
    // refused. This stands before setInvNo so that a wrong VAT number stops the whole entry before
    // the other kinds are stored.
    if (vat && (*vat < v.ZZInvBegin || *vat > v.ZZInvEnd)) {
        ShowHint(m_msg, QStringLiteral("当前增值税发票号码不正确,请输入起止号码中间的号码!"));
        GetInvNo();
        return;
    }
    // An empty answer means accepted; otherwise it is the text to show.
    const QString refused = invno::setInvNo(v, t);
    if (!refused.isEmpty()) {
        ShowHint(m_msg, refused);
        GetInvNo();
        return;
    }
    if (vat) {
        v.ZZInvCurr = *vat;
        // The left count depends on the current number, so it is worked out again after ZZInvCurr
        // is set.
        v.ZZInvLeft = AppSettings::leftInRange(v.ZZInvBegin, v.ZZInvEnd, v.ZZInvCurr, v.ZZInvLeft);
    }
    AppSettings(v).SaveInvNoSet();
    GetInvNo();
}

void TTM_UnpayDlgFrm::runReversals() {
    // The reason goes to the server as typed: it is bound, never part of a statement.
    const QString reason = mmReason->toPlainText();
    // Both pause settings are read once, so changing them during the run has no effect on it.
    const int every = sePrintCount->value();
    const int wait = seTimeOut->value();
    // Set before the first processEvents below. Cancel is disabled as well, since closing the
    // dialog halfway would leave the loop working behind it.
    m_running = true;
    actPriorStep->setEnabled(false);
    actNextStep->setEnabled(false);
    actCancel->setEnabled(false);
    const int tick = cdsDetails->fieldIndex(QStringLiteral("Selected"));
    const int idField = cdsDetails->fieldIndex(QStringLiteral("ChargeID"));
    const int paidField = cdsDetails->fieldIndex(QStringLiteral("PaiedTotail"));
    // The ticked rows are copied first, with the paid amount as text for the log. The loop handles
    // events between charges, so it works from this list and not from the live data set.
    QList<std::pair<QString, QString>> rows;
    for (int r = 0; r < cdsDetails->recordCount(); ++r)
        if (TMainDM::toBool(cdsDetails->valueAt(r, tick)))
            rows.append({cdsDetails->valueAt(r, idField).toString().trimmed(),
                         TMainDM::toDecimal(cdsDetails->valueAt(r, paidField)).toString(2)});
    for (int i = 0; i < rows.size(); ++i) {
        const auto& [id, paid] = rows[i];
        lblStatus->setText(QStringLiteral("正在处理收费信息,第:[%1]行/共:[%2]行数据...").arg(i + 1).arg(rows.size()));
        // With three rows the bar goes to 33, 67 and 100. It moves before the charge is posted, so
        // 100 shows while the last one is still being worked on.
        ProgressBar1->setValue(qRound((i + 1) * 100.0 / rows.size()));
        QCoreApplication::processEvents();
        const QString reversal = m_dm.SetUnPay(id, reason, QStringLiteral("1")).trimmed();
        if (reversal.isEmpty())
            continue; // the server said why; the run goes on
        // Recorded as soon as the server has given the new number, ahead of the log and the
        // printing.
        Reversed << reversal;
        // The log names the original charge and its paid amount, not the number of the reversal.
        AddLog(m_dm, QStringLiteral("0"), QStringLiteral("红字冲销,流水号:[%1]金额：[%2]").arg(id, paid));
        // Read anew for each charge, so unticking the box during the run stops the printing of the
        // rest while the reversals go on.
        if (chkPrintNow->isChecked()) {
            // Counts by position in the list, refused rows included: with 10 set and 25 rows, the
            // pauses fall before the prints of rows 10 and 20. A refused row never gets here, so
            // it causes no pause.
            if ((i + 1) % every == 0 && wait > 0 && pause)
                pause(wait);
            QCoreApplication::processEvents();
            if (printBills)
                printBills(reversal);
        }
    }
    m_running = false;
    // Set even when every charge was refused; another attempt needs a newly opened wizard.
    m_done = true;
    // Done: the wizard only closes now (no Back, no second run).
    actNextStep->setEnabled(true);
    actCancel->setEnabled(true);
    actPriorStep->setEnabled(false);
    actNextStep->setText(QStringLiteral("完成"));
}

} // namespace aq
