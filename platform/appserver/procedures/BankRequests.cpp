// Audits of the bank-service requests (docs/consign.md): spBK_Requisition
// (application: the customer goes onto the bank service, pay kind "002",
// with the request's account), spBK_Cancel (cancellation: back to the
// counter, "001") and spBK_BanksEdit (account change: the new account). No
// money moves (the advance stays where it is). Each call is
// (RecNo, operator, date, 1 audit | 0 unaudit); the operator and date are
// the session's. One request per call, one transaction: the right (list code
// x 1000 + 4 / + 5), the request and its company, the open period, the
// customer locked, the state read again, then the customer changed and the
// request flipped by guarded updates. The audit keeps the customer's pay kind
// and account as it found them (b… columns); the unaudit puts them back
// while the customer still holds what the audit wrote.
#include "platform/appserver/db/Database.h"
#include "platform/appserver/procedures/ProcHelpers.h"

#include <QDateTime>

namespace aq::server {
namespace {
namespace bank_requests_cpp {

using namespace proc;

constexpr auto kBankService = "002";
constexpr auto kCounter = "001";

// The customer's pay kind and account columns, in this order everywhere.
const char* const kCustomerColumns[] = {"PayKind", "BankCode", "BankName", "AccName", "Accounts",
                                         "AccKinds", "ProtocolNo", "ChargeBankCode"};
constexpr int kColumns = 8;

struct Kind {
    const char* table;
    int code;
    bool needsBankService; ///< the customer must be on the bank service already
    const char* payKind;   ///< the pay kind the audit sets; nullptr keeps it
    /// The request's columns that the audit writes into the customer's
    /// account columns (from BankCode on); nullptr entries keep those.
    const char* const* source;
};

const char* const kApplication[] = {"BankCode", "BankName", "AccName", "Accounts", "AccKinds", "ProtocolNo",
                                    "ChargeBankCode"};
const char* const kNone[] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
const char* const kChange[] = {"NewBankCode", "NewBankName", "NewAccName", "NewAccounts", "NewAccKinds",
                               "NewProtocolNo", "NewChargeBankCode"};

QString norm(const QVariant& v) { return v.isNull() ? QString() : v.toString().trimmed(); }

CallResult audit(ProcContext& ctx, const QVariantList& a, const Kind& k) {
    const int recNo = argInt(a, 0);
    const int flag = argInt(a, 3);
    if (flag != 0 && flag != 1)
        throw Error(err::kArgs, QStringLiteral("审核标志只能为0或1"));
    ctx.requireRight(k.code * 1000 + (flag == 1 ? 4 : 5));
    const QString table = QString::fromLatin1(k.table);
    const auto found = rows(ctx, QStringLiteral("SELECT CustID, CompCode FROM %1 WHERE RecNo = :r").arg(table),
                            p({{"r", recNo}}));
    if (found.isEmpty())
        refuse(QStringLiteral("记录[%1]不存在,请重新查询!").arg(recNo));
    const QString cust = norm(found.first()[0]);
    const QString comp = norm(found.first()[1]);
    if (!sameCode(comp, ctx.sessionCompany()))
        throw Error(err::kAuth, QStringLiteral("用户编号为：%1的用户不是本公司的,您没有权限操作!").arg(cust));
    ctx.requireCompany(comp);
    const QString day = ctx.businessDate().toString(Qt::ISODate);
    const auto period = rows(ctx,
        QStringLiteral("SELECT IsStart, IsCheck FROM SY_MonthCheck WHERE CompCode = :co "
                       "AND date_text(BeginDate) <= :d AND date_text(EndDate) >= :d") +
            ctx.dialect().lockSql(Dialect::Lock::Share),
        p({{"co", comp}, {"d", day}}));
    if (period.isEmpty() || period.first().value(0).toInt() != 1 || period.first().value(1).toInt() != 0)
        refuse(QStringLiteral("营业日期[%1]不在公司[%2]已开始且未月结的期间内,不能审核").arg(day, comp));
    QStringList cols;
    for (const char* c : kCustomerColumns)
        cols << QString::fromLatin1(c);
    const auto customer = rows(ctx,
        QStringLiteral("SELECT %1, CompCode FROM CM_Files WHERE CustID = :c").arg(cols.join(u',')) +
            ctx.dialect().lockSql(Dialect::Lock::Update),
        p({{"c", cust}}));
    if (customer.isEmpty())
        refuse(QStringLiteral("未找到编号为：%1的用户资料，请核对后重新输入!").arg(cust));
    if (!sameCode(norm(customer.first()[kColumns]), comp))
        refuse(QStringLiteral("用户编号为：%1的用户不是本公司的,您没有权限操作!").arg(cust));
    QStringList reqCols{QStringLiteral("Audited")};
    for (int i = 0; i < kColumns; ++i)
        reqCols << QStringLiteral("b%1").arg(QString::fromLatin1(kCustomerColumns[i]));
    for (int i = 0; i < kColumns - 1; ++i)
        if (k.source[i])
            reqCols << QString::fromLatin1(k.source[i]);
    const auto req = rows(ctx,
        QStringLiteral("SELECT %1 FROM %2 WHERE RecNo = :r").arg(reqCols.join(u','), table) +
            ctx.dialect().lockSql(Dialect::Lock::Update),
        p({{"r", recNo}}));
    if (req.isEmpty())
        refuse(QStringLiteral("记录[%1]不存在,请重新查询!").arg(recNo));
    const QVariantList& r = req.first();
    const bool audited = r[0].toInt() != 0;
    if (flag == 1 && audited)
        refuse(QStringLiteral("记录[%1]已经审核!").arg(recNo));
    if (flag == 0 && !audited)
        refuse(QStringLiteral("记录[%1]尚未审核!").arg(recNo));

    // What the audit writes: the pay kind and the request's account values.
    QList<QVariant> written;
    for (int i = 0; i < kColumns; ++i)
        written << customer.first()[i];
    if (k.payKind)
        written[0] = QString::fromLatin1(k.payKind);
    for (int i = 0, at = 0; i < kColumns - 1; ++i)
        if (k.source[i])
            written[i + 1] = r[1 + kColumns + at++];

    QStringList sets;
    QVariantMap params = p({{"c", cust}});
    for (int i = 0; i < kColumns; ++i) {
        sets << QStringLiteral("%1 = :v%2").arg(QString::fromLatin1(kCustomerColumns[i])).arg(i);
    }
    if (flag == 1) {
        const bool onBank = sameCode(norm(customer.first()[0]), kBankService);
        if (k.needsBankService && !onBank)
            refuse(QStringLiteral("用户编号为：%1的用户目前不是银行业务,请核对后重新输入!").arg(cust));
        if (!k.needsBankService && onBank)
            refuse(QStringLiteral("用户编号为：%1的用户目前已经是银行业务,请核对后重新输入!").arg(cust));
        if (k.needsBankService &&
            ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM BK_History WHERE CustID = :c AND Succeed = '0'"),
                       p({{"c", cust}})).toInt() > 0)
            refuse(QStringLiteral("用户[%1]的银行代扣尚未销帐,不能变更银行业务").arg(cust));
        for (int i = 0; i < kColumns; ++i)
            params.insert(QStringLiteral("v%1").arg(i), written[i]);
        ctx.exec(QStringLiteral("UPDATE CM_Files SET %1 WHERE CustID = :c").arg(sets.join(QStringLiteral(", "))), params);
        QStringList keep;
        QVariantMap kp = p({{"r", recNo}, {"d", QDateTime(ctx.businessDate(), QTime::currentTime())},
                            {"u", ctx.operatorCode()}});
        for (int i = 0; i < kColumns; ++i) {
            keep << QStringLiteral("b%1 = :b%2").arg(QString::fromLatin1(kCustomerColumns[i])).arg(i);
            kp.insert(QStringLiteral("b%1").arg(i), customer.first()[i]);
        }
        if (ctx.exec(QStringLiteral("UPDATE %1 SET Audited = 1, AuditDate = :d, AuditUser = :u, %2 "
                                    "WHERE RecNo = :r AND Audited = 0").arg(table, keep.join(QStringLiteral(", "))),
                     kp)
                .numRowsAffected() != 1)
            throw DbConflict(err::kDb, QStringLiteral("request %1 changed meanwhile").arg(recNo));
        return done();
    }

    // Unaudit: the customer must still hold what the audit wrote.
    for (int i = 0; i < kColumns; ++i)
        if (norm(customer.first()[i]) != norm(written[i]))
            refuse(QStringLiteral("用户[%1]的银行资料审核后已被修改,不能反审!").arg(cust));
    if (sameCode(norm(written[0]), kBankService) &&
        ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM BK_History WHERE CustID = :c AND Succeed = '0'"),
                   p({{"c", cust}})).toInt() > 0)
        refuse(QStringLiteral("用户[%1]的银行代扣尚未销帐,不能反审").arg(cust));
    // Only what the audit wrote goes back; other columns keep later changes.
    QStringList back;
    for (int i = 0; i < kColumns; ++i) {
        if (i == 0 ? k.payKind == nullptr : k.source[i - 1] == nullptr)
            continue;
        back << sets[i];
        params.insert(QStringLiteral("v%1").arg(i), r[1 + i]);
    }
    ctx.exec(QStringLiteral("UPDATE CM_Files SET %1 WHERE CustID = :c").arg(back.join(QStringLiteral(", "))), params);
    if (ctx.exec(QStringLiteral("UPDATE %1 SET Audited = 0, AuditDate = NULL, AuditUser = NULL "
                                "WHERE RecNo = :r AND Audited = 1").arg(table),
                 p({{"r", recNo}}))
            .numRowsAffected() != 1)
        throw DbConflict(err::kDb, QStringLiteral("request %1 changed meanwhile").arg(recNo));
    return done();
}

const Kind kRequisition{"BK_Requisition", 5202, false, kBankService, kApplication};
const Kind kCancel{"BK_Cancel", 5203, true, kCounter, kNone};
const Kind kBanksEdit{"BK_BanksEdit", 5207, true, nullptr, kChange};

} // namespace bank_requests_cpp
} // namespace

void registerBankRequests(Registry& r) {
    using namespace bank_requests_cpp;
    r.addProcedure(QStringLiteral("spBK_Requisition"), 4,
                   [](ProcContext& ctx, const QVariantList& a) { return audit(ctx, a, kRequisition); });
    r.addProcedure(QStringLiteral("spBK_Cancel"), 4,
                   [](ProcContext& ctx, const QVariantList& a) { return audit(ctx, a, kCancel); });
    r.addProcedure(QStringLiteral("spBK_BanksEdit"), 4,
                   [](ProcContext& ctx, const QVariantList& a) { return audit(ctx, a, kBanksEdit); });
}

} // namespace aq::server
