#pragma once
// TCM_MeterFilesMngFrm ("用户档案"): the customer files book by book. The
// tree holds the company's areas and books with each area's recycle bin,
// closed accounts and removed meters (SY_AreaTree mode 5); the list one row
// per meter with its customer. From here the operator adds, modifies,
// copies and views customers (the customer file editor), moves them to the
// recycle bin and restores or empties it, opens a meter's history, moves
// ticked customers to another book, edits cycles, calibers, tiered-price
// types and cashiers of whole books and assigns cashiers.

#include "MainFrm/Common/TreeQueryFrm.h"

#include <QStringList>
#include <functional>

namespace aq {

class ClientDataSet;

namespace custbatch {

/// The statement of the list: one row per meter with its customer.
inline QString managerStatement() { return QStringLiteral("CM_MeterFiles.manager"); }
/// The customers in the recycle bin of an area, by number.
QStringList recycleBinCustomers(TMainDM& dm, const QString& area);
/// Every book (the session company's only for a branch operator), by code.
void openBooks(TMainDM& dm, ClientDataSet& books);

} // namespace custbatch

class TCM_MeterFilesMngFrm : public TTreeQueryFrm {
    Q_OBJECT
public:
    TCM_MeterFilesMngFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* dxEdit4 = nullptr; ///< phone
    QLineEdit* dxEdit5 = nullptr; ///< meter body number

    QAction* ActDelAll = nullptr;
    QAction* ActClear = nullptr;
    QAction* ActUndoAll = nullptr;
    QAction* ActUndo = nullptr;
    QAction* ActHistory = nullptr;
    QAction* ActBatMove = nullptr;
    QAction* ActBatEditCycle = nullptr;
    QAction* ActBatEditCaliber = nullptr;
    QAction* ActBatEditLevel = nullptr;
    QAction* ActToller = nullptr;
    QAction* Actchangtoller = nullptr;

    /// The kind (AreaOrBook) and code of the current tree node; -1 without one.
    int nodeKind() const;
    QString nodeCode() const;
    /// Makes the node with that kind and code current and clicks it; false when there is none.
    bool selectNode(int kind, const QString& code);

    void FormCreate() override;
    /// The fee columns as the system parameters say: price formats, the
    /// second and third kinds (ChangCycle 2), sewage (pToll), the extra
    /// charges (aToll1-10 with their names aName1-10) and their bands.
    void applyFeeParams();
    void LoadEditDlg(const QString& Mode, const QString& DlgMode, const QString& KeyWhere) override;
    void actNewExecute() override;
    void actEditExecute() override;
    void actDelExecute() override;
    void actQueryExecute() override;
    void dxDBGrid1DblClick() override;
    void ActReListExecute() override;
    void dxDBTreeMasterClick();
    void cdsMasterAfterScroll();
    /// Enter in search box n (1..5).
    void searchBoxEnter(int n);
    void ActFastExecute();
    void ActDelAllExecute();
    void ActClearExecute();
    void ActUndoAllExecute();
    void ActUndoExecute();
    void ActHistoryExecute();
    void ActBatMoveExecute();
    /// kind 0 cycle, 1 caliber, 2 tiered-price type, 3 cashier change.
    void ActBatEditExecute(int kind);
    void ActTollerExecute();

    /// Runs before a batch dialog is shown modally (tests drive it here).
    std::function<void(QDialog&)> beforeDialog;

private:
    void openList(const Condition& where, const QList<OrderBy>& order);
    void refresh();
    bool tickedOnly(const QString& emptyMessage);
    int execBatch(QDialog& dialog);
    QList<Condition> companyScope() const;
    Condition m_lastWhere;
    QList<OrderBy> m_lastOrder;
};

} // namespace aq
