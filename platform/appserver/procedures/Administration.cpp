// Administration procedures: rights list, operators and groups. Each body
// runs inside the transaction the registry opens; the rules are written down
// in docs/server.md.

#include "platform/appserver/core/Password.h"
#include "platform/appserver/procedures/ProcHelpers.h"
#include "platform/appserver/procedures/Registry.h"
#include "platform/appserver/schema/Schema.h"
#include "platform/common/Secrets.h"

#include <QDate>
#include <QSet>
#include <QRegularExpression>
#include <QDateTime>

namespace aq::server {
namespace {
namespace administration_cpp {

using namespace proc;

constexpr int kRightsAdmin = 1004;         // 权限管理
constexpr int kUserAdd = 1004001;          // 增加操作员
constexpr int kUserEdit = 1004002;         // 修改操作员
constexpr int kGroupAdd = 1004004;         // 新建操作组
constexpr int kGroupEdit = 1004005;        // 修改操作组
constexpr int kRightsPassword = 1004007;   // 设置操作员密码

// ---------------------------------------------------------------- rights that cannot be exceeded

// The function codes an operator holds, directly and through its groups.
QSet<int> operatorRights(ProcContext& ctx, const QString& code) {
    QSet<int> out;
    for (const QVariantList& r :
         rows(ctx,
              QStringLiteral("SELECT sufFunCode FROM SY_UserFunc WHERE sufUserCode = :u UNION "
                             "SELECT gf.sgfFunCode FROM SY_GroupFunc gf JOIN SY_UserGroups ug "
                             "ON ug.sugGroupCode = gf.sgfGroupCode WHERE ug.sugUserCode = :u"),
              p({{"u", code}})))
        out.insert(r[0].toInt());
    return out;
}

QSet<int> groupRights(ProcContext& ctx, const QString& group) {
    QSet<int> out;
    for (const QVariantList& r :
         rows(ctx, QStringLiteral("SELECT sgfFunCode FROM SY_GroupFunc WHERE sgfGroupCode = :g"), p({{"g", group}})))
        out.insert(r[0].toInt());
    return out;
}

// An administrator hands on only what it holds: it grants only its own
// rights and changes no operator or group that holds a right it lacks
// (otherwise any one right of the rights window would make an administrator).
void requireHeld(ProcContext& ctx, const QSet<int>& rights, const QString& refusal) {
    const QSet<int> own = operatorRights(ctx, ctx.operatorCode());
    for (int f : rights)
        if (f > 0 && !own.contains(f))
            throw Error(err::kAuth, refusal.arg(f));
}

const QString kOperatorBeyond = QStringLiteral("该操作员拥有当前操作员没有的权限(%1),不能修改!");
const QString kGroupBeyond = QStringLiteral("该操作组拥有当前操作员没有的权限(%1),不能修改!");
const QString kGrantBeyond = QStringLiteral("不能授予当前操作员自己没有的权限(%1)!");

void requireOperatorWithin(ProcContext& ctx, const QString& code) {
    requireHeld(ctx, operatorRights(ctx, code), kOperatorBeyond);
}

// The members of a group, as stored.
QStringList groupMembers(ProcContext& ctx, const QString& group) {
    QStringList out;
    for (const QVariantList& r :
         rows(ctx, QStringLiteral("SELECT sugUserCode FROM SY_UserGroups WHERE sugGroupCode = :g"), p({{"g", group}})))
        out << r[0].toString().trimmed();
    return out;
}

// The operator's company (when it exists) must be one the session works in.
void requireOperatorCompany(ProcContext& ctx, const QString& code) {
    const QVariant company =
        ctx.scalar(QStringLiteral("SELECT suComanyCode FROM SY_Users WHERE suUserCode = :u"), p({{"u", code}}));
    if (!company.isNull())
        ctx.requireCompany(company.toString());
}

// A group's rights are its members' rights: a group holding an operator of a
// company the session does not work in is that company's (or the head
// company's) to change or delete, whoever else belongs to it.
void requireMembersCompanies(ProcContext& ctx, const QStringList& members) {
    for (const QString& u : members)
        requireOperatorCompany(ctx, u);
}

CallResult userFuncList(ProcContext& ctx, const QVariantList& args) {
    const QString user = argText(args, 0).trimmed();
    if (!sameCode(user, ctx.operatorCode()))
        ctx.requireRight(kRightsAdmin);
    CallResult r;
    r.data = ctx.select(
        QStringLiteral("SELECT f.sfFunCode, f.sfFunName, f.sfTopFunCode, f.sfDesc FROM SY_Func f "
                       "WHERE f.sfFunCode IN (SELECT sufFunCode FROM SY_UserFunc WHERE sufUserCode = :u "
                       "UNION SELECT gf.sgfFunCode FROM SY_GroupFunc gf JOIN SY_UserGroups ug "
                       "ON ug.sugGroupCode = gf.sgfGroupCode WHERE ug.sugUserCode = :u) ORDER BY f.sfFunCode"),
        p({{"u", user}}));
    return r;
}

CallResult delGroup(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(kRightsAdmin);
    const QString group = argText(args, 0).trimmed();
    if (sameCode(group, kRootGroup) || sameCode(group, kAdminGroup))
        throw Error(err::kProc, QStringLiteral("系统操作组不能删除!"));
    const QVariantMap g = p({{"g", group}});
    if (ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM SY_Groups WHERE sgGroupCode = :g"), g).toInt() == 0)
        throw Error(err::kProc, QStringLiteral("操作组 %1 不存在!").arg(group));
    if (ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM SY_Groups WHERE sgGroupParent = :g"), g).toInt() > 0)
        throw Error(err::kProc, QStringLiteral("该操作组还有下级组,不能删除!"));
    requireHeld(ctx, groupRights(ctx, group), kGroupBeyond);
    requireMembersCompanies(ctx, groupMembers(ctx, group));
    ctx.exec(QStringLiteral("DELETE FROM SY_GroupFunc WHERE sgfGroupCode = :g"), g);
    ctx.exec(QStringLiteral("DELETE FROM SY_UserGroups WHERE sugGroupCode = :g"), g);
    ctx.exec(QStringLiteral("DELETE FROM SY_Groups WHERE sgGroupCode = :g"), g);
    return done();
}

CallResult delUser(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(kRightsAdmin);
    const QString user = argText(args, 0).trimmed();
    if (sameCode(user, kSystemCode) || sameCode(user, kAdminCode))
        throw Error(err::kProc, QStringLiteral("系统操作员不能删除!"));
    if (sameCode(user, ctx.operatorCode()))
        throw Error(err::kProc, QStringLiteral("不能删除当前登录的操作员!"));
    const QVariantMap u = p({{"u", user}});
    if (ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM SY_Users WHERE suUserCode = :u"), u).toInt() == 0)
        throw Error(err::kProc, QStringLiteral("操作员 %1 不存在!").arg(user));
    requireOperatorCompany(ctx, user);
    requireOperatorWithin(ctx, user);
    ctx.exec(QStringLiteral("DELETE FROM SY_UserGroups WHERE sugUserCode = :u"), u);
    ctx.exec(QStringLiteral("DELETE FROM SY_UserFunc WHERE sufUserCode = :u"), u);
    ctx.exec(QStringLiteral("DELETE FROM SY_Online WHERE UserCode = :u"), u);
    ctx.exec(QStringLiteral("DELETE FROM SY_LoginFails WHERE UserCode = :u"), u);
    ctx.exec(QStringLiteral("DELETE FROM SY_Users WHERE suUserCode = :u"), u);
    return done();
}

// Who may reset the operator's password: the rights administrator, for an
// operator of its companies holding no right it lacks. Checked before the
// hash (a refused call costs nothing) and again in the transaction.
void requirePasswordReset(ProcContext& ctx, const QString& user) {
    ctx.requireRight(kRightsPassword);
    if (ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM SY_Users WHERE suUserCode = :u"), p({{"u", user}})).toInt() == 0)
        throw Error(err::kProc, QStringLiteral("操作员 %1 不存在!").arg(user));
    requireOperatorCompany(ctx, user);
    requireOperatorWithin(ctx, user);
}

// The password becomes its hash before the transaction opens: hashing takes
// its time and memory without holding the database.
void hashPasswordArgument(ProcContext& ctx, QVariantList& args) {
    requirePasswordReset(ctx, argText(args, 0).trimmed());
    const QString password = argText(args, 1);
    if (password.isEmpty())
        throw Error(err::kProc, QStringLiteral("密码不能为空!"));
    if (password.size() > kMaxPasswordLength)
        throw Error(err::kProc, QStringLiteral("密码不能超过 %1 个字符!").arg(kMaxPasswordLength));
    args[1] = hashPassword(password);
}

CallResult setUserPassword(ProcContext& ctx, const QVariantList& args) {
    const QString user = argText(args, 0).trimmed();
    const QString hash = argText(args, 1);
    const QVariantMap u = p({{"u", user}});
    // Operators change their own password with the old one (the method
    // ChangeOwnPassword); a reset is the rights administrator's.
    requirePasswordReset(ctx, user);
    ctx.exec(QStringLiteral("UPDATE SY_Users SET suPassword = :h WHERE suUserCode = :u"),
             p({{"h", hash}, {"u", user}}));
    ctx.exec(QStringLiteral("DELETE FROM SY_LoginFails WHERE UserCode = :u"), u);
    return done();
}

// ---------------------------------------------------------------- operators and groups

const QStringList kGroupTypes{QStringLiteral("管理"), QStringLiteral("收费"), QStringLiteral("抄表"),
                              QStringLiteral("工程"), QStringLiteral("领导"), QStringLiteral("业务"),
                              QStringLiteral("审计")};

QStringList codeList(const QString& text) {
    QStringList out;
    for (const QString& c : text.split(u';', Qt::SkipEmptyParts))
        if (!c.trimmed().isEmpty() && !out.contains(c.trimmed(), Qt::CaseInsensitive))
            out << c.trimmed();
    return out;
}

void checkCode(const QString& code, int maxLength, const QString& what) {
    if (code.isEmpty())
        throw Error(err::kProc, QStringLiteral("%1不能为空，请输入！").arg(what));
    if (code.size() > maxLength)
        throw Error(err::kProc, QStringLiteral("%1不能超过 %2 个字符！").arg(what).arg(maxLength));
    static const QRegularExpression illegal(QStringLiteral("['=<>;]"));
    if (code.contains(illegal))
        throw Error(err::kProc, QStringLiteral(" %1不能含有非法字符，请重新输入! ").arg(what));
}

// Every code must name a grantable function.
QList<int> functionCodes(ProcContext& ctx, const QString& text) {
    QList<int> codes;
    for (const QString& c : codeList(text)) {
        bool ok = false;
        const int code = c.toInt(&ok);
        if (!ok || ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM SY_Func WHERE sfFunCode = :f"), p({{"f", code}}))
                           .toInt() == 0)
            throw Error(err::kProc, QStringLiteral("功能代码 %1 不存在!").arg(c.left(20)));
        codes << code;
    }
    return codes;
}

QString nameOf(ProcContext& ctx, const QString& sql, const QString& code) {
    return ctx.scalar(sql, p({{"c", code}})).toString();
}

void checkSaveUser(ProcContext& ctx, const QVariantList& args);

void hashNewOperatorPassword(ProcContext& ctx, QVariantList& args) {
    checkSaveUser(ctx, args);
    // Mode A carries the first password; the other modes never change it here.
    if (args.value(0).toString().trimmed().compare(QStringLiteral("A"), Qt::CaseInsensitive) != 0) {
        args[8] = QString();
        return;
    }
    const QString password = argText(args, 8);
    if (password.isEmpty())
        throw Error(err::kProc, QStringLiteral("密码不能为空!"));
    if (password.size() > kMaxPasswordLength)
        throw Error(err::kProc, QStringLiteral("密码不能超过 %1 个字符!").arg(kMaxPasswordLength));
    args[8] = hashPassword(password);
}

// The rights and companies of a save, before anything is hashed or written:
// the session holds the mode's right, the operator (when it exists) holds no
// right the session lacks and works in the session's companies, and every
// group it is put into and every special right it is given are within the
// session's own rights.
void checkSaveUser(ProcContext& ctx, const QVariantList& args) {
    const bool adding = argText(args, 0).trimmed().compare(QStringLiteral("A"), Qt::CaseInsensitive) == 0;
    ctx.requireRight(adding ? kUserAdd : kUserEdit);
    const QString code = argText(args, 1).trimmed();
    if (!adding) {
        requireOperatorCompany(ctx, code);
        requireOperatorWithin(ctx, code);
    }
    ctx.requireCompany(argText(args, 4).trimmed());
    for (const QString& c : codeList(argText(args, 7)))
        ctx.requireCompany(c);
    QSet<int> given;
    for (const QString& g : codeList(argText(args, 9)))
        if (!sameCode(g, kRootGroup))
            given.unite(groupRights(ctx, g));
    for (const QString& f : codeList(argText(args, 10)))
        given.insert(f.toInt());
    requireHeld(ctx, given, kGrantBeyond);
}

// SY_SaveUser(mode, code, name, desc, company, disabled, changeSelf,
// companyLists, password, groups, specialRights): the operator row, its
// groups and its special rights in one transaction.
CallResult saveUser(ProcContext& ctx, const QVariantList& args) {
    const bool adding = argText(args, 0).trimmed().compare(QStringLiteral("A"), Qt::CaseInsensitive) == 0;
    checkSaveUser(ctx, args);
    const QString code = argText(args, 1).trimmed();
    checkCode(code, 20, QStringLiteral("操作员代码"));
    const QString name = argText(args, 2).trimmed();
    const QString company = argText(args, 4).trimmed();
    if (ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM SY_Company WHERE coCompanyCode = :c"), p({{"c", company}}))
            .toInt() == 0)
        throw Error(err::kProc, QStringLiteral(" 请选择所属公司! "));
    QStringList companies;
    for (const QString& c : codeList(argText(args, 7)))
        if (!sameCode(c, company))
            companies << c;
    const QVariantMap row = p({{"u", code},
                               {"n", name.left(50)},
                               {"d", argText(args, 3).left(100)},
                               {"c", company},
                               {"s", argInt(args, 5) != 0 ? 1 : 0},
                               {"w", argInt(args, 6) != 0 ? 1 : 0},
                               {"l", companies.isEmpty() ? QString() : companies.join(u';') + u';'}});
    const bool exists =
        ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM SY_Users WHERE suUserCode = :u"), p({{"u", code}})).toInt() > 0;
    if (adding) {
        if (exists)
            throw Error(err::kProc, QStringLiteral("操作员 %1 已经存在!").arg(code));
        QVariantMap values = row;
        values.insert(QStringLiteral("h"), argText(args, 8));
        ctx.exec(QStringLiteral("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, "
                                "suStates, suChangePSWSelf, suCompanyLists) VALUES (:u, :n, :h, :d, :c, :s, :w, :l)"),
                 values);
    } else {
        if (!exists)
            throw Error(err::kProc, QStringLiteral("操作员 %1 不存在!").arg(code));
        if (sameCode(code, ctx.operatorCode()) && argInt(args, 5) != 0)
            throw Error(err::kProc, QStringLiteral("不能禁用当前登录的操作员!"));
        ctx.exec(QStringLiteral("UPDATE SY_Users SET suUserName = :n, suDesc = :d, suComanyCode = :c, suStates = :s, "
                                "suChangePSWSelf = :w, suCompanyLists = :l WHERE suUserCode = :u"),
                 row);
    }
    const QVariantMap u = p({{"u", code}});
    ctx.exec(QStringLiteral("DELETE FROM SY_UserGroups WHERE sugUserCode = :u"), u);
    for (const QString& g : codeList(argText(args, 9))) {
        if (sameCode(g, kRootGroup))
            continue; // the root of the tree has no members
        const QString groupName =
            nameOf(ctx, QStringLiteral("SELECT sgGroupName FROM SY_Groups WHERE sgGroupCode = :c"), g);
        if (ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM SY_Groups WHERE sgGroupCode = :c"), p({{"c", g}})).toInt() == 0)
            throw Error(err::kProc, QStringLiteral("操作组 %1 不存在!").arg(g.left(10)));
        ctx.exec(QStringLiteral("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                                "VALUES (:u, :g, :un, :gn)"),
                 p({{"u", code}, {"g", g}, {"un", name.left(50)}, {"gn", groupName}}));
    }
    ctx.exec(QStringLiteral("DELETE FROM SY_UserFunc WHERE sufUserCode = :u"), u);
    for (int f : functionCodes(ctx, argText(args, 10)))
        ctx.exec(QStringLiteral("INSERT INTO SY_UserFunc (sufUserCode, sufFunCode) VALUES (:u, :f)"),
                 p({{"u", code}, {"f", f}}));
    return done();
}

// SY_SaveGroup(mode, code, name, type, desc, members, grants): the group
// row, its members and its rights in one transaction.
CallResult saveGroup(ProcContext& ctx, const QVariantList& args) {
    const bool adding = argText(args, 0).trimmed().compare(QStringLiteral("A"), Qt::CaseInsensitive) == 0;
    ctx.requireRight(adding ? kGroupAdd : kGroupEdit);
    const QString code = argText(args, 1).trimmed();
    // The group's rights, before and after, are within the session's; so is
    // every operator who joins or leaves it. Every member, staying too, is
    // of the session's companies: changing the group changes their rights.
    requireHeld(ctx, groupRights(ctx, code), kGroupBeyond);
    {
        QSet<int> grants;
        for (const QString& f : codeList(argText(args, 6)))
            grants.insert(f.toInt());
        requireHeld(ctx, grants, kGrantBeyond);
        const QStringList before = groupMembers(ctx, code);
        const QStringList after = codeList(argText(args, 5));
        requireMembersCompanies(ctx, before);
        requireMembersCompanies(ctx, after);
        for (const QString& u : before)
            if (!after.contains(u, Qt::CaseInsensitive))
                requireOperatorWithin(ctx, u);
        for (const QString& u : after)
            if (!before.contains(u, Qt::CaseInsensitive))
                requireOperatorWithin(ctx, u);
    }
    checkCode(code, 10, QStringLiteral("操作组代码"));
    if (sameCode(code, kRootGroup))
        throw Error(err::kProc, QStringLiteral("系统定义的操作组不能修改！"));
    const QString name = argText(args, 2).trimmed();
    const QString type = argText(args, 3).trimmed();
    if (!kGroupTypes.contains(type))
        throw Error(err::kProc, QStringLiteral("操作组角色 %1 无效!").arg(type.left(20)));
    const QVariantMap row = p({{"g", code}, {"n", name.left(50)}, {"t", type}, {"d", argText(args, 4).left(100)}});
    const bool exists =
        ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM SY_Groups WHERE sgGroupCode = :g"), p({{"g", code}})).toInt() > 0;
    if (adding) {
        if (exists)
            throw Error(err::kProc, QStringLiteral("操作组 %1 已经存在!").arg(code));
        ctx.exec(QStringLiteral("INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) "
                                "VALUES (:g, :n, '1', :t, :d)"),
                 row);
    } else {
        if (!exists)
            throw Error(err::kProc, QStringLiteral("操作组 %1 不存在!").arg(code));
        ctx.exec(QStringLiteral("UPDATE SY_Groups SET sgGroupName = :n, sgGroupType = :t, sgDesc = :d WHERE "
                                "sgGroupCode = :g"),
                 row);
    }
    const QVariantMap g = p({{"g", code}});
    ctx.exec(QStringLiteral("DELETE FROM SY_UserGroups WHERE sugGroupCode = :g"), g);
    for (const QString& u : codeList(argText(args, 5))) {
        const QString userName =
            nameOf(ctx, QStringLiteral("SELECT suUserName FROM SY_Users WHERE suUserCode = :c"), u);
        if (ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM SY_Users WHERE suUserCode = :c"), p({{"c", u}})).toInt() == 0)
            throw Error(err::kProc, QStringLiteral("操作员 %1 不存在!").arg(u.left(20)));
        ctx.exec(QStringLiteral("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                                "VALUES (:u, :g, :un, :gn)"),
                 p({{"u", u}, {"g", code}, {"un", userName}, {"gn", name.left(50)}}));
    }
    const QList<int> grants = functionCodes(ctx, argText(args, 6));
    // The administrators keep the rights administration, or nobody could
    // give rights again.
    if (sameCode(code, kAdminGroup) && !grants.contains(kRightsAdmin))
        throw Error(err::kProc, QStringLiteral("系统管理员组不能取消权限管理!"));
    ctx.exec(QStringLiteral("DELETE FROM SY_GroupFunc WHERE sgfGroupCode = :g"), g);
    for (int f : grants)
        ctx.exec(QStringLiteral("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES (:g, :f)"),
                 p({{"g", code}, {"f", f}}));
    return done();
}

} // namespace administration_cpp
} // namespace

void registerAdministration(Registry& r) {
    using namespace administration_cpp;
    r.addReadProcedure(QStringLiteral("SY_GetUserFuncList"), 1, userFuncList);
    r.addProcedure(QStringLiteral("SY_DelGroup"), 1, delGroup);
    r.addProcedure(QStringLiteral("SY_DelUser"), 1, delUser);
    r.addProcedure(QStringLiteral("SY_SetUserPassword"), 2, setUserPassword, hashPasswordArgument);
    r.addProcedure(QStringLiteral("SY_SaveUser"), 11, saveUser, hashNewOperatorPassword);
    r.addProcedure(QStringLiteral("SY_SaveGroup"), 7, saveGroup);
}

} // namespace aq::server
