/*
 * Shows and stores the settings of one cashier workplace: the customer display, the card reader
 * and the number ranges of the bills. The constructor builds three stacked pages and then calls
 * loadAll, which fills the boxes from CommonVar after AppSettings and LoadVATNo have refreshed it.
 * Confirming runs save, which goes the other way: it checks the ranges, sends a changed VAT range
 * to the database, writes the boxes into CommonVar and lets AppSettings persist them. The ranges
 * as last loaded or saved stay in m_loaded, and both the focus handling and save compare against
 * them to find out whether something changed. The setup functions at the top are free of widgets
 * and hold the number rules.
 */
#include "MainFrm/counter/TM_SetUpDlgFrm.h"

#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/CustomerDisplay.h"
#include "MainFrm/MainDM.h"
#include "platform/appserver/ServerError.h"
#include "platform/dataset/ClientDataSet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace aq {

namespace setup {

// Counts the current number as still unused, hence the + 1: last 100 and current 41 give 60. With
// zeroRule a range whose last or current number is 0 counts as not set up and gives 0, where the
// plain formula would give 1 for 0 and 0. A current number past last + 1 gives a negative count.
int shownLeft(const Range& r, bool zeroRule) {
    if (zeroRule && (r.last == 0 || r.current == 0))
        return 0;
    return r.last - r.current + 1;
}

namespace {

struct KindText {
    const char* label; ///< the row's caption on the page
    const char* name;  ///< the kind in the messages
};

// Indexed by Kind, so the rows must stay in the order of the enumerator values; a row moved here
// would put the wrong bill name into the messages of check.
const KindText kKinds[KindCount] = {
    {"水费发票", "水费发票"},         {"水费收据", "水费收据"},         {"行政事业票据", "行政事业发票"},
    {"公用事业票据", "公用事业发票"}, {"增值税发票", "增值税发票"}, {"其它收费票据", "其它收费发票"},
};

} // namespace

// Returns the message for the first range that fails, or an empty string when every range passes.
// The kinds are taken in the listed order, with VAT last, so that order decides which of several
// errors is shown. Both ends are allowed for the current number: with 100 to 199, 100 and 199 pass
// and 200 fails. A range of three zeros passes too, so a kind that isn't used can stay empty.
QString check(const Range (&ranges)[KindCount]) {
    for (Kind k : {WaterInvoice, WaterReceipt, Administrative, PublicUtility, Other, Vat}) {
        const Range& r = ranges[k];
        const QString name = QString::fromUtf8(kKinds[k].name);
        if (r.last < r.first)
            return name + QStringLiteral("号码不正确,请输入有效的起止号码!");
        if (r.current < r.first || r.current > r.last)
            return QStringLiteral("当前") + name + QStringLiteral("号码不正确,请输入起止号码中间的号码!");
    }
    return QString();
}

// Picks the page number out of a list of settings separated by semicolons. "A=1; RzPageControl1=0"
// gives 0, as each part is trimmed before the key is compared. Without the key the result is 2,
// the numbers page; a value that isn't a number becomes 0 through toInt.
int pageOfPreset(const QString& preset) {
    const QString key = QStringLiteral("RzPageControl1=");
    for (const QString& part : preset.split(u';', Qt::SkipEmptyParts))
        if (part.trimmed().startsWith(key))
            return part.trimmed().mid(key.size()).toInt();
    return 2;
}

} // namespace setup

namespace {

using setup::Kind;

// The operator's variables of one range.
struct RangeVars {
    // Pointers into a CommonVar, not copies: writing through them changes the operator's
    // variables, and they are valid no longer than that object.
    int* first;
    int* last;
    int* current;
    int* left;
};

// The one place that ties a Kind to its four variables, used for loading and for saving, so both
// directions can't drift apart. Other is handled by the default branch, which means a newly added
// kind would share its variables until it gets a case of its own.
RangeVars varsOf(CommonVar& v, Kind k) {
    switch (k) {
    case setup::WaterInvoice: return {&v.WRInvBegin, &v.WRInvEnd, &v.WRInvCurr, &v.WRInvLeft};
    case setup::WaterReceipt: return {&v.WRBillBegin, &v.WRBillEnd, &v.WRBillCurr, &v.WRBillLeft};
    case setup::Administrative: return {&v.PRInvBegin, &v.PRInvEnd, &v.PRInvCurr, &v.PRInvLeft};
    case setup::PublicUtility: return {&v.WSInvBegin, &v.WSInvEnd, &v.WSInvCurr, &v.WSInvLeft};
    case setup::Vat: return {&v.ZZInvBegin, &v.ZZInvEnd, &v.ZZInvCurr, &v.ZZInvLeft};
    default: return {&v.OTInvBegin, &v.OTInvEnd, &v.OTInvCurr, &v.OTInvLeft};
    }
}

// Empty text, text that isn't a number and a value too large for int all give 0.
int number(const QLineEdit* e) { return e->text().trimmed().toInt(); }

// The rates the display's port really opens (CustomerDisplay::baudRate);
// a stored rate it would not open shows as the one it opens instead.
const int kBaudRates[] = {9600, 19200, 38400, 57600, 115200, 128000};

QComboBox* combo(QWidget* parent, const QStringList& items) {
    auto* c = new QComboBox(parent);
    c->addItems(items);
    return c;
}

// Falls back to the first entry when the index is out of range. This also covers the -1 that
// findText returns for a stored text the list doesn't have.
void setIndex(QComboBox* c, int index) { c->setCurrentIndex(index >= 0 && index < c->count() ? index : 0); }

} // namespace

// The pages must exist before loadAll runs, because it writes into their widgets without checking
// them for null.
TTM_SetUpDlgFrm::TTM_SetUpDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent, int page)
    : TDlgComFrm(dm.vars(), parent), m_dm(dm), m_msg(messages) {
    setObjectName(QStringLiteral("TM_SetUpDlgFrm"));
    setWindowTitle(QStringLiteral("参数设置"));
    FormCreate();
    if (Label11)
        Label11->setText(QStringLiteral("本机的顾客显示屏、磁卡读写器和收费窗口票据号码"));
    auto* row = new QHBoxLayout(content);
    auto* bar = new QVBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("本地参数"), content));
    NavBar = new QListWidget(content);
    NavBar->setObjectName(QStringLiteral("NavBar"));
    NavBar->addItems({QStringLiteral("顾客显示屏"), QStringLiteral("磁卡读写器"), QStringLiteral("收费窗口")});
    NavBar->setFixedWidth(120);
    bar->addWidget(NavBar);
    row->addLayout(bar);
    RzPageControl1 = new QStackedWidget(content);
    RzPageControl1->setObjectName(QStringLiteral("RzPageControl1"));
    for (int i = 0; i < 3; ++i)
        RzPageControl1->addWidget(new QWidget(RzPageControl1));
    buildDisplayPage(RzPageControl1->widget(0));
    buildCardPage(RzPageControl1->widget(1));
    buildNumbersPage(RzPageControl1->widget(2));
    row->addWidget(RzPageControl1, 1);
    // Connected before the row is set below, so that choosing the start row also switches the
    // stack to the same page.
    connect(NavBar, &QListWidget::currentRowChanged, RzPageControl1, &QStackedWidget::setCurrentIndex);
    // Index 10 of the cashier windows and any other index: the numbers page.
    NavBar->setCurrentRow(page == 0 || page == 1 ? page : 2);
    resize(860, 520);

    // Drops the connections from the button to this dialog made so far, so that a click runs the
    // handler below alone. When save returns false the dialog stays open with what was typed.
    QObject::disconnect(BitBtn1, &QPushButton::clicked, this, nullptr);
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        if (save())
            accept();
    });
    loadAll();
}

// Type, data bits, stop bits, parity and flow control are stored as the position in their list, so
// reordering or inserting entries would change the meaning of settings already saved. Port and
// baud rate are stored by their text and value and don't depend on the order.
void TTM_SetUpDlgFrm::buildDisplayPage(QWidget* page) {
    auto* form = new QFormLayout(page);
    cbScrHave = new QCheckBox(QStringLiteral("启用顾客显示功能"), page);
    form->addRow(cbScrHave);
    cbScrType = combo(page, {QStringLiteral("顾客显示屏"), QStringLiteral("外接显示器")});
    form->addRow(QStringLiteral("外设类型"), cbScrType);
    cbScrIsPos = new QCheckBox(QStringLiteral("兼容\"ESC/POS\"标准指令集"), page);
    form->addRow(cbScrIsPos);
    seScrLines = new QSpinBox(page);
    seScrLines->setRange(1, 10);
    form->addRow(QStringLiteral("显示行数"), seScrLines);
    seScrCols = new QSpinBox(page);
    seScrCols->setRange(1, 80);
    form->addRow(QStringLiteral("显示列数"), seScrCols);
    cbScrPort = combo(page, {QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"), QStringLiteral("COM4")});
    form->addRow(QStringLiteral("连接端口"), cbScrPort);
    QStringList rates;
    for (int r : kBaudRates)
        rates << QString::number(r);
    cbScrBaud = combo(page, rates);
    form->addRow(QStringLiteral("波 特 率"), cbScrBaud);
    cbScrDataBits = combo(page, {QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")});
    form->addRow(QStringLiteral("数 据 位"), cbScrDataBits);
    cbScrStopBits = combo(page, {QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")});
    form->addRow(QStringLiteral("停 止 位"), cbScrStopBits);
    cbScrParity = combo(page, {QStringLiteral("无"), QStringLiteral("奇"), QStringLiteral("偶"), QStringLiteral("标志"),
                               QStringLiteral("空格")});
    form->addRow(QStringLiteral("奇偶校验"), cbScrParity);
    cbScrFlow = combo(page, {QStringLiteral("硬件"), QStringLiteral("软件"), QStringLiteral("无"), QStringLiteral("自定义")});
    form->addRow(QStringLiteral("流 控 制"), cbScrFlow);
}

void TTM_SetUpDlgFrm::buildCardPage(QWidget* page) {
    auto* form = new QFormLayout(page);
    cbCardHave = new QCheckBox(QStringLiteral("本机启用写卡功能"), page);
    form->addRow(cbCardHave);
    // Stored as position + 1, so the entries must stay consecutive from COM1: COM3 is position 2
    // and is stored as 3.
    cbCardPort = combo(page, {QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"), QStringLiteral("COM4")});
    form->addRow(QStringLiteral("连接端口"), cbCardPort);
    cbCardType = combo(page, {QStringLiteral("HCE-312"), QStringLiteral("HCE-323"), QStringLiteral("GHE-714")});
    form->addRow(QStringLiteral("型号"), cbCardType);
    cbCardTrack = combo(page, {QStringLiteral("第一磁道"), QStringLiteral("第二磁道"), QStringLiteral("第三磁道")});
    form->addRow(QStringLiteral("磁道选择"), cbCardTrack);
    cbCardShowDlg = new QCheckBox(QStringLiteral("显示磁卡读写对话框"), page);
    form->addRow(cbCardShowDlg);
    // The activated signal comes from a choice by the user, not from setCurrentIndex, so loading a
    // stored track shows no hint and the correction inside trackChosen doesn't call it again.
    connect(cbCardTrack, &QComboBox::activated, this, [this](int index) { trackChosen(index); });
}

void TTM_SetUpDlgFrm::buildNumbersPage(QWidget* page) {
    auto* column = new QVBoxLayout(page);
    cbSpecialWindow = new QCheckBox(QStringLiteral("本收费点启用专用票据窗口"), page);
    column->addWidget(cbSpecialWindow);
    auto* type = new QHBoxLayout;
    type->addWidget(new QLabel(QStringLiteral("票据类别:"), page));
    cbBillType = combo(page, {QStringLiteral("0:普通发票"), QStringLiteral("1:收款收据"), QStringLiteral("2:增值税票"),
                              QStringLiteral("3.预收存折")});
    type->addWidget(cbBillType);
    type->addStretch(1);
    column->addLayout(type);
    gbNumbers = new QGroupBox(QStringLiteral("票据号码设置:"), page);
    auto* grid = new QGridLayout(gbNumbers);
    const char* heads[] = {"起始号码", "终止号码", "当前号码", "剩余张数"};
    for (int c = 0; c < 4; ++c)
        grid->addWidget(new QLabel(QString::fromUtf8(heads[c]), gbNumbers), 0, c + 1);
    // One caption per Kind in enumerator order; the row k built below holds the boxes that
    // varsOf(v, Kind(k)) fills.
    const char* labels[] = {"水费发票", "水费收据", "行政事业票据", "公用事业票据", "增值税发票", "其它收费票据"};
    for (int k = 0; k < setup::KindCount; ++k) {
        grid->addWidget(new QLabel(QString::fromUtf8(labels[k]), gbNumbers), k + 1, 0);
        // Addresses of the member pointers, in the order of the column heads, so the inner loop
        // can create the four boxes and store each in its member.
        QLineEdit** boxes[] = {&edFirst[k], &edLast[k], &edCurrent[k], &edLeft[k]};
        for (int c = 0; c < 4; ++c) {
            auto* e = new QLineEdit(gbNumbers);
            // The upper bound is the largest int, because the numbers are read back and kept as
            // int.
            e->setValidator(new QIntValidator(0, 2147483647, e));
            *boxes[c] = e;
            grid->addWidget(e, k + 1, c + 1);
        }
        edLeft[k]->setReadOnly(true);
        edLast[k]->installEventFilter(this);
        edCurrent[k]->installEventFilter(this);
        // textEdited reports typing but not setText, so filling the boxes from code doesn't mark
        // the first number as changed.
        connect(edFirst[k], &QLineEdit::textEdited, this, [this, k] { m_firstChanged[k] = true; });
    }
    auto* codes = new QFormLayout;
    edWRInvCode = new QLineEdit(gbNumbers);
    edWRInvCode->setMaxLength(20);
    codes->addRow(QStringLiteral("水费发票代码:"), edWRInvCode);
    edPRInvCode = new QLineEdit(gbNumbers);
    edPRInvCode->setMaxLength(20);
    codes->addRow(QStringLiteral("行政票据代码:"), edPRInvCode);
    grid->addLayout(codes, setup::KindCount + 1, 0, 1, 5);
    column->addWidget(gbNumbers);
    column->addStretch(1);
}

// Tells whether bill numbers are managed here, from TM_InvMng in the parameters, opening that data
// set when needed. An empty data set or an exception counts as no. The answer both enables the
// number boxes and decides whether save checks the ranges, so the user isn't held up by numbers
// that can't be edited.
bool TTM_SetUpDlgFrm::invMng() const {
    ClientDataSet* params = m_dm.SY_Params;
    try {
        if (!params->isActive())
            params->open();
        if (params->isEmpty())
            return false;
        return TMainDM::toInt(params->fieldByName(QStringLiteral("TM_InvMng")).value()) != 0;
    } catch (const std::exception&) {
        return false;
    }
}

// The count left is passed in rather than computed, because the stored count is shown as it is
// until the range is edited.
void TTM_SetUpDlgFrm::setRange(Kind kind, const setup::Range& r, int left) {
    edFirst[kind]->setText(QString::number(r.first));
    edLast[kind]->setText(QString::number(r.last));
    edCurrent[kind]->setText(QString::number(r.current));
    edLeft[kind]->setText(QString::number(left));
}

setup::Range TTM_SetUpDlgFrm::rangeOf(Kind kind) const {
    return {number(edFirst[kind]), number(edLast[kind]), number(edCurrent[kind])};
}

void TTM_SetUpDlgFrm::loadAll() {
    // Keeps eventFilter from reacting to focus changes while the boxes are only partly filled.
    m_loading = true;
    CommonVar& v = m_dm.vars();
    AppSettings settings(v);
    settings.LoadScreenSet();
    settings.LoadHCE300Set();
    settings.LoadInvNoSet();
    try {
        // The VAT range belongs to the company and is read by company code, apart from the local
        // settings. If that fails its four values become 0, so the dialog still opens and no older
        // range is shown.
        LoadVATNo(m_dm, v.CurCompCode);
    } catch (const std::exception&) {
        v.ZZInvBegin = v.ZZInvEnd = v.ZZInvCurr = v.ZZInvLeft = 0;
    }
    cbScrHave->setChecked(v.ScrHave);
    setIndex(cbScrType, v.ScrType);
    cbScrIsPos->setChecked(v.ScrIsPos);
    seScrLines->setValue(v.ScrLines);
    seScrCols->setValue(v.ScrCols);
    // MatchFixedString ignores case, so a stored "com2" still finds COM2.
    setIndex(cbScrPort, cbScrPort->findText(v.ScrPort.trimmed(), Qt::MatchFixedString));
    setIndex(cbScrBaud, cbScrBaud->findText(QString::number(CustomerDisplay::baudRate(v.ScrBaudRate))));
    // An invalid value selects position 3, which is 8 data bits; setIndex alone would fall back to
    // position 0, which is 5.
    setIndex(cbScrDataBits, v.ScrDataBits >= 0 && v.ScrDataBits <= 3 ? v.ScrDataBits : 3);
    setIndex(cbScrStopBits, v.ScrStopBits);
    setIndex(cbScrParity, v.ScrParity);
    setIndex(cbScrFlow, v.ScrFlowControl);
    cbCardHave->setChecked(v.CardHave);
    setIndex(cbCardPort, v.CardPort - 1);
    setIndex(cbCardType, cbCardType->findText(v.CardType.trimmed()));
    setIndex(cbCardTrack, v.CardTrack);
    cbCardShowDlg->setChecked(v.CardShowDlg);
    cbSpecialWindow->setChecked(v.InvSpecialWindow);
    setIndex(cbBillType, v.InvBillType);
    for (int k = 0; k < setup::KindCount; ++k) {
        const RangeVars r = varsOf(v, Kind(k));
        // Remembers the range as it was before editing. The flag is cleared along with it, so a
        // reload also forgets a first number typed before.
        m_loaded[k] = {*r.first, *r.last, *r.current};
        setRange(Kind(k), m_loaded[k], *r.left);
        m_firstChanged[k] = false;
    }
    edWRInvCode->setText(v.CurWRInvCode);
    edPRInvCode->setText(v.CurPRInvCode);
    gbNumbers->setEnabled(invMng());
    m_loading = false;
}

// Handles the number boxes when focus moves and passes every event on to the base class. Typing
// 500 as first number and entering the last box sets last and current to 500; the count left
// follows when the current box is left.
bool TTM_SetUpDlgFrm::eventFilter(QObject* watched, QEvent* event) {
    if (!m_loading && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        for (int k = 0; k < setup::KindCount; ++k) {
            if (event->type() == QEvent::FocusIn && m_firstChanged[k] &&
                (watched == edLast[k] || watched == edCurrent[k])) {
                // A new first number starts the range: entering the last box
                // copies it into last and current, entering the current box
                // into current.
                if (watched == edLast[k])
                    edLast[k]->setText(edFirst[k]->text());
                edCurrent[k]->setText(edFirst[k]->text());
                // Cleared after one copy, so a last or current number typed afterwards isn't
                // overwritten when its box is entered again.
                m_firstChanged[k] = false;
            }
            if (event->type() == QEvent::FocusOut && watched == edCurrent[k]) {
                const setup::Range r = rangeOf(Kind(k));
                const setup::Range& s = m_loaded[k];
                // An untouched range keeps its stored count. Once it differs from the loaded one
                // the count is computed: with last 100, changing current from 41 to 51 shows 50.
                // VAT is counted without the zero rule.
                if (r.first != s.first || r.last != s.last || r.current != s.current)
                    edLeft[k]->setText(QString::number(setup::shownLeft(r, k != setup::Vat)));
            }
        }
    }
    return TDlgComFrm::eventFilter(watched, event);
}

// Both models fall back to position 1, the second track, which is the one they have in common.
// Other combinations of model and track are accepted as chosen.
void TTM_SetUpDlgFrm::trackChosen(int index) {
    const QString type = cbCardType->currentText();
    if (index == 2 && type == QStringLiteral("HCE-312")) {
        ShowHint(m_msg, QStringLiteral(" 型号为:HCE-312 的读写机只能选择第一、二磁道。"));
        cbCardTrack->setCurrentIndex(1);
    } else if (index == 0 && type == QStringLiteral("HCE-323")) {
        ShowHint(m_msg, QStringLiteral(" 型号为:HCE-323 的读写机只能选择第二、三磁道。"));
        cbCardTrack->setCurrentIndex(1);
    }
}

// Returns true when everything was stored, and the caller closes the dialog on that. Each failure
// shows its message and returns false.
bool TTM_SetUpDlgFrm::save() {
    setup::Range ranges[setup::KindCount];
    for (int k = 0; k < setup::KindCount; ++k)
        ranges[k] = rangeOf(Kind(k));
    // Every number is checked before anything is stored.
    if (invMng()) {
        const QString failed = setup::check(ranges);
        if (!failed.isEmpty()) {
            ShowHint(m_msg, failed);
            return false;
        }
    }
    CommonVar& v = m_dm.vars();
    // The company's VAT range goes to the database first, and only when it
    // was changed: the range belongs to the company and needs its own right.
    const setup::Range& vat = ranges[setup::Vat];
    const setup::Range& wasVat = m_loaded[setup::Vat];
    // Compares with the range last loaded or saved, so saving display or card settings alone never
    // calls the procedure.
    if (vat.first != wasVat.first || vat.last != wasVat.last || vat.current != wasVat.current) {
        try {
            // Runs before the operator's variables are touched, so a refusal by the server leaves
            // them and the local settings as they were. The current number as loaded goes along
            // after the new values and the count left.
            m_dm.procedureOk(QStringLiteral("TM_SetComZZInvNo"),
                             {v.CurCompCode, vat.first, vat.last, vat.current, setup::shownLeft(vat, false),
                              wasVat.current});
        } catch (const ServerError& e) {
            ShowHint(m_msg, e.message());
            return false;
        }
    }
    // AppSettings works on these variables, so they must be filled before its Save methods are
    // called below.
    v.ScrHave = cbScrHave->isChecked();
    v.ScrType = cbScrType->currentIndex();
    v.ScrIsPos = cbScrIsPos->isChecked();
    v.ScrLines = seScrLines->value();
    v.ScrCols = seScrCols->value();
    v.ScrPort = cbScrPort->currentText();
    v.ScrBaudRate = cbScrBaud->currentText().toInt();
    v.ScrDataBits = cbScrDataBits->currentIndex();
    v.ScrStopBits = cbScrStopBits->currentIndex();
    v.ScrParity = cbScrParity->currentIndex();
    v.ScrFlowControl = cbScrFlow->currentIndex();
    v.CardHave = cbCardHave->isChecked();
    v.CardPort = cbCardPort->currentIndex() + 1;
    v.CardType = cbCardType->currentText();
    v.CardTrack = cbCardTrack->currentIndex();
    v.CardShowDlg = cbCardShowDlg->isChecked();
    v.InvSpecialWindow = cbSpecialWindow->isChecked();
    v.InvWindowType = cbBillType->currentIndex();
    v.InvBillType = cbBillType->currentIndex();
    for (int k = 0; k < setup::KindCount; ++k) {
        const RangeVars r = varsOf(v, Kind(k));
        *r.first = ranges[k].first;
        *r.last = ranges[k].last;
        *r.current = ranges[k].current;
        *r.left = edLeft[k]->text().trimmed().toInt();
    }
    v.CurWRInvCode = edWRInvCode->text().trimmed();
    v.CurPRInvCode = edPRInvCode->text().trimmed();
    try {
        AppSettings settings(v);
        settings.SaveScreenSet();
        settings.SaveHCE300Set();
        settings.SaveInvNoSet();
    } catch (const SettingsError& e) {
        ShowHint(m_msg, e.message());
        return false;
    }
    // Makes the saved state the new base for comparison, so another save without edits doesn't
    // send the VAT range again. Writing the boxes anew also shows the numbers as they were read:
    // "007" becomes 7 and an empty box 0.
    for (int k = 0; k < setup::KindCount; ++k) {
        const RangeVars r = varsOf(v, Kind(k));
        setRange(Kind(k), ranges[k], *r.left);
        m_loaded[k] = ranges[k];
    }
    return true;
}

} // namespace aq
