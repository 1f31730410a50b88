// The audit procedures of the adjustment documents and other charges:
//
//   spCH_Forfeit(RecNo, operator, date, 1|0)    supplementary charge / waiver
//   spCH_BadRecord(RecNo, operator, date, 1|0)  bad debt (no money moves)
//   spCH_LFDerates(RecNo, operator, date, 1|0)  late-fee waiver
//   spCH_Other(RecNo, operator, date, 1|0)      other charge: issue / take back
//
// Each call works one document in one transaction and checks, in order: the
// flag, the right (list code x 1000 + 4 audit, + 5 unaudit), the document
// and its company (only the owning company's operators), the open period of
// the business date (read FOR SHARE), the customer (FOR UPDATE, so a counter
// posting of the same customer waits or has finished), the document's state
// again, then the water-fee row (FOR UPDATE): the customer's, issued, not
// collected and not held. An audit writes its after-values only while the
// row still holds the before-values it records; an unaudit puts the
// before-values back only while the row still holds what the audit wrote.
// The operator and date arguments are not used: the session's are.
// Rules: docs/adjustments.md.
#include "platform/appserver/procedures/Posting.h"
#include "platform/appserver/procedures/ProcHelpers.h"
#include "platform/money/Exact.h"

#include <QDateTime>

namespace aq::server {
namespace {
namespace adjustments_cpp {

using namespace proc;

QString trimmedText(const QVariant& v) { return v.toString().trimmed(); }

QDate storedDate(const QVariant& v) {
    if (v.isNull() || !v.isValid())
        return QDate();
    if (v.metaType() == QMetaType::fromType<QDateTime>())
        return v.toDateTime().date();
    if (v.metaType() == QMetaType::fromType<QDate>())
        return v.toDate();
    return QDate::fromString(v.toString().trimmed().left(10), QStringLiteral("yyyy-MM-dd"));
}

QVariant dateValue(const QDate& d) { return d.isValid() ? QVariant(d.startOfDay()) : QVariant(QMetaType(QMetaType::QDateTime)); }

struct DocKind {
    int code;           ///< the list's function code
    const char* table;  ///< the document table
    const char* name;   ///< the document's name in refusals
};

constexpr DocKind kForfeit{4011, "CH_Forfeit", "补缴减免记录"};
constexpr DocKind kBadRecord{4017, "CH_BadRecord", "呆账记录"};
constexpr DocKind kLFDerates{4012, "CH_LFDerates", "滞纳金减免记录"};
constexpr DocKind kOther{4016, "CH_Other", "其它费用"};

/// The document being worked: its row and the call's direction.
struct Doc {
    const DocKind& kind;
    int recNo = 0;
    bool audit = true;
    QString company;
    QString cust;
    QVariantMap row; ///< the document's columns by name
    QString table() const { return QString::fromLatin1(kind.table); }
    QVariant operator[](const char* c) const { return row.value(QString::fromLatin1(c)); }
};

// The business date's period of the company, started and not closed,
// locked shared (first in the postings' lock order).
void lockOpenPeriod(ProcContext& ctx, const QString& company) {
    const QString day = ctx.businessDate().toString(Qt::ISODate);
    const auto period = rows(ctx,
                             QStringLiteral("SELECT IsStart, IsCheck FROM SY_MonthCheck WHERE CompCode = :co "
                                            "AND date_text(BeginDate) <= :d AND date_text(EndDate) >= :d") +
                                 ctx.dialect().lockSql(Dialect::Lock::Share),
                             p({{"co", company}, {"d", day}}));
    if (period.isEmpty() || period.first().value(0).toInt() != 1 || period.first().value(1).toInt() != 0)
        refuse(QStringLiteral("营业日期[%1]不在公司[%2]已开始且未月结的期间内,不能审核或反审!").arg(day, company));
}

// Steps shared by every document up to the state check: flag, right,
// document, company, period, customer lock, state.
Doc openDoc(ProcContext& ctx, const DocKind& kind, const QVariantList& args) {
    Doc d{kind};
    d.recNo = argInt(args, 0);
    const int flag = argInt(args, 3);
    if (flag != 0 && flag != 1)
        throw Error(err::kArgs, QStringLiteral("审核标志只能是 1 或 0"));
    d.audit = flag == 1;
    ctx.requireRight(kind.code * 1000 + (d.audit ? 4 : 5));
    const DataPacket found =
        ctx.select(QStringLiteral("SELECT * FROM %1 WHERE RecNo = :r").arg(d.table()), p({{"r", d.recNo}}));
    if (found.rows.isEmpty())
        refuse(QStringLiteral("%1[%2]不存在,请刷新后重试!").arg(QString::fromUtf8(kind.name)).arg(d.recNo));
    for (int i = 0; i < found.fields.size(); ++i)
        d.row.insert(found.fields[i].name, found.rows.first().value(i));
    d.company = trimmedText(d["CompCode"]);
    d.cust = trimmedText(d["CustID"]);
    // Documents are worked only by operators of their own company, the head
    // company's included.
    if (!sameCode(d.company, ctx.sessionCompany()))
        throw Error(err::kAuth,
                    QStringLiteral("%1[%2]不是本公司的,您没有权限操作!").arg(QString::fromUtf8(kind.name)).arg(d.recNo));
    ctx.requireCompany(d.company);
    lockOpenPeriod(ctx, d.company);
    if (!d.cust.isEmpty() &&
        rows(ctx, QStringLiteral("SELECT CustID FROM CM_Files WHERE CustID = :c") + ctx.dialect().lockSql(Dialect::Lock::Update),
             p({{"c", d.cust}}))
            .isEmpty())
        refuse(QStringLiteral("未找到编号为：%1的用户资料!").arg(d.cust.left(30)));
    // The state as it stands under the customer's lock.
    const bool audited = ctx.scalar(QStringLiteral("SELECT Audited FROM %1 WHERE RecNo = :r").arg(d.table()),
                                    p({{"r", d.recNo}}))
                             .toInt() != 0;
    if (d.audit && audited)
        refuse(QStringLiteral("%1[%2]已经审核,不能再审核!").arg(QString::fromUtf8(kind.name)).arg(d.recNo));
    if (!d.audit && !audited)
        refuse(QStringLiteral("%1[%2]尚未审核,不能反审!").arg(QString::fromUtf8(kind.name)).arg(d.recNo));
    return d;
}

// Flips the document's state, guarded by the state read.
void flipDoc(ProcContext& ctx, const Doc& d, const QString& extraSets = {}, const QVariantMap& extra = {}) {
    QVariantMap values = extra;
    values.insert(QStringLiteral("a"), d.audit ? 1 : 0);
    values.insert(QStringLiteral("d"), d.audit ? QVariant(ctx.businessDate().startOfDay()) : QVariant(QMetaType(QMetaType::QDateTime)));
    values.insert(QStringLiteral("u"), d.audit ? QVariant(ctx.operatorCode()) : QVariant(QMetaType(QMetaType::QString)));
    values.insert(QStringLiteral("r"), d.recNo);
    QSqlQuery q = ctx.exec(QStringLiteral("UPDATE %1 SET Audited = :a, AuditDate = :d, AuditUser = :u%2 WHERE RecNo = :r AND %3")
                               .arg(d.table(), extraSets,
                                    d.audit ? QStringLiteral("(Audited = 0 OR Audited IS NULL)") : QStringLiteral("Audited = 1")),
                           values);
    if (q.numRowsAffected() != 1)
        refuse(QStringLiteral("%1[%2]已被其他操作员修改,请刷新后重试!").arg(QString::fromUtf8(d.kind.name)).arg(d.recNo));
}

void moneyLog(ProcContext& ctx, const Doc& d, const char* action, const Decimal& amount, const QString& detail) {
    ctx.exec(QStringLiteral("INSERT INTO TM_MoneyLog (LogDate, UserCode, CompCode, CustID, Action, Amount, Detail) "
                            "VALUES (:d, :u, :co, :c, :a, :m, :t)"),
             p({{"d", QDateTime::currentDateTime()},
                {"u", ctx.operatorCode()},
                {"co", d.company},
                {"c", d.cust},
                {"a", QString::fromLatin1(action) + (d.audit ? QString() : QStringLiteral("-undo"))},
                {"m", dec(amount)},
                {"t", QStringLiteral("%1 %2: %3").arg(d.table()).arg(d.recNo).arg(detail.left(900))}}));
}

const QString kRowColumns = [] {
    QStringList c{QStringLiteral("RecNo"),         QStringLiteral("CustID"),       QStringLiteral("CompCode"),
                  QStringLiteral("Audited"),       QStringLiteral("Charged"),      QStringLiteral("Banked"),
                  QStringLiteral("HoldRef"),       QStringLiteral("SettleKind"),   QStringLiteral("WRTotail"),
                  QStringLiteral("PRTotail"),      QStringLiteral("WRLFTotail"),   QStringLiteral("PRLFTotail"),
                  QStringLiteral("ForfeitTotail"), QStringLiteral("DerateTotail"), QStringLiteral("ForfeitTon"),
                  QStringLiteral("WRPrice"),       QStringLiteral("LFDate"),       QStringLiteral("LFDays"),
                  QStringLiteral("ChargeID")};
    for (int i = 1; i <= 10; ++i)
        c << QStringLiteral("ARTotail%1").arg(i);
    return c.join(u',');
}();

/// A water-fee row read under lock (columns of kRowColumns).
struct FeeRow {
    int recNo = 0;
    QVariantList v;
    bool charged() const { return v[4].toInt() != 0; }
    bool held() const { return v[5].toInt() != 0 || !trimmedText(v[6]).isEmpty(); }
    int settleKind() const { return v[7].toInt(); }
    Decimal money(int i) const { return storedMoney(v[i]); }
    Decimal wrLF() const { return money(10); }
    Decimal prLF() const { return money(11); }
    Decimal forfeit() const { return money(12); }
    Decimal derate() const { return money(13); }
    int forfeitTon() const { return v[14].toInt(); }
    Decimal wrPrice() const { return money(15); }
    QDate lfDate() const { return storedDate(v[16]); }
    int lfDays() const { return v[17].toInt(); }
    bool hasCharge() const { return !trimmedText(v[18]).isEmpty(); }
    /// SumTotail from the stored parts with late fees and adjustments given (I3).
    Decimal sum(const Decimal& wl, const Decimal& pl, const Decimal& f, const Decimal& dr) const {
        Decimal s = money(8) + money(9) + wl + pl + f - dr;
        for (int i = 0; i < 10; ++i)
            s += money(19 + i);
        return s;
    }
};

// The document's water-fee row, locked: it must be the customer's, of the
// document's company and issued; `needOpen` also requires it uncollected
// and unheld (D7).
FeeRow lockRow(ProcContext& ctx, const Doc& d, bool needOpen = true) {
    const int recNo = d["RecNos"].toInt();
    if (recNo <= 0)
        refuse(QStringLiteral("%1[%2]没有指定水费记录!").arg(QString::fromUtf8(d.kind.name)).arg(d.recNo));
    const auto found = rows(ctx, QStringLiteral("SELECT %1 FROM RE_DATA WHERE RecNo = :r").arg(kRowColumns) +
                                     ctx.dialect().lockSql(Dialect::Lock::Update),
                            p({{"r", recNo}}));
    if (found.isEmpty())
        refuse(QStringLiteral("水费记录[%1]不存在或已转入历史,不能操作!").arg(recNo));
    FeeRow r{recNo, found.first()};
    if (!sameCode(trimmedText(r.v[1]), d.cust) || !sameCode(trimmedText(r.v[2]), d.company))
        throw Error(err::kAuth, QStringLiteral("水费记录[%1]不是用户[%2]的!").arg(recNo).arg(d.cust.left(30)));
    if (r.v[3].toInt() != 1)
        refuse(QStringLiteral("水费记录[%1]未签发,不能操作!").arg(recNo));
    if (needOpen && r.charged())
        refuse(QStringLiteral("水费记录[%1]已经收费或已作呆账处理,不能操作!").arg(recNo));
    if (needOpen && r.held())
        refuse(QStringLiteral("水费记录[%1]已被银行或托收锁定,不能操作!").arg(recNo));
    return r;
}

// Writes a row's late fees, adjustments and total, guarded so that only an
// issued, uncollected, unheld row changes.
void writeRow(ProcContext& ctx, const FeeRow& r, const Decimal& wl, const Decimal& pl, const Decimal& f,
              const Decimal& dr, int ton, const QDate& lfDate, int lfDays) {
    QSqlQuery q = ctx.exec(
        QStringLiteral("UPDATE RE_DATA SET WRLFTotail = :wl, PRLFTotail = :pl, ForfeitTotail = :f, DerateTotail = :dr, "
                       "ForfeitTon = :t, LFDate = :ld, LFDays = :ln, SumTotail = :s "
                       "WHERE RecNo = :r AND Audited = 1 AND Charged = 0 AND Banked = 0 "
                       "AND (HoldRef IS NULL OR HoldRef = '')"),
        p({{"wl", dec(wl)},
           {"pl", dec(pl)},
           {"f", dec(f)},
           {"dr", dec(dr)},
           {"t", ton},
           {"ld", dateValue(lfDate)},
           {"ln", lfDays},
           {"s", dec(r.sum(wl, pl, f, dr))},
           {"r", r.recNo}}));
    if (q.numRowsAffected() != 1)
        refuse(QString::fromUtf16(kRowsTakenMessage));
}

int waterTotalScale(ProcContext& ctx) {
    const QVariant v = ctx.scalar(QStringLiteral("SELECT wTotalScale FROM SY_Params WHERE RecNo = 1"));
    const int s = v.isNull() ? 2 : v.toInt();
    return s < 0 || s > 4 ? 2 : s;
}

// ------------------------------------------------------------- forfeit

// A supplementary charge (amount above 0) adds to the row's ForfeitTotail, a
// waiver (below 0) to its DerateTotail; a quantity record (type 0) is priced
// at the row's water price and adds its quantity to ForfeitTon.
CallResult forfeit(ProcContext& ctx, const QVariantList& args) {
    Doc d = openDoc(ctx, kForfeit, args);
    const FeeRow r = lockRow(ctx, d);
    const Decimal f = r.forfeit(), dr = r.derate();
    const int ton = r.forfeitTon();
    if (d.audit) {
        const int type = d["ForfeitType"].toInt();
        const int addTon = type == 0 ? d["ForfeitTon"].toInt() : 0;
        Decimal amount = storedMoney(d["ForfeitTotail"]);
        if (type == 0)
            amount = money::roundDecimal(Exact(r.wrPrice()) * Exact(Decimal::fromUnits(int64_t(addTon) * Decimal::kOne)),
                                         waterTotalScale(ctx));
        if (amount == Decimal())
            refuse(QStringLiteral("补缴或减免的金额不能为0!"));
        const Decimal af = amount > Decimal() ? f + amount : f;
        const Decimal adr = amount < Decimal() ? dr - amount : dr;
        if (r.sum(r.wrLF(), r.prLF(), af, adr) < Decimal())
            refuse(QStringLiteral("减免金额不能大于水费记录[%1]的应收金额!").arg(r.recNo));
        writeRow(ctx, r, r.wrLF(), r.prLF(), af, adr, ton + addTon, r.lfDate(), r.lfDays());
        flipDoc(ctx, d,
                QStringLiteral(", ForfeitTotail = :amt, bForfeitTotail = :bf, bDerateTotail = :bd, bForfeitTon = :bt, "
                               "aForfeitTotail = :af, aDerateTotail = :ad, aForfeitTon = :at"),
                p({{"amt", dec(amount)},
                   {"bf", dec(f)},
                   {"bd", dec(dr)},
                   {"bt", ton},
                   {"af", dec(af)},
                   {"ad", dec(adr)},
                   {"at", ton + addTon}}));
        moneyLog(ctx, d, "forfeit", amount, QStringLiteral("RE_DATA %1").arg(r.recNo));
    } else {
        // The row must still hold what the audit wrote.
        if (f != storedMoney(d["aForfeitTotail"]) || dr != storedMoney(d["aDerateTotail"]) ||
            ton != d["aForfeitTon"].toInt())
            refuse(QStringLiteral("水费记录[%1]审核后已被修改,不能反审!").arg(r.recNo));
        writeRow(ctx, r, r.wrLF(), r.prLF(), storedMoney(d["bForfeitTotail"]), storedMoney(d["bDerateTotail"]),
                 d["bForfeitTon"].toInt(), r.lfDate(), r.lfDays());
        flipDoc(ctx, d);
        moneyLog(ctx, d, "forfeit", storedMoney(d["ForfeitTotail"]), QStringLiteral("RE_DATA %1").arg(r.recNo));
    }
    return done();
}

// ------------------------------------------------------------- bad debt

// A bad debt settles the row without money: Charged 1 with SettleKind
// ExecType + 1 (1 treated as paid, 2 written off) and no charge, which takes
// it out of arrears, bills and checkout. Unaudit frees it again.
CallResult badRecord(ProcContext& ctx, const QVariantList& args) {
    Doc d = openDoc(ctx, kBadRecord, args);
    const int exec = d["ExecType"].toInt();
    if (exec != 0 && exec != 1)
        refuse(QStringLiteral("处理方式只能是 0 转为已缴 或 1 转为坏账!"));
    const FeeRow r = lockRow(ctx, d, d.audit);
    if (d.audit) {
        QSqlQuery q = ctx.exec(QStringLiteral("UPDATE RE_DATA SET Charged = 1, SettleKind = :k WHERE RecNo = :r "
                                              "AND Audited = 1 AND Charged = 0 AND Banked = 0 "
                                              "AND (HoldRef IS NULL OR HoldRef = '')"),
                               p({{"k", exec + 1}, {"r", r.recNo}}));
        if (q.numRowsAffected() != 1)
            refuse(QString::fromUtf16(kRowsTakenMessage));
    } else {
        // Only the settlement this record made is taken back.
        if (!r.charged() || r.settleKind() != exec + 1 || r.hasCharge() || r.held())
            refuse(QStringLiteral("水费记录[%1]已不是该呆账记录的处理结果,不能反审!").arg(r.recNo));
        QSqlQuery q = ctx.exec(QStringLiteral("UPDATE RE_DATA SET Charged = 0, SettleKind = 0 WHERE RecNo = :r "
                                              "AND Charged = 1 AND SettleKind = :k"),
                               p({{"k", exec + 1}, {"r", r.recNo}}));
        if (q.numRowsAffected() != 1)
            refuse(QString::fromUtf16(kRowsTakenMessage));
    }
    flipDoc(ctx, d);
    moneyLog(ctx, d, exec == 0 ? "settle-paid" : "settle-bad", r.sum(r.wrLF(), r.prLF(), r.forfeit(), r.derate()),
             QStringLiteral("RE_DATA %1").arg(r.recNo));
    return done();
}

// ------------------------------------------------------------- late-fee waiver

// The row's late fees, end date and days become the after-values while it
// holds the before-values; an unaudit puts the before-values back while it
// holds the after-values. A waiver lowers fees, never raises them.
CallResult lfDerates(ProcContext& ctx, const QVariantList& args) {
    Doc d = openDoc(ctx, kLFDerates, args);
    if (!d.audit && d["iYearMonth"].toInt() != 0)
        refuse(QStringLiteral("滞纳金减免记录[%1]已月结,不能反审!").arg(d.recNo));
    const FeeRow r = lockRow(ctx, d);
    const Decimal bw = storedMoney(d["bWRLFTotail"]), bp = storedMoney(d["bPRLFTotail"]);
    const Decimal aw = storedMoney(d["aWRLFTotail"]), ap = storedMoney(d["aPRLFTotail"]);
    const QDate bDate = storedDate(d["bLFEndDate"]), aDate = storedDate(d["aLFEndDate"]);
    const int bDays = d["bLFDays"].toInt(), aDays = d["aLFDays"].toInt();
    const auto holds = [&](const Decimal& w, const Decimal& pr, const QDate& date, int days) {
        return r.wrLF() == w && r.prLF() == pr && r.lfDate() == date && r.lfDays() == days;
    };
    if (d.audit) {
        if (aw < Decimal() || ap < Decimal() || aw > bw || ap > bp || aDays < 0)
            refuse(QStringLiteral("减免后的滞纳金不能小于0,也不能大于减免前的滞纳金!"));
        if (!holds(bw, bp, bDate, bDays))
            refuse(QStringLiteral("水费记录[%1]的滞纳金已经变化,请重新选择后再审核!").arg(r.recNo));
        writeRow(ctx, r, aw, ap, r.forfeit(), r.derate(), r.forfeitTon(), aDate, aDays);
        moneyLog(ctx, d, "lfderate", (bw + bp) - (aw + ap), QStringLiteral("RE_DATA %1").arg(r.recNo));
    } else {
        if (!holds(aw, ap, aDate, aDays))
            refuse(QStringLiteral("水费记录[%1]审核后已被修改,不能反审!").arg(r.recNo));
        writeRow(ctx, r, bw, bp, r.forfeit(), r.derate(), r.forfeitTon(), bDate, bDays);
        moneyLog(ctx, d, "lfderate", (bw + bp) - (aw + ap), QStringLiteral("RE_DATA %1").arg(r.recNo));
    }
    flipDoc(ctx, d);
    return done();
}

// ------------------------------------------------------------- other charge

// Audit makes the charge receivable at the counter; unaudit takes it back
// while it is neither collected nor held.
CallResult other(ProcContext& ctx, const QVariantList& args) {
    Doc d = openDoc(ctx, kOther, args);
    const auto found = rows(ctx, QStringLiteral("SELECT Charged, HoldRef, Totail FROM CH_Other WHERE RecNo = :r") +
                                     ctx.dialect().lockSql(Dialect::Lock::Update),
                            p({{"r", d.recNo}}));
    if (found.isEmpty() || found.first().value(0).toInt() != 0 || !trimmedText(found.first().value(1)).isEmpty())
        refuse(QStringLiteral("其它费用[%1]已经收费或已被锁定,不能%2!")
                   .arg(d.recNo)
                   .arg(d.audit ? QStringLiteral("审核") : QStringLiteral("反审")));
    if (d.audit && trimmedText(d["MeterNo"]).isEmpty())
        refuse(QStringLiteral("其它费用[%1]没有水表编号,不能审核!").arg(d.recNo));
    flipDoc(ctx, d);
    // The guard of the flip repeated on the money state: a collection that
    // came first leaves nothing to take back.
    if (!d.audit && ctx.scalar(QStringLiteral("SELECT Charged FROM CH_Other WHERE RecNo = :r"), p({{"r", d.recNo}})).toInt() != 0)
        refuse(QStringLiteral("其它费用[%1]已经收费,不能反审!").arg(d.recNo));
    // What became receivable (or stopped being) is in the money log as every audit is.
    moneyLog(ctx, d, "other", storedMoney(found.first().value(2)),
             QStringLiteral("%1 %2").arg(trimmedText(d["TypeName"]), trimmedText(d["MeterNo"])));
    return done();
}

} // namespace adjustments_cpp
} // namespace

void registerAdjustments(Registry& r) {
    using namespace adjustments_cpp;
    r.addProcedure(QStringLiteral("spCH_Forfeit"), 4, forfeit);
    r.addProcedure(QStringLiteral("spCH_BadRecord"), 4, badRecord);
    r.addProcedure(QStringLiteral("spCH_LFDerates"), 4, lfDerates);
    r.addProcedure(QStringLiteral("spCH_Other"), 4, other);
}

} // namespace aq::server
