#pragma once
// TPickerDlgFrm: what the pick dialogs of customers, meters and operators
// share on top of the list dialog: a sizeable side panel with the tree
// (dxDBTreeMaster on cdsMaster) whose click lists its rows, the search
// boxes above the list with the radio group "查找" (search) / "定位"
// (locate), the advanced search button, and the keys of the boxes and the
// list. Heirs name the boxes' columns and messages and put their searches
// into ActFastExecute, ActMoreExecute and dxDBTreeMasterClick, and their
// pick into BitBtn1Click and dxDBGrid1DblClick.
//
// Keys of a search box: in locate mode every key first moves the list to
// the first row whose column begins with the box's text as it stands
// before that key; Enter in an empty box shows the box's message and keeps
// the focus there, else locates (locate mode) or searches. Enter in the
// list is "确认".

#include "MainFrm/Common/DlgQueryFrm.h"
#include "MainFrm/pickers/PickerSearch.h"

#include <functional>

class QGroupBox;
class QLineEdit;
class QRadioButton;
class QSplitter;

namespace aq {

class DBTreeList;

class TPickerDlgFrm : public TDlgQueryFrm {
    Q_OBJECT
public:
    TPickerDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QSplitter* Splitter = nullptr;      ///< RzSizePanel1 | Panel1
    QWidget* RzSizePanel1 = nullptr;    ///< the side panel with the tree
    DBTreeList* dxDBTreeMaster = nullptr;
    ClientDataSet* cdsMaster = nullptr;
    QGroupBox* GroupBox1 = nullptr;     ///< the search row
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* dxEdit1 = nullptr;
    QLineEdit* dxEdit2 = nullptr;
    QLineEdit* dxEdit3 = nullptr;
    QLineEdit* dxEdit4 = nullptr;
    QGroupBox* RzRadioGroup1 = nullptr; ///< "查找" (0) / "定位" (1)
    QRadioButton* rbFind = nullptr;
    QRadioButton* rbLocate = nullptr;
    QAction* ActFast = nullptr;
    QAction* ActMore = nullptr;         ///< "高级查询"
    QPushButton* btnMore = nullptr;

    /// The radio group's choice: 0 search, 1 locate.
    int searchMode() const;
    void setSidePanelCollapsed(bool collapsed);
    bool sidePanelCollapsed() const;
    /// A search or tree click is running (a second click is ignored meanwhile).
    bool isBusy() const { return m_busy; }

    /// The quick search (Enter in a box).
    virtual void ActFastExecute() {}
    /// The advanced search.
    virtual void ActMoreExecute() {}
    /// A click in the tree: lists the clicked node's rows.
    virtual void dxDBTreeMasterClick() {}
    /// "确认" (also Enter in the list).
    virtual void BitBtn1Click() { accept(); }
    /** Enter in search box `index` (0 to 3): its message when empty, else
     *  locate or ActFast. */
    virtual void searchBoxEnter(int index);
    /// The side panel starts folded when the session says so (ShowSidePanel).
    void FormCreate() override;
    void FormShow() override;

protected:
    /// A box that takes part in the search: its list column and its message when empty.
    struct SearchBox {
        QString field;
        QString emptyMessage;
    };
    /// The boxes dxEdit1.. in order; a box without an entry has no function.
    void setSearchBoxes(const QList<SearchBox>& boxes);
    /// Adds a button for an action at the end of the search row.
    QPushButton* addSearchButton(QAction* action);

    pickers::SearchScope scope() const;
    /** Closes the list, drops its filter, gives it the statement, condition
     *  and order and opens it. */
    void openList(const QString& statement, const Condition& where, const QList<OrderBy>& order = {});
    /** Runs a search with the hourglass, the please-wait panel and the list's
     *  controls disabled, restoring all of them whatever happens; a refused
     *  search shows the server's reason. Nothing runs while another does. */
    void runSearch(const QString& waitText, const std::function<void()>& search);
    /** Loads the area-and-book tree from the operator's cache file (the
     *  server's tree when the file is missing or unreadable, an empty tree
     *  when that fails too), shows the nodes other than the recycle bin, of
     *  the session company only when `ownCompany`, and expands it. */
    void loadAreaTree(bool ownCompany);
    /// The clicked tree node's kind (AreaOrBook) and code (AreaBookCode); kind -1 without one.
    std::pair<int, QString> currentNode() const;

    /// The list has a row to pick.
    bool hasCurrentRow() const;
    /// Whether "确认" can pick now (default: the list has a current row).
    virtual bool canPick() const { return hasCurrentRow(); }
    /// Enables "确认" by canPick().
    void updatePickButton();
    /// Ticks the current row of the list.
    void tickCurrentRow();
    /// Filters the list to its ticked rows; false (and the filter dropped) when none is ticked.
    bool filterToTicked();
    /// The trimmed text of a field in each row the list shows, in order.
    QStringList shownValues(const QString& field) const;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QLineEdit*> edits() const { return {dxEdit1, dxEdit2, dxEdit3, dxEdit4}; }
    /// Locate mode: the first row whose column begins with the text (case-sensitive).
    void locate(int index, const QString& text);

    QList<SearchBox> m_boxes;
    int m_restoreWidth = 200;
    bool m_busy = false;
};

} // namespace aq
