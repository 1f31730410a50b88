#pragma once
// TCM_FilesMngFrm ("用户档案综合查询", 2009): the enquiry a clerk answers a
// customer from. The tree holds the company's areas and books with each
// area's recycle bin and closed accounts (SY_AreaTree mode 4); the list one
// row per customer; the pages below, for the customer under the cursor, the
// unpaid charges and the history of every change order. The window changes
// nothing: it views a customer's file, opens a listed order read only and
// writes customer cards for the ticked customers.
//
// The unpaid-charge page reads procedures of the charge subsystems; until a
// loader is registered for it (setUnpaidLoader) the page says that the
// function is not built yet instead of showing an empty list.

#include "MainFrm/Common/TreeQueryFrm.h"

#include <QStringList>
#include <functional>

class QLabel;
class QStackedWidget;
class QTabWidget;
class QGroupBox;

namespace aq {

class ClientDataSet;
class DBGrid;

class TCM_FilesMngFrm : public TTreeQueryFrm {
    Q_OBJECT
public:
    TCM_FilesMngFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    /// Loads the unpaid water charges (`water`) and sanitation fees
    /// (`sanitation`) of a customer; throws on a server failure.
    using UnpaidLoader =
        std::function<void(TMainDM& dm, const QString& custId, ClientDataSet& water, ClientDataSet& sanitation)>;
    /// Registered by the charge subsystem (CH_QueryDATA, TM_WsQueryDATA).
    static void setUnpaidLoader(UnpaidLoader loader);

    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* dxEdit4 = nullptr; ///< VAT number (EMail)
    QLineEdit* dxEdit5 = nullptr; ///< bank account
    QAction* ActFast = nullptr;

    QTabWidget* RzPageControl1 = nullptr;
    /// The datasets and grids of the pages, by page index (0: unpaid water).
    QList<ClientDataSet*> pageData;
    QList<DBGrid*> pageGrids;
    ClientDataSet* cdsWSDetail = nullptr; ///< page 0: unpaid sanitation fees
    DBGrid* wsGrid = nullptr;
    QGroupBox* wsGroup = nullptr;
    /// The "not built yet" notice of each page (shown instead of its grid).
    QList<QLabel*> pageNotices;

    /// The kind (AreaOrBook) and code of the current tree node; -1 without one.
    int nodeKind() const;
    QString nodeCode() const;
    /// Makes the node with that kind and code current and clicks it; false when there is none.
    bool selectNode(int kind, const QString& code);

    void FormCreate() override;
    void FormShow() override;
    void SetActionsEnabled(bool Value) override;
    void LoadEditDlg(const QString& Mode, const QString& DlgMode, const QString& KeyWhere) override;
    void actQueryExecute() override;
    void actCopyExecute() override;
    void dxDBTreeMasterClick();
    /// Reloads the page under view for the current customer.
    void dxDBGrid1Click();
    /// Enter in search box n (1..5).
    void searchBoxEnter(int n);
    void ActFastExecute();
    /// Double-click on a history page's row (page index, dataset row).
    void historyDblClick(int page);
    /// Whether the page's last load found its function not built.
    bool pageNotBuilt(int page) const;

    /// Runs before the criteria form is shown modally (tests drive it here).
    std::function<void(QDialog&)> beforeDialog;

private:
    void openList(const Condition& where, const QList<OrderBy>& order);
    void loadPage(int page, const QString& custId);
    void showNotice(int page, const QString& text);
    Condition m_lastWhere;
    QList<OrderBy> m_lastOrder;
    bool m_listSet = false;
};

} // namespace aq
