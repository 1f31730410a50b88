// Late fees of issued, unpaid reading rows and the arrears list.
//
// RE_SetLateFees(customer, cut-off, choice) computes the late fees of every
// issued, unpaid and unheld row of one customer in one transaction;
// RE_SetLateFeesOne(row, cut-off, choice) those of one row. Both lock as the
// postings do (period shared, then the customer, then the rows by RecNo), so
// a late-fee run and a counter posting on the same customer follow each
// other: the posting either sees the new fee in its due or, with an expected
// due, is refused as stale. A row's late fee never changes once it is
// charged or held, nor while an audited late-fee waiver holds it (the
// waiver's after-values stay until the waiver is unaudited). The fee is money::lateFee under the type the row's kind
// names (CH_WRKinds.WRLFCode for water, CH_PRKinds.PRLFCode1 for sewage, of
// the row's company), and SumTotail is recomputed from the stored parts.
//
// CH_QueryDATA(customer) lists a customer's issued, unpaid rows of the
// session's companies with their stored late fees; it never writes.
// CH_GetWRLFCode / CH_GetPRLFCode(kind[, company]) answer a kind's late-fee
// type. Rules: docs/charges.md.
#include "platform/appserver/procedures/LateFeeRules.h"
#include "platform/appserver/procedures/ProcHelpers.h"
#include "platform/appserver/procedures/Posting.h"
#include "platform/money/Money.h"

#include <QDateTime>

namespace aq::server {
namespace {
namespace late_fees_cpp {

using namespace proc;

constexpr int kLateFeeRight = 3024; // 滞纳金计算

QDate storedDate(const QVariant& v) {
    if (v.isNull() || !v.isValid())
        return QDate();
    if (v.metaType() == QMetaType::fromType<QDateTime>())
        return v.toDateTime().date();
    if (v.metaType() == QMetaType::fromType<QDate>())
        return v.toDate();
    return QDate::fromString(v.toString().trimmed().left(10), QStringLiteral("yyyy-MM-dd"));
}

// The arguments every late-fee call shares: the cut-off and the choice.
// Only 0 (计算滞纳金) is used; 1 (清除滞纳金) has no window that sends it.
QDate cutOffAndChoice(ProcContext& ctx, const QVariantList& a) {
    ctx.requireRight(kLateFeeRight);
    const QDate cutOff = lateFeeDateArg(a, 1);
    if (argInt(a, 2) != 0)
        throw Error(err::kArgs, QStringLiteral("计算类型只能为0(计算滞纳金)"));
    return cutOff;
}

// The business date's period of the company, started and not closed,
// locked shared (first in the lock order) so that no close runs under us.
void lockOpenPeriod(ProcContext& ctx, const QString& company) {
    const QString day = ctx.businessDate().toString(Qt::ISODate);
    const auto period = rows(ctx,
        QStringLiteral("SELECT IsStart, IsCheck FROM SY_MonthCheck WHERE CompCode = :co "
                       "AND date_text(BeginDate) <= :d AND date_text(EndDate) >= :d") +
            ctx.dialect().lockSql(Dialect::Lock::Share),
        p({{"co", company}, {"d", day}}));
    if (period.isEmpty() || period.first().value(0).toInt() != 1 || period.first().value(1).toInt() != 0)
        refuse(QStringLiteral("营业日期[%1]不在公司[%2]已开始且未月结的期间内,不能计算滞纳金").arg(day, company));
}

// The customer's company (checked) after the period lock, then the customer
// row locked for update: one writer of a customer's money at a time.
QString lockCustomer(ProcContext& ctx, const QString& cust) {
    const QVariant company =
        ctx.scalar(QStringLiteral("SELECT CompCode FROM CM_Files WHERE CustID = :c"), p({{"c", cust}}));
    if (!company.isValid())
        refuse(QStringLiteral("未找到编号为：%1的用户资料，请核对后重新输入!").arg(cust.left(30)));
    const QString comp = company.toString().trimmed();
    ctx.requireCompany(comp);
    lockOpenPeriod(ctx, comp);
    if (rows(ctx, QStringLiteral("SELECT CustID FROM CM_Files WHERE CustID = :c") +
                      ctx.dialect().lockSql(Dialect::Lock::Update),
             p({{"c", cust}}))
            .isEmpty())
        refuse(QStringLiteral("未找到编号为：%1的用户资料，请核对后重新输入!").arg(cust.left(30)));
    return comp;
}

// Rows an audited late-fee waiver holds keep the fees it set.
const char kNotWaived[] = " AND NOT EXISTS (SELECT 1 FROM CH_LFDerates w WHERE w.RecNos = RE_DATA.RecNo "
                          "AND w.Audited = 1)";

bool waived(ProcContext& ctx, int recNo) {
    return ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM CH_LFDerates WHERE RecNos = :r AND Audited = 1"),
                      p({{"r", recNo}}))
               .toInt() > 0;
}

const QString kRowColumns = [] {
    QStringList c{QStringLiteral("RecNo"),    QStringLiteral("CustID"),     QStringLiteral("CompCode"),
                  QStringLiteral("Audited"),  QStringLiteral("Charged"),    QStringLiteral("Banked"),
                  QStringLiteral("WRCode"),   QStringLiteral("PRCode"),     QStringLiteral("ThisDate"),
                  QStringLiteral("WRTotail"), QStringLiteral("PRTotail"),   QStringLiteral("ForfeitTotail"),
                  QStringLiteral("DerateTotail"), QStringLiteral("WRLFTotail"), QStringLiteral("PRLFTotail"),
                  QStringLiteral("LFDays"),   QStringLiteral("LFDate")};
    for (int i = 1; i <= 10; ++i)
        c << QStringLiteral("ARTotail%1").arg(i);
    return c.join(u',');
}();

// The late-fee type a kind of the company names ("" when none).
QString kindLateFeeType(ProcContext& ctx, bool sewage, const QString& kind, const QString& company) {
    if (kind.trimmed().isEmpty())
        return QString();
    const QVariant v = ctx.scalar(
        sewage ? QStringLiteral("SELECT PRLFCode1 FROM CH_PRKinds WHERE PRCode = :k AND CompCode = :co")
               : QStringLiteral("SELECT WRLFCode FROM CH_WRKinds WHERE WRCode = :k AND CompCode = :co"),
        p({{"k", kind.trimmed()}, {"co", company}}));
    return v.isNull() ? QString() : v.toString().trimmed();
}

// Rules read once per call: a customer's rows mostly share their kinds.
struct RuleCache {
    ProcContext& ctx;
    bool cap;
    QHash<QString, money::LateFeeRule> rules;
    QHash<QString, QString> kindTypes;

    const money::LateFeeRule& rule(const QString& type) {
        auto it = rules.find(type);
        if (it == rules.end())
            it = rules.insert(type, storedLateFeeRule(ctx, type));
        return *it;
    }
    QString typeOf(bool sewage, const QString& kind, const QString& company) {
        const QString key = (sewage ? QStringLiteral("P|") : QStringLiteral("W|")) + company + u'|' + kind.trimmed();
        auto it = kindTypes.find(key);
        if (it == kindTypes.end())
            it = kindTypes.insert(key, kindLateFeeType(ctx, sewage, kind, company));
        return *it;
    }
    money::LateFee fee(const QString& type, const Decimal& principal, const QDate& readDate, const QDate& cutOff) {
        try {
            return money::lateFee(Exact(principal), readDate, cutOff, rule(type), cap);
        } catch (const MoneyError& e) {
            refuse(QStringLiteral("滞纳金类型[%1]的设置无效: %2").arg(type.left(30), QString::fromUtf8(e.what())));
        }
    }
};

// Computes and stores the late fees of one row already locked for update.
// `v` holds kRowColumns; the row was checked issued, unpaid and unheld.
void storeRow(ProcContext& ctx, RuleCache& rules, const QVariantList& v, const QDate& cutOff) {
    const int recNo = v[0].toInt();
    const QString company = v[2].toString().trimmed();
    const QDate readDate = storedDate(v[8]);
    if (!readDate.isValid())
        refuse(QStringLiteral("记录[%1]没有抄表日期,不能计算滞纳金!").arg(recNo));
    const Decimal wr = storedMoney(v[9]), pr = storedMoney(v[10]);
    Decimal wrLF, prLF;
    int days = 0;
    const QString wrType = rules.typeOf(false, v[6].toString(), company);
    if (!wrType.isEmpty()) {
        const money::LateFee f = rules.fee(wrType, wr, readDate, cutOff);
        wrLF = f.fee;
        days = f.days;
    }
    const QString prType = rules.typeOf(true, v[7].toString(), company);
    if (!prType.isEmpty()) {
        const money::LateFee f = rules.fee(prType, pr, readDate, cutOff);
        prLF = f.fee;
        if (wrType.isEmpty())
            days = f.days;
    }
    // SumTotail from the stored parts (I3): the late fees are its only change.
    Decimal sum = wr + pr + storedMoney(v[11]) - storedMoney(v[12]) + wrLF + prLF;
    for (int i = 0; i < 10; ++i)
        sum += storedMoney(v[17 + i]);
    const Decimal oldW = storedMoney(v[13]), oldP = storedMoney(v[14]);
    QSqlQuery q = ctx.exec(
        QStringLiteral("UPDATE RE_DATA SET WRLFTotail = :w, PRLFTotail = :p, LFDate = :d, LFDays = :n, "
                       "SumTotail = :s WHERE RecNo = :r AND Audited = 1 AND Charged = 0 AND Banked = 0"),
        p({{"w", dec(wrLF)}, {"p", dec(prLF)}, {"d", cutOff.startOfDay()}, {"n", days}, {"s", dec(sum)}, {"r", recNo}}));
    if (q.numRowsAffected() != 1)
        refuse(QString::fromUtf16(kRowsTakenMessage));
    if (oldW != wrLF || oldP != prLF)
        ctx.exec(QStringLiteral("INSERT INTO TM_MoneyLog (LogDate, UserCode, CompCode, CustID, Action, Amount, Detail) "
                                "VALUES (:d, :u, :co, :c, 'latefee', :a, :t)"),
                 p({{"d", QDateTime::currentDateTime()},
                    {"u", ctx.operatorCode()},
                    {"co", company},
                    {"c", v[1].toString().trimmed()},
                    {"a", dec(wrLF + prLF)},
                    {"t", QStringLiteral("RE_DATA %1: %2/%3 -> %4/%5 cut-off %6")
                              .arg(recNo)
                              .arg(oldW.toString(), oldP.toString(), wrLF.toString(), prLF.toString(),
                                   cutOff.toString(Qt::ISODate))}}));
}

RuleCache rulesFor(ProcContext& ctx) { return RuleCache{ctx, lateFeeCapped(ctx), {}, {}}; }

CallResult setLateFees(ProcContext& ctx, const QVariantList& a) {
    const QDate cutOff = cutOffAndChoice(ctx, a);
    const QString cust = argText(a, 0).trimmed();
    if (cust.isEmpty() || cust.size() > 18)
        throw Error(err::kArgs, QStringLiteral("用户编号不能为空！"));
    lockCustomer(ctx, cust);
    RuleCache rules = rulesFor(ctx);
    const auto found = rows(ctx,
        QStringLiteral("SELECT %1 FROM RE_DATA WHERE CustID = :c AND Audited = 1 AND Charged = 0 AND Banked = 0%2 "
                       "ORDER BY RecNo").arg(kRowColumns, QString::fromLatin1(kNotWaived)) +
            ctx.dialect().lockSql(Dialect::Lock::Update),
        p({{"c", cust}}));
    for (const QVariantList& v : found) {
        ctx.requireCompany(v[2].toString().trimmed());
        storeRow(ctx, rules, v, cutOff);
    }
    CallResult r = done();
    r.returnValue = int(found.size());
    return r;
}

CallResult setLateFeesOne(ProcContext& ctx, const QVariantList& a) {
    const int recNo = argInt(a, 0);
    const QDate cutOff = cutOffAndChoice(ctx, a);
    const auto owner = rows(ctx, QStringLiteral("SELECT CustID, CompCode FROM RE_DATA WHERE RecNo = :r"),
                            p({{"r", recNo}}));
    if (owner.isEmpty())
        refuse(QStringLiteral("记录[%1]不存在,请重新查询!").arg(recNo));
    ctx.requireCompany(owner.first()[1].toString().trimmed());
    const QString cust = owner.first()[0].toString().trimmed();
    lockCustomer(ctx, cust);
    const auto found = rows(ctx,
        QStringLiteral("SELECT %1 FROM RE_DATA WHERE RecNo = :r").arg(kRowColumns) +
            ctx.dialect().lockSql(Dialect::Lock::Update),
        p({{"r", recNo}}));
    if (found.isEmpty())
        refuse(QStringLiteral("记录[%1]不存在,请重新查询!").arg(recNo));
    const QVariantList& v = found.first();
    ctx.requireCompany(v[2].toString().trimmed());
    if (!sameCode(v[1].toString(), cust))
        refuse(QStringLiteral("记录[%1]已被其他操作员修改,请重新查询!").arg(recNo));
    if (v[4].toInt() != 0)
        refuse(QStringLiteral("记录[%1]已经收费,不能计算滞纳金!").arg(recNo));
    if (v[5].toInt() != 0)
        refuse(QStringLiteral("记录[%1]已被银行或托收锁定,不能计算滞纳金!").arg(recNo));
    if (v[3].toInt() != 1)
        refuse(QStringLiteral("记录[%1]未签发,不能计算滞纳金!").arg(recNo));
    // A waived row is left as the waiver set it (a run over many rows
    // passes it by without a message).
    if (waived(ctx, recNo))
        return done();
    RuleCache rules = rulesFor(ctx);
    storeRow(ctx, rules, v, cutOff);
    return done();
}

// The arrears list: one row per issued, unpaid reading row of the customer
// in the session's companies, oldest first, with the stored late fees.
CallResult queryData(ProcContext& ctx, const QVariantList& a) {
    const QString cust = argText(a, 0).trimmed();
    if (cust.size() > 18)
        throw Error(err::kArgs, QStringLiteral("用户编号[%1]超过18位!").arg(cust.left(40)));
    QStringList cols{QStringLiteral("d.RecNo"), QStringLiteral("d.MeterNo"), QStringLiteral("d.YearMonth"),
                     QStringLiteral("d.CustID"), QStringLiteral("f.FullName"), QStringLiteral("f.Address"),
                     QStringLiteral("f.Phone"), QStringLiteral("d.LastTon"), QStringLiteral("d.ThisTon"),
                     QStringLiteral("d.ThisDate"), QStringLiteral("d.AddTon"), QStringLiteral("d.CountTon"),
                     QStringLiteral("d.WRCode"), QStringLiteral("d.WRTon"), QStringLiteral("d.WRPrice"),
                     QStringLiteral("d.WRTotail"), QStringLiteral("d.WRLFTotail"), QStringLiteral("d.PRCode"),
                     QStringLiteral("d.PRTon"), QStringLiteral("d.PRPrice"), QStringLiteral("d.PRTotail"),
                     QStringLiteral("d.PRLFTotail")};
    for (int i = 1; i <= 4; ++i)
        cols << QStringLiteral("d.ARTon%1").arg(i);
    for (int i = 5; i <= 10; ++i)
        cols << QStringLiteral("d.ARQty%1").arg(i);
    for (int i = 1; i <= 10; ++i)
        cols << QStringLiteral("d.ARPrice%1").arg(i);
    for (int i = 1; i <= 10; ++i)
        cols << QStringLiteral("d.ARTotail%1").arg(i);
    cols << QStringLiteral("d.ForfeitTotail") << QStringLiteral("d.DerateTotail") << QStringLiteral("d.SumTotail")
         << QStringLiteral("d.CompCode") << QStringLiteral("d.LFDate") << QStringLiteral("d.LFDays")
         << QStringLiteral("d.Banked");
    DataPacket data = ctx.select(
        QStringLiteral("SELECT %1 FROM RE_DATA d LEFT JOIN CM_Files f ON f.CustID = d.CustID WHERE d.CustID = :c "
                       "AND d.Audited = 1 AND d.Charged = 0 ORDER BY d.YearMonth, d.RecNo")
            .arg(cols.join(u',')),
        p({{"c", cust}}));
    int company = -1;
    for (int i = 0; i < data.fields.size(); ++i)
        if (data.fields[i].name.compare(QStringLiteral("CompCode"), Qt::CaseInsensitive) == 0)
            company = i;
    QList<Row> kept;
    for (const Row& r : data.rows)
        if (ctx.companyAllowed(r.value(company).toString().trimmed()))
            kept << r;
    data.rows = kept;
    CallResult r;
    r.data = data;
    r.returnValue = 0;
    return r;
}

// A kind's late-fee type: with the row's company, else the session's.
ScalarFunction kindType(bool sewage) {
    return [sewage](ProcContext& ctx, const QVariantList& a) -> QVariant {
        const QString company = a.size() > 1 ? argText(a, 1).trimmed() : ctx.sessionCompany().trimmed();
        ctx.requireCompany(company);
        return kindLateFeeType(ctx, sewage, argText(a, 0), company);
    };
}

} // namespace late_fees_cpp
} // namespace

int recomputeLateFees(ProcContext& ctx, const QString& cust, const QDate& cutOff) {
    using namespace late_fees_cpp;
    RuleCache rules = rulesFor(ctx);
    const auto found = rows(ctx,
        QStringLiteral("SELECT %1 FROM RE_DATA WHERE CustID = :c AND Audited = 1 AND Charged = 0 AND Banked = 0%2 "
                       "ORDER BY RecNo").arg(kRowColumns, QString::fromLatin1(kNotWaived)) +
            ctx.dialect().lockSql(Dialect::Lock::Update),
        p({{"c", cust}}));
    for (const QVariantList& v : found) {
        ctx.requireCompany(v[2].toString().trimmed());
        storeRow(ctx, rules, v, cutOff);
    }
    return int(found.size());
}

void registerLateFees(Registry& r) {
    using namespace late_fees_cpp;
    r.addProcedure(QStringLiteral("RE_SetLateFees"), 3, setLateFees);
    r.addProcedure(QStringLiteral("RE_SetLateFeesOne"), 3, setLateFeesOne);
    r.addReadProcedure(QStringLiteral("CH_QueryDATA"), 1, proc::needsRight({4011, 4012, 4015, 4016, 4017, 4021, 5020, 5301, 5302}, queryData));
    for (int n : {1, 2}) {
        r.addReadFunction(QStringLiteral("CH_GetWRLFCode"), n, proc::needsRight({4012}, kindType(false)));
        r.addReadFunction(QStringLiteral("CH_GetPRLFCode"), n, proc::needsRight({4012}, kindType(true)));
    }
}

} // namespace aq::server
