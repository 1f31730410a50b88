/*
 * Runs the cashier's window: customers are looked up, queued with their unpaid months, adjusted
 * and then posted together. m_queue holds the working data; handlers of boxes and grids change it,
 * recalc works out the amounts, and showCurrent writes the result back to the screen. m_current is
 * the index of the customer shown, or -1, and m_filling marks changes made by the code itself, so
 * that signals are not taken for user input. Single and multiple lookups share fetch, admit and
 * queueCustomer. Posting runs prePostChecks over the whole queue first, then charges customer by
 * customer while m_posting blocks closing, cancelling and new lookups.
 */
#include "MainFrm/counter/TM_BusinessDlgFrm.h"

#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/GridSupport.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/counter/ChargeRowColumns.h"
#include "MainFrm/counter/CounterDetailFrms.h"
#include "MainFrm/counter/InvNoBlock.h"
#include "MainFrm/counter/TM_BillMngDlgs.h"
#include "MainFrm/counter/TM_SetUpDlgFrm.h"
#include "MainFrm/pickers/CustQueryDlgFrm.h"
#include "platform/appserver/ServerError.h"
#include "platform/common/AppPaths.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/money/Exact.h"
#include "platform/money/Money.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>
#include <tuple>

namespace aq {

namespace {

constexpr int kWindowCode = 5003;        // entering and leaving are logged under it
constexpr int kPostRight = 5010001;      // 确认收费
constexpr const char* kLogCode = "5003004";

QString money2(Decimal d) { return d.toString(2); }

// Reads a money box without throwing. nullopt stands both for text that does not parse and for a
// number that toDecimal rejects. Callers must not confuse it with zero: paidTyped falls back to
// the computed amount, cashTyped refuses, tenderedTyped leaves the change as it is.
std::optional<Decimal> typedMoney(const QLineEdit* e) {
    const auto x = Exact::parse(e->text().trimmed());
    if (!x)
        return std::nullopt;
    try {
        return x->toDecimal();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Read-only is the default, so a box the cashier types into must pass false, as edPaid and edCash
// do.
QLineEdit* box(QWidget* parent, const char* name, bool readOnly = true) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(readOnly);
    return e;
}

// The position in this list is the payment kind handed to recalc and to the server. Index 0 is
// cash, and several methods compare with 0, so a new kind belongs at the end.
const QStringList kPayKinds{QStringLiteral("现金"), QStringLiteral("转账凭证"), QStringLiteral("银联卡")};

constexpr int kGridRight = 1009; // 设置网格

// The month grid's columns by band: field, type, caption, width. The extra
// items' bands come between the sewage band and "其它".
struct MonthColumn {
    // Used twice: monthFields makes a dataset field of it and the constructor a grid column, so
    // the two stay in step.
    const char* field;
    FieldType type;
    const char16_t* caption;
    int width;
};
struct MonthBand {
    const char16_t* caption;
    QList<MonthColumn> columns;
};

// Built at the first call and then shared by reference. Apart from the columns that fillGrids
// fills from the queue, a name must match a field of the fetched month rows, ignoring case, or its
// cells stay empty.
const QList<MonthBand>& monthBandsBeforeItems() {
    static const QList<MonthBand> bands = {
        {u"收费",
         {{"Selected", FieldType::Boolean, u"收取", 40},
          {"IsVAT", FieldType::Boolean, u"增值税", 48},
          {"VATTotail", FieldType::Decimal, u"已开增值税", 72},
          {"CustID", FieldType::String, u"用户编号", 84},
          {"MeterNo", FieldType::String, u"水表编号", 90},
          {"YearMonth", FieldType::Integer, u"所属年月", 64}}},
        {u"抄表数据",
         {{"LastDate", FieldType::DateTime, u"上期日期", 80},
          {"ThisDate", FieldType::DateTime, u"本期日期", 80},
          {"LastTon", FieldType::Integer, u"上期行度", 60},
          {"ThisTon", FieldType::Integer, u"本期行度", 60},
          {"AddTon", FieldType::Integer, u"追补水量", 60},
          {"ForfeitTon", FieldType::Integer, u"水损水量", 60},
          {"PNumber", FieldType::Integer, u"用水人数", 60},
          {"WRDays", FieldType::Integer, u"用水天数", 60}}},
        {u"水费",
         {{"WRCode", FieldType::String, u"用水性质", 64},
          {"WRTon", FieldType::Decimal, u"水量", 56},
          {"WRPrice", FieldType::Decimal, u"单价", 56},
          {"WRTotail", FieldType::Decimal, u"水费", 64},
          {"LFDays", FieldType::Integer, u"滞纳天数", 60},
          {"WRLFTotail", FieldType::Decimal, u"滞纳金", 60}}},
        {u"阶梯水费",
         {{"WRTon1", FieldType::Decimal, u"一阶水量", 60},
          {"WRPrice1", FieldType::Decimal, u"一阶单价", 60},
          {"WRTon2", FieldType::Decimal, u"二阶水量", 60},
          {"WRPrice2", FieldType::Decimal, u"二阶单价", 60},
          {"WRTon3", FieldType::Decimal, u"三阶水量", 60},
          {"WRPrice3", FieldType::Decimal, u"三阶单价", 60}}},
        {u"污水费",
         {{"PRCode", FieldType::String, u"污水性质", 64},
          {"PRTon", FieldType::Decimal, u"水量", 56},
          {"PRPrice", FieldType::Decimal, u"单价", 56},
          {"PRTotail", FieldType::Decimal, u"污水费", 64},
          {"PRLFTotail", FieldType::Decimal, u"污水滞纳金", 72}}},
    };
    return bands;
}

// WSTotail and DealTotail are not copied from the fetched fields: fillGrids takes them from the
// queue's month row, since the amount due follows later changes.
const QList<MonthBand>& monthBandsAfterItems() {
    static const QList<MonthBand> bands = {
        {u"其它",
         {{"ForfeitTotail", FieldType::Decimal, u"罚款金额", 64},
          {"DerateTotail", FieldType::Decimal, u"减免金额", 64},
          {"WSTotail", FieldType::Decimal, u"公用事业费", 72}}},
        {u"合计",
         {{"SumTotail", FieldType::Decimal, u"水费合计", 72},
          {"DealTotail", FieldType::Decimal, u"应收合计", 72}}},
    };
    return bands;
}

// The month grid's fields: the bands' columns, the extra items and the key.
QList<FieldDef> monthFields() {
    // RecNo comes first and has no column in the grid; monthOfRow needs it to get from a dataset
    // row back to the queue.
    QList<FieldDef> out;
    const auto add = [&out](const QString& name, FieldType type) {
        FieldDef f;
        f.name = name;
        f.type = type;
        out << f;
    };
    add(QStringLiteral("RecNo"), FieldType::Integer);
    for (const QList<MonthBand>* list : {&monthBandsBeforeItems(), &monthBandsAfterItems()})
        for (const MonthBand& b : *list)
            for (const MonthColumn& c : b.columns)
                add(QString::fromLatin1(c.field), c.type);
    for (int i = 1; i <= 10; ++i) {
        // The quantity field is named ARTon for items 1 to 4 and ARQty for 5 to 10, while price
        // and total keep one pattern. Item 4 gives ARTon4, ARPrice4 and ARTotail4; item 5 gives
        // ARQty5, ARPrice5 and ARTotail5.
        add(i <= 4 ? QStringLiteral("ARTon%1").arg(i) : QStringLiteral("ARQty%1").arg(i), FieldType::Decimal);
        add(QStringLiteral("ARPrice%1").arg(i), FieldType::Decimal);
        add(QStringLiteral("ARTotail%1").arg(i), FieldType::Decimal);
    }
    return out;
}

// A value of the lookup's row as the field's type.
QVariant typed(const QVariant& v, FieldType type) {
    // Missing and null values stay empty instead of turning into 0 or false, so a cell without a
    // value differs from a real zero.
    if (!v.isValid() || v.isNull())
        return QVariant();
    switch (type) {
    case FieldType::Decimal: return QVariant::fromValue(TMainDM::toDecimal(v));
    case FieldType::Integer: return TMainDM::toInt(v);
    case FieldType::Boolean: return v.toBool();
    case FieldType::DateTime: return v.toDateTime();
    default: return v.toString();
    }
}

// The alternate rows' tint of both grids.
const QColor kAlternateRow(193, 255, 193);

} // namespace

// The order of the parts matters: boxes, grids and datasets must exist before signals are
// connected to them and before GetInvNo and fillGrids write into them.
TTM_BusinessDlgFrm::TTM_BusinessDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_msg(messages) {
    setObjectName(QStringLiteral("TM_BusinessDlgFrm"));
    setWindowTitle(QStringLiteral("营业厅收费"));
    // The window deletes itself on closing. It must therefore be created with new, and a pointer
    // to it is invalid after the close.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* main = new QVBoxLayout(this);
    auto* tools = new QToolBar(this);
    // Adding the action to the window makes its key work even without a tool button, as for the
    // grid settings. The shortcut context limits the key to focus inside this window, so F5
    // pressed elsewhere does not post here.
    const auto action = [&](const QString& text, const QKeySequence& key, auto handler) {
        auto* a = new QAction(text, this);
        if (!key.isEmpty())
            a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(a, &QAction::triggered, this, handler);
        addAction(a);
        return a;
    };
    actPost = action(QStringLiteral("确认(F5)"), QKeySequence(Qt::Key_F5), [this] { actPostExecute(); });
    actCancel = action(QStringLiteral("取消(Esc)"), QKeySequence(Qt::Key_Escape), [this] { actCancelExecute(); });
    actCustQuery = action(QStringLiteral("查询(F3)"), QKeySequence(Qt::Key_F3), [this] { ActCustQueryExecute(); });
    actSetUp = action(QStringLiteral("设置(&S)"), QKeySequence(), [this] {
        if (!CheckPower(m_dm, 5003))
            return;
        // The counters are read again after an accepted dialog, as they may have been changed in
        // it.
        TTM_SetUpDlgFrm setup(m_dm, m_msg, this, 10);
        if (m_msg.execDialog(setup) == QDialog::Accepted)
            GetInvNo();
    });
    actClose = action(QStringLiteral("关闭"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_X), [this] { close(); });
    actSetGrid = action(QStringLiteral("设置网格"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_G),
                        [this] { actSetGridExecute(); });
    actCancelOne = action(QStringLiteral("取消此用户"), QKeySequence(), [this] { ActCancelOneExecute(); });
    actInvert = action(QStringLiteral("反选"), QKeySequence(), [this] { invertSelection(); });
    actAllVat = action(QStringLiteral("全部增值税"), QKeySequence(), [this] {
        for (counter::MonthRow& m : m_queue.months) {
            m.isVat = !m.isVat;
            m.vatTotail = m.isVat && m.wrTotail > Decimal() ? m.wrTotail : Decimal();
        }
        for (int i = 0; i < m_queue.customers.size(); ++i)
            m_queue.recalc(i, rules(), payKind());
        showCurrent();
    });
    tools->addActions({actPost, actCancel, actCustQuery, actSetUp});
    // 收费统计: the cashier's own lists and sheets, preset for today.
    actCount = new QAction(QStringLiteral("收费统计"), this);
    auto* countMenu = new QMenu(this);
    // The caption doubles as the key that openCountEntry compares and passes on, so a changed text
    // must be changed there as well.
    for (const char* entry : {"查看结账汇总表", "票据号码统计", "水费收费明细", "环卫收费明细", "水费发票明细",
                              "行政票据明细", "增值税票明细", "查看水费明细"}) {
        const QString text = QString::fromUtf8(entry);
        QAction* a = countMenu->addAction(text, this, [this, text] { openCountEntry(text); });
        // Keeps the first entry made, which enableActions switches off during posting. The summary
        // entry must therefore stay at the head of the list.
        if (!actCheckSummary)
            actCheckSummary = a;
    }
    actCount->setMenu(countMenu);
    tools->addAction(actCount);
    tools->addAction(actClose);
    // Opens the menu on a plain click, as actCount has no handler of its own.
    if (auto* button = qobject_cast<QToolButton*>(tools->widgetForAction(actCount)))
        button->setPopupMode(QToolButton::InstantPopup);
    main->addWidget(tools);

    // The customer and the amounts.
    auto* top = new QHBoxLayout;
    auto* form = new QGridLayout;
    DBEdit1 = box(this, "DBEdit1", false);
    DBEdit1->setMaxLength(18);
    edName = box(this, "edName");
    edAddress = box(this, "edAddress");
    edCycle = box(this, "edCycle");
    edLast = box(this, "edLast");
    edDeal = box(this, "edDeal");
    edPaid = box(this, "edPaid", false);
    edThisAdv = box(this, "edThisAdv");
    cbPayKind = new QComboBox(this);
    cbPayKind->setObjectName(QStringLiteral("cbPayKind"));
    cbPayKind->addItems(kPayKinds);
    edCash = box(this, "edCash", false);
    edBankSum = box(this, "edBankSum");
    edPayedSum = box(this, "edPayedSum");
    edTendered = box(this, "edTendered", false);
    edChange = box(this, "edChange");
    cbVAT = new QCheckBox(QStringLiteral("增值税"), this);
    cbVAT->setObjectName(QStringLiteral("cbVAT"));
    const QList<std::pair<const char*, QWidget*>> fields{
        {"用户编号", DBEdit1}, {"用户名称", edName},   {"用户地址", edAddress}, {"抄表周期", edCycle},
        {"上期余额", edLast},  {"本期欠费", edDeal},   {"本期实收", edPaid},    {"本期预存", edThisAdv},
        {"支付方式", cbPayKind}, {"其中现金", edCash}, {"非现金总计", edBankSum}, {"票面总计", edPayedSum},
        {"缴来金额", edTendered}, {"找零金额", edChange}};
    // Two label and box pairs per line: entry i goes to row i / 2, its label to column 0 or 2 and
    // the box beside it. Entry 5, the amount owed, lands in row 2, columns 2 and 3. The 14 entries
    // take rows 0 to 6, which leaves row 7 for cbVAT.
    for (int i = 0; i < fields.size(); ++i) {
        form->addWidget(new QLabel(QString::fromUtf8(fields[i].first), this), i / 2, (i % 2) * 2);
        form->addWidget(fields[i].second, i / 2, (i % 2) * 2 + 1);
    }
    form->addWidget(cbVAT, 7, 1);
    top->addLayout(form, 3);

    // The bill-number block.
    auto* block = new QGroupBox(QStringLiteral("票据"), this);
    auto* bg = new QGridLayout(block);
    // Builds one line of the block: switch, label, current number and remaining count. The widget
    // pointers are passed by reference, so the call also stores them in the class. A null swName
    // leaves the switch out, as for the VAT line.
    const auto numbers = [&](int r, QCheckBox*& sw, const char* swName, QLabel* label, QLineEdit*& cur,
                             const char* curName, QLineEdit*& left, const char* leftName) {
        if (swName) {
            sw = new QCheckBox(QStringLiteral("打印"), block);
            sw->setObjectName(QString::fromLatin1(swName));
            bg->addWidget(sw, r, 0);
        }
        bg->addWidget(label, r, 1);
        cur = box(block, curName, false);
        left = box(block, leftName);
        bg->addWidget(cur, r, 2);
        bg->addWidget(left, r, 3);
    };
    lbWater = new QLabel(QStringLiteral("水费发票"), block);
    numbers(0, cbPrintWR, "cbPrintWR", lbWater, edWRCurr, "edWRCurr", edWRLeft, "edWRLeft");
    numbers(1, cbPrintPR, "cbPrintPR", new QLabel(QStringLiteral("行政票据"), block), edPRCurr, "edPRCurr", edPRLeft,
            "edPRLeft");
    numbers(2, cbPrintWS, "cbPrintWS", new QLabel(QStringLiteral("公用事业票据"), block), edWSCurr, "edWSCurr",
            edWSLeft, "edWSLeft");
    QCheckBox* none = nullptr;
    numbers(3, none, nullptr, new QLabel(QStringLiteral("增值税票据"), block), edZZCurr, "edZZCurr", edZZLeft,
            "edZZLeft");
    // The VAT number comes from LoadVATNo. SetInvNo does not read this box, so typing into it
    // would have no effect.
    edZZCurr->setReadOnly(true);
    top->addWidget(block, 2);
    main->addLayout(top);

    // The grids: the queue at the left, month rows and sanitation rows.
    auto* split = new QSplitter(Qt::Horizontal, this);
    auto* left = new QWidget(split);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    // Both datasets are display copies written from m_queue. Edits in the month rows are carried
    // back by monthRowChanged, and posting reads the queue, not the grids.
    FDataSet = new ClientDataSet(this);
    FDataSet->setObjectName(QStringLiteral("FDataSet"));
    cdsDetail = new ClientDataSet(this);
    cdsDetail->setObjectName(QStringLiteral("cdsDetail"));
    gridQueue = new DBGrid(left);
    gridQueue->setObjectName(QStringLiteral("gridQueue"));
    gridQueue->setDataSet(FDataSet);
    gridQueue->addColumn(QStringLiteral("CustID"), QStringLiteral("用户编号"), 84);
    gridQueue->addColumn(QStringLiteral("CustName"), QStringLiteral("用户名称"), 80);
    const int queuePaid = gridQueue->addColumn(QStringLiteral("PaiedTotail"), QStringLiteral("本期应收"), 72);
    gridQueue->setColumnDisplayFormat(queuePaid, QStringLiteral("0.00"));
    gridQueue->setShowFooter(true);
    gridQueue->setColumnFooter(queuePaid, SummaryKind::Sum, QStringLiteral("0.00"));
    // The customer number can serve as the key because lookup and LoadCustList pass over a number
    // that is already queued.
    gridQueue->setKeyField(QStringLiteral("CustID"));
    gridQueue->setContextMenuPolicy(Qt::ActionsContextMenu);
    gridQueue->addAction(actCancelOne);
    leftLayout->addWidget(gridQueue);
    auto* right = new QSplitter(Qt::Vertical, split);
    gridMonths = new DBGrid(right);
    gridMonths->setObjectName(QStringLiteral("gridMonths"));
    gridMonths->setDataSet(cdsDetail);
    gridMonths->setKeyField(QStringLiteral("RecNo"));
    gridMonths->setShowBands(true);
    gridMonths->setEditable(true); // the ticks and the VAT amount; the rest is read-only
    const auto addBands = [this](const QList<MonthBand>& bands) {
        for (const MonthBand& b : bands) {
            const int band = gridMonths->addBand(QString::fromUtf16(b.caption));
            for (const MonthColumn& c : b.columns) {
                GridColumn col;
                col.fieldName = QString::fromLatin1(c.field);
                col.caption = QString::fromUtf16(c.caption);
                col.width = c.width;
                col.band = band;
                gridMonths->addColumn(col);
            }
        }
    };
    addBands(monthBandsBeforeItems());
    // Must stand between the two addBands calls, as bands keep the order in which they are added.
    // The index it returns is needed again in applyParamsToGrids to find the item bands.
    m_firstItemBand = chargecols::addItemBands(*gridMonths);
    addBands(monthBandsAfterItems());
    gridMonths->setShowFooter(true);
    gridMonths->setColumnFooter(gridMonths->columnByField(QStringLiteral("MeterNo")), SummaryKind::Count,
                                QStringLiteral("共:#0 条"));
    for (const char* f : {"SumTotail", "DealTotail"})
        gridMonths->setColumnFooter(gridMonths->columnByField(QString::fromLatin1(f)), SummaryKind::Sum,
                                    QStringLiteral("0.00"));
    gridMonths->setContextMenuPolicy(Qt::ActionsContextMenu);
    gridMonths->addActions({actInvert, actAllVat});
    for (DBGrid* grid : {gridQueue, gridMonths})
        grid->setCustomDrawCell([](GridCellStyle& style) {
            // Tints rows 0, 2, 4 and so on. A selected row keeps its own colour, so the selection
            // stays visible.
            if (!style.selected && style.datasetRow % 2 == 0)
                style.background = kAlternateRow;
        });
    gridSanitation = new QTableWidget(0, 5, right);
    gridSanitation->setObjectName(QStringLiteral("gridSanitation"));
    gridSanitation->setHorizontalHeaderLabels({QStringLiteral("水表编号"), QStringLiteral("年月"),
                                               QStringLiteral("公用事业费"), QStringLiteral("收取"),
                                               QStringLiteral("用户编号")});
    gridSanitation->setEditTriggers(QAbstractItemView::NoEditTriggers);
    split->setStretchFactor(1, 3);
    main->addWidget(split, 1);

    // The filter handles the keys of DBEdit1 and commits the other boxes when they lose focus. A
    // box missing here would show typed text that never reaches the queue.
    for (QWidget* w : {static_cast<QWidget*>(DBEdit1), static_cast<QWidget*>(edPaid), static_cast<QWidget*>(edCash),
                       static_cast<QWidget*>(edTendered), static_cast<QWidget*>(edWRCurr),
                       static_cast<QWidget*>(edPRCurr), static_cast<QWidget*>(edWSCurr)})
        w->installEventFilter(this);

    // activated and clicked are sent for user actions, not for changes made in code. showCurrent
    // can therefore set cbVAT without starting SetAllVAT.
    connect(cbPayKind, &QComboBox::activated, this, [this](int i) { payKindChanged(i); });
    connect(cbVAT, &QCheckBox::clicked, this, [this](bool on) { SetAllVAT(on); });
    // Clicking a queue row moves the month grid to that customer's first
    // row; clicking a month row moves the queue to the row's customer.
    connect(FDataSet, &ClientDataSet::currentChanged, this, [this](int row) {
        // m_filling drops cursor moves that this class makes itself, for instance locate in
        // setCurrentCustomer. The comparison with m_current below spares a redraw when the
        // customer is already the one shown.
        if (m_filling || row < 0)
            return;
        const int q = m_queue.indexOf(FDataSet->valueAt(row, FDataSet->fieldIndex(QStringLiteral("CustID"))).toString());
        if (q >= 0 && q != m_current)
            setCurrentCustomer(q);
    });
    connect(cdsDetail, &ClientDataSet::currentChanged, this, [this](int row) {
        const int m = monthOfRow(row);
        if (m_filling || m < 0)
            return;
        const int q = m_queue.indexOf(m_queue.months[m].custId);
        if (q >= 0 && q != m_current)
            setCurrentCustomer(q);
    });
    connect(cdsDetail, &ClientDataSet::rowChanged, this, [this](int row) { monthRowChanged(row); });
    connect(gridMonths, &DBGrid::rowDoubleClicked, this, [this](int) { openCountEntry(QStringLiteral("查看水费明细")); });
    connect(gridMonths, &DBGrid::errorOccurred, this, [this](const QString& text) { refusal(text); });
    for (QCheckBox* sw : {cbPrintWR, cbPrintPR, cbPrintWS})
        connect(sw, &QCheckBox::clicked, this, [this] {
            // The three switches are copied together, whichever was clicked, and saved at once, so
            // the next window opens with the same choice.
            CommonVar& v = m_dm.vars();
            v.InvPrintWR = cbPrintWR->isChecked();
            v.InvPrintPR = cbPrintPR->isChecked();
            v.InvPrintWS = cbPrintWS->isChecked();
            AppSettings(v).SaveInvNoSet();
        });

    // Creation: the operator's counters and the block's switches.
    CommonVar& v = m_dm.vars();
    AppSettings(v).LoadInvNoSet();
    const bool invMng = param("TM_InvMng");
    // printSwitch decides from the general parameter, the kind's own parameter and the operator's
    // stored choice. A kind that is not enabled also has its number and count boxes greyed out.
    const auto setSwitch = [&](QCheckBox* sw, QLineEdit* cur, QLineEdit* count, const char* kind, bool stored) {
        const invno::Switch s = invno::printSwitch(invMng, param(kind), stored);
        sw->setEnabled(s.enabled);
        sw->setChecked(s.checked);
        cur->setEnabled(s.enabled);
        count->setEnabled(s.enabled);
    };
    setSwitch(cbPrintWR, edWRCurr, edWRLeft, "TM_InvWR", v.InvPrintWR);
    setSwitch(cbPrintPR, edPRCurr, edPRLeft, "TM_InvPR", v.InvPrintPR);
    setSwitch(cbPrintWS, edWSCurr, edWSLeft, "TM_InvWS", v.InvPrintWS);
    GetInvNo();
    edTendered->setText(QStringLiteral("0.00"));
    edChange->setText(QStringLiteral("0.00"));
    // The grids: empty datasets, the operator's layouts, then what the
    // company's parameters say (decimals, the items, sanitation).
    fillGrids();
    // The path depends on the operator's code and the window's object name. The destructor writes
    // the layouts back to the same GridFile.
    GridFile = AppPaths(v.AppPath).gridFile(v.CurUserCode, objectName());
    LoadWindowGridLayouts(GridFile, *this);
    applyParamsToGrids();
    resize(1100, 700);
}

// Runs after the saved layout has been loaded, so the scales and hidden columns set here win over
// it. WSToll governs both the month grid's column and the separate sanitation table, and fetch
// asks the same parameter before it requests sanitation rows.
void TTM_BusinessDlgFrm::applyParamsToGrids() {
    chargecols::applyScales(*gridMonths, m_dm);
    chargecols::applyItemBands(*gridMonths, m_dm, m_firstItemBand);
    for (const char* f : {"VATTotail", "DealTotail", "ForfeitTotail", "DerateTotail", "WSTotail"})
        gridMonths->setColumnDisplayFormat(gridMonths->columnByField(QString::fromLatin1(f)),
                                           chargecols::decimalsFormat(paramInt("wTotalScale")));
    const bool sanitation = param("WSToll");
    gridMonths->setColumnVisible(gridMonths->columnByField(QStringLiteral("WSTotail")), sanitation);
    gridSanitation->setVisible(sanitation);
}

// Goes by RecNo and not by position, so it holds even when the dataset's order differs from the
// queue's. It gives -1 for no row, a closed dataset or an unknown RecNo, and the callers take that
// as nothing to do.
int TTM_BusinessDlgFrm::monthOfRow(int datasetRow) const {
    if (datasetRow < 0 || !cdsDetail->isActive() || datasetRow >= cdsDetail->recordCount())
        return -1;
    const int recNo = TMainDM::toInt(cdsDetail->valueAt(datasetRow, cdsDetail->fieldIndex(QStringLiteral("RecNo"))));
    for (int i = 0; i < m_queue.months.size(); ++i)
        if (m_queue.months[i].recNo == recNo)
            return i;
    return -1;
}

// Finds out which of the three editable cells was changed by comparing the dataset row with the
// queue. One difference is handled per call, in the order tick, VAT mark, VAT amount. Example: 50
// typed where the queue has 30, with both ticks equal, goes to typeVatAmount as "50".
void TTM_BusinessDlgFrm::monthRowChanged(int datasetRow) {
    const int m = monthOfRow(datasetRow);
    if (m_filling || m < 0)
        return;
    const counter::MonthRow& month = m_queue.months[m];
    const auto value = [&](const char* field) {
        return cdsDetail->valueAt(datasetRow, cdsDetail->fieldIndex(QString::fromLatin1(field)));
    };
    const bool collect = value("Selected").toBool();
    const bool vat = value("IsVAT").toBool();
    const Decimal vatAmount = TMainDM::toDecimal(value("VATTotail"));
    if (collect != month.selected)
        tickCollect(m, collect);
    else if (vat != month.isVat)
        tickVat(m, vat);
    else if (vatAmount != month.vatTotail)
        typeVatAmount(m, vatAmount.toString());
}

void TTM_BusinessDlgFrm::actSetGridExecute() {
    if (!CheckPower(m_dm, kGridRight))
        return;
    // Without a focused grid the settings are opened for the month grid.
    DBGrid* grid = FormSupport::focusedGrid(*this);
    ShowGridSettings(m_msg, m_dm.vars(), grid ? *grid : *gridMonths, GridFile, objectName(), this);
}

TTM_BusinessDlgFrm::~TTM_BusinessDlgFrm() {
    // Both grids' layouts go to the operator's file of this window.
    for (DBGrid* grid : {gridQueue, gridMonths})
        SaveGridLayout(GridFile, objectName(), *grid);
    // The display is closed if it is marked as open, and leaving is logged if showEvent logged the
    // entry, so the two log lines come in pairs.
    CommonVar& v = m_dm.vars();
    if (v.ScrHave && v.ScrOpened)
        m_dm.CloseScreen();
    if (m_shown)
        AddLog(m_dm, QString::number(kWindowCode), QStringLiteral("退出窗口:") + windowTitle());
}

// Qt sends a show event again when a minimised window is restored. m_shown limits the entry log
// and the start of the display to the first one.
void TTM_BusinessDlgFrm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    AddLog(m_dm, QString::number(kWindowCode), QStringLiteral("进入窗口:") + windowTitle());
    CommonVar& v = m_dm.vars();
    AppSettings(v).LoadScreenSet();
    if (v.ScrHave) {
        m_dm.OpenScreen();
        showDisplay(QStringLiteral(" 欢迎光临！"), QStringLiteral("0"));
    }
    DBEdit1->setFocus();
}

// Does nothing while no display is open, so callers need not ask first.
void TTM_BusinessDlgFrm::showDisplay(const QString& line1, const QString& line2) {
    const CommonVar& v = m_dm.vars();
    if (v.ScrHave && v.ScrOpened)
        m_dm.ShowScreen(line1, line2);
}

bool TTM_BusinessDlgFrm::param(const char* name) const { return paramInt(name) != 0; }

// Opens the parameter dataset if needed and reads the field anew on each call. An empty dataset or
// an exception gives 0, which param turns into false: a setting that cannot be read acts as
// switched off.
int TTM_BusinessDlgFrm::paramInt(const char* name) const {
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

// Works like paramInt for money values, with zero as the fallback.
Decimal TTM_BusinessDlgFrm::paramDec(const char* name) const {
    ClientDataSet* params = m_dm.SY_Params;
    try {
        if (!params->isActive())
            params->open();
        if (params->isEmpty())
            return Decimal();
        return TMainDM::toDecimal(params->fieldByName(QString::fromLatin1(name)).value());
    } catch (const std::exception&) {
        return Decimal();
    }
}

counter::Rules TTM_BusinessDlgFrm::rules() const {
    // The two values are assigned by position, so their order must match the members of
    // counter::Rules.
    return {paramInt("Adv_Oddment"), paramDec("TM_MinusAdv")};
}

// currentIndex is -1 while nothing is chosen; max turns that into 0, which is cash.
int TTM_BusinessDlgFrm::payKind() const { return std::max(0, cbPayKind->currentIndex()); }

void TTM_BusinessDlgFrm::refusal(const QString& text) { ShowHint(m_msg, text); }

// ---------------------------------------------------------------- lookup

int TTM_BusinessDlgFrm::fetch(const QString& cust, DataPacket& customer, DataPacket& months, DataPacket& sanitation,
                              bool* failed) {
    // One call carries three requests, for the customer, the month rows and the sanitation rows,
    // and out holds the answers in that order. The callers read the result as follows: below 1 is
    // not found, above 1 is queued, and 3 adds sanitation rows. failed separates a call that broke
    // off from a customer that does not exist.
    const auto statement = [&](const char* name) {
        return QVariantMap{{QStringLiteral("statement"), QString::fromLatin1(name)},
                           {QStringLiteral("params"), QVariantMap{{QStringLiteral("cust"), cust}}}};
    };
    const auto procedure = [&](const char* name) {
        return QVariantMap{{QStringLiteral("procedure"), QString::fromLatin1(name)},
                           {QStringLiteral("args"), QVariantList{cust}}};
    };
    // The number travels as a bound value, never inside a statement.
    const QVariant ws = param("WSToll") ? QVariant(procedure("TM_WsQueryDATA")) : QVariant(QVariantMap());
    QVariantList out;
    int result = -1;
    try {
        result = m_dm.callMethod(QStringLiteral("GetCustDatas"),
                                 {statement("CM_Files.counterLookup"), procedure("TM_QueryDATA"), ws}, &out)
                     .toInt();
    } catch (const ServerError& e) {
        // Server errors are shown here and turned into -1. Exceptions of other types are not
        // caught and go on to the caller.
        if (failed)
            *failed = true;
        ShowHintError(m_msg, e.message());
        return -1;
    }
    // value(i) yields an empty packet instead of failing when the answer holds fewer parts.
    customer = out.value(0).value<DataPacket>();
    months = out.value(1).value<DataPacket>();
    sanitation = result == 3 ? out.value(2).value<DataPacket>() : DataPacket();
    return result;
}

// Decides whether a fetched customer may be queued. Plain refusals come first and questions to the
// cashier last, so nobody is asked about a customer who would be turned away anyway. With a
// refusals list the reason is collected for one message at the end of a batch; without it the
// reason is shown at once.
bool TTM_BusinessDlgFrm::admit(const QString& cust, int result, const DataPacket& customer, const QString& shown,
                               QStringList* refusals) {
    const CommonVar& v = m_dm.vars();
    const auto refuse = [&](const QString& text) {
        if (refusals)
            *refusals << QStringLiteral("[") + cust + QStringLiteral("] ") + text;
        else
            refusal(text);
        return false;
    };
    // shown is the number as the cashier typed it, so the message names that one even if the
    // company code was put in front for the search.
    if (result < 1 || customer.rows.isEmpty())
        return refuse(QStringLiteral("未找到编号为：") + shown + QStringLiteral("的用户资料，请核对后重新输入!"));
    // The customer row is read by column position, here 1, 2, 6 and 7. A changed column order in
    // the CM_Files.counterLookup statement would test the wrong values.
    const Row& c = customer.rows.first();
    if (c.value(6).toString().trimmed() != v.CurCompCode.trimmed())
        return refuse(QStringLiteral("用户编号为：") + shown +
                      QStringLiteral("的用户不是本公司的，您没有权限编辑,请核对后重新输入!"));
    if (v.InvSpecialWindow && c.value(2).toInt() != v.InvWindowType)
        return refuse(QStringLiteral("本窗口是专用窗口，请到其它窗口缴费！"));
    // The mark may arrive as a number or as text, so an empty text, 0 and false in any case mean
    // no VAT. compare gives 0 for equal texts, hence a non-zero result means it is not "false".
    // The parameter stands before AskYesNo, and && spares the question where it is off.
    const QString isVat = c.value(7).toString().trimmed();
    if (!isVat.isEmpty() && isVat != QStringLiteral("0") && isVat.compare(QStringLiteral("false"), Qt::CaseInsensitive) &&
        param("TM_HintVAT") && !AskYesNo(m_msg, kHintCaption(), QStringLiteral("此用户打印增值税,是否在本窗口收费？")))
        return refuse(QStringLiteral("此用户打印增值税,未在本窗口收费"));
    if (c.value(1).toString().trimmed() != QStringLiteral("001") && param("TM_HintType") &&
        !AskYesNo(m_msg, kHintCaption(), QStringLiteral("此用户缴费方式非“营业厅缴费”,是否继续？")))
        return refuse(QStringLiteral("此用户缴费方式非“营业厅缴费”,未收费"));
    return true;
}

// Splits the menu into three ways: the number count dialog, the detail view of the current month
// row, and openCounterView for the remaining captions. A double click on a month row enters here
// too, with the caption of the detail view.
void TTM_BusinessDlgFrm::openCountEntry(const QString& entry) {
    if (entry == QStringLiteral("票据号码统计")) {
        TTM_BillNoCountDlgFrm count(m_dm, m_msg, this);
        m_msg.execDialog(count);
        return;
    }
    if (entry == QStringLiteral("查看水费明细")) {
        const int row = monthOfRow(cdsDetail->isActive() ? cdsDetail->currentRow() : -1);
        if (row < 0)
            return;
        TTM_WRLevelsDlgFrm levels(m_queue.months[row].fields, this);
        m_msg.execDialog(levels);
        return;
    }
    // A VAT number taken in the list moves the counter shown here.
    if (openCounterView(m_dm, m_msg, this, entry) && entry == QStringLiteral("增值税票明细"))
        GetInvNo();
}

// Takes a customer who has passed admit and is not yet queued. The index relies on add appending
// at the end. recalc must run before fillGrids, which copies the amounts into the grids.
void TTM_BusinessDlgFrm::queueCustomer(const DataPacket& customer, const DataPacket& months,
                                       const DataPacket& sanitation) {
    m_queue.add(customer, months, sanitation);
    const int index = int(m_queue.customers.size()) - 1;
    m_queue.recalc(index, rules(), payKind());
    m_current = index;
    fillGrids();
    showCurrent();
}

// Completes the typed number, tests for duplicates and other debts, then fetches, admits and
// queues. It is ignored during posting, since a customer added then would change the list being
// worked through.
void TTM_BusinessDlgFrm::lookup() {
    if (m_posting)
        return;
    const CommonVar& v = m_dm.vars();
    QString text = DBEdit1->text().trimmed();
    const QString shown = text;
    if (text.isEmpty()) {
        refusal(QStringLiteral("请输入用户编号!"));
        DBEdit1->setFocus();
        return;
    }
    // shortLen is the length without the company code: a CustIDLen of 10 and a CompLen of 3 give
    // 7. With DBVerType 9, seven characters get the company code in front. Fewer than seven open
    // the picker with the text as its search. Lengths 7 to 9 that were not completed are refused
    // further down.
    const int shortLen = v.CustIDLen - paramInt("CompLen");
    if (v.DBVerType == 9 && text.size() == shortLen) {
        text = v.CurCompCode.trimmed() + text;
    } else if (text.size() < shortLen) {
        TCustQueryDlgFrm picker(m_dm, m_msg, this);
        picker.MultiPick = 0;
        picker.dxEdit1->setText(text);
        // When runPicker is set, it takes the place of showing the dialog; both give a QDialog
        // result.
        const int r = runPicker ? runPicker(picker) : m_msg.execDialog(picker);
        if (r != QDialog::Accepted || !picker.cdsDetail->isActive() || picker.cdsDetail->isEmpty())
            return;
        text = picker.cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed();
        DBEdit1->setText(text);
    }
    if (text.size() < v.CustIDLen) {
        refusal(QStringLiteral("用户编号长度不够，请重新输入!"));
        DBEdit1->setFocus();
        return;
    }
    // An already queued customer is not fetched again; the focus moves to the tendered amount,
    // filled with the total. Since showCurrent leaves the number in the box, a second Enter after
    // a lookup leads straight to payment.
    if (const int q = m_queue.indexOf(text); q >= 0) {
        edTendered->setText(edPayedSum->text());
        edTendered->setFocus();
        return;
    }
    if (param("TM_HintOther") && m_dm.GetHaveOther(text)) {
        refusal(QStringLiteral("存在其它欠费，请先缴清其它欠费！"));
        return;
    }
    DataPacket customer, months, sanitation;
    const int result = fetch(text, customer, months, sanitation, nullptr);
    if (!admit(text, result, customer, shown, nullptr)) {
        DBEdit1->setFocus();
        return;
    }
    // A result of 1 passes admit but brings nothing to queue, so the window goes on showing what
    // it had.
    if (result > 1)
        queueCustomer(customer, months, sanitation);
    showDisplay(edPaid->text(), edDeal->text());
    DBEdit1->setFocus();
}

// Queues several customers and reports the skipped ones in a single message once the progress
// panel is gone. Unlike lookup, it takes the numbers as given and does not complete short ones.
void TTM_BusinessDlgFrm::LoadCustList(const QStringList& list) {
    if (list.isEmpty())
        return;
    QStringList refusals;
    {
        PleaseWait wait(this);
        gridQueue->setEnabled(false);
        gridMonths->setEnabled(false);
        for (int i = 0; i < list.size(); ++i) {
            const QString cust = list[i].trimmed();
            if (wait.panel())
                wait.panel()->Caption->setText(QStringLiteral(" 正在查询用户[") + cust +
                                               QStringLiteral("]欠费信息, 请稍等..."));
            // Counts the customers already dealt with: a list of four shows 0, 25, 50 and 75.
            wait.setPercent(i * 100 / int(list.size()));
            // Earlier entries are in m_queue by now, so a number that stands twice in the list is
            // not queued a second time.
            if (cust.isEmpty() || m_queue.indexOf(cust) >= 0)
                continue;
            // The same checks as a single lookup, each customer on its own:
            // a refusal or a failure skips that customer only.
            if (param("TM_HintOther") && m_dm.GetHaveOther(cust)) {
                refusals << QStringLiteral("[") + cust + QStringLiteral("] 存在其它欠费，请先缴清其它欠费！");
                continue;
            }
            // New packets for each customer, so rows of the previous one cannot be carried over.
            DataPacket customer, months, sanitation;
            bool failed = false;
            const int result = fetch(cust, customer, months, sanitation, &failed);
            if (failed) {
                refusals << QStringLiteral("[") + cust + QStringLiteral("] 查询失败");
                continue;
            }
            if (!admit(cust, result, customer, cust, &refusals))
                continue;
            if (result > 1)
                queueCustomer(customer, months, sanitation);
        }
        gridQueue->setEnabled(true);
        gridMonths->setEnabled(true);
    }
    if (!refusals.isEmpty())
        refusal(QStringLiteral("以下用户未加入收费:\n") + refusals.join(u'\n'));
    DBEdit1->setFocus();
}

void TTM_BusinessDlgFrm::ActCustQueryExecute() {
    TCustQueryDlgFrm picker(m_dm, m_msg, this);
    picker.MultiPick = 1;
    const QString typed = DBEdit1->text().trimmed();
    // A number already typed is searched before the picker is shown, so it opens with that search
    // done.
    if (!typed.isEmpty()) {
        picker.dxEdit1->setText(typed);
        picker.ActFast->trigger();
    }
    const int r = runPicker ? runPicker(picker) : m_msg.execDialog(picker);
    if (r != QDialog::Accepted)
        return;
    const QStringList picked = picker.PickedCustIDs;
    // A single pick goes through lookup and gets its messages at once; several go through
    // LoadCustList, which collects them. An accepted dialog without a pick ends up there with an
    // empty list and returns immediately.
    if (picked.size() == 1) {
        DBEdit1->setText(picked.first());
        lookup();
    } else {
        LoadCustList(picked);
    }
}

void TTM_BusinessDlgFrm::ActCancelOneExecute() {
    if (m_current < 0 || m_current >= m_queue.customers.size())
        return;
    m_queue.remove(m_queue.customers[m_current].custId);
    // The next customer moves up into the freed place. When the last one was removed the index
    // drops by one, so index 2 of three becomes min(2, 1) = 1, and an emptied queue gives -1.
    m_current = std::min(m_current, int(m_queue.customers.size()) - 1);
    fillGrids();
    showCurrent();
}

// Empties the queue without asking. It must not run during posting, because that loop works with
// references into m_queue.
void TTM_BusinessDlgFrm::actCancelExecute() {
    if (m_posting)
        return;
    m_queue.clear();
    m_current = -1;
    fillGrids();
    showCurrent();
    DBEdit1->clear();
    DBEdit1->setFocus();
    edTendered->setText(QStringLiteral("0.00"));
}

void TTM_BusinessDlgFrm::setCurrentCustomer(int index) {
    if (index < 0 || index >= m_queue.customers.size())
        return;
    // showCurrent must come before m_filling is set, because it resets the flag to false at its
    // end. In the other order the locate calls below would be taken for clicks of the user.
    m_current = index;
    showCurrent();
    // The month grid moves to the customer's first row, the queue to the customer.
    m_filling = true;
    const QString cust = m_queue.customers[index].custId;
    if (cdsDetail->isActive())
        cdsDetail->locate(QStringLiteral("CustID"), {cust});
    if (FDataSet->isActive())
        FDataSet->locate(QStringLiteral("CustID"), {cust});
    m_filling = false;
}

// ---------------------------------------------------------------- amounts

void TTM_BusinessDlgFrm::showCurrent() {
    // Writes the current customer into the boxes. Without one they are cleared, except DBEdit1, so
    // a number being typed survives. The handlers that change the queue finish by calling this,
    // which also brings totals and grids up to date through showTotals.
    m_filling = true;
    if (m_current >= 0 && m_current < m_queue.customers.size()) {
        const counter::QueueRow& q = m_queue.customers[m_current];
        DBEdit1->setText(q.custId.trimmed());
        edName->setText(q.custName);
        edAddress->setText(q.custAddress);
        edCycle->setText(q.cycleName);
        edLast->setText(money2(q.lastTotail));
        edDeal->setText(money2(q.dealTotail));
        edPaid->setText(money2(q.paiedTotail));
        edThisAdv->setText(money2(q.thisAdv));
        edCash->setText(money2(q.cashToatil));
        cbVAT->setChecked(q.isVat);
    } else {
        for (QLineEdit* e : {edName, edAddress, edCycle, edLast, edDeal, edPaid, edThisAdv, edCash})
            e->clear();
        cbVAT->setChecked(false);
    }
    m_filling = false;
    showTotals();
}

// Puts the tendered amount back to the queue's sum and the change back to zero whenever amounts
// are redrawn. An amount typed earlier is thus not held against a sum that has changed since.
void TTM_BusinessDlgFrm::showTotals() {
    edPayedSum->setText(money2(m_queue.payedSum()));
    edTendered->setText(money2(m_queue.payedSum()));
    edBankSum->setText(money2(m_queue.bankSum()));
    edChange->setText(QStringLiteral("0.00"));
    syncGrids();
}

// Rebuilds the datasets and the sanitation table from m_queue when customers come or go. For
// changed amounts and ticks in existing rows syncGrids is enough.
void TTM_BusinessDlgFrm::fillGrids() {
    m_filling = true;
    // The queue: one row per customer.
    DataPacket queue;
    for (const auto& [name, type] : {std::pair{"CustID", FieldType::String}, std::pair{"CustName", FieldType::String},
                                     std::pair{"PaiedTotail", FieldType::Decimal}}) {
        FieldDef f;
        f.name = QString::fromLatin1(name);
        f.type = type;
        queue.fields << f;
    }
    // Values stand in the order of the fields declared above: number, name, amount.
    for (const counter::QueueRow& q : m_queue.customers)
        queue.rows << Row{q.custId, q.custName, QVariant::fromValue(q.paiedTotail)};
    FDataSet->close();
    FDataSet->openFromPacket(queue);
    // Keeps the user from editing the queue; syncGrids lifts this for the moment of its own
    // writes.
    FDataSet->setReadOnly(true);
    // The month rows: every column the grid may show, the ticks and the
    // amounts of the queue.
    DataPacket months;
    months.fields = monthFields();
    for (const counter::MonthRow& m : m_queue.months) {
        // Field names may arrive in another case, so they are stored and looked up in lower case:
        // CUSTID fills the column CustID.
        QHash<QString, QVariant> byName;
        for (auto it = m.fields.cbegin(); it != m.fields.cend(); ++it)
            byName.insert(it.key().toLower(), it.value());
        Row row;
        for (const FieldDef& f : months.fields) {
            // The columns named here come from members of the month row, because ticks and amounts
            // can change after the lookup. The rest are copied from the fetched fields, and a name
            // not found there gives an empty cell.
            const QString name = f.name;
            if (name == QLatin1String("Selected"))
                row << m.selected;
            else if (name == QLatin1String("IsVAT"))
                row << m.isVat;
            else if (name == QLatin1String("VATTotail"))
                row << QVariant::fromValue(m.vatTotail);
            else if (name == QLatin1String("DealTotail"))
                row << QVariant::fromValue(m.due());
            else if (name == QLatin1String("WSTotail"))
                row << QVariant::fromValue(m.wsTotail);
            else if (name == QLatin1String("RecNo"))
                row << m.recNo;
            else
                row << typed(byName.value(name.toLower()), f.type);
        }
        months.rows << row;
    }
    cdsDetail->close();
    cdsDetail->openFromPacket(months);
    // The three columns left editable are those that monthRowChanged can carry back to the queue.
    // Another editable column would need a case there.
    for (const FieldDef& f : months.fields)
        if (f.name != QLatin1String("Selected") && f.name != QLatin1String("IsVAT") &&
            f.name != QLatin1String("VATTotail"))
            cdsDetail->setFieldReadOnly(f.name, true);
    gridSanitation->setRowCount(int(m_queue.sanitation.size()));
    for (int r = 0; r < m_queue.sanitation.size(); ++r) {
        const counter::SanitationRow& s = m_queue.sanitation[r];
        gridSanitation->setItem(r, 0, new QTableWidgetItem(s.meterNo));
        gridSanitation->setItem(r, 1, new QTableWidgetItem(QString::number(s.yearMonth)));
        gridSanitation->setItem(r, 2, new QTableWidgetItem(money2(s.wsTotail)));
        // A row folded into no month row is not collected now.
        gridSanitation->setItem(r, 3, new QTableWidgetItem(s.included ? QStringLiteral("是")
                                                                      : QStringLiteral("未包含")));
        gridSanitation->setItem(r, 4, new QTableWidgetItem(s.custId));
    }
    // Reopening the datasets has lost the cursor, so the current customer is located again. The
    // flag is released first, as setCurrentCustomer handles it on its own.
    m_filling = false;
    if (m_current >= 0 && m_current < m_queue.customers.size())
        setCurrentCustomer(m_current);
}

// Updates values in place instead of reopening the datasets, so the cursor stays where the cashier
// is working. It also puts a cell back when the queue has refused an edit, because it writes
// whatever the queue holds.
void TTM_BusinessDlgFrm::syncGrids() {
    if (!FDataSet->isActive() || !cdsDetail->isActive())
        return;
    // The former value is restored at the end, not simply false, so a caller that had set the flag
    // keeps its protection.
    const bool filling = m_filling;
    m_filling = true;
    const int paid = FDataSet->fieldIndex(QStringLiteral("PaiedTotail"));
    const int custCol = FDataSet->fieldIndex(QStringLiteral("CustID"));
    FDataSet->setReadOnly(false);
    for (int r = 0; r < FDataSet->recordCount(); ++r) {
        const int q = m_queue.indexOf(FDataSet->valueAt(r, custCol).toString());
        const QVariant v = QVariant::fromValue(q >= 0 ? m_queue.customers[q].paiedTotail : Decimal());
        if (FDataSet->valueAt(r, paid) != v)
            FDataSet->setValueAt(r, paid, v);
    }
    // These writes are not edits to be saved. Merging empties the change log, which would
    // otherwise grow with each recalculation.
    FDataSet->mergeChangeLog();
    FDataSet->setReadOnly(true);
    for (int r = 0; r < cdsDetail->recordCount(); ++r) {
        const int m = monthOfRow(r);
        if (m < 0)
            continue;
        const counter::MonthRow& month = m_queue.months[m];
        const std::pair<const char*, QVariant> values[] = {{"Selected", month.selected},
                                                           {"IsVAT", month.isVat},
                                                           {"VATTotail", QVariant::fromValue(month.vatTotail)},
                                                           {"DealTotail", QVariant::fromValue(month.due())}};
        for (const auto& [field, v] : values) {
            const int f = cdsDetail->fieldIndex(QString::fromLatin1(field));
            if (cdsDetail->valueAt(r, f) != v) {
                // DealTotail is locked for the user and is unlocked just for this write. Restoring
                // the state found here keeps the tick columns editable.
                const bool readOnly = cdsDetail->fieldInfo(f).readOnly;
                cdsDetail->setFieldReadOnly(QString::fromLatin1(field), false);
                cdsDetail->setValueAt(r, f, v);
                cdsDetail->setFieldReadOnly(QString::fromLatin1(field), readOnly);
            }
        }
    }
    cdsDetail->mergeChangeLog();
    m_filling = filling;
}

// Puts computed amounts in place of typed ones; paidTyped uses it to undo an entry it does not
// accept.
void TTM_BusinessDlgFrm::RecalcPayAmounts() {
    if (m_current < 0)
        return;
    m_queue.recalc(m_current, rules(), payKind());
    showCurrent();
}

// Commits the collected amount when edPaid loses focus. Unreadable or negative text is replaced by
// the computed amount without a message, while a value that checkTyped objects to is refused with
// its text.
void TTM_BusinessDlgFrm::paidTyped() {
    if (m_current < 0 || m_filling)
        return;
    counter::QueueRow& q = m_queue.customers[m_current];
    const auto typed = typedMoney(edPaid);
    if (!typed || *typed < Decimal()) {
        RecalcPayAmounts();
        return;
    }
    // Without this return, merely passing through the box would overwrite a split into cash and
    // non-cash that cashTyped has stored.
    if (*typed == q.paiedTotail)
        return;
    const QString message = counter::checkTyped(q.dealTotail, q.lastTotail, *typed, rules(), edPaid->text().trimmed());
    if (!message.isEmpty()) {
        refusal(message);
        RecalcPayAmounts();
        edPaid->setFocus();
        return;
    }
    q.paiedTotail = *typed;
    q.thisAdv = money::advanceSplit(q.lastTotail, q.dealTotail, *typed).thisAdv;
    // A new amount starts with an undivided split: 80.00 is 80.00 cash and 0 non-cash under kind
    // 0, and the reverse under the other kinds.
    q.cashToatil = payKind() == 0 ? q.paiedTotail : Decimal();
    q.bankTotail = payKind() == 0 ? Decimal() : q.paiedTotail;
    showCurrent();
    edTendered->setText(money2(q.paiedTotail));
}

void TTM_BusinessDlgFrm::cashTyped() {
    if (m_current < 0 || m_filling)
        return;
    counter::QueueRow& q = m_queue.customers[m_current];
    const auto typed = typedMoney(edCash);
    // The cash part lies within 0 .. the amount collected.
    if (!typed || *typed < Decimal() || *typed > q.paiedTotail) {
        refusal(QStringLiteral("现金金额必须在0和本期实收之间!"));
        edCash->setText(money2(q.cashToatil));
        return;
    }
    // The non-cash part is the remainder, so both parts add up to the amount collected: 100.00
    // collected with 30.00 typed leaves 70.00.
    q.cashToatil = *typed;
    q.bankTotail = q.paiedTotail - *typed;
    showCurrent();
}

// Shows the change without storing anything: 200.00 tendered against a sum of 163.50 gives 36.50.
// A shortfall appears as a negative number; refusing it is left to prePostChecks.
void TTM_BusinessDlgFrm::tenderedTyped() {
    if (m_queue.customers.isEmpty() || m_queue.months.isEmpty())
        return;
    const auto tendered = typedMoney(edTendered);
    if (!tendered)
        return;
    edChange->setText(money2(*tendered - m_queue.payedSum()));
}

// Moves the current customer's whole amount to cash or to non-cash, which discards a mixed split
// typed before. The index argument is not needed, since payKind reads the box.
void TTM_BusinessDlgFrm::payKindChanged(int) {
    if (m_current < 0)
        return;
    counter::QueueRow& q = m_queue.customers[m_current];
    q.cashToatil = payKind() == 0 ? q.paiedTotail : Decimal();
    q.bankTotail = payKind() == 0 ? Decimal() : q.paiedTotail;
    showCurrent();
}

void TTM_BusinessDlgFrm::SetAllVAT(bool on) {
    if (m_current < 0)
        return;
    counter::QueueRow& q = m_queue.customers[m_current];
    q.isVat = on;
    m_queue.setAllVat(QString(), on);
    for (int i = 0; i < m_queue.customers.size(); ++i)
        m_queue.recalc(i, rules(), payKind());
    showCurrent();
    // The company's VAT number and count.
    try {
        // If the number cannot be loaded, the boxes show the values still held in vars and the
        // tick stays as set; GetInvNo does the same.
        LoadVATNo(m_dm, m_dm.vars().CurCompCode);
    } catch (const std::exception&) {
    }
    edZZCurr->setText(QString::number(m_dm.vars().ZZInvCurr));
    edZZLeft->setText(QString::number(m_dm.vars().ZZInvLeft));
}

// Flips the rows first and recalculates each customer once afterwards, instead of once per row.
void TTM_BusinessDlgFrm::invertSelection() {
    for (int i = 0; i < m_queue.months.size(); ++i)
        m_queue.setSelected(i, !m_queue.months[i].selected);
    for (int i = 0; i < m_queue.customers.size(); ++i)
        m_queue.recalc(i, rules(), payKind());
    showCurrent();
}

// Recalculates the customer who owns the month row, who need not be the one shown. For an index
// out of range, months.value gives a default row rather than reading past the end.
void TTM_BusinessDlgFrm::tickCollect(int monthIndex, bool on) {
    m_queue.setSelected(monthIndex, on);
    const int q = m_queue.indexOf(m_queue.months.value(monthIndex).custId);
    if (q >= 0)
        m_queue.recalc(q, rules(), payKind());
    showCurrent();
}

// setVat can refuse and then returns the reason. Recalculation and redraw follow in either case,
// because the grid already shows the click and must be put back to what the queue holds.
void TTM_BusinessDlgFrm::tickVat(int monthIndex, bool on) {
    const QString message = m_queue.setVat(monthIndex, on);
    if (!message.isEmpty())
        refusal(message);
    const int q = m_queue.indexOf(m_queue.months.value(monthIndex).custId);
    if (q >= 0)
        m_queue.recalc(q, rules(), payKind());
    showCurrent();
}

void TTM_BusinessDlgFrm::typeVatAmount(int monthIndex, const QString& amount) {
    const auto x = Exact::parse(amount.trimmed());
    // Text that does not parse counts as zero before the queue judges it. After a refusal the
    // redraw below returns the cell to the stored amount.
    const QString message = m_queue.setVatAmount(monthIndex, x ? x->toDecimal() : Decimal());
    if (!message.isEmpty())
        refusal(message);
    const int q = m_queue.indexOf(m_queue.months.value(monthIndex).custId);
    if (q >= 0)
        m_queue.recalc(q, rules(), payKind());
    showCurrent();
}

// ---------------------------------------------------------------- numbers

void TTM_BusinessDlgFrm::GetInvNo() {
    // Reads the counters from the settings and shows them, which drops numbers typed but not
    // saved. waterShown may give nothing, and the water line then keeps its last content. Counts
    // that lowCount reports as low turn red.
    CommonVar& v = m_dm.vars();
    AppSettings(v).LoadInvNoSet();
    if (const auto shown = invno::waterShown(v)) {
        lbWater->setText(shown->label);
        edWRCurr->setText(QString::number(shown->current));
        edWRLeft->setText(QString::number(shown->left));
        edWRLeft->setStyleSheet(invno::lowCount(shown->left) ? QStringLiteral("color: red;") : QString());
    }
    edPRCurr->setText(QString::number(v.PRInvCurr));
    edPRLeft->setText(QString::number(v.PRInvLeft));
    edPRLeft->setStyleSheet(invno::lowCount(v.PRInvLeft) ? QStringLiteral("color: red;") : QString());
    edWSCurr->setText(QString::number(v.WSInvCurr));
    edWSLeft->setText(QString::number(v.WSInvLeft));
    try {
        LoadVATNo(m_dm, v.CurCompCode);
    } catch (const std::exception&) {
    }
    edZZCurr->setText(QString::number(v.ZZInvCurr));
    edZZLeft->setText(QString::number(v.ZZInvLeft));
    edZZLeft->setStyleSheet(invno::lowCount(v.ZZInvLeft) ? QStringLiteral("color: red;") : QString());
}

// Takes over the numbers when one of the three boxes loses focus, provided TM_InvMng is on. After
// a refusal GetInvNo brings the stored numbers back. After success they are saved before being
// read again; in the other order the reload would bring back the old ones.
void TTM_BusinessDlgFrm::SetInvNo() {
    if (!param("TM_InvMng"))
        return;
    CommonVar& v = m_dm.vars();
    invno::Typed t;
    // Text that is not a number becomes 0, and setInvNo decides whether that is acceptable.
    t.water = edWRCurr->text().trimmed().toInt();
    t.administrative = edPRCurr->text().trimmed().toInt();
    t.publicUtility = edWSCurr->text().trimmed().toInt();
    t.printWater = cbPrintWR->isChecked();
    t.printAdministrative = cbPrintPR->isChecked();
    t.printPublicUtility = cbPrintWS->isChecked();
    const QString message = invno::setInvNo(v, t);
    if (!message.isEmpty()) {
        refusal(message);
        GetInvNo();
        return;
    }
    AppSettings(v).SaveInvNoSet();
    GetInvNo();
}

// ---------------------------------------------------------------- posting

void TTM_BusinessDlgFrm::enableActions(bool on) {
    // Covers the actions that would start, empty or leave the queue in the middle of a run. A
    // disabled action does not react to its shortcut either, so F5 and Esc are covered as well.
    for (QAction* a : {actPost, actCancel, actClose, actCheckSummary, actSetUp, actCustQuery})
        a->setEnabled(on);
}

void TTM_BusinessDlgFrm::closeEvent(QCloseEvent* event) {
    // Never closed in the middle of a posting run (the close box included).
    if (m_posting) {
        // Ignoring the event keeps the window alive. Because of WA_DeleteOnClose, closing would
        // destroy the object while actPostExecute is still using it.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

// Stops at the first obstacle, with nothing posted so far. It expects GetInvNo to have run just
// before, since the remaining counts are taken from edWRLeft and from vars.
bool TTM_BusinessDlgFrm::prePostChecks() {
    CommonVar& v = m_dm.vars();
    if (m_current < 0 || m_queue.customers[m_current].custId.trimmed().isEmpty()) {
        refusal(QStringLiteral(" 用户编号不能为空！  "));
        DBEdit1->setFocus();
        return false;
    }
    if (payKind() != 0) {
        const QString kind = cbPayKind->currentText();
        if (!AskYesNo(m_msg, kHintCaption(),
                      QStringLiteral("您确认支付方式是选择:[") + kind + QStringLiteral("]吗？    \n\r如果是[") + kind +
                          QStringLiteral("],请按[是(Y)]按钮!   \n\r要进行修改支付方式,请点击[否(N)]按钮!   ")))
            return false;
    }
    if (param("TM_InvWR") && !cbPrintWR->isChecked() &&
        !AskYesNo(m_msg, kHintCaption(), QStringLiteral("  您确认不打印“水费发票”吗？   ")))
        return false;
    if (param("TM_InvPR") && !cbPrintPR->isChecked() &&
        !AskYesNo(m_msg, kHintCaption(), QStringLiteral("  您确认不打印“污水费发票”吗？   ")))
        return false;
    // The bills the queue needs, counted by the modes, against what is left.
    const int wMode = std::clamp(paramInt("TM_WCount"), 0, 2);
    const int pMode = std::clamp(paramInt("TM_PCount"), 0, 2);
    int water = 0, sewage = 0, sanitation = 0;
    for (const counter::QueueRow& q : m_queue.customers) {
        // Posting passes over customers without a ticked month, so they need no bills here.
        if (m_queue.recNoList(q.custId).isEmpty())
            continue;
        water += m_queue.billsNeeded(q.custId, wMode, false);
        sewage += m_queue.billsNeeded(q.custId, pMode, true);
        // Mode 2 needs one bill per customer, the other modes one per entry: "11;12;15" counts 3.
        // The empty list is ruled out beforehand, because splitting an empty text would still give
        // one part.
        if (!m_queue.sanitationList(q.custId).isEmpty())
            sanitation += pMode == 2 ? 1 : int(m_queue.sanitationList(q.custId).split(u';').size());
    }
    const bool receipts = v.InvBillType == 1;
    // VAT invoices (2) are numbered in their own list, advance receipts (3)
    // carry no number: only invoices and receipts count against a range.
    if (cbPrintWR->isChecked() && (v.InvBillType == 0 || receipts)) {
        // Read from the box that GetInvNo has filled, so the count tested is the one the operator
        // sees.
        const int left = edWRLeft->text().toInt();
        if (left < water) {
            refusal(QStringLiteral(" [水费发票]还剩：[") + QString::number(left) +
                    QStringLiteral("]张,票数不足,请取消部分用户！  "));
            return false;
        }
        // A current number of 0 is taken as not set up. A sufficient count alone would not reveal
        // that.
        if ((receipts ? v.WRBillCurr : v.WRInvCurr) == 0) {
            refusal(QStringLiteral(" 水费发票号码设置不正常，请重新设置！  "));
            return false;
        }
    }
    if (cbPrintPR->isChecked()) {
        if (v.PRInvLeft < sewage) {
            refusal(QStringLiteral(" [行政票据]还剩：[") + QString::number(v.PRInvLeft) +
                    QStringLiteral("]张，票数不足,请取消部分用户！  "));
            return false;
        }
        if (v.PRInvCurr == 0) {
            refusal(QStringLiteral(" 污水费发票号码设置不正常，请重新设置！  "));
            return false;
        }
    }
    if (cbPrintWS->isChecked() && v.WSInvLeft < sanitation) {
        refusal(QStringLiteral(" [公用事业票据]还剩：[") + QString::number(v.WSInvLeft) +
                QStringLiteral("]张，票数不足,请取消部分用户！  "));
        return false;
    }
    // Every customer is checked before any is posted.
    for (const counter::QueueRow& q : m_queue.customers) {
        if (m_queue.recNoList(q.custId).isEmpty())
            continue;
        // cashTyped tests the same range, but amounts also change through recalculation and
        // through a new payment kind, so the stored values are tested here once more.
        if (q.cashToatil < Decimal() || q.cashToatil > q.paiedTotail) {
            refusal(QStringLiteral("用户[") + q.custId + QStringLiteral("]的现金金额必须在0和本期实收之间!"));
            return false;
        }
        // The old balance plus the payment must cover the amount due. With a balance of 5.00 and
        // 50.00 due, a payment of 40.00 leaves -5.00 and is refused, while 45.00 leaves 0 and
        // passes.
        if (q.lastTotail + q.paiedTotail - q.dealTotail < Decimal()) {
            refusal(QStringLiteral("用户[") + q.custId + QStringLiteral("]:") +
                    QStringLiteral(" 前台收费不允许\"上期结余\"+\"实收金额\"小于\"应收金额\",请核对！  "));
            return false;
        }
    }
    // Cash tendered below the total is refused.
    Decimal cash;
    // The tendered money has to cover the cash part, not the whole sum: 100.00 collected with
    // 30.00 in cash needs 30.00. Without cash, an empty or unreadable box does no harm.
    for (const counter::QueueRow& q : m_queue.customers)
        cash += q.cashToatil;
    const auto tendered = typedMoney(edTendered);
    if (cash > Decimal() && (!tendered || *tendered < cash)) {
        refusal(QStringLiteral(" 缴来金额不能小于应收现金[") + money2(cash) + QStringLiteral("]！  "));
        edTendered->setFocus();
        return false;
    }
    // Works out the change again, because F5 does not move the focus out of the tendered box and
    // the question below quotes both boxes.
    tenderedTyped();
    return AskYesNo(m_msg, kHintCaption(),
                    QStringLiteral("  缴来金额：[") + edTendered->text().trimmed() + QStringLiteral("],找零：[") +
                        edChange->text().trimmed() + QStringLiteral("],是否确认收费？   "));
}

// Posts the queue one customer after another. A charge that fails is noted in notPosted and the
// run goes on with the next. The loop keeps a reference into m_queue, so the queue must not change
// before the loop is over.
void TTM_BusinessDlgFrm::actPostExecute() {
    if (m_posting || m_queue.customers.isEmpty() || !CheckPower(m_dm, kPostRight))
        return;
    // Brings back the stored numbers, so the checks count against them and not against text left
    // in the boxes.
    GetInvNo();
    if (!prePostChecks())
        return;
    posted.clear();
    notPosted.clear();
    CommonVar& v = m_dm.vars();
    const int wMode = std::clamp(paramInt("TM_WCount"), 0, 2);
    const int pMode = std::clamp(paramInt("TM_PCount"), 0, 2);
    // Besides closing and lookups, this flag stops the commits in eventFilter, so a box that loses
    // focus when the panel appears does not alter amounts in mid-run.
    m_posting = true;
    enableActions(false);
    bool printingStopped = false;
    QString unprintedFrom;
    {
        parts::Hourglass cursor;
        PleaseWait wait(this);
        const int total = int(m_queue.customers.size());
        for (int i = 0; i < total; ++i) {
            const counter::QueueRow& q = m_queue.customers[i];
            if (wait.panel())
                wait.panel()->Caption->setText(QStringLiteral(" 正在处理用户[") + q.custName +
                                               QStringLiteral("]收费信息, 请稍等..."));
            wait.setPercent((i + 1) * 100 / total);
            const QString rows = m_queue.recNoList(q.custId);
            if (rows.isEmpty())
                continue; // nothing ticked: skipped silently
            // Each charge gets an identifier of its own, made before the call and sent along with
            // it.
            const QString requestId = QUuid::createUuid().toString(QUuid::WithoutBraces);
            const QString chargeId = m_dm.TollRemitData(
                v.CurUserCode, v.LoginDate.toString(QStringLiteral("yyyy-MM-dd")), q.custId, rows, q.paiedTotail,
                payKind(), q.cashToatil, QStringLiteral("001"), QString(), m_queue.sanitationList(q.custId), requestId,
                m_queue.vatShares(q.custId));
            // The returned charge number is the sign of success. Without it no log entry and no
            // bills are made for this customer.
            if (chargeId.trimmed().isEmpty()) {
                notPosted << q.custId + QStringLiteral(":收费失败");
                continue;
            }
            posted << q.custId + u':' + chargeId;
            AddLog(m_dm, QString::fromLatin1(kLogCode),
                   QStringLiteral("确认收费,流水号:[") + chargeId + QStringLiteral("],用户编号:[") + q.custId +
                       QStringLiteral("],实收金额:[") + money2(q.paiedTotail) + u']');
            // Bills per switched-on kind; this customer's own success flag.
            bool made = false;
            const bool vat = !m_queue.vatShares(q.custId).isEmpty();
            if (cbPrintWR->isChecked()) {
                if (wait.panel())
                    wait.panel()->Caption->setText(QStringLiteral(" 正在生成:[") + q.custName +
                                                   QStringLiteral("]的水费票据 ！"));
                // The call stands to the left of ||, so it is made even when made is already true.
                // With the operands swapped, an earlier success would skip the remaining kinds of
                // bill.
                made = m_dm.SetInvDatas(chargeId, wMode, v.InvBillType, false, vat) || made;
            }
            if (cbPrintPR->isChecked())
                made = m_dm.SetInvDatas(chargeId, pMode, 4, false, false) || made;
            if (cbPrintWS->isChecked())
                made = m_dm.SetInvDatas(chargeId, pMode, 5, false, false) || made;
            // Once printing has stopped, later customers are still charged and their bills still
            // created; just the printing is left out.
            if (!made || printingStopped)
                continue;
            PrintBills(m_dm, chargeId);
            // Bills left unprinted (the range used up, the printer failed, a
            // number refused): no more printing in this run; the charges are
            // posted and their bills wait for the print-bills dialog.
            int unprinted = 0;
            for (const auto& [on, type, mode] : {std::tuple{cbPrintWR->isChecked(), v.InvBillType, wMode},
                                                 std::tuple{cbPrintPR->isChecked(), 4, pMode},
                                                 std::tuple{cbPrintWS->isChecked(), 5, pMode}}) {
                if (!on || type == 2 || type == 3)
                    continue;
                try {
                    // Asks after printing how many bills of this charge are still wanting; zero
                    // for the kinds checked means printing goes on. If the question itself fails
                    // it counts as one, so a doubtful case stops the printing.
                    unprinted += TMainDM::toInt(m_dm.procedureValue(QStringLiteral("TM_InvBillsNeeded"),
                                                                    {chargeId, mode, type, 0}));
                } catch (const ServerError&) {
                    unprinted += 1;
                }
            }
            if (unprinted > 0) {
                printingStopped = true;
                // Names the first customer with missing bills. It is set once, because no later
                // customer gets past the printingStopped test above.
                unprintedFrom = q.custId;
            }
        }
    }
    m_posting = false;
    enableActions(true);
    // The run's outcome: who was posted and who not.
    if (!notPosted.isEmpty() || printingStopped) {
        // A run without trouble ends without a message. Otherwise both lists are shown, so the
        // cashier can see whom to charge again and whom not.
        QStringList lines;
        if (printingStopped)
            lines << QStringLiteral("用户[") + unprintedFrom +
                         QStringLiteral("]的票据未能全部打印,其后的票据未打印,请检查票号设置和打印机后在\"打印票据\"中补打!");
        for (const QString& p : posted)
            lines << QStringLiteral("已收费: ") + p;
        for (const QString& p : notPosted)
            lines << QStringLiteral("未收费: ") + p;
        refusal(lines.join(u'\n'));
    }
    // The queue is emptied even if some customers failed. They have to be looked up again, which
    // also fetches their rows anew.
    m_queue.clear();
    m_current = -1;
    fillGrids();
    showCurrent();
    DBEdit1->clear();
    DBEdit1->setFocus();
    // The run may have used up numbers, so the counters are shown afresh.
    GetInvNo();
}

// ---------------------------------------------------------------- keys

bool TTM_BusinessDlgFrm::eventFilter(QObject* watched, QEvent* event) {
    // Returning true swallows the key. The keys listed below must be let through by name, because
    // their text is not a digit and the last test would stop them. That test also stops letters
    // and pasting with Ctrl+V.
    if (watched == DBEdit1 && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            lookup();
            return true;
        }
        if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Escape || key->key() == Qt::Key_F3 ||
            key->key() == Qt::Key_F5 || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Left ||
            key->key() == Qt::Key_Right || key->key() == Qt::Key_Delete)
            return false;
        // Digits only; a card reader types its number the same way.
        const QString t = key->text();
        return !(t.size() == 1 && t[0].isDigit());
    }
    if (watched == DBEdit1 && event->type() == QEvent::MouseButtonDblClick) {
        ActCustQueryExecute();
        return true;
    }
    // Marks the number box while it has the focus. The event is not swallowed, so the box still
    // gets its cursor.
    if (watched == DBEdit1 && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        DBEdit1->setStyleSheet(event->type() == QEvent::FocusIn ? QStringLiteral("background: #80FF80;") : QString());
    // Boxes are committed on leaving them and not at each keystroke, so a half-typed amount is not
    // judged. The event then goes on to the box itself.
    if (event->type() == QEvent::FocusOut && !m_posting) {
        if (watched == edPaid)
            paidTyped();
        else if (watched == edCash)
            cashTyped();
        else if (watched == edTendered)
            tenderedTyped();
        else if (watched == edWRCurr || watched == edPRCurr || watched == edWSCurr)
            SetInvNo();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace aq
