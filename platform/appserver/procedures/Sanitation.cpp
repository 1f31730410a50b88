// Sanitation fees: the month's row of a meter (CH_IniWSDatas), its audit
// into receivables and back (spCH_WSTotail), deleting and clearing rows that
// are not receivable, the management list (CH_WSTotailQuery), a standard
// imported line by line (CH_ImportWSPrice) and the waiver documents
// (spCH_WSDerates). Each call is one transaction that checks the right, the
// company of the rows it touches and the open period, and changes a row
// only from the state it expects: a collected or bank-held row is never
// unaudited, recomputed, waived or deleted.

#include "platform/appserver/procedures/ProcHelpers.h"
#include "platform/money/Exact.h"
#include "platform/money/Money.h"

#include <QDateTime>

namespace aq::server {

namespace {
namespace sanitation_cpp {

using proc::p;
using proc::refuse;

void requireAnyRight(ProcContext& ctx, std::initializer_list<int> codes) {
    for (int c : codes)
        if (ctx.hasRight(ctx.operatorCode(), c))
            return;
    throw Error(err::kAuth, QStringLiteral("当前操作员没有此权限,请与管理员联系!"));
}

QString trimmed(const QVariant& v) {
    return v.toString().trimmed();
}

// A stored number, exactly (SQLite keeps fractions as floats: their shortest
// text is the stored value).
Exact stored(const QVariant& v) {
    const QString t = v.toString().trimmed();
    if (v.isNull() || t.isEmpty())
        return Exact();
    const auto e = Exact::parse(t);
    if (!e)
        throw Error(err::kDb, QStringLiteral("stored number \"%1\" is not a number").arg(t.left(40)));
    return *e;
}

// The value as the column keeps it (two places for quantities, five for the
// price per ton, four for money).
QString text(const Exact& e, int places) {
    return money::round(e, places).toString();
}

int totalScale(ProcContext& ctx) {
    const QVariant s = ctx.scalar(QStringLiteral("SELECT sTotalScale FROM SY_Params WHERE RecNo = 1"));
    const int scale = s.isValid() && !s.isNull() ? s.toInt() : 2;
    return scale < 0 || scale > 4 ? 2 : scale;
}

bool validPeriod(int ym) {
    return ym >= 190001 && ym <= 999912 && ym % 100 >= 1 && ym % 100 <= 12;
}

// A closed period's rows keep their state; the period row is read FOR SHARE
// so a month close waits for the change.
void requireOpen(ProcContext& ctx, const QString& company, int yearMonth) {
    const QVariant closed = ctx.scalar(
        QStringLiteral("SELECT IsCheck FROM SY_MonthCheck WHERE CompCode = :c AND YearMonth = :ym") +
            ctx.dialect().lockSql(Dialect::Lock::Share),
        p({{"c", company}, {"ym", yearMonth}}));
    if (closed.isValid() && closed.toInt() != 0)
        refuse(QStringLiteral(" 所属年月已经月结，不能再修改环卫费数据，请与管理员联系! "));
}

void moneyLog(ProcContext& ctx, const QString& company, const QString& cust, const char* action, const Exact& amount,
              const QString& detail) {
    ctx.exec(QStringLiteral("INSERT INTO TM_MoneyLog (LogDate, UserCode, CompCode, CustID, ChargeID, Action, "
                            "Amount, AdvanceBefore, AdvanceAfter, Detail) VALUES (:d, :u, :co, :c, NULL, :a, :s, "
                            "0, 0, :t)"),
             p({{"d", QDateTime::currentDateTime()},
                {"u", ctx.operatorCode()},
                {"co", company},
                {"c", cust},
                {"a", QString::fromLatin1(action)},
                {"s", text(amount, 4)},
                {"t", detail.left(1000)}}));
}

// The stamp of an audit: the session's business date and operator.
QDateTime auditStamp(ProcContext& ctx) {
    return ctx.businessDate().startOfDay();
}

// ---- the month's row of one meter ------------------------------------------

enum class Init { Written = 1, Skipped = 0, NoStandard = 2 };

// Creates or recomputes the sanitation row of the meter and month from the
// meter's standard and the month's water quantity (the billable quantity of
// the meter's reading rows of that month, 0 without one). A row that is
// receivable, collected, bank-held or waived by an audited waiver is left
// as it is (Skipped).
Init initRow(ProcContext& ctx, const QString& meter, int yearMonth) {
    if (!validPeriod(yearMonth))
        throw Error(err::kArgs, QStringLiteral("所属年月[%1]无效").arg(yearMonth));
    const auto m = proc::rows(
        ctx,
        QStringLiteral("SELECT M.WSPrice1, M.WSPrice2, F.CustID, F.AreaBook, F.SubArea, F.CustName, F.Address, "
                       "F.Phone, F.CompCode, M.ReMove, F.DelFlag, F.Enabled FROM CM_Meters M INNER JOIN CM_Files F "
                       "ON F.CustID = M.CustID WHERE M.MeterNo = :m"),
        p({{"m", meter}}));
    if (m.isEmpty())
        refuse(QStringLiteral("水表编号[%1]不存在!").arg(meter.left(30)));
    const QVariantList& v = m.first();
    const QString company = trimmed(v[8]);
    ctx.requireCompany(company);
    requireOpen(ctx, company, yearMonth);
    if (v[9].toInt() != 0 || v[10].toInt() != 0 || v[11].toInt() != 0)
        refuse(QStringLiteral("水表[%1]已经拆表或用户已经销户,不能生成环卫费!").arg(meter.left(30)));
    const Exact price1 = money::round(stored(v[0]), 5);
    const Exact price2 = money::round(stored(v[1]), 4);
    if (!(price1 > Exact()) && !(price2 > Exact()))
        return Init::NoStandard;
    if (price1.isNegative() || price2.isNegative())
        refuse(QStringLiteral("水表[%1]的环卫费标准不能小于0!").arg(meter.left(30)));

    const auto existing = proc::rows(
        ctx,
        QStringLiteral("SELECT RecNo, Audited, Charged, Banked, HoldRef FROM CH_WSTotail WHERE MeterNo = :m AND "
                       "YearMonth = :ym") +
            ctx.dialect().lockSql(Dialect::Lock::Update),
        p({{"m", meter}, {"ym", yearMonth}}));
    if (!existing.isEmpty()) {
        const QVariantList& e = existing.first();
        const bool waived =
            ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM CH_WSDerates WHERE WSRecNo = :r AND Audited = 1"),
                       p({{"r", e[0]}}))
                .toInt() > 0;
        if (e[1].toInt() == 1 || e[2].toInt() != 0 || e[3].toInt() != 0 || !trimmed(e[4]).isEmpty() || waived)
            return Init::Skipped;
    }

    Exact ton;
    for (const QVariantList& r : proc::rows(
             ctx, QStringLiteral("SELECT CountTon FROM RE_DATA WHERE MeterNo = :m AND YearMonth = :ym"),
             p({{"m", meter}, {"ym", yearMonth}})))
        ton += stored(r[0]);
    ton = money::round(ton, 2);
    const money::Sanitation s = money::sanitation(ton, price1, price2, totalScale(ctx));
    const Exact one = Exact::fromText(u"1");
    QVariantMap values = p({{"m", meter},
                            {"c", trimmed(v[2])},
                            {"ab", trimmed(v[3])},
                            {"sa", trimmed(v[4])},
                            {"n", v[5].toString().left(100)},
                            {"ad", v[6].toString().left(100)},
                            {"ph", v[7].toString().left(60)},
                            {"ym", yearMonth},
                            {"t1", text(ton, 2)},
                            {"p1", text(price1, 5)},
                            {"a1", s.totail1.toString()},
                            {"t2", text(one, 2)},
                            {"p2", text(price2, 4)},
                            {"a2", s.totail2.toString()},
                            {"a", s.totail.toString()},
                            {"co", company},
                            {"d", QDateTime::currentDateTime()},
                            {"u", ctx.operatorCode()}});
    if (existing.isEmpty()) {
        ctx.exec(QStringLiteral("INSERT INTO CH_WSTotail (MeterNo, CustID, AreaBook, SubArea, CustName, CustAddr, "
                                "CustPhone, YearMonth, WSTon1, WSPrice1, WSTotail1, WSTon2, WSPrice2, WSTotail2, "
                                "WSTotail, WSLFTotail, CreateDate, CreateUser, Audited, Charged, CompCode, Banked, "
                                "SettleKind) VALUES (:m, :c, :ab, :sa, :n, :ad, :ph, :ym, :t1, :p1, :a1, :t2, :p2, "
                                ":a2, :a, 0, :d, :u, 0, 0, :co, 0, 0)"),
                 values);
        return Init::Written;
    }
    values.insert(QStringLiteral("r"), existing.first()[0]);
    const QSqlQuery q =
        ctx.exec(QStringLiteral("UPDATE CH_WSTotail SET CustID = :c, AreaBook = :ab, SubArea = :sa, CustName = :n, "
                                "CustAddr = :ad, CustPhone = :ph, WSTon1 = :t1, WSPrice1 = :p1, WSTotail1 = :a1, "
                                "WSTon2 = :t2, WSPrice2 = :p2, WSTotail2 = :a2, WSTotail = :a, CompCode = :co, "
                                "CreateDate = :d, CreateUser = :u WHERE RecNo = :r AND MeterNo = :m AND "
                                "YearMonth = :ym AND Audited <> 1 AND Charged = 0 AND Banked = 0"),
                 values);
    if (q.numRowsAffected() != 1)
        refuse(QStringLiteral("环卫费数据已被其他操作员修改,请重新查询!"));
    return Init::Written;
}

// CH_IniWSDatas(meter, yyyymm, operator): answers 1 written, 0 skipped (the
// row is receivable, collected, held by a bank or waived), 2 the meter has
// no standard.
CallResult iniWSDatas(ProcContext& ctx, const QVariantList& a) {
    ctx.requireRight(4019001);
    CallResult r;
    r.returnValue = int(initRow(ctx, argText(a, 0).trimmed(), argInt(a, 1)));
    return r;
}

// ---- audit, unaudit --------------------------------------------------------

struct Row {
    int recNo = 0;
    QString company, meter, cust;
    int yearMonth = 0;
    int audited = 0, charged = 0;
    bool held = false;
    Exact total;
};

Row lockRow(ProcContext& ctx, int recNo) {
    const auto r = proc::rows(ctx,
                              QStringLiteral("SELECT CompCode, MeterNo, CustID, YearMonth, Audited, Charged, Banked, "
                                             "HoldRef, WSTotail FROM CH_WSTotail WHERE RecNo = :r") +
                                  ctx.dialect().lockSql(Dialect::Lock::Update),
                              p({{"r", recNo}}));
    if (r.isEmpty())
        refuse(QStringLiteral("环卫费记录[%1]不存在,请重新查询!").arg(recNo));
    const QVariantList& v = r.first();
    Row w;
    w.recNo = recNo;
    w.company = trimmed(v[0]);
    ctx.requireCompany(w.company);
    w.meter = trimmed(v[1]);
    w.cust = trimmed(v[2]);
    w.yearMonth = v[3].toInt();
    w.audited = v[4].toInt();
    w.charged = v[5].toInt();
    w.held = v[6].toInt() != 0 || !trimmed(v[7]).isEmpty();
    w.total = stored(v[8]);
    return w;
}

// spCH_WSTotail(RecNo, operator, date, flag): 1 makes the row receivable, 0
// takes it back (held back). The stamp is the session's date and operator.
// Rights: the batch run (4019002/4019003), the management window's own audit
// codes (4019005/4019006) or the held-back list (4020002 restore, 4020001 hold).
CallResult wsTotail(ProcContext& ctx, const QVariantList& a) {
    const int recNo = argInt(a, 0);
    const int flag = argInt(a, 3);
    if (flag != 0 && flag != 1)
        throw Error(err::kArgs, QStringLiteral("审核标志只能是0或1"));
    if (flag == 1)
        requireAnyRight(ctx, {4019002, 4019005, 4020002});
    else
        requireAnyRight(ctx, {4019003, 4019006, 4020001});
    const Row w = lockRow(ctx, recNo);
    requireOpen(ctx, w.company, w.yearMonth);
    if (flag == 1) {
        if (w.audited == 1)
            refuse(QStringLiteral("此环卫费已经审核，不能再审核！"));
        if (w.charged != 0)
            refuse(QStringLiteral("此环卫费已经收费，不能审核！"));
        if (w.held)
            refuse(QStringLiteral("此环卫费已经作帐给银行，不能审核！"));
        if (w.total.isNegative())
            refuse(QStringLiteral("合计金额不能小于0!"));
    } else {
        if (w.charged != 0)
            refuse(QStringLiteral("此环卫费已经收费，不能反审！"));
        if (w.held)
            refuse(QStringLiteral("此环卫费已经作帐给银行，不能反审！"));
        if (w.audited != 1)
            refuse(QStringLiteral("此环卫费未审核，不能反审！"));
    }
    const QSqlQuery q = ctx.exec(
        QStringLiteral("UPDATE CH_WSTotail SET Audited = :to, AuditDate = :d, AuditUser = :u WHERE RecNo = :r AND "
                       "Charged = 0 AND Banked = 0 AND (HoldRef IS NULL OR HoldRef = '') AND %1")
            .arg(flag == 1 ? QStringLiteral("Audited <> 1") : QStringLiteral("Audited = 1")),
        p({{"to", flag}, {"d", auditStamp(ctx)}, {"u", ctx.operatorCode()}, {"r", recNo}}));
    if (q.numRowsAffected() != 1)
        refuse(QStringLiteral("环卫费数据已被其他操作员修改,请重新查询!"));
    moneyLog(ctx, w.company, w.cust, flag == 1 ? "ws-audit" : "ws-unaudit", w.total,
             QStringLiteral("sanitation %1 meter %2 period %3").arg(recNo).arg(w.meter).arg(w.yearMonth));
    return proc::done();
}

// ---- delete, clear ---------------------------------------------------------

// Rows that are not receivable, not collected, not bank-held and not under an
// audited waiver may go.
const char* kDeletable = "Audited <> 1 AND Charged = 0 AND Banked = 0 AND (HoldRef IS NULL OR HoldRef = '') AND "
                         "NOT EXISTS (SELECT 1 FROM CH_WSDerates D WHERE D.WSRecNo = CH_WSTotail.RecNo AND "
                         "D.Audited = 1)";

// CH_WSTotailDelete(RecNo): one row of the management window.
CallResult wsDelete(ProcContext& ctx, const QVariantList& a) {
    ctx.requireRight(4019004);
    const int recNo = argInt(a, 0);
    const Row w = lockRow(ctx, recNo);
    requireOpen(ctx, w.company, w.yearMonth);
    if (w.audited == 1 || w.charged != 0 || w.held)
        refuse(QStringLiteral("此环卫费已经审核或收费，不能删除！"));
    const QSqlQuery q = ctx.exec(
        QStringLiteral("DELETE FROM CH_WSTotail WHERE RecNo = :r AND %1").arg(QLatin1String(kDeletable)),
        p({{"r", recNo}}));
    if (q.numRowsAffected() != 1)
        refuse(QStringLiteral("此环卫费已有审核的减免单，不能删除！"));
    return proc::done();
}

// CH_WSTotailClear(kind, code, yyyymm): the session company's unaudited rows
// of a book (kind 0) or sub-area (kind 1) and month; answers the count.
CallResult wsClear(ProcContext& ctx, const QVariantList& a) {
    ctx.requireRight(4019004);
    const int kind = argInt(a, 0);
    const QString code = argText(a, 1).trimmed();
    const int ym = argInt(a, 2);
    if (kind != 0 && kind != 1)
        throw Error(err::kArgs, QStringLiteral("范围类型只能是0或1"));
    if (!validPeriod(ym))
        throw Error(err::kArgs, QStringLiteral("所属年月[%1]无效").arg(ym));
    const QString company = ctx.sessionCompany();
    ctx.requireCompany(company);
    requireOpen(ctx, company, ym);
    const QSqlQuery q = ctx.exec(QStringLiteral("DELETE FROM CH_WSTotail WHERE %1 = :k AND YearMonth = :ym AND "
                                                "CompCode = :c AND %2")
                                     .arg(kind == 0 ? QStringLiteral("AreaBook") : QStringLiteral("SubArea"),
                                          QLatin1String(kDeletable)),
                                 p({{"k", code}, {"ym", ym}, {"c", company}}));
    CallResult r;
    r.returnValue = q.numRowsAffected();
    return r;
}

// ---- the management list ---------------------------------------------------

// CH_WSTotailQuery(yyyymm, company, kind, code): the rows of a sub-area ('1')
// or book ('0') and month; Audited_1 is whether the meter's reading of the
// month is issued.
CallResult wsQuery(ProcContext& ctx, const QVariantList& a) {
    requireAnyRight(ctx, {4019, 4020, 4021});
    const int ym = argInt(a, 0);
    const QString company = argText(a, 1).trimmed();
    const QString kind = argText(a, 2).trimmed();
    const QString code = argText(a, 3).trimmed();
    ctx.requireCompany(company);
    if (kind != u"0" && kind != u"1")
        throw Error(err::kArgs, QStringLiteral("查询类型只能是0或1"));
    CallResult out;
    out.data = ctx.select(
        QStringLiteral("SELECT W.RecNo, W.Audited, W.MeterNo, W.CustID, W.CustName, W.CustAddr, W.CustPhone, "
                       "W.YearMonth, W.WSTon1, W.WSPrice1, W.WSTotail1, W.WSPrice2, W.WSTotail2, W.WSTotail, "
                       "(SELECT MAX(R.Audited) FROM RE_DATA R WHERE R.MeterNo = W.MeterNo AND R.YearMonth = "
                       "W.YearMonth) AS Audited_1, W.Charged, W.CompCode AS Compcode, W.WSDesc FROM CH_WSTotail W "
                       "WHERE W.YearMonth = :ym AND W.CompCode = :c AND W.%1 = :k ORDER BY W.CustID, W.MeterNo")
            .arg(kind == u"1" ? QStringLiteral("SubArea") : QStringLiteral("AreaBook")),
        p({{"ym", ym}, {"c", company}, {"k", code}}));
    out.returnValue = 0;
    return out;
}

// ---- import of one standard --------------------------------------------------

Exact amountArg(const QVariantList& a, int i, int places, const char* what) {
    const QString t = argText(a, i).trimmed();
    const auto e = Exact::parse(t.isEmpty() ? QStringLiteral("0") : t);
    if (!e)
        throw Error(err::kArgs, QStringLiteral("%1[%2]不是有效的数字").arg(QString::fromUtf8(what), t.left(30)));
    if (e->isNegative())
        refuse(QStringLiteral("%1不能小于0!").arg(QString::fromUtf8(what)));
    if (e->places() > places)
        refuse(QStringLiteral("%1最多%2位小数!").arg(QString::fromUtf8(what)).arg(places));
    return *e;
}

// CH_ImportWSPrice(meter, yyyymm or 0, price per ton, amount per month,
// operator, sub-area): stores the meter's standard; with a period also the
// month's row (an existing receivable row is left as it is); with a
// sub-area moves the customer into it (a sub-area of the customer's company).
CallResult importWSPrice(ProcContext& ctx, const QVariantList& a) {
    ctx.requireRight(4018002);
    const QString meter = argText(a, 0).trimmed();
    const int ym = argInt(a, 1);
    const Exact price1 = amountArg(a, 2, 5, "每吨单价");
    const Exact price2 = amountArg(a, 3, 4, "每月金额");
    const QString subArea = argText(a, 5).trimmed();
    if (ym != 0 && !validPeriod(ym))
        throw Error(err::kArgs, QStringLiteral("所属年月[%1]无效").arg(ym));
    const auto m = proc::rows(ctx,
                              QStringLiteral("SELECT F.CustID, F.CompCode FROM CM_Meters M INNER JOIN CM_Files F ON "
                                             "F.CustID = M.CustID WHERE M.MeterNo = :m"),
                              p({{"m", meter}}));
    if (m.isEmpty())
        refuse(QStringLiteral("水表编号[%1]不存在!").arg(meter.left(30)));
    const QString cust = trimmed(m.first()[0]);
    const QString company = trimmed(m.first()[1]);
    ctx.requireCompany(company);
    ctx.exec(QStringLiteral("UPDATE CM_Meters SET WSPrice1 = :p1, WSPrice2 = :p2 WHERE MeterNo = :m"),
             p({{"p1", text(price1, 5)}, {"p2", text(price2, 4)}, {"m", meter}}));
    if (!subArea.isEmpty()) {
        const int known = ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM CM_SubArea WHERE AreaCode = :a AND "
                                                    "CompCode = :c"),
                                     p({{"a", subArea}, {"c", company}}))
                              .toInt();
        if (known == 0)
            refuse(QStringLiteral("社区[%1]不存在!").arg(subArea.left(30)));
        ctx.exec(QStringLiteral("UPDATE CM_Files SET SubArea = :a WHERE CustID = :c"),
                 p({{"a", subArea}, {"c", cust}}));
    }
    CallResult r;
    r.returnValue = ym != 0 ? int(initRow(ctx, meter, ym)) : 1;
    return r;
}

// ---- waivers -----------------------------------------------------------------

// The seven values a waiver compares and writes, in column order.
struct Values {
    Exact ton1, price1, totail1, ton2, price2, totail2, totail;
    bool operator==(const Values& o) const {
        auto eq = [](const Exact& x, const Exact& y, int places) {
            return money::round(x, places) == money::round(y, places);
        };
        return eq(ton1, o.ton1, 2) && eq(price1, o.price1, 5) && eq(totail1, o.totail1, 4) && eq(ton2, o.ton2, 2) &&
               eq(price2, o.price2, 4) && eq(totail2, o.totail2, 4) && eq(totail, o.totail, 4);
    }
};

Values valuesAt(const QVariantList& v, int from) {
    return {stored(v[from]),     stored(v[from + 1]), stored(v[from + 2]), stored(v[from + 3]),
            stored(v[from + 4]), stored(v[from + 5]), stored(v[from + 6])};
}

QVariantMap bindValues(const Values& x) {
    return p({{"t1", text(x.ton1, 2)},
              {"p1", text(x.price1, 5)},
              {"a1", text(x.totail1, 4)},
              {"t2", text(x.ton2, 2)},
              {"p2", text(x.price2, 4)},
              {"a2", text(x.totail2, 4)},
              {"a", text(x.totail, 4)}});
}

// spCH_WSDerates(RecNo, operator, date, flag): 1 writes the waiver's
// after-values into its sanitation row while the row still holds the
// before-values (the amounts recomputed here: price per ton times quantity
// and the monthly price, each at sTotalScale); 0 restores the before-values
// while the row holds the after-values. Never on a collected or bank-held row.
CallResult wsDerates(ProcContext& ctx, const QVariantList& a) {
    const int recNo = argInt(a, 0);
    const int flag = argInt(a, 3);
    if (flag != 0 && flag != 1)
        throw Error(err::kArgs, QStringLiteral("审核标志只能是0或1"));
    ctx.requireRight(flag == 1 ? 4021004 : 4021005);
    const auto d = proc::rows(
        ctx,
        QStringLiteral("SELECT WSRecNo, MeterNo, CompCode, Audited, CustID, bWSTon1, bWSPrice1, bWSTotail1, "
                       "bWSTon2, bWSPrice2, bWSTotail2, bWSTotail, aWSTon1, aWSPrice1, aWSTotail1, aWSTon2, "
                       "aWSPrice2, aWSTotail2, aWSTotail FROM CH_WSDerates WHERE RecNo = :r") +
            ctx.dialect().lockSql(Dialect::Lock::Update),
        p({{"r", recNo}}));
    if (d.isEmpty())
        refuse(QStringLiteral("减免记录[%1]不存在,请重新查询!").arg(recNo));
    const QVariantList& dv = d.first();
    ctx.requireCompany(trimmed(dv[2]));
    const int audited = dv[3].toInt();
    const Values before = valuesAt(dv, 5);
    Values after = valuesAt(dv, 12);
    const Row w = lockRow(ctx, dv[0].toInt());
    if (!proc::sameCode(w.meter, trimmed(dv[1])))
        refuse(QStringLiteral("减免记录的水表编号与原环卫费记录不符!"));
    requireOpen(ctx, w.company, w.yearMonth);
    if (w.charged != 0)
        refuse(flag == 1 ? QStringLiteral("此环卫费已经收费，不能减免！")
                         : QStringLiteral("此环卫费已经收费，不能反审减免！"));
    if (w.held)
        refuse(QStringLiteral("此环卫费已经作帐给银行，不能修改！"));
    const auto t = proc::rows(ctx,
                              QStringLiteral("SELECT WSTon1, WSPrice1, WSTotail1, WSTon2, WSPrice2, WSTotail2, "
                                             "WSTotail FROM CH_WSTotail WHERE RecNo = :r"),
                              p({{"r", w.recNo}}));
    const Values current = valuesAt(t.first(), 0);
    Values to;
    if (flag == 1) {
        if (audited == 1)
            refuse(QStringLiteral("此减免记录已经审核!"));
        if (!(current == before))
            refuse(QStringLiteral("环卫费记录与减免前的数值不符,可能已被修改,请重新选择!"));
        const money::Sanitation s =
            money::sanitation(money::round(after.ton1, 2), money::round(after.price1, 5),
                              money::round(after.price2, 4), totalScale(ctx));
        after.totail1 = s.totail1;
        after.totail2 = s.totail2;
        after.totail = s.totail;
        if (after.totail.isNegative() || after.ton1.isNegative() || after.price1.isNegative() ||
            after.price2.isNegative())
            refuse(QStringLiteral("合计金额不能小于0!"));
        to = after;
    } else {
        if (audited != 1)
            refuse(QStringLiteral("此减免记录未审核,不能反审!"));
        if (!(current == after))
            refuse(QStringLiteral("环卫费记录与减免后的数值不符,可能已被修改,不能反审!"));
        to = before;
    }
    QVariantMap values = bindValues(to);
    values.insert(QStringLiteral("r"), w.recNo);
    const QSqlQuery q =
        ctx.exec(QStringLiteral("UPDATE CH_WSTotail SET WSTon1 = :t1, WSPrice1 = :p1, WSTotail1 = :a1, WSTon2 = :t2, "
                                "WSPrice2 = :p2, WSTotail2 = :a2, WSTotail = :a WHERE RecNo = :r AND Charged = 0 AND "
                                "Banked = 0"),
                 values);
    if (q.numRowsAffected() != 1)
        refuse(QStringLiteral("环卫费数据已被其他操作员修改,请重新查询!"));
    const QSqlQuery s = ctx.exec(
        QStringLiteral("UPDATE CH_WSDerates SET aWSTotail1 = :a1, aWSTotail2 = :a2, aWSTotail = :a, Audited = :to, "
                       "AuditDate = :d, AuditUser = :u WHERE RecNo = :r AND Audited = :from"),
        p({{"a1", text(after.totail1, 4)},
           {"a2", text(after.totail2, 4)},
           {"a", text(after.totail, 4)},
           {"to", flag},
           {"from", flag == 1 ? 0 : 1},
           {"d", flag == 1 ? QVariant(auditStamp(ctx)) : QVariant(QMetaType(QMetaType::QDateTime))},
           {"u", flag == 1 ? QVariant(ctx.operatorCode()) : QVariant(QMetaType(QMetaType::QString))},
           {"r", recNo}}));
    if (s.numRowsAffected() != 1)
        refuse(QStringLiteral("减免记录已被其他操作员修改,请重新查询!"));
    moneyLog(ctx, w.company, w.cust, flag == 1 ? "ws-derate" : "ws-underate", to.totail - current.totail,
             QStringLiteral("waiver %1 sanitation %2 meter %3").arg(recNo).arg(w.recNo).arg(w.meter));
    return proc::done();
}

} // namespace sanitation_cpp
} // namespace

void registerSanitation(Registry& r) {
    using namespace sanitation_cpp;
    r.addProcedure(QStringLiteral("CH_IniWSDatas"), 3, iniWSDatas);
    r.addProcedure(QStringLiteral("spCH_WSTotail"), 4, wsTotail);
    r.addProcedure(QStringLiteral("CH_WSTotailDelete"), 1, wsDelete);
    r.addProcedure(QStringLiteral("CH_WSTotailClear"), 3, wsClear);
    r.addProcedure(QStringLiteral("CH_ImportWSPrice"), 6, importWSPrice);
    r.addProcedure(QStringLiteral("spCH_WSDerates"), 4, wsDerates);
    r.addReadProcedure(QStringLiteral("CH_WSTotailQuery"), 4, wsQuery);
}

} // namespace aq::server
