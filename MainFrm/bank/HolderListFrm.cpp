/*
 * Builds a list window from a descriptor: the main grid, a tab of detail pages below it and the
 * commands on the current row. An heir's query command calls openList, which fills cdsDetail from
 * a report procedure and then has showDetails read the visible page. Moving the cursor or changing
 * the tab runs showDetails again, so hidden pages are not read in advance. Long jobs go through
 * workThrough, whose busy flag keeps openList from replacing the rows in the meantime.
 */
#include "MainFrm/bank/HolderListFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/TM_PrintComDlgFrm.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/bank/BankRunParts.h"
#include "MainFrm/pickers/CustQueryDlgFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QDateEdit>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <cmath>

namespace aq {

namespace {

// The list's columns: the row count under `countField`, sums under the
// amounts due and paid, the out and in dates as yyyy-mm-dd, rows keyed by RecNo.
void listColumns(DBGrid* grid, const THolderListFrm::Columns& columns, const char* countField) {
    for (const auto& [field, title] : columns) {
        const int c = grid->addColumn(QString::fromLatin1(field), QString::fromUtf8(title), 90);
        // The QByteArray makes this a comparison of the text; two const char pointers would
        // compare addresses.
        if (QByteArray(field) == countField)
            grid->setColumnFooter(c, SummaryKind::Count, QStringLiteral("共:#0 条"));
        if (QByteArray(field) == "SumTotail" || QByteArray(field) == "PaiedTotail")
            grid->setColumnFooter(c, SummaryKind::Sum, QStringLiteral("0.00"));
    }
    for (const char* date : {"OutDate", "InDate"})
        grid->setColumnDisplayFormat(grid->columnByField(QString::fromLatin1(date)), QStringLiteral("yyyy-mm-dd"));
    grid->setShowFooter(true);
    grid->setKeyField(QStringLiteral("RecNo"));
}

} // namespace

// The descriptor needs at least one detail page, as the last one is wired up as the bills page.
// Panel1 must already have a vertical box layout, because the casts here do not check it.
THolderListFrm::THolderListFrm(TMainDM& dm, MessageSeam& messages, const Kind& kind, QWidget* parent)
    : TQueryFrm(dm, messages, parent), m_pages(kind.pages) {
    pnlCriteria = new QGroupBox(QString::fromUtf8(kind.criteriaTitle), Panel1);
    pnlCriteria->setObjectName(QStringLiteral("pnlCriteria"));
    static_cast<QVBoxLayout*>(Panel1->layout())->insertWidget(0, pnlCriteria);

    cdsBanks = new ClientDataSet(this);
    bankrun::addBankNames(*cdsDetail, *cdsBanks);
    listColumns(dxDBGrid1, kind.columns, kind.countField);

    // The details of the row under the cursor.
    detailTabs = new QTabWidget(Panel1);
    // The tab index, m_pages, detailSets and detailGrids must stay in step: showDetails uses one
    // index for all of them.
    for (const DetailPage& page : m_pages) {
        auto* ds = new ClientDataSet(this);
        ds->setConnection(&dm.connection());
        auto* g = new DBGrid(detailTabs);
        for (const auto& [field, title] : page.columns)
            g->addColumn(QString::fromLatin1(field), QString::fromUtf8(title), 80);
        g->setDataSet(ds);
        detailTabs->addTab(g, QString::fromUtf8(page.caption));
        detailSets << ds;
        detailGrids << g;
    }
    static_cast<QVBoxLayout*>(Panel1->layout())->addWidget(detailTabs);

    ActViewBills = makeAction("ActViewBills", QStringLiteral("查看票据"), QStringLiteral("查看票据"));
    ActCustQuery = makeAction("ActCustQuery", QStringLiteral("用户查询"), QStringLiteral("用户查询"), QKeySequence(Qt::Key_F3));
    connect(ActViewBills, &QAction::triggered, this, [this] { ActViewBillsExecute(); });
    connect(ActCustQuery, &QAction::triggered, this, [this] { ActCustQueryExecute(); });
    // Connected after the tabs are added, because adding the first tab already emits
    // currentChanged.
    connect(detailTabs, &QTabWidget::currentChanged, this, [this](int) { showDetails(); });
    // A bill of the bills page (the last) opens in the bill view.
    DBGrid* bills = detailGrids.last();
    ClientDataSet* billRows = detailSets.last();
    // Before the page has been read there may be no RecNo field; its negative index then ends the
    // handler. The bill is opened by its own number here, whereas ActViewBillsExecute opens by
    // charge.
    connect(bills, &DBGrid::rowDoubleClicked, this, [this, billRows](int row) {
        const int recNo = billRows->fieldIndex(QStringLiteral("RecNo"));
        if (row < 0 || recNo < 0)
            return;
        TTM_PrintComDlgFrm dlg(m_dm, m_msg, this);
        dlg.setProperty("EditMode", QStringLiteral("Q"));
        dlg.BillRecNo = billRows->valueAt(row, recNo).toInt();
        m_msg.execDialog(dlg);
    });
}

// The heir's pointers are filled purely by position. A pointer beyond the last page becomes null,
// since value() does not fail on an index out of range.
void THolderListFrm::namePages(QTabWidget*& tabs, const char* name, std::initializer_list<DBGrid**> grids,
                               std::initializer_list<ClientDataSet**> lists) {
    tabs = detailTabs;
    tabs->setObjectName(QString::fromLatin1(name));
    int i = 0;
    for (DBGrid** g : grids)
        *g = detailGrids.value(i++);
    i = 0;
    for (ClientDataSet** l : lists)
        *l = detailSets.value(i++);
}

void THolderListFrm::setCustomerBox(QLineEdit* box) {
    m_custBox = box;
    box->installEventFilter(this);
}

// The loop runs over the addresses of the caller's two pointers, so each new box lands in the
// heir's own member. Comparing the address with that of `from` puts the label after the first box
// only.
void THolderListFrm::addDateRange(QBoxLayout* row, QDateEdit*& from, QDateEdit*& to) {
    for (QDateEdit** d : {&from, &to}) {
        *d = new QDateEdit(pnlCriteria);
        (*d)->setCalendarPopup(true);
        (*d)->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        row->addWidget(*d);
        if (d == &from)
            row->addWidget(new QLabel(QStringLiteral("到"), pnlCriteria));
    }
}

bool THolderListFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_custBox && event->type() == QEvent::MouseButtonDblClick) {
        ActCustQueryExecute();
        // The double-click ends here, so the line edit does not also select a word.
        return true;
    }
    return TQueryFrm::eventFilter(watched, event);
}

QVariant THolderListFrm::cell(int row, const char* field) const {
    return cdsDetail->valueAt(row, cdsDetail->fieldIndex(QString::fromLatin1(field)));
}

void THolderListFrm::openList(const QString& procedure, const QVariantList& arguments) {
    if (m_busy || QApplication::overrideCursor())
        return;
    PleaseWait wait(this, QStringLiteral(" 正在处理数据, 请稍等..."));
    // The arguments go to the procedure as a plain list, so the heir must keep their order.
    // Whatever comes of the read, showDetails checks for itself that the list is open and has
    // rows.
    bankrun::readReport(m_dm, m_msg, *cdsDetail, procedure, arguments);
    showDetails();
}

void THolderListFrm::cdsDetailAfterScroll() {
    TQueryFrm::cdsDetailAfterScroll();
    showDetails();
}

void THolderListFrm::showDetails() {
    // isVisibleTo asks whether the tabs were hidden within this window, so it can be true even
    // before the window itself is on screen.
    if (!detailTabs->isVisibleTo(this) || !cdsDetail->isActive() || cdsDetail->isEmpty())
        return;
    const int index = detailTabs->currentIndex();
    if (index < 0 || index >= m_pages.size())
        return;
    const DetailPage& page = m_pages[index];
    const int row = cdsDetail->currentRow();
    QVariantMap params;
    for (const auto& [name, field] : page.params)
        params.insert(QString::fromLatin1(name), cell(row, field).toString().trimmed());
    // A page marked needsFirstParam is skipped when its key is blank after trimming: a row whose
    // first parameter field holds only spaces sends no query.
    if (page.needsFirstParam && !page.params.isEmpty() &&
        params.value(QString::fromLatin1(page.params.first().first)).toString().isEmpty())
        return;
    // A lost connection is passed on to the caller, while other failures are shown and leave the
    // window usable.
    try {
        ClientDataSet* ds = detailSets[index];
        ds->close();
        ds->setStatement(QString::fromLatin1(page.statement));
        ds->setParams(params);
        ds->open();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowPlain(m_msg, exceptionText(e));
    }
}

QList<int> THolderListFrm::tickedRows(const QString& status) const { return bankrun::tickedRows(*cdsDetail, status); }

void THolderListFrm::dxDBGrid1DblClick() {
    if (!cdsDetail->isActive() || cdsDetail->isEmpty())
        return;
    const int r = cdsDetail->currentRow();
    const int tick = cdsDetail->fieldIndex(QStringLiteral("Selected"));
    cdsDetail->setValueAt(r, tick, !TMainDM::toBool(cdsDetail->valueAt(r, tick)));
}

// The inner block destroys the please-wait panel before the busy flag is cleared. Steps get
// indexes from 0 to count - 1, and a count of 0 runs none.
void THolderListFrm::workThrough(const QString& text, int count, const std::function<void(int, PleaseWait&)>& step) {
    m_busy = true;
    {
        PleaseWait wait(this, text);
        wait.setPercent(0);
        dxDBGrid1->setEnabled(false);
        for (int i = 0; i < count; ++i)
            step(i, wait);
        dxDBGrid1->setEnabled(true);
    }
    m_busy = false;
}

void THolderListFrm::showProgress(PleaseWait& wait, const QString& caption, int i, int count) {
    if (wait.panel() && wait.panel()->Caption)
        wait.panel()->Caption->setText(caption);
    // The index starts at 0, hence the + 1: with 3 rows the panel shows 33, 67 and 100 percent.
    // The count must not be 0.
    wait.setPercent(int(std::lround((i + 1) * 100.0 / count)));
}

void THolderListFrm::ActViewBillsExecute() {
    if (!cdsDetail->isActive() || cdsDetail->isEmpty())
        return;
    const QString charge = cell(cdsDetail->currentRow(), "ChargeID").toString().trimmed();
    if (charge.isEmpty())
        return;
    TTM_PrintComDlgFrm dlg(m_dm, m_msg, this);
    dlg.setProperty("EditMode", QStringLiteral("Q"));
    dlg.BillChargeID = charge;
    m_msg.execDialog(dlg);
}

void THolderListFrm::ActCustQueryExecute() {
    // F3 works anywhere in the window, so the focus test limits it to the customer box. A
    // double-click passes the test because the mouse press has already given the box the focus.
    if (!m_custBox || !m_custBox->hasFocus())
        return;
    TCustQueryDlgFrm dlg(m_dm, m_msg, this);
    dlg.setWindowTitle(QStringLiteral("用户查询"));
    if (m_msg.execDialog(dlg) != QDialog::Accepted || dlg.PickedCustIDs.isEmpty())
        return;
    // Only the first customer picked is used, even if the picker returns several.
    m_custBox->setText(dlg.PickedCustIDs.first().trimmed());
    readList();
}

void THolderListFrm::dxDBGrid1CustomDrawCell(GridCellStyle& style) {
    TQueryFrm::dxDBGrid1CustomDrawCell(style);
    // The selected row keeps the base drawing, so the warning colour does not hide the selection.
    if (style.selected || style.datasetRow < 0)
        return;
    // A failed row on which no money came.
    if (cell(style.datasetRow, "Succeed").toString().trimmed() == QStringLiteral("2") &&
        TMainDM::toDecimal(cell(style.datasetRow, "PaiedTotail")) <= Decimal())
        style.background = QColor(255, 128, 128);
}

} // namespace aq
