#pragma once
// The small rules of the rights administration that the windows share:
// which groups and operators the system keeps, which operator codes are
// refused, the company lists ("01;011;") and which operators the rights
// window lists for a group or a company. No widgets.

#include "platform/common/Condition.h"

#include <QString>
#include <QStringList>

namespace aq::admin {

/// The root of the group tree.
inline QString rootGroup() {
    return QStringLiteral("1");
}

/// Groups the system defines and nobody deletes: "1" and "admin", in any case.
bool isSystemGroup(const QString& code);
/// The operator the server works as ("system", in any case): never deleted here.
bool isSystemOperator(const QString& code);
/// An operator code holding ', =, > or < (the new-operator check).
bool hasIllegalCodeChars(const QString& code);

/// The codes of a ";"-separated company list, trimmed, empty items dropped.
QStringList companyList(const QString& text);
/// Whether the list names the code as a whole item ("01;011;" names 01 and
/// 011, never 1 or 11); codes compare without regard to case.
bool companyListHas(const QString& text, const QString& code);
/// The codes each followed by ";" (empty for none).
QString joinCodes(const QStringList& codes);

/** The rights window's operator list for a group: every operator for the
 *  root group, else the group's members; restricted to the session's
 *  company when it is not the head company (parentNo not 0). */
Condition groupUsersCondition(const QString& group, const QString& company, int parentNo);
/// The list for a company of the company tree: its operators.
Condition companyUsersCondition(const QString& company);
/// The statement the list needs for that group (members carry their group).
QString groupUsersStatement(const QString& group);

} // namespace aq::admin
