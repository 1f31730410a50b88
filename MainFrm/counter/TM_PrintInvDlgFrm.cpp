/*
 * Prints the bills of a list of charges, after letting the operator correct the current bill
 * numbers. Charges are added before the dialog is shown, since the notice and the red counts are
 * worked out from them. The print button starts run, which takes over the typed numbers, asks the
 * server whether they are free, compares the remaining counts with the need, and only then walks
 * the charges. The counters live in the session variables and are loaded and saved through
 * AppSettings. Cancelling works by a flag, which the walk reads between charges and during pauses.
 */
#include "MainFrm/counter/TM_PrintInvDlgFrm.h"

#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/counter/TM_SetUpDlgFrm.h"
#include "platform/appserver/ServerError.h"
#include "platform/dataset/ClientDataSet.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QVBoxLayout>

namespace aq {

namespace {

QString u8(const char* s) { return QString::fromUtf8(s); }

// An empty box reads as 0, which numberStatesFree takes as "no number set".
int printInvNumber(const QLineEdit* e) { return e->text().trimmed().toInt(); }

QLineEdit* numberBox(QWidget* parent, const char* name, bool readOnly) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    // The upper limit is the largest 32-bit int, so a number the validator accepts also fits the
    // toInt conversion.
    e->setValidator(new QIntValidator(0, 2147483647, e));
    e->setReadOnly(readOnly);
    e->setMaximumWidth(120);
    return e;
}


void paintCount(QLineEdit* box, bool low) { box->setStyleSheet(low ? QStringLiteral("color: red;") : QString()); }

// The bill kinds the dialog prints: water (the operator's type), 4, 5.
struct KindText {
    const char* name;       ///< in the state messages
    const char* shortage;   ///< the remaining-count refusal
    const char* creating;   ///< the hint while its rows are made
};
// The pieces are completed where they are shown: name gets the state text appended, and creating
// starts with "]" because walk has written "[" and the customer's name before it.
const KindText kWater{"水费", " 自来水发票剩余数量不足！  ", "]的水费发票 ！"};
const KindText kAdministrative{"行政事业", " 行政事业票据剩余数量不足！  ", "]的行政事业性票据！"};
const KindText kPublicUtility{"公用事业", " 公用事业票据剩余数量不足！  ", "]的公用事业性票据！"};

} // namespace

TTM_PrintInvDlgFrm::TTM_PrintInvDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TDlgComFrm(dm.vars(), parent), m_dm(dm), m_msg(messages) {
    setObjectName(QStringLiteral("TM_PrintInvDlgFrm"));
    setWindowTitle(QStringLiteral("打印票据"));
    FormCreate();

    auto* column = new QVBoxLayout(content);
    auto* grid = new QGridLayout;
    column->addLayout(grid);
    grid->addWidget(new QLabel(QStringLiteral("打印"), content), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("票据类别"), content), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("当前号码"), content), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("剩余数量"), content), 0, 3);
    // Lays out one kind of bill and sets the member pointers through references. Without a switch
    // name no check box is made and sw is left as it was, as for the VAT row, which has no switch
    // of its own.
    const auto row = [&](int r, QCheckBox*& sw, const char* swName, QLabel* label, QLineEdit*& cur, const char* curName,
                         QLineEdit*& left, const char* leftName) {
        if (swName) {
            sw = new QCheckBox(content);
            sw->setObjectName(QString::fromLatin1(swName));
            grid->addWidget(sw, r, 0);
        }
        grid->addWidget(label, r, 1);
        cur = numberBox(content, curName, false);
        left = numberBox(content, leftName, true);
        grid->addWidget(cur, r, 2);
        grid->addWidget(left, r, 3); // leaving `cur` is seen by the dialog's application-wide filter
    };
    lbWater = new QLabel(QStringLiteral("水费发票"), content);
    row(1, cbPrintWR, "cbPrintWR", lbWater, edWRCurr, "edWRCurr", edWRLeft, "edWRLeft");
    row(2, cbPrintPR, "cbPrintPR", new QLabel(QStringLiteral("行政事业票据"), content), edPRCurr, "edPRCurr", edPRLeft,
        "edPRLeft");
    row(3, cbPrintWS, "cbPrintWS", new QLabel(QStringLiteral("公用事业票据"), content), edWSCurr, "edWSCurr", edWSLeft,
        "edWSLeft");
    QCheckBox* none = nullptr;
    row(4, none, nullptr, new QLabel(QStringLiteral("增值税票据"), content), edZZCurr, "edZZCurr", edZZLeft,
        "edZZLeft");
    btnSetNo = new QPushButton(QStringLiteral("设置票号"), content);
    btnSetNo->setObjectName(QStringLiteral("btnSetNo"));
    grid->addWidget(btnSetNo, 1, 4);

    auto* pacing = new QHBoxLayout;
    pacing->addWidget(new QLabel(QStringLiteral("每打印："), content));
    sePrintCount = new QSpinBox(content);
    sePrintCount->setObjectName(QStringLiteral("sePrintCount"));
    // The minimum of 1 matters because walk divides by this value to find where to pause.
    sePrintCount->setRange(1, 100);
    sePrintCount->setSingleStep(10);
    pacing->addWidget(sePrintCount);
    pacing->addWidget(new QLabel(QStringLiteral("笔，停顿："), content));
    seTimeOut = new QSpinBox(content);
    seTimeOut->setObjectName(QStringLiteral("seTimeOut"));
    // 0 seconds turns the pauses off.
    seTimeOut->setRange(0, 30);
    pacing->addWidget(seTimeOut);
    pacing->addWidget(new QLabel(QStringLiteral("秒"), content));
    pacing->addStretch(1);
    column->addLayout(pacing);
    lbNotice = new QLabel(content);
    lbNotice->setObjectName(QStringLiteral("lbNotice"));
    lbNotice->setWordWrap(true);
    column->addWidget(lbNotice);
    lbHint = new QLabel(content);
    lbHint->setObjectName(QStringLiteral("lbHint"));
    column->addWidget(lbHint);
    ProgressBar1 = new QProgressBar(content);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    column->addWidget(ProgressBar1);
    column->addStretch(1);
    resize(640, 420);

    // Creation: the operator's section, the boxes the parameters allow.
    AppSettings(m_dm.vars()).LoadInvNoSet();
    // A number can be typed only when number management is on and the kind's own parameter allows
    // it. A disabled box is skipped by checkNumbers, so its counter cannot change there.
    const bool invMng = param("TM_InvMng");
    edWRCurr->setEnabled(invMng && param("TM_InvWR"));
    edPRCurr->setEnabled(invMng && param("TM_InvPR"));
    edWSCurr->setEnabled(invMng && param("TM_InvWS"));
    showNumbers();

    // Connected after the first showNumbers, so filling the controls at creation stores nothing;
    // later fills are covered by m_loading.
    for (QCheckBox* sw : {cbPrintWR, cbPrintPR, cbPrintWS})
        connect(sw, &QCheckBox::toggled, this, [this] { storeSwitches(); });
    for (QSpinBox* box : {sePrintCount, seTimeOut})
        connect(box, &QSpinBox::valueChanged, this, [this] { storeSwitches(); });
    connect(btnSetNo, &QPushButton::clicked, this, [this] {
        TTM_SetUpDlgFrm setup(m_dm, m_msg, this, 10);
        if (m_msg.execDialog(setup) == QDialog::Accepted)
            showNumbers();
    });
    // Removes the connections already made from the two buttons to this dialog; otherwise a click
    // could close it without the checks or the question.
    QObject::disconnect(BitBtn1, &QPushButton::clicked, this, nullptr);
    QObject::disconnect(BitBtn2, &QPushButton::clicked, this, nullptr);
    // The dialog closes only when run got past its checks; after a refusal it stays open for a
    // correction.
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        if (run())
            accept();
    });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { cancelRequested(); });

    // Waits in short steps and handles events in between, so the window stays alive and Cancel can
    // be pressed; m_stop then ends the wait early. It is a replaceable function, which walk tests
    // before calling.
    pause = [this](int seconds) {
        const QDeadlineTimer until(seconds * 1000);
        while (!until.hasExpired() && !m_stop) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(20);
        }
    };
}

bool TTM_PrintInvDlgFrm::param(const char* name) const { return paramInt(name) != 0; }

// Opens the parameter set on first use. An empty set or a failed read gives 0, so a switch that
// cannot be read counts as off.
int TTM_PrintInvDlgFrm::paramInt(const char* name) const {
    ClientDataSet* params = m_dm.SY_Params;
    try {
        if (!params->isActive())
            params->open();
        if (params->isEmpty())
            return 0;
        return TMainDM::toInt(params->fieldByName(QString::fromLatin1(name)).value());
    } catch (const std::exception&) {
        return 0;
    }
}

// The operator's setting is itself the bill type sent to the server; showNumbers labels 0 as
// invoice and 1 as receipt.
int TTM_PrintInvDlgFrm::waterType() const { return m_dm.vars().InvBillType; }

void TTM_PrintInvDlgFrm::addCharge(const PrintInvCharge& charge) { m_rows << charge; }

void TTM_PrintInvDlgFrm::showNumbers() {
    // storeSwitches writes all five settings at once. Without this flag the first setChecked below
    // would store the old state of the other controls over the values still to be shown.
    m_loading = true;
    CommonVar& v = m_dm.vars();
    // Invoices and receipts share one pair of boxes but have separate counters; for another type
    // the water boxes are left unchanged.
    if (v.InvBillType == 0) {
        lbWater->setText(QStringLiteral("水费发票"));
        edWRCurr->setText(QString::number(v.WRInvCurr));
        edWRLeft->setText(QString::number(v.WRInvLeft));
    } else if (v.InvBillType == 1) {
        lbWater->setText(QStringLiteral("水费收据"));
        edWRCurr->setText(QString::number(v.WRBillCurr));
        edWRLeft->setText(QString::number(v.WRBillLeft));
    }
    try {
        LoadVATNo(m_dm, v.CurCompCode);
    } catch (const std::exception&) {
        // A range that could not be read is cleared, so numbers of an earlier load are not shown
        // as current.
        v.ZZInvBegin = v.ZZInvEnd = v.ZZInvCurr = v.ZZInvLeft = 0;
    }
    edZZCurr->setText(QString::number(v.ZZInvCurr));
    edZZLeft->setText(QString::number(v.ZZInvLeft));
    edPRCurr->setText(QString::number(v.PRInvCurr));
    edPRLeft->setText(QString::number(v.PRInvLeft));
    edWSCurr->setText(QString::number(v.WSInvCurr));
    edWSLeft->setText(QString::number(v.WSInvLeft));
    cbPrintWR->setChecked(v.InvPrintWR);
    cbPrintPR->setChecked(v.InvPrintPR);
    cbPrintWS->setChecked(v.InvPrintWS);
    sePrintCount->setValue(v.InvPrintCount);
    seTimeOut->setValue(v.InvPrintTimeOut);
    m_loading = false;
    // Called directly because the handlers that would do it returned early while m_loading was
    // set.
    markCounts();
}

// Each change is saved at once, not on OK, so the choices outlast a cancelled dialog.
void TTM_PrintInvDlgFrm::storeSwitches() {
    if (m_loading)
        return;
    CommonVar& v = m_dm.vars();
    v.InvPrintWR = cbPrintWR->isChecked();
    v.InvPrintPR = cbPrintPR->isChecked();
    v.InvPrintWS = cbPrintWS->isChecked();
    v.InvPrintCount = sePrintCount->value();
    v.InvPrintTimeOut = seTimeOut->value();
    AppSettings(v).SaveInvNoSet();
    markCounts();
}

// A remaining count smaller than the charges listed shows red (the VAT
// count always, the others while their switch is on).
void TTM_PrintInvDlgFrm::markCounts() {
    const int n = int(m_rows.size());
    // Takes one bill per charge as the least needed: with 12 charges, 10 left shows red and 12
    // does not. It is only a hint; enoughBills asks for the real need. With no charges nothing is
    // marked.
    const auto low = [n](QLineEdit* box) { return n > 0 && printInvNumber(box) < n; };
    paintCount(edWRLeft, cbPrintWR->isChecked() && low(edWRLeft));
    paintCount(edPRLeft, cbPrintPR->isChecked() && low(edPRLeft));
    paintCount(edWSLeft, cbPrintWS->isChecked() && low(edWSLeft));
    paintCount(edZZLeft, low(edZZLeft));
}

void TTM_PrintInvDlgFrm::showEvent(QShowEvent* event) {
    TDlgComFrm::showEvent(event);
    if (!m_rows.isEmpty()) {
        const QString n = QString::number(m_rows.size());
        lbNotice->setText(QStringLiteral("您选择了") + n + QStringLiteral("条记录，可能至少需要") + n +
                          QStringLiteral("张票据，请确认剩余发票是否够用！"));
    }
    markCounts();
}

bool TTM_PrintInvDlgFrm::eventFilter(QObject* watched, QEvent* event) {
    // Leaving a number box checks it at once. During a run this is skipped, so the counters are
    // not rewritten from the boxes while bills are printing. The event still goes on to the base
    // class.
    if (event->type() == QEvent::FocusOut &&
        (watched == edWRCurr || watched == edPRCurr || watched == edWSCurr || watched == edZZCurr) && !m_running)
        checkNumbers();
    return TDlgComFrm::eventFilter(watched, event);
}

// Takes the typed numbers into the session counters in two passes: the first only checks and
// refuses at the first bad number, the second stores. So one wrong box leaves the other counters
// unchanged too. Without number management nothing is checked or stored.
bool TTM_PrintInvDlgFrm::checkNumbers() {
    CommonVar& v = m_dm.vars();
    if (!param("TM_InvMng"))
        return true;
    const bool receipts = v.InvBillType == 1;
    const bool waterShown = v.InvBillType == 0 || v.InvBillType == 1;
    // The pointers pick the receipt or the invoice counter once, so the table below needs only one
    // water row.
    int* waterCurr = receipts ? &v.WRBillCurr : &v.WRInvCurr;
    int* waterLeft = receipts ? &v.WRBillLeft : &v.WRInvLeft;
    struct Check {
        QLineEdit* box;
        int* current;
        int* left;
        int first, last;
        const char* tooHigh;
        const char* outside;
    };
    // Each row ties a box to its counter, its range and its two refusals. For a water type other
    // than 0 and 1 the box is null, which makes both passes skip the row.
    const Check checks[] = {
        {waterShown ? edWRCurr : nullptr, waterCurr, waterLeft, receipts ? v.WRBillBegin : v.WRInvBegin,
         receipts ? v.WRBillEnd : v.WRInvEnd,
         receipts ? "当前水费收据号码不正确,请输入有效的号码!" : "当前水费发票号码不正确,请输入有效的号码!",
         receipts ? "当前水费收据号码不正确,请输入起止号码中间的号码!"
                  : "当前水费发票号码不正确,请输入起止号码中间的号码!"},
        {edZZCurr, &v.ZZInvCurr, &v.ZZInvLeft, v.ZZInvBegin, v.ZZInvEnd, "当前增值税号码不正确,请输入有效的号码!",
         "当前增值税号码不正确,请输入起止号码中间的号码!"},
        {edPRCurr, &v.PRInvCurr, &v.PRInvLeft, v.PRInvBegin, v.PRInvEnd,
         "当前行政事业发票号码不正确,请输入有效的起止号码!", "当前行政事业发票号码不正确,请输入起止号码中间的号码!"},
        {edWSCurr, &v.WSInvCurr, &v.WSInvLeft, v.WSInvBegin, v.WSInvEnd,
         "当前公用事业发票号码不正确,请输入有效的起止号码!", "当前公用事业发票号码不正确,请输入起止号码中间的号码!"},
    };
    // All typed numbers are checked before any is taken.
    bool changed = false;
    for (const Check& c : checks) {
        // Only a number the operator changed is looked at, so an old value outside its range does
        // not block the dialog by itself.
        if (!c.box || !c.box->isEnabled() || printInvNumber(c.box) == *c.current)
            continue;
        const int value = printInvNumber(c.box);
        // Both ends belong to the range: with 1000 to 1099, 1099 is accepted and 1100 refused.
        if (value > c.last) {
            ShowHint(m_msg, u8(c.tooHigh));
            c.box->setFocus();
            return false;
        }
        if (value < c.first) {
            ShowHint(m_msg, u8(c.outside));
            c.box->setFocus();
            return false;
        }
        changed = true;
    }
    if (!changed)
        return true;
    // The remaining count includes the current number itself: at 1050 in a range ending at 1099,
    // 1099 - 1050 + 1 = 50 are left.
    for (const Check& c : checks) {
        if (!c.box || !c.box->isEnabled() || printInvNumber(c.box) == *c.current)
            continue;
        *c.current = printInvNumber(c.box);
        *c.left = c.last - *c.current + 1;
    }
    // The VAT number is held for this workstation only: the company's range
    // in the database is not written here.
    AppSettings(v).SaveInvNoSet();
    m_loading = true;
    edWRLeft->setText(QString::number(*waterLeft));
    edZZLeft->setText(QString::number(v.ZZInvLeft));
    edPRLeft->setText(QString::number(v.PRInvLeft));
    edWSLeft->setText(QString::number(v.WSInvLeft));
    m_loading = false;
    markCounts();
    return true;
}

// Each switched-on kind's current number must be free within the company,
// the kind and its invoice code; a check that cannot be made refuses.
bool TTM_PrintInvDlgFrm::numberStatesFree() {
    // Without bill-number management the numbers are not this dialog's to check.
    if (!param("TM_InvMng"))
        return true;
    const CommonVar& v = m_dm.vars();
    struct Kind {
        QCheckBox* sw;
        QLineEdit* box;
        int type;
        QString code;
        const KindText& text;
    };
    // Water and administrative bills are looked up with their invoice code, public-utility bills
    // with an empty one.
    const Kind kinds[] = {{cbPrintWR, edWRCurr, waterType(), v.CurWRInvCode, kWater},
                          {cbPrintPR, edPRCurr, 4, v.CurPRInvCode, kAdministrative},
                          {cbPrintWS, edWSCurr, 5, QString(), kPublicUtility}};
    for (const Kind& k : kinds) {
        const int current = printInvNumber(k.box);
        // Skips kinds that are switched off, have no number set, or are of a type not checked
        // here.
        if (!k.sw->isChecked() || current == 0 || (k.type != 0 && k.type != 1 && k.type != 4 && k.type != 5))
            continue;
        int state = 0;
        try {
            state = TMainDM::toInt(m_dm.procedureValue(QStringLiteral("TM_GetBillNoState"), {k.type, current, k.code}));
        } catch (const ServerError& e) {
            ShowHintError(m_msg, e.message());
            k.box->setFocus();
            return false;
        }
        // Indexed by the server's state, with no text for 0. State 2 for water shows
        // "水费票号已经使用，请重新输入！"; the test below keeps other values away from the array, and they count
        // as free.
        static const char* const suffix[] = {nullptr, "票号已经存在，请重新输入！", "票号已经使用，请重新输入！",
                                             "票号已经作废，请重新输入！"};
        if (state >= 1 && state <= 3) {
            ShowHint(m_msg, u8(k.text.name) + u8(suffix[state]));
            k.box->setFocus();
            return false;
        }
    }
    return true;
}

// Asks the server charge by charge and adds up, as one charge can need several bills: 2, 1 and 3
// make 6. Types up to 3 use the water count mode, the others the second one, and the VAT flag is
// passed for water types only. Server errors are left to the caller.
int TTM_PrintInvDlgFrm::neededBills(int billType) {
    const int mode = paramInt(billType <= 3 ? "TM_WCount" : "TM_PCount");
    int n = 0;
    for (const PrintInvCharge& r : m_rows)
        n += TMainDM::toInt(m_dm.procedureValue(QStringLiteral("TM_InvBillsNeeded"),
                                                {r.chargeId.trimmed(), std::clamp(mode, 0, 2), billType,
                                                 billType <= 3 && r.isVAT ? 1 : 0}));
    return n;
}

// The bills the charges need, kind by kind, against what is left.
bool TTM_PrintInvDlgFrm::enoughBills() {
    // Without bill-number management no range is kept, so none runs short:
    // bills of a kind without a counter print without a number.
    if (m_rows.isEmpty() || !param("TM_InvMng"))
        return true;
    struct Kind {
        QCheckBox* sw;
        QLineEdit* left;
        int type;
        const KindText& text;
    };
    const Kind kinds[] = {{cbPrintWR, edWRLeft, waterType(), kWater},
                          {cbPrintPR, edPRLeft, 4, kAdministrative},
                          {cbPrintWS, edWSLeft, 5, kPublicUtility}};
    for (const Kind& k : kinds) {
        // Types 2 and 3 are not counted against the remaining number shown.
        if (!k.sw->isChecked() || k.type == 2 || k.type == 3)
            continue;
        int needed = 0;
        // If the need cannot be found out, the run is refused before any bill is made.
        try {
            needed = neededBills(k.type);
        } catch (const ServerError& e) {
            ShowHintError(m_msg, e.message());
            return false;
        }
        // Compares with the count in the box, which is why checkNumbers, which refreshes it, has
        // to run first. With 6 needed and 5 left the run is refused; exactly 6 is enough.
        if (printInvNumber(k.left) < needed) {
            ShowHint(m_msg, u8(k.text.shortage));
            return false;
        }
    }
    return true;
}

// The result true means that the checks passed and the walk has run, not that every bill was
// printed; walk tells the operator itself when it stops for unprinted bills.
bool TTM_PrintInvDlgFrm::run() {
    // The walk handles events while it works, so a second call could arrive in the middle of it;
    // this test turns it away.
    if (m_running)
        return false;
    // The order counts: the first check stores the typed numbers and refreshes the counts that the
    // last one reads. The first refusal ends the chain, so the operator sees one message at a
    // time.
    if (!checkNumbers() || !numberStatesFree() || !enoughBills())
        return false;
    BitBtn1->setEnabled(false);
    m_running = true;
    // Clears a cancel left from an earlier run, which would otherwise stop this one before its
    // first charge.
    m_stop = false;
    walk();
    m_running = false;
    BitBtn1->setEnabled(true);
    // Reads the saved numbers again, so the boxes show the state after printing and not the one
    // before it.
    AppSettings(m_dm.vars()).LoadInvNoSet();
    showNumbers();
    return true;
}

// Handles one charge completely, making its bills, printing them and counting what is left, before
// it starts the next. Returns false when cancelled or when bills remained unprinted.
bool TTM_PrintInvDlgFrm::walk() {
    const int total = int(m_rows.size());
    const int wCount = std::clamp(paramInt("TM_WCount"), 0, 2);
    const int pCount = std::clamp(paramInt("TM_PCount"), 0, 2);
    for (int i = 0; i < total; ++i) {
        // Lets a waiting click on Cancel through, so m_stop can be seen before the next charge is
        // begun.
        QCoreApplication::processEvents();
        if (m_stop)
            return false;
        const PrintInvCharge& r = m_rows[i];
        const QString charge = r.chargeId.trimmed();
        lbHint->setText(QStringLiteral(" 正在准备打:[") + r.custName + QStringLiteral("]的票据信息！"));
        // Counts the charge being started as done: the first of four shows 25, the last 100. total
        // cannot be 0 inside the loop.
        ProgressBar1->setValue((i + 1) * 100 / total);
        struct Kind {
            QCheckBox* sw;
            int type, mode;
            bool vat;
            const KindText& text;
        };
        // Built anew for each charge because the VAT mark belongs to the charge; it applies to the
        // water bill only.
        const Kind kinds[] = {{cbPrintWR, waterType(), wCount, r.isVAT, kWater},
                              {cbPrintPR, 4, pCount, false, kAdministrative},
                              {cbPrintWS, 5, pCount, false, kPublicUtility}};
        bool any = false;
        QList<int> printed;
        for (const Kind& k : kinds) {
            // The switches are read again for each charge, so a change made during the run counts
            // from the next kind or charge on.
            if (!k.sw->isChecked())
                continue;
            any = true;
            printed << k.type;
            lbHint->setText(QStringLiteral(" 正在生成:[") + r.custName + u8(k.text.creating));
            // Bills already made are used as they are; SetInvDatas runs only when there are none,
            // so printing again does not make them twice.
            if (m_dm.InvIsCreated(charge, k.type) || m_dm.SetInvDatas(charge, k.mode, k.type, r.isAdd, k.vat))
                continue;
            printed.removeLast(); // its failure was shown; the other kinds go on
        }
        // With all three switches off the charge is passed over without printing.
        if (!any)
            continue;
        PrintBills(m_dm, charge);
        // A charge whose bills did not all print (the range used up, the
        // printer failed, a number refused): the run stops here rather than
        // go on with the next charge's numbers.
        int left = 0;
        // Asks again how many bills are still needed, for the kinds made ready above only; a kind
        // whose creation failed does not stop the run.
        for (int type : printed) {
            try {
                // A count that cannot be read adds 1, so the run stops rather than go on without
                // knowing whether the bills printed.
                left += TMainDM::toInt(m_dm.procedureValue(QStringLiteral("TM_InvBillsNeeded"),
                                                           {charge, type <= 3 ? wCount : pCount, type, 0}));
            } catch (const std::exception&) {
                left += 1;
            }
        }
        if (left > 0) {
            ShowHint(m_msg, QStringLiteral("用户[") + r.custName + QStringLiteral("]的票据未能全部打印,打印已停止,"
                                                                               "请检查票号设置和打印机后重新打印!"));
            return false;
        }
        // With 10 per group and 25 charges it pauses after 10 and 20. There is no wait after the
        // last charge, so 20 charges pause only once.
        if ((i + 1) % std::max(1, sePrintCount->value()) == 0 && i + 1 < total && seTimeOut->value() > 0 && pause)
            pause(seTimeOut->value());
    }
    lbHint->clear();
    return true;
}

// Asks first in both cases. During a run it only sets the flag and the dialog stays open until the
// walk has ended; otherwise it closes at once.
void TTM_PrintInvDlgFrm::cancelRequested() {
    if (m_msg.ask(kHintCaption(), QStringLiteral("确定要取消本次操作吗?"), MsgButtons::OkCancel, MsgIcon::Question) !=
        MsgAnswer::Ok)
        return;
    if (m_running) {
        m_stop = true; // the run ends before the next charge
        return;
    }
    // The base version is called by name because this class's own reject() leads back here and
    // would ask again without end.
    QDialog::reject();
}

void TTM_PrintInvDlgFrm::reject() {
    // Esc and the close box ask as Cancel does.
    cancelRequested();
}

// Shows the dialog for the given charges and returns its result. The two pacing values are handed
// back after a cancel as well, and a caller that does not want them passes null.
int OpenPrintInvDlg(TMainDM& dm, MessageSeam& messages, QWidget* parent, const QList<PrintInvCharge>& charges,
                    int* printCount, int* timeOut) {
    TTM_PrintInvDlgFrm dialog(dm, messages, parent);
    // The charges go in before the dialog is run, as the notice is written when it is shown.
    for (const PrintInvCharge& c : charges)
        dialog.addCharge(c);
    const int result = messages.execDialog(dialog);
    if (printCount)
        *printCount = dialog.sePrintCount->value();
    if (timeOut)
        *timeOut = dialog.seTimeOut->value();
    return result;
}

} // namespace aq
