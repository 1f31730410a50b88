// Procedures of the administration tools: clearing the operation log after
// its backup, locking, unlocking and deleting workstations, and adding a
// branch company. Each checks the session operator's right first and runs in
// the registry's one transaction. Rules: docs/server.md.

#include "platform/appserver/procedures/ProcHelpers.h"
#include "platform/appserver/procedures/Registry.h"
#include "platform/appserver/schema/Schema.h"
#include "platform/common/RowDigest.h"

#include <QDate>
#include <QRegularExpression>

namespace aq::server {
namespace {
namespace admin_tools_cpp {

using namespace proc;

constexpr int kClearLogs = 1003002;    // 清除日志
constexpr int kUnlockClient = 1014001; // 解锁
constexpr int kLockClient = 1014002;   // 锁定
constexpr int kDelClient = 1014003;    // 删除客户端
constexpr int kAddCompany = 1001001;   // 增加子公司
constexpr int kGroupVersion = 9;       // SY_Versions.VerType of a group with branch companies

// SY_ClearLogs(mode, year, month, maxLogID, count, idSum, digest): removes
// the log rows a backup holds. Mode 0 is one month (slDate in [first day,
// first day of the next month)), mode 1 every row; only rows up to the
// highest id of the backup. The rows found must be exactly the backup's
// (their count, the sum of their ids and the digest of their values as the
// backup file gave them back), and the delete must remove exactly them: a
// row committed meanwhile with a lower id, a backed-up row removed by
// someone else, or a value the file did not keep as it was (a character its
// format lost) refuses the whole clearing. Never a truncate.
CallResult clearLogs(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(kClearLogs);
    const int mode = argInt(args, 0);
    if (mode != 0 && mode != 1)
        throw Error(err::kArgs, QStringLiteral("清除方式 %1 无效").arg(mode));
    const qint64 maxId = argText(args, 3).trimmed().toLongLong();
    const qint64 count = argText(args, 4).trimmed().toLongLong();
    const qint64 idSum = argText(args, 5).trimmed().toLongLong();
    QString where = QStringLiteral("slLogID <= :max");
    QVariantMap params = p({{"max", maxId}});
    if (mode == 0) {
        const int year = argInt(args, 1);
        const int month = argInt(args, 2);
        if (year < 1900 || year > 9999 || month < 1 || month > 12)
            throw Error(err::kArgs, QStringLiteral("年月 %1-%2 无效").arg(year).arg(month));
        const QDate first(year, month, 1);
        where += QStringLiteral(" AND slDate >= :from AND slDate < :to");
        params.insert(QStringLiteral("from"), first.startOfDay());
        params.insert(QStringLiteral("to"), first.addMonths(1).startOfDay());
    }
    CallResult r;
    r.returnValue = 0;
    if (count <= 0)
        return r;
    const QString changed = QStringLiteral("系统日志在备份之后已经变化,本次没有清除任何日志,请重新操作!");
    {
        QSqlQuery q =
            ctx.exec(QStringLiteral("SELECT COUNT(*), SUM(slLogID) FROM SY_Logs WHERE ") + where, params);
        if (!q.next() || q.value(0).toLongLong() != count || q.value(1).toLongLong() != idSum)
            throw Error(err::kProc, changed);
    }
    // Value for value: the columns in the order of the client's digest.
    const DataPacket backedUp = ctx.select(QStringLiteral("SELECT slLogID, slType, slDate, slUserCode, slFunCode, "
                                                          "slSeteName, slWorkIP, slDesc FROM SY_Logs WHERE ") +
                                               where + QStringLiteral(" ORDER BY slLogID"),
                                           params);
    QList<QVariantList> values;
    for (const Row& row : backedUp.rows)
        values << QVariantList(row.begin(), row.end());
    if (rowsDigest(values) != argText(args, 6).trimmed())
        throw Error(err::kProc, QStringLiteral("备份文件中的日志内容与数据库中的不一致(某些字符未能保存),本次没有清除任何日志!"));
    const QSqlQuery d = ctx.exec(QStringLiteral("DELETE FROM SY_Logs WHERE ") + where, params);
    if (d.numRowsAffected() != count)
        throw Error(err::kProc, changed);
    r.returnValue = count;
    return r;
}

QVariantMap clientRow(ProcContext& ctx, int recNo) {
    QSqlQuery q =
        ctx.exec(QStringLiteral("SELECT MacNo, SiteName FROM SY_Client WHERE RecNo = :r"), p({{"r", recNo}}));
    if (!q.next())
        throw Error(err::kProc, QStringLiteral("没有此工作站!"));
    return p({{"mac", q.value(0).toString().trimmed()}, {"pc", q.value(1).toString().trimmed()}});
}

// SY_SetClientLock(RecNo, flag): flag 1 locks a workstation that is not
// locked, 0 unlocks a locked one and, as the login's unlock does, clears its
// failure counters and the lock of every operator who failed there. Answers
// 1 when the row changed, 0 when it already was so.
CallResult setClientLock(ProcContext& ctx, const QVariantList& args) {
    const int recNo = argInt(args, 0);
    const bool lock = argInt(args, 1) != 0;
    ctx.requireRight(lock ? kLockClient : kUnlockClient);
    const QVariantMap site = clientRow(ctx, recNo);
    const QSqlQuery q = ctx.exec(QStringLiteral("UPDATE SY_Client SET Disable = :f WHERE RecNo = :r "
                                                "AND COALESCE(Disable, 0) <> :f"),
                                 p({{"f", lock ? 1 : 0}, {"r", recNo}}));
    CallResult r;
    r.returnValue = q.numRowsAffected() > 0 ? 1 : 0;
    if (!lock && r.returnValue.toInt() == 1) {
        const QVariantMap key = p({{"k", site.value(QStringLiteral("mac")).toString() + u'|' +
                                             site.value(QStringLiteral("pc")).toString()}});
        ctx.exec(QStringLiteral("DELETE FROM SY_LoginFails WHERE SiteKey = '' AND UserCode IN "
                                "(SELECT UserCode FROM SY_LoginFails WHERE SiteKey = :k AND UserCode <> '')"),
                 key);
        ctx.exec(QStringLiteral("DELETE FROM SY_LoginFails WHERE SiteKey = :k"), key);
    }
    return r;
}

// SY_DelClient(RecNo): forgets a workstation; it registers again, unlocked,
// at its next login.
CallResult delClient(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(kDelClient);
    const int recNo = argInt(args, 0);
    clientRow(ctx, recNo);
    ctx.exec(QStringLiteral("DELETE FROM SY_Client WHERE RecNo = :r"), p({{"r", recNo}}));
    return done();
}

QString companyText(const QVariantList& args, int index, int width, const QString& label, bool required) {
    const QString v = argText(args, index).trimmed();
    if (required && v.isEmpty())
        throw Error(err::kProc, label + QStringLiteral("不能为空，请重新输入。"));
    if (v.size() > width)
        throw Error(err::kProc, QStringLiteral("%1不能超过 %2 个字符！").arg(label).arg(width));
    return v;
}

// SY_AddCompany(code, name, shortName, englishName, address, tel, fax, www,
// email, bankAccount, bank, bankName, desc): a branch company below the head
// company. Only an operator of the head company, holding 1001001, in a
// database of the group version; the code is new and at most CompLen
// characters.
CallResult addCompany(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(kAddCompany);
    const QVariant parent =
        ctx.scalar(QStringLiteral("SELECT c.coParentNo FROM SY_Users u JOIN SY_Company c "
                                  "ON c.coCompanyCode = u.suComanyCode WHERE u.suUserCode = :u"),
                   p({{"u", ctx.operatorCode()}}));
    if (parent.isNull() || parent.toInt() != 0)
        throw Error(err::kAuth, QStringLiteral("只有总公司的操作员才能增加子公司!"));
    if (ctx.scalar(QStringLiteral("SELECT VerType FROM SY_Versions WHERE RecNo = 1")).toInt() !=
        kGroupVersion)
        throw Error(err::kProc, QStringLiteral("当前版本不支持增加子公司!"));
    int compLen = ctx.scalar(QStringLiteral("SELECT CompLen FROM SY_Params WHERE RecNo = 1")).toInt();
    if (compLen <= 0 || compLen > 10)
        compLen = 10;
    const QString code = companyText(args, 0, compLen, QStringLiteral("公司代码"), true);
    static const QRegularExpression illegal(QStringLiteral("['=<>;\"\\s]"));
    if (code.contains(illegal))
        throw Error(err::kProc, QStringLiteral(" 公司代码不能含有非法字符，请重新输入! "));
    if (ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM SY_Company WHERE coCompanyCode = :c"),
                   p({{"c", code}}))
            .toInt() > 0)
        throw Error(err::kProc, QStringLiteral("公司代码 %1 已经存在!").arg(code));
    QVariantMap row = p({{"code", code},
                         {"name", companyText(args, 1, 50, QStringLiteral("公司全称"), true)},
                         {"short", companyText(args, 2, 20, QStringLiteral("公司简称"), true)},
                         {"en", companyText(args, 3, 50, QStringLiteral("英文全称"), false)},
                         {"addr", companyText(args, 4, 100, QStringLiteral("公司地址"), false)},
                         {"tel", companyText(args, 5, 50, QStringLiteral("公司电话"), false)},
                         {"fax", companyText(args, 6, 50, QStringLiteral("公司传真"), false)},
                         {"www", companyText(args, 7, 100, QStringLiteral("公司网址"), false)},
                         {"mail", companyText(args, 8, 100, QStringLiteral("公司邮箱"), false)},
                         {"acct", companyText(args, 9, 50, QStringLiteral("银行帐号"), false)},
                         {"bank", companyText(args, 10, 50, QStringLiteral("开户银行"), false)},
                         {"bname", companyText(args, 11, 100, QStringLiteral("帐户名称"), false)},
                         {"desc", companyText(args, 12, 800, QStringLiteral("备注信息"), false)}});
    ctx.exec(
        QStringLiteral("INSERT INTO SY_Company (coParentNo, coCompanyCode, coCompanyName, coShortName, "
                       "coEnglishName, coAddress, coTel, coFax, coWWW, coEMail, coBankAccount, coBank, "
                       "coBankName, coDesc, coDel) VALUES (1, :code, :name, :short, :en, :addr, :tel, :fax, "
                       ":www, :mail, :acct, :bank, :bname, :desc, 0)"),
        row);
    return done();
}

} // namespace admin_tools_cpp
} // namespace

void registerAdminTools(Registry& r) {
    using namespace admin_tools_cpp;
    r.addProcedure(QStringLiteral("SY_ClearLogs"), 7, clearLogs);
    r.addProcedure(QStringLiteral("SY_SetClientLock"), 2, setClientLock);
    r.addProcedure(QStringLiteral("SY_DelClient"), 1, delClient);
    r.addProcedure(QStringLiteral("SY_AddCompany"), 13, addCompany);
}

} // namespace aq::server
