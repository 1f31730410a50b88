// The stock bills' audit procedures on both backends: the stock as a table
// of cases, two clerks racing for the last item, a bill audited while
// another clerk has it open, the numbers and the delete through SY_DelDATA.

#include "StockFixture.h"

#include <barrier>
#include <thread>

namespace aq::test {
namespace {

// Runs the audit procedures as named clerks, each with an OperatorSession of its own, and compares
// the outcome with the stock, the bills and the error texts. A call returns an empty string when
// it succeeds, "proc" when the procedure refuses the bill and "auth" when the clerk lacks the
// right or the company. Bills are put in with addBill and change no stock until they are audited.
// Expected quantities and prices go through ex(), which writes them in the same exact form as
// stockOf() returns, so they can be compared as strings.
QString ex(const char* text) { return Exact::fromText(QString::fromLatin1(text)).toString(); }

// One step of a case: audit (flag 1) or unaudit (0) a bill, and the
// refusal's code expected ("" when it runs).
struct Step {
    // Goes into the name of the procedure, so it must be In, Out, Move or Adv: "In" becomes
    // spCK_InBillAudit.
    const char* kind;
    const char* number;
    int flag;
    const char* expect;
};
// One stock row as it should be after the last step of a case; the states in between are not
// checked.
struct Expect {
    const char* warehouse;
    const char* material;
    const char* quantity; // nullptr: no stock row
    // Left null, the price is not compared.
    const char* price = nullptr;
};
// A case starts from empty bill and stock tables, so the same bill numbers can return in every
// case. The bills are all created first, then the steps run in the order given, each on the stock
// left by the one before.
struct StockCase {
    const char* name;
    std::function<void(Stock&)> bills;
    QList<Step> steps;
    QList<Expect> after;
};

class StockAudit : public Stock {
public:
    // Makes addBill reachable for the lambdas of the cases. They hold a plain Stock reference,
    // through which a protected member could not be called.
    void addBillPublic(const char* kind, const char* number, const char* warehouse, const QList<StockLine>& lines,
                       const char* to = "") {
        addBill(kind, QString::fromLatin1(number), QString::fromLatin1(warehouse), lines, QString::fromLatin1(to));
    }
};

TEST_F(StockAudit, StockAsATableOfCases) {
    using S = StockAudit;
    // The casts to S in the lambdas hold because c.bills is given the running test itself, which
    // derives from StockAudit.
    const QList<StockCase> cases = {
        {"in 5, out 3 leaves 2; the stock-in cannot be taken back",
         [](Stock& s) {
             // 5 in and 3 out leave 2. Taking RK1 back would need 5 and end at -3, so it is
             // refused. Auditing RK1 a second time is refused too, otherwise its 5 would be
             // counted twice.
             static_cast<S&>(s).addBillPublic("In", "RK1", "W1", {{"M1", "5"}});
             static_cast<S&>(s).addBillPublic("Out", "CK1", "W1", {{"M1", "3"}});
         },
         {{"In", "RK1", 1, ""}, {"Out", "CK1", 1, ""}, {"In", "RK1", 0, "proc"}, {"In", "RK1", 1, "proc"}},
         {{"W1", "M1", "2", "10"}}},
        {"out before in is refused, after it runs",
         [](Stock& s) {
             // On the second try M1 is there but M2 is not. The first line alone could run, so
             // this case shows that a bill is booked as a whole or not at all.
             static_cast<S&>(s).addBillPublic("Out", "CK1", "W1", {{"M1", "1"}, {"M2", "1"}});
             static_cast<S&>(s).addBillPublic("In", "RK1", "W1", {{"M1", "1"}});
         },
         {{"Out", "CK1", 1, "proc"}, {"In", "RK1", 1, ""}, {"Out", "CK1", 1, "proc"}},
         // The refused bill changed nothing, not even its first line.
         {{"W1", "M1", "1"}, {"W1", "M2", nullptr}}},
        {"stocktaking 2 counted 1.5 gives 1.5, its unaudit 2 again",
         [](Stock& s) {
             static_cast<S&>(s).addBillPublic("In", "RK1", "W1", {{"M1", "2"}});
             // The line carries the book quantity 2 and the count 1.5. The audit changes the stock
             // by the difference of -0.5, and the unaudit adds 0.5 again.
             static_cast<S&>(s).addBillPublic("Adv", "PD1", "W1", {{"M1", "2", "1.5"}});
         },
         {{"In", "RK1", 1, ""}, {"Adv", "PD1", 1, ""}, {"Adv", "PD1", 0, ""}},
         {{"W1", "M1", "2"}}},
        {"stocktaking sets the count; its unaudit takes back only its difference",
         [](Stock& s) {
             static_cast<S&>(s).addBillPublic("In", "RK1", "W1", {{"M1", "2"}});
             // M1 goes from 2 to 1.5 and M2 from nothing to 4. RK2 then raises M1 to 4.5. The
             // unaudit gives back the 0.5, which makes 5, and does not restore the old 2, which
             // would lose the receipt. M2 ends at 0 and keeps its row.
             static_cast<S&>(s).addBillPublic("Adv", "PD1", "W1", {{"M1", "2", "1.5"}, {"M2", "0", "4"}});
             static_cast<S&>(s).addBillPublic("In", "RK2", "W1", {{"M1", "3"}});
         },
         {{"In", "RK1", 1, ""}, {"Adv", "PD1", 1, ""}, {"In", "RK2", 1, ""}, {"Adv", "PD1", 0, ""}},
         {{"W1", "M1", "5"}, {"W1", "M2", "0"}}},
        {"a stocktaking unaudit that would go below zero is refused",
         [](Stock& s) {
             // The count sets 4 and the stock-out leaves 1. Taking the difference of 4 back would
             // give -3, so the stocktaking stays audited.
             static_cast<S&>(s).addBillPublic("Adv", "PD1", "W1", {{"M1", "0", "4"}});
             static_cast<S&>(s).addBillPublic("Out", "CK1", "W1", {{"M1", "3"}});
         },
         {{"Adv", "PD1", 1, ""}, {"Out", "CK1", 1, ""}, {"Adv", "PD1", 0, "proc"}},
         {{"W1", "M1", "1"}}},
        {"a transfer moves, its unaudit moves back",
         [](Stock& s) {
             static_cast<S&>(s).addBillPublic("In", "RK1", "W1", {{"M1", "5"}});
             // Two transfers leave 1 in W1 and 4 in W2; taking DB2 back gives 3 and 2. W2 had no
             // stock of its own, so its price of 10 came along with the goods.
             static_cast<S&>(s).addBillPublic("Move", "DB1", "W1", {{"M1", "2"}}, "W2");
             static_cast<S&>(s).addBillPublic("Move", "DB2", "W1", {{"M1", "2"}}, "W2");
         },
         {{"In", "RK1", 1, ""}, {"Move", "DB1", 1, ""}, {"Move", "DB2", 1, ""}, {"Move", "DB2", 0, ""}},
         {{"W1", "M1", "3", "10"}, {"W2", "M1", "2", "10"}}},
        {"refused bills: same or no warehouse, zero, negative, unknown material",
         [](Stock& s) {
             // The one good bill provides stock of 5, so the others cannot fail merely for want of
             // goods. The steps also include a bill number that does not exist and the unaudit of
             // CK1, which was never audited.
             static_cast<S&>(s).addBillPublic("In", "RK1", "W1", {{"M1", "5"}});
             static_cast<S&>(s).addBillPublic("Move", "DB1", "W1", {{"M1", "1"}}, "W1");
             static_cast<S&>(s).addBillPublic("Move", "DB2", "W1", {{"M1", "1"}}, "");
             static_cast<S&>(s).addBillPublic("In", "RK2", "W1", {{"M1", "0"}});
             static_cast<S&>(s).addBillPublic("Out", "CK1", "W1", {{"M1", "-1"}});
             static_cast<S&>(s).addBillPublic("Adv", "PD1", "W1", {{"M1", "5", "-1"}});
             static_cast<S&>(s).addBillPublic("In", "RK3", "W1", {{"MX", "1"}});
             static_cast<S&>(s).addBillPublic("In", "RK4", "", {{"M1", "1"}});
             // An explicit count of 0 clears the 5 in stock. This separates a count of zero, which
             // is valid, from the negative count of PD1.
             static_cast<S&>(s).addBillPublic("Adv", "PD2", "W1", {{"M1", "5", "0"}});
         },
         {{"In", "RK1", 1, ""},
          {"Move", "DB1", 1, "proc"},
          {"Move", "DB2", 1, "proc"},
          {"In", "RK2", 1, "proc"},
          {"Out", "CK1", 1, "proc"},
          {"Adv", "PD1", 1, "proc"},
          {"In", "RK3", 1, "proc"},
          {"In", "RK4", 1, "proc"},
          {"In", "NONE", 1, "proc"},
          {"Out", "CK1", 0, "proc"},
          // Counted 0 is a count.
          {"Adv", "PD2", 1, ""}},
         {{"W1", "M1", "0"}, {"W2", "M1", nullptr}}},
        {"the stock price is the weighted average of receipts",
         [](Stock& s) {
             // 5 at 10 and 5 at 20 make 150 over 10, a price of 15. RK3 brings it to 153 over 11,
             // which has no finite decimal form. Its unaudit must still return to exactly 15, so
             // no rounding remainder may be left in the price.
             static_cast<S&>(s).addBillPublic("In", "RK1", "W1", {{"M1", "5", nullptr, "10"}});
             static_cast<S&>(s).addBillPublic("In", "RK2", "W1", {{"M1", "5", nullptr, "20"}});
             static_cast<S&>(s).addBillPublic("In", "RK3", "W1", {{"M1", "1", nullptr, "3"}});
         },
         {{"In", "RK1", 1, ""}, {"In", "RK2", 1, ""}, {"In", "RK3", 1, ""}, {"In", "RK3", 0, ""}},
         {{"W1", "M1", "10", "15"}}},
    };
    // One session serves all the cases, so a refused call must also leave the connection usable
    // for the next one.
    OperatorSession li(db, QStringLiteral("li"));
    for (const StockCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Masters first: the lines' guard lets lines of a bill that is gone go.
        for (const char* t : {"CK_InBillMaster", "CK_OutBillMaster", "CK_MoveBillMaster", "CK_AdvBillMaster",
                              "CK_InBillDetails", "CK_OutBillDetails", "CK_MoveBillDetails", "CK_AdvBillDetails",
                              "CK_Quantity"})
            db.query(QStringLiteral("DELETE FROM ") + QString::fromLatin1(t));
        c.bills(*this);
        for (const Step& s : c.steps) {
            const QString proc = QStringLiteral("spCK_%1BillAudit").arg(QString::fromLatin1(s.kind));
            // The operator "x" and the date from 1999 are deliberately not those of the session.
            // The procedure accepts the call all the same, because it does not rely on them.
            EXPECT_EQ(li.call(proc, {QString::fromLatin1(s.number), QStringLiteral("x"), QStringLiteral("1999-01-01"),
                                     s.flag}),
                      QString::fromLatin1(s.expect))
                << s.kind << " " << s.number << " " << s.flag << " " << li.lastMessage().toStdString();
        }
        for (const Expect& e : c.after) {
            const QString w = QString::fromLatin1(e.warehouse), m = QString::fromLatin1(e.material);
            // stockOf gives an empty string when there is no row. A null quantity therefore
            // demands that the row is absent, which is different from a row with 0.
            EXPECT_EQ(stockOf(w, m), e.quantity ? ex(e.quantity) : QString()) << e.warehouse << " " << e.material;
            if (e.price)
                EXPECT_EQ(stockOf(w, m, "CK_Price"), ex(e.price)) << e.warehouse << " " << e.material;
        }
        // Never below zero, whatever was refused.
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CK_Quantity WHERE Quantity < 0")).toInt(), 0);
    }
}

TEST_F(StockAudit, AuditWritesTheServersOperatorAndDateAndChecksRightsAndCompany) {
    // RK1 belongs to company 00 and its warehouse W1, RK9 to company 01 and W9. The last argument
    // of addBill is the company.
    addBill("In", QStringLiteral("RK1"), QStringLiteral("W1"), {{"M1", "5"}});
    addBill("In", QStringLiteral("RK9"), QStringLiteral("W9"), {{"M1", "5"}}, QString(), QStringLiteral("01"));
    OperatorSession li(db, QStringLiteral("li"));
    ASSERT_EQ(li.call(QStringLiteral("spCK_InBillAudit"),
                      {QStringLiteral("RK1"), QStringLiteral("admin"), QStringLiteral("1999-01-01"), 1}),
              QString());
    // The call named admin, but the bill carries the clerk who is logged in to the session.
    EXPECT_EQ(scalar(QStringLiteral("SELECT AuditUser FROM CK_InBillMaster WHERE InBillNo = 'RK1'")).toString().trimmed(),
              QStringLiteral("li"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT AuditDate FROM CK_InBillMaster WHERE InBillNo = 'RK1'")).toDateTime().date(),
              QDate::currentDate());
    // liu works in company 02 only: neither its bill nor the right.
    OperatorSession liu(db, QStringLiteral("liu"));
    EXPECT_EQ(liu.call(QStringLiteral("spCK_InBillAudit"),
                       {QStringLiteral("RK9"), QStringLiteral("liu"), QStringLiteral("1999-01-01"), 1}),
              QStringLiteral("auth"));
    EXPECT_EQ(liu.call(QStringLiteral("SY_DelDATA"), {QStringLiteral("CK_InBillMaster"), QStringLiteral("RK9")}),
              QStringLiteral("auth"));
    // zhang works in 01 and 02: its own bill into the head company's warehouse is refused.
    addBill("In", QStringLiteral("RK8"), QStringLiteral("W1"), {{"M1", "5"}}, QString(), QStringLiteral("01"));
    OperatorSession zhang(db, QStringLiteral("zhang"));
    EXPECT_EQ(zhang.call(QStringLiteral("spCK_InBillAudit"), {QStringLiteral("RK8"), QString(), QString(), 1}),
              QStringLiteral("auth"));
    // The same clerk may audit RK9, whose warehouse belongs to its own company. The refusal of RK8
    // was therefore about the warehouse and not about a missing right.
    EXPECT_EQ(zhang.call(QStringLiteral("spCK_InBillAudit"), {QStringLiteral("RK9"), QString(), QString(), 1}),
              QString());
    // Takes the right away while li's session is open. The next call is refused, so rights are
    // looked up at each call and not kept from the login.
    run("DELETE FROM SY_GroupFunc WHERE sgfGroupCode = 'pr' AND sgfFunCode = 8010005");
    EXPECT_EQ(li.call(QStringLiteral("spCK_InBillAudit"),
                      {QStringLiteral("RK1"), QStringLiteral("li"), QStringLiteral("1999-01-01"), 0}),
              QStringLiteral("auth"));
    EXPECT_TRUE(audited("In", QStringLiteral("RK1")));
    // Delete through SY_DelDATA: the audited bill stays, an unaudited one goes with its lines.
    addBill("In", QStringLiteral("RK2"), QStringLiteral("W1"), {{"M1", "1"}, {"M2", "1"}});
    // The code is "proc" and not "auth": li may delete, but the bill's state forbids it.
    EXPECT_EQ(li.call(QStringLiteral("SY_DelDATA"), {QStringLiteral("CK_InBillMaster"), QStringLiteral("RK1")}),
              QStringLiteral("proc"));
    EXPECT_EQ(li.call(QStringLiteral("SY_DelDATA"), {QStringLiteral("CK_InBillMaster"), QStringLiteral("RK2")}),
              QString());
    // No line of the deleted RK2 is left, while the line of RK1 is untouched.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CK_InBillDetails WHERE InBillNo = 'RK2'")).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CK_InBillDetails WHERE InBillNo = 'RK1'")).toInt(), 1);
}

// A number is used up by the call itself. No bill is saved between the first two calls, and still
// the second one gets 0002.
TEST_F(StockAudit, NumbersAreHandedOutOnce) {
    OperatorSession li(db, QStringLiteral("li"));
    const QString day = vars.LoginDate.toString(QStringLiteral("yyyyMMdd"));
    const QString a = li.connection().callFunction(QStringLiteral("CK_GetBillMasterNo"), {QStringLiteral("00")}).toString();
    const QString b = li.connection().callFunction(QStringLiteral("CK_GetBillMasterNo"), {QStringLiteral("00")}).toString();
    EXPECT_EQ(a, QStringLiteral("RK") + day + QStringLiteral("0001"));
    EXPECT_EQ(b, QStringLiteral("RK") + day + QStringLiteral("0002"));
    // Stock-outs count on their own: they begin at 0001 although two stock-in numbers have been
    // given out that day.
    EXPECT_EQ(li.connection().callFunction(QStringLiteral("CK_GetOutBillMasterNo"), {QStringLiteral("00")}).toString(),
              QStringLiteral("CK") + day + QStringLiteral("0001"));
    EXPECT_TRUE(li.connection().callFunction(QStringLiteral("CK_GetMoveBillMasterNo"), {QStringLiteral("00")}).toString().startsWith(u"DB"));
    EXPECT_TRUE(li.connection().callFunction(QStringLiteral("CK_GetAdvBillMasterNo"), {QStringLiteral("00")}).toString().startsWith(u"PD"));
    // A number typed by hand is passed over.
    run("INSERT INTO PR_Materials (MaterialNo, MaterialName, MaterialType) VALUES ('00200001', '手工', 2)");
    // The number is the type in three digits and a counter in five. For type 2 the first would be
    // 00200001, which the row above already holds, so the next one is given. Type 1 is not
    // affected and starts at 00100001.
    EXPECT_EQ(li.connection().callFunction(QStringLiteral("PR_GetMaterialNo"), {2}).toString(), QStringLiteral("00200002"));
    EXPECT_EQ(li.connection().callFunction(QStringLiteral("PR_GetMaterialNo"), {1}).toString(), QStringLiteral("00100001"));
    // Functions report a refusal by throwing, unlike call(), which returns it as a code.
    EXPECT_THROW(li.connection().callFunction(QStringLiteral("PR_GetMaterialNo"), {99}), ServerError);
}

// Two clerks audit stock-outs of the one item left at once, round after
// round: exactly one succeeds each time and the stock never goes below zero.
TEST_F(StockAudit, TwoClerksRacingForTheLastItem) {
    // All the bills are created before the threads start, so the threads do nothing but audit.
    // Each round has one receipt of 1 and two stock-outs of 1.
    constexpr int rounds = 6;
    for (int r = 0; r < rounds; ++r) {
        addBill("In", QStringLiteral("RK%1").arg(r), QStringLiteral("W1"), {{"M1", "1"}});
        addBill("Out", QStringLiteral("A%1").arg(r), QStringLiteral("W1"), {{"M1", "1"}});
        addBill("Out", QStringLiteral("B%1").arg(r), QStringLiteral("W1"), {{"M1", "1"}});
    }
    // Both clerks meet here twice in each round. The first meeting releases them together once the
    // item is in stock. The second holds the next receipt back until both have finished; without
    // it a slow loser could find the next round's item and succeed as well.
    std::barrier sync(2);
    // Each thread writes only its own row, and the rows are read after both joins, so no lock is
    // needed.
    QString results[2][rounds];
    const auto clerk = [&](int i, const QString& user) {
        OperatorSession s(db, user);
        for (int r = 0; r < rounds; ++r) {
            // Only the first clerk books the receipt, and does so before the meeting point. An
            // EXPECT is used because an ASSERT would leave the lambda on failure, and the other
            // clerk would wait at the barrier without end.
            if (i == 0)
                EXPECT_EQ(s.call(QStringLiteral("spCK_InBillAudit"), {QStringLiteral("RK%1").arg(r), user, QString(), 1}),
                          QString());
            sync.arrive_and_wait();
            results[i][r] = s.call(QStringLiteral("spCK_OutBillAudit"),
                                   {(i == 0 ? QStringLiteral("A%1") : QStringLiteral("B%1")).arg(r), user, QString(), 1});
            sync.arrive_and_wait();
        }
    };
    std::thread a(clerk, 0, QStringLiteral("li"));
    std::thread b(clerk, 1, QStringLiteral("wang"));
    a.join();
    b.join();
    for (int r = 0; r < rounds; ++r) {
        SCOPED_TRACE(r);
        QStringList both{results[0][r], results[1][r]};
        // Which clerk wins is left open. Sorted, the empty result of the winner comes first, so
        // one comparison covers both outcomes.
        both.sort();
        EXPECT_EQ(both, (QStringList{QString(), QStringLiteral("proc")}));
        // The bills must agree with the return codes: exactly one of the two is marked as audited.
        EXPECT_NE(audited("Out", QStringLiteral("A%1").arg(r)), audited("Out", QStringLiteral("B%1").arg(r)));
    }
    // Six receipts and six successful stock-outs of 1 cancel out, and the row stays with 0.
    EXPECT_EQ(stockOf(QStringLiteral("W1"), QStringLiteral("M1")), ex("0"));
}

// A clerk who opened a bill before another audited it cannot save it: not
// the bill, not a line of it alone.
TEST_F(StockAudit, ABillAuditedMeanwhileIsNotSaved) {
    addBill("In", QStringLiteral("RK1"), QStringLiteral("W1"), {{"M1", "5"}});
    OperatorSession a(db, QStringLiteral("li"));
    OperatorSession b(db, QStringLiteral("wang"));
    // Clerk a reads the bill and its line before b audits it. The packets are not read again, so
    // all the changes below are built on the state from before the audit.
    const DataPacket bill = a.connection().open(QStringLiteral("CK.inBill"), {});
    const DataPacket lines = a.connection().open(QStringLiteral("CK.inBillLines"), {});
    ASSERT_EQ(bill.rows.size(), 1);
    ASSERT_EQ(lines.rows.size(), 1);
    ASSERT_EQ(b.call(QStringLiteral("spCK_InBillAudit"), {QStringLiteral("RK1"), QString(), QString(), 1}), QString());

    // Compares names without regard to case and gives -1 when there is none. The helpers use the
    // result directly as an index, so they must be given a field that exists.
    const auto fieldIndex = [](const DataPacket& p, const char* name) {
        for (int i = 0; i < p.fields.size(); ++i)
            if (p.fields[i].name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    // Builds an update of the packet's first row: the old values, the new values and a flag for
    // each field, of which only the changed one is set.
    const auto change = [&](const DataPacket& p, const char* field, const QVariant& value) {
        Row next = p.rows[0];
        QList<bool> changed(p.fields.size(), false);
        next[fieldIndex(p, field)] = value;
        changed[fieldIndex(p, field)] = true;
        return DeltaRow{RowState::Modified, p.rows[0], next, changed};
    };
    // A refusal can come back in the result or as an exception. Both are reduced to their message,
    // and an empty string means that the changes were saved.
    const auto outcome = [&](const Delta& d) {
        try {
            const ApplyResult r = a.connection().applyUpdates(QStringLiteral("CK.inBill"), d, 0);
            return r.ok() ? QString() : r.errors.first().message;
        } catch (const ServerError& e) {
            return e.message();
        }
    };
    Delta master{QStringLiteral("CK_InBillMaster"), bill.fields, {change(bill, "InBillDesc", QStringLiteral("改"))}, {}};
    EXPECT_TRUE(outcome(master).contains(QStringLiteral("已经审核"))) << outcome(master).toStdString();
    // The master part has no rows of its own, so a check made only when the bill itself is updated
    // would miss this change. The line has to lead to its bill.
    Delta onlyLine{QStringLiteral("CK_InBillMaster"), bill.fields, {}, {}};
    onlyLine.details << Delta{QStringLiteral("CK_InBillDetails"), lines.fields, {change(lines, "Quantity", 50)}, {}};
    EXPECT_TRUE(outcome(onlyLine).contains(QStringLiteral("已经审核"))) << outcome(onlyLine).toStdString();
    Delta newLine{QStringLiteral("CK_InBillMaster"), bill.fields, {}, {}};
    // A copy of the existing line keeps the bill number, so the new line belongs to the audited
    // RK1. RecNo is emptied because the row is new and must not carry the key of the line it was
    // copied from.
    Row added = lines.rows[0];
    added[fieldIndex(lines, "RecNo")] = QVariant();
    added[fieldIndex(lines, "MaterialNo")] = QStringLiteral("M2");
    newLine.details << Delta{QStringLiteral("CK_InBillDetails"), lines.fields,
                             {DeltaRow{RowState::Inserted, {}, added, {}}}, {}};
    EXPECT_TRUE(outcome(newLine).contains(QStringLiteral("已经审核"))) << outcome(newLine).toStdString();
    // Still the one line, and the stock is the 5 booked by the audit: neither the change to 50 nor
    // the new line got through.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CK_InBillDetails")).toInt(), 1);
    EXPECT_EQ(stockOf(QStringLiteral("W1"), QStringLiteral("M1")), ex("5"));
    // Unaudited again, the same line saves.
    ASSERT_EQ(b.call(QStringLiteral("spCK_InBillAudit"), {QStringLiteral("RK1"), QString(), QString(), 0}), QString());
    // This is the very delta that was refused above, with the same old values. It now passes, so
    // the refusal was due to the audit and not to the age of the data.
    EXPECT_EQ(outcome(onlyLine), QString());
}

} // namespace
} // namespace aq::test
