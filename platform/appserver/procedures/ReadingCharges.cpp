// The money side of reading rows: pricing a stored row (after RE_DatasUpdate
// / RE_DatasRecord), the workflow procedures of the reading windows (check,
// approve, issue and return, delete, estimate, clear, move to and from the
// history table), the query of the data management list, the latest-period
// test, the meter's current state and the book walk of the master-meter
// apportionment. Each call is one transaction that checks the right, the
// row's company and its open period, and changes a row only from the state
// it expects (a charged or bank-held row is never returned, recomputed or
// deleted).

#include "platform/appserver/procedures/ReadingCharges.h"
#include "platform/appserver/procedures/MasterMeters.h"
#include "platform/appserver/procedures/Periods.h"

#include "platform/appserver/procedures/ProcHelpers.h"
#include "platform/money/Exact.h"
#include "platform/money/Reading.h"
#include "platform/money/ReadingPrice.h"
#include "platform/money/VerifyCode.h"

#include <QDateTime>
#include <QSqlRecord>

namespace aq::server {

namespace {
namespace reading_charges_cpp {

using proc::p;
using proc::refuse;
using proc::requireAnyRight;

Decimal stored(const QVariant& v) {
    if (v.isNull() || !v.isValid() || v.toString().trimmed().isEmpty())
        return Decimal();
    const auto e = Exact::parse(v.toString().trimmed());
    if (!e)
        throw Error(err::kDb, QStringLiteral("stored number \"%1\" is not a number").arg(v.toString().left(40)));
    return money::roundDecimal(*e, Decimal::kScale);
}

QString trimmed(const QVariant& v) {
    return v.toString().trimmed();
}

const QString kMissing = QStringLiteral("抄表数据[%1]不存在,请重新查询!");
const QString kClosed = QStringLiteral(" 所属年月已经月结，不能再修改抄表数据，请与管理员联系! ");

// The row's workflow fields, locked for the change.
struct Flow {
    int recNo = 0;
    QString company, meter, cust, book;
    int yearMonth = 0;
    int recorded = 0, novel = 0, audited = 0, charged = 0;
    bool banked = false, isChange = false;
    Decimal sumTotail;
};

Flow lockRow(ProcContext& ctx, int recNo) {
    const auto r = proc::rows(
        ctx,
        QStringLiteral("SELECT CompCode, MeterNo, CustID, AreaBook, YearMonth, Recorded, Novel, Audited, Charged, "
                       "Banked, IsChange, SumTotail FROM RE_DATA WHERE RecNo = :r") +
            ctx.dialect().lockSql(Dialect::Lock::Update),
        p({{"r", recNo}}));
    if (r.isEmpty())
        refuse(kMissing.arg(recNo));
    const QVariantList& v = r.first();
    Flow f;
    f.recNo = recNo;
    f.company = trimmed(v[0]);
    ctx.requireCompany(f.company);
    f.meter = trimmed(v[1]);
    f.cust = trimmed(v[2]);
    f.book = trimmed(v[3]);
    f.yearMonth = v[4].toInt();
    f.recorded = v[5].toInt();
    f.novel = v[6].toInt();
    f.audited = v[7].toInt();
    f.charged = v[8].toInt();
    f.banked = v[9].toInt() != 0;
    f.isChange = v[10].toInt() != 0;
    f.sumTotail = stored(v[11]);
    return f;
}

// A closed period's rows keep their state; the period row is read FOR SHARE
// so a month close waits for the change.
void requireOpen(ProcContext& ctx, const QString& company, int yearMonth) {
    const QVariant closed = ctx.scalar(
        QStringLiteral("SELECT IsCheck FROM SY_MonthCheck WHERE CompCode = :c AND YearMonth = :ym") +
            ctx.dialect().lockSql(Dialect::Lock::Share),
        p({{"c", company}, {"ym", yearMonth}}));
    if (closed.isValid() && closed.toInt() != 0)
        refuse(kClosed);
}

// The period a row is issued or returned in: it must exist, be started and
// not be closed (a period without a row was never opened for business).
void requireIssuePeriod(ProcContext& ctx, const QString& company, int yearMonth) {
    const auto period = proc::rows(ctx,
                                   QStringLiteral("SELECT IsStart, IsCheck FROM SY_MonthCheck WHERE CompCode = :c "
                                                  "AND YearMonth = :ym") +
                                       ctx.dialect().lockSql(Dialect::Lock::Share),
                                   p({{"c", company}, {"ym", yearMonth}}));
    if (period.isEmpty() || period.first().value(0).toInt() == 0)
        refuse(QStringLiteral(" 所属年月没有被启用，请与管理员联系! "));
    if (period.first().value(1).toInt() != 0)
        refuse(kClosed);
}

// Whether no later period of the meter exists, live or moved to history.
bool isLastMonth(ProcContext& ctx, const QString& meter, int yearMonth) {
    const int later = ctx.scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM RE_DATA WHERE MeterNo = :m AND "
                                                "YearMonth > :ym) + (SELECT COUNT(*) FROM RE_DATA_BAK WHERE "
                                                "MeterNo = :m AND YearMonth > :ym)"),
                                 p({{"m", meter}, {"ym", yearMonth}}))
                          .toInt();
    return later == 0;
}

void moneyLog(ProcContext& ctx, const Flow& f, const char* action, const QString& detail) {
    ctx.exec(QStringLiteral("INSERT INTO TM_MoneyLog (LogDate, UserCode, CompCode, CustID, ChargeID, Action, "
                            "Amount, AdvanceBefore, AdvanceAfter, Detail) VALUES (:d, :u, :co, :c, NULL, :a, :s, "
                            "0, 0, :t)"),
             p({{"d", QDateTime::currentDateTime()},
                {"u", ctx.operatorCode()},
                {"co", f.company},
                {"c", f.cust},
                {"a", QString::fromLatin1(action)},
                {"s", f.sumTotail.toString()},
                {"t", detail.left(1000)}}));
}

// ---- RE_DatasAudit --------------------------------------------------------

// RE_DatasAudit(RecNo, date, operator, flag): 1 issues a read, approved row
// for charging; 0 returns an issued row (state 2); 2 reopens an issued row
// for hand invoicing (state 2, corrected and issued again). The date stamped
// is the session's business date (at the time of the call), the operator the
// session's. Neither return nor reopen touches a charged or bank-held row or
// a row that is not the meter's latest period. A row of a customer in the
// recycle bin, or no longer on file, is never issued.
CallResult datasAudit(ProcContext& ctx, const QVariantList& a) {
    const int recNo = argInt(a, 0);
    const int flag = argInt(a, 3);
    if (flag < 0 || flag > 2)
        throw Error(err::kArgs, QStringLiteral("签发标志只能是0、1或2"));
    if (flag == 1)
        requireAnyRight(ctx, {3023006, 3017, 5015});
    else if (flag == 0)
        requireAnyRight(ctx, {3023010});
    else
        requireAnyRight(ctx, {5015, 3023010});
    const Flow f = lockRow(ctx, recNo);
    requireIssuePeriod(ctx, f.company, f.yearMonth);
    // A caller that names the meter (the hand-invoicing wizard) is refused
    // another meter's row.
    if (a.size() > 4 && !proc::sameCode(argText(a, 4), f.meter))
        refuse(QStringLiteral("记录号[%1]不是水表[%2]的抄表数据!").arg(recNo).arg(argText(a, 4).trimmed().left(18)));
    // The hand-invoicing wizard names the meter: its operator corrected the
    // reading and issues it, which approves a reading the server found
    // nothing abnormal in (waiting for approval by hand); an abnormal one
    // waits for its own approval.
    const bool approvedByIssue = flag == 1 && a.size() > 4 && f.novel == 0 && ctx.hasRight(ctx.operatorCode(), 5015);
    if (flag == 1) {
        if (f.recorded == 0)
            refuse(QStringLiteral("此数据还未抄表，不能签发入帐！"));
        if (f.novel != 1 && !approvedByIssue)
            refuse(QStringLiteral("此数据未审核通过，不能签发入帐！"));
        if (f.audited == 1)
            refuse(QStringLiteral("此数据已经签发入帐，不能签发入帐！"));
        if (f.charged != 0)
            refuse(QStringLiteral("此数据已经收费，不能签发入帐！"));
        if (f.banked)
            refuse(QStringLiteral("此数据已经作帐给银行，不能签发入帐！"));
        const QVariant deleted =
            ctx.scalar(QStringLiteral("SELECT DelFlag FROM CM_Files WHERE CustID = :c"), p({{"c", f.cust}}));
        if (!deleted.isValid())
            refuse(QStringLiteral("用户[%1]的档案不存在，不能签发入帐！").arg(f.cust.left(30)));
        if (deleted.toInt() != 0)
            refuse(QStringLiteral("用户[%1]已删除到回收站，不能签发入帐！").arg(f.cust.left(30)));
    } else {
        if (f.audited != 1)
            refuse(QStringLiteral("此数据未审核，不能反审！"));
        if (f.banked)
            refuse(QStringLiteral("此数据已经作帐给银行，不能反审！"));
        if (f.charged != 0)
            refuse(QStringLiteral("此数据已经收费，不能反审！"));
        if (!isLastMonth(ctx, f.meter, f.yearMonth))
            refuse(QStringLiteral("此数据不是最后一期抄表数据，不能反审！"));
    }
    const QSqlQuery q = ctx.exec(
        QStringLiteral("UPDATE RE_DATA SET Audited = :to, AuditDate = :d, AuditUser = :u%1 WHERE RecNo = :r AND "
                       "Charged = 0 AND Banked = 0 AND %2")
            .arg(approvedByIssue ? QStringLiteral(", Novel = 1") : QString(),
                 flag == 1 ? QStringLiteral("Audited <> 1 AND Recorded = 1 AND Novel = :nv")
                           : QStringLiteral("Audited = 1")),
        p({{"to", flag == 1 ? 1 : 2},
           {"d", QDateTime(ctx.businessDate(), QTime::currentTime())},
           {"u", ctx.operatorCode()},
           {"nv", f.novel},
           {"r", recNo}}));
    if (q.numRowsAffected() != 1)
        refuse(QStringLiteral("此抄表数据已被其他操作员修改,请重新查询!"));
    moneyLog(ctx, f, flag == 1 ? "issue" : (flag == 0 ? "return" : "reopen"),
             QStringLiteral("reading %1 meter %2 period %3").arg(recNo).arg(f.meter).arg(f.yearMonth));
    return proc::done();
}

// ---- RE_DatasCheck, RE_DatasNovel ------------------------------------------

struct Params {
    reading::Params reading;
    bool except5 = false;
};

Params checkParams(ProcContext& ctx) {
    const auto r = proc::rows(ctx, QStringLiteral("SELECT RE_Audit, RE_Except, RE_Except1, RE_Except3, RE_Except5, "
                                                  "RE_Percent FROM SY_Params WHERE RecNo = 1"));
    Params out;
    if (r.isEmpty())
        return out;
    const QVariantList& v = r.first();
    out.reading.reAudit = v[0].toInt();
    out.reading.except = v[1].toInt() != 0;
    out.reading.except1 = v[2].toInt() != 0;
    out.reading.except3 = v[3].toInt() != 0;
    out.except5 = v[4].toInt() != 0;
    out.reading.percent = stored(v[5]);
    return out;
}

// RE_DatasCheck(RecNo, operator): the server's abnormality check of a read,
// unissued row. Each finding adds its reason to NovelMsg and its kind code
// (RE_Novels) to TrackNo, written with delimiters (",01,04,") so a kind is
// found by its whole code; with findings the row waits for approval (Novel
// 2), without it passes (Novel 1, "自动通过").
CallResult datasCheck(ProcContext& ctx, const QVariantList& a) {
    requireAnyRight(ctx, {3023004, 3016});
    const int recNo = argInt(a, 0);
    const Flow f = lockRow(ctx, recNo);
    requireOpen(ctx, f.company, f.yearMonth);
    if (f.recorded == 0)
        refuse(QStringLiteral("此数据还未抄表，不能审核！"));
    if (f.audited == 1 || f.charged != 0 || f.banked)
        refuse(QStringLiteral("此数据已经签发入帐，不能审核！"));
    const Params prm = checkParams(ctx);
    const auto r = proc::rows(ctx,
                              QStringLiteral("SELECT CountTon, AvgTon, RecordTon, REState, LastTon, ThisTon, "
                                             "VerifyCode, NovelMsg FROM RE_DATA WHERE RecNo = :r"),
                              p({{"r", recNo}}));
    const QVariantList& v = r.first();
    reading::Row row;
    row.countTon = stored(v[0]);
    row.avgTon = stored(v[1]);
    row.recordTon = v[2].toLongLong();
    row.state = trimmed(v[3]).isEmpty() ? reading::kStateNormal : trimmed(v[3]);
    QStringList codes;
    QString msg;
    const auto find = [&](const QString& code, const QString& reason) {
        codes << code;
        msg = reading::appendReason(msg, reason);
    };
    for (const ReadingFinding& found : readingFindings(row, prm.reading))
        find(found.code, found.reason);
    if (prm.except5 &&
        trimmed(v[6]) != reading::verifyCode(v[4].toLongLong(), v[5].toLongLong(), row.countTon))
        find(QStringLiteral("06"), QStringLiteral("校验码错误"));
    const bool abnormal = !codes.isEmpty();
    ctx.exec(QStringLiteral("UPDATE RE_DATA SET Novel = :n, NovelMsg = :m, TrackNo = :t WHERE RecNo = :r AND "
                            "Audited <> 1 AND Charged = 0 AND Banked = 0"),
             p({{"n", abnormal ? 2 : 1},
                {"m", abnormal ? msg : reading::kAutoPassed},
                {"t", abnormal ? QStringLiteral(",%1,").arg(codes.join(u',')) : QString()},
                {"r", recNo}}));
    CallResult out;
    out.returnValue = abnormal ? 2 : 1;
    return out;
}

// RE_DatasNovel(RecNo, operator, flag): 1 approves a read row (Novel 1), 0
// withdraws the approval (Novel 0); never on an issued or charged row.
CallResult datasNovel(ProcContext& ctx, const QVariantList& a) {
    const int recNo = argInt(a, 0);
    const int flag = argInt(a, 2);
    if (flag != 0 && flag != 1)
        throw Error(err::kArgs, QStringLiteral("审核标志只能是0或1"));
    if (flag == 1)
        requireAnyRight(ctx, {3023004, 3014});
    else
        requireAnyRight(ctx, {3023005});
    const Flow f = lockRow(ctx, recNo);
    requireOpen(ctx, f.company, f.yearMonth);
    if (f.recorded == 0)
        refuse(QStringLiteral("此数据还未抄表，不能审核！"));
    if (f.audited == 1 || f.charged != 0 || f.banked)
        refuse(QStringLiteral("此数据已经签发入帐，不能审核！"));
    ctx.exec(QStringLiteral("UPDATE RE_DATA SET Novel = :n WHERE RecNo = :r AND Audited <> 1 AND Charged = 0 AND "
                            "Banked = 0"),
             p({{"n", flag}, {"r", recNo}}));
    return proc::done();
}

// ---- delete, estimate, clear ------------------------------------------------

// RE_DataDelete(RecNo): the one way a reading row is deleted. Refused, in
// this order, for an approved, issued or charged row, a row of a meter
// change, a row that is not the meter's latest period; also for a held row
// and a closed period.
CallResult dataDelete(ProcContext& ctx, const QVariantList& a) {
    requireAnyRight(ctx, {3023003});
    const int recNo = argInt(a, 0);
    const Flow f = lockRow(ctx, recNo);
    if (f.novel == 1)
        refuse(QStringLiteral("此数据已经通过审核，不能删除！"));
    if (f.audited == 1)
        refuse(QStringLiteral("此数据已经签发入帐，不能删除！"));
    if (f.charged != 0)
        refuse(QStringLiteral("此数据已经收费，不能删除！"));
    if (f.isChange)
        refuse(QStringLiteral("此数据是由拆换表产生的数据，不能删除！"));
    if (!isLastMonth(ctx, f.meter, f.yearMonth))
        refuse(QStringLiteral("此数据不是最后一期抄表数据，不能删除！"));
    if (f.banked)
        refuse(QStringLiteral("此数据已经作帐给银行，不能删除！"));
    requireOpen(ctx, f.company, f.yearMonth);
    const QSqlQuery q = ctx.exec(QStringLiteral("DELETE FROM RE_DATA WHERE RecNo = :r AND Novel <> 1 AND Audited <> 1 "
                                                "AND Charged = 0 AND Banked = 0"),
                                 p({{"r", recNo}}));
    if (q.numRowsAffected() != 1)
        refuse(QStringLiteral("此抄表数据已被其他操作员修改,请重新查询!"));
    return proc::done();
}

// RE_DatasEstimate(RecNo): an unread, unissued row gets the reading LastTon
// + AvgTon (whole, halves to even) through RE_DatasUpdate, keeping its
// dates, source, state, note and extra quantities. Answers the reading.
CallResult datasEstimate(ProcContext& ctx, const QVariantList& a) {
    requireAnyRight(ctx, {3023001});
    const int recNo = argInt(a, 0);
    const Flow f = lockRow(ctx, recNo);
    if (f.recorded != 0)
        refuse(QStringLiteral("此数据已经抄表，不能估算！"));
    if (f.audited == 1 || f.charged != 0 || f.banked)
        refuse(QStringLiteral("此数据已经签发入帐，不能估算！"));
    const auto r = proc::rows(ctx,
                              QStringLiteral("SELECT LastDate, ThisDate, LastTon, MinusLastTon, MinusThisTon, AddTon, "
                                             "DerateTon, ForfeitTon, Sources, REState, RE_Desc, AvgTon, RowVersion "
                                             "FROM RE_DATA WHERE RecNo = :r"),
                              p({{"r", recNo}}));
    const QVariantList& v = r.first();
    const qint64 reading = v[2].toLongLong() + qint64(money::roundHalfEven(Exact(stored(v[11]))).toDecimal().toInt64());
    const Procedure* update = Registry::standard().procedure(QStringLiteral("RE_DatasUpdate"), 17);
    if (!update)
        throw Error(err::kDb, QStringLiteral("RE_DatasUpdate is not registered"));
    const auto day = [](const QVariant& d) {
        return d.isNull() ? QString() : d.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    const QVariantList args{recNo,
                            day(v[0]),
                            day(v[1]),
                            QString::number(v[2].toLongLong()),
                            QString::number(reading),
                            QString::number(v[3].toLongLong()),
                            QString::number(v[4].toLongLong()),
                            QString::number(v[5].toLongLong()),
                            stored(v[6]).toString(),
                            QString::number(v[7].toLongLong()),
                            trimmed(v[8]),
                            trimmed(v[9]),
                            v[10].toString(),
                            0,
                            QString(),
                            ctx.operatorCode(),
                            v[12].toInt()};
    (*update)(ctx, args);
    CallResult out;
    out.returnValue = reading;
    return out;
}

// RE_DatasClear(book, period): deletes the book's unread rows of the period
// that are neither approved, issued, charged, held nor of a meter change.
// Answers the count.
CallResult datasClear(ProcContext& ctx, const QVariantList& a) {
    requireAnyRight(ctx, {3017, 3023003});
    const QString book = argText(a, 0).trimmed();
    const int period = argInt(a, 1);
    const auto companies = proc::rows(ctx,
                                      QStringLiteral("SELECT DISTINCT CompCode FROM RE_DATA WHERE AreaBook = :b AND "
                                                     "YearMonth = :ym"),
                                      p({{"b", book}, {"ym", period}}));
    for (const QVariantList& c : companies) {
        ctx.requireCompany(trimmed(c[0]));
        requireOpen(ctx, trimmed(c[0]), period);
    }
    const QSqlQuery q = ctx.exec(
        QStringLiteral("DELETE FROM RE_DATA WHERE AreaBook = :b AND YearMonth = :ym AND Recorded = 0 AND Novel <> 1 "
                       "AND Audited <> 1 AND Charged = 0 AND Banked = 0 AND COALESCE(IsChange, 0) = 0"),
        p({{"b", book}, {"ym", period}}));
    CallResult out;
    out.returnValue = q.numRowsAffected();
    return out;
}

// ---- history ----------------------------------------------------------------

// RE_DatasMove(RecNo, flag): 0 moves a charged row of a closed period, whose
// charge is of a closed period too, to RE_DATA_BAK (a charge still open could
// be returned to unpaid, which needs its rows at hand); 1 moves a charged
// history row back. The row keeps its number, so its charge link still finds
// it.
CallResult datasMove(ProcContext& ctx, const QVariantList& a) {
    const int recNo = argInt(a, 0);
    const int flag = argInt(a, 1);
    if (flag != 0 && flag != 1)
        throw Error(err::kArgs, QStringLiteral("转存标志只能是0或1"));
    // To history also for the carry-forward (数据结转, 1011).
    if (flag == 0)
        requireAnyRight(ctx, {3023012, 1011});
    else
        requireAnyRight(ctx, {3023013});
    const QString from = flag == 0 ? QStringLiteral("RE_DATA") : QStringLiteral("RE_DATA_BAK");
    const QString to = flag == 0 ? QStringLiteral("RE_DATA_BAK") : QStringLiteral("RE_DATA");
    const auto r = proc::rows(ctx,
                              QStringLiteral("SELECT CompCode, Charged, Banked, YearMonth, ChargeID FROM %1 "
                                             "WHERE RecNo = :r")
                                      .arg(from) +
                                  ctx.dialect().lockSql(Dialect::Lock::Update),
                              p({{"r", recNo}}));
    if (r.isEmpty())
        refuse(kMissing.arg(recNo));
    ctx.requireCompany(trimmed(r.first()[0]));
    if (r.first()[1].toInt() == 0)
        refuse(QStringLiteral("此数据还未收费，不能转存！"));
    if (r.first()[2].toInt() != 0)
        refuse(QStringLiteral("此数据正被银行或托收占用，不能转存！"));
    if (flag == 0) {
        const QString why =
            notReadyForHistory(ctx, trimmed(r.first()[0]), r.first()[3].toInt(), trimmed(r.first()[4]));
        if (!why.isEmpty())
            refuse(QStringLiteral("此数据%1，不能转存！").arg(why));
    }
    if (ctx.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE RecNo = :r").arg(to), p({{"r", recNo}})).isValid())
        refuse(QStringLiteral("记录号[%1]已在目标表中存在，不能转存！").arg(recNo));
    // The columns both tables share, in one order.
    // (PostgreSQL keeps unquoted names in lower case.)
    QSqlRecord cols = ctx.db().record(QStringLiteral("RE_DATA"));
    if (cols.isEmpty())
        cols = ctx.db().record(QStringLiteral("re_data"));
    if (cols.isEmpty())
        throw Error(err::kDb, QStringLiteral("the columns of RE_DATA are unknown"));
    QStringList names;
    for (int i = 0; i < cols.count(); ++i)
        names << cols.fieldName(i);
    const QString list = names.join(QStringLiteral(", "));
    ctx.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 WHERE RecNo = :r").arg(to, list, from),
             p({{"r", recNo}}));
    ctx.exec(QStringLiteral("DELETE FROM %1 WHERE RecNo = :r AND Charged <> 0").arg(from), p({{"r", recNo}}));
    return proc::done();
}

// ---- queries ------------------------------------------------------------------

// RE_IsLastMonth(meter, period): true when no later period of the meter exists.
QVariant isLastMonthFn(ProcContext& ctx, const QVariantList& a) {
    const QString meter = argText(a, 0).trimmed();
    const int period = argInt(a, 1);
    const QVariant company = ctx.scalar(
        QStringLiteral("SELECT f.CompCode FROM CM_Meters m JOIN CM_Files f ON f.CustID = m.CustID WHERE m.MeterNo = :m"),
        p({{"m", meter}}));
    if (company.isValid())
        ctx.requireCompany(trimmed(company));
    else {
        const QVariant rowCompany =
            ctx.scalar(QStringLiteral("SELECT CompCode FROM RE_DATA WHERE MeterNo = :m"), p({{"m", meter}}));
        if (!rowCompany.isValid())
            refuse(QStringLiteral("水表[%1]不存在!").arg(meter));
        ctx.requireCompany(trimmed(rowCompany));
    }
    return isLastMonth(ctx, meter, period);
}

// RE_DatasQuery(period, company, kind, key): the period's rows of a tree node
// (kind 0: the company, an area or a book), a reader (1) or a customer or
// meter number (2), of that company.
CallResult datasQuery(ProcContext& ctx, const QVariantList& a) {
    const int period = argInt(a, 0);
    const QString company = argText(a, 1).trimmed();
    const int kind = argInt(a, 2);
    const QString key = argText(a, 3).trimmed();
    ctx.requireCompany(company);
    QString where;
    QVariantMap v = p({{"ym", period}, {"c", company}, {"k", key}});
    switch (kind) {
    case 0:
        if (key == company || key.isEmpty())
            where = QStringLiteral("1 = 1");
        else {
            where = QStringLiteral("(AreaBook = :k OR SUBSTR(AreaBook, 1, :n) = :pre)");
            v.insert(QStringLiteral("n"), int(key.size()) + 1);
            v.insert(QStringLiteral("pre"), key + u'-');
        }
        break;
    case 1:
        where = QStringLiteral("Recorder = :k");
        break;
    case 2:
        where = QStringLiteral("(CustID = :k OR MeterNo = :k)");
        break;
    default:
        throw Error(err::kArgs, QStringLiteral("查询类型只能是0、1或2"));
    }
    CallResult out;
    out.data = ctx.select(
        QStringLiteral("SELECT * FROM RE_DATA WHERE YearMonth = :ym AND CompCode = :c AND %1 ORDER BY RecNo").arg(where),
        v);
    out.returnValue = 0;
    return out;
}

// RE_AbnormalQuery(period, company, reader, book, kind): the read, abnormal,
// unissued rows of a reader (and a book, and a kind of abnormality: its whole
// code among TrackNo's delimited codes, so "03" never matches "0103").
CallResult abnormalQuery(ProcContext& ctx, const QVariantList& a) {
    const int period = argInt(a, 0);
    const QString company = argText(a, 1).trimmed();
    ctx.requireCompany(company);
    QVariantMap v = p({{"ym", period}, {"c", company}, {"r", argText(a, 2).trimmed()}});
    QString where;
    const QString book = argText(a, 3).trimmed();
    if (!book.isEmpty()) {
        where += QStringLiteral(" AND AreaBook = :b");
        v.insert(QStringLiteral("b"), book);
    }
    const QString kind = argText(a, 4).trimmed();
    if (!kind.isEmpty()) {
        // Kind codes are plain codes: a pattern character in one finds nothing.
        if (kind.contains(u'%') || kind.contains(u'_') || kind.contains(u','))
            throw Error(err::kArgs, QStringLiteral("异常类型代码不正确: %1").arg(kind.left(20)));
        where += QStringLiteral(" AND TrackNo LIKE :k");
        v.insert(QStringLiteral("k"), QStringLiteral("%,%1,%").arg(kind));
    }
    CallResult out;
    out.data = ctx.select(QStringLiteral("SELECT * FROM RE_DATA WHERE Recorded = 1 AND Novel = 2 AND Audited <> 1 AND "
                                         "YearMonth = :ym AND CompCode = :c AND Recorder = :r%1 ORDER BY RecNo")
                              .arg(where),
                          v);
    out.returnValue = 0;
    return out;
}

// RE_RecordQuery(period, company, recorded -1/0/1, reader, book, customer):
// the entry grid's rows: not yet passed and not issued, or returned; the
// customer text matches anywhere in the number (wildcards taken literally).
CallResult recordQuery(ProcContext& ctx, const QVariantList& a) {
    const int period = argInt(a, 0);
    const QString company = argText(a, 1).trimmed();
    ctx.requireCompany(company);
    const int recorded = argInt(a, 2);
    QVariantMap v = p({{"ym", period}, {"c", company}});
    QString where;
    if (recorded == 0 || recorded == 1) {
        where += QStringLiteral(" AND Recorded = :rec");
        v.insert(QStringLiteral("rec"), recorded);
    }
    const QString reader = argText(a, 3).trimmed(), book = argText(a, 4).trimmed(), cust = argText(a, 5).trimmed();
    if (!reader.isEmpty()) {
        where += QStringLiteral(" AND Recorder = :r");
        v.insert(QStringLiteral("r"), reader);
    }
    if (!book.isEmpty()) {
        where += QStringLiteral(" AND AreaBook = :b");
        v.insert(QStringLiteral("b"), book);
    }
    if (!cust.isEmpty()) {
        QString escaped = cust;
        escaped.replace(u'!', QStringLiteral("!!")).replace(u'%', QStringLiteral("!%")).replace(u'_', QStringLiteral("!_"));
        where += QStringLiteral(" AND CustID LIKE :cu ESCAPE '!'");
        v.insert(QStringLiteral("cu"), u'%' + escaped + u'%');
    }
    if (reader.isEmpty() && cust.isEmpty())
        refuse(QStringLiteral("请选择抄表员或输入用户编号查询!"));
    CallResult out;
    out.data = ctx.select(QStringLiteral("SELECT * FROM RE_DATA WHERE ((Novel <> 1 AND Audited <> 1) OR Audited = 2) "
                                         "AND YearMonth = :ym AND CompCode = :c%1 ORDER BY RecNo")
                              .arg(where),
                          v);
    out.returnValue = 0;
    return out;
}

// RE_BookRows(mode, book, period): the rows a book walk works on, of the
// session's company: 0 to check (read, not passed, not issued, uncharged), 2
// to issue (read, passed, not issued, uncharged), 5 the charged history rows
// to restore.
CallResult bookRows(ProcContext& ctx, const QVariantList& a) {
    const int mode = argInt(a, 0);
    const QString book = argText(a, 1).trimmed();
    const int period = argInt(a, 2);
    QString sql;
    switch (mode) {
    case 0:
        sql = QStringLiteral("SELECT RecNo, MeterNo FROM RE_DATA WHERE AreaBook = :b AND YearMonth = :ym AND Recorded = 1 "
                             "AND Novel <> 1 AND Audited <> 1 AND Charged = 0");
        break;
    case 2:
        sql = QStringLiteral("SELECT RecNo, MeterNo FROM RE_DATA WHERE AreaBook = :b AND YearMonth = :ym AND Recorded = 1 "
                             "AND Novel = 1 AND Audited <> 1 AND Charged = 0");
        break;
    case 5:
        sql = QStringLiteral("SELECT RecNo, MeterNo FROM RE_DATA_BAK WHERE Charged = 1 AND AreaBook = :b AND "
                             "YearMonth = :ym");
        break;
    default:
        throw Error(err::kArgs, QStringLiteral("批处理方式只能是0、2或5"));
    }
    CallResult out;
    out.data = ctx.select(sql + QStringLiteral(" AND CompCode = :c ORDER BY RecNo"),
                          p({{"b", book}, {"ym", period}, {"c", ctx.sessionCompany()}}));
    out.returnValue = 0;
    return out;
}


// ---- master meters ------------------------------------------------------------


// RE_BookMasters(book): the master customers of the session's company whose
// customer belongs to the book.
CallResult bookMasters(ProcContext& ctx, const QVariantList& a) {
    requireAnyRight(ctx, {3015});
    const QString book = argText(a, 0).trimmed();
    CallResult out;
    out.data = ctx.select(QStringLiteral("SELECT RecNo, CustID, FullName, CalcType, ApportionType FROM CM_MasterMeter "
                                         "WHERE CompanyCode = :c AND CustID IN (SELECT CustID FROM CM_Files WHERE "
                                         "AreaBook = :b) ORDER BY CustID"),
                          p({{"c", ctx.sessionCompany()}, {"b", book}}));
    out.returnValue = 0;
    return out;
}

// RE_MasterCalc(master, period, CalcType, ApportionType): the apportionment
// of one master customer, skipped (answer 1) while the master's row of the
// period is issued or charged: an issued row is never rewritten; answer 2
// when there was nothing to apportion (no master or sub-meter row).
CallResult masterCalc(ProcContext& ctx, const QVariantList& a) {
    requireAnyRight(ctx, {3015});
    const QString master = argText(a, 0).trimmed();
    const int period = argInt(a, 1);
    const QVariant company =
        ctx.scalar(QStringLiteral("SELECT CompCode FROM CM_Files WHERE CustID = :c"), p({{"c", master}}));
    if (!company.isValid())
        refuse(QStringLiteral("用户[%1]不存在!").arg(master));
    ctx.requireCompany(trimmed(company));
    requireOpen(ctx, trimmed(company), period);
    const int issued = ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM RE_DATA WHERE CustID = :c AND YearMonth = :ym "
                                                 "AND (Audited = 1 OR Charged <> 0 OR Banked <> 0)"),
                                  p({{"c", master}, {"ym", period}}))
                           .toInt();
    CallResult out;
    if (issued > 0) {
        out.returnValue = 1;
        return out;
    }
    // 2: no sub-meter row to share the master's water with.
    out.returnValue =
        calcMasterMeter(ctx, master, period, argText(a, 2).trimmed(), argText(a, 3).trimmed()) ? 0 : 2;
    return out;
}

} // namespace reading_charges_cpp
} // namespace

QList<ReadingFinding> readingFindings(const reading::Row& r, const reading::Params& p) {
    QList<ReadingFinding> out;
    const reading::BandCheck band = reading::checkBand(r, p);
    if (band.band == money::Band::Above)
        out << ReadingFinding{QStringLiteral("01"), band.reason};
    else if (band.band == money::Band::Below)
        out << ReadingFinding{QStringLiteral("02"), band.reason};
    const QString state = r.state.trimmed().isEmpty() ? reading::kStateNormal : r.state.trimmed();
    if (p.except1 && (r.recordTon < 0 || state == reading::kStateFault || state == reading::kStateRollover))
        out << ReadingFinding{QStringLiteral("03"), QStringLiteral("本期小于上期")};
    if (p.except3 && state != reading::kStateNormal)
        out << ReadingFinding{QStringLiteral("04"), reading::kReasonState};
    return out;
}


void priceStoredRow(ProcContext& ctx, int recNo, ReadingLookups* memo) {
    using namespace reading_charges_cpp;
    // A look-up the rows of one call share is read once (`memo`).
    const auto shared = [&](QHash<QPair<QString, QString>, QList<QVariantList>>* cache, const QString& company,
                            const QString& code, const QString& sql, const char* codeName) {
        const QPair<QString, QString> key{company, code};
        if (memo)
            if (const auto it = cache->constFind(key); it != cache->cend())
                return it.value();
        const QList<QVariantList> rows =
            proc::rows(ctx, sql, {{QStringLiteral("c"), company}, {QString::fromLatin1(codeName), code}});
        if (memo)
            cache->insert(key, rows);
        return rows;
    };
    QStringList cols{QStringLiteral("CompCode"), QStringLiteral("CountTon"), QStringLiteral("LevelCode"),
                     QStringLiteral("PNumber")};
    for (const char* fee : {"WR", "PR"})
        for (const char* s : {"", "4", "5"})
            for (const char* what : {"Code", "Ton", "Price"})
                cols << QString::fromLatin1(fee) + QString::fromLatin1(what) + QString::fromLatin1(s);
    for (int i = 5; i <= 10; ++i)
        cols << QStringLiteral("ARQty%1").arg(i) << QStringLiteral("ARPrice%1").arg(i);
    cols << QStringLiteral("WRLFTotail") << QStringLiteral("PRLFTotail") << QStringLiteral("ForfeitTotail")
         << QStringLiteral("DerateTotail");
    const auto found = proc::rows(ctx, QStringLiteral("SELECT %1 FROM RE_DATA WHERE RecNo = :r").arg(cols.join(u',')),
                                  p({{"r", recNo}}));
    if (found.isEmpty())
        refuse(kMissing.arg(recNo));
    const QVariantList& v = found.first();
    const QString company = trimmed(v[0]);
    reading::Row row;
    row.countTon = stored(v[1]);
    const QString levelCode = trimmed(v[2]);
    reading::PriceInput in;
    in.persons = v[3].toInt();
    int k = 4;
    for (int fee = 0; fee < 2; ++fee)
        for (int i = 0; i < 3; ++i) {
            (fee == 0 ? row.wrCode : row.prCode)[i] = trimmed(v[k++]);
            (fee == 0 ? row.wrTon : row.prTon)[i] = stored(v[k++]);
            (fee == 0 ? row.wrPrice : row.prPrice)[i] = stored(v[k++]);
        }
    for (int i = 0; i < 6; ++i) {
        in.arQty[i] = stored(v[k++]);
        in.arPrice[i] = stored(v[k++]);
    }
    in.wrLF = stored(v[k++]);
    in.prLF = stored(v[k++]);
    in.forfeit = stored(v[k++]);
    in.derate = stored(v[k++]);

    QStringList prm{QStringLiteral("wQtyScale"), QStringLiteral("wPriceScale"), QStringLiteral("wTotalScale"),
                    QStringLiteral("pTotalScale")};
    for (int i = 1; i <= 10; ++i)
        prm << QStringLiteral("aToll%1").arg(i);
    for (int i = 1; i <= 5; ++i)
        prm << QStringLiteral("aTotalScale%1").arg(i);
    const QString paramsSql = QStringLiteral("SELECT %1 FROM SY_Params WHERE RecNo = 1").arg(prm.join(u','));
    if (memo && !memo->priceParams)
        memo->priceParams = proc::rows(ctx, paramsSql);
    const QList<QVariantList> pr = memo ? *memo->priceParams : proc::rows(ctx, paramsSql);
    reading::Params params;
    const auto scale = [](const QVariant& s) { return std::clamp(s.toInt(), 0, 4); };
    int wQty = 2, wPrice = 2;
    if (!pr.isEmpty()) {
        const QVariantList& s = pr.first();
        wQty = scale(s[0]);
        wPrice = scale(s[1]);
        params.wTotalScale = scale(s[2]);
        params.pTotalScale = scale(s[3]);
        for (int i = 0; i < 10; ++i)
            in.aToll[i] = s[4 + i].toInt() != 0;
        for (int i = 0; i < 5; ++i)
            in.aTotalScale[i] = scale(s[14 + i]);
    }
    for (int i = 0; i < 3; ++i) {
        if (!row.wrCode[i].isEmpty()) {
            const auto kind = shared(memo ? &memo->wrKinds : nullptr, company, row.wrCode[i],
                                     QStringLiteral("SELECT WRPrice, ARPrice1, ARPrice2, ARPrice3, ARPrice4 FROM "
                                                    "CH_WRKinds WHERE CompCode = :c AND WRCode = :k"),
                                     "k");
            if (!kind.isEmpty()) {
                in.wrKindPrice[i] = stored(kind.first()[0]);
                if (i == 0)
                    for (int j = 0; j < 4; ++j)
                        in.arKindPrice[j] = stored(kind.first()[1 + j]);
            }
        }
        if (!row.prCode[i].isEmpty()) {
            const auto kind =
                shared(memo ? &memo->prKinds : nullptr, company, row.prCode[i],
                       QStringLiteral("SELECT PRPrice1 FROM CH_PRKinds WHERE CompCode = :c AND PRCode = :k"), "k");
            if (!kind.isEmpty() && kind.first().value(0).isValid())
                in.prKindPrice[i] = stored(kind.first().value(0));
        }
    }
    if (!levelCode.isEmpty()) {
        const auto lv = shared(memo ? &memo->levels : nullptr, company, levelCode,
                               QStringLiteral("SELECT Qty1, Qty2, Qty3, Qty4, Price1, Price2, Price3, Price4, "
                                              "LeveType, BaseType, BaseNumber, BaseRatio, QtyScale, PriceScale "
                                              "FROM CH_WRLevels WHERE CompCode = :c AND LevelsCode = :l"),
                               "l");
        if (lv.isEmpty())
            refuse(QStringLiteral("阶梯水价[%1]不存在,不能计算水费!").arg(levelCode));
        const QVariantList& l = lv.first();
        money::PriceLevel level;
        for (int j = 0; j < 4; ++j) {
            level.qty[j] = Exact(stored(l[j]));
            level.price[j] = Exact(stored(l[4 + j]));
        }
        level.leveType = l[8].toInt();
        level.baseType = l[9].toInt();
        level.baseNumber = l[10].toInt();
        level.baseRatio = Exact(stored(l[11]));
        level.qtyScale = l[12].isNull() ? wQty : scale(l[12]);
        level.priceScale = l[13].isNull() ? wPrice : scale(l[13]);
        in.level = level;
    }
    reading::RowCharges c;
    try {
        c = reading::priceRow(row, params, in);
    } catch (const MoneyError&) {
        refuse(QStringLiteral("阶梯水价[%1]有第四个阶梯,不能计算水费!").arg(levelCode));
    }
    QStringList set;
    QVariantMap values = p({{"r", recNo}});
    const auto put = [&](const QString& column, const QVariant& value) {
        const QString name = QStringLiteral("v%1").arg(values.size());
        set << QStringLiteral("%1 = :%2").arg(column, name);
        values.insert(name, value);
    };
    const char* const parts[3] = {"", "4", "5"};
    for (int i = 0; i < 3; ++i) {
        put(QStringLiteral("WRPrice") + QLatin1String(parts[i]), c.wrPrice[i].toString());
        put(QStringLiteral("PRPrice") + QLatin1String(parts[i]), c.prPrice[i].toString());
        put(QStringLiteral("WRCode%1").arg(i + 1), c.tiers[i].used ? levelCode : QString());
        put(QStringLiteral("WRTon%1").arg(i + 1), c.tiers[i].ton.toString());
        put(QStringLiteral("WRPrice%1").arg(i + 1), c.tiers[i].price.toString());
        put(QStringLiteral("WRRatio%1").arg(i + 1), QStringLiteral("0"));
    }
    for (int i = 0; i < 10; ++i) {
        if (i < 4) {
            put(QStringLiteral("ARTon%1").arg(i + 1), c.arTon[i].toString());
            put(QStringLiteral("ARPrice%1").arg(i + 1), c.arPrice[i].toString());
        }
        put(QStringLiteral("ARTotail%1").arg(i + 1), c.arTotail[i].toString());
    }
    put(QStringLiteral("WRTotail"), c.wrTotail.toString());
    put(QStringLiteral("PRTotail"), c.prTotail.toString());
    put(QStringLiteral("SumTotail"), c.sumTotail.toString());
    ctx.exec(QStringLiteral("UPDATE RE_DATA SET %1 WHERE RecNo = :r AND Audited <> 1 AND Charged = 0 AND Banked = 0")
                 .arg(set.join(QStringLiteral(", "))),
             values);
}

void registerReadingCharges(Registry& r) {
    using namespace reading_charges_cpp;
    r.addProcedure(QStringLiteral("RE_DatasAudit"), 4, datasAudit);
    r.addProcedure(QStringLiteral("RE_DatasAudit"), 5, datasAudit); // (..., flag, meter)
    r.addProcedure(QStringLiteral("RE_DatasCheck"), 2, datasCheck);
    r.addProcedure(QStringLiteral("RE_DatasNovel"), 3, datasNovel);
    r.addProcedure(QStringLiteral("RE_DataDelete"), 1, dataDelete);
    r.addProcedure(QStringLiteral("RE_DatasEstimate"), 1, datasEstimate);
    r.addProcedure(QStringLiteral("RE_DatasClear"), 2, datasClear);
    r.addProcedure(QStringLiteral("RE_DatasMove"), 2, datasMove);
    r.addProcedure(QStringLiteral("RE_MasterCalc"), 4, masterCalc);
    r.addReadProcedure(QStringLiteral("RE_DatasQuery"), 4, proc::needsRight({3023}, datasQuery));
    r.addReadProcedure(QStringLiteral("RE_BookMasters"), 1, bookMasters);
    r.addReadProcedure(QStringLiteral("RE_AbnormalQuery"), 5, proc::needsRight({3014}, abnormalQuery));
    r.addReadProcedure(QStringLiteral("RE_RecordQuery"), 6, proc::needsRight({3012}, recordQuery));
    r.addReadProcedure(QStringLiteral("RE_BookRows"), 3, proc::needsRight({3015, 3016, 3017}, bookRows));
    r.addReadFunction(QStringLiteral("RE_IsLastMonth"), 2, proc::needsRight({3023, 5015}, isLastMonthFn));
}

} // namespace aq::server
