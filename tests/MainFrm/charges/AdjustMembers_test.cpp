// The members of the adjustment-record family beyond supplementary charges:
// bad debts, late-fee waivers, other-fee types and other charges, each end
// to end against the in-process server on both backends, and on PostgreSQL
// an unaudit racing the counter's collection of its row. Money invariants
// hold at the end of every money test.

#include "AdjustFixture.h"
#include "../WindowTestSupport.h"
#include "MainFrm/MainFrm.h"
#include "MainFrm/charges/AdjustWindows.h"
#include "MainFrm/charges/TCH_BadRecordFrm.h"
#include "MainFrm/charges/TCH_ForfeitFrm.h"
#include "MainFrm/charges/TCH_LFDeratesFrm.h"
#include "MainFrm/charges/TCH_OtherFrm.h"
#include "MainFrm/charges/TCH_WRQueryDlgFrm.h"
#include "platform/appserver/client/LocalConnection.h"
#include "platform/dataset/ClientDataSet.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QSpinBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QThread>
#include <memory>
#include <thread>

using namespace aq;
using test::Adjust;

namespace {

// Adds one insert helper for each further kind of document, each returning the document's RecNo.
// They write unaudited records directly, past the dialogs, so a test can also build documents on
// rows that are collected, held or of another company.
class AdjustMembers : public Adjust {
protected:
    // The document names the water-fee row through recNos but leaves it untouched. The kind given
    // as exec is what the audit later turns into the row's SettleKind.
    int addBad(const char* cust, const char* company, int recNos, int exec) {
        db.query(QStringLiteral("INSERT INTO CH_BadRecord (CustID, CustName, CompCode, RecNos, BadDesc, ExecType, "
                                "CreateDate, CreateUser, Audited) VALUES (:c, :n, :co, :r, '争议', :e, :d, 'admin', 0)"),
                 {{QStringLiteral("c"), QString::fromLatin1(cust)},
                  {QStringLiteral("n"), QStringLiteral("用户") + QString::fromLatin1(cust)},
                  {QStringLiteral("co"), QString::fromLatin1(company)},
                  {QStringLiteral("r"), recNos},
                  {QStringLiteral("e"), exec},
                  {QStringLiteral("d"), QDateTime(QDate(2026, 3, 2), QTime())}});
        return scalar(QStringLiteral("SELECT MAX(RecNo) FROM CH_BadRecord")).toInt();
    }
    // A waiver of a row: before-values as the row holds them, after-values given.
    int addWaiver(int row, const char* aw, const char* ap, int aDays, const QDate& aEnd) {
        // The before-values are copied from the row at this moment, so the order of calls matters:
        // changing the row afterwards makes the waiver stale. The row must exist, since otherwise
        // nothing is inserted and the number returned belongs to an older waiver or is 0.
        db.query(QStringLiteral("INSERT INTO CH_LFDerates (CustID, CompCode, RecNos, MeterNo, YearMonth, ThisDate, WRCode, "
                                "PRCode, WRTotail, PRTotail, bWRLFTotail, bPRLFTotail, bLFEndDate, bLFDays, aWRLFTotail, "
                                "aPRLFTotail, aLFEndDate, aLFDays, DerateDesc, CreateDate, CreateUser, Audited) "
                                "SELECT CustID, CompCode, RecNo, MeterNo, YearMonth, ThisDate, WRCode, PRCode, WRTotail, "
                                "PRTotail, WRLFTotail, PRLFTotail, LFDate, LFDays, :aw, :ap, :ae, :ad, '困难户', :d, "
                                "'admin', 0 FROM RE_DATA WHERE RecNo = :r"),
                 {{QStringLiteral("aw"), test::money(aw)},
                  {QStringLiteral("ap"), test::money(ap)},
                  {QStringLiteral("ae"), aEnd.startOfDay()},
                  {QStringLiteral("ad"), aDays},
                  {QStringLiteral("d"), QDateTime(QDate(2026, 3, 2), QTime())},
                  {QStringLiteral("r"), row}});
        return scalar(QStringLiteral("SELECT MAX(RecNo) FROM CH_LFDerates")).toInt();
    }
    // An other charge refers to no water-fee row. It carries its own Audited, Charged and amount,
    // so its audit changes the state of this record itself.
    int addOther(const char* cust, const char* company, const char* amount) {
        db.query(QStringLiteral("INSERT INTO CH_Other (MeterNo, CustID, CustName, YearMonth, TypeCode, TypeName, Totail, "
                                "CreateDate, CreateUser, Audited, Charged, CompCode) VALUES (:m, :c, :n, 202603, 'T1', "
                                "'开户费', :a, :d, 'admin', 0, 0, :co)"),
                 {{QStringLiteral("m"), QString::fromLatin1(cust) + QStringLiteral("-01")},
                  {QStringLiteral("c"), QString::fromLatin1(cust)},
                  {QStringLiteral("n"), QStringLiteral("用户") + QString::fromLatin1(cust)},
                  {QStringLiteral("a"), test::money(amount)},
                  {QStringLiteral("d"), QDateTime(QDate(2026, 3, 2), QTime())},
                  {QStringLiteral("co"), QString::fromLatin1(company)}});
        return scalar(QStringLiteral("SELECT MAX(RecNo) FROM CH_Other")).toInt();
    }
    // The rows CH_QueryDATA lists for the customer (the arrears picker).
    QList<int> arrears(const char* cust) {
        QList<int> out;
        // The first column of the result is read as the RecNo, so this depends on the column order
        // of the procedure.
        const CallResult r = dm->connection().callProcedure(QStringLiteral("CH_QueryDATA"), {QString::fromLatin1(cust)});
        for (const Row& row : r.data.rows)
            out << row.value(0).toInt();
        return out;
    }
    template <class W> std::unique_ptr<W> list() {
        // The period is set before the window is constructed, so that it is already in place for
        // anything the window reads while opening. The returned pointer owns the window, which
        // must go before the fixture's data module does.
        vars.CurrPeriod = 202603;
        return std::unique_ptr<W>(show(new W(*dm, msg)));
    }
};

} // namespace

// ---------------------------------------------------------------- bad debts

TEST_F(AdjustMembers, ABadDebtSettlesWithoutMoneyAndUnauditBringsTheRowBack) {
    // Both kinds go through the same cycle. Each pass makes a fresh row and document, so nothing
    // rests on the previous pass except that its row is open again.
    for (const int exec : {0, 1}) {
        SCOPED_TRACE(exec);
        const int row = addRow("C1", "00", "80");
        // The snapshot is taken before the audit and compared after the unaudit, which shows that
        // no column keeps a trace of the settlement.
        const QStringList before = rowValues(row);
        const int doc = addBad("C1", "00", row, exec);
        ASSERT_EQ(call("spCH_BadRecord", doc, 1).toStdString(), "");
        EXPECT_EQ(intOf("RE_DATA", "Charged", row), 1);
        // The kind is stored shifted by one: document kind 0 gives 1, and kind 1 gives 2.
        EXPECT_EQ(intOf("RE_DATA", "SettleKind", row), exec + 1);
        // The row is marked as charged although no collection was recorded. Counting the whole
        // table works because the first real collection of this test comes after the loop.
        EXPECT_EQ(count("SELECT COUNT(*) FROM TM_Details"), 0); // no charge
        EXPECT_FALSE(arrears("C1").contains(row));
        // The counter cannot collect it.
        EXPECT_TRUE(collect("C1", QString::number(row), "80").contains(QStringLiteral("部分欠费已被收取")));
        expectInvariants();
        // A repeated audit must be refused and not applied twice. The unaudit that follows then
        // still finds the document in its audited state.
        EXPECT_TRUE(call("spCH_BadRecord", doc, 1).contains(QStringLiteral("已经审核")));
        ASSERT_EQ(call("spCH_BadRecord", doc, 0).toStdString(), "");
        EXPECT_EQ(rowValues(row), before);
        EXPECT_TRUE(arrears("C1").contains(row));
        expectInvariants();
    }
    // A collected or held row is not settled again.
    const int collected = addRow("C2", "00", "10");
    // The row is really collected before the document is audited, and 10 is its exact due, as it
    // has no sewage or late fees.
    ASSERT_EQ(collect("C2", QString::number(collected), "10").toStdString(), "");
    EXPECT_TRUE(call("spCH_BadRecord", addBad("C2", "00", collected, 1), 1).contains(QStringLiteral("已经收费")));
    // The held row belongs to C1, because hold writes its bank entry for that customer.
    const int held = addRow("C1", "00", "10");
    hold(held);
    EXPECT_TRUE(call("spCH_BadRecord", addBad("C1", "00", held, 1), 1).contains(QStringLiteral("锁定")));
    expectInvariants();
}

// Covers which companies a list shows, the search by customer number and the deletion of ticked
// records. Three documents serve it: two of the session's company and one of company 01.
TEST_F(AdjustMembers, TheBadDebtListSearchesByExactNumberAndDeletesRowByRow) {
    const int r1 = addRow("C1", "00", "80");
    const int b1 = addBad("C1", "00", r1, 1);
    const int b2 = addBad("C2", "00", addRow("C2", "00", "10"), 1);
    const int b3 = addBad("C3", "01", addRow("C3", "01", "10"), 1);
    auto w = list<TCH_BadRecordFrm>();
    EXPECT_EQ(w->Label1->text(), QStringLiteral("用户编号"));
    // The list opens with the session company's records alone; b3 is absent until another tree
    // node is chosen below.
    EXPECT_EQ(listed(*w->cdsDetail), (QList<int>{b1, b2}));
    // The view brings the row's amounts.
    ASSERT_TRUE(w->cdsDetail->locate(QStringLiteral("RecNo"), {b1}));
    // The amount is not stored in the bad-debt record. It comes from the water-fee row the record
    // points to, here the 80 given to addRow.
    EXPECT_EQ(w->cdsDetail->fieldByName(QStringLiteral("WRTotail")).value().value<Decimal>(), Decimal::fromString(u"80"));
    // "C" is the beginning of each customer number in the fixture, so a search by prefix or by
    // part would have listed records here.
    w->dxEdit1->setText(QStringLiteral("C"));
    w->ActFastExecute();
    EXPECT_TRUE(listed(*w->cdsDetail).isEmpty()); // a part of the number finds nothing
    w->dxEdit1->setText(QStringLiteral("C1"));
    w->ActFastExecute();
    EXPECT_EQ(listed(*w->cdsDetail), (QList<int>{b1}));
    // Delete: the audited record stays, the other unaudited one goes, logged.
    ASSERT_EQ(call("spCH_BadRecord", b1, 1).toStdString(), "");
    // The search text has to be cleared, or the wider node would still be narrowed to C1.
    w->dxEdit1->clear();
    // The click handler is called directly, so the master data set must be moved to the wanted
    // node first. Node 1 brings in the records of company 01 as well.
    ASSERT_TRUE(w->cdsMaster->locate(QStringLiteral("id"), {1}));
    w->dxDBTreeMasterClick();
    EXPECT_EQ(listed(*w->cdsDetail), (QList<int>{b1, b2, b3}));
    tick(*w->cdsDetail, {b1, b2, b3});
    // The confirmation is asked inside actDelExecute, so the answer has to be queued beforehand.
    msg.queueAnswer(MsgAnswer::Ok);
    w->actDelExecute();
    // Of the three ticked records two remain: b1, which is audited, and b3, which belongs to
    // another company.
    EXPECT_EQ(count("SELECT COUNT(*) FROM CH_BadRecord"), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CH_BadRecord WHERE RecNo = :r"), {{QStringLiteral("r"), b2}}).toInt(), 0);
    EXPECT_EQ(logs(QStringLiteral("删除[呆帐处理记录] 用户编号:C2")), 1);
    // The count over the open pattern shows that the records which stayed left no deletion entry
    // either.
    EXPECT_EQ(logs(QStringLiteral("删除[%")), 1);
    expectInvariants();
}

// Follows a new bad-debt record from the customer number to the saved document, with the choice of
// the water-fee row left out until the save demands it.
TEST_F(AdjustMembers, TheBadDebtDialogOpensThePickerWhenSavedWithoutARow) {
    const int row = addRow("C1", "00", "80");
    TCH_BadRecordDlgFrm dlg(*dm, msg);
    dlg.EditMode = QStringLiteral("A");
    show(&dlg);
    // The preselected kind is 1, which the query at the end finds in the saved record without the
    // test having chosen it.
    EXPECT_EQ(dlg.cbExecType->currentIndex(), 1);
    dlg.edCustID->setText(QStringLiteral("C3"));
    // Setting the text does not look the customer up; the handler of the key does. A customer of
    // another company is answered with a message, and the dialog can go on with the next number.
    dlg.CustKeyPress();
    EXPECT_TRUE(msg.sawText(QStringLiteral("用户编号为：C3的用户不是本公司的，您没有权限编辑,请核对后重新输入!")));
    dlg.edCustID->setText(QStringLiteral("C1"));
    dlg.CustKeyPress();
    EXPECT_EQ(dlg.FDataSet->fieldByName(QStringLiteral("CustName")).asString(), QStringLiteral("用户C1"));
    dlg.edDesc->setText(QStringLiteral("用户失联"));
    // The box is cleared so that a successful save ends the dialog, which the check for Accepted
    // below needs.
    dlg.CheckBox1->setChecked(false);
    int pickers = 0;
    // The handler must be in place before the save, because the picker opens while actPostExecute
    // is still running. It confirms without ticking a row, and the customer's single open row is
    // taken.
    onDialogs([&](QDialog& d) {
        if (auto* picker = qobject_cast<TCH_WRQueryDlgFrm*>(&d)) {
            ++pickers;
            picker->BitBtn1Click();
        }
    });
    // One call covers the whole path: the message about the missing row, the picker and then the
    // save. The counter shows that the picker was not opened a second time.
    dlg.actPostExecute();
    EXPECT_TRUE(msg.sawText(QStringLiteral("请选择要作呆账处理的水费记录!")));
    EXPECT_EQ(pickers, 1);
    ASSERT_EQ(dlg.result(), QDialog::Accepted) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT RecNos FROM CH_BadRecord WHERE CustID = 'C1' AND ExecType = 1")).toInt(), row);
}

// ---------------------------------------------------------------- late-fee waivers

TEST_F(AdjustMembers, AWaiverWritesItsAfterValuesWhileTheRowHoldsTheBeforeValues) {
    // The row totals 148.4: water 100, sewage 40 and late fees of 6 and 2.4. Its later states are
    // all measured against this one.
    const int row = addRow("C1", "00", "100", "40", "6", "2.4", 12);
    const QStringList before = rowValues(row);
    const int doc = addWaiver(row, "3", "0", 5, QDate(2026, 3, 6));
    ASSERT_EQ(call("spCH_LFDerates", doc, 1).toStdString(), "");
    EXPECT_EQ(amount("RE_DATA", "WRLFTotail", row), QStringLiteral("3"));
    EXPECT_EQ(amount("RE_DATA", "PRLFTotail", row), QStringLiteral("0"));
    EXPECT_EQ(intOf("RE_DATA", "LFDays", row), 5);
    // The total follows the waived fees: 100 + 40 + 3 + 0 = 143.
    EXPECT_EQ(amount("RE_DATA", "SumTotail", row), QStringLiteral("143"));
    expectInvariants();
    // A month close stamps the audited waiver: it stays.
    db.query(QStringLiteral("UPDATE CH_LFDerates SET iYearMonth = 202603 WHERE RecNo = :r"), {{QStringLiteral("r"), doc}});
    // The refusal must leave the waiver audited, since the unaudit after the stamp is removed is
    // expected to succeed.
    EXPECT_TRUE(call("spCH_LFDerates", doc, 0).contains(QStringLiteral("已月结")));
    // Zero stands for a waiver that no month close has taken in, so the same unaudit is accepted
    // now.
    db.query(QStringLiteral("UPDATE CH_LFDerates SET iYearMonth = 0 WHERE RecNo = :r"), {{QStringLiteral("r"), doc}});
    ASSERT_EQ(call("spCH_LFDerates", doc, 0).toStdString(), "");
    EXPECT_EQ(rowValues(row), before);
    expectInvariants();

    // A waiver whose before-values no longer hold, one that raises a fee,
    // and one on a collected row are refused and change nothing.
    const int stale = addWaiver(row, "1", "1", 1, QDate(2026, 3, 2));
    // The late fee moves from 6 to 7 after the waiver copied it. The total is raised with it, 100
    // + 40 + 7 + 2.4 = 149.4, so that the row stays consistent and the stale before-value is the
    // reason for the refusal.
    db.query(QStringLiteral("UPDATE RE_DATA SET WRLFTotail = 7, SumTotail = 149.4 WHERE RecNo = :r"), {{QStringLiteral("r"), row}});
    EXPECT_TRUE(call("spCH_LFDerates", stale, 1).contains(QStringLiteral("滞纳金已经变化")));
    // This waiver is made after the change, so its before-values of 7 and 2.4 still hold. What is
    // wrong with it is the raise of the water late fee from 7 to 8.
    const int raising = addWaiver(row, "8", "0", 5, QDate(2026, 3, 6));
    EXPECT_TRUE(call("spCH_LFDerates", raising, 1).contains(QStringLiteral("不能大于减免前")));
    const int paid = addRow("C2", "00", "50", "0", "2", "0", 12);
    // The waiver is written while the row is still open and the collection follows, so the audit
    // meets a row that was collected in between. The amount due is 50 + 2 = 52.
    const int paidDoc = addWaiver(paid, "0", "0", 0, QDate(2026, 3, 1));
    ASSERT_EQ(collect("C2", QString::number(paid), "52").toStdString(), "");
    EXPECT_TRUE(call("spCH_LFDerates", paidDoc, 1).contains(QStringLiteral("已经收费")));
    EXPECT_EQ(amount("RE_DATA", "WRLFTotail", paid), QStringLiteral("2"));
    // The first waiver was unaudited above, so a count of zero covers all four documents of the
    // test.
    EXPECT_EQ(count("SELECT COUNT(*) FROM CH_LFDerates WHERE Audited = 1"), 0);
    expectInvariants();
}

// Leads a waiver through picking, recomputing and saving, and then audits the saved document, so
// the dialog's values are also tested against the server's own checks.
TEST_F(AdjustMembers, TheWaiverDialogTakesRowsWithLateDaysAndRecomputes) {
    const int late = addRow("C1", "00", "100", "40", "6", "2.4", 12);
    // This row has no late days and therefore nothing to waive. It is there for the picker to
    // offer and for the dialog to leave out.
    const int onTime = addRow("C1", "00", "50");
    TCH_LFDeratesDlgFrm dlg(*dm, msg);
    dlg.EditMode = QStringLiteral("A");
    show(&dlg);
    // Without a customer number there are no rows to offer, so the dialog asks for the number
    // instead of showing the picker.
    dlg.PickClick();
    EXPECT_TRUE(msg.sawText(QStringLiteral("请先输入用户编号!")));
    dlg.edCustID->setText(QStringLiteral("C1"));
    // Both rows ticked in the picker: only the one with late days is taken.
    onDialogs([](QDialog& d) {
        if (auto* picker = qobject_cast<TCH_WRQueryDlgFrm*>(&d)) {
            // The handler stays installed for the second pick as well, so both picks tick the same
            // rows.
            const int sel = picker->cdsDetail->fieldIndex(QStringLiteral("Selected"));
            for (int r = 0; r < picker->cdsDetail->recordCount(); ++r)
                picker->cdsDetail->setValueAt(r, sel, true);
            picker->BitBtn1Click();
        }
    });
    dlg.PickClick();
    ASSERT_EQ(dlg.rowCount(), 1);
    EXPECT_EQ(dlg.FDataSet->fieldByName(QStringLiteral("RecNos")).value().toInt(), late);
    EXPECT_EQ(dlg.FDataSet->fieldByName(QStringLiteral("bLFDays")).value().toInt(), 12);
    // The after-values start as a copy of the before-values; until they are recomputed or edited,
    // the waiver changes nothing.
    EXPECT_EQ(dlg.FDataSet->fieldByName(QStringLiteral("aLFDays")).value().toInt(), 12);
    EXPECT_EQ(dlg.edWRLF->text(), QStringLiteral("6"));
    // Picking the same row again updates it instead of adding one.
    dlg.PickClick();
    // A second entry for the same row would lead to two waivers with equal before-values, of which
    // the second could no longer be audited after the first had changed the row.
    EXPECT_EQ(dlg.rowCount(), 1);
    // Recompute up to 2026-03-06: five late days from the day after reading,
    // at half a percent a day of 100 and of 40.
    dlg.edEndDate->setDate(QDate(2026, 3, 6));
    dlg.CalcClick();
    // The row was read on 1 March, so the late days are 2 to 6 March, five in number. Water gives
    // 100 × 0.5% × 5 = 2.5 and sewage 40 × 0.5% × 5 = 1.
    EXPECT_EQ(dlg.FDataSet->fieldByName(QStringLiteral("aLFDays")).value().toInt(), 5);
    EXPECT_EQ(dlg.FDataSet->fieldByName(QStringLiteral("aWRLFTotail")).value().value<Decimal>(), Decimal::fromString(u"2.5"));
    EXPECT_EQ(dlg.FDataSet->fieldByName(QStringLiteral("aPRLFTotail")).value().value<Decimal>(), Decimal::fromString(u"1"));
    dlg.CheckBox1->setChecked(false);
    // The refused save must keep the dialog and its values, because the same dialog is saved again
    // once a reason is entered.
    dlg.actPostExecute(); // no reason yet
    EXPECT_TRUE(msg.sawText(QStringLiteral("减免原因不能为空，请重新输入。")));
    dlg.edDesc->setText(QStringLiteral("困难户"));
    dlg.actPostExecute();
    ASSERT_EQ(dlg.result(), QDialog::Accepted) << msg.texts().join(u'|').toStdString();
    // Two picks and two attempts to save have left exactly one document.
    EXPECT_EQ(count("SELECT COUNT(*) FROM CH_LFDerates"), 1);
    const int doc = scalar(QStringLiteral("SELECT RecNo FROM CH_LFDerates")).toInt();
    EXPECT_EQ(intOf("CH_LFDerates", "RecNos", doc), late);
    Q_UNUSED(onTime);
    // The audit compares the before-values the dialog stored with the row, so its success shows
    // that they were taken over correctly.
    ASSERT_EQ(call("spCH_LFDerates", doc, 1).toStdString(), "");
    EXPECT_EQ(amount("RE_DATA", "WRLFTotail", late), QStringLiteral("2.5"));
    // Water 100, sewage 40 and the recomputed fees of 2.5 and 1 add up to 143.5.
    EXPECT_EQ(amount("RE_DATA", "SumTotail", late), QStringLiteral("143.5"));
    expectInvariants();
}

// ---------------------------------------------------------------- other charges

TEST_F(AdjustMembers, OtherChargesAreAuditedPerOwnRowAndTheirStateIsTheServers) {
    // Takes other charges through the window, through a data set of its own and through the
    // procedure. The rules on company and state have to hold on each of these ways.
    const int o1 = addOther("C1", "00", "30");
    const int o2 = addOther("C2", "00", "20");
    const int o3 = addOther("C3", "01", "10");
    auto w = list<TCH_OtherFrm>();
    EXPECT_EQ(w->Label1->text(), QStringLiteral("用户编号"));
    EXPECT_EQ(listed(*w->cdsDetail), (QList<int>{o1, o2})); // the session company's only
    ASSERT_TRUE(w->cdsMaster->locate(QStringLiteral("id"), {1}));
    // Node 1 puts the charge of company 01 in the list, so that it can be ticked at all.
    w->dxDBTreeMasterClick();
    tick(*w->cdsDetail, {o1, o2, o3});
    // One action handles the ticked rows one by one: the two of the own company are audited and
    // logged, while o3 is passed over without stopping the others.
    w->actAuditExecute();
    EXPECT_EQ(count("SELECT COUNT(*) FROM CH_Other WHERE Audited = 1"), 2);
    EXPECT_EQ(intOf("CH_Other", "Audited", o3), 0);
    EXPECT_EQ(logs(QStringLiteral("审核[其它费用管理] 用户编号:%")), 2);
    // Audited: the counter's lookup offers them.
    EXPECT_TRUE(dm->connection().callFunction(QStringLiteral("CH_GetHaveOther"), {QStringLiteral("C1")}).toBool());
    // The charge of C3 exists but was not audited, so the counter is not told of it.
    EXPECT_FALSE(dm->connection().callFunction(QStringLiteral("CH_GetHaveOther"), {QStringLiteral("C3")}).toBool());
    expectInvariants();

    // An apply never writes the state or an audited amount.
    ClientDataSet ds;
    // A separate data set goes past the window's own checks, so a refusal here comes from the
    // apply itself.
    ds.setConnection(&dm->connection());
    ds.setStatement(QStringLiteral("CH.other"));
    ds.setWhere(Condition::eq(QStringLiteral("RecNo"), o1));
    ds.open();
    // The data set has to be made writable on the client before the edit; this grants nothing on
    // the server.
    ds.setReadOnly(false);
    ds.edit();
    // o1 was audited above with 30, so this tries to change an amount that is already receivable.
    ds.fieldByName(QStringLiteral("Totail")).setValue(QVariant::fromValue(Decimal::fromString(u"1")));
    ds.post();
    QStringList refusals;
    // The handler collects the message and cancels the change, so the refusal is reported through
    // the return value of applyUpdates as one error.
    ds.setReconcileHandler([&](const ClientDataSet::ReconcileInfo& info, Row&) {
        refusals << info.message;
        return ClientDataSet::ReconcileAction::Cancel;
    });
    EXPECT_EQ(ds.applyUpdates(-1), 1);
    // The data set is closed before its condition changes, so the next open fetches o3 instead of
    // going on with o1.
    ds.close();
    ds.setWhere(Condition::eq(QStringLiteral("RecNo"), o3));
    ds.open();
    ds.setReadOnly(false);
    ds.edit();
    ds.fieldByName(QStringLiteral("Charged")).setValue(1);
    ds.post();
    // The refusal of this edit may arrive as an error count or as an exception, and the test
    // accepts either. What counts is that the stored values below are unchanged.
    bool refused = false;
    try {
        refused = ds.applyUpdates(-1) > 0;
    } catch (const ServerError&) {
        refused = true;
    }
    EXPECT_TRUE(refused);
    EXPECT_EQ(amount("CH_Other", "Totail", o1), QStringLiteral("30"));
    EXPECT_EQ(intOf("CH_Other", "Charged", o3), 0);

    // Editing another company's ticked charge is refused by name.
    tick(*w->cdsDetail, {o3});
    // Earlier messages are dropped, so the text found below must come from this edit.
    msg.clear();
    w->actEditExecute();
    EXPECT_TRUE(msg.sawText(QStringLiteral("用户编号为：C3 的用户不是本公司的，您无权操作,请核对!")))
        << msg.texts().join(u'|').toStdString();

    // Unaudit: refused while held, accepted otherwise.
    run("INSERT INTO BK_History (CompCode, CustID, Succeed, HoldRef) VALUES ('00', 'C2', '0', 'H2')");
    // The hold is set on the other charge itself, with its own open bank entry H2. The fixture's
    // hold would mark a water-fee row of C1 instead.
    db.query(QStringLiteral("UPDATE CH_Other SET HoldRef = 'H2' WHERE RecNo = :r"), {{QStringLiteral("r"), o2}});
    EXPECT_TRUE(call("spCH_Other", o2, 0).contains(QStringLiteral("锁定")));
    // o1 is audited, not collected and not held, so nothing stands in the way of taking its audit
    // back.
    ASSERT_EQ(call("spCH_Other", o1, 0).toStdString(), "");
    EXPECT_EQ(intOf("CH_Other", "Audited", o1), 0);
    // The kind in front of the message is checked, not the wording: the procedure refuses the
    // charge of company 01 for lack of rights, even when called without the window.
    EXPECT_TRUE(call("spCH_Other", o3, 1).startsWith(QStringLiteral("auth:")));
    expectInvariants();
}

// The audit of an other charge and its unaudit are in the money log, as
// every other audit is: what became receivable at the counter, and when.
TEST_F(AdjustMembers, AnOtherChargesAuditIsInTheMoneyLog) {
    const int o1 = addOther("C1", "00", "30");
    ASSERT_EQ(call("spCH_Other", o1, 1).toStdString(), "");
    ASSERT_EQ(call("spCH_Other", o1, 0).toStdString(), "");
    // Ordering by LogID gives the entries in the order they were written, so the audit is at index
    // 0 and its undoing at index 1.
    const auto logged = db.query(QStringLiteral("SELECT Action, CustID, Amount, Detail FROM TM_MoneyLog "
                                                "WHERE Detail LIKE 'CH_Other %' ORDER BY LogID"));
    // This has to be an assertion, because the lines below index both entries.
    ASSERT_EQ(logged.size(), 2);
    EXPECT_EQ(logged[0][0].toString(), QStringLiteral("other"));
    EXPECT_EQ(logged[1][0].toString(), QStringLiteral("other-undo"));
    // The value is trimmed because a column of fixed width may return it padded with blanks.
    EXPECT_EQ(logged[0][1].toString().trimmed(), QStringLiteral("C1"));
    EXPECT_EQ(test::exactText(logged[0][2]), QStringLiteral("30"));
    // The colon belongs to the expected text: without it, record 1 would also accept an entry of
    // record 12.
    EXPECT_TRUE(logged[0][3].toString().startsWith(QStringLiteral("CH_Other %1:").arg(o1)));
    expectInvariants();
}

// The two types differ in default amount and in the system flag. The first part uses the flag for
// a refused deletion, the second the amounts for filling in a new charge.
TEST_F(AdjustMembers, FeeTypesAndTheOtherChargeDialog) {
    run("INSERT INTO CH_Type (TypeCode, TypeName, DeTotail, TypeDesc, IsSystem) VALUES ('T1', '开户费', 50, '', 1)");
    run("INSERT INTO CH_Type (TypeCode, TypeName, DeTotail, TypeDesc, IsSystem) VALUES ('T2', '移表费', 120, '', 0)");
    {
        // The inner block destroys the type window before the charge dialog opens, so the two are
        // never open together.
        auto types = std::unique_ptr<TCH_TypeFrm>(show(new TCH_TypeFrm(*dm, msg)));
        ASSERT_EQ(types->cdsDetail->recordCount(), 2);
        ASSERT_TRUE(types->cdsDetail->locate(QStringLiteral("TypeCode"), {QStringLiteral("T1")}));
        types->actDelExecute();
        EXPECT_TRUE(msg.sawText(QStringLiteral(" 此费用是系统设定的项目，不能删除!!")));
        // One message in total means that the refusal came before any confirmation; no answer was
        // queued for one.
        EXPECT_EQ(msg.shown().size(), 1); // no question was asked
        EXPECT_EQ(count("SELECT COUNT(*) FROM CH_Type"), 2);
    }
    TCH_OtherDlgFrm dlg(*dm, msg);
    dlg.EditMode = QStringLiteral("A");
    show(&dlg);
    EXPECT_EQ(dlg.edYearMonth->maximum(), 209912);
    EXPECT_EQ(dlg.edYearMonth->value(), 202603);
    EXPECT_EQ(dlg.FDataSet->fieldByName(QStringLiteral("TypeCode")).asString().trimmed(), QStringLiteral("T1"));
    // The first type is preselected and brings its default amount of 50 with it.
    EXPECT_EQ(dlg.edTotail->text(), QStringLiteral("50"));
    dlg.cbType->setCurrentIndex(1);
    // Changing the index in code is followed by the handler explicitly, which is what replaces the
    // amount with 120.
    dlg.TypeChosen();
    EXPECT_EQ(dlg.edTotail->text(), QStringLiteral("120"));
    // The amount is typed over after the type was chosen, because choosing a type resets it. The
    // saved record must hold 99.5 and not the default.
    dlg.edTotail->setText(QStringLiteral("99.5"));
    dlg.edMeterNo->setText(QStringLiteral("C3-01"));
    dlg.MeterKeyPress();
    EXPECT_TRUE(msg.sawText(QStringLiteral("水表编号为：C3-01的用户不是本公司的，您没有权限编辑,请核对后重新输入!")));
    // A refused meter must not leave its customer in the record, or a later save could book the
    // charge to another company's customer.
    EXPECT_TRUE(dlg.FDataSet->fieldByName(QStringLiteral("CustID")).asString().isEmpty());
    dlg.edMeterNo->setText(QStringLiteral("C1-01"));
    dlg.MeterKeyPress();
    // The highest month the field allows is used, so the upper limit is shown to be accepted by
    // the save as well.
    dlg.edYearMonth->setValue(209912);
    dlg.actPostExecute(); // 保存并新增 is ticked: the next charge keeps the type chosen last
    EXPECT_EQ(count("SELECT COUNT(*) FROM CH_Other WHERE CustID = 'C1' AND TypeCode = 'T2' AND YearMonth = 209912 "
                    "AND Audited = 0 AND Charged = 0 AND CompCode = '00'"),
              1)
        << msg.texts().join(u'|').toStdString();
    // The charge just saved has the highest RecNo, so this reads its stored amount.
    EXPECT_EQ(amount("CH_Other", "Totail", scalar(QStringLiteral("SELECT MAX(RecNo) FROM CH_Other")).toInt()),
              QStringLiteral("99.5"));
    EXPECT_EQ(dlg.FDataSet->fieldByName(QStringLiteral("TypeCode")).asString().trimmed(), QStringLiteral("T2"));
    // The fresh record takes the type's default of 120 again; the 99.5 typed for the previous
    // charge is not carried over.
    EXPECT_EQ(dlg.edTotail->text(), QStringLiteral("120"));
}

// ---------------------------------------------------------------- PostgreSQL race

TEST_F(AdjustMembers, AnUnauditRacingACollectionNeverLeavesACollectedRowWithRestoredAmounts) {
    // The test needs a second session to wait on a row lock while a third one holds it.
    if (!db.testDb().isPostgres())
        GTEST_SKIP() << "two writers at once need PostgreSQL";
    // The racers log in as two different operators, each with a session of its own.
    addOperator("li");
    addOperator("wang");
    // Which side wins is not fixed, so the checks below accept both outcomes and each round starts
    // with a new row and document.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const int row = addRow("C1", "00", "100");
        const int doc = addForfeit("C1", "00", row, "10");
        // The audit raises the due from 100 to 110. The unaudit would bring it back to 100, while
        // the collection below pays 110.
        ASSERT_EQ(call("spCH_Forfeit", doc, 1).toStdString(), "");
        // Both wait on the customer's lock, then race.
        QSqlDatabase hold = db.testDb().db();
        // The open transaction keeps the customer's record locked, so both racers get as far as
        // that lock and stop there.
        ASSERT_TRUE(hold.transaction());
        QSqlQuery(hold).exec(QStringLiteral("SELECT Advance FROM CM_Files WHERE CustID = 'C1' FOR UPDATE"));
        QString unaudit, posted;
        // The parameters are captured by value, because the thread goes on after this lambda has
        // returned. Each thread writes its own result string, which is read only after the join.
        const auto racer = [&](const char* user, QString* out, std::function<void(ProviderConnection&)> work) {
            return std::thread([&, user, out, work] {
                try {
                    // The connection is created inside the thread that uses it, since a Qt
                    // database connection may not be shared between threads.
                    LocalConnection c(db.testDb().location());
                    const QString login = test::TestDb::login(c, QString::fromLatin1(user), test::kUserPassword);
                    if (login != QLatin1String("0")) {
                        *out = QStringLiteral("!login ") + login;
                        return;
                    }
                    // A result of "ok" means that the procedure returned; a leading "!" marks a
                    // failed login or an exception, whose text follows. An exception that left the
                    // thread function would end the whole process.
                    work(c);
                    *out = QStringLiteral("ok");
                } catch (const std::exception& e) {
                    *out = QStringLiteral("!") + QString::fromUtf8(e.what());
                }
            });
        };
        std::thread a = racer("li", &unaudit, [&](ProviderConnection& c) {
            c.callProcedure(QStringLiteral("spCH_Forfeit"), {doc, QString(), QString(), 0});
        });
        std::thread b = racer("wang", &posted, [&](ProviderConnection& c) {
            // In contrast to the fixture's collect, two more values are passed: a text that
            // differs per round and the due of 110 that the collection expects. If the unaudit
            // came first, the due is 100 and the collection must be refused.
            c.callProcedure(QStringLiteral("TM_RemitDATA"),
                            {QString(), QString(), QStringLiteral("C1"), QString::number(row), QStringLiteral("110"), 0,
                             QVariant(), QStringLiteral("001"), QString(), QString(),
                             QStringLiteral("adj-race-%1").arg(round), QStringLiteral("110")});
        });
        // The lock is released only when two sessions are seen waiting. Released earlier, one
        // racer could finish before the other had started, and nothing would be raced.
        test::waitForLockWaiters(db.testDb(), 2);
        hold.commit();
        // Both threads must have ended before the database and the two result strings are read.
        a.join();
        b.join();
        // The stored state decides which outcome is checked, not the racers' own reports.
        const bool charged = intOf("RE_DATA", "Charged", row) == 1;
        const bool audited = intOf("CH_Forfeit", "Audited", doc) == 1;
        if (charged) {
            // The collection won: the forfeit stays audited, its amount collected.
            EXPECT_TRUE(audited) << unaudit.toStdString();
            // The full 110 was collected, so the supplementary 10 must still be in the total. A
            // total of 100 here would be the mixed state the test is named for.
            EXPECT_EQ(amount("RE_DATA", "SumTotail", row), QStringLiteral("110"));
        } else {
            // The unaudit won: the collection expecting the audited due was refused.
            EXPECT_FALSE(audited) << unaudit.toStdString() << " / " << posted.toStdString();
            EXPECT_TRUE(posted.startsWith(u'!')) << posted.toStdString();
            EXPECT_EQ(amount("RE_DATA", "SumTotail", row), QStringLiteral("100"));
        }
        // At least one side must succeed; otherwise two refusals, as from a deadlock or a failed
        // login, would pass as a valid outcome.
        EXPECT_TRUE(unaudit == QLatin1String("ok") || posted == QLatin1String("ok"));
        expectInvariants();
        // A row left open by a winning unaudit would otherwise still be an issued arrear of C1 in
        // the next round.
        db.query(QStringLiteral("UPDATE RE_DATA SET Audited = 2 WHERE Charged = 0")); // out of the next round
    }
}

// Logs in through the real main window and opens each adjustment window by its action name, which
// checks the registration and not the windows' contents.
TEST_F(AdjustMembers, TheMainWindowOpensTheAdjustmentWindowsThroughTheirActions) {
    addOperator("li");
    QTemporaryDir frameDir;
    CommonVar frameVars;
    // The frame gets its own variables and a temporary folder, so nothing it may write there
    // outlives the test. The folder is declared first and is therefore removed after the frame is
    // gone.
    frameVars.AppPath = frameDir.path() + u'/';
    frameVars.ClientVersion = QStringLiteral("01.00.00.00");
    ScriptedMessageSeam frameMsg;
    // The answer must be prepared before FormCreate, since the login prompt is raised inside it.
    test::answerLoginPrompt(frameMsg, QStringLiteral("li"), test::kUserPassword);
    TMainFrm frame(frameVars, frameMsg, db.factory());
    // An empty hook takes the place of the terminate step, so that the frame cannot end the test
    // program.
    frame.setTerminateHook([] {});
    ASSERT_TRUE(frame.FormCreate(nullptr)) << frameMsg.texts().join(u'|').toStdString();
    frame.show();
    QCoreApplication::processEvents();
    // The windows have to be registered before their actions are executed below.
    registerAdjustWindows(frame);
    // Each entry holds the action, the window's object name, its tag and its caption.
    const std::tuple<const char*, const char*, int, const char*> actions[] = {
        {"CH_Forfeit", "CH_ForfeitFrm", 4011, "补缴减免水费处理"}, {"CH_LF", "CH_LFDeratesFrm", 4012, "滞纳金减免"},
        {"CH_OtherType", "CH_TypeFrm", 4015, "其它费用类型"},    {"CH_OtherMng", "CH_OtherFrm", 4016, "其它费用管理"},
        {"CH_BadMng", "CH_BadRecordFrm", 4017, "呆帐处理记录"}};
    for (const auto& [action, name, tag, caption] : actions) {
        SCOPED_TRACE(action);
        // Cleared in each pass, so that a failure prints the messages of this action alone.
        frameMsg.clear();
        frame.ExecActionByName(QString::fromLatin1(action));
        QDialog* found = nullptr;
        // The window is looked up by object name and not taken as the active one, since the loop
        // does not close the windows of earlier passes.
        for (QMdiSubWindow* sub : frame.mdiArea()->subWindowList())
            if (sub->widget() && sub->widget()->objectName() == QLatin1String(name))
                found = qobject_cast<QDialog*>(sub->widget());
        // A null means that no window of that name was opened or that it is not a dialog. It must
        // stop here, because the next lines use the pointer.
        ASSERT_NE(found, nullptr) << frameMsg.texts().join(u'|').toStdString();
        EXPECT_EQ(found->property("Tag").toInt(), tag);
        EXPECT_EQ(found->windowTitle(), QString::fromUtf8(caption));
    }
}
