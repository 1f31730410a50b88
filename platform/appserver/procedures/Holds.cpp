/*
 * Takes a customer's unpaid fee rows out of circulation for a bank run or consignment bill, and
 * later settles or releases them. customerDue gathers the amounts through addDueRows,
 * waiveLateFees can then reduce them, holdRows marks the rows, and collectHeld posts the money
 * against them or turns it into a deposit. The state these steps share lives in the database, in
 * the Banked, HoldRef and Charged columns of RE_DATA and CH_WSTotail. Waiving has to precede
 * holding, because its updates skip rows already marked.
 */
#include "platform/appserver/procedures/Holds.h"

#include "platform/appserver/db/Database.h"
#include "platform/appserver/procedures/Periods.h"
#include "platform/appserver/procedures/Posting.h"
#include "platform/appserver/procedures/ProcHelpers.h"

#include <QDateTime>
#include <algorithm>

namespace aq::server::holds {

using namespace proc;

// Positions follow kKeyColumns, so a change to that list must be made here too. A row that is too
// short gives 0 and empty strings instead of failing, because QList::value checks the index.
void readKey(const QVariantList& row, HolderKey& key) {
    key.recNo = row.value(0).toInt();
    key.company = row.value(1).toString().trimmed();
    key.cust = row.value(2).toString().trimmed();
    key.holdRef = row.value(3).toString().trimmed();
    key.succeed = row.value(4).toString().trimmed();
    key.chargeId = row.value(5).toString().trimmed();
}

// The caller's own columns start at index 6, behind the six that readKey takes. Table and column
// names cannot be bound as parameters and are spliced into the text, so they must be fixed names
// from the code.
QList<QVariantList> holderRow(ProcContext& ctx, const char* table, int recNo, const char* columns, bool lock) {
    return rows(ctx,
        QStringLiteral("SELECT %1, %2 FROM %3 WHERE RecNo = :r")
                .arg(QString::fromLatin1(kKeyColumns), QString::fromLatin1(columns), QString::fromLatin1(table)) +
            (lock ? ctx.dialect().lockSql(Dialect::Lock::Update) : QString()),
        p({{"r", recNo}}));
}

bool truthy(const QVariant& v) {
    // An exact amount is tested as itself, so the Decimal 0.5 is set, while the text "0.5" fails
    // toInt below and is not.
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return !v.value<Decimal>().isZero();
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    const QString s = v.toString().trimmed();
    if (s.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const int n = s.toInt(&ok);
    return ok && n != 0;
}

bool sanitationCollected(ProcContext& ctx) {
    return ctx.remembered(QStringLiteral("SY_Params.WSToll"), [&] {
        // Null, blank, "0" and "false" in any case mean no; any other text, such as "1" or "True",
        // means yes.
        const QString v = ctx.scalar(QStringLiteral("SELECT WSToll FROM SY_Params WHERE RecNo = 1")).toString().trimmed();
        return QVariant(!v.isEmpty() && v != QStringLiteral("0") &&
                        v.compare(QStringLiteral("false"), Qt::CaseInsensitive) != 0);
    }).toBool();
}

QString joined(const QList<int>& recNos) {
    QStringList s;
    for (int n : recNos)
        s << QString::number(n);
    return s.join(u';').left(1000);
}

void lockPeriodAndCustomer(ProcContext& ctx, const QString& company, const QString& cust, const char* doing) {
    // The period is locked before the customer; transactions that take both in one order cannot
    // deadlock over the pair.
    lockOpenPeriod(ctx, company, QString::fromUtf8(doing));
    // The selected value is not used: the query serves to lock the customer's row and to find out
    // whether it exists.
    if (rows(ctx, QStringLiteral("SELECT CustID FROM CM_Files WHERE CustID = :c") +
                      ctx.dialect().lockSql(Dialect::Lock::Update),
             p({{"c", cust}}))
            .isEmpty())
        refuse(QStringLiteral("未找到编号为：%1的用户资料，请核对后重新输入!").arg(cust.left(30)));
}

void logMoney(ProcContext& ctx, const LogLine& line) {
    // An empty reference is stored as an SQL null, given as a null of string type so that the
    // binding still has a type.
    const auto orNull = [](const QString& s) { return s.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(s); };
    ctx.exec(QStringLiteral("INSERT INTO TM_MoneyLog (LogDate, UserCode, CompCode, CustID, ChargeID, Action, Amount, "
                            "AdvanceBefore, AdvanceAfter, HoldRef, Detail) "
                            "VALUES (:d, :u, :co, :c, :id, :a, :m, :b, :n, :h, :t)"),
             p({{"d", QDateTime::currentDateTime()},
                {"u", ctx.operatorCode()},
                {"co", line.company},
                {"c", line.cust},
                {"id", orNull(line.chargeId)},
                {"a", line.action},
                {"m", dec(line.amount)},
                {"b", dec(line.advanceBefore)},
                {"n", dec(line.advanceAfter)},
                {"h", orNull(line.holdRef)},
                {"t", line.detail.left(1000)}}));
}

// ---------------------------------------------------------------- dues

QString waterDueRows() {
    // Banked is selected and not filtered on, so that addDueRows can see held rows. The text ends
    // inside its WHERE clause, ready for a further " AND ...".
    return QStringLiteral("SELECT RecNo, CustID, SumTotail, WRLFTotail, PRLFTotail, CompCode, Banked FROM RE_DATA r "
                          "WHERE r.Audited = 1 AND r.Charged = 0");
}

QString sanitationDueRows() {
    // The constant 0 fills the place of the water rows' second late fee and keeps CompCode and
    // Banked at the same positions in both selects.
    return QStringLiteral("SELECT RecNo, CustID, WSTotail, WSLFTotail, 0, CompCode, Banked FROM CH_WSTotail r "
                          "WHERE r.Audited = 1 AND r.Charged = 0");
}

// Example: a water row of 105 including late fees of 3 and 2, and a sanitation row of 20 with a
// late fee of 1, give withFees 105 + 21 = 126 and lateFees 6, so due(false) is 120.
void addDueRows(const QList<QVariantList>& found, bool water, QHash<QString, Due>& dues) {
    for (const QVariantList& r : found) {
        // The entry is created even if the row turns out to be held, so a customer with nothing
        // but held rows appears with empty lists and held set.
        Due& d = dues[r.value(1).toString().trimmed()];
        if (r.value(6).toInt() != 0) {
            d.held = true;
            continue;
        }
        (water ? d.water : d.sanitation) << r.value(0).toInt();
        // A sanitation row's amount is without its late fee; a water row's with.
        d.withFees += storedMoney(r.value(2)) + (water ? Decimal() : storedMoney(r.value(3)));
        d.lateFees += storedMoney(r.value(3)) + storedMoney(r.value(4));
    }
}

Due customerDue(ProcContext& ctx, const QString& cust, bool lock) {
    // The fixed RecNo order makes concurrent callers lock the rows in the same sequence. Held rows
    // match the select as well and are locked with the others.
    const QString tail = QStringLiteral(" AND r.CustID = :c ORDER BY RecNo") +
                         (lock ? ctx.dialect().lockSql(Dialect::Lock::Update) : QString());
    const QVariantMap params = p({{"c", cust}});
    QHash<QString, Due> dues;
    addDueRows(rows(ctx, waterDueRows() + tail, params), true, dues);
    if (sanitationCollected(ctx))
        addDueRows(rows(ctx, sanitationDueRows() + tail, params), false, dues);
    // A customer without rows gets a default Due, which is empty and not held. The key is trimmed
    // just as addDueRows trims it.
    return dues.value(cust.trimmed());
}

void waiveLateFees(ProcContext& ctx, const Due& due, const QString& company, const QString& cust,
                   const QString& detail) {
    // The passed due is not changed by the waiver; the caller has to take due(false) as the amount
    // owed afterwards.
    if (due.lateFees.isZero())
        return;
    for (int id : due.water) {
        // A water row's total includes its late fees, so they are subtracted before being cleared:
        // 105 with fees of 3 and 2 becomes 100.
        const auto v = rows(ctx, QStringLiteral("SELECT SumTotail, WRLFTotail, PRLFTotail FROM RE_DATA WHERE RecNo = :r"),
                            p({{"r", id}}));
        const Decimal sum =
            storedMoney(v.value(0).value(0)) - storedMoney(v.value(0).value(1)) - storedMoney(v.value(0).value(2));
        // A row collected or held in the meantime is left as it is; holdRows is the step that
        // refuses it.
        ctx.exec(QStringLiteral("UPDATE RE_DATA SET SumTotail = :s, WRLFTotail = 0, PRLFTotail = 0 "
                                "WHERE RecNo = :r AND Charged = 0 AND Banked = 0"),
                 p({{"r", id}, {"s", dec(sum)}}));
    }
    // The sanitation total is stored without its late fee, so clearing the fee is enough.
    for (int id : due.sanitation)
        ctx.exec(QStringLiteral("UPDATE CH_WSTotail SET WSLFTotail = 0 WHERE RecNo = :r AND Charged = 0 AND Banked = 0"),
                 p({{"r", id}}));
    logMoney(ctx, {company, cust, {}, {}, QStringLiteral("latefee"), {}, {}, {}, detail});
}

// ---------------------------------------------------------------- holding

int assignHoldRef(ProcContext& ctx, const char* table, const QString& provisional, const char* prefix,
                  QString& holdRef) {
    // The reference contains the holder's own RecNo, which exists only after the insert. The new
    // row is therefore found by its provisional reference and then renamed: prefix "BK" and RecNo
    // 42 give "BK42".
    const QString t = QString::fromLatin1(table);
    const int recNo =
        ctx.scalar(QStringLiteral("SELECT MAX(RecNo) FROM %1 WHERE HoldRef = :t").arg(t), p({{"t", provisional}})).toInt();
    holdRef = QString::fromLatin1(prefix) + QString::number(recNo);
    ctx.exec(QStringLiteral("UPDATE %1 SET HoldRef = :h WHERE RecNo = :r").arg(t), p({{"h", holdRef}, {"r", recNo}}));
    return recNo;
}

void holdRows(ProcContext& ctx, const Due& due, const QString& holdRef) {
    const QDateTime now = QDateTime::currentDateTime();
    // The conditions are repeated in the update, so a row that changed since it was read affects 0
    // rows and is refused. Rows marked earlier in the loop are then undone only by rolling back
    // the transaction.
    for (const auto& [table, ids] : {std::pair{"RE_DATA", due.water}, std::pair{"CH_WSTotail", due.sanitation}})
        for (int id : ids)
            if (ctx.exec(QStringLiteral("UPDATE %1 SET Banked = 1, BankDate = :t, HoldRef = :h WHERE RecNo = :r "
                                        "AND Audited = 1 AND Charged = 0 AND Banked = 0")
                             .arg(QString::fromLatin1(table)),
                         p({{"h", holdRef}, {"r", id}, {"t", now}}))
                    .numRowsAffected() != 1)
                refuse(QString::fromUtf16(kRowsTakenMessage));
}

QList<int> heldRows(ProcContext& ctx, const char* table, const QString& holdRef) {
    QList<int> out;
    for (const QVariantList& r : rows(ctx,
             QStringLiteral("SELECT RecNo FROM %1 WHERE HoldRef = :h AND Banked = 1 AND Charged = 0")
                 .arg(QString::fromLatin1(table)),
             p({{"h", holdRef}})))
        out << r[0].toInt();
    std::sort(out.begin(), out.end()); // sorted here: an ORDER BY would let the planner walk the table by RecNo
    return out;
}

// Both tables are cleared whatever the sanitation setting says now, so rows held under an earlier
// setting are released too. Collected rows keep their mark and reference.
void freeRows(ProcContext& ctx, const QString& holdRef) {
    for (const char* t : {"RE_DATA", "CH_WSTotail"})
        ctx.exec(QStringLiteral("UPDATE %1 SET Banked = 0, HoldRef = NULL WHERE HoldRef = :h AND Banked = 1 "
                                "AND Charged = 0").arg(QString::fromLatin1(t)),
                 p({{"h", holdRef}}));
}

// ---------------------------------------------------------------- collecting

namespace {

// A posting of money received for a customer, without rows yet.
PostingRequest received(const Deposit& d) {
    PostingRequest req;
    req.custId = d.cust;
    req.paid = d.paid;
    req.payKind = d.payKind;
    req.tollType = d.tollType;
    req.desc = d.desc;
    req.right = d.right;
    return req;
}

} // namespace

QString postDeposit(ProcContext& ctx, const Deposit& deposit) { return Posting(ctx).post(received(deposit)).chargeId; }

Collected collectHeld(ProcContext& ctx, const Collection& c) {
    Collected out;
    // The customer is locked: the advance read here is the one the posting starts from.
    out.advance =
        storedMoney(ctx.scalar(QStringLiteral("SELECT Advance FROM CM_Files WHERE CustID = :c"), p({{"c", c.cust}})));
    out.due = c.owed + c.fee;
    // Example: owed 100 and fee 2 make 102 due. An advance of 5 with 97 paid covers it exactly and
    // the rows are collected; with 96 paid the rows are freed and the 96 becomes a deposit.
    if (out.advance + c.paid < out.due) {
        freeRows(ctx, c.holdRef);
        out.chargeId = postDeposit(ctx, {c.cust, c.paid, c.payKind, c.tollType, c.depositDesc, c.right});
        return out;
    }
    PostingRequest req = received({c.cust, c.paid, c.payKind, c.tollType, c.desc, c.right});
    // The rows are looked up again by reference, so what is posted is what the holder still holds
    // now.
    req.waterRows = heldRows(ctx, "RE_DATA", c.holdRef);
    req.sanitationRows = heldRows(ctx, "CH_WSTotail", c.holdRef);
    req.holdRef = c.holdRef;
    req.fee = c.fee;
    // This is the amount from the time of the hold plus the fee, which gives the posting something
    // to compare the rows' present due with.
    req.expectedDue = out.due;
    if (req.waterRows.isEmpty() && req.sanitationRows.isEmpty())
        refuse(c.noRowsMessage);
    out.chargeId = Posting(ctx).post(req).chargeId;
    out.rowsPaid = true;
    return out;
}

} // namespace aq::server::holds
