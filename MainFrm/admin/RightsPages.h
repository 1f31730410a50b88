#pragma once
// The two pages the operator editor and the group editor share: the
// membership page (candidates, "加入", "退出", members) over a Memberships,
// and the rights page (one tab per module above the function tree with its
// ticks) over a RightsTree. The pages show what their logic holds and hand
// the operator's clicks to it; a failure is shown through the message seam
// and leaves the lists as they were.

#include <QWidget>

class QCheckBox;
class QPushButton;
class QTabBar;

namespace aq {

class DBGrid;
class DBTreeList;
class Memberships;
class MessageSeam;
class RightsTree;

class MembersPage : public QWidget {
    Q_OBJECT
public:
    struct Column {
        QString field;
        QString caption;
    };
    struct Captions {
        QString candidates; ///< the candidates' box
        QString members;    ///< the members' box
        Column candidateCode, candidateName, memberCode, memberName;
    };
    MembersPage(Memberships& logic, MessageSeam& messages, const Captions& captions,
                QWidget* parent = nullptr);

    DBGrid* dxDBGrid1 = nullptr;     ///< the candidates
    DBGrid* dxDBGrid2 = nullptr;     ///< the members
    QPushButton* btnJoin = nullptr;  ///< "加入"
    QPushButton* btnLeave = nullptr; ///< "退出"

    void joinClick();
    void leaveClick();

private:
    Memberships& m_logic;
    MessageSeam& m_msg;
};

class RightsPage : public QWidget {
    Q_OBJECT
public:
    RightsPage(RightsTree& logic, MessageSeam& messages, QWidget* parent = nullptr);

    QTabBar* TabControl1 = nullptr;      ///< one tab per module
    DBTreeList* dxDBTreeList1 = nullptr; ///< the function tree
    QCheckBox* cbExpand = nullptr;       ///< "展开树"
    QWidget* buttonRow = nullptr;        ///< where an editor puts its buttons

    /// Fills the module tabs (their codes as the tabs' data) and selects the
    /// first without loading it. Failures are shown.
    void loadModules();
    /// The module of the chosen tab (kFirstModule before one is chosen).
    int moduleCode() const;
    /// Loads the tree of the chosen module and expands it. Failures are shown.
    void reload();

private:
    RightsTree& m_logic;
    MessageSeam& m_msg;
    bool m_filling = false;
};

} // namespace aq
