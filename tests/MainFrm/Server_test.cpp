// The main program against a real server on a fresh database: in-process
// (port 0) and on a loopback port, with the server-list fallback, the poll,
// the exit and the wrappers' failure styles.

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PrintDlgFrm.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/RP_ReportMngDlgFrm.h"
#include "MainFrm/Common/RP_ReportMngFrm.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/MainFrm.h"
#include "MainFrm/ServerConnections.h"
#include "platform/common/IniFile.h"
#include "platform/common/Secrets.h"
#include "platform/dataset/ClientDataSet.h"
#include "tests/support/TestDb.h"
#include "WindowTestSupport.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace aq;

namespace {

// Drives the main form and the data module through login, poll, menus and exit, and checks the
// result in message boxes, window titles, captions and log rows. The fixture gives each test a new
// database, folder, session variables and scripted message seam. Tests that use the form write
// their settings first and then call start(), which runs FormCreate and with it the login; the
// others build a TMainDM and set by hand what the form would have set. Rows changed through db
// change the server's data behind the program's back, which is how a lost session or a missing
// charge is staged.
class RealServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = std::make_unique<test::TestDb>();
        // The trailing slash matters: setting() appends "Aquabill.ini" directly to this path.
        vars.AppPath = dir.path() + u'/';
        vars.ClientVersion = QStringLiteral("01.00.00.00");
        setSecretKeyFile(dir.filePath(QStringLiteral("keys/login.key")));
        password = QString::fromLatin1(test::TestDb::kAdminPassword);
        // Stands in for the operator at each dialog. The login prompt is filled in and accepted; a
        // dialog of another name is cancelled. The password is read from the member when the
        // prompt comes, so a test may change it before start().
        msg.setDialogHandler([this](QDialog& d) {
            if (d.objectName() != QLatin1String("LoginPrompt"))
                return int(QDialog::Rejected);
            d.findChild<QLineEdit*>(QStringLiteral("edtUserCode"))->setText(QStringLiteral("admin"));
            d.findChild<QLineEdit*>(QStringLiteral("edtPass"))->setText(password);
            return int(QDialog::Accepted);
        });
    }
    // The key path set in SetUp lies in this test's temporary folder, which goes with the fixture,
    // so it must not stay set for the next test.
    void TearDown() override { setSecretKeyFile(QString()); }
    // Call before start(), so that the form finds the values in the ini file when it is created.
    void setting(QStringView section, QStringView key, const QString& value)
    {
        IniFile(vars.AppPath + QStringLiteral("Aquabill.ini")).writeString(section, key, value);
    }
    // Returns the frame even when FormCreate fails; its answer is in `started`, which a test has
    // to assert before using the frame. The hook captures the fixture, so the frame must not
    // outlive the test body.
    std::unique_ptr<TMainFrm> start()
    {
        auto frame = std::make_unique<TMainFrm>(vars, msg, makeServerConnectionFactory());
        // Counts the requests to end the program, so that a test can check for them and go on.
        frame->setTerminateHook([this] { ++terminations; });
        started = frame->FormCreate(nullptr);
        return frame;
    }
    // Finds a loopback port with no listener: port 0 lets the system pick a free one, and closing
    // the probe frees it again. The number is read before close(), since a closed QTcpServer
    // reports 0.
    static quint16 deadPort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        return port;
    }

    // The query has no ORDER BY, so callers may rely on the content and number of the texts but
    // not on their order.
    QStringList logTexts(int funCode) const
    {
        QStringList out;
        QSqlQuery q = db->exec(QStringLiteral("SELECT slDesc FROM SY_Logs WHERE slFunCode = :f"), {{QStringLiteral("f"), funCode}});
        while (q.next())
            out << q.value(0).toString();
        return out;
    }

    std::unique_ptr<test::TestDb> db;
    QTemporaryDir dir;
    CommonVar vars;
    ScriptedMessageSeam msg;
    QString password;
    // Stays false until start() has run FormCreate.
    bool started = false;
    int terminations = 0;
};

} // namespace

TEST_F(RealServer, StartsInProcessPollsAndEndsOnADroppedSession)
{
    setting(u"ServerObj", u"serverPort", QStringLiteral("0"));
    setting(u"ServerObj", u"LocalDatabase", db->location());
    auto frame = start();
    ASSERT_TRUE(started) << msg.texts().join(u'|').toStdString();
    EXPECT_TRUE(frame->LoggedIn());
    EXPECT_EQ(vars.CurUserCode, QStringLiteral("admin"));
    EXPECT_TRUE(vars.LoginDate.isValid());
    EXPECT_TRUE(frame->topMenu(10)->menuAction()->isVisible());
    // The poll is called directly, so the test does not wait for the timer.
    frame->Timer2Timer();
    EXPECT_EQ(frame->statusPanel(6), QStringLiteral("在线"));
    EXPECT_EQ(terminations, 0);

    // Removes the session's online row while the form still believes it is logged in. The next
    // poll has to notice: one request to terminate, the message, and LoggedIn() false.
    db->exec(QStringLiteral("DELETE FROM SY_Online"));
    frame->Timer2Timer();
    EXPECT_EQ(terminations, 1);
    // The spaces at both ends belong to the expected text.
    EXPECT_EQ(msg.shown().last().text, QStringLiteral(" 服务器已经断开您的连接,请重新登录! "));
    EXPECT_FALSE(frame->LoggedIn());
}

TEST_F(RealServer, StartsOnLoopbackThroughTheServerListAndLogsTheExit)
{
    test::TestServer server(*db);
    const quint16 port = server.port();
    // Zero stands for the in-process server in these settings, so going on with it would not test
    // the loopback path.
    ASSERT_NE(port, 0);
    // Taken while the test server is listening, so the system cannot hand out that server's port
    // as the dead one.
    const quint16 dead = deadPort();
    setting(u"ServerObj", u"serverName", QStringLiteral("127.0.0.1"));
    setting(u"ServerObj", u"serverPort", QString::number(dead));
    setting(u"ServerObj", u"ServerList",
            QStringLiteral("127.0.0.1:%1;nocolon;127.0.0.1:%2;").arg(dead).arg(port));
    auto frame = start();
    ASSERT_TRUE(started) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(vars.AppSrvPort, port);
    frame->Timer2Timer();
    EXPECT_EQ(frame->statusPanel(6), QStringLiteral("在线"));

    // The answer is queued first because close() asks its question before it returns. No keeps the
    // window open, and Yes lets the second close() through.
    msg.queueAnswer(MsgAnswer::No);
    EXPECT_FALSE(frame->close());
    msg.queueAnswer(MsgAnswer::Yes);
    EXPECT_TRUE(frame->close());
    // Destroying the frame before reading the log ensures that its teardown is finished by then.
    frame.reset();
    const QStringList logs = logTexts(1020);
    EXPECT_TRUE(logs.contains(QStringLiteral("成功退出系统!"))) << logs.join(u'|').toStdString();
    // One row is expected although close() was called twice, once refused and once accepted.
    EXPECT_EQ(logTexts(1007).size(), 1);
}

TEST_F(RealServer, WrapperFailureStylesAndBoundArguments)
{
    // No form reads the ini file here, so the port and, below, the database file are set directly,
    // both before ConnectBroker() makes the connection.
    vars.AppSrvPort = 0;
    TMainDM dm(vars, msg, makeServerConnectionFactory());
    dm.CB_SY.setConnection(ConnectionBroker::Use::DCOM_SY);
    dm.CB_SY.DCOM_SY.localDbFile = db->location();
    dm.ConnectBroker();
    vars.IsConnected = true;
    ASSERT_EQ(TMainDM::toText(dm.callMethod(QStringLiteral("UserLoginCheck"),
                                             {QStringLiteral("admin"), password, QStringLiteral("127.0.0.1"),
                                              QStringLiteral("00:11:22:33:44:55"), QStringLiteral("pc"),
                                              vars.ClientVersion})),
              QStringLiteral("0"));
    // Set by hand like IsConnected above, as this login bypasses the form that would fill in the
    // session variables.
    vars.CurUserCode = QStringLiteral("admin");

    // A data-module member: plain box with the server's message, false.
    EXPECT_FALSE(dm.DatasCheck(7));
    // Must be an ASSERT: the next lines index the first message, which has to exist.
    ASSERT_EQ(msg.shown().size(), 1);
    EXPECT_EQ(msg.shown()[0].caption, QString());
    EXPECT_FALSE(msg.shown()[0].text.isEmpty());
    // A shared procedure: the box captioned "系统提示", false.
    msg.clear();
    EXPECT_FALSE(DelCustFile(dm, QStringLiteral("0101001")));
    ASSERT_EQ(msg.shown().size(), 1);
    EXPECT_EQ(msg.shown()[0].caption, QStringLiteral("系统提示"));
    // A shared lookup: the error reaches the caller.
    msg.clear();
    EXPECT_THROW(GetWRCode(dm, QStringLiteral("B1")), ServerError);
    EXPECT_TRUE(msg.shown().isEmpty());

    // A value with a quote reaches the server as it is: the new password
    // works for a fresh login.
    const QString quoted = QStringLiteral("pa'ss\"; --");
    // The value holds a single quote, a double quote, a semicolon and two dashes. Spliced into SQL
    // text, the single quote would end the literal early and the dashes would turn the rest into a
    // comment.
    EXPECT_TRUE(dm.SetUserPassword(QStringLiteral("admin"), quoted)) << msg.texts().join(u'|').toStdString();
    // A second data module with its own connection, while dm stays logged in. Its login gives
    // another address and machine name, so it counts as a second place.
    TMainDM other(vars, msg, makeServerConnectionFactory());
    other.CB_SY.setConnection(ConnectionBroker::Use::DCOM_SY);
    other.CB_SY.DCOM_SY.localDbFile = db->location();
    other.ConnectBroker();
    EXPECT_EQ(TMainDM::toText(other.callMethod(QStringLiteral("UserLoginCheck"),
                                                {QStringLiteral("admin"), quoted, QStringLiteral("127.0.0.2"),
                                                 QStringLiteral("00:11:22:33:44:56"), QStringLiteral("pc2"),
                                                 vars.ClientVersion})),
              QStringLiteral("6")) << "the password is right; the operator is online elsewhere";
    // The quote stays part of the company code: the answer is 0, not an exception and not the open
    // period of "00".
    EXPECT_EQ(dm.GetCurrMonth(QStringLiteral("00'")), 0);
}

TEST_F(RealServer, TheReportMenusAndTheBillViewerReachTheirWindows)
{
    setting(u"ServerObj", u"serverPort", QStringLiteral("0"));
    setting(u"ServerObj", u"LocalDatabase", db->location());
    // The operator who logs in is admin, so this row is the charge the bill viewer has to find
    // later on.
    db->exec(QStringLiteral("INSERT INTO TM_BillDetail (ChargeID, BillType, CompCode, SumTotail, ChargeUser) "
                            "VALUES ('Z9', 0, '00', 5, 'admin')"));
    auto frame = start();
    ASSERT_TRUE(started) << msg.texts().join(u'|').toStdString();
    // The shipped reports under their types in "查询与统计".
    QMap<QString, QStringList> menus;
    QAction* companies = nullptr;
    // Collects the reports by type in menu order; entries without a submenu are not report types
    // and are skipped. The lists compared below therefore check order as well as content.
    for (QAction* type : frame->topMenu(99)->actions()) {
        if (!type->menu())
            continue;
        for (QAction* report : type->menu()->actions()) {
            menus[type->text()] << report->text();
            if (report->text() == QStringLiteral("公司用户统计"))
                companies = report;
        }
    }
    EXPECT_EQ(menus.value(QStringLiteral("营业收费报表")),
              (QStringList{QStringLiteral("票据明细表"), QStringLiteral("票据汇总表")}));
    EXPECT_EQ(menus.value(QStringLiteral("用户档案报表")),
              (QStringList{QStringLiteral("公司用户统计"), QStringLiteral("水表口径统计"), QStringLiteral("用户档案清单")}));
    ASSERT_NE(companies, nullptr);
    companies->trigger();
    QStringList windows;
    for (QMdiSubWindow* sub : frame->mdiArea()->subWindowList())
        windows << sub->widget()->windowTitle();
    EXPECT_TRUE(windows.contains(QStringLiteral("公司用户统计"))) << windows.join(u'|').toStdString();
    // Messages of another kind are accepted; the test fails if the last one shown is a box.
    EXPECT_TRUE(msg.shown().isEmpty() || msg.shown().last().kind != ShownMessage::Box) << msg.texts().join(u'|').toStdString();

    // The bill template action shows the operator's last charge.
    QString charge;
    // Replaces the login handler, which has done its work by now. The viewer is recognised by its
    // BillChargeID property and cancelled at once.
    msg.setDialogHandler([&charge](QDialog& d) {
        charge = d.property("BillChargeID").toString();
        return int(QDialog::Rejected);
    });
    frame->action(QStringLiteral("TM_BillFormat"))->trigger();
    EXPECT_EQ(charge, QStringLiteral("Z9"));
    // Without any charge the bill templates' manager opens.
    db->exec(QStringLiteral("DELETE FROM TM_BillDetail"));
    QString opened;
    // The cast lets other dialogs pass unrecorded, so `opened` stays empty unless the manager
    // itself appears.
    msg.setDialogHandler([&opened](QDialog& d) {
        if (auto* p = qobject_cast<TPrintDlgFrm*>(&d))
            opened = d.objectName() + u':' + p->CallerName;
        return int(QDialog::Rejected);
    });
    frame->action(QStringLiteral("TM_BillFormat"))->trigger();
    EXPECT_EQ(opened, QStringLiteral("PrintDlgFrm:TM_PrintComDlgFrm"));
    // Drops the handler that refers to the local `opened`.
    msg.setDialogHandler({});

    // The report centre: a report deleted there leaves the menus at once, and
    // it runs the report it shows.
    auto reportsInMenus = [&frame] {
        QStringList names;
        // Walks the menus anew on each call and keeps no QAction pointers, since the report centre
        // changes the menus between calls.
        for (QAction* type : frame->topMenu(99)->actions())
            if (type->menu())
                for (QAction* report : type->menu()->actions())
                    names << report->text();
        return names;
    };
    frame->action(QStringLiteral("RepCenter"))->trigger();
    TRP_ReportMngFrm* centre = nullptr;
    for (QMdiSubWindow* sub : frame->mdiArea()->subWindowList())
        if (auto* c = qobject_cast<TRP_ReportMngFrm*>(sub->widget()))
            centre = c;
    ASSERT_NE(centre, nullptr);
    // The active subwindow is checked below, so the frame is shown and pending events are handled
    // first to let window activation take effect.
    frame->show();
    QCoreApplication::processEvents();
    ClientDataSet& reports = *centre->cdsDetail;
    ASSERT_TRUE(reports.isActive());
    // Running acts on the current row, so the cursor has to stand on the wanted report before
    // actRun is triggered.
    ASSERT_TRUE(reports.locate(QStringLiteral("rptName"), {QStringLiteral("水表口径统计")}));
    centre->actRun->trigger();
    EXPECT_EQ(frame->mdiArea()->activeSubWindow()->widget()->windowTitle(), QStringLiteral("水表口径统计"));
    EXPECT_TRUE(reportsInMenus().contains(QStringLiteral("用户档案清单")));
    // Writes Selected in each row, true for the one report and false for the others, so that
    // exactly this one is deleted. Names are trimmed so that padding cannot spoil the match.
    for (int r = 0; r < reports.recordCount(); ++r)
        reports.setValueAt(r, reports.fieldIndex(QStringLiteral("Selected")),
                           reports.valueAt(r, reports.fieldIndex(QStringLiteral("rptName"))).toString().trimmed() ==
                               QStringLiteral("用户档案清单"));
    // Answers the question that actDelExecute() asks before deleting.
    msg.queueAnswer(MsgAnswer::Ok);
    centre->actDelExecute();
    EXPECT_FALSE(reportsInMenus().contains(QStringLiteral("用户档案清单"))) << reportsInMenus().join(u'|').toStdString();
    EXPECT_TRUE(reportsInMenus().contains(QStringLiteral("水表口径统计")));
    // A report added there is in the menus at once, under the type clicked.
    ASSERT_TRUE(centre->cdsMaster->locate(QStringLiteral("TypeName"), {QStringLiteral("用户档案报表")}));
    // Has to be in place before actNew, which opens the dialog. Clicking the dialog's own button,
    // instead of just returning a result, runs its own handling of the input. The cast to a
    // reference throws if a different dialog turns up.
    test::answerDialogs(msg, [](QDialog& d) {
        auto& e = dynamic_cast<TRP_ReportMngDlgFrm&>(d);
        e.rptName->setText(QStringLiteral("新档案表"));
        e.rptRunProcName->setText(QStringLiteral("RP_CustList"));
        e.CheckBox1->setChecked(false);
        e.BitBtn1->click();
    });
    centre->actNew->trigger();
    EXPECT_TRUE(reportsInMenus().contains(QStringLiteral("新档案表"))) << reportsInMenus().join(u'|').toStdString();
}
