// The audit and unaudit of the orders that close an account (spCM_MeCancel),
// remove (spCM_MeReMove), re-install (spCM_MeReSetup), change
// (spCM_MeChange) and transfer (spCM_Transfers) a meter; the field-work
// procedures that raise change and removal orders in bulk (spCM_BatChange,
// spCM_BatRemove), find meters in arrears (CM_GetDealMeters) and write
// dunning notices (CM_SetNotifyDetail); and the two counts the lists check
// before an audit (CM_GetNoMoveCount, CH_GetArrearageTime).
//
// Each audit works one order in one transaction, as the other change orders
// do: right (kind * 1000 + 4 audit, + 5 unaudit) -> the order, of the
// session's own company -> its state, flipped by a guarded update so that of
// two sessions only the first wins -> the meter and customer rows, locked and
// of the order's company -> the kind's checks -> writes. A refusal anywhere
// rolls back everything, so customer and meter change together or not at all.
// The rules the list windows only pre-check (meters left in place, arrears,
// ChangRule, a closed account) are decided here.
//
// The final reading of a changed or removed meter is a reading: it is stored
// in the meter's open reading row (the unissued one, or the one
// RE_IniDatasTmp prepares for the business month) through RE_DatasUpdate, so
// quantities and amounts come from the one set of reading rules, and the row
// is issued and collected like any other (no money moves here). The row is
// flagged IsChange; an unaudit puts back what the row held (or removes the row
// the audit created) and is refused once the row is issued, charged or held.

#include "platform/appserver/procedures/CustFiles.h"
#include "platform/appserver/procedures/ProcHelpers.h"
#include "platform/appserver/procedures/Registry.h"

#include <QDateTime>

namespace aq::server {
namespace {
namespace meter_orders_cpp {

using namespace proc;

// Each kind number is also the base of its right codes: begin() adds 4 for an audit and 5 for an
// unaudit, and the batch procedures add 1 for raising an order. Auditing an account closing
// therefore needs 2014 * 1000 + 4 = 2014004, and raising a change order in bulk needs 2017001.
constexpr int kCancel = 2014, kReMove = 2015, kReSetup = 2016, kChange = 2017, kTransfer = 2018;
// This one is itself a right code: setNotifyDetail asks for 2021 as it stands, with no suffix.
constexpr int kNotify = 2021;

// Reduces a database value to trimmed text, with null becoming the empty string, so callers can
// test for "missing" with isEmpty() whether the column held null, blanks or nothing.
QString t(const QVariant& v) {
    // A Decimal carries its own exact text form, so it is taken out of the variant before the
    // general conversion below.
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>().toString();
    QString s = v.isNull() ? QString() : v.toString();
    return s.trimmed();
}
// Integers and flags as the backends answer them (flags may come as Booleans).
int i(const QVariant& v) {
    // Booleans are answered here as 1 or 0 because their text form, "true" or "false", is not a
    // number; the comparison further down does the same for a flag that arrives as text.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    const QString s = t(v);
    if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return 1;
    // Going through double lets a quantity stored with decimals be read as a whole number:
    // "350.00" gives 350 and "12.6" rounds to 13. Null, blank or non-numeric text gives 0, so a
    // caller that must tell 0 from missing has to test the text first, as meReSetup does for
    // IniTon.
    return s.isEmpty() ? 0 : int(qRound64(s.toDouble()));
}
// A null that still carries the date-time type, for clearing a date column through a bound
// parameter.
QVariant nullDate() { return QVariant(QMetaType(QMetaType::QDateTime)); }
// Gives the order's own date, or the start of the fallback day when the column is null or blank.
// The audits pass the business date, so an order without a date takes effect on the day it is
// worked.
QVariant dateOr(const QVariant& v, const QDate& fallback) {
    if (v.isNull() || !v.isValid() || t(v).isEmpty())
        return fallback.startOfDay();
    return v.toDateTime();
}
// A stored number as bound back: its exact text, or null.
QVariant nv(const QVariant& v) {
    // The text is bound instead of a number from i(), which would round it: a stored 12.5 goes
    // into the snapshot and comes back as 12.5. Blank text becomes a typed null, so an empty
    // reading is restored as empty and not as 0.
    const QString s = t(v);
    return s.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s);
}
// Year 2024 and month 5 give 202405. Two dates lie in the same month exactly when these numbers
// are equal, which is how requireNotInstalledThisMonth compares them.
int yyyymm(const QDate& d) { return d.year() * 100 + d.month(); }

using Values = QHash<QString, QVariant>;

// Reads the first row of a query into a map keyed by lower-case column name. An empty map means
// that no row was found, and callers use isEmpty() as their existence test.
Values one(ProcContext& ctx, const QString& sql, const QVariantMap& params) {
    const DataPacket d = ctx.select(sql, params);
    Values v;
    if (d.rows.isEmpty())
        return v;
    // Keys are lowered so that a lookup does not depend on the case in which a backend reports
    // column names. Code that reads the map directly must therefore use lower-case keys, such as
    // "readqty".
    for (int c = 0; c < d.fields.size(); ++c)
        v.insert(d.fields[c].name.toLower(), d.rows.first().value(c));
    return v;
}

// An order row by lower-case column name.
struct Order {
    int recNo = 0;
    QString table;
    // The row as it stood before begin() changed it, and it is not read again. On an audit the
    // Old... and b... columns in here are those from before the audit wrote them; on an unaudit
    // they hold what the audit stored.
    Values v;
    // Lowers the name to match the map's keys, so columns can be written in their usual spelling.
    // A column that is not in the row yields an invalid value, which text() turns into "" and
    // num() into 0 without any error.
    QVariant operator[](const char* c) const { return v.value(QString::fromLatin1(c).toLower()); }
    QString text(const char* c) const { return t((*this)[c]); }
    int num(const char* c) const { return i((*this)[c]); }
};

// The common frame: right, order, company, state flip. Throws to refuse.
Order begin(ProcContext& ctx, int kind, const char* table, const QVariantList& args, bool& audit) {
    // Only the order number and the flag are taken from the arguments. The operator and date
    // passed in positions 1 and 2 are not read: the session's operator code and business date are
    // written instead.
    const int recNo = argInt(args, 0);
    const int flag = argInt(args, 3);
    // Any other number is refused here, so the rest of the code can treat "not an audit" as an
    // unaudit.
    if (flag != 0 && flag != 1)
        throw Error(err::kArgs, QStringLiteral("审核标志只能是 1 或 0"));
    audit = flag == 1;
    ctx.requireRight(kind * 1000 + (audit ? 4 : 5));
    Order o;
    o.recNo = recNo;
    o.table = QString::fromLatin1(table);
    // The table name is inserted into the SQL text because it cannot be a bound parameter. It
    // comes from a literal in each calling procedure and not from the arguments.
    o.v = one(ctx, QStringLiteral("SELECT * FROM %1 WHERE RecNo = :r").arg(o.table), p({{"r", recNo}}));
    if (o.v.isEmpty())
        refuse(QStringLiteral("单据[%1]不存在!").arg(recNo));
    // The order has to belong to the company the session is working in now; being allowed to work
    // in that company is checked separately by the call after it.
    const QString company = o.text("CompCode");
    if (!sameCode(company, ctx.sessionCompany()))
        throw Error(err::kAuth, QStringLiteral("单据[%1]不是本公司的,您没有权限审核!").arg(recNo));
    ctx.requireCompany(company);
    // A null flag counts as not audited, in step with the guarded update below, which accepts both
    // 0 and null for an audit.
    const bool audited = o.num("Audited") != 0;
    if (audit && audited)
        refuse(QStringLiteral("单据[%1]已经审核,不能再审核!").arg(recNo));
    if (!audit && !audited)
        refuse(QStringLiteral("单据[%1]尚未审核,不能反审!").arg(recNo));
    const QDate day = ctx.businessDate();
    // The WHERE clause repeats the state test just made, because another session may have flipped
    // the order since it was read. An audit stamps day, operator and month; an unaudit clears the
    // first two and sets the month to 0. The flip comes before the kind's own checks, so a later
    // refusal depends on the rollback to undo it.
    QSqlQuery flip = ctx.exec(
        QStringLiteral("UPDATE %1 SET Audited = :a, AuditDate = :d, AuditUser = :u, YearMonth = :ym "
                       "WHERE RecNo = :r AND %2")
            .arg(o.table, audit ? QStringLiteral("(Audited = 0 OR Audited IS NULL)") : QStringLiteral("Audited = 1")),
        p({{"a", audit ? 1 : 0},
           {"d", audit ? QVariant(day.startOfDay()) : nullDate()},
           {"u", audit ? QVariant(ctx.operatorCode()) : QVariant(QMetaType(QMetaType::QString))},
           {"ym", audit ? yyyymm(day) : 0},
           {"r", recNo}}));
    // No affected row means the order was no longer in the expected state when the update reached
    // it. Going on would apply the same change to the meter a second time.
    if (flip.numRowsAffected() != 1)
        refuse(QStringLiteral("单据[%1]已被其他操作员%2,请刷新后重试!")
                   .arg(recNo)
                   .arg(audit ? QStringLiteral("审核") : QStringLiteral("反审")));
    return o;
}

// The meter with its customer's columns, locked; refused when it is missing
// or not of the order's company.
Values lockMeter(ProcContext& ctx, const Order& o) {
    // The meter row is found by the order's meter number, but the customer is the one the meter
    // belongs to now. That may differ from the customer on the order, so the audits also call
    // requireSameOwner and transfers compares the owner when it undoes.
    const QString meter = o.text("MeterNo");
    Values m = one(ctx,
                   QStringLiteral("SELECT M.MeterNo, M.CustID, M.ReMove, M.ReMoveDate, M.ReMoveDesc, M.ReadQty, "
                                  "M.MinusQty, M.ReadDate, M.FixDate, M.IsDefault, M.CaliberCode, M.ProductNo, "
                                  "M.Supplier, M.FixAddr FROM CM_Meters M WHERE M.MeterNo = :m") +
                       ctx.dialect().lockSql(Dialect::Lock::Update),
                   p({{"m", meter}}));
    if (m.isEmpty())
        refuse(QStringLiteral("未找到编号为：%1的水表资料!").arg(meter.left(30)));
    const Values c = one(ctx,
                         QStringLiteral("SELECT CompCode, Enabled, DelFlag FROM CM_Files WHERE CustID = :c") +
                             ctx.dialect().lockSql(Dialect::Lock::Update),
                         p({{"c", t(m.value("custid"))}}));
    if (c.isEmpty() || !sameCode(t(c.value("compcode")), o.text("CompCode")))
        throw Error(err::kAuth, QStringLiteral("水表编号为：%1的用户不是本公司的,您没有权限审核!").arg(meter.left(30)));
    // The customer's two flags join the meter's columns so that callers test one map. Enabled
    // reads the other way round from its name: meCancel writes 1 to close an account and 0 to
    // reopen it, so a nonzero value here means closed.
    m.insert(QStringLiteral("enabled"), c.value("enabled"));
    m.insert(QStringLiteral("delflag"), c.value("delflag"));
    return m;
}

// Trimmed text of a column of such a map, under its usual spelling; a column the query did not
// select gives "".
QString mv(const Values& m, const char* c) { return t(m.value(QString::fromLatin1(c).toLower())); }

// The meter's snapshot stored in the order at audit.
void storeMeterSnapshot(ProcContext& ctx, const Order& o, const Values& m) {
    // The values come from the map read by lockMeter, before any write to the meter. The unaudit
    // puts them back from the order, so each audit that overwrites the meter's reading or dates
    // has to store them. The same five columns must exist in every order table passed here.
    ctx.exec(QStringLiteral("UPDATE %1 SET OldReadQty = :q, OldMinusQty = :mq, OldReadDate = :rd, OldFixDate = :fd, "
                            "OldIsDefault = :d WHERE RecNo = :r")
                 .arg(o.table),
             p({{"q", nv(m.value("readqty"))},
                {"mq", nv(m.value("minusqty"))},
                {"rd", m.value("readdate").isNull() ? nullDate() : m.value("readdate")},
                {"fd", m.value("fixdate").isNull() ? nullDate() : m.value("fixdate")},
                {"d", i(m.value("isdefault"))},
                {"r", o.recNo}}));
}

// Another meter in place of the customer becomes its default one when the
// meter that had the mark leaves.
void passDefault(ProcContext& ctx, const QString& cust, const QString& leaving) {
    // The lowest meter number among the meters still in place is chosen, so the choice is
    // repeatable. With customer meters M1 (leaving), M2 and M3, M2 gets the mark; if M2 is removed
    // as well, M3 does.
    const QVariant other = ctx.scalar(QStringLiteral("SELECT MIN(MeterNo) FROM CM_Meters WHERE CustID = :c AND "
                                                     "MeterNo <> :m AND (ReMove = 0 OR ReMove IS NULL)"),
                                      p({{"c", cust}, {"m", leaving}}));
    // With no other meter in place nothing is written and the customer is left without a default
    // meter. Otherwise one statement sets the chosen meter to 1 and the rest to 0, leaving the
    // departing meter's own mark to the caller.
    if (!t(other).isEmpty())
        ctx.exec(QStringLiteral("UPDATE CM_Meters SET IsDefault = CASE WHEN MeterNo = :o THEN 1 ELSE 0 END "
                                "WHERE CustID = :c AND MeterNo <> :m"),
                 p({{"o", t(other)}, {"c", cust}, {"m", leaving}}));
}

// The meter takes the default mark back and the customer's other meters lose it.
void takeDefault(ProcContext& ctx, const QString& cust, const QString& meter) {
    // One statement covers all of the customer's meters, so at most one can hold the mark
    // afterwards. If the meter does not belong to this customer, all of his meters lose it, so the
    // owner must be right before the call.
    ctx.exec(QStringLiteral("UPDATE CM_Meters SET IsDefault = CASE WHEN MeterNo = :m THEN 1 ELSE 0 END "
                            "WHERE CustID = :c"),
             p({{"c", cust}, {"m", meter}}));
}

// Runs another registered procedure directly in the same context, so its writes belong to the
// order's transaction and are undone with it. The lookup goes by name and number of arguments: a
// change to either in the registry ends in the error below, not in a wrong call.
CallResult callProc(ProcContext& ctx, const char* name, const QVariantList& args) {
    const Procedure* body = Registry::standard().procedure(QString::fromLatin1(name), int(args.size()));
    if (!body)
        throw Error(err::kProc, QStringLiteral("%1 is not available").arg(QString::fromLatin1(name)));
    return (*body)(ctx, args);
}

// The old meter's final reading into the reading data (see the file's
// comment). `thisTon`, `minusThisTon`, `addTon`: the order's final readings;
// `day`: the date of the change or removal.
void writeFinalReading(ProcContext& ctx, const Order& o, const QString& meter, qint64 thisTon,
                       qint64 minusThisTon, qint64 addTon, const QVariant& day) {
    // The order's own idea of the previous readings, used only to see whether there was any use.
    // The limits and stored values further down come from the reading row.
    const qint64 lastTon = o.num("aLastTon"), minusLast = o.num("aMinusLastTon");
    if (thisTon < 0 || minusThisTon < 0 || addTon < 0)
        refuse(QStringLiteral("单据[%1]的行度或追补水量不能小于0,请检查!").arg(o.recNo));
    // An order with previous and final reading both 412, equal minus readings and no added
    // quantity stops here. ReadRecNo is then not written, so the order does not point to a reading
    // row on account of this audit.
    if (thisTon == lastTon && minusThisTon == minusLast && addTon == 0)
        return; // no use since the last reading: nothing to charge
    // Takes the newest row of the meter that is neither issued nor charged, so the final reading
    // joins the bill still being prepared instead of opening a second one.
    QVariant rec = ctx.scalar(QStringLiteral("SELECT MAX(RecNo) FROM RE_DATA WHERE MeterNo = :m AND Audited <> 1 "
                                             "AND Charged = 0"),
                              p({{"m", meter}}));
    bool created = false;
    // MAX over no rows answers null, which t() turns into "". In that case a row is prepared for
    // the business month, and its number is the procedure's return value, with 0 meaning that none
    // could be prepared.
    if (t(rec).isEmpty() || i(rec) == 0) {
        const CallResult r = callProc(ctx, "RE_IniDatasTmp", {yyyymm(ctx.businessDate()), day, meter});
        if (r.returnValue.toInt() == 0)
            refuse(QStringLiteral("水表[%1]本月的抄表数据已经签发,止度无法记入抄表数据,请在下一个抄表月份审核!")
                       .arg(meter.left(30)));
        rec = r.returnValue;
        // Remembered in the order as bCreated, because the unaudit must delete a row made here but
        // only restore one that was already there.
        created = true;
    }
    // Read after the row is certain to exist, so a newly prepared row and an existing one go
    // through the same checks and the same saving of old values.
    const Values row = one(ctx,
                           QStringLiteral("SELECT LastDate, ThisDate, LastTon, ThisTon, MinusLastTon, MinusThisTon, "
                                          "AddTon, DerateTon, ForfeitTon, Sources, REState, RE_Desc, Recorded, "
                                          "IsChange, Banked FROM RE_DATA WHERE RecNo = :r"),
                           p({{"r", rec}}));
    // A row handed to the bank must keep its amount until the bank answers, and the final reading
    // would change that amount.
    if (i(row.value("banked")) != 0)
        refuse(QStringLiteral("水表[%1]的抄表数据正在银行代扣中,不能审核!").arg(meter.left(30)));
    // The starting point that counts is the row's, which can differ from the order's aLastTon. If
    // the row starts at 150 and the order ends at 140, the use would be negative, so the audit is
    // refused.
    if (thisTon < i(row.value("lastton")))
        refuse(QStringLiteral("单据[%1]的本期行度[%2]小于抄表数据的上期行度[%3],请检查!")
                   .arg(o.recNo)
                   .arg(thisTon)
                   .arg(i(row.value("lastton"))));
    // Saves what the row holds now, from the map read above, for takeBackFinalReading. ReadRecNo
    // links the order to the row. The previous readings are not saved, since the audit passes them
    // back unchanged.
    ctx.exec(QStringLiteral("UPDATE %1 SET ReadRecNo = :rec, bCreated = :cr, bThisDate = :td, bThisTon = :tt, "
                            "bMinusThisTon = :mt, bAddTon = :at, bREState = :st, bRecorded = :rd, bIsChange = :ic "
                            "WHERE RecNo = :r")
                 .arg(o.table),
             p({{"rec", i(rec)},
                {"cr", created ? 1 : 0},
                {"td", row.value("thisdate").isNull() ? nullDate() : row.value("thisdate")},
                {"tt", i(row.value("thiston"))},
                {"mt", i(row.value("minusthiston"))},
                {"at", i(row.value("addton"))},
                {"st", t(row.value("restate"))},
                {"rd", i(row.value("recorded"))},
                {"ic", i(row.value("ischange"))},
                {"r", o.recNo}}));
    const QVariant lastDate = row.value("lastdate");
    // Keeps the reading date from falling before the row's previous one. With a previous reading
    // on day 10 and a removal dated day 8, the row gets day 10; a removal on day 12 is kept as it
    // is.
    const QVariant thisDate = lastDate.isNull() || lastDate.toDateTime() <= day.toDateTime() ? day : lastDate;
    // The row's own values are passed again except for what the order decides: the final readings,
    // the date and the added quantity. The order's addition goes on top of the row's, so 5 already
    // there and 3 from the order give 8. DerateTon travels as text to keep its decimals, with "0"
    // standing in for an empty value.
    callProc(ctx, "RE_DatasUpdate",
             {i(rec), lastDate.isNull() ? QVariant(QString()) : lastDate, thisDate, i(row.value("lastton")), thisTon,
              i(row.value("minuslastton")), minusThisTon, i(row.value("addton")) + addTon,
              t(row.value("derateton")).isEmpty() ? QVariant(QStringLiteral("0")) : QVariant(t(row.value("derateton"))),
              i(row.value("forfeitton")), t(row.value("sources")), QStringLiteral("00"), t(row.value("re_desc")), 0,
              QString(), ctx.operatorCode()});
    // Marks the row as carrying a final reading. The former value of the flag is already in
    // bIsChange, so an unaudit does not clear a mark that was there before.
    ctx.exec(QStringLiteral("UPDATE RE_DATA SET IsChange = 1 WHERE RecNo = :r"), p({{"r", i(rec)}}));
}

// Takes the final reading back out of the reading data.
void takeBackFinalReading(ProcContext& ctx, const Order& o) {
    // An order whose final reading was not stored has no row number here, and its unaudit leaves
    // the reading data alone.
    const int rec = o.num("ReadRecNo");
    if (rec == 0)
        return;
    // Locked so that the row cannot be issued, charged or sent to the bank between the check below
    // and the restoring.
    const Values row = one(ctx,
                           QStringLiteral("SELECT Audited, Charged, Banked, LastDate, LastTon, MinusLastTon, "
                                          "DerateTon, ForfeitTon, Sources, RE_Desc FROM RE_DATA WHERE RecNo = :r") +
                               ctx.dialect().lockSql(Dialect::Lock::Update),
                           p({{"r", rec}}));
    if (row.isEmpty())
        return; // the row is gone: nothing of the final reading is left to take back
    // Once the row is on a bill its quantities are owed or paid, so the order that produced them
    // can no longer be withdrawn.
    if (i(row.value("audited")) == 1 || i(row.value("charged")) != 0 || i(row.value("banked")) != 0)
        refuse(QStringLiteral("单据[%1]的止度所在的抄表数据已经签发或收费,不能反审!").arg(o.recNo));
    // A row that came into being through the audit is removed whole, since there is no earlier
    // state to go back to. The conditions in the DELETE repeat the check just made.
    if (o.num("bCreated") != 0) {
        ctx.exec(QStringLiteral("DELETE FROM RE_DATA WHERE RecNo = :r AND Audited <> 1 AND Charged = 0 AND Banked = 0"),
                 p({{"r", rec}}));
        return;
    }
    // Puts back the saved "this" readings, date and state, while the previous readings and the
    // derate and forfeit quantities are taken from the row as it is now. AddTon is set to the
    // saved figure and not reduced by the order's: a row raised from 5 to 8 returns to bAddTon =
    // 5.
    callProc(ctx, "RE_DatasUpdate",
             {rec, row.value("lastdate").isNull() ? QVariant(QString()) : row.value("lastdate"),
              o["bThisDate"].isNull() ? QVariant(QString()) : o["bThisDate"], i(row.value("lastton")),
              o.num("bThisTon"), i(row.value("minuslastton")), o.num("bMinusThisTon"), o.num("bAddTon"),
              t(row.value("derateton")).isEmpty() ? QVariant(QStringLiteral("0")) : QVariant(t(row.value("derateton"))),
              i(row.value("forfeitton")), t(row.value("sources")),
              o.text("bREState").isEmpty() ? QStringLiteral("00") : o.text("bREState"), t(row.value("re_desc")), 0,
              QString(), ctx.operatorCode()});
    // Comes after the re-save so that the saved Recorded and IsChange values are what the row ends
    // with. A row that was unread before the audit is unread again.
    ctx.exec(QStringLiteral("UPDATE RE_DATA SET Recorded = :rd, IsChange = :ic WHERE RecNo = :r"),
             p({{"rd", o.num("bRecorded")}, {"ic", o.num("bIsChange")}, {"r", rec}}));
}

// Guards the audits against an order that has gone stale. If the order was raised for customer A
// and the meter has since been transferred to B, the final reading and the file change would land
// on B, so it is refused.
void requireSameOwner(const Order& o, const Values& m) {
    if (!sameCode(mv(m, "CustID"), o.text("CustID")))
        refuse(QStringLiteral("水表[%1]已不属于用户[%2],请核对!").arg(o.text("MeterNo").left(30), o.text("CustID").left(30)));
}

// ---- account closing ----------------------------------------------------------

int notRemoved(ProcContext& ctx, const QString& cust) {
    // A null ReMove counts as still in place. Both the account closing and the list's count use
    // this query, so the number shown beforehand and the number that blocks the audit follow the
    // same rule.
    return ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM CM_Meters WHERE CustID = :c AND (ReMove IS NULL OR ReMove <> 1)"),
                      p({{"c", cust}}))
        .toInt();
}

// Closes or reopens an account by changing nothing but CM_Files.Enabled. The meters are not
// touched in either direction: they have to be removed before closing, and after a reopening they
// stay removed until a re-installation or the unaudit of their removal.
CallResult meCancel(ProcContext& ctx, const QVariantList& a) {
    bool audit = false;
    const Order o = begin(ctx, kCancel, "CM_MeCancel", a, audit);
    const QString cust = o.text("CustID");
    const Values c = one(ctx,
                         QStringLiteral("SELECT CompCode, Enabled, Advance FROM CM_Files WHERE CustID = :c") +
                             ctx.dialect().lockSql(Dialect::Lock::Update),
                         p({{"c", cust}}));
    if (c.isEmpty())
        refuse(QStringLiteral("未找到编号为：%1的用户资料!").arg(cust.left(30)));
    if (!sameCode(t(c.value("compcode")), o.text("CompCode")))
        throw Error(err::kAuth, QStringLiteral("用户编号为：%1 的用户不是本公司的,您没有权限审核!").arg(cust.left(30)));
    // The meters are locked with the count, so none is re-installed meanwhile.
    rows(ctx, QStringLiteral("SELECT MeterNo FROM CM_Meters WHERE CustID = :c") + ctx.dialect().lockSql(Dialect::Lock::Update),
         p({{"c", cust}}));
    if (audit) {
        // Nonzero means already closed. The order itself was still unaudited, so the account must
        // have been closed by some other route, and auditing this order too would let its unaudit
        // reopen the account.
        if (i(c.value("enabled")) != 0)
            refuse(QStringLiteral("用户编号为：%1的用户资料已销户!").arg(cust.left(30)));
        const int left = notRemoved(ctx, cust);
        if (left > 0)
            refuse(QStringLiteral("该用户还有 %1 个水表未拆,不能审核销户记录!").arg(left));
        // A closed account owes nothing and holds nothing: its charges are
        // collected (or written off) and its advance paid out first.
        const int unpaid = unpaidChargeRows(ctx, "CustID", cust);
        if (unpaid > 0)
            refuse(QStringLiteral("该用户还有 %1 笔欠费未缴,共 %2 元,不能审核销户记录!")
                       .arg(unpaid)
                       .arg(unpaidChargeAmount(ctx, "CustID", cust).toString(2)));
        // Any balance other than zero blocks the closing, a negative one as well as a positive
        // one.
        const Decimal advance = storedMoney(c.value("advance"));
        if (!advance.isZero())
            refuse(QStringLiteral("该用户预存余额为 %1 元,不能审核销户记录!").arg(advance.toString(2)));
        ctx.exec(QStringLiteral("UPDATE CM_Files SET Enabled = 1 WHERE CustID = :c"), p({{"c", cust}}));
    } else {
        // The account must still be closed, otherwise there is nothing for this order to undo.
        if (i(c.value("enabled")) == 0)
            refuse(QStringLiteral("用户编号为：%1的用户资料未销户,不能反审!").arg(cust.left(30)));
        ctx.exec(QStringLiteral("UPDATE CM_Files SET Enabled = 0 WHERE CustID = :c"), p({{"c", cust}}));
    }
    return done();
}

// ---- removal ------------------------------------------------------------------

void requireNotInstalledThisMonth(ProcContext& ctx, const Values& m) {
    // FixDate is set both by a meter change and by a re-installation, so either one blocks a
    // removal for the rest of that business month. A meter fitted on the last day of one month can
    // be removed on the first day of the next, because only year and month are compared. A meter
    // without a fixing date passes.
    const QVariant fix = m.value("fixdate");
    if (!fix.isNull() && yyyymm(fix.toDate()) == yyyymm(ctx.businessDate()))
        refuse(QStringLiteral("此水表于%1才换表或安装,不能拆表，请核对后重新输入!")
                   .arg(fix.toDate().toString(QStringLiteral("yyyy-MM-dd"))));
}

// The audit keeps the old state in the order, stores the final reading and then marks the meter
// removed. The unaudit first makes sure that the meter is still as the audit left it, takes the
// reading back and restores the file from the order.
CallResult meReMove(ProcContext& ctx, const QVariantList& a) {
    bool audit = false;
    const Order o = begin(ctx, kReMove, "CM_MeReMove", a, audit);
    const Values m = lockMeter(ctx, o);
    const QString meter = o.text("MeterNo"), cust = mv(m, "CustID");
    // Used both as the date of the final reading and as the meter's removal date, so the two
    // agree.
    const QVariant day = dateOr(o["RemoveDate"], ctx.businessDate());
    if (audit) {
        requireSameOwner(o, m);
        if (i(m.value("remove")) != 0)
            refuse(QStringLiteral("水表[%1]已经拆除,不能再审核拆表记录!").arg(meter.left(30)));
        if (o.text("RemoveUser").isEmpty())
            refuse(QStringLiteral("拆表信息:[拆表人员]不能为空，请检查!"));
        requireNotInstalledThisMonth(ctx, m);
        // Stored from the values read under lock; the unaudit has no other source for the meter's
        // former reading, dates and default mark.
        storeMeterSnapshot(ctx, o, m);
        // The earlier removal text is kept apart from the common snapshot because the removal
        // reason is about to replace it and the shared columns have no place for it.
        ctx.exec(QStringLiteral("UPDATE CM_MeReMove SET OldReMoveDesc = :d WHERE RecNo = :r"),
                 p({{"d", m.value("removedesc").isNull() ? QVariant(QString()) : m.value("removedesc")}, {"r", o.recNo}}));
        writeFinalReading(ctx, o, meter, o.num("aThisTon"), o.num("aMinusThisTon"), o.num("aAddTon"), day);
        // The meter's file reading becomes the order's final reading. The unaudit compares ReadQty
        // with aThisTon to see whether anything has happened since, so the two must be written
        // from the same field.
        ctx.exec(QStringLiteral("UPDATE CM_Meters SET ReMove = 1, ReMoveDate = :d, ReMoveDesc = :why, ReadQty = :q, "
                                "MinusQty = :mq, ReadDate = :d, IsDefault = 0 WHERE MeterNo = :m"),
                 p({{"d", day},
                    {"why", o.text("RemoveReason")},
                    {"q", o.num("aThisTon")},
                    {"mq", o.num("aMinusThisTon")},
                    {"m", meter}}));
        // The map still holds the mark from before the update, which has just cleared it in the
        // table. Another meter is appointed only if this one was the default, so an existing
        // default elsewhere is not disturbed.
        if (i(m.value("isdefault")) != 0)
            passDefault(ctx, cust, meter);
    } else {
        // A closed account keeps its meters removed: reopen it first.
        if (i(m.value("enabled")) != 0)
            refuse(QStringLiteral("用户[%1]已经销户,不能反审拆表记录,请先反审销户记录!").arg(cust.left(30)));
        // The meter must still be removed and still show the final reading. If it was removed at
        // 350 and re-installed at 0, either test fails, and restoring the old values would wipe
        // out the later work.
        if (i(m.value("remove")) != 1 || i(m.value("readqty")) != o.num("aThisTon"))
            refuse(QStringLiteral("水表[%1]拆除后已经复装或修改,不能反审!").arg(meter.left(30)));
        // Runs before the meter is restored; if the reading has been issued or charged it refuses,
        // and the whole unaudit is rolled back.
        takeBackFinalReading(ctx, o);
        ctx.exec(QStringLiteral("UPDATE CM_Meters SET ReMove = 0, ReMoveDate = NULL, ReMoveDesc = :why, ReadQty = :q, "
                                "MinusQty = :mq, ReadDate = :rd WHERE MeterNo = :m"),
                 p({{"why", o.text("OldReMoveDesc")},
                    {"q", nv(o["OldReadQty"])},
                    {"mq", nv(o["OldMinusQty"])},
                    {"rd", o["OldReadDate"].isNull() ? nullDate() : o["OldReadDate"]},
                    {"m", meter}}));
        // The substitute appointed by passDefault loses the mark again here. If the meter was not
        // the default before, the marks stay as they are.
        if (o.num("OldIsDefault") != 0)
            takeDefault(ctx, cust, meter);
    }
    return done();
}

// ---- change -------------------------------------------------------------------

const QStringList& changeReasons() {
    // The order of the entries matters as well as their text: batChange receives an index into
    // this list, while meChange compares the stored text. New reasons belong at the end, or the
    // existing indexes 0, 1 and 2 would change meaning.
    static const QStringList r{QStringLiteral("定期校表"), QStringLiteral("水表扩容"), QStringLiteral("故障检修")};
    return r;
}

// The new meter takes over the row and number of the old one, so a change is an overwrite of the
// device data and readings. The old side survives only in the order, and the unaudit copies it
// back from there.
CallResult meChange(ProcContext& ctx, const QVariantList& a) {
    bool audit = false;
    const Order o = begin(ctx, kChange, "CM_MeChange", a, audit);
    const Values m = lockMeter(ctx, o);
    const QString meter = o.text("MeterNo");
    const QVariant day = dateOr(o["ChangeDate"], ctx.businessDate());
    if (audit) {
        requireSameOwner(o, m);
        if (i(m.value("remove")) != 0 || i(m.value("enabled")) != 0 || i(m.value("delflag")) != 0)
            refuse(QStringLiteral("水表[%1]已拆除或用户已销户,不能换表!").arg(meter.left(30)));
        // The test is on text, so an initial reading of 0 passes as "0" while a null or blank one
        // is refused. The first pair spells out its type so that the list can be deduced, and the
        // second member is the label shown in the refusal.
        for (const auto& [col, label] : {std::pair{"IniTon", "初始行度"}, {"ChangeDate", "更换日期"},
                                         {"ChangeUser", "更换人"}, {"ChangeReason", "更换原因"},
                                         {"NewCaliber", "新水表口径"}})
            if (o.text(col).isEmpty())
                refuse(QStringLiteral("换表信息:[%1]不能为空，请检查!").arg(QString::fromUtf8(label)));
        // The text must match a list entry exactly, so an order raised with free text cannot be
        // audited.
        if (!changeReasons().contains(o.text("ChangeReason")))
            refuse(QStringLiteral("换表原因[%1]无效,只能是 定期校表、水表扩容 或 故障检修!").arg(o.text("ChangeReason").left(20)));
        if (o.num("IniTon") < 0 || o.num("IniTon2") < 0)
            refuse(QStringLiteral("初始行度不能小于0,请检查!"));
        // Whether a meter may be changed while charges are owed.
        if (i(ctx.scalar(QStringLiteral("SELECT ChangRule FROM SY_Params WHERE RecNo = 1"))) == 0) {
            // Reached when ChangRule is 0 or empty, since i() reads both as 0; any other value
            // allows the change despite arrears. The count is by meter, so debts on the customer's
            // other meters do not matter.
            const int unpaid = unpaidChargeRows(ctx, "MeterNo", meter);
            if (unpaid > 0)
                refuse(QStringLiteral("此水表存在：%1期欠费，不能换表，请检查!").arg(unpaid));
        }
        // What the file holds now is the order's old side.
        storeMeterSnapshot(ctx, o, m);
        // The order's device columns are overwritten with what the file holds at the moment of
        // audit, because the order may have been written when the meter had other data. The
        // unaudit restores the file from these columns.
        ctx.exec(QStringLiteral("UPDATE CM_MeChange SET CaliberCode = :c, ProductNo = :pn, Supplier = :s, Location = :l, "
                                "FixDate = :fd WHERE RecNo = :r"),
                 p({{"c", mv(m, "CaliberCode")},
                    {"pn", mv(m, "ProductNo")},
                    {"s", mv(m, "Supplier")},
                    {"l", mv(m, "FixAddr")},
                    {"fd", m.value("fixdate").isNull() ? nullDate() : m.value("fixdate")},
                    {"r", o.recNo}}));
        // The old meter's use is settled while the meter row still describes the old meter. A
        // refusal in here, such as for a row held by the bank, leaves the change undone
        // altogether.
        writeFinalReading(ctx, o, meter, o.num("aThisTon"), o.num("aMinusThisTon"), o.num("aAddTon"), day);
        // The reading base restarts at the new meter's initial reading. If the old meter ended at
        // 980 and the new one starts at 3, the reading row is closed at 980 while the file goes on
        // from 3, so the jump does not appear as use.
        ctx.exec(QStringLiteral("UPDATE CM_Meters SET CaliberCode = :c, ProductNo = :pn, Supplier = :s, FixAddr = :l, "
                                "FixDate = :d, ReadQty = :q, MinusQty = :mq, ReadDate = :d WHERE MeterNo = :m"),
                 p({{"c", o.text("NewCaliber")},
                    {"pn", o.text("NewProductNo")},
                    {"s", o.text("NewSupplier")},
                    {"l", o.text("NewLocation")},
                    {"d", day},
                    {"q", o.num("IniTon")},
                    {"mq", o.num("IniTon2")},
                    {"m", meter}}));
    } else {
        // The meter must still be the one this order installed: in place, same caliber and product
        // number, and still at its initial reading. A later change or reading shows up as a
        // difference here, and restoring the old data would then discard it.
        if (i(m.value("remove")) != 0 || !sameCode(mv(m, "CaliberCode"), o.text("NewCaliber")) ||
            mv(m, "ProductNo") != o.text("NewProductNo") || i(m.value("readqty")) != o.num("IniTon"))
            refuse(QStringLiteral("水表[%1]换表后已被修改,不能反审!").arg(meter.left(30)));
        takeBackFinalReading(ctx, o);
        // The old readings and dates come from the snapshot columns, and the device data from the
        // order's CaliberCode, ProductNo, Supplier and Location, which the audit had filled from
        // the file.
        ctx.exec(QStringLiteral("UPDATE CM_Meters SET CaliberCode = :c, ProductNo = :pn, Supplier = :s, FixAddr = :l, "
                                "FixDate = :fd, ReadQty = :q, MinusQty = :mq, ReadDate = :rd WHERE MeterNo = :m"),
                 p({{"c", o.text("CaliberCode")},
                    {"pn", o.text("ProductNo")},
                    {"s", o.text("Supplier")},
                    {"l", o.text("Location")},
                    {"fd", o["OldFixDate"].isNull() ? nullDate() : o["OldFixDate"]},
                    {"q", nv(o["OldReadQty"])},
                    {"mq", nv(o["OldMinusQty"])},
                    {"rd", o["OldReadDate"].isNull() ? nullDate() : o["OldReadDate"]},
                    {"m", meter}}));
    }
    return done();
}

// ---- re-installation ------------------------------------------------------------

CallResult meReSetup(ProcContext& ctx, const QVariantList& a) {
    // Puts a removed meter back in service without writing any reading row: the meter simply
    // starts from the initial reading on the set-up date. The unaudit removes it again, provided
    // it has not been read since.
    bool audit = false;
    const Order o = begin(ctx, kReSetup, "CM_MeReSetup", a, audit);
    const Values m = lockMeter(ctx, o);
    const QString meter = o.text("MeterNo"), cust = mv(m, "CustID");
    const QVariant day = dateOr(o["SetupDate"], ctx.businessDate());
    // Tells whether another device is fitted. Without it the order's New... columns are ignored
    // and the meter keeps its caliber, product number, supplier and place.
    const bool isNew = o.num("IsNew") != 0;
    if (audit) {
        requireSameOwner(o, m);
        if (i(m.value("remove")) != 1)
            refuse(QStringLiteral("水表[%1]未拆,不能复装!").arg(meter.left(30)));
        // A closed account gets no meter in service: reopen it first.
        if (i(m.value("enabled")) != 0 || i(m.value("delflag")) != 0)
            refuse(QStringLiteral("用户[%1]已经销户,请先反审销户记录重新开户后再复装!").arg(cust.left(30)));
        // Null or blank is refused, but 0 is a valid starting point. The test has to be made on
        // the text because num() would turn a missing value into 0 as well.
        if (o["IniTon"].isNull() || o.text("IniTon").isEmpty())
            refuse(QStringLiteral("复装信息:[初始行度]不能为空，请检查!"));
        if (o.num("IniTon") < 0 || o.num("IniTon2") < 0)
            refuse(QStringLiteral("初始行度不能小于0,请检查!"));
        // Arrears on the meter block a re-installation regardless of ChangRule, unlike in
        // meChange.
        const int unpaid = unpaidChargeRows(ctx, "MeterNo", meter);
        if (unpaid > 0)
            refuse(QStringLiteral("此水表存在：%1期欠费，不能复装，请检查!").arg(unpaid));
        storeMeterSnapshot(ctx, o, m);
        // Besides the device data, the removal date and text are kept, because the next statement
        // clears them and the unaudit has to show the meter as removed on its original day.
        ctx.exec(QStringLiteral("UPDATE CM_MeReSetup SET CaliberCode = :c, ProductNo = :pn, Supplier = :s, Location = :l, "
                                "FixDate = :fd, bIniTon = :b, bIniTon2 = :b2, OldReMoveDate = :rmd, OldReMoveDesc = :rmt "
                                "WHERE RecNo = :r"),
                 p({{"c", mv(m, "CaliberCode")},
                    {"pn", mv(m, "ProductNo")},
                    {"s", mv(m, "Supplier")},
                    {"l", mv(m, "FixAddr")},
                    {"fd", m.value("fixdate").isNull() ? nullDate() : m.value("fixdate")},
                    {"b", i(m.value("readqty"))},
                    {"b2", i(m.value("minusqty"))},
                    {"rmd", m.value("removedate").isNull() ? nullDate() : m.value("removedate")},
                    {"rmt", mv(m, "ReMoveDesc")},
                    {"r", o.recNo}}));
        // FixDate takes the set-up day, which also means that the meter cannot be removed again in
        // the same business month.
        ctx.exec(QStringLiteral("UPDATE CM_Meters SET ReMove = 0, ReMoveDate = NULL, ReMoveDesc = NULL, ReadQty = :q, "
                                "MinusQty = :mq, ReadDate = :d, FixDate = :d WHERE MeterNo = :m"),
                 p({{"q", o.num("IniTon")}, {"mq", o.num("IniTon2")}, {"d", day}, {"m", meter}}));
        // Runs on top of the update above. An empty new caliber keeps the present one, so the
        // meter is not left without a caliber; the other three columns take the order's values
        // even when these are empty.
        if (isNew)
            ctx.exec(QStringLiteral("UPDATE CM_Meters SET CaliberCode = :c, ProductNo = :pn, Supplier = :s, FixAddr = :l "
                                    "WHERE MeterNo = :m"),
                     p({{"c", o.text("NewCaliber").isEmpty() ? mv(m, "CaliberCode") : o.text("NewCaliber")},
                        {"pn", o.text("NewProductNo")},
                        {"s", o.text("NewSupplier")},
                        {"l", o.text("NewLocation")},
                        {"m", meter}}));
        // The customer's only meter in place is its default one.
        if (ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM CM_Meters WHERE CustID = :c AND IsDefault = 1 AND "
                                      "(ReMove = 0 OR ReMove IS NULL) AND MeterNo <> :m"),
                       p({{"c", cust}, {"m", meter}}))
                .toInt() == 0)
            takeDefault(ctx, cust, meter);
    } else {
        // The meter must still be in place at its initial reading. A mismatch means that it was
        // removed, changed or moved on after this order.
        if (i(m.value("remove")) != 0 || i(m.value("readqty")) != o.num("IniTon"))
            refuse(QStringLiteral("水表[%1]复装后已被修改,不能反审!").arg(meter.left(30)));
        // Counts rows already read on or after the set-up day. Such a row holds use measured after
        // the re-installation, which would lose its basis if the meter became removed again.
        if (ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM RE_DATA WHERE MeterNo = :m AND Recorded = 1 AND "
                                      "ThisDate >= :d"),
                       p({{"m", meter}, {"d", day}}))
                .toInt() > 0)
            refuse(QStringLiteral("水表[%1]复装后已经抄表,不能反审!").arg(meter.left(30)));
        // Returns the whole file row to its removed state, with the device data written back
        // whether or not a new device was fitted; without one the values are those already there.
        // The default mark returns to what it was before the audit.
        ctx.exec(QStringLiteral("UPDATE CM_Meters SET ReMove = 1, ReMoveDate = :rmd, ReMoveDesc = :rmt, ReadQty = :q, "
                                "MinusQty = :mq, ReadDate = :rd, FixDate = :fd, CaliberCode = :c, ProductNo = :pn, "
                                "Supplier = :s, FixAddr = :l, IsDefault = :def WHERE MeterNo = :m"),
                 p({{"rmd", o["OldReMoveDate"].isNull() ? nullDate() : o["OldReMoveDate"]},
                    {"rmt", o.text("OldReMoveDesc")},
                    {"q", nv(o["OldReadQty"])},
                    {"mq", nv(o["OldMinusQty"])},
                    {"rd", o["OldReadDate"].isNull() ? nullDate() : o["OldReadDate"]},
                    {"fd", o["OldFixDate"].isNull() ? nullDate() : o["OldFixDate"]},
                    {"c", o.text("CaliberCode")},
                    {"pn", o.text("ProductNo")},
                    {"s", o.text("Supplier")},
                    {"l", o.text("Location")},
                    {"def", o.num("OldIsDefault")},
                    {"m", meter}}));
    }
    return done();
}

// ---- transfer -------------------------------------------------------------------

CallResult transfers(ProcContext& ctx, const QVariantList& a) {
    bool audit = false;
    const Order o = begin(ctx, kTransfer, "CM_Transfers", a, audit);
    const Values m = lockMeter(ctx, o);
    // The former owner is taken from the order and not from the meter. On an unaudit the meter
    // already belongs to the new customer, and the order is what still knows the old one.
    const QString meter = o.text("MeterNo"), from = o.text("CustID"), to = o.text("NewCustID");
    if (audit) {
        // The editor cannot raise a transfer to a customer still to be created;
        // one that arrives otherwise is refused rather than half done.
        if (o.num("TransType") != 0)
            refuse(QStringLiteral("只能过户给现有用户,请先建立新用户的档案!"));
        requireSameOwner(o, m);
        if (i(m.value("remove")) != 0 || i(m.value("enabled")) != 0 || i(m.value("delflag")) != 0)
            refuse(QStringLiteral("水表[%1]已拆除或用户已销户,不能过户!").arg(meter.left(30)));
        if (to.isEmpty())
            refuse(QStringLiteral("过户信息:[新用户编号]不能为空，请检查!"));
        if (sameCode(to, from))
            refuse(QStringLiteral("新用户与原用户相同,不能过户!"));
        // The new owner's row is locked too, so that his account cannot be closed while the meter
        // is being moved to him.
        const Values r = one(ctx,
                             QStringLiteral("SELECT CompCode, Enabled, DelFlag FROM CM_Files WHERE CustID = :c") +
                                 ctx.dialect().lockSql(Dialect::Lock::Update),
                             p({{"c", to}}));
        // An unknown, a closed and a deleted customer all get the same refusal.
        if (r.isEmpty() || i(r.value("enabled")) != 0 || i(r.value("delflag")) != 0)
            refuse(QStringLiteral("未找到编号为：%1的用户资料，请核对后重新输入!").arg(to.left(30)));
        if (!sameCode(t(r.value("compcode")), o.text("CompCode")))
            throw Error(err::kAuth, QStringLiteral("编号为：%1的用户不是本公司的，您没有权限编辑,请核对后重新输入!").arg(to.left(30)));
        // Counts issued but unpaid charges of this meter. Together with the check for unissued
        // readings below, it ensures that no use of the former owner is still waiting to be billed
        // or paid when the meter moves.
        const int unpaid = unpaidChargeRows(ctx, "MeterNo", meter);
        if (unpaid > 0)
            refuse(QStringLiteral("此水表存在：%1期欠费，不能过户，请检查!").arg(unpaid));
        // Readings not yet issued belong to the present owner's bill.
        if (ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM RE_DATA WHERE MeterNo = :m AND Audited <> 1 AND Charged = 0"),
                       p({{"m", meter}}))
                .toInt() > 0)
            refuse(QStringLiteral("此水表存在未签发的抄表数据,不能过户,请先签发或删除!"));
        // One meter per customer: the meter number is the customer's.
        if (i(ctx.scalar(QStringLiteral("SELECT MeterIDFmt FROM SY_Params WHERE RecNo = 1"))) == 1 &&
            ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM CM_Meters WHERE CustID = :c"), p({{"c", to}})).toInt() > 0)
            refuse(QStringLiteral("系统设置为一户一表,用户[%1]已有水表,不能过户!").arg(to.left(30)));
        const bool wasDefault = i(m.value("isdefault")) != 0;
        // The meter becomes the new owner's default when he has no default meter in place. If he
        // has one, it keeps the mark and the incoming meter gets 0.
        const bool becomesDefault =
            ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM CM_Meters WHERE CustID = :c AND IsDefault = 1 AND "
                                      "(ReMove = 0 OR ReMove IS NULL)"),
                       p({{"c", to}}))
                .toInt() == 0;
        QString passedTo;
        // The successor is chosen here and stored in the order, so that the unaudit can take the
        // mark from that very meter. Example: A owns M1 (default), M2 and M3, and M1 goes to B,
        // who has no meter. The order then keeps OldIsDefault 1, NewIsDefault 1 and
        // OldDefaultMeter M2.
        if (wasDefault)
            passedTo = t(ctx.scalar(QStringLiteral("SELECT MIN(MeterNo) FROM CM_Meters WHERE CustID = :c AND "
                                                   "MeterNo <> :m AND (ReMove = 0 OR ReMove IS NULL)"),
                                    p({{"c", from}, {"m", meter}})));
        ctx.exec(QStringLiteral("UPDATE CM_Transfers SET OldIsDefault = :o, NewIsDefault = :n, OldDefaultMeter = :pm "
                                "WHERE RecNo = :r"),
                 p({{"o", wasDefault ? 1 : 0}, {"n", becomesDefault ? 1 : 0}, {"pm", passedTo}, {"r", o.recNo}}));
        ctx.exec(QStringLiteral("UPDATE CM_Meters SET CustID = :c, IsDefault = :d WHERE MeterNo = :m"),
                 p({{"c", to}, {"d", becomesDefault ? 1 : 0}, {"m", meter}}));
        // The transferred meter has left the former owner by now, so this update reaches only the
        // meters he keeps.
        if (!passedTo.isEmpty())
            takeDefault(ctx, from, passedTo);
    } else {
        // If the meter has been transferred once more or removed since, this order is no longer
        // the last word on it and cannot be undone.
        if (!sameCode(mv(m, "CustID"), to) || i(m.value("remove")) != 0)
            refuse(QStringLiteral("水表[%1]过户后已被修改,不能反审!").arg(meter.left(30)));
        // The meter would otherwise return to a closed account, which must have no meter in place.
        const Values f = one(ctx, QStringLiteral("SELECT Enabled FROM CM_Files WHERE CustID = :c"), p({{"c", from}}));
        if (f.isEmpty() || i(f.value("enabled")) != 0)
            refuse(QStringLiteral("原用户[%1]已销户,不能反审!").arg(from.left(30)));
        // What the new owner has been billed stays his.
        if (ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM RE_DATA WHERE MeterNo = :m AND CustID = :c"),
                       p({{"m", meter}, {"c", to}}))
                .toInt() > 0)
            refuse(QStringLiteral("水表[%1]过户后已有抄表数据,不能反审!").arg(meter.left(30)));
        // The successor gives up the mark before the meter returns with its old one; otherwise the
        // former owner would have two default meters. The customer in the condition protects a
        // meter that has since gone to someone else.
        if (!o.text("OldDefaultMeter").isEmpty())
            ctx.exec(QStringLiteral("UPDATE CM_Meters SET IsDefault = 0 WHERE MeterNo = :m AND CustID = :c"),
                     p({{"m", o.text("OldDefaultMeter")}, {"c", from}}));
        ctx.exec(QStringLiteral("UPDATE CM_Meters SET CustID = :c, IsDefault = :d WHERE MeterNo = :m"),
                 p({{"c", from}, {"d", o.num("OldIsDefault")}, {"m", meter}}));
        // If the meter was the new owner's default, the mark goes to the lowest-numbered meter he
        // still has in place, if there is one.
        if (o.num("NewIsDefault") != 0)
            passDefault(ctx, to, meter);
    }
    return done();
}

// ---- counts the lists check before an audit ----------------------------------------

QString requireMeterCompany(ProcContext& ctx, const QString& meter) {
    // A meter's company is found through its customer. Besides guarding access, the function
    // returns the code, which setNotifyDetail writes into the notices.
    const QVariant company = ctx.scalar(
        QStringLiteral("SELECT F.CompCode FROM CM_Meters M JOIN CM_Files F ON F.CustID = M.CustID WHERE M.MeterNo = :m"),
        p({{"m", meter}}));
    if (!company.isValid() || company.isNull())
        refuse(QStringLiteral("未找到编号为：%1的水表资料!").arg(meter.left(30)));
    ctx.requireCompany(t(company));
    return t(company);
}

QVariant noMoveCount(ProcContext& ctx, const QVariantList& a) {
    const QString cust = argText(a, 0).trimmed();
    // The customer is looked up first so that an unknown number is refused. The count alone would
    // answer 0 and look like a customer whose meters are all removed.
    const QVariant company = ctx.scalar(QStringLiteral("SELECT CompCode FROM CM_Files WHERE CustID = :c"), p({{"c", cust}}));
    if (!company.isValid())
        refuse(QStringLiteral("未找到编号为：%1的用户资料!").arg(cust.left(30)));
    ctx.requireCompany(t(company));
    return notRemoved(ctx, cust);
}

// Answers how many unpaid charges the meter has, not their amount. An unknown meter is refused and
// does not pass for one without debts.
QVariant arrearageTime(ProcContext& ctx, const QVariantList& a) {
    const QString meter = argText(a, 0).trimmed();
    requireMeterCompany(ctx, meter);
    return unpaidChargeRows(ctx, "MeterNo", meter);
}

// ---- field work -------------------------------------------------------------------

QVariant dateArg(const QVariantList& a, int index, const char* what) {
    // The formats are tried in turn and the whole text has to fit one of them. A date without a
    // time becomes midnight of that day; empty text fits none and ends in the argument error.
    const QString s = argText(a, index).trimmed();
    for (const char* f : {"yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss"}) {
        const QDateTime d = QDateTime::fromString(s, QString::fromLatin1(f));
        if (d.isValid())
            return d;
    }
    throw Error(err::kArgs, QStringLiteral("%1的日期格式不正确: %2").arg(QString::fromUtf8(what), s.left(40)));
}

QString workerArg(ProcContext& ctx, const QVariantList& a, int index) {
    const QString w = argText(a, index).trimmed();
    // The query selects a constant, so a valid answer means simply that the user exists. Blank
    // input is refused without asking the database.
    if (w.isEmpty() || !ctx.scalar(QStringLiteral("SELECT 1 FROM SY_Users WHERE suUserCode = :u"), p({{"u", w}})).isValid())
        refuse(QStringLiteral("员工[%1]不存在!").arg(w.left(20)));
    return w;
}

// A meter in place of an open customer, for a field-work order.
Values fieldMeter(ProcContext& ctx, const QString& meter) {
    // The conditions sit in the join, so an unknown meter, a removed one and one of a closed or
    // deleted customer all end in the same refusal. The lock makes two batch runs on the same
    // meter queue up, so the second one counts the order written by the first.
    const Values m = one(ctx,
                         QStringLiteral("SELECT C.CustID, C.FullName, C.Address, C.Phone, C.CompCode, M.CaliberCode, "
                                        "M.ProductNo, M.Supplier, M.FixAddr, M.ReadQty, M.MinusQty, M.FixDate "
                                        "FROM CM_Files C JOIN CM_Meters M ON M.CustID = C.CustID WHERE M.MeterNo = :m AND "
                                        "C.DelFlag = 0 AND C.Enabled = 0 AND (M.ReMove = 0 OR M.ReMove IS NULL)") +
                             ctx.dialect().lockSql(Dialect::Lock::Update),
                         p({{"m", meter}}));
    if (m.isEmpty())
        refuse(QStringLiteral("未找到编号为：%1的用户资料，请核对后重新输入!").arg(meter.left(30)));
    ctx.requireCompany(mv(m, "CompCode"));
    // One open field-work order per meter: a second would be worked twice.
    const int open =
        ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM CM_MeChange WHERE MeterNo = :m AND (Audited = 0 OR Audited IS NULL)"),
                   p({{"m", meter}}))
            .toInt() +
        ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM CM_MeReMove WHERE MeterNo = :m AND (Audited = 0 OR Audited IS NULL)"),
                   p({{"m", meter}}))
            .toInt();
    // Both order kinds are added together, so an open change order also blocks a removal order and
    // the other way round. Audited orders do not count.
    if (open > 0)
        refuse(QStringLiteral("水表[%1]已有未审核的换表或拆表记录,不能重复生成!").arg(meter.left(30)));
    return m;
}

// spCM_BatChange(meter, login date, operator, reason index, change date,
// worker, 0): one unaudited change order as the editor raises it. Operator
// and creation date are the session's; the trailing value selects nothing.
CallResult batChange(ProcContext& ctx, const QVariantList& a) {
    ctx.requireRight(kChange * 1000 + 1);
    const QString meter = argText(a, 0).trimmed();
    const int reason = argInt(a, 3);
    // The index comes from the caller and is used on the list below, so it is checked against the
    // list's length first.
    if (reason < 0 || reason >= changeReasons().size())
        throw Error(err::kArgs, QStringLiteral("换表原因只能是 0、1 或 2"));
    const QVariant day = dateArg(a, 4, "换表日期");
    const QString worker = workerArg(ctx, a, 5);
    const Values m = fieldMeter(ctx, meter);
    // Several placeholders serve two columns. The present device data fill both the old and the
    // new side, and the file reading fills both aLastTon and aThisTon: with 412 on file the order
    // shows 412 and 412, which means no use. Audited like that, it stores no final reading, and
    // the meter restarts at IniTon 0.
    ctx.exec(QStringLiteral("INSERT INTO CM_MeChange (MeterNo, CustID, ProductNo, CustName, CustAddr, CustPhone, "
                            "CaliberCode, FixDate, Supplier, Location, NewCaliber, NewProductNo, NewSupplier, NewLocation, "
                            "aLastTon, aThisTon, aAddTon, IniTon, ChangeDate, ChangeUser, ChangeReason, ChangeTotail, "
                            "aMinusLastTon, aMinusThisTon, IniTon2, CreateDate, CreateUser, Audited, YearMonth, CompCode) "
                            "VALUES (:m, :c, :pn, :n, :ad, :ph, :cal, :fd, :s, :l, :cal, :pn, :s, :l, :q, :q, 0, 0, :d, "
                            ":w, :why, 0, :mq, :mq, 0, :now, :op, 0, 0, :co)"),
             p({{"m", meter},
                {"c", mv(m, "CustID")},
                {"pn", mv(m, "ProductNo")},
                {"n", mv(m, "FullName")},
                {"ad", mv(m, "Address")},
                {"ph", mv(m, "Phone")},
                {"cal", mv(m, "CaliberCode")},
                {"fd", m.value("fixdate").isNull() ? nullDate() : m.value("fixdate")},
                {"s", mv(m, "Supplier")},
                {"l", mv(m, "FixAddr")},
                {"q", i(m.value("readqty"))},
                {"mq", i(m.value("minusqty"))},
                {"d", day},
                {"w", worker},
                {"why", changeReasons().at(reason)},
                {"now", ctx.businessDate().startOfDay()},
                {"op", ctx.operatorCode()},
                {"co", mv(m, "CompCode")}}));
    return done();
}

// spCM_BatRemove(meter, login date, operator, removal date, worker): one
// unaudited removal order for arrears.
CallResult batRemove(ProcContext& ctx, const QVariantList& a) {
    ctx.requireRight(kReMove * 1000 + 1);
    const QString meter = argText(a, 0).trimmed();
    const QVariant day = dateArg(a, 3, "拆表日期");
    const QString worker = workerArg(ctx, a, 4);
    const Values m = fieldMeter(ctx, meter);
    // Checked when the order is raised, to spare a useless field trip, and again by meReMove at
    // audit, when the business month or the fixing date may be different.
    requireNotInstalledThisMonth(ctx, m);
    // As with the bulk change order, both readings start as the file's present one and the added
    // quantity as 0, so the order charges nothing unless the real final reading is entered before
    // the audit.
    ctx.exec(QStringLiteral("INSERT INTO CM_MeReMove (CustID, MeterNo, CustName, CustAddr, CustPhone, CaliberCode, "
                            "ProductNo, Supplier, Location, aLastTon, aThisTon, aAddTon, RemoveDate, RemoveUser, "
                            "RemoveReason, RemovTotail, aMinusLastTon, aMinusThisTon, CreateDate, CreateUser, Audited, "
                            "YearMonth, CompCode) VALUES (:c, :m, :n, :ad, :ph, :cal, :pn, :s, :l, :q, :q, 0, :d, :w, "
                            ":why, 0, :mq, :mq, :now, :op, 0, 0, :co)"),
             p({{"c", mv(m, "CustID")},
                {"m", meter},
                {"n", mv(m, "FullName")},
                {"ad", mv(m, "Address")},
                {"ph", mv(m, "Phone")},
                {"cal", mv(m, "CaliberCode")},
                {"pn", mv(m, "ProductNo")},
                {"s", mv(m, "Supplier")},
                {"l", mv(m, "FixAddr")},
                {"q", i(m.value("readqty"))},
                {"mq", i(m.value("minusqty"))},
                {"d", day},
                {"w", worker},
                {"why", QStringLiteral("欠费拆表")},
                {"now", ctx.businessDate().startOfDay()},
                {"op", ctx.operatorCode()},
                {"co", mv(m, "CompCode")}}));
    return done();
}

FieldDef field(const char* name, FieldType type, int size = 0) {
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    f.size = size;
    return f;
}

// CM_GetDealMeters(book, months, amount): the meters in place of the book's
// open customers with at least `months` unpaid charges and at least `amount`
// owed (both limits), each with its count and amount.
CallResult getDealMeters(ProcContext& ctx, const QVariantList& a) {
    const QString book = argText(a, 0).trimmed();
    const int months = argInt(a, 1);
    // The text is tried as a number first, so that nonsense leads to an argument error and not to
    // a limit nobody asked for. The limit itself is then parsed from the same text as a Decimal,
    // which keeps it exact for the comparison with the amount owed.
    const std::optional<Decimal> amount = [&]() -> std::optional<Decimal> {
        bool ok = false;
        const QString s = argText(a, 2).trimmed();
        s.toDouble(&ok);
        if (!ok)
            return std::nullopt;
        return Decimal::fromString(s);
    }();
    if (!amount)
        throw Error(err::kArgs, QStringLiteral("欠费金额不是有效的数值"));
    DataPacket d;
    // The first nine fields must stay in the order of the query's columns, because the rows are
    // copied by position; the query's CompCode is delivered as CompanyCode. The count and the
    // amount are appended after them.
    d.fields = {field("CustID", FieldType::String, 18),   field("FullName", FieldType::String, 100),
                field("Address", FieldType::String, 100), field("Phone", FieldType::String, 50),
                field("MeterNo", FieldType::String, 18),  field("FixDate", FieldType::DateTime),
                field("CaliberCode", FieldType::String, 20), field("FixAddr", FieldType::String, 100),
                field("CompanyCode", FieldType::String, 20), field("iCount", FieldType::Integer),
                field("DealTotail", FieldType::Decimal)};
    const auto found = rows(ctx,
                            QStringLiteral("SELECT C.CustID, C.FullName, C.Address, C.Phone, M.MeterNo, M.FixDate, "
                                           "M.CaliberCode, M.FixAddr, C.CompCode FROM CM_Files C JOIN CM_Meters M ON "
                                           "M.CustID = C.CustID WHERE C.AreaBook = :b AND C.DelFlag = 0 AND C.Enabled = 0 "
                                           "AND (M.ReMove = 0 OR M.ReMove IS NULL) ORDER BY M.MeterNo"),
                            p({{"b", book}}));
    for (const QVariantList& r : found) {
        // Meters of a company the session may not work in are left out silently. One foreign
        // customer in a book therefore does not make the whole list fail.
        if (!ctx.companyAllowed(t(r.value(8))))
            continue;
        const QString meter = t(r.value(4));
        const int count = unpaidChargeRows(ctx, "MeterNo", meter);
        // The test for 0 matters when months is 0 or less: without it, meters that owe nothing
        // would pass an amount limit of 0.
        if (count == 0 || count < months)
            continue;
        // Added up only for meters that pass the count. With limits 3 and 100, a meter with 3
        // charges totalling exactly 100 is listed, while one with 2 charges totalling 500 is
        // dropped before its amount is read.
        const Decimal owed = unpaidChargeAmount(ctx, "MeterNo", meter);
        if (owed < *amount)
            continue;
        Row row;
        // Column 5 is FixDate and stays a date, to match its declared field type; the others are
        // delivered as trimmed text.
        for (int c = 0; c < 9; ++c)
            row << (c == 5 ? r.value(c) : QVariant(t(r.value(c))));
        row << count << QVariant::fromValue(owed);
        d.rows << row;
    }
    CallResult out;
    out.data = std::move(d);
    return out;
}

// CM_SetNotifyDetail(meter, notice date, worker): one notice row per unpaid
// water charge of the meter (issued, not collected, as unpaidChargeRows
// counts them), replacing the notices of the same meter, date and worker.
CallResult setNotifyDetail(ProcContext& ctx, const QVariantList& a) {
    ctx.requireRight(kNotify);
    const QString meter = argText(a, 0).trimmed();
    const QVariant day = dateArg(a, 1, "派单日期");
    const QString worker = workerArg(ctx, a, 2);
    const QString company = requireMeterCompany(ctx, meter);
    // Refused before the delete below, so a meter that has been paid up in the meantime keeps the
    // notices already written for it.
    if (unpaidChargeRows(ctx, "MeterNo", meter) == 0)
        refuse(QStringLiteral("水表[%1]没有欠费,不能生成催缴单!").arg(meter.left(30)));
    // Makes a repeated run with the same meter, date and worker replace its own notices without
    // doubling them. The date is compared with its time part, so a different time counts as a
    // different notice.
    ctx.exec(QStringLiteral("DELETE FROM CM_NotifyDetails WHERE MeterNo = :m AND NotifyDate = :d AND NotifyUesr = :w"),
             p({{"m", meter}, {"d", day}, {"w", worker}}));
    // The values are copied, so a notice keeps the figures of its day even if the charge changes
    // later; DataRecNo points back to the reading row. YearMonth is the month of the notice and
    // iYearMonth that of the charge: a notice in 202406 for a charge of 202405 holds both.
    // WRTotail and PRTotail are each selected twice, to fill the matching DealTotail column too.
    // The column list and the SELECT list must stay in step.
    ctx.exec(QStringLiteral(
                 "INSERT INTO CM_NotifyDetails (YearMonth, NotifyDate, NotifyUesr, AreaBook, MeterNo, CustID, iYearMonth, "
                 "FullName, Address, Phone, MeterName, Recorder, CaliberCode, LastTon, ThisTon, MinusLastTon, "
                 "MinusThisTon, LastDate, ThisDate, AddTon, CountTon, DerateTon, WRCode, WRTon, WRPrice, WRCode1, "
                 "WRTon1, WRPrice1, WRCode2, WRTon2, WRPrice2, WRCode3, WRTon3, WRPrice3, WRTotail, WRDealTotail, "
                 "WRLFTotail, PRCode, PRRatio, PRTon, PRPrice, PRTotail, PRDealTotail, PRLFTotail, WSTotail, ARTotail1, "
                 "ARTotail2, ForfeitTotail, SumTotail, NotifyDesc, DataRecNo, CompCode) "
                 "SELECT :ym, :d, :w, AreaBook, MeterNo, CustID, YearMonth, FullName, Address, Phone, MeterName, "
                 "Recorder, CaliberCode, LastTon, ThisTon, MinusLastTon, MinusThisTon, LastDate, ThisDate, AddTon, "
                 "CountTon, DerateTon, WRCode, WRTon, WRPrice, WRCode1, WRTon1, WRPrice1, WRCode2, WRTon2, WRPrice2, "
                 "WRCode3, WRTon3, WRPrice3, WRTotail, WRTotail, WRLFTotail, PRCode, PRRatio, PRTon, PRPrice, PRTotail, "
                 "PRTotail, PRLFTotail, WSTotail, ARTotail1, ARTotail2, ForfeitTotail, SumTotail, '', RecNo, :co "
                 "FROM RE_DATA WHERE MeterNo = :m AND Charged = 0 AND Audited = 1"),
             p({{"ym", yyyymm(day.toDate())}, {"d", day}, {"w", worker}, {"m", meter}, {"co", company}}));
    return done();
}

} // namespace meter_orders_cpp
} // namespace

// Makes the procedures callable by name. The number after each name is the argument count, which
// is part of the lookup in callProc, so it has to match what the body reads.
void registerMeterOrders(Registry& r) {
    using namespace meter_orders_cpp;
    // RecNo, operator, date ("yyyy-mm-dd"), flag (1 audit, 0 unaudit).
    r.addProcedure(QStringLiteral("spCM_MeCancel"), 4, meCancel);
    r.addProcedure(QStringLiteral("spCM_MeReMove"), 4, meReMove);
    r.addProcedure(QStringLiteral("spCM_MeReSetup"), 4, meReSetup);
    r.addProcedure(QStringLiteral("spCM_MeChange"), 4, meChange);
    r.addProcedure(QStringLiteral("spCM_Transfers"), 4, transfers);
    // These three check their right inside their bodies, as the audits do in begin(), so no right
    // is named here.
    r.addProcedure(QStringLiteral("spCM_BatChange"), 7, batChange);
    r.addProcedure(QStringLiteral("spCM_BatRemove"), 5, batRemove);
    r.addProcedure(QStringLiteral("CM_SetNotifyDetail"), 3, setNotifyDetail);
    // The read entries get their rights from the needsRight wrapper, because their bodies check
    // the company but no right. The codes for the arrears list are those of the work it leads to:
    // writing notices (2021) and raising removal or change orders in bulk (2015001 and 2017001).
    r.addReadProcedure(QStringLiteral("CM_GetDealMeters"), 3, proc::needsRight({2021, 2015001, 2017001}, getDealMeters));
    r.addReadFunction(QStringLiteral("CM_GetNoMoveCount"), 1, proc::needsRight({2014}, noMoveCount));
    r.addReadFunction(QStringLiteral("CH_GetArrearageTime"), 1, proc::needsRight({2012, 2016, 2018}, arrearageTime));
}

} // namespace aq::server
