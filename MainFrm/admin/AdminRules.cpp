/*
 * Rules for operator, group and company codes, and the choice of statement and condition for
 * listing users. Codes are compared through sameCode, so case and surrounding blanks do not
 * matter. Company lists are ";"-separated text, which companyList splits and joinCodes writes.
 */
#include "MainFrm/admin/AdminRules.h"

namespace aq::admin {

namespace {

bool sameCode(const QString& a, const QString& b) {
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

} // namespace

bool isSystemGroup(const QString& code) {
    return sameCode(code, rootGroup()) || sameCode(code, QStringLiteral("admin"));
}

bool isSystemOperator(const QString& code) {
    return sameCode(code, QStringLiteral("system"));
}

// An empty code contains none of these characters and gives false, so this does not test for
// emptiness.
bool hasIllegalCodeChars(const QString& code) {
    for (const QChar c : code)
        if (c == u'\'' || c == u'=' || c == u'>' || c == u'<')
            return true;
    return false;
}

QStringList companyList(const QString& text) {
    QStringList out;
    for (const QString& item : text.split(u';', Qt::SkipEmptyParts))
        if (!item.trimmed().isEmpty())
            out << item.trimmed();
    return out;
}

// Compares whole entries, so "1" is not found in "10;11"; a blank code is never found.
bool companyListHas(const QString& text, const QString& code) {
    if (code.trimmed().isEmpty())
        return false;
    for (const QString& item : companyList(text))
        if (sameCode(item, code))
            return true;
    return false;
}

// Each code gets a trailing ";", so "01" and "02" give "01;02;". companyList skips the empty last
// part when reading it back.
QString joinCodes(const QStringList& codes) {
    QString out;
    for (const QString& c : codes)
        out += c + u';';
    return out;
}

// The root group adds no group filter and parentNo 0 adds no company filter; with both, the
// condition stays empty. Group "A" with parentNo 0 gives the group test alone, with parentNo 5
// both tests.
Condition groupUsersCondition(const QString& group, const QString& company, int parentNo) {
    QList<Condition> parts;
    if (!sameCode(group, rootGroup()))
        parts << Condition::eq(QStringLiteral("sgGroupCode"), group.trimmed());
    if (parentNo != 0)
        parts << Condition::eq(QStringLiteral("coCompanyCode"), company.trimmed());
    if (parts.isEmpty())
        return Condition();
    return parts.size() == 1 ? parts.first() : Condition::all(parts);
}

Condition companyUsersCondition(const QString& company) {
    return Condition::eq(QStringLiteral("suComanyCode"), company.trimmed());
}

// Uses the same root test as groupUsersCondition; keep the two in step.
QString groupUsersStatement(const QString& group) {
    return sameCode(group, rootGroup()) ? QStringLiteral("SY_PowerMng.users")
                                        : QStringLiteral("SY_PowerMng.groupUsers");
}

} // namespace aq::admin
