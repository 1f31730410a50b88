/*
 * Builds the search conditions and checks of the pickers as plain values, without touching a
 * dataset. Each quick or advanced search collects its parts in a list, with the company
 * restriction from scopeConditions, one part for a filled box or ticked criterion, and joins them
 * with Condition::all. Tree clicks go through areaOrBook, whose nullopt means that the node has no
 * list, which differs from a condition without restrictions. The advanced searches look only at
 * the ticks, so a caller has to run anyChecked and firstBlank on the criteria before building.
 */
#include "MainFrm/pickers/PickerSearch.h"

#include <QDateTime>

namespace aq::pickers {

namespace {

QString s(const char16_t* text) { return QString::fromUtf16(text); }

// Indexed by criterion number: the unused entry 0 keeps 1 to 22 aligned with CustCriteria, so a
// new criterion needs its message at the same position. Too many entries fail to compile, but too
// few would silently leave null pointers at the end.
const char16_t* const kBlankMessages[CustCriteria::kCount + 1] = {
    u"",
    u"请输入起始用户编号!",
    u"请输入用户卡号!",
    u"请输入用户简称、开票名称或银行户名!",
    u"请输入用户地址!",
    u"请输入用户电话或手机号码!",
    u"请选择用户缴费类型!",
    u"请选择用户开户银行!",
    u"请输入用户银行账号!",
    u"请输入水表编号!",
    u"请输入截止水表编号!",
    u"请选择水表安装日期!",
    u"请选择水表安装日期!",
    u"请输入水表安装地址!",
    u"请选择水表用水性质!",
    u"请选择水表污水性质!",
    u"请选择水表厂商!",
    u"请选择水表口径!",
    u"请选择水表供水来源!",
    u"请选择水表抄表周期!",
    u"请选择当前水表状态!",
    u"请选择水表阶梯类型!",
    u"请输入水表表身号!",
};

Condition eqText(const QString& field, const QString& text) { return Condition::eq(field, text); }

/// The customer criteria shared by both advanced searches, from the name on (3 to 8).
void customerCriteria(const CustCriteria& c, QList<Condition>& out) {
    // The three name columns form one "any" part, so a hit in one of them is enough while the
    // other ticked criteria must still hold.
    if (c.on(3))
        out << Condition::any({containsText(QStringLiteral("FullName"), c.text(3)),
                               containsText(QStringLiteral("CustName"), c.text(3)),
                               containsText(QStringLiteral("AccName"), c.text(3))});
    if (c.on(4))
        out << containsText(QStringLiteral("Address"), c.text(4));
    if (c.on(5))
        out << Condition::any(
            {containsText(QStringLiteral("Phone"), c.text(5)), containsText(QStringLiteral("tMobile"), c.text(5))});
    // Criteria 6 and 7 are keys chosen from lists, hence compared whole, unlike the typed texts
    // around them.
    if (c.on(6))
        out << eqText(QStringLiteral("PayKind"), c.text(6));
    if (c.on(7))
        out << eqText(QStringLiteral("BankCode"), c.text(7));
    if (c.on(8))
        out << containsText(QStringLiteral("Accounts"), c.text(8));
}

/// A tree node: an area by its books' common beginning, a book by its code.
std::optional<Condition> areaOrBook(int kind, const QString& code) {
    // The dash ends the area code: area "01" searches for "01-", which finds book "01-003" but not
    // "010-001". Without it, areas whose codes begin alike would mix.
    if (kind == int(NodeKind::Area))
        return startsWithText(QStringLiteral("AreaBook"), code.trimmed() + u'-');
    if (kind == int(NodeKind::Book))
        return eqText(QStringLiteral("AreaBook"), code.trimmed());
    // Company nodes, the recycle bin and kind -1 (no current node) end here.
    return std::nullopt;
}

QDateTime dayStart(const QDate& d) { return QDateTime(d, QTime(0, 0)); }

} // namespace

QList<Condition> scopeConditions(const SearchScope& scope, const QString& field) {
    // An empty list adds no part at all, so the head company's searches carry no company
    // restriction.
    if (scope.headCompany)
        return {};
    return {eqText(field, scope.company.trimmed())};
}

bool CustCriteria::isBlank(int n) const {
    // Both arrays have 23 places, and at() throws for a number beyond 22 instead of reading past
    // the end.
    const QVariant& v = value.at(size_t(n));
    if (v.isNull() || !v.isValid())
        return true;
    // A QVariant holding an invalid QDate is not itself null, so the date has to be asked
    // separately.
    if (v.typeId() == QMetaType::QDate)
        return !v.toDate().isValid();
    return v.toString().trimmed().isEmpty();
}

int CustCriteria::firstBlank() const {
    // Counting from 1 leaves 0 free for "none". With 1 and 5 ticked and only 5 blank the result is
    // 5, and blankMessage(5) asks for the phone; blank inputs that are not ticked are passed over.
    for (int n = 1; n <= kCount; ++n)
        if (on(n) && isBlank(n))
            return n;
    return 0;
}

bool CustCriteria::anyChecked() const {
    for (int n = 1; n <= kCount; ++n)
        if (on(n))
            return true;
    return false;
}

QString CustCriteria::blankMessage(int n) {
    // The range check comes before the lookup, so firstBlank's 0 gives a null string.
    return n >= 1 && n <= kCount ? s(kBlankMessages[n]) : QString();
}

QString noCriterionMessage() { return QStringLiteral("未输入任何条件,请输入要查询的条件!"); }

Condition containsText(const QString& field, const QString& text) {
    return Condition::compare(field, CondOp::Contains, text);
}

Condition startsWithText(const QString& field, const QString& text) {
    return Condition::compare(field, CondOp::StartsWith, text);
}

// ---------------------------------------------------------------- customers

Condition customerQuick(const SearchScope& scope, const QString& number, const QString& name,
                        const QString& address, const QString& phone) {
    QList<Condition> parts = scopeConditions(scope, QStringLiteral("CompanyCode"));
    // The pairs point at the arguments, which outlive the loop. Number "12" and phone "138" give
    // CustID contains "12" and Phone contains "138", and the two empty boxes add nothing.
    const std::pair<const char*, const QString*> boxes[] = {
        {"CustID", &number}, {"FullName", &name}, {"Address", &address}, {"Phone", &phone}};
    for (const auto& [field, text] : boxes)
        if (!text->isEmpty())
            parts << containsText(QString::fromLatin1(field), *text);
    // For the head company with four empty boxes the list is empty here.
    return Condition::all(parts);
}

Condition customerAdvanced(const SearchScope& scope, const CustCriteria& c) {
    QList<Condition> parts = scopeConditions(scope, QStringLiteral("CompanyCode"));
    // A ticked but blank criterion would still add a comparison, with an empty text; firstBlank
    // has to rule that out beforehand.
    if (c.on(1))
        parts << eqText(QStringLiteral("CustID"), c.text(1));
    if (c.on(2))
        parts << eqText(QStringLiteral("CardNo"), c.text(2));
    customerCriteria(c, parts);
    return Condition::all(parts);
}

std::optional<Condition> customerTreeNode(int kind, const QString& code) {
    return areaOrBook(kind, code);
}

// ---------------------------------------------------------------- customers and meters

Condition meterQuick(const SearchScope& scope, int meterReMove, const QString& number, const QString& name,
                     const QString& address) {
    QList<Condition> parts = scopeConditions(scope, QStringLiteral("CompanyCode"));
    // The number is reduced to a flag: 0 asks for ReMove false, other values for true.
    parts << Condition::eq(QStringLiteral("ReMove"), meterReMove != 0);
    // Customer numbers are codes: compared whole, without trailing blanks.
    if (!number.isEmpty())
        parts << eqText(QStringLiteral("CustID"), number.trimmed());
    if (!name.isEmpty())
        parts << containsText(QStringLiteral("FullName"), name);
    if (!address.isEmpty())
        parts << containsText(QStringLiteral("Address"), address);
    return Condition::all(parts);
}

Condition meterAdvanced(const SearchScope& scope, int meterReMove, const CustCriteria& c) {
    QList<Condition> parts = scopeConditions(scope, QStringLiteral("CompanyCode"));
    parts << Condition::eq(QStringLiteral("ReMove"), meterReMove != 0);
    if (c.on(1))
        parts << eqText(QStringLiteral("CustID"), c.text(1));
    // The form's second box is the customer's card number, as its label says.
    if (c.on(2))
        parts << eqText(QStringLiteral("CardNo"), c.text(2));
    customerCriteria(c, parts);
    // Criterion 10 only serves as the upper end for 9: 9 alone asks for that one meter number, 9
    // and 10 for the range, and 10 without 9 adds nothing.
    if (c.on(9))
        parts << (c.on(10) ? Condition::between(QStringLiteral("MeterNo"), c.text(9), c.text(10))
                           : eqText(QStringLiteral("MeterNo"), c.text(9)));
    // Installation dates: whole days, whatever time of day is stored.
    if (c.on(11)) {
        // Without criterion 12 the range is the single day of 11. From 5 March to 7 March becomes
        // >= 5 March 00:00 and < 8 March 00:00, so a meter fitted on 7 March at 23:30 is still
        // found.
        const QDate from = c.at(11).toDate();
        const QDate to = c.on(12) ? c.at(12).toDate() : from;
        parts << Condition::compare(QStringLiteral("FixDate"), CondOp::Ge, dayStart(from))
              << Condition::compare(QStringLiteral("FixDate"), CondOp::Lt, dayStart(to.addDays(1)));
    }
    if (c.on(13))
        parts << containsText(QStringLiteral("FixAddr"), c.text(13));
    // Pairs each chosen-key criterion with its column; the numbers must follow the form's order as
    // kBlankMessages does.
    const std::pair<int, const char*> keys[] = {{14, "WRKinds"}, {15, "PRKinds"},     {16, "Supplier"},
                                                {17, "CaliberCode"}, {18, "Sources"}, {19, "Cycle"},
                                                {20, "CurrState"},   {21, "LevelCode"}};
    for (const auto& [n, field] : keys)
        if (c.on(n))
            parts << eqText(QString::fromLatin1(field), c.text(n));
    if (c.on(22))
        parts << containsText(QStringLiteral("ProductNo"), c.text(22));
    return Condition::all(parts);
}

std::optional<Condition> meterTreeNode(int kind, const QString& code, int meterReMove) {
    const std::optional<Condition> node = areaOrBook(kind, code);
    // Must return before the parts are joined: Enabled and ReMove alone would list meters of all
    // areas.
    if (!node)
        return std::nullopt;
    // Enabled false selects the open accounts here, contrary to what the column's name suggests.
    return Condition::all({Condition::eq(QStringLiteral("Enabled"), false),
                           Condition::eq(QStringLiteral("ReMove"), meterReMove != 0), *node});
}

QList<OrderBy> meterOrder() {
    return {OrderBy{QStringLiteral("CustID"), false}, OrderBy{QStringLiteral("MeterNo"), false}};
}

// ---------------------------------------------------------------- meter multi-picker

Condition meterFilesQuick(const SearchScope& scope, const QString& meterNo, const QString& name,
                          const QString& address) {
    // This part is added whatever the boxes hold, so the condition is never without a restriction,
    // even for the head company.
    QList<Condition> parts{Condition::eq(QStringLiteral("DelFlag"), false)};
    parts << scopeConditions(scope, QStringLiteral("CompanyCode"));
    const std::pair<const char*, const QString*> boxes[] = {
        {"MeterNo", &meterNo}, {"FullName", &name}, {"Address", &address}};
    for (const auto& [field, text] : boxes)
        if (!text->isEmpty())
            parts << containsText(QString::fromLatin1(field), *text);
    return Condition::all(parts);
}

std::optional<Condition> meterFilesTreeNode(int kind, const QString& code) {
    const std::optional<Condition> node = areaOrBook(kind, code);
    if (!node)
        return std::nullopt;
    return Condition::all({Condition::eq(QStringLiteral("DelFlag"), false), *node});
}

std::optional<QString> meterNumberRefusal(const QString& text) {
    // Blanks around the text do not count: eight characters pass, while seven with a trailing
    // blank are refused.
    if (text.trimmed().size() <= 7)
        return QStringLiteral("用户编号编号不能小于8位，请重新输入!");
    return std::nullopt;
}

std::optional<QString> meterPickRefusal(const QString& sessionCompany, const QString& meterNo,
                                        const QString& company, bool closed, bool removed, bool monitored) {
    // Codes that differ only in case or outer blanks are the same company, so "a1 " matches "A1".
    // The first reason found is the one reported: a meter both closed and removed gives the
    // closed-account message.
    if (company.trimmed().compare(sessionCompany.trimmed(), Qt::CaseInsensitive) != 0)
        return QStringLiteral("水表编号为：") + meterNo.trimmed() +
               QStringLiteral("的用户不是本公司的，您没有权限编辑,请核对后重新输入!");
    if (closed)
        return QStringLiteral("此用户已经销户，不能选择!");
    if (removed)
        return QStringLiteral("此水表已经拆除，不能选择!");
    if (monitored)
        return QStringLiteral("此水表已经是监控水表，请选择其它水表!");
    return std::nullopt;
}

// ---------------------------------------------------------------- operators

Condition operatorsQuick(const SearchScope& scope, const QString& code, const QString& name) {
    // The operators' company column has another name than the customers', which is why
    // scopeConditions takes the field as a parameter.
    QList<Condition> parts = scopeConditions(scope, QStringLiteral("suComanyCode"));
    if (!code.isEmpty())
        parts << containsText(QStringLiteral("suUserCode"), code);
    if (!name.isEmpty())
        parts << containsText(QStringLiteral("suUserName"), name);
    return Condition::all(parts);
}

Condition operatorsOfGroup(const QString& group) { return eqText(QStringLiteral("sgGroupCode"), group.trimmed()); }

bool addPicked(QStringList& list, const QString& value) {
    // Trimming comes before the comparison, so "007 " and "007" count as one; case still matters.
    // The result tells the caller whether to extend a list kept in parallel.
    const QString v = value.trimmed();
    if (list.contains(v))
        return false;
    list << v;
    return true;
}

} // namespace aq::pickers
