#pragma once
// The memberships of one operator (the groups it belongs to) or of one group
// (its members), as the operator and group editors edit them: the joined
// rows of SY_UserGroups and the candidates that could still join, both kept
// locally until the editor is saved. Joining moves the current candidate
// into the members, leaving moves the current member back. No widgets.

#include <QObject>
#include <QString>
#include <QStringList>

namespace aq {

class ClientDataSet;
class TMainDM;

class Memberships : public QObject {
    Q_OBJECT
public:
    /// Whose memberships: an operator's groups, or a group's operators.
    enum class Side { Operator, Group };

    Memberships(TMainDM& dm, Side side, QObject* parent = nullptr);

    /// Groups (sgGroupCode, sgGroupName) or operators (suUserCode, suUserName).
    ClientDataSet* candidates() const { return m_candidates; }
    /// SY_UserGroups rows (sugUserCode, sugGroupCode, sugUserName, sugGroupName).
    ClientDataSet* members() const { return m_members; }

    /// The operator or group, and the name new membership rows carry.
    void setOwner(const QString& code, const QString& name);
    const QString& ownerCode() const { return m_ownerCode; }

    /** Reads the owner's membership rows (none while it has no code); the
     *  pending changes are dropped. Failures pass to the caller. */
    void loadMembers();
    bool membersLoaded() const;
    /** The candidates: every group but the root (an operator's side) or
     *  every operator (a group's side) that is not among the members as
     *  they stand now. Failures pass to the caller. */
    void loadCandidates();

    /// "加入": the current candidate becomes a member; false when one of
    /// the lists is not open or the candidates are empty.
    bool join();
    /// "退出": the current member goes back to the candidates; false as above.
    bool leave();

    /// The other side's codes of the members as shown, in their order.
    QStringList memberCodes() const;

private:
    QString memberCodeField() const;
    QString memberNameField() const;

    TMainDM& m_dm;
    Side m_side;
    ClientDataSet* m_candidates;
    ClientDataSet* m_members;
    QString m_ownerCode;
    QString m_ownerName;
};

} // namespace aq
