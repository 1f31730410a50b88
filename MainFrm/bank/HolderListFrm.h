#pragma once
// THolderListFrm: what the lists of holders share, the collection history
// (TBK_HistoryFrm, the bank runs' holders) and the consignment bills
// (TBK_ConsignBillFrm). A holder list has a criteria strip above the list,
// the list read from one report procedure with the bank's name beside its
// code, detail pages of the row under the cursor (water rows, sanitation
// rows, charges, bills) read through declared selects, ticks toggled by a
// double-click, failed rows without money drawn in the warning colour, the
// bill view of the row's charge or of a bill of the bills page, and the
// customer picker of the customer box. The heir gives a descriptor (its
// columns and detail pages), fills the criteria strip and runs its own
// commands.

#include "MainFrm/Common/QueryFrm.h"

#include <QList>
#include <functional>
#include <initializer_list>
#include <utility>

class QBoxLayout;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QTabWidget;

namespace aq {

class PleaseWait;

class THolderListFrm : public TQueryFrm {
    Q_OBJECT
public:
    using Columns = QList<std::pair<const char*, const char*>>; ///< (field, caption)

    /// A detail page: a grid of `columns` over the declared select
    /// `statement`, whose parameters take the fields of the row under the
    /// cursor (parameter, field; the values trimmed).
    struct DetailPage {
        const char* caption;
        Columns columns;
        const char* statement;
        Columns params;
        bool needsFirstParam = false; ///< not read again while the first parameter's value is empty
    };
    /// What a holder list is.
    struct Kind {
        Columns columns;         ///< the list's columns (the bank's name as "BankNames")
        const char* countField;  ///< the column whose footer counts the rows
        QList<DetailPage> pages; ///< water rows, sanitation rows, charges, bills: in this order
        const char* criteriaTitle;
    };

    QGroupBox* pnlCriteria = nullptr;
    QTabWidget* detailTabs = nullptr;
    QList<ClientDataSet*> detailSets; ///< one per page
    QList<DBGrid*> detailGrids;       ///< one per page
    ClientDataSet* cdsBanks = nullptr; ///< the operator's bank list, for the bank names
    QAction* ActViewBills = nullptr;  ///< 查看票据
    QAction* ActCustQuery = nullptr;  ///< F3

    void dxDBGrid1DblClick() override;
    void cdsDetailAfterScroll() override;
    /// The detail page shown, read for the row under the cursor.
    void showDetails();
    void ActViewBillsExecute();
    /// The customer picker, while the customer box has the focus; the
    /// customer picked goes into the box and the list is read.
    void ActCustQueryExecute();

protected:
    THolderListFrm(TMainDM& dm, MessageSeam& messages, const Kind& kind, QWidget* parent);

    /// The heir's names for the detail pages, their grids and lists, in the pages' order.
    void namePages(QTabWidget*& tabs, const char* name, std::initializer_list<DBGrid**> grids,
                   std::initializer_list<ClientDataSet**> lists);
    /// Reads the list with the criteria (the heir's query command).
    virtual void readList() = 0;
    /// The customer box (ActCustQuery and its double-click).
    void setCustomerBox(QLineEdit* box);
    /// Two date boxes in `row`, "到" between them.
    void addDateRange(QBoxLayout* row, QDateEdit*& from, QDateEdit*& to);

    /** Reads the list from `procedure` (the please-wait panel shown, the
     *  filter cleared), then the detail page. Nothing while the window is
     *  busy or the hourglass shows; a refusal is shown. */
    void openList(const QString& procedure, const QVariantList& arguments);
    /// The rows ticked, only those of the state `status` unless it is empty.
    QList<int> tickedRows(const QString& status) const;
    QVariant cell(int row, const char* field) const;

    /** Works through `count` rows behind the please-wait panel `text`, the
     *  grid disabled and the window busy: `step(i, wait)` for each; the
     *  panel's caption and progress are `step`'s (see showProgress). */
    void workThrough(const QString& text, int count, const std::function<void(int, PleaseWait&)>& step);
    /// The panel's caption and the progress of row `i` of `count`.
    static void showProgress(PleaseWait& wait, const QString& caption, int i, int count);

    void dxDBGrid1CustomDrawCell(GridCellStyle& style) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    bool m_busy = false;

private:
    QList<DetailPage> m_pages;
    QLineEdit* m_custBox = nullptr;
};

} // namespace aq
