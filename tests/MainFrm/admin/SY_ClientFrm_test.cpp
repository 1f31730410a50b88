// The workstation list against an in-process server: a locked workstation's
// next login is refused with "5" until it is unlocked, commands pass over
// rows already in the wanted state, every change is logged, and an operator
// without 客户端管理 (1014) is refused by the server.

#include "AdminFixture.h"
#include "MainFrm/admin/SY_ClientFrm.h"
#include "platform/grid/DBGrid.h"

#include <QAction>

using namespace aq;
using test::AdminWindows;

namespace {

// Drives the workstation window through its action handlers and checks each result in the
// database, in the log and by logging in again. Each test calls loginFrom before it first opens
// the window, because those logins put the workstations on the list. A command works on the rows
// marked by tick, which sets the Selected field of the window's own dataset. The window is made
// once, on the first call of window(), and is shared by the helpers until TearDown.
class WorkstationList : public AdminWindows {
protected:
    void TearDown() override {
        // The window uses dm and msg, so it goes before the base class tears the fixture down.
        // Deleting a null pointer is harmless when a test never opened it.
        delete w;
        AdminWindows::TearDown();
    }
    TSY_ClientFrm& window() {
        if (!w) {
            w = new TSY_ClientFrm(*dm, msg);
            // The fixture owns the window. If closing it also deleted it, w would dangle and
            // TearDown would delete it a second time.
            w->setAttribute(Qt::WA_DeleteOnClose, false);
            w->setProperty("Tag", 1014);
            w->show();
            QCoreApplication::processEvents();
        }
        return *w;
    }
    /// A login of zhang from a workstation, on a connection of its own.
    QString loginFrom(const QString& mac, const QString& pc) {
        // A separate connection leaves the administrator's session on dm alone. It ends with this
        // function, so each call is a new login.
        test::TestServerConnection other(db.config, db.settings, db.registry);
        return other
            .callMethod(QStringLiteral("UserLoginCheck"),
                        {QStringLiteral("zhang"), test::kUserPassword, QStringLiteral("10.0.0.9"), mac, pc,
                         QString()},
                        nullptr)
            .toString();
    }
    void tick(const QString& site) {
        ClientDataSet& ds = *window().cdsDetail;
        // setValueAt below writes to the current row, so the cursor has to stand on the wanted
        // workstation first.
        ASSERT_TRUE(go(ds, "SiteName", site)) << site.toStdString();
        ds.setValueAt(ds.currentRow(), ds.fieldIndex(QStringLiteral("Selected")), true);
    }
    // Asks the database, not the window's list. A workstation without a row also gives 0, because
    // value(0) on an empty result yields a default value; a deletion therefore has to be checked
    // by counting rows.
    int locked(const QString& site) {
        return db
            .query(QStringLiteral("SELECT Disable FROM SY_Client WHERE SiteName = :s"),
                   {{QStringLiteral("s"), site}})
            .value(0)
            .value(0)
            .toInt();
    }

    TSY_ClientFrm* w = nullptr;
};

TEST_F(WorkstationList, ALockedWorkstationIsRefusedUntilUnlocked) {
    ASSERT_EQ(loginFrom(QStringLiteral("AA-01"), QStringLiteral("PC1")), QStringLiteral("0"));
    ASSERT_EQ(loginFrom(QStringLiteral("AA-02"), QStringLiteral("PC2")), QStringLiteral("0"));
    TSY_ClientFrm& f = window();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("客户端管理"));
    EXPECT_TRUE(f.dxDBGrid1->column(f.tickColumn()).visible);
    EXPECT_FALSE(f.actNew->isVisible());

    tick(QStringLiteral("PC1"));
    f.actLockExecute();
    EXPECT_EQ(locked(QStringLiteral("PC1")), 1);
    EXPECT_EQ(locked(QStringLiteral("PC2")), 0);
    // The log text joins the workstation's name with the address that loginFrom sent, here PC1 and
    // 10.0.0.9.
    EXPECT_EQ(logs(1014002), QStringList{QStringLiteral("锁定客户端:PC1(10.0.0.9)")});
    EXPECT_EQ(loginFrom(QStringLiteral("AA-01"), QStringLiteral("PC1")), QStringLiteral("5"));
    EXPECT_EQ(loginFrom(QStringLiteral("AA-02"), QStringLiteral("PC2")), QStringLiteral("0"));
    // Finds the row again by name instead of relying on the cursor staying put when the list is
    // refreshed.
    ASSERT_TRUE(go(*f.cdsDetail, "SiteName", QStringLiteral("PC1")));
    EXPECT_TRUE(TMainDM::toBool(f.cdsDetail->fieldByName(QStringLiteral("Disable")).value()))
        << "list refreshed";

    // Locking what is locked already runs nothing and logs nothing.
    tick(QStringLiteral("PC1"));
    f.actLockExecute();
    EXPECT_EQ(logs(1014002).size(), 1);
    // Unlocking passes over the workstations that are not locked.
    tick(QStringLiteral("PC1"));
    // PC2 was never locked, so two ticked rows must give one log entry, for PC1 alone.
    tick(QStringLiteral("PC2"));
    f.actUnlockExecute();
    EXPECT_EQ(locked(QStringLiteral("PC1")), 0);
    EXPECT_EQ(logs(1014001), QStringList{QStringLiteral("解锁客户端:PC1(10.0.0.9)")});
    EXPECT_EQ(loginFrom(QStringLiteral("AA-01"), QStringLiteral("PC1")), QStringLiteral("0"));
    EXPECT_TRUE(msg.texts().isEmpty()) << msg.texts().join(u'|').toStdString();
}

TEST_F(WorkstationList, NothingTickedAsksForRowsAndDeletingAsksOnce) {
    loginFrom(QStringLiteral("AA-01"), QStringLiteral("PC1"));
    loginFrom(QStringLiteral("AA-02"), QStringLiteral("PC2"));
    TSY_ClientFrm& f = window();
    // No answer is queued for these three calls: with nothing ticked, even the deletion stops at
    // its hint and never reaches the question.
    f.actLockExecute();
    f.actUnlockExecute();
    f.actDelExecute();
    EXPECT_EQ(msg.texts(),
              (QStringList{QStringLiteral("请输入要锁定的记录!"), QStringLiteral("请输入要解锁的记录!"),
                           QStringLiteral("请输入要删除的记录!")}));
    tick(QStringLiteral("PC1"));
    tick(QStringLiteral("PC2"));
    msg.clear();
    // The answer has to be queued before the command runs, because the question is asked and
    // answered inside actDelExecute.
    msg.queueAnswer(MsgAnswer::Cancel);
    f.actDelExecute();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral(" 确定要删除此客户端吗？ ")});
    EXPECT_EQ(locked(QStringLiteral("PC1")), 0);
    EXPECT_EQ(db.query(QStringLiteral("SELECT COUNT(*) FROM SY_Client WHERE SiteName IN ('PC1', 'PC2')"))
                  .value(0)
                  .value(0)
                  .toInt(),
              2);
    msg.clear();
    msg.queueAnswer(MsgAnswer::Ok);
    // Nothing is ticked again here. The ticks outlive the Cancel, so the same two rows are now
    // deleted.
    f.actDelExecute();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral(" 确定要删除此客户端吗？ ")}) << "one question for all";
    EXPECT_EQ(db.query(QStringLiteral("SELECT COUNT(*) FROM SY_Client WHERE SiteName IN ('PC1', 'PC2')"))
                  .value(0)
                  .value(0)
                  .toInt(),
              0);
    EXPECT_EQ(logs(1014003), (QStringList{QStringLiteral("删除客户端:PC1(10.0.0.9)"),
                                          QStringLiteral("删除客户端:PC2(10.0.0.9)")}));
    EXPECT_FALSE(go(*f.cdsDetail, "SiteName", QStringLiteral("PC1")));
}

TEST_F(WorkstationList, AnOperatorWithoutTheRightIsRefusedByTheServer) {
    loginFrom(QStringLiteral("AA-01"), QStringLiteral("PC1"));
    // The procedures address a workstation by its RecNo, not by its name.
    const qint64 recNo = db.query(QStringLiteral("SELECT RecNo FROM SY_Client WHERE SiteName = 'PC1'"))
                             .value(0)
                             .value(0)
                             .toLongLong();
    test::TestServerConnection other(db.config, db.settings, db.registry);
    ASSERT_EQ(other
                  .callMethod(QStringLiteral("UserLoginCheck"),
                              {QStringLiteral("zhang"), test::kUserPassword, QString(), QString(), QString(),
                               QString()},
                              nullptr)
                  .toString(),
              QStringLiteral("0"));
    // Unlocking a row that is not locked would change nothing, yet it is expected to fail with
    // "auth" as well, so the refusal does not depend on the row's state.
    const struct {
        const char* name;
        QVariantList args;
    } calls[] = {
        {"SY_SetClientLock", {recNo, 1}}, {"SY_SetClientLock", {recNo, 0}}, {"SY_DelClient", {recNo}}};
    for (const auto& c : calls) {
        SCOPED_TRACE(c.name);
        try {
            other.callProcedure(QString::fromLatin1(c.name), c.args);
            // Reached only when the call returns without throwing.
            ADD_FAILURE() << "refused";
        } catch (const ServerError& e) {
            EXPECT_EQ(e.code(), QStringLiteral("auth"));
        }
    }
    // Reading the list needs the right too, not just changing it.
    EXPECT_THROW(other.open(QStringLiteral("SY_Client"), {}, -1, RowQuery{}), ServerError);
    EXPECT_EQ(locked(QStringLiteral("PC1")), 0);

    // The window's own check comes first.
    withhold(1014002);
    // The window runs on the administrator's session, so what stops the command here is the
    // withheld right to lock, reported by a message instead of an exception.
    tick(QStringLiteral("PC1"));
    window().actLockExecute();
    EXPECT_EQ(msg.texts(), QStringList{test::kNoRightText});
    EXPECT_EQ(locked(QStringLiteral("PC1")), 0);
}

} // namespace
