// Administration procedures: rights list, month periods, operators and
// groups. Each body runs inside the transaction the registry opens; the
// rules are written down in docs/server.md.

#include "platform/appserver/core/Password.h"
#include "platform/appserver/procedures/ProcHelpers.h"
#include "platform/appserver/procedures/Registry.h"
#include "platform/appserver/schema/Schema.h"
#include "platform/common/Secrets.h"

#include <QDate>
#include <QDateTime>

namespace aq::server {
namespace {

using namespace proc;

constexpr int kRightsAdmin = 1004;  // 权限管理
constexpr int kMonthPeriods = 1016; // 月结管理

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

QVariant currMonth(ProcContext& ctx, const QVariantList& args) {
    const QVariantMap company = p({{"c", argText(args, 0).trimmed()}});
    QVariant v = ctx.scalar(QStringLiteral("SELECT MAX(YearMonth) FROM SY_MonthCheck WHERE CompCode = :c "
                                           "AND IsStart = 1 AND IsCheck = 0"),
                            company);
    if (v.isNull())
        v = ctx.scalar(QStringLiteral("SELECT MAX(YearMonth) FROM SY_MonthCheck WHERE CompCode = :c"), company);
    return v.isNull() ? 0 : v.toInt();
}

// The period row of a company, created (not started, not closed) when missing.
void ensurePeriod(ProcContext& ctx, const QString& company, int period) {
    const int year = period / 100;
    const int month = period % 100;
    if (year < 1900 || month < 1 || month > 12)
        throw Error(err::kArgs, QStringLiteral("财务年月 %1 无效").arg(period));
    const QVariantMap key = p({{"c", company}, {"ym", period}});
    if (ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM SY_MonthCheck WHERE CompCode = :c AND YearMonth = :ym"), key)
            .toInt() > 0)
        return;
    const QDate first(year, month, 1);
    ctx.exec(QStringLiteral("INSERT INTO SY_MonthCheck (CompCode, Year, YearMonth, BeginDate, EndDate, IsStart, "
                            "IsCheck, BackDesc) VALUES (:c, :y, :ym, :b, :e, 0, 0, '')"),
             p({{"c", company},
                {"y", year},
                {"ym", period},
                {"b", first.startOfDay()},
                {"e", first.addMonths(1).addDays(-1).startOfDay()}}));
}

QPair<bool, bool> periodState(ProcContext& ctx, const QString& company, int period) {
    QSqlQuery q = ctx.exec(QStringLiteral("SELECT IsStart, IsCheck FROM SY_MonthCheck WHERE CompCode = :c "
                                          "AND YearMonth = :ym"),
                           p({{"c", company}, {"ym", period}}));
    if (!q.next())
        return {false, false};
    return {q.value(0).toInt() != 0, q.value(1).toInt() != 0};
}

CallResult setMonthStart(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(kMonthPeriods);
    const QString company = argText(args, 0).trimmed();
    const int period = argInt(args, 1);
    const bool start = argInt(args, 4) != 0;
    ensurePeriod(ctx, company, period);
    if (periodState(ctx, company, period).second)
        throw Error(err::kProc, QStringLiteral("该财务周期已经月结,不能修改启用状态!"));
    if (start)
        ctx.exec(QStringLiteral("UPDATE SY_MonthCheck SET IsStart = 1, StartDate = :d, StartUser = :u "
                                "WHERE CompCode = :c AND YearMonth = :ym"),
                 p({{"d", QDateTime::currentDateTime()}, {"u", ctx.operatorCode()}, {"c", company}, {"ym", period}}));
    else
        ctx.exec(QStringLiteral("UPDATE SY_MonthCheck SET IsStart = 0, StartDate = NULL, StartUser = NULL "
                                "WHERE CompCode = :c AND YearMonth = :ym"),
                 p({{"c", company}, {"ym", period}}));
    return done();
}

CallResult setMonthCheck(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(kMonthPeriods);
    const QString company = argText(args, 0).trimmed();
    const int period = argInt(args, 1);
    const bool close = argInt(args, args.size() - 1) != 0;
    const auto [started, closed] = periodState(ctx, company, period);
    if (close) {
        if (!started)
            throw Error(err::kProc, QStringLiteral("该财务周期尚未启用,不能月结!"));
        if (closed)
            throw Error(err::kProc, QStringLiteral("该财务周期已经月结!"));
        ctx.exec(QStringLiteral("UPDATE SY_MonthCheck SET IsCheck = 1, CheckDate = :d, CheckUser = :u "
                                "WHERE CompCode = :c AND YearMonth = :ym"),
                 p({{"d", QDateTime::currentDateTime()}, {"u", ctx.operatorCode()}, {"c", company}, {"ym", period}}));
    } else {
        if (!closed)
            throw Error(err::kProc, QStringLiteral("该财务周期尚未月结!"));
        if (ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM SY_MonthCheck WHERE CompCode = :c AND YearMonth > :ym "
                                      "AND IsCheck = 1"),
                       p({{"c", company}, {"ym", period}}))
                .toInt() > 0)
            throw Error(err::kProc, QStringLiteral("以后的财务周期已经月结,不能取消本期月结!"));
        ctx.exec(QStringLiteral("UPDATE SY_MonthCheck SET IsCheck = 0, CheckDate = NULL, CheckUser = NULL "
                                "WHERE CompCode = :c AND YearMonth = :ym"),
                 p({{"c", company}, {"ym", period}}));
    }
    return done();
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
    ctx.exec(QStringLiteral("DELETE FROM SY_UserGroups WHERE sugUserCode = :u"), u);
    ctx.exec(QStringLiteral("DELETE FROM SY_UserFunc WHERE sufUserCode = :u"), u);
    ctx.exec(QStringLiteral("DELETE FROM SY_Online WHERE UserCode = :u"), u);
    ctx.exec(QStringLiteral("DELETE FROM SY_LoginFails WHERE UserCode = :u"), u);
    ctx.exec(QStringLiteral("DELETE FROM SY_Users WHERE suUserCode = :u"), u);
    return done();
}

// The password becomes its hash before the transaction opens: hashing takes
// its time and memory without holding the database.
void hashPasswordArgument(QVariantList& args) {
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
    QSqlQuery q = ctx.exec(QStringLiteral("SELECT suChangePSWSelf FROM SY_Users WHERE suUserCode = :u"), u);
    if (!q.next())
        throw Error(err::kProc, QStringLiteral("操作员 %1 不存在!").arg(user));
    const bool own = sameCode(user, ctx.operatorCode());
    if (!(own && q.value(0).toInt() != 0))
        ctx.requireRight(kRightsAdmin);
    ctx.exec(QStringLiteral("UPDATE SY_Users SET suPassword = :h WHERE suUserCode = :u"),
             p({{"h", hash}, {"u", user}}));
    ctx.exec(QStringLiteral("DELETE FROM SY_LoginFails WHERE UserCode = :u"), u);
    return done();
}

} // namespace

void registerAdministration(Registry& r) {
    r.addProcedure(QStringLiteral("SY_GetUserFuncList"), 1, userFuncList);
    r.addFunction(QStringLiteral("SY_GetCurrMonth"), 1, currMonth);
    r.addProcedure(QStringLiteral("SY_SetMonthStart"), 5, setMonthStart);
    r.addProcedure(QStringLiteral("SY_SetMonthCheck"), 5, setMonthCheck);
    r.addProcedure(QStringLiteral("SY_SetMonthCheck"), 6, setMonthCheck);
    r.addProcedure(QStringLiteral("SY_DelGroup"), 1, delGroup);
    r.addProcedure(QStringLiteral("SY_DelUser"), 1, delUser);
    r.addProcedure(QStringLiteral("SY_SetUserPassword"), 2, setUserPassword, hashPasswordArgument);
}

} // namespace aq::server
