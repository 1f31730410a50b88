/*
 * Lists a company's posted charges by collector, customer and date range, and shows the rows
 * behind the charge under the cursor on detail tabs. The constructor builds the widgets and
 * actions; FormCreate then fills them from cached tables, user rights and company parameters.
 * query() refills cdsDetail, and scrolling in it makes loadDetails() fetch the detail tab in front
 * for currentChargeId(). The commands that change a charge check its state locally, ask through a
 * dialog, post through m_dm, log the change, then query again and return to the same row. Printing
 * works on the ticked rows instead of the current one.
 */
#include "MainFrm/counter/TM_HistoryFrm.h"

#include "MainFrm/counter/ChargeRowColumns.h"
#include "MainFrm/counter/TM_PrintInvDlgFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/TM_PrintComDlgFrm.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "MainFrm/pickers/CustQueryDlgFrm.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/money/Exact.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolBar>

namespace aq {

namespace {

// These tables are indexed by the numeric code stored in the row, so the order of the entries is
// part of their meaning and a new name belongs at the end. Their lengths are passed to named() by
// hand and have to change with them.
const char* const kBillKinds[] = {"正常收费", "被转未缴", "转未缴", "被红冲", "红冲记录", "退款冲正", "退款冲红"};
const char* const kHistoryPayKinds[] = {"现金", "转帐凭证", "银联POS"};
const char* const kBillTypes[] = {"水费发票", "水费收据", "增值税发票", "预付款票据", "行政事业发票", "共用事业发票", "其它票据"};

// Turns a code into its name, and falls back to the raw value when it is no number or outside
// 0..count-1. With the seven bill kinds, code 3 gives 被红冲, while code 9 is shown as "9" instead of
// reading past the table.
QString named(const char* const* names, int count, const QVariant& v) {
    bool ok = false;
    const int i = v.toInt(&ok);
    return ok && i >= 0 && i < count ? QString::fromUtf8(names[i]) : v.toString();
}

QLineEdit* readOnlyEdit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    return e;
}

// Fixes money at two places for the dialogs and the log, so that 12.5 reads 12.50 in both.
QString amountText(const QVariant& v) { return TMainDM::toDecimal(v).toString(2); }

} // namespace

// ---------------------------------------------------------------- the two dialogs

TTM_ConfirmDlgFrm::TTM_ConfirmDlgFrm(const CommonVar& vars, MessageSeam& messages, QWidget* parent)
    : TDlgComFrm(vars, parent), m_msg(messages) {
    setObjectName(QStringLiteral("TM_ConfirmDlgFrm"));
    setWindowTitle(QStringLiteral("转为未缴确认"));
    auto* form = new QFormLayout(content);
    edChargeID = readOnlyEdit(content, "edChargeID");
    edCustID = readOnlyEdit(content, "edCustID");
    edCustName = readOnlyEdit(content, "edCustName");
    edPaied = readOnlyEdit(content, "edPaied");
    mmReason = new QPlainTextEdit(content);
    mmReason->setObjectName(QStringLiteral("mmReason"));
    form->addRow(QStringLiteral("收费流水号"), edChargeID);
    form->addRow(QStringLiteral("用户编号"), edCustID);
    form->addRow(QStringLiteral("用户名称"), edCustName);
    form->addRow(QStringLiteral("收费总金额"), edPaied);
    form->addRow(QStringLiteral("原因说明"), mmReason);
    // Called last, once the content widget has its fields and layout.
    FormCreate();
}

// Whitespace alone does not count as a reason. Returning without the base accept() keeps the
// dialog open, so a caller that sees Accepted can rely on a non-blank text in mmReason.
void TTM_ConfirmDlgFrm::accept() {
    if (mmReason->toPlainText().trimmed().isEmpty()) {
        ShowHint(m_msg, QStringLiteral(" 请输入转为未缴的原因！  "));
        mmReason->setFocus();
        return;
    }
    TDlgComFrm::accept();
}

// The order of the payment kinds here is the code that gets stored: actEditExecute passes the
// chosen index straight to SetPayType and preselects the old kind by the same number.
TTM_PayTypeDlgFrm::TTM_PayTypeDlgFrm(const CommonVar& vars, MessageSeam& messages, QWidget* parent)
    : TDlgComFrm(vars, parent), m_msg(messages) {
    setObjectName(QStringLiteral("TM_PayTypeDlgFrm"));
    setWindowTitle(QStringLiteral("修改付款方式"));
    auto* form = new QFormLayout(content);
    edChargeID = readOnlyEdit(content, "edChargeID");
    edCustID = readOnlyEdit(content, "edCustID");
    edCustName = readOnlyEdit(content, "edCustName");
    edPaied = readOnlyEdit(content, "edPaied");
    cbPayKind = new QComboBox(content);
    cbPayKind->setObjectName(QStringLiteral("cbPayKind"));
    cbPayKind->addItems({QStringLiteral("现金"), QStringLiteral("转账凭证"), QStringLiteral("银联卡")});
    edCash = new QLineEdit(content);
    edCash->setObjectName(QStringLiteral("edCash"));
    form->addRow(QStringLiteral("收费流水号"), edChargeID);
    form->addRow(QStringLiteral("用户编号"), edCustID);
    form->addRow(QStringLiteral("用户名称"), edCustName);
    form->addRow(QStringLiteral("实收金额"), edPaied);
    form->addRow(QStringLiteral("付款方式"), cbPayKind);
    form->addRow(QStringLiteral("其中现金"), edCash);
    // Cash takes the whole amount; another kind none of it.
    connect(cbPayKind, &QComboBox::activated, this, [this](int index) {
        edCash->setText(index == 0 ? edPaied->text() : QStringLiteral("0.00"));
    });
    FormCreate();
}

// Accepts a cash part between zero and the amount paid, whichever side of zero the payment lies
// on. Both boxes are parsed as exact decimals, so the bounds are compared without binary rounding.
void TTM_PayTypeDlgFrm::accept() {
    const auto cash = Exact::parse(edCash->text().trimmed());
    const auto paid = Exact::parse(edPaied->text().trimmed());
    // Up to four decimal places pass: 12.3456 is accepted, 12.34567 is refused.
    if (!cash || cash->places() > 4) {
        ShowHint(m_msg, QStringLiteral("现金金额必须是有效的金额!"));
        edCash->setFocus();
        return;
    }
    // An amount paid that cannot be parsed counts as zero, which leaves 0 as the one cash value
    // accepted.
    const Exact p = paid.value_or(Exact());
    // The bounds swap for a charge paid back. Paid 50.00 gives 0 to 50.00; paid -30.00 gives
    // -30.00 to 0, so cash of -10.00 passes there and 10.00 does not.
    const Exact lo = p < Exact() ? p : Exact(), hi = p < Exact() ? Exact() : p;
    if (*cash < lo || hi < *cash) {
        ShowHint(m_msg, QStringLiteral("现金金额不能小于0或大于实收金额!"));
        edCash->setFocus();
        return;
    }
    TDlgComFrm::accept();
}

// ---------------------------------------------------------------- the history

TTM_HistoryFrm::TTM_HistoryFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("TM_HistoryFrm"));
    setWindowTitle(QStringLiteral("收费历史查询"));

    // The criteria strip above the list.
    auto* strip = new QWidget(Panel1);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(4, 2, 4, 2);
    cbCollector = new QComboBox(strip);
    cbCollector->setObjectName(QStringLiteral("cbCollector"));
    cbCollector->setEditable(true);
    cbCollector->setMinimumWidth(140);
    edCustID = new QLineEdit(strip);
    edCustID->setObjectName(QStringLiteral("edCustID"));
    edCustID->setMaxLength(10);
    // Routes the box's events through eventFilter(), which looks for the double click.
    edCustID->installEventFilter(this);
    deFrom = new QDateEdit(strip);
    deTo = new QDateEdit(strip);
    for (QDateEdit* d : {deFrom, deTo}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        // Both ends of the range start at the login date, or at the workstation's date when no
        // valid login date is set, so the first query covers one day.
        d->setDate(m_dm.vars().LoginDate.isValid() ? m_dm.vars().LoginDate : QDate::currentDate());
    }
    deFrom->setObjectName(QStringLiteral("deFrom"));
    deTo->setObjectName(QStringLiteral("deTo"));
    row->addWidget(new QLabel(QStringLiteral("收费员"), strip));
    row->addWidget(cbCollector);
    row->addWidget(new QLabel(QStringLiteral("用户编号"), strip));
    row->addWidget(edCustID);
    row->addWidget(new QLabel(QStringLiteral("收费日期"), strip));
    row->addWidget(deFrom);
    row->addWidget(new QLabel(QStringLiteral("到"), strip));
    row->addWidget(deTo);
    row->addStretch(1);
    if (auto* box = qobject_cast<QBoxLayout*>(Panel1->layout()))
        box->insertWidget(0, strip);
    connect(edCustID, &QLineEdit::returnPressed, this, [this] { query(); });

    // The charges.
    cdsDetail->addCalculatedField(QStringLiteral("BillKindName"), FieldType::String,
                                  [](const RecordRef& r) { return named(kBillKinds, 7, r.value(QStringLiteral("BillKind"))); },
                                  QStringLiteral("状态"));
    cdsDetail->addCalculatedField(QStringLiteral("PayKindName"), FieldType::String,
                                  [](const RecordRef& r) { return named(kHistoryPayKinds, 3, r.value(QStringLiteral("PayKind"))); },
                                  QStringLiteral("付款方式"));
    // Captures this rather than a copy of the map, because m_tolls is still empty here and is
    // filled in FormCreate. A code without an entry is shown as itself.
    cdsDetail->addCalculatedField(QStringLiteral("TollName"), FieldType::String,
                                  [this](const RecordRef& r) {
                                      const QString code = r.value(QStringLiteral("TollType")).toString().trimmed();
                                      return m_tolls.value(code, code);
                                  },
                                  QStringLiteral("缴费类型"));
    dxDBGrid1->setColumnVisible(0, true); // the ticks
    // BillKindName, PayKindName and TollName are the calculated fields defined above; the names
    // must match exactly for the columns to find them.
    const struct {
        const char* field;
        const char* caption;
        int width;
    } columns[] = {{"ChargeID", "流水号", 130},      {"ChargeDate", "收费日期", 130}, {"ChargeUser", "收费人", 60},
                   {"TollName", "缴费类型", 80},     {"PayKindName", "付款方式", 70}, {"BillKindName", "状态", 70},
                   {"InvCreated", "结帐", 40},       {"CustID", "用户编号", 90},     {"CustName", "用户名称", 110},
                   {"CustAddress", "用户地址", 140}, {"LastTotail", "上期结余", 70}, {"DealTotail", "本期应付", 70},
                   {"PaiedTotail", "实收金额", 70},  {"ThisAdv", "本期预付", 70},    {"ThisMinus", "本期冲减", 70},
                   {"BalanceTotail", "本期结余", 70}, {"CashTotail", "其中现金", 70}, {"BankTotail", "支票", 70},
                   {"PosTotail", "银联POS", 70},     {"sDesc", "备注", 160}};
    for (const auto& c : columns)
        dxDBGrid1->addColumn(QString::fromLatin1(c.field), QString::fromUtf8(c.caption), c.width);
    // The same field that locate() uses after a change to find the charge again.
    dxDBGrid1->setKeyField(QStringLiteral("ChargeID"));
    // The detail panel.
    pcDetails = new QTabWidget(Panel1);
    pcDetails->setObjectName(QStringLiteral("pcDetails"));
    // Takes the members by reference and sets them, adding one tab per call. The order of the
    // three calls fixes the tab numbers: 0 water, 1 sanitation, 2 bills. loadDetails(), FormCreate
    // and ActViewBillsExecute use these numbers directly.
    auto detailGrid = [&](ClientDataSet*& ds, DBGrid*& grid, const char* name, const QString& caption) {
        ds = new ClientDataSet(this);
        ds->setObjectName(QString::fromLatin1(name));
        grid = new DBGrid(pcDetails);
        grid->setObjectName(QStringLiteral("grd") + QString::fromLatin1(name));
        grid->setDataSet(ds);
        pcDetails->addTab(grid, caption);
    };
    detailGrid(cdsWater, grdWater, "dCom", QStringLiteral("水费记录"));
    detailGrid(cdsWs, grdWs, "dCom4", QStringLiteral("环卫费记录"));
    detailGrid(cdsBills, grdBills, "dTM_BillDetail", QStringLiteral("票据信息"));
    cdsBills->addCalculatedField(QStringLiteral("BillTypeName"), FieldType::String,
                                 [](const RecordRef& r) { return named(kBillTypes, 7, r.value(QStringLiteral("BillType"))); },
                                 QStringLiteral("票据类型"));
    // The water-fee rows as the batch charging shows charge rows: their
    // bands, the ten extra items each per aTollN under its aNameN.
    grdWater->setShowBands(true);
    // Adds a band and puts its columns under it through the band index that addBand returns. The
    // bands are added in the order of the calls below.
    const auto waterBand = [this](const QString& caption, const QList<std::pair<const char*, const char*>>& cols) {
        const int band = grdWater->addBand(caption);
        for (const auto& [f, c] : cols) {
            GridColumn col;
            col.fieldName = QString::fromLatin1(f);
            col.caption = QString::fromUtf8(c);
            col.width = 72;
            col.band = band;
            grdWater->addColumn(col);
        }
    };
    waterBand(QStringLiteral("状态"), {{"MeterNo", "水表编号"}, {"YearMonth", "年月"}});
    waterBand(QStringLiteral("用水数据"),
              {{"ThisDate", "本期日期"}, {"LastTon", "上期读数"}, {"ThisTon", "本期读数"}, {"AddTon", "追补水量"},
               {"CountTon", "水量"}});
    waterBand(QStringLiteral("水费"),
              {{"WRCode", "用水性质"}, {"WRTon", "水量"}, {"WRPrice", "单价"}, {"WRTotail", "水费"},
               {"WRLFTotail", "水费滞纳金"}, {"ForfeitTotail", "罚款"}, {"DerateTotail", "减免"}});
    waterBand(QStringLiteral("污水处理费"),
              {{"PRCode", "污水性质"}, {"PRTon", "水量"}, {"PRPrice", "单价"}, {"PRTotail", "污水费"},
               {"PRLFTotail", "污水滞纳金"}});
    // The extra items sit between the sewage band and the total. The index of their first band is
    // kept because FormCreate adapts these bands later, once the company's parameters are applied.
    m_firstItemBand = chargecols::addItemBands(*grdWater);
    waterBand(QStringLiteral("合计"), {{"SumTotail", "合计"}});
    const struct {
        DBGrid* grid;
        QList<std::pair<const char*, const char*>> cols;
    } tabs[] = {
        {grdWs,
         {{"MeterNo", "水表编号"}, {"YearMonth", "年月"}, {"WSTon1", "吨数"}, {"WSPrice1", "单价"}, {"WSTotail1", "金额1"},
          {"WSTon2", "户数"}, {"WSPrice2", "单价2"}, {"WSTotail2", "金额2"}, {"WSTotail", "环卫费"},
          {"WSLFTotail", "滞纳金"}, {"WSDesc", "备注"}}},
        {grdBills,
         {{"Printed", "已打印"}, {"Canceled", "作废"}, {"Added", "补打"}, {"Checked", "结账"}, {"BillTypeName", "票据类型"},
          {"BillNo", "票号"}, {"SumTotail", "金额"}, {"PrintDate", "打印日期"}, {"PrintUser", "打印人"},
          {"CheckedDate", "结账日期"}, {"CheckedUser", "结账人"}, {"BillDesc", "说明"}}}};
    for (const auto& t : tabs)
        for (const auto& [f, c] : t.cols)
            t.grid->addColumn(QString::fromLatin1(f), QString::fromUtf8(c), 80);
    if (auto* box = qobject_cast<QBoxLayout*>(Panel1->layout()))
        box->addWidget(pcDetails);
    // Connected after the tabs are in place: adding the first tab already emits currentChanged,
    // and loadDetails() reads actDetails, which is created further down.
    connect(pcDetails, &QTabWidget::currentChanged, this, [this] { loadDetails(); });
    // A double click on a bill opens that one bill by its RecNo, whereas ActViewBillsExecute
    // passes 0 as the record number. An empty list or a missing right makes the click do nothing.
    connect(grdBills->view(), &QAbstractItemView::doubleClicked, this, [this] {
        if (!cdsBills->isActive() || cdsBills->isEmpty() || !HavePower(m_dm, 5011001))
            return;
        if (viewBills)
            viewBills(currentChargeId(), cdsBills->fieldByName(QStringLiteral("RecNo")).asInteger());
    });

    // Actions.
    actDetails = new QAction(QStringLiteral("明细"), this);
    actDetails->setObjectName(QStringLiteral("actDetails"));
    actDetails->setCheckable(true);
    // Checked before the toggled handler is connected, so that construction does not start a
    // detail load.
    actDetails->setChecked(true);
    connect(actDetails, &QAction::toggled, this, [this](bool on) {
        pcDetails->setVisible(on);
        if (on)
            loadDetails();
    });
    ActCustQuery = new QAction(QStringLiteral("用户查询"), this);
    ActCustQuery->setShortcut(Qt::Key_F3);
    // With the widget context and the action added to edCustID, F3 opens the picker only while
    // that box has the focus.
    ActCustQuery->setShortcutContext(Qt::WidgetShortcut);
    edCustID->addAction(ActCustQuery);
    connect(ActCustQuery, &QAction::triggered, this, [this] { ActCustQueryExecute(); });
    ActViewBills = new QAction(QStringLiteral("查看票据"), this);
    // The Tag holds the same right number that the action's handler passes to CheckPower, so the
    // two have to be changed together.
    ActViewBills->setProperty("Tag", 5011001);
    ActReturn = new QAction(QStringLiteral("转为未缴"), this);
    ActReturn->setProperty("Tag", 5011002);
    ActPrintBill = new QAction(QStringLiteral("打印票据"), this);
    ActPrintBill->setProperty("Tag", 5001005);
    connect(ActViewBills, &QAction::triggered, this, [this] {
        if (CheckPower(m_dm, 5011001))
            ActViewBillsExecute();
    });
    connect(ActReturn, &QAction::triggered, this, [this] {
        if (CheckPower(m_dm, 5011002))
            ActReturnExecute();
    });
    connect(ActPrintBill, &QAction::triggered, this, [this] {
        if (CheckPower(m_dm, 5001005))
            ActPrintBillExecute();
    });
    actEdit->setText(QStringLiteral("修改"));
    actEdit->setToolTip(QStringLiteral("修改付款方式"));
    actEdit->setShortcut(QKeySequence(QStringLiteral("Ctrl+M")));
    actEdit->setProperty("Tag", 5011004);
    actNew->setVisible(false); // the inherited 预收 opens nothing here
    actDel->setVisible(false);
    ActSelectAll->setVisible(true);
    ActNoAll->setVisible(true);
    ToolBar4->addAction(actEdit);
    ToolBar4->addAction(actDetails);
    PopupMenu1->addSeparator();
    PopupMenu1->addActions({ActViewBills, ActReturn, ActPrintBill});

    // Viewing and printing go through callable members, which can be replaced or emptied; the
    // places that use them test them before the call. These are the defaults, opening the dialogs
    // modally through the message seam.
    viewBills = [this](const QString& chargeId, int recNo) {
        TTM_PrintComDlgFrm dlg(m_dm, m_msg, this);
        dlg.EditMode = QStringLiteral("Q");
        dlg.BillChargeID = chargeId;
        dlg.BillRecNo = recNo;
        m_msg.execDialog(dlg);
    };
    printBills = [this](const QList<std::tuple<QString, QString, bool>>& charges) {
        QList<PrintInvCharge> rows;
        for (const auto& [id, name, vat] : charges) {
            PrintInvCharge c;
            c.chargeId = id;
            c.custName = name;
            c.isVAT = vat;
            rows << c;
        }
        OpenPrintInvDlg(m_dm, m_msg, this, rows);
    };
}

// Fills what depends on the user and the company. The base class goes first, and the widgets and
// m_firstItemBand must already exist from the constructor.
void TTM_HistoryFrm::FormCreate() {
    TQueryFrm::FormCreate();
    // The collectors of the company; another collector's charges need 5011003.
    ClientDataSet tollers;
    custfiles::loadCacheFile(m_dm, tollers, custfiles::cacheName("V_Toller_", m_dm.vars().CurCompCode));
    // The blank first entry stands for no particular collector. If the cached list could not be
    // opened it is the only entry, and a code can still be typed where the box is enabled.
    cbCollector->clear();
    cbCollector->addItem(QString());
    if (tollers.isActive())
        for (tollers.first(); !tollers.eof(); tollers.next())
            cbCollector->addItem(tollers.fieldByName(QStringLiteral("suUserCode")).asString().trimmed() + u' ' +
                                     tollers.fieldByName(QStringLiteral("suUserName")).asString().trimmed(),
                                 tollers.fieldByName(QStringLiteral("suUserCode")).asString().trimmed());
    // An entry reads "code name", but query() sends the text of the box as the collector. On a
    // choice the text is therefore cut down to the code kept as item data: "A01 name" becomes
    // "A01".
    connect(cbCollector, &QComboBox::activated, this, [this](int i) {
        cbCollector->setEditText(cbCollector->itemData(i).toString());
    });
    // Without the right the box is locked to the user's own code. query() then takes the code from
    // the login and not from the box.
    const bool others = HavePower(m_dm, 5011003);
    cbCollector->setEnabled(others);
    if (!others)
        cbCollector->setEditText(m_dm.vars().CurUserCode);
    // The toll types' names.
    ClientDataSet tolls;
    custfiles::loadCacheFile(m_dm, tolls, QStringLiteral("TM_Toll.Dat"));
    if (tolls.isActive())
        for (tolls.first(); !tolls.eof(); tolls.next())
            m_tolls.insert(tolls.fieldByName(QStringLiteral("TollCode")).asString().trimmed(),
                           tolls.fieldByName(QStringLiteral("TollKinds")).asString().trimmed());
    // The sanitation tab only where sanitation fees are collected.
    const bool ws = m_dm.SY_Params && m_dm.SY_Params->isActive() &&
                    m_dm.SY_Params->fieldIndex(QStringLiteral("WSToll")) >= 0 &&
                    m_dm.SY_Params->fieldByName(QStringLiteral("WSToll")).asBoolean();
    pcDetails->setTabVisible(1, ws);
    // The water tab's decimals and extra items follow the company's parameters.
    chargecols::applyScales(*grdWater, m_dm);
    chargecols::applyItemBands(*grdWater, m_dm, m_firstItemBand);
}

void TTM_HistoryFrm::FormShow() {
    TQueryFrm::FormShow();
}

// Returning true consumes the double click, so the line edit does not also select a word; other
// events go on to the base class.
bool TTM_HistoryFrm::eventFilter(QObject* watched, QEvent* event) {
    // The customer picker by a double-click in the customer box.
    if (watched == edCustID && event->type() == QEvent::MouseButtonDblClick) {
        ActCustQueryExecute();
        return true;
    }
    return TQueryFrm::eventFilter(watched, event);
}

void TTM_HistoryFrm::dxDBGrid1CustomDrawCell(GridCellStyle& style) {
    TQueryFrm::dxDBGrid1CustomDrawCell(style);
    // A charge paid back shows in red.
    const int f = cdsDetail->fieldIndex(QStringLiteral("PaiedTotail"));
    if (f >= 0 && style.datasetRow >= 0 && TMainDM::toDecimal(cdsDetail->valueAt(style.datasetRow, f)) < Decimal())
        style.foreground = Qt::red;
}

// The user may act on a charge taken under the same code, or on another's with right 5011003.
// Unless exact is set, case and outer blanks are ignored, so "abc " matches "ABC".
bool TTM_HistoryFrm::mayHandle(const QString& collector, bool exact) const {
    const QString me = m_dm.vars().CurUserCode;
    const bool same = exact ? collector == me : collector.trimmed().toLower() == me.trimmed().toLower();
    return same || HavePower(m_dm, 5011003);
}

QString TTM_HistoryFrm::currentChargeId() const {
    if (!cdsDetail->isActive() || cdsDetail->isEmpty())
        return QString();
    return cdsDetail->fieldByName(QStringLiteral("ChargeID")).asString().trimmed();
}

// Reloads the list from the criteria strip and then the details. It closes the old rows first, so
// a call that fails leaves an empty list with its actions disabled, not the result of earlier
// criteria.
void TTM_HistoryFrm::query() {
    // An override cursor means some work is already under way; a second Enter or click is then
    // dropped instead of starting a nested query.
    if (QApplication::overrideCursor())
        return;
    parts::Hourglass cursor;
    PleaseWait wait(this, QStringLiteral(" 正在处理数据, 请稍等..."));
    const QString collector = cbCollector->isEnabled() ? cbCollector->currentText().trimmed() : m_dm.vars().CurUserCode;
    cdsDetail->close();
    cdsDetail->setFiltered(false);
    try {
        cdsDetail->openFromPacket(m_dm.connection()
                                      .callProcedure(QStringLiteral("TM_HistoryDetails"),
                                                     {m_dm.vars().CurCompCode, deFrom->date().toString(Qt::ISODate),
                                                      deTo->date().toString(Qt::ISODate), collector,
                                                      edCustID->text().trimmed()})
                                      .data);
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
    SetActionsEnabled(cdsDetail->isActive());
    loadDetails();
}

void TTM_HistoryFrm::actQueryExecute() { query(); }
void TTM_HistoryFrm::actRefreshExecute() { query(); }

// Details follow the cursor, so each move costs a server call for the tab in front. Code that
// walks the whole list should read by row index, as ActPrintBillExecute does.
void TTM_HistoryFrm::cdsDetailAfterScroll() {
    TQueryFrm::cdsDetailAfterScroll();
    loadDetails();
}

// Fetches the rows of the front tab only; the others are loaded when they are selected.
void TTM_HistoryFrm::loadDetails() {
    // The panel also counts as not visible while the window itself is hidden, so the load is
    // skipped only when the 明细 switch is off too.
    if (!pcDetails->isVisible() && !actDetails->isChecked())
        return;
    const QString id = currentChargeId();
    const int tab = pcDetails->currentIndex();
    ClientDataSet* target = tab == 0 ? cdsWater : tab == 1 ? cdsWs : cdsBills;
    // Closed before anything can fail or return, so that rows of the previous charge never stay
    // beside a new one or beside an empty list.
    target->close();
    if (id.isEmpty())
        return;
    try {
        DataPacket p;
        if (tab == 0)
            p = m_dm.connection()
                    .callProcedure(QStringLiteral("TM_DatasQuery"), {0, m_dm.vars().CurCompCode, 4, id})
                    .data;
        else if (tab == 1)
            p = m_dm.connection().callProcedure(QStringLiteral("TM_WsQueryDATA2"), {id}).data;
        else
            p = m_dm.connection().callProcedure(QStringLiteral("TM_QueryBillDetails2"), {id}).data;
        target->openFromPacket(p);
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

// Takes the picker's current row and queries at once, as Enter in the box would. Cancelling, or
// accepting with no rows, leaves the criteria alone.
void TTM_HistoryFrm::ActCustQueryExecute() {
    TCustQueryDlgFrm picker(m_dm, m_msg, this);
    if (m_msg.execDialog(picker) == QDialog::Accepted && picker.cdsDetail->isActive() && !picker.cdsDetail->isEmpty()) {
        edCustID->setText(picker.cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed());
        query();
    }
}

void TTM_HistoryFrm::dxDBGrid1DblClick() {
    if (CheckPower(m_dm, 5011001))
        ActViewBillsExecute();
}

// Finds out whether the charge has bills by switching to the bills tab, loading it and switching
// back; the viewer opens only if there are some.
void TTM_HistoryFrm::ActViewBillsExecute() {
    const QString id = currentChargeId();
    if (id.isEmpty())
        return;
    const int tab = pcDetails->currentIndex();
    pcDetails->setCurrentIndex(2);
    // Needed when the bills tab is already in front, since setCurrentIndex then emits no signal
    // and nothing would be loaded.
    loadDetails();
    const bool any = cdsBills->isActive() && !cdsBills->isEmpty();
    pcDetails->setCurrentIndex(tab);
    if (any && viewBills)
        viewBills(id, 0);
}

// Changes the payment kind and cash part of the current charge. The checks run from the busy
// cursor and the right to the collector and the settled flag, and the first that fails ends the
// command before the dialog opens.
void TTM_HistoryFrm::actEditExecute() {
    if (QApplication::overrideCursor() || !cdsDetail->isActive() || cdsDetail->isEmpty())
        return;
    if (!CheckPower(m_dm, 5011004))
        return;
    const QString user = cdsDetail->fieldByName(QStringLiteral("ChargeUser")).asString();
    if (!mayHandle(user, false)) {
        ShowHint(m_msg, QStringLiteral("收费员与当前操作员不同,不能操作!"));
        return;
    }
    if (cdsDetail->fieldByName(QStringLiteral("InvCreated")).asBoolean()) {
        ShowHint(m_msg, QStringLiteral("已经结账,不能再改付款方式!"));
        return;
    }
    // The number and the old values are copied out now, because the log needs them after the
    // change and query() closes the dataset they come from.
    const QString id = currentChargeId();
    const int oldKind = cdsDetail->fieldByName(QStringLiteral("PayKind")).asInteger();
    const QString oldCash = amountText(cdsDetail->fieldByName(QStringLiteral("CashTotail")).value());
    TTM_PayTypeDlgFrm dlg(m_dm.vars(), m_msg, this);
    dlg.edChargeID->setText(id);
    dlg.edCustID->setText(cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed());
    dlg.edCustName->setText(cdsDetail->fieldByName(QStringLiteral("CustName")).asString().trimmed());
    dlg.edPaied->setText(amountText(cdsDetail->fieldByName(QStringLiteral("PaiedTotail")).value()));
    // A stored kind outside 0 to 2 is preselected as cash, and the log names it the same way.
    dlg.cbPayKind->setCurrentIndex(oldKind >= 0 && oldKind <= 2 ? oldKind : 0);
    dlg.edCash->setText(oldCash);
    if (m_msg.execDialog(dlg) != QDialog::Accepted)
        return;
    // The dialog's accept() has already parsed this text and checked it against the amount paid.
    const Decimal cash = Decimal::fromString(dlg.edCash->text().trimmed());
    // A refused change stops here, with no log entry and no reload.
    if (!m_dm.SetPayType(id, dlg.cbPayKind->currentIndex(), cash))
        return;
    const char* const oldNames[] = {"现金", "转账凭证", "银联POS"};
    AddLog(m_dm, QStringLiteral("0"),
           QStringLiteral("修改付款方式,流水号:[%1]原付款方式：[%2]，新付款方式：[%3],原现金：[%4],新现金：[%5]")
               .arg(id, QString::fromUtf8(oldKind >= 0 && oldKind <= 2 ? oldNames[oldKind] : oldNames[0]),
                    dlg.cbPayKind->currentText(), oldCash, dlg.edCash->text().trimmed()));
    query();
    // The reload loses the position, so the charge is looked up again by its number.
    cdsDetail->locate(QStringLiteral("ChargeID"), {id});
}

// Turns a paid charge back to unpaid. The tests on the row come before those that ask m_dm, and
// the user is asked for a reason only once all of them have passed.
void TTM_HistoryFrm::ActReturnExecute() {
    if (!cdsDetail->isActive() || cdsDetail->isEmpty()) {
        ShowHint(m_msg, QStringLiteral(" 数据集为空，不能操作！  "));
        return;
    }
    if (!mayHandle(cdsDetail->fieldByName(QStringLiteral("ChargeUser")).asString(), false)) {
        ShowHint(m_msg, QStringLiteral(" 收费员与操作员不是同一人，且您无权限管理他人收费记录，不能进行此功能！  "));
        return;
    }
    // Kind 0 is 正常收费; charges already reversed, transferred or refunded carry another number and
    // are refused.
    if (cdsDetail->fieldByName(QStringLiteral("BillKind")).asInteger() != 0) {
        ShowHint(m_msg, QStringLiteral(" 非正常收费记录不能转为未缴！  "));
        return;
    }
    const QString id = currentChargeId();
    // The row's own flag is tested first, so GetBillIsCheck is not called when the row already
    // says the charge is settled.
    if (cdsDetail->fieldByName(QStringLiteral("InvCreated")).asBoolean() || m_dm.GetBillIsCheck(id)) {
        ShowHint(m_msg, QStringLiteral(" 此收费记录产生的发票都已结账，不能转为未缴！  "));
        return;
    }
    if (m_dm.GetDataIsReturn(id)) {
        ShowHint(m_msg, QStringLiteral(" 水费数据未收费或已转为历史数据，不能转为未缴！  "));
        return;
    }
    TTM_ConfirmDlgFrm dlg(m_dm.vars(), m_msg, this);
    dlg.edChargeID->setText(id);
    dlg.edCustID->setText(cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed());
    dlg.edCustName->setText(cdsDetail->fieldByName(QStringLiteral("CustName")).asString().trimmed());
    const QString paid = amountText(cdsDetail->fieldByName(QStringLiteral("PaiedTotail")).value());
    dlg.edPaied->setText(paid);
    if (m_msg.execDialog(dlg) != QDialog::Accepted)
        return;
    // The reason goes to the server as typed (bound, never part of a statement).
    if (m_dm.SetUnPay(id, dlg.mmReason->toPlainText(), QStringLiteral("0")).isEmpty())
        return;
    AddLog(m_dm, QStringLiteral("5011002"), QStringLiteral("转为未交费状态,流水号:[%1]金额：[%2]").arg(id, paid));
    // The list shows the charge's new state at once.
    query();
    cdsDetail->locate(QStringLiteral("ChargeID"), {id});
}

// Ticks or unticks the current row. The value is set between edit() and post(), and an empty list
// is left alone because it has no row to edit.
void TTM_HistoryFrm::tickCurrent(bool on) {
    if (!cdsDetail->isActive() || cdsDetail->isEmpty())
        return;
    cdsDetail->edit();
    cdsDetail->fieldByName(QStringLiteral("Selected")).setValue(on);
    cdsDetail->post();
}

// Collects number, customer name and VAT flag of the ticked charges. Rows are read by index, so
// the cursor stays put and no details are loaded on the way. Ticked rows with a blank charge
// number are left out: three ticks, one of them blank, give two entries.
void TTM_HistoryFrm::ActPrintBillExecute() {
    QList<std::tuple<QString, QString, bool>> charges;
    if (cdsDetail->isActive()) {
        const int tick = cdsDetail->fieldIndex(QStringLiteral("Selected"));
        const int id = cdsDetail->fieldIndex(QStringLiteral("ChargeID"));
        const int name = cdsDetail->fieldIndex(QStringLiteral("CustName"));
        const int cust = cdsDetail->fieldIndex(QStringLiteral("CustID"));
        for (int r = 0; r < cdsDetail->recordCount(); ++r)
            if (TMainDM::toBool(cdsDetail->valueAt(r, tick)) && !cdsDetail->valueAt(r, id).toString().trimmed().isEmpty())
                charges.append({cdsDetail->valueAt(r, id).toString().trimmed(), cdsDetail->valueAt(r, name).toString().trimmed(),
                                m_dm.GetCustIsVAT(cdsDetail->valueAt(r, cust).toString().trimmed())});
    }
    // Reached both when nothing has been queried and when nothing is ticked, which is why the
    // message mentions both steps.
    if (charges.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请查询历史记录，并选择要打印的记录！"));
        return;
    }
    if (printBills)
        printBills(charges);
}

} // namespace aq
