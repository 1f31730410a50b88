/*
 * Builds the paged form of system parameters and decides what the operator may change in it. The
 * constructor makes a widget per field and passes it to remember, which binds it to its data field
 * and keeps it in m_controls, so later code finds it by field name through control(). Navigation
 * rows, stacked pages and SY_ParamsLogic::pages() share one order, and an index into one is used
 * for the others. On showing, the form locks the numbering fields if customers exist and works out
 * m_canSave from the operator's rights; OK then saves, or just closes.
 */
#include "MainFrm/admin/SY_ParamsDlgFrm.h"
#include "MainFrm/admin/AdminToolWindows.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/MainFrm.h"
#include "MainFrm/admin/SY_ParamsLogic.h"
#include "MainFrm/admin/SY_PowerMngFrm.h"
#include "platform/dataset/ClientDataSet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QStackedWidget>

namespace aq {

namespace {

QStringList billForms() {
    return {QStringLiteral("水费票据"), QStringLiteral("行政事业发票"), QStringLiteral("公用事业发票"),
            QStringLiteral("其它票据")};
}

// Shared by TM_WCount and TM_PCount, so both bills offer the same choices in the same order.
QStringList printWays() {
    return {QStringLiteral("0:明细"), QStringLiteral("1:按水表累计欠费"), QStringLiteral("2.按用户汇总")};
}

} // namespace

// The pages must be built before the signals are connected: control() returns nullptr for a field
// no builder has registered yet, and the casts below are not checked.
TSY_ParamsDlgFrm::TSY_ParamsDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TEditComDlg(dm, messages, parent) {
    setObjectName(QStringLiteral("SY_ParamsDlgFrm"));
    setWindowTitle(QStringLiteral("参数设置"));
    setProperty("Tag", SY_ParamsLogic::kFuncCode);
    FormCreate();
    Label11->setText(QStringLiteral("   设置本系统运行时的各种参数"));
    setStatement(QStringLiteral("SY_Params"));
    // FormShow hides this box again after the base class has run its own FormShow.
    CheckBox1->setVisible(false);

    auto* row = new QHBoxLayout(content);
    auto* bar = new QGroupBox(QStringLiteral("系统参数"), content);
    bar->setObjectName(QStringLiteral("GroupBar"));
    auto* barLayout = new QVBoxLayout(bar);
    navBar = new QListWidget(bar);
    navBar->setObjectName(QStringLiteral("navBar"));
    // A row's number is its page's number, so the items are added in the order of pages() and none
    // may be left out.
    for (const SY_ParamsLogic::Page& p : SY_ParamsLogic::pages()) {
        auto* item = new QListWidgetItem(QString::fromUtf16(p.caption), navBar);
        if (p.hint)
            item->setToolTip(QString::fromUtf16(p.hint));
    }
    navBar->setFixedWidth(120);
    // The whole page list shows without scrolling.
    navBar->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Room for all rows, the frame on both sides and 4 spare pixels: 8 rows of 20 with a frame of
    // 1 give 160 + 2 + 4 = 166. The items must already be in the list, as both the row hint and
    // the count come from them.
    navBar->setMinimumHeight(navBar->sizeHintForRow(0) * navBar->count() + 2 * navBar->frameWidth() + 4);
    barLayout->addWidget(navBar);
    barLayout->addStretch(1);
    row->addWidget(bar);
    pages = new QStackedWidget(content);
    row->addWidget(pages, 1);
    using Builder = void (TSY_ParamsDlgFrm::*)(QWidget*);
    // The order must match SY_ParamsLogic::pages(): FormShow checks the right of list entry i and
    // opens page i, so a swapped builder would put a page under another page's right.
    const Builder builders[] = {&TSY_ParamsDlgFrm::buildCoding,     &TSY_ParamsDlgFrm::buildCustomers,
                                &TSY_ParamsDlgFrm::buildReading,    &TSY_ParamsDlgFrm::buildCharges,
                                &TSY_ParamsDlgFrm::buildCollection, &TSY_ParamsDlgFrm::buildCounter,
                                &TSY_ParamsDlgFrm::buildBank,       &TSY_ParamsDlgFrm::buildAdvance};
    for (Builder b : builders) {
        auto* page = new QWidget(pages);
        (this->*b)(page);
        pages->addWidget(page);
    }
    // Connected after the pages exist; a change of row, by a click or by setCurrentRow, then
    // switches the stack.
    connect(navBar, &QListWidget::currentRowChanged, this, &TSY_ParamsDlgFrm::showPage);

    // The mask follows the rule and the four lengths.
    for (const char* f : {"CompLen", "AreaLen", "BooksLen", "RecSeq"})
        connect(static_cast<QSpinBox*>(control(QString::fromLatin1(f))), &QSpinBox::valueChanged, this,
                &TSY_ParamsDlgFrm::rebuildMask);
    // The activated signal comes from the operator's own choice and not from setCurrentIndex, so
    // filling the box from code does not rebuild the mask.
    connect(static_cast<QComboBox*>(control(QStringLiteral("CustNoFmt"))), &QComboBox::activated, this,
            &TSY_ParamsDlgFrm::rebuildMask);
    auto* meterRule = static_cast<QComboBox*>(control(QStringLiteral("MeterIDFmt")));
    // Choosing rule 2 while MeterSeqLen is 0 shows the message and puts the rule back to 1; with a
    // length of 1 the choice stays. Setting the index from code emits no activated signal, so this
    // handler does not run a second time.
    connect(meterRule, &QComboBox::activated, this, [this, meterRule](int index) {
        const int seqLen = static_cast<QSpinBox*>(control(QStringLiteral("MeterSeqLen")))->value();
        if (!SY_ParamsLogic::meterRuleAllowed(index, seqLen)) {
            ShowHint(m_msg, SY_ParamsLogic::meterRuleMessage());
            meterRule->setCurrentIndex(1);
        }
    });
    // Unlike activated, currentIndexChanged also reports changes made by code, so the month field
    // follows values that are loaded as well as chosen.
    connect(static_cast<QComboBox*>(control(QStringLiteral("RE_Compare"))), &QComboBox::currentIndexChanged,
            this, &TSY_ParamsDlgFrm::updateCompMonth);
    connect(static_cast<QComboBox*>(control(QStringLiteral("RE_Date"))), &QComboBox::currentIndexChanged,
            this, &TSY_ParamsDlgFrm::updateCompMonth);
    // Large enough for the longest page and the whole page list.
    int pageHeight = 0;
    // All pages are measured, including those not on top, so that switching pages does not need a
    // taller window.
    for (int i = 0; i < pages->count(); ++i)
        pageHeight = qMax(pageHeight, pages->widget(i)->sizeHint().height());
    pages->setMinimumHeight(pageHeight);
    const QSize inner = content->sizeHint();
    // At least 760 x 520, more if the content needs it. With content of 800 x 400 and panels 60
    // and 40 high, the size is 824 x 524, because 400 + 60 + 40 + 24 exceeds 520.
    resize(QSize(760, 520).expandedTo(QSize(inner.width() + 24, inner.height() + Panel11->sizeHint().height() +
                                                                 Panel1->sizeHint().height() + 24)));
}

// The one place where a widget becomes a field of the form: it gets the object name "edt" plus the
// field, an entry in m_controls and its data binding. A widget that skips this step is not found
// by control().
void TSY_ParamsDlgFrm::remember(const char* field, QWidget* w, const QString& label) {
    const QString name = QString::fromLatin1(field);
    w->setObjectName(QStringLiteral("edt") + name);
    // Stored in lower case because control() lowers the name it is asked for; lookups therefore
    // ignore case.
    m_controls.insert(name.toLower(), w);
    // The label as shown, without the trailing colon, names the field in messages.
    QString shown = label.trimmed();
    // Takes off ASCII and full-width colons at the end only: "结账票据类型：" becomes "结账票据类型", while
    // "波动范围:(±%)" stays as it is.
    while (shown.endsWith(u':') || shown.endsWith(u'：'))
        shown.chop(1);
    bindField(w, name, shown);
}

// A field listed in SY_ParamsLogic::limits() takes its range from there, whatever the caller
// passes. The others keep the caller's range, or 0 to 9999 by default.
QSpinBox* TSY_ParamsDlgFrm::addInt(QWidget* page, QFormLayout* form, const char* field, const QString& label,
                                   int min, int max) {
    auto* s = new QSpinBox(page);
    // RecSeq, for example, is added without a range and would get 0 to 9999; its entry in the
    // table narrows that to 1 to 4. The comparison is case-sensitive, so the table must spell the
    // field as the builder does.
    for (const ParamLimit& l : SY_ParamsLogic::limits())
        if (qstrcmp(l.field, field) == 0) {
            min = l.min;
            max = l.max;
        }
    s->setRange(min, max);
    remember(field, s, label);
    // Without a form the widget is not placed here and the caller puts it into its own grid, as
    // buildCharges does.
    if (form)
        form->addRow(label, s);
    return s;
}

QComboBox* TSY_ParamsDlgFrm::addChoice(QWidget* page, QFormLayout* form, const char* field,
                                       const QString& label, const QStringList& items) {
    auto* c = new QComboBox(page);
    c->addItems(items);
    remember(field, c, label);
    if (form)
        form->addRow(label, c);
    return c;
}

// The label is the text of the box itself, so the form row holds the box alone with no separate
// label column.
QCheckBox* TSY_ParamsDlgFrm::addCheck(QWidget* page, QFormLayout* form, const char* field,
                                      const QString& label) {
    auto* c = new QCheckBox(label, page);
    remember(field, c, label);
    if (form)
        form->addRow(c);
    return c;
}

// A decimal is typed into a line edit whose validator accepts 0 to max; max is 1e15 unless the
// caller gives one.
QLineEdit* TSY_ParamsDlgFrm::addDecimal(QWidget* page, QFormLayout* form, const char* field,
                                        const QString& label, double max) {
    auto* e = new QLineEdit(page);
    // Up to four decimal places. Standard notation keeps out exponents such as 1e3, which the
    // validator would otherwise accept.
    auto* v = new QDoubleValidator(0, max, 4, e);
    v->setNotation(QDoubleValidator::StandardNotation);
    e->setValidator(v);
    remember(field, e, label);
    if (form)
        form->addRow(label, e);
    return e;
}

void TSY_ParamsDlgFrm::buildCoding(QWidget* page) {
    auto* f = new QFormLayout(page);
    addInt(page, f, "CompLen", QStringLiteral("公司代码长度(位)"));
    addInt(page, f, "AreaLen", QStringLiteral("区域代码长度(位)"));
    addInt(page, f, "BooksLen", QStringLiteral("册号代码长度(位)"));
    addInt(page, f, "RecSeq", QStringLiteral("抄表序号长度(位)"));
    addInt(page, f, "RecInc", QStringLiteral("抄表序号增量"));
    // The position in this list is the rule number: rebuildMask hands the current index to
    // custNoMask, so reordering the items would change the mask they produce.
    addChoice(page, f, "CustNoFmt", QStringLiteral("用户编号规则"),
              {QStringLiteral("0:无规则，（手工录入编号）"),
               QStringLiteral("1:区号 +  册号 + (最大序号+ 增量)"),
               QStringLiteral("2:册号 + (最大序号 + 增量)"), QStringLiteral("3:最大值 + 增量")});
    auto* mask = new QLineEdit(page);
    // The operator cannot type here; rebuildMask writes the text from the rule and the lengths. It
    // is still bound as a field like the others.
    mask->setReadOnly(true);
    remember("CustNoMask", mask, QStringLiteral("用户编号格式"));
    f->addRow(QStringLiteral("用户编号格式"), mask);
    // Here too the index is the rule: the constructor's handler passes it to meterRuleAllowed,
    // which treats index 2 as the rule that needs a sequence length.
    addChoice(page, f, "MeterIDFmt", QStringLiteral("水表编号规则"),
              {QStringLiteral("0：无规则，（手工录入编号）"),
               QStringLiteral("1：水表编号即用户编号(一户一表)"),
               QStringLiteral("2：用户编号 + 水表序号(一户多表)"), QStringLiteral("3：最大值  + 增量")});
    // The limits table allows 0 to 3; at 0, meter rule 2 above cannot be chosen.
    addInt(page, f, "MeterSeqLen", QStringLiteral("水表序号长度(位)"));
}

void TSY_ParamsDlgFrm::buildCustomers(QWidget* page) {
    auto* f = new QFormLayout(page);
    addChoice(page, f, "ChangRule", QStringLiteral("用户换表规则"),
              {QStringLiteral("0：换表前必须缴清所有欠费"), QStringLiteral("1：欠费时允许换表")});
    addChoice(page, f, "PriceRule", QStringLiteral("变更用水性质"),
              {QStringLiteral("0：变更前必须缴清所有欠费"), QStringLiteral("1：欠费时允许变更用水性质")});
    addChoice(page, f, "CardRule", QStringLiteral("用户卡号规则"),
              {QStringLiteral("0：系统不使用磁卡缴费功能"), QStringLiteral("1：卡号即用户编号"),
               QStringLiteral("2：卡号即水表编号"), QStringLiteral("3：卡号即卡身号(印刷号或条码号)")});
    addChoice(page, f, "ChangCycle", QStringLiteral("多种用户性质"),
              {QStringLiteral("0:无多种用水性质"), QStringLiteral("1:使用混合单价"),
               QStringLiteral("2:按用水比率分成")});
}

void TSY_ParamsDlgFrm::buildReading(QWidget* page) {
    auto* f = new QFormLayout(page);
    addCheck(page, f, "RE_Except", QStringLiteral("水量波动异常"));
    addCheck(page, f, "RE_Except1", QStringLiteral("本期小于上期"));
    addCheck(page, f, "RE_Except2", QStringLiteral("上期示值变动"));
    addCheck(page, f, "RE_Except3", QStringLiteral("水表状态异常"));
    addCheck(page, f, "RE_Except5", QStringLiteral("校验码错误"));
    // Index 0, the average, is what enables RE_CompMonth below; updateCompMonth relies on this
    // order.
    addChoice(page, f, "RE_Compare", QStringLiteral("水量对比类型:"),
              {QStringLiteral("0:平均水量"), QStringLiteral("1:上期水量")});
    addInt(page, f, "RE_CompMonth", QStringLiteral("平均值月数:"));
    addDecimal(page, f, "RE_Percent", QStringLiteral("波动范围:(±%)"));
    addChoice(
        page, f, "RE_Audit", QStringLiteral("数据审核:"),
        {QStringLiteral("0:手工审核所有数据"), QStringLiteral("1:自动审核正常数据，仅异常数据手工审核")});
    addInt(page, f, "RE_MinTon", QStringLiteral("低于此值不抄表:"));
    addChoice(page, f, "RE_Date", QStringLiteral("抄表日期:"),
              {QStringLiteral("0:初始化时的日期"), QStringLiteral("1:抄表机日期或手工抄表时系统当前日期")});
}

// Two grids: charges by volume on top, with three precisions each, and six charges not tied to
// volume below. The widgets are made with a null form and placed by hand, one grid row per charge.
void TSY_ParamsDlgFrm::buildCharges(QWidget* page) {
    auto* v = new QVBoxLayout(page);
    auto* grid = new QGridLayout;
    const QStringList heads = {QStringLiteral("项目名称"), QStringLiteral("计量"), QStringLiteral("单价"),
                               QStringLiteral("金额"), QStringLiteral("票据类型")};
    grid->addWidget(new QLabel(heads[0], page), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("精度(小数位)"), page), 0, 2, 1, 3);
    grid->addWidget(new QLabel(heads[4], page), 0, 5);
    grid->addWidget(new QLabel(heads[1], page), 1, 2);
    grid->addWidget(new QLabel(heads[2], page), 1, 3);
    grid->addWidget(new QLabel(heads[3], page), 1, 4);
    // Field names of one grid row. An empty toggle means the charge has no check box; an empty
    // name means its name is the fixed text and cannot be edited.
    struct Item {
        QString toggle, name, fixedName, qty, price, total, bill;
    };
    QList<Item> items = {
        {QString(), QString(), QStringLiteral("自来水费"), QStringLiteral("wQtyScale"),
         QStringLiteral("wPriceScale"), QStringLiteral("wTotalScale"), QStringLiteral("wBillType")},
        {QStringLiteral("pToll"), QString(), QStringLiteral("污水处理费"), QStringLiteral("pQtyScale"),
         QStringLiteral("pPriceScale"), QStringLiteral("pTotalScale"), QStringLiteral("pBillType")},
        {QStringLiteral("WSToll"), QString(), QStringLiteral("环卫费"), QStringLiteral("sQtyScale"),
         QStringLiteral("sPriceScale"), QStringLiteral("sTotalScale"), QStringLiteral("sBillType")},
    };
    // The four free charges follow the three fixed ones, which makes seven rows. Their field names
    // differ only in the number: aToll1, aName1, aQtyScale1 and so on.
    for (int n = 1; n <= 4; ++n)
        items.append({QStringLiteral("aToll%1").arg(n), QStringLiteral("aName%1").arg(n), QString(),
                      QStringLiteral("aQtyScale%1").arg(n), QStringLiteral("aPriceScale%1").arg(n),
                      QStringLiteral("aTotalScale%1").arg(n), QStringLiteral("aBillType%1").arg(n)});
    // Rows 0 and 1 hold the two-line heading, so the first charge starts at row 2 and the seventh
    // ends at row 8.
    int r = 2;
    // The add helpers take a const char*. The temporary byte array lives until the end of the full
    // expression, and remember makes its own QString from it, so no pointer outlives the call.
    auto latin = [](const QString& s) { return s.toLatin1(); };
    for (const Item& it : items) {
        // A row's fields are named in messages by the row: its fixed name or "收费项目n".
        const QString row = it.fixedName.isEmpty()
                                ? QStringLiteral("收费项目%1").arg(it.name.mid(QStringLiteral("aName").size()))
                                : it.fixedName;
        if (!it.toggle.isEmpty())
            grid->addWidget(addCheck(page, nullptr, latin(it.toggle).constData(), QString()), r, 0);
        if (it.name.isEmpty()) {
            grid->addWidget(new QLabel(it.fixedName, page), r, 1);
        } else {
            auto* e = new QLineEdit(page);
            e->setMaxLength(20);
            remember(latin(it.name).constData(), e, row + heads[0]);
            grid->addWidget(e, r, 1);
        }
        // The three precisions are decimal places from 0 to 4. They have no entry in the limits
        // table, so this range holds.
        grid->addWidget(addInt(page, nullptr, latin(it.qty).constData(), row + heads[1], 0, 4), r, 2);
        grid->addWidget(addInt(page, nullptr, latin(it.price).constData(), row + heads[2], 0, 4), r, 3);
        grid->addWidget(addInt(page, nullptr, latin(it.total).constData(), row + heads[3], 0, 4), r, 4);
        grid->addWidget(addChoice(page, nullptr, latin(it.bill).constData(), row + heads[4], billForms()), r, 5);
        ++r;
    }
    v->addLayout(grid);
    auto* other = new QGroupBox(QStringLiteral("不按水量收费项目"), page);
    auto* og = new QGridLayout(other);
    og->addWidget(new QLabel(QStringLiteral("是否收取"), other), 0, 0);
    og->addWidget(new QLabel(heads[0], other), 0, 1);
    og->addWidget(new QLabel(heads[4], other), 0, 2);
    // Charges 5 to 10 go to rows 1 to 6 below the heading, hence n - 4. They have no quantity,
    // price or amount precision.
    for (int n = 5; n <= 10; ++n) {
        og->addWidget(
            addCheck(other, nullptr, latin(QStringLiteral("aToll%1").arg(n)).constData(), QString()), n - 4,
            0);
        auto* e = new QLineEdit(other);
        e->setMaxLength(20);
        remember(latin(QStringLiteral("aName%1").arg(n)).constData(), e,
                 QStringLiteral("收费项目%1").arg(n) + heads[0]);
        og->addWidget(e, n - 4, 1);
        og->addWidget(addChoice(other, nullptr, latin(QStringLiteral("aBillType%1").arg(n)).constData(),
                                QString(), billForms()),
                      n - 4, 2);
    }
    v->addWidget(other);
    v->addStretch(1);
}

void TSY_ParamsDlgFrm::buildCollection(QWidget* page) {
    auto* f = new QFormLayout(page);
    addCheck(page, f, "TM_InvMng", QStringLiteral("启用票据号码管理功能"));
    addCheck(page, f, "TM_InvWR", QStringLiteral("打印自来水票据"));
    addCheck(page, f, "TM_InvPR", QStringLiteral("打印行政事业票据"));
    addCheck(page, f, "TM_InvWS", QStringLiteral("打印公用事业票据"));
    addChoice(page, f, "TM_BalancesBillType", QStringLiteral("结账票据类型："),
              {QStringLiteral("0:水费发票"), QStringLiteral("1:水费收据")});
    addCheck(page, f, "TM_RadVAT", QStringLiteral("高亮显示开增值税数据(推荐)"));
    addChoice(page, f, "TM_WCount", QStringLiteral("水费票据打印方式："), printWays());
    addChoice(page, f, "TM_PCount", QStringLiteral("污水费票据打印方式："), printWays());
    addCheck(page, f, "LFMax", QStringLiteral("滞纳金最大额限制不得超过本金"));
    addCheck(page, f, "TM_ReFoundCanMinus", QStringLiteral("退款处理是否允许负数"));
}

void TSY_ParamsDlgFrm::buildCounter(QWidget* page) {
    auto* f = new QFormLayout(page);
    addCheck(page, f, "TM_HintType", QStringLiteral("提示其它缴费类型"));
    addCheck(page, f, "TM_HintOther", QStringLiteral("提示其它费用"));
    addCheck(page, f, "TM_HintVAT", QStringLiteral("提示开增值税用户"));
    // The second choice leaves a gap in its text for the day of the month; that day is entered in
    // TM_Day below, which the limits table keeps within 1 to 31.
    addChoice(page, f, "TM_ChargeDate", QStringLiteral("收费月份:"),
              {QStringLiteral("0:当月抄表,当月收费"),
               QStringLiteral("1:当月抄表,次月       号收费(非正常抄表除外)")});
    addInt(page, f, "TM_Day", QStringLiteral("次月收费日"));
    addDecimal(page, f, "TM_MinusAdv", QStringLiteral("预存金额大于(元时自动冲减应收款)"));
    addChoice(page, f, "Adv_Oddment", QStringLiteral("自动预存零头规则:"),
              {QStringLiteral("0:系统禁用此功能;"), QStringLiteral("1:自动预存到\"角\";"),
               QStringLiteral("2:自动预存到\"元\";"), QStringLiteral("3:不找零,全部预存;")});
    addCheck(page, f, "TM_LFfont", QStringLiteral("营业厅缴费是否收滞纳金"));
    addCheck(page, f, "TM_ReCalcFront", QStringLiteral("营业厅缴费是否重算滞纳金"));
}

void TSY_ParamsDlgFrm::buildBank(QWidget* page) {
    auto* f = new QFormLayout(page);
    addChoice(page, f, "BK_SumKinds", QStringLiteral("作帐数据汇总类型："),
              {QStringLiteral("按明细(不汇总)"), QStringLiteral("按用户编号每月汇总"),
               QStringLiteral("按用户编号汇总所有欠费")});
    addCheck(page, f, "TM_LFbank", QStringLiteral("银行业务是否收滞纳金"));
    addChoice(
        page, f, "BK_LFType", QStringLiteral("起算日期设置："),
        {QStringLiteral("以抄表日期作为起算日期"), QStringLiteral("未出盘＝抄表日期，已出盘＝上次出盘日期")});
}

void TSY_ParamsDlgFrm::buildAdvance(QWidget* page) {
    auto* f = new QFormLayout(page);
    // Choices 1 and 2 leave gaps for an amount and a percentage. The two decimal fields that
    // follow supply them.
    addChoice(page, f, "Adv_Condition", QStringLiteral("预付款不足时,是否允许扣款?"),
              {QStringLiteral("0:不允许扣款;"),
               QStringLiteral("1:累计欠费金额不超过             元时允许扣款;"),
               QStringLiteral("2:累计欠费比率不超过       %时允许扣款;")});
    addDecimal(page, f, "Adv_ConTotail", QStringLiteral("累计欠费金额(元)"));
    // A ratio, so its validator stops at 100 instead of the general 1e15.
    addDecimal(page, f, "Adv_ConRatio", QStringLiteral("累计欠费比率(%)"), 100);
    addCheck(page, f, "TM_LFadv", QStringLiteral("预付款业务是否收滞纳金"));
    addCheck(page, f, "TM_Toller", QStringLiteral("上门托收指定收费员"));
}

// The range check also covers the row -1 that the list reports when it has no current row; the
// page on top then stays.
void TSY_ParamsDlgFrm::showPage(int index) {
    if (index >= 0 && index < pages->count())
        pages->setCurrentIndex(index);
}

bool TSY_ParamsDlgFrm::CheckCustExist() {
    return SY_ParamsLogic::CheckCustExist(m_dm);
}

// Applies locks and rights once the record is loaded. Each early return leaves m_canSave false as
// it was initialised, so OK on such a form closes without saving.
void TSY_ParamsDlgFrm::FormShow() {
    TEditComDlg::FormShow();
    CheckBox1->setVisible(false);
    if (!FDataSet->isActive() || FDataSet->isEmpty())
        return;
    bool customers = false;
    // The count comes from the server and can fail. A failure is shown with the server's own
    // message if there is one, otherwise with the exception's text read as UTF-8.
    try {
        customers = CheckCustExist();
    } catch (const std::exception& e) {
        // The editor does not open without knowing whether numbering is locked.
        const QString text = dynamic_cast<const ServerError*>(&e)
                                 ? static_cast<const ServerError&>(e).message()
                                 : QString::fromUtf8(e.what());
        ShowSysError(m_msg, text);
        // Queued, so the dialog is closed from the event loop after FormShow has returned and not
        // in the middle of it.
        QMetaObject::invokeMethod(
            this, [this] { finish(QDialog::Rejected); }, Qt::QueuedConnection);
        return;
    }
    // Numbers already given out follow these settings, so the fields are disabled. They remain
    // visible with their values.
    if (customers)
        for (const QString& f : SY_ParamsLogic::numberingFields())
            if (QWidget* w = control(f))
                w->setEnabled(false);
    // Two rights decide: this one shows the navigation at all, and a code per page enables its
    // row. The parent widget is the whole group box, so its title goes too.
    const bool navigation = HavePower(m_dm, SY_ParamsLogic::kNavigationCode);
    navBar->parentWidget()->setVisible(navigation);
    const auto& list = SY_ParamsLogic::pages();
    int first = -1;
    for (int i = 0; i < list.size(); ++i) {
        QListWidgetItem* item = navBar->item(i);
        const bool granted = m_dm.HaveFuncCode(list[i].code);
        // Only the enabled flag is changed; the item's other flags are kept. A row without it can
        // be seen but not selected.
        item->setFlags(granted ? (item->flags() | Qt::ItemIsEnabled) : (item->flags() & ~Qt::ItemIsEnabled));
        if (granted && first < 0)
            first = i;
    }
    // Only a page the operator may open can be edited: without the
    // navigation, or with it but no page granted, nothing can be changed
    // (and OK only closes).
    m_canSave = navigation && first >= 0;
    // Opens the first permitted page, which need not be page 0: with rights for rows 2 and 5 only,
    // first is 2. The change of row calls showPage.
    if (m_canSave)
        navBar->setCurrentRow(first);
    pages->setEnabled(m_canSave);
    // Without the navigation the pages stay visible but disabled, for reading. With it but no page
    // granted, they are hidden.
    pages->setVisible(!navigation || first >= 0);
    updateCompMonth();
}

// The page holding the control is brought to the top before the base class acts, because a widget
// on a covered page of the stack is not visible.
void TSY_ParamsDlgFrm::showControl(QWidget* control) {
    for (int i = 0; i < pages->count(); ++i)
        if (pages->widget(i)->isAncestorOf(control)) {
            navBar->setCurrentRow(i);
            // Called directly as well, since selecting a row that is already current emits no
            // signal.
            showPage(i);
        }
    TEditComDlg::showControl(control);
}

void TSY_ParamsDlgFrm::rebuildMask() {
    // Spin boxes also report changes made by code. Outside Edit and Insert these are ignored, so
    // that merely displaying a record does not overwrite its mask.
    const ClientDataSet::State st = FDataSet->state();
    if (st != ClientDataSet::State::Edit && st != ClientDataSet::State::Insert)
        return;
    auto spin = [this](const char* f) {
        return static_cast<QSpinBox*>(control(QString::fromLatin1(f)))->value();
    };
    // With nothing selected the index is -1, which custNoMask answers with its fixed default mask.
    const int rule = static_cast<QComboBox*>(control(QStringLiteral("CustNoFmt")))->currentIndex();
    static_cast<QLineEdit*>(control(QStringLiteral("CustNoMask")))
        ->setText(SY_ParamsLogic::custNoMask(rule, spin("CompLen"), spin("AreaLen"), spin("BooksLen"),
                                             spin("RecSeq")));
}

// Depends on RE_Compare alone; FormShow calls it once more so that the state is right even if no
// index changed during loading.
void TSY_ParamsDlgFrm::updateCompMonth() {
    const int compare = static_cast<QComboBox*>(control(QStringLiteral("RE_Compare")))->currentIndex();
    control(QStringLiteral("RE_CompMonth"))->setEnabled(SY_ParamsLogic::compMonthEnabled(compare));
}

void TSY_ParamsDlgFrm::actPostExecute() {
    // Without the navigation (or any page) nothing can be saved and OK only
    // closes. A save that is refused, here or by the server, keeps the
    // dialog open with every edit, so the operator can correct and retry.
    if (!m_canSave) {
        finish(QDialog::Accepted);
        return;
    }
    if (!SaveData())
        return;
    // Counted after a successful save only; a refused save has returned above, and the path that
    // just closes does not touch it.
    ++m_dm.vars().EditSavedCount;
    finish(QDialog::Accepted);
}

// The entry point for the administration windows: it registers the parameter dialog itself and
// passes the frame on for the rights and tool windows.
void registerAdminDialogs(TMainFrm& frame) {
    // The factory builds a new dialog per request, owned by the main window, and returns nullptr
    // while there is no data module to give it.
    frame.registerDialog(QStringLiteral("TSY_ParamsDlgFrm"), [](TMainFrm& f, const ActionDef&) -> QDialog* {
        return f.MainDM() ? new TSY_ParamsDlgFrm(*f.MainDM(), f.messages(), &f) : nullptr;
    });
    registerRightsWindows(frame);
    registerAdminToolWindows(frame);
}

} // namespace aq
