#pragma once
// A list of documents beside a year/month/day tree of their dates: the
// change orders and the adjustment documents are its heirs. The tree comes
// from the server (SY_GetComDateTree) for the year and month of the two
// boxes; a node selects its day, the root the whole month, always within
// the companies the operator sees.
//
// The documents are audited: edited only while unaudited and only within
// the session's company, 审核 and 反审 run the heir's procedure once per
// ticked row of the session's company that is not yet in the wanted state,
// and only what the server accepted is logged.

#include "MainFrm/Common/TreeQueryFrm.h"

#include <QDate>
#include <QList>
#include <functional>
#include <utility>

class QSpinBox;
class QToolButton;

namespace aq {

/// A column of the list under its band.
struct ListColumn {
    const char* field;
    const char* caption;
};
/// A band of the list's columns.
struct ListBand {
    const char* caption;
    QList<ListColumn> columns;
};

class TDateTreeListFrm : public TTreeQueryFrm {
    Q_OBJECT
public:
    TDateTreeListFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QSpinBox* dxSpinEdit1 = nullptr; ///< year
    QSpinBox* dxSpinEdit2 = nullptr; ///< month
    QToolButton* SpeedButton2 = nullptr;
    QAction* ActList = nullptr; ///< "刷新列表"

    /// Rebuilds the date tree from the year and month boxes.
    virtual void ActListExecute() = 0;
    /// The documents of the tree's current node.
    virtual void dxDBTreeMasterClick() = 0;
    /// The head company sees every company's documents, a branch its own.
    Condition companyCondition() const;

    /// The audit procedure, called (RecNo, operator, login date, 1|0).
    QString AuditProc;
    /// Runs the audit procedure on one document (1 audit, 0 unaudit); true
    /// when the server accepted it, else its refusal was shown.
    virtual bool RunAuditProc(int recNo, int flag);
    /// Whether the list row belongs to the session's company.
    bool ownCompany(int row) const;
    /// Enables the actions for the current row (unaudited: 修改, 删除, 审核; audited: 反审).
    virtual void SetAuditActions(bool audited, bool empty);
    /// The log text of one document: "<hint>[<caption>] 用户编号:<CustID>".
    virtual QString logText(QAction* action, const QString& cust) const;

protected:
    /// A run or a fetch is in progress (the hourglass is up).
    static bool busy();
    /// The list's columns under their bands (the first band is the grid's
    /// own), `width` wide, the tick of Audited `auditedWidth`.
    void addBands(const QList<ListBand>& bands, int width, int auditedWidth);
    /// 新增, 修改, 删除, 审核 (Ctrl+I) and 反审 (Ctrl+N) on the tool bar; no 复制.
    void addAuditActions();
    /// 审核 (or 反审) of the ticked rows behind the wait panel, then the list
    /// read again.
    void runAudit(bool audit);
    /// The log text of an audited row of the list (the heir's own, else logText).
    virtual QString auditLogText(QAction* action, int row, const QString& cust) const;
    /// A refusal of the audit procedure that ends the whole run (else the row is passed over).
    virtual bool auditRefusalStopsRun(const QString& refusal) const;
    /// The last refusal of RunAuditProc ("" after a success).
    QString m_lastRefusal;
    /// 修改 of the ticked unaudited rows: `editOne` edits the session
    /// company's rows one by one by RecNo and answers whether to go on; then
    /// the list is read again.
    void editTicked(const std::function<bool(const QString& recNo)>& editOne);
    /// Reads the list again (a refusal is shown) and sets the actions.
    void refreshList();

    /// The boxes at the session's period (else the login date's month).
    void presetPeriod();
    /// Loads the tree of `table` for the boxes' month (for the session's
    /// company when asked); a refusal is shown.
    void loadDateTree(const QString& table, bool withCompany);
    /// The first day of the boxes' month.
    QDate boxMonth() const;
    /// The day of the current node ([day, day + 1)), or the month of the
    /// boxes for the root; an invalid range when the node has no date.
    std::pair<QDate, QDate> nodeRange() const;
    /// Opens the list on `where`, with the wait panel; a refusal is shown.
    void reopen(const Condition& where);
};

} // namespace aq
