/*
 * Shows the rows that CH_QueryDATA returns for one customer number in a banded grid and hands back
 * the RecNo values of the picked ones. The constructor builds the grid, and FormShow then fits
 * decimals, visible bands and captions to the company's parameters. Query replaces the rows of
 * cdsDetail through loadArrears, and each change of the current row refills the name and address
 * boxes. BitBtn1Click turns the ticks, or the current row, into PickedRecNos and accepts the
 * dialog only when something was picked.
 */
#include "MainFrm/charges/TCH_WRQueryDlgFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "MainFrm/Common/FormSupport.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>

namespace aq {

using custfiles::param;
using custfiles::paramText;

namespace {

// Holds plain literal pointers, which live as long as the program. Field names are read as Latin-1
// and labels as UTF-8.
struct Col {
    const char* field;
    const char* label;
};
struct Band {
    QString caption;
    QList<Col> columns;
};

// The bands of the grid; bands 5 to 14 are the ten additional items.
QList<Band> bands() {
    // These five bands take the indexes 0 to 4. The function applyParams reaches the additional
    // items by position, as 4 + n, so a band inserted here would shift them.
    QList<Band> b = {
        {QStringLiteral("状态"), {{"Selected", "选择"}, {"RecNo", "记录号"}, {"MeterNo", "水表号"}, {"YearMonth", "年月"}}},
        {QStringLiteral("基本信息"), {{"FullName", "用户名称"}, {"Address", "用户地址"}, {"Phone", "电话"}}},
        {QStringLiteral("抄表记录"),
         {{"LastTon", "上期行度"}, {"ThisTon", "本期行度"}, {"ThisDate", "抄表日期"}, {"AddTon", "追补水量"},
          {"CountTon", "应收水量"}}},
        {QStringLiteral("水费"), {{"WRTon", "数量"}, {"WRPrice", "单价"}, {"WRTotail", "金额"}, {"WRLFTotail", "滞纳金"}}},
        {QStringLiteral("污水费"), {{"PRPrice", "单价"}, {"PRTotail", "金额"}, {"PRLFTotail", "滞纳金"}}},
    };
    // The quantity fields change their name pattern at the fifth item, from ARTon to ARQty, so the
    // names are listed and not built from the number.
    static const char* const qty[] = {"ARTon1", "ARTon2", "ARTon3", "ARTon4", "ARQty5",
                                      "ARQty6", "ARQty7", "ARQty8", "ARQty9", "ARQty10"};
    static const char* const price[] = {"ARPrice1", "ARPrice2", "ARPrice3", "ARPrice4", "ARPrice5",
                                        "ARPrice6", "ARPrice7", "ARPrice8", "ARPrice9", "ARPrice10"};
    static const char* const amount[] = {"ARTotail1", "ARTotail2", "ARTotail3", "ARTotail4", "ARTotail5",
                                         "ARTotail6", "ARTotail7", "ARTotail8", "ARTotail9", "ARTotail10"};
    // For example i = 4 gives the band 附加费5 with ARQty5, ARPrice5 and ARTotail5, at index 9.
    for (int i = 0; i < 10; ++i)
        b.append(Band{QStringLiteral("附加费%1").arg(i + 1), {{qty[i], "数量"}, {price[i], "单价"}, {amount[i], "金额"}}});
    b.append(Band{QStringLiteral("合计"), {{"SumTotail", "金额"}, {"LFDate", "截止日期"}, {"LFDays", "滞纳天数"}}});
    return b;
}

// Turns a number of decimals into a display format: 0 gives "0", 2 gives "0.00", and 7 is cut to 5
// and gives "0.00000". A negative number counts as 0.
QString decimals(int places) {
    places = std::clamp(places, 0, 5);
    return places == 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(places, u'0');
}

} // namespace

TCH_WRQueryDlgFrm::TCH_WRQueryDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TDlgQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("CH_WRQueryDlgFrm"));
    setWindowTitle(QStringLiteral("欠费查询"));
    if (Label11)
        Label11->setText(QStringLiteral("请输入用户编号，并回车查询欠费信息..."));
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));

    // The number box and the customer's name and address above the grid.
    auto* head = new QFrame(this);
    auto* grid = new QGridLayout(head);
    edCustID = new QLineEdit(head);
    edCustID->setObjectName(QStringLiteral("edCustID"));
    edCustID->installEventFilter(this);
    edFullName = new QLineEdit(head);
    edFullName->setObjectName(QStringLiteral("edFullName"));
    edFullName->setToolTip(QStringLiteral("显示用户开票名称"));
    edAddress = new QLineEdit(head);
    edAddress->setObjectName(QStringLiteral("edAddress"));
    edAddress->setToolTip(QStringLiteral("显示用户地址"));
    for (QLineEdit* e : {edFullName, edAddress})
        e->setReadOnly(true);
    grid->addWidget(new QLabel(QStringLiteral("用户编号"), head), 0, 0);
    grid->addWidget(edCustID, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("用户名称"), head), 0, 2);
    grid->addWidget(edFullName, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("用户地址"), head), 0, 4);
    grid->addWidget(edAddress, 0, 5);
    grid->setColumnStretch(3, 1);
    grid->setColumnStretch(5, 2);
    // The grid is taken out and added again because addWidget appends at the end; this puts the
    // number box and the names above it.
    if (QLayout* body = Panel1->layout()) {
        body->removeWidget(dxDBGrid1);
        body->addWidget(head);
        body->addWidget(dxDBGrid1);
    }

    ActQuery = new QAction(QStringLiteral("查询"), this);
    ActQuery->setObjectName(QStringLiteral("ActQuery"));
    connect(ActQuery, &QAction::triggered, this, [this] { Query(); });
    ToolBar4->addAction(ActQuery);
    actQuery->setVisible(false); // the list's find dialog: 查询 here is the customer's query
    ActSelectAll->setVisible(true);
    ActNoAll->setVisible(true);

    // The grid's bands and columns; the tick column is the base's.
    dxDBGrid1->setShowBands(true);
    const QList<Band> list = bands();
    for (int b = 0; b < list.size(); ++b) {
        dxDBGrid1->addBand(list[b].caption);
        for (const Col& c : list[b].columns) {
            const QString field = QString::fromLatin1(c.field);
            // A column that the base class has already created is moved into its band and shown.
            // Adding it again would give the grid the same field twice.
            const int existing = dxDBGrid1->columnByField(field);
            if (existing >= 0) {
                dxDBGrid1->setColumnBand(existing, b);
                dxDBGrid1->setColumnVisible(existing, true);
                continue;
            }
            // Each column arrives in its band, so a band keeps its columns' order.
            GridColumn col;
            col.fieldName = field;
            col.caption = QString::fromUtf8(c.label);
            col.width = field == QLatin1String("Address") ? 160 : 72;
            col.band = b;
            dxDBGrid1->addColumn(col);
        }
    }
    dxDBGrid1->setShowFooter(true);
    dxDBGrid1->setColumnFooter(dxDBGrid1->columnByField(QStringLiteral("SumTotail")), SummaryKind::Sum);

    // Drops the connections from this button to this window made before, so that a click runs only
    // BitBtn1Click. It has to come before the connect below, which it would otherwise remove as
    // well.
    disconnect(BitBtn1, &QPushButton::clicked, this, nullptr);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    // Name and address follow the current row and are emptied when the list is closed or has no
    // rows, so they do not go on showing the previous customer.
    connect(cdsDetail, &ClientDataSet::currentChanged, this, [this] {
        const bool row = cdsDetail->isActive() && !cdsDetail->isEmpty();
        edFullName->setText(row ? cdsDetail->fieldByName(QStringLiteral("FullName")).asString().trimmed() : QString());
        edAddress->setText(row ? cdsDetail->fieldByName(QStringLiteral("Address")).asString().trimmed() : QString());
    });
}

void TCH_WRQueryDlgFrm::FormShow() {
    TDlgQueryFrm::FormShow();
    applyParams();
}

void TCH_WRQueryDlgFrm::applyParams() {
    // Decimals of the amounts and prices, and the bands of the additional
    // items the company uses, under their names.
    const std::pair<const char*, const char*> scales[] = {
        {"WRPrice", "wPriceScale"}, {"WRTotail", "wTotalScale"}, {"SumTotail", "wTotalScale"},
        {"PRPrice", "pPriceScale"}, {"PRTotail", "pTotalScale"}};
    for (const auto& [field, scale] : scales)
        dxDBGrid1->setColumnDisplayFormat(dxDBGrid1->columnByField(QString::fromLatin1(field)), decimals(param(dm(), scale)));
    // Only the first four additional items get a format from parameters; the prices and amounts of
    // items 5 to 10 keep the grid's own.
    for (int i = 1; i <= 4; ++i) {
        dxDBGrid1->setColumnDisplayFormat(dxDBGrid1->columnByField(QStringLiteral("ARPrice%1").arg(i)),
                                          decimals(param(dm(), QStringLiteral("aPriceScale%1").arg(i).toLatin1().constData())));
        dxDBGrid1->setColumnDisplayFormat(dxDBGrid1->columnByField(QStringLiteral("ARTotail%1").arg(i)),
                                          decimals(param(dm(), QStringLiteral("aTotalScale%1").arg(i).toLatin1().constData())));
    }
    // Item n sits in band 4 + n, so item 1 is band 5 and item 10 is band 14. The value aToll of 0
    // hides the band, and a blank aName leaves its caption as it is.
    for (int n = 1; n <= 10; ++n) {
        GridBand b = dxDBGrid1->band(4 + n);
        b.visible = param(dm(), QStringLiteral("aToll%1").arg(n).toLatin1().constData()) != 0;
        const QString name = paramText(dm(), QStringLiteral("aName%1").arg(n).toLatin1().constData()).trimmed();
        if (!name.isEmpty())
            b.caption = name;
        dxDBGrid1->setBand(4 + n, b);
    }
}

// The flag m_querying guards against a call that arrives while the first is still running, so each
// way out after it is set must clear it again.
bool TCH_WRQueryDlgFrm::Query() {
    if (m_querying)
        return false; // a second Enter while the first query runs does nothing
    m_querying = true;
    parts::Hourglass cursor;
    ++m_queries;
    // The old rows go before the server is asked, so a failed query cannot leave another
    // customer's rows open for picking.
    cdsDetail->close();
    // A filter left over from earlier use would hide some of the new rows.
    cdsDetail->setFiltered(false);
    bool ok = false;
    try {
        dxDBGrid1->setUpdatesEnabled(false);
        loadArrears(dm(), edCustID->text().trimmed(), *cdsDetail);
        cdsDetail->first();
        dxDBGrid1->setUpdatesEnabled(true);
        ok = true;
    } catch (const ConnectionLost&) {
        // The caller deals with a lost connection. Without clearing the flag first, each later
        // query would stop at the guard and return false.
        m_querying = false;
        throw;
    } catch (const std::exception& e) {
        // Shown, not swallowed: the operator learns why the list is empty.
        dxDBGrid1->setUpdatesEnabled(true);
        cdsDetail->close();
        ShowHintError(messages(), QStringLiteral("错误原因：") + exceptionText(e));
    }
    m_querying = false;
    return ok;
}

// The server is called before `rows` is closed, so when the call throws, the caller's data set is
// still as it was. The number is trimmed here too, since callers other than Query may pass it as
// typed.
void TCH_WRQueryDlgFrm::loadArrears(TMainDM& dm, const QString& custId, ClientDataSet& rows) {
    const DataPacket packet = dm.connection().callProcedure(QStringLiteral("CH_QueryDATA"), {custId.trimmed()}).data;
    rows.close();
    rows.openFromPacket(packet);
}

void TCH_WRQueryDlgFrm::BitBtn1Click() {
    QStringList picked;
    if (cdsDetail->isActive() && !cdsDetail->isEmpty()) {
        // Settles a row that is still being edited, so that a tick set just before the click is
        // counted.
        cdsDetail->checkBrowseMode();
        const int recNo = cdsDetail->fieldIndex(QStringLiteral("RecNo"));
        if (MultiPick) {
            const int sel = cdsDetail->fieldIndex(QStringLiteral("Selected"));
            // Reads by row index in list order and leaves the current row alone.
            for (int r = 0; r < cdsDetail->recordCount(); ++r)
                if (cdsDetail->valueAt(r, sel).toBool())
                    picked << cdsDetail->valueAt(r, recNo).toString().trimmed();
        } else {
            // In single mode the ticks do not matter; the row under the cursor is taken.
            picked << cdsDetail->valueAt(cdsDetail->currentRow(), recNo).toString().trimmed();
        }
    }
    // Drops rows without a RecNo, which would otherwise leave gaps between the commas. Ticks on
    // 101 and 230 give "101,230".
    picked.removeAll(QString());
    PickedRecNos = picked.join(u',');
    if (PickedRecNos.isEmpty()) {
        ShowHint(messages(), QStringLiteral(" 未选择任何欠费记录！  "));
        // The dialog stays open, so the operator can tick a row or cancel.
        return;
    }
    accept();
}

bool TCH_WRQueryDlgFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edCustID && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Query();
            // The key is consumed here. Passed on, Enter would reach the dialog, where Qt presses
            // the default button. Key_Enter is the one on the number pad.
            return true;
        }
    }
    return TDlgQueryFrm::eventFilter(watched, event);
}

} // namespace aq
