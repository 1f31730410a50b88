/*
 * Keeps two local lists, the members and the candidates, and moves rows between them without
 * writing to the server. The owner is set first, then the members are loaded, then the candidates,
 * which are filtered against the members. After that join and leave shift one row at a time, and
 * memberCodes gives the result to be saved. The side chosen at construction decides which fields
 * mean the owner and which the other party.
 */
#include "MainFrm/admin/Memberships.h"

#include "MainFrm/MainDM.h"
#include "MainFrm/admin/AdminRules.h"
#include "platform/dataset/ClientDataSet.h"

namespace aq {

namespace {

// Codes that differ only in case or outer blanks are one code: "Admin " equals "admin". A plain
// comparison would offer a member again as a candidate.
bool sameCode(const QString& a, const QString& b) {
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

} // namespace

// Only the members get a statement, as they are opened over the connection; the candidates are
// filled from a packet built in loadCandidates.
Memberships::Memberships(TMainDM& dm, Side side, QObject* parent)
    : QObject(parent), m_dm(dm), m_side(side), m_candidates(new ClientDataSet(this)),
      m_members(new ClientDataSet(this)) {
    m_candidates->setObjectName(side == Side::Operator ? QStringLiteral("cdsGroups")
                                                       : QStringLiteral("cdsUsers"));
    m_members->setObjectName(QStringLiteral("cdsUserGroups"));
    m_members->setStatement(QStringLiteral("SY_UserGroups"));
}

void Memberships::setOwner(const QString& code, const QString& name) {
    m_ownerCode = code.trimmed();
    m_ownerName = name;
}

// The member rows name the other side by these fields.
QString Memberships::memberCodeField() const {
    return m_side == Side::Operator ? QStringLiteral("sugGroupCode") : QStringLiteral("sugUserCode");
}

QString Memberships::memberNameField() const {
    return m_side == Side::Operator ? QStringLiteral("sugGroupName") : QStringLiteral("sugUserName");
}

// An owner without a code still opens the list, with no rows, so a new record counts as loaded and
// join works on it. Closing first throws away rows joined or left since the last read.
void Memberships::loadMembers() {
    m_members->close();
    m_members->setConnection(&m_dm.connection());
    const QString ownerField =
        m_side == Side::Operator ? QStringLiteral("sugUserCode") : QStringLiteral("sugGroupCode");
    m_members->setWhere(m_ownerCode.isEmpty() ? Condition::none() : Condition::eq(ownerField, m_ownerCode));
    m_members->open();
}

bool Memberships::membersLoaded() const {
    return m_members->isActive();
}

// Call it after loadMembers: while the members are not open, memberCodes is empty and nobody is
// left out.
void Memberships::loadCandidates() {
    const bool groups = m_side == Side::Operator;
    DataPacket all = m_dm.select(groups ? QStringLiteral("SY_Groups") : QStringLiteral("SY_Users.admin"));
    // Only the code and the name.
    const QString codeField = groups ? QStringLiteral("sgGroupCode") : QStringLiteral("suUserCode");
    const QString nameField = groups ? QStringLiteral("sgGroupName") : QStringLiteral("suUserName");
    // Columns are found by name, so their order in the server's answer does not matter.
    int codeAt = -1, nameAt = -1;
    for (int i = 0; i < all.fields.size(); ++i) {
        if (all.fields[i].name.compare(codeField, Qt::CaseInsensitive) == 0)
            codeAt = i;
        else if (all.fields[i].name.compare(nameField, Qt::CaseInsensitive) == 0)
            nameAt = i;
    }
    // The packet always has the code first and the name second; join and leave rely on it when
    // they use field(0) and field(1).
    DataPacket shown;
    if (codeAt >= 0 && nameAt >= 0) {
        shown.fields = {all.fields[codeAt], all.fields[nameAt]};
        shown.fields[0].name = codeField;
        shown.fields[1].name = nameField;
    }
    const QStringList joined = memberCodes();
    for (const Row& r : std::as_const(all.rows)) {
        const QString code = TMainDM::toText(r.value(codeAt));
        if (groups && sameCode(code, admin::rootGroup()))
            continue; // the root of the tree has no members
        bool member = false;
        for (const QString& j : joined)
            member = member || sameCode(j, code);
        if (!member)
            shown.rows.append(Row{code, r.value(nameAt)});
    }
    m_candidates->close();
    m_candidates->openFromPacket(shown);
    m_candidates->setReadOnly(true);
}

// Either side writes the same kind of row. For operator u1 joining group g2, the operator's editor
// takes u1 from the owner and g2 from the candidate, the group's editor the other way round; both
// store sugUserCode u1 and sugGroupCode g2.
bool Memberships::join() {
    if (!m_candidates->isActive() || !m_members->isActive() || m_candidates->isEmpty())
        return false;
    const QString code = m_candidates->field(0).asString();
    const QString name = m_candidates->field(1).asString();
    m_members->append();
    const bool operatorSide = m_side == Side::Operator;
    m_members->fieldByName(QStringLiteral("sugUserCode")).setValue(operatorSide ? m_ownerCode : code);
    m_members->fieldByName(QStringLiteral("sugUserName")).setValue(operatorSide ? m_ownerName : name);
    m_members->fieldByName(QStringLiteral("sugGroupCode")).setValue(operatorSide ? code : m_ownerCode);
    m_members->fieldByName(QStringLiteral("sugGroupName")).setValue(operatorSide ? name : m_ownerName);
    m_members->post();
    // The candidates are read-only for the grid, so the lock is lifted just for this removal.
    m_candidates->setReadOnly(false);
    m_candidates->remove();
    m_candidates->setReadOnly(true);
    return true;
}

bool Memberships::leave() {
    if (!m_candidates->isActive() || !m_members->isActive() || m_members->isEmpty())
        return false;
    // Code and name are read before the removal, because afterwards the current row is no longer
    // this one.
    const QString code = m_members->fieldByName(memberCodeField()).asString();
    const QString name = m_members->fieldByName(memberNameField()).asString();
    m_members->remove();
    m_candidates->setReadOnly(false);
    m_candidates->append();
    m_candidates->field(0).setValue(code);
    m_candidates->field(1).setValue(name);
    m_candidates->post();
    m_candidates->setReadOnly(true);
    return true;
}

// A list that is not open gives the same empty result as an owner with no members, so check
// membersLoaded before sending it.
QStringList Memberships::memberCodes() const {
    QStringList out;
    if (!m_members->isActive())
        return out;
    const int f = m_members->fieldIndex(memberCodeField());
    for (int r = 0; r < m_members->recordCount(); ++r)
        out << TMainDM::toText(m_members->valueAt(r, f));
    return out;
}

} // namespace aq
