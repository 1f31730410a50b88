#pragma once
// A list of documents beside a year/month/day tree of their dates: the
// change orders and the adjustment documents are its heirs. The tree comes
// from the server (SY_GetComDateTree) for the year and month of the two
// boxes; a node selects its day, the root the whole month, always within
// the companies the operator sees.

#include "MainFrm/Common/TreeQueryFrm.h"

#include <QDate>
#include <utility>

class QSpinBox;
class QToolButton;

namespace aq {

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

protected:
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
