// The advance history against the in-process server on both backends: only
// non-counter charges are listed, a write-off is refused when the charge is
// not the customer's last, and the last deposit is written off through the
// deposit dialog.

#include "CounterFixture.h"
#include "../WindowTestSupport.h"
#include "MainFrm/counter/AD_HistoryFrm.h"
#include "MainFrm/counter/TM_HistoryDlgFrm.h"

#include "MainFrm/pickers/CustQueryDlgFrm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <functional>

using namespace aq;
using namespace aq::test;

namespace {

// Checks the advance history window: which deposits it lists, how one is written off, and how
// cashier and customer narrow the list. deposit() books charges through the server procedure, and
// the window then has to find them again by query. The first test needs its deposits in order,
// because only the customer's latest charge may be written off. The second needs the cashier
// groups in the tables before the cache files are written, and the files before the window is
// built. Dialogs that open inside a call are answered by handlers installed beforehand.
class AdvanceHistory : public CounterFixture {
protected:
    // Books a deposit under the current user and returns the procedure's value, the new charge's
    // ID, as text that can be compared with ChargeID. The arguments are positional, and the amount
    // travels as Decimal rather than as a floating-point number. The toll code decides whether the
    // history lists the charge: "005" is listed, the counter's "001" is not.
    QString deposit(const QString& cust, const char* paid, const char* toll) {
        return TMainDM::toText(dm->procedureValue(
            QStringLiteral("TM_RemitDATA"),
            {vars.CurUserCode, QString(), cust, QString(), QVariant::fromValue(Decimal::fromString(QString::fromLatin1(paid))),
             0, QVariant(), QString::fromLatin1(toll), QStringLiteral("预存"), QString()}));
    }
};

} // namespace

TEST_F(AdvanceHistory, TheLastDepositIsWrittenOffFromTheList) {
    customer(QStringLiteral("C1"));
    customer(QStringLiteral("C2"));
    deposit(QStringLiteral("C2"), "10", "001"); // a counter deposit: never listed
    const QString first = deposit(QStringLiteral("C1"), "20", "005");
    // Both IDs are kept: the first deposit serves for the refusal, the last for the write-off.
    // Together they bring C1's advance to 50.
    const QString last = deposit(QStringLiteral("C1"), "30", "005");
    TAD_HistoryFrm w(*dm, msg);
    w.setProperty("Tag", 5311);
    showSettled(&w);
    w.actQueryExecute();
    ASSERT_EQ(w.cdsDetail->recordCount(), 2);
    w.cdsDetail->first();
    EXPECT_EQ(w.cdsDetail->fieldByName(QStringLiteral("ChargeID")).asString().trimmed(), first);
    // minusExecute() works on the data set's current row, here the 20 deposit, which is refused
    // because the 30 deposit came after it.
    EXPECT_FALSE(w.minusExecute());
    EXPECT_TRUE(msg.sawText(QStringLiteral("不是最后一笔收费记录,不能冲减操作!")));
    w.cdsDetail->last();
    // The handler must be in place before minusExecute(), since the dialog opens inside that call.
    answerDialogs(msg, [](QDialog& d) {
        auto* dlg = qobject_cast<TAD_HistoryDlgFrm*>(&d);
        // A failed ASSERT leaves only this lambda, not the test, but it does keep the null pointer
        // from being used below.
        ASSERT_NE(dlg, nullptr);
        // The amount is locked, so a deposit is written off whole and not in part.
        EXPECT_TRUE(dlg->edPaied->isReadOnly());
        dlg->edDesc->setText(QStringLiteral("退还"));
        dlg->actPostExecute();
    });
    EXPECT_TRUE(w.minusExecute());
    // The write-off is a row of its own that points back to the deposit through RefChargeID.
    EXPECT_EQ(db.query(QStringLiteral("SELECT COUNT(*) FROM TM_Details WHERE RefChargeID = :c"), {{QStringLiteral("c"), last}})
                  .value(0).value(0).toInt(), 1);
    // 20 + 30 - 30 leaves 20.00.
    EXPECT_EQ(Decimal::fromString(db.query(QStringLiteral("SELECT Advance FROM CM_Files WHERE CustID = 'C1'"))
                                      .value(0).value(0).toString()).toString(2),
              QStringLiteral("20.00"));
    // The list shows the write-off too.
    EXPECT_EQ(w.cdsDetail->recordCount(), 3);
}

// 收费员 lists the cashiers of the login's cache file and queries on every
// change; the customer box picks its customer by F3 or a double click and
// queries.
TEST_F(AdvanceHistory, TheCashierComesFromTheListAndTheCustomerFromThePicker) {
    customer(QStringLiteral("C1"));
    customer(QStringLiteral("C2"));
    db.query(QStringLiteral("INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) "
                            "VALUES ('sfz', '收费组', '1', '收费', '')"));
    // A second cashier without charges, so that choosing him gives an empty list and choosing
    // admin a full one.
    db.query(QStringLiteral("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, suStates, "
                            "suChangePSWSelf, suCompanyLists) VALUES ('wang', '王收费', NULL, '', '00', 0, 1, '')"));
    for (const char* user : {"admin", "wang"})
        db.query(QStringLiteral("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                                "VALUES (:u, 'sfz', :u, '收费组')"),
                 {{QStringLiteral("u"), QString::fromLatin1(user)}});
    ASSERT_TRUE(writeLoginCaches(*dm, vars));
    deposit(QStringLiteral("C1"), "20", "005");
    deposit(QStringLiteral("C2"), "30", "005");
    TAD_HistoryFrm w(*dm, msg);
    w.setProperty("Tag", 5311);
    showSettled(&w);
    ASSERT_EQ(w.cbCashier->count(), 3); // the blank entry, admin, wang
    w.cbCashier->setCurrentIndex(w.cbCashier->findData(QStringLiteral("wang")));
    // An open but empty data set shows that the choice did run a query; a count of 0 alone would
    // not prove it.
    ASSERT_TRUE(w.cdsDetail->isActive());
    EXPECT_EQ(w.cdsDetail->recordCount(), 0);
    w.cbCashier->setCurrentIndex(w.cbCashier->findData(QStringLiteral("admin")));
    EXPECT_EQ(w.cdsDetail->recordCount(), 2);
    // This one handler answers the picker in both passes of the loop below.
    answerDialogs(msg, [](QDialog& d) {
        auto* p = qobject_cast<TCustQueryDlgFrm*>(&d);
        ASSERT_NE(p, nullptr);
        p->dxEdit1->setText(QStringLiteral("C2"));
        p->ActFast->trigger();
        // The picker hands over its current row, so the cursor is put on C2 before accepting.
        ASSERT_TRUE(p->cdsDetail->locate(QStringLiteral("CustID"), {QStringLiteral("C2")}));
        p->accept();
    });
    // Pairs a way to open the picker with the name that SCOPED_TRACE prints when that pass fails.
    struct Way {
        const char* name;
        std::function<void()> open;
    };
    const Way ways[] = {
        {"double click", [&] { QTest::mouseDClick(w.edCustID, Qt::LeftButton); }},
        {"F3", [&] {
             w.edCustID->setFocus();
             QTest::keyClick(w.edCustID, Qt::Key_F3);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // Box and data set are reset in each pass; otherwise the second way could succeed on what
        // the first one left behind.
        w.edCustID->clear();
        w.cdsDetail->close();
        way.open();
        EXPECT_EQ(w.edCustID->text(), QStringLiteral("C2"));
        ASSERT_TRUE(w.cdsDetail->isActive());
        // The cashier is still admin, who has two deposits; the picked customer cuts them down to
        // one.
        ASSERT_EQ(w.cdsDetail->recordCount(), 1);
        EXPECT_EQ(w.cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed(), QStringLiteral("C2"));
    }
}
