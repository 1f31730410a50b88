// The system log window against an in-process server: the find with its
// bound conditions, clearing a month or everything into a backup that holds
// exactly the removed rows (also while another session keeps logging),
// reading a backup back without writing, and the server's refusals.

#include "AdminFixture.h"
#include "MainFrm/MainFrm.h"
#include "MainFrm/admin/SY_ClearLogsDlgFrm.h"
#include "MainFrm/admin/SY_LogFrm.h"
#include "MainFrm/admin/SY_LogsDlgFrm.h"
#include "MainFrm/admin/SY_LogsLogic.h"
#include "MainFrm/admin/SY_ParamsDlgFrm.h"

#include "MainFrm/Common/AppSettings.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMap>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QSpinBox>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

using namespace aq;
using test::AdminWindows;

namespace {

// Fixture for the log tests. Rows are written straight into SY_Logs with chosen dates, because the
// cases need entries from past months; the window, the clearing dialog and the server calls then
// work on those rows. The window is created on demand and shared by the helpers within one test.
class LogWindow : public AdminWindows {
protected:
    void TearDown() override {
        // The window holds on to dm and msg, so it goes before the base class tears down. Deleting
        // a null pointer does nothing, which covers the tests that never opened a window.
        delete w;
        AdminWindows::TearDown();
    }
    TSY_LogFrm& window() {
        // Built on the first call, so a test can insert its rows before the window opens. Later
        // calls return the same window with its list, dates and texts as they were left.
        if (!w) {
            w = new TSY_LogFrm(*dm, msg);
            // TearDown deletes w. A window that deleted itself on close would leave w dangling and
            // be deleted twice.
            w->setAttribute(Qt::WA_DeleteOnClose, false);
            // 1003 is also the tag through which the main window opens this form in the last test.
            // It is set before show(), so it is in place for whatever runs on showing.
            w->setProperty("Tag", 1003);
            w->show();
            QCoreApplication::processEvents();
        }
        return *w;
    }
    /// One log entry written directly; answers its id.
    qint64 add(const QDateTime& when, const QString& user, int fun, const QString& text) {
        // The texts are bound, so quotes, percent signs and markup characters are stored exactly
        // as the test wrote them. The type is fixed at 0; a test that needs another kind inserts
        // or updates the row itself.
        db.query(QStringLiteral(
                     "INSERT INTO SY_Logs (slType, slDate, slUserCode, slFunCode, slSeteName, slWorkIP, "
                     "slDesc) VALUES (0, :d, :u, :f, 'PC1', '10.0.0.1', :t)"),
                 {{QStringLiteral("d"), when},
                  {QStringLiteral("u"), user},
                  {QStringLiteral("f"), fun},
                  {QStringLiteral("t"), text}});
        // The highest id is taken as the new row's id. That holds only while no other session
        // inserts between the two statements, so the concurrent test below does its add() calls
        // before it starts the writer thread.
        return db.query(QStringLiteral("SELECT MAX(slLogID) FROM SY_Logs")).value(0).value(0).toLongLong();
    }
    // Nine in the morning is the neutral default. Cases about the edges of a day or month pass the
    // time themselves, such as 23:59 or 0:00.
    static QDateTime at(int y, int m, int d, int h = 9, int min = 0) {
        return QDateTime(QDate(y, m, d), QTime(h, min));
    }
    QList<qint64> ids(const QString& sql) {
        QList<qint64> out;
        // Takes the first column of each row in the order the query delivers it. A comparison of
        // several ids needs an ORDER BY in the statement or a container that ignores order.
        for (const QVariantList& r : db.query(sql))
            out << r.value(0).toLongLong();
        return out;
    }
    static QList<qint64> listed(const ClientDataSet& ds) {
        QList<qint64> out;
        // The id column is looked up by name, so it may stand anywhere in the dataset. The ids
        // keep the order of the list, so comparing the result checks the sorting as well as the
        // selection.
        const int f = ds.fieldIndex(QStringLiteral("slLogID"));
        for (int r = 0; r < ds.recordCount(); ++r)
            out << ds.valueAt(r, f).toLongLong();
        return out;
    }
    // Sets all five conditions on each call, so nothing from an earlier find in the same test
    // narrows a later one.
    void find(const QString& desc, const QString& fun, const QString& user, const QDate& from,
              const QDate& to) {
        TSY_LogFrm& f = window();
        f.edDesc->setText(desc);
        f.edFunCode->setText(fun);
        f.edUser->setText(user);
        f.deStart->setDate(from);
        f.deEnd->setDate(to);
        f.actFindExecute();
    }
    /// Runs the clearing dialog from the window; `act` works in it.
    void clear(std::function<void(TSY_ClearLogsDlgFrm&)> act) {
        // The handler must be installed before the action runs, because the dialog opens inside
        // actClearExecute. Moving act into the lambda makes the handler own it, while the lambdas
        // the tests pass still refer to the test's local variables.
        onDialogs([act = std::move(act)](QDialog& d) {
            auto* dlg = qobject_cast<TSY_ClearLogsDlgFrm*>(&d);
            // ASSERT_ leaves only this lambda, not the test. After a wrong dialog the test goes on
            // and its later expectations run too.
            ASSERT_NE(dlg, nullptr);
            act(*dlg);
        });
        window().actClearExecute();
    }
    QStringList backups(const QString& folder) {
        // A folder that does not exist gives an empty list, so callers can use this to show that
        // no backup was written without checking the folder first.
        return QDir(folder).entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name);
    }

    // Null until window() is first called; owned by the fixture and deleted in TearDown.
    TSY_LogFrm* w = nullptr;
};

// The rows come in pairs that differ only where a wildcard would matter. Were the percent sign a
// pattern, "50%" would also find "500"; were the underscore one, "a_b" would also find "axb".
TEST_F(LogWindow, FindBindsEveryTextAsAValueNewestFirst) {
    const qint64 a = add(at(2020, 3, 1), QStringLiteral("admin"), 1004, QStringLiteral("修改操作员 50%"));
    const qint64 b = add(at(2020, 3, 2), QStringLiteral("zhang"), 1005, QStringLiteral("修改参数 500"));
    const qint64 c = add(at(2020, 3, 3), QStringLiteral("admin"), 1004, QStringLiteral("O'Brien 的记录"));
    const qint64 d = add(at(2020, 3, 4), QStringLiteral("admin"), 1003, QStringLiteral("a_b"));
    // One minute before midnight on the last day of the range. An end date compared as midnight of
    // 5 March would lose this row, and the one-day case expects exactly it.
    const qint64 e = add(at(2020, 3, 5, 23, 59), QStringLiteral("zhang"), 1003, QStringLiteral("axb"));
    add(at(2020, 2, 29), QStringLiteral("admin"), 1004, QStringLiteral("修改 二月"));
    // Midnight after the range, the first moment that must stay out. Like the 29 February row it
    // has the operator, code and word of the "every condition at once" case, so a range that is
    // too wide would show up there.
    add(at(2020, 3, 6, 0, 0), QStringLiteral("admin"), 1004, QStringLiteral("修改 六日"));
    const QDate first(2020, 3, 1), last(2020, 3, 5);
    // Each expected list is newest first. In the last case b has the word but another operator and
    // code, and c has the operator and code but not the word, so only a is left.
    const struct {
        const char* name;
        const char* desc;
        const char* fun;
        const char* user;
        QDate from, to;
        QList<qint64> expected;
    } cases[] = {
        {"empty texts: the whole range, newest first", "", "", "", first, last, {e, d, c, b, a}},
        {"blank texts add nothing", "  ", " ", " ", first, last, {e, d, c, b, a}},
        {"end before start: nothing", "", "", "", last, first, {}},
        {"one day holds its last minute", "", "", "", last, last, {e}},
        {"a percent sign is a character", "50%", "", "", first, last, {a}},
        {"a quote is a character", "O'Brien", "", "", first, last, {c}},
        {"an underscore is a character", "a_b", "", "", first, last, {d}},
        {"function code", "", "1004", "", first, last, {c, a}},
        {"operator", "", "", "zhang", first, last, {e, b}},
        {"every condition at once", "修改", "1004", "admin", first, last, {a}},
    };
    // The cases share one window, so they also show that a find replaces the previous result
    // rather than adding to it.
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        find(QString::fromUtf8(t.desc), QString::fromUtf8(t.fun), QString::fromUtf8(t.user), t.from, t.to);
        EXPECT_EQ(listed(*window().cdsDetail), t.expected);
    }
    // Neither the odd characters nor the empty result of the reversed range may raise a message.
    EXPECT_TRUE(msg.texts().isEmpty()) << msg.texts().join(u'|').toStdString();
}

TEST_F(LogWindow, TheTypeColumnShowsItsWordWithItsPicture) {
    // The type doubles as the minute, giving 9:00, 9:01, 9:02 and 9:07, so the four rows have
    // distinct times.
    for (int type : {0, 1, 2, 7})
        db.query(QStringLiteral("INSERT INTO SY_Logs (slType, slDate, slUserCode, slFunCode, slSeteName, "
                                "slWorkIP, slDesc) VALUES (:t, :d, 'admin', 1003, 'PC1', '10.0.0.1', 'x')"),
                 {{QStringLiteral("t"), type}, {QStringLiteral("d"), at(2020, 3, 1, 9, type)}});
    find(QString(), QString(), QString(), QDate(2020, 3, 1), QDate(2020, 3, 1));
    TSY_LogFrm& f = window();
    ASSERT_EQ(f.cdsDetail->recordCount(), 4);
    const int column = f.dxDBGrid1->columnByField(QStringLiteral("slTypeText"));
    const int type = f.cdsDetail->fieldIndex(QStringLiteral("slType"));
    const QMap<int, std::pair<QString, const char*>> expected{
        {0, {QStringLiteral("信息"), "Information"}},
        {1, {QStringLiteral("错误"), "Error"}},
        {2, {QStringLiteral("警告"), "Warning"}},
        {7, {QStringLiteral("信息"), "Information"}}, // an unknown kind reads as information
    };
    // The grid row is translated to its dataset row before the type is read. The expectation is
    // then looked up by the row's own type, so the loop does not depend on the order in which the
    // grid shows the rows.
    for (int r = 0; r < 4; ++r) {
        const int row = f.dxDBGrid1->model()->datasetRow(f.dxDBGrid1->model()->index(r, column));
        const auto [word, picture] = expected.value(f.cdsDetail->valueAt(row, type).toInt());
        SCOPED_TRACE(picture);
        EXPECT_EQ(f.dxDBGrid1->model()->index(r, column).data().toString(), word);
        // Checked first, because two missing pictures would compare equal on the next line and
        // hide a picture that failed to load.
        EXPECT_FALSE(ownPicture(picture).isNull());
        EXPECT_EQ(cellPicture(*f.dxDBGrid1, r, column), ownPicture(picture));
    }
    // The picture belongs to the type column; the description cell in the same row has none.
    EXPECT_TRUE(cellPicture(*f.dxDBGrid1, 0, f.dxDBGrid1->columnByField(QStringLiteral("slDesc"))).isNull());
}

TEST_F(LogWindow, OpensEmptyOnTheLoginDateAndEnterInAnEmptyFieldAsksForIt) {
    add(at(2020, 3, 1), QStringLiteral("admin"), 1004, QStringLiteral("x"));
    TSY_LogFrm& f = window();
    // Open but empty: the dataset is active, so its fields exist, yet the entry from 2020 is not
    // listed before a find has run.
    EXPECT_TRUE(f.cdsDetail->isActive());
    EXPECT_TRUE(f.cdsDetail->isEmpty());
    EXPECT_EQ(f.deStart->date(), vars.LoginDate);
    EXPECT_EQ(f.deEnd->date(), vars.LoginDate);
    // The clearing is preset to the month before the login date. Going through the first of the
    // month carries the year as well: 15 January 2026 becomes 1 January 2026 and then 1 December
    // 2025.
    const QDate previous = QDate(vars.LoginDate.year(), vars.LoginDate.month(), 1).addMonths(-1);
    EXPECT_EQ(f.ClearYear, previous.year());
    EXPECT_EQ(f.ClearMonth, previous.month());

    // The range now covers the existing entry. Without this the list would stay empty even if
    // Enter did run a find, and the check in the loop would prove nothing.
    f.deStart->setDate(QDate(2020, 3, 1));
    f.deEnd->setDate(QDate(2020, 3, 1));
    const std::pair<QLineEdit*, const char*> prompts[] = {{f.edDesc, "请输入要查找的内容!"},
                                                          {f.edFunCode, "请输入要查找的功能代码!"},
                                                          {f.edUser, "请输入要查找的操作员代码!"}};
    for (const auto& [edit, prompt] : prompts) {
        // Earlier prompts are dropped, so the comparison below sees exactly the one message this
        // field caused.
        msg.clear();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(edit, &enter);
        EXPECT_EQ(msg.texts(), QStringList{QString::fromUtf8(prompt)});
        EXPECT_TRUE(f.cdsDetail->isEmpty()) << "no find ran";
    }
    // With a text in the field the same key runs the find. The date range set above still applies,
    // so the one entry with code 1004 is listed.
    f.edFunCode->setText(QStringLiteral("1004"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(f.edFunCode, &enter);
    EXPECT_EQ(f.cdsDetail->recordCount(), 1);
}

TEST_F(LogWindow, ClearingAMonthBacksUpExactlyTheRemovedRowsAndLogs) {
    // The first and the last minute of September, with October and August rows one minute outside
    // on either side. A braced list is evaluated from left to right, so the ids rise in the order
    // written and can be compared directly with the backup's order.
    const QList<qint64> september = {
        add(at(2004, 9, 1, 0, 0), QStringLiteral("admin"), 1004, QStringLiteral("一")),
        add(at(2004, 9, 15), QStringLiteral("zhang"), 1005, QStringLiteral("二")),
        add(at(2004, 9, 30, 23, 59), QStringLiteral("admin"), 1003, QStringLiteral("三 'q' <x/> & \"y\""))};
    const qint64 october = add(at(2004, 10, 1, 0, 0), QStringLiteral("admin"), 1004, QStringLiteral("四"));
    const qint64 august = add(at(2004, 8, 31, 23, 59), QStringLiteral("admin"), 1004, QStringLiteral("五"));
    // A nested folder that does not exist yet, so the clearing has to create the whole path.
    const QString folder = dir.filePath(QStringLiteral("backups/logs"));
    bool folderBeforeOk = true;
    int accepted = -1;
    // The confirmation appears inside okClicked, so its answer must be waiting in the queue before
    // the dialog runs.
    msg.queueAnswer(MsgAnswer::Ok);
    clear([&](TSY_ClearLogsDlgFrm& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("清除日志"));
        EXPECT_TRUE(d.cbBackup->isChecked());
        EXPECT_TRUE(d.rbMonth->isChecked());
        d.seYear->setValue(2004);
        d.seMonth->setValue(9);
        d.edFolder->setText(folder);
        // Read after the folder was typed and before OK, which is the only moment that shows
        // whether typing alone created it.
        folderBeforeOk = QDir(folder).exists();
        // The first OK does the clearing and leaves the dialog open with its button reading 完成 and
        // the count in Removed. The second OK, further down, only closes it as accepted.
        d.okClicked();
        EXPECT_TRUE(d.finished());
        EXPECT_EQ(d.BitBtn1->text(), QStringLiteral("完成"));
        EXPECT_EQ(d.Removed, 3);
        d.okClicked();
        accepted = d.result();
    });
    EXPECT_FALSE(folderBeforeOk) << "typing a folder creates nothing";
    EXPECT_EQ(accepted, int(QDialog::Accepted));
    EXPECT_TRUE(msg.sawText(QStringLiteral(" 本次操作完成 ")));
    EXPECT_TRUE(msg.sawText(QStringLiteral("此操作不可逆转,确定本次操作吗?")));

    const QStringList files = backups(folder);
    ASSERT_EQ(files.size(), 1);
    // The name starts with the year and the month without a leading zero, so September 2004 gives
    // "20049", followed by a dash and fourteen digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^20049-\\d{14}\\.log$")).match(files[0]).hasMatch())
        << files[0].toStdString();
    // Here logs is the namespace with the backup functions, while logs(1003002) below is the
    // fixture's member function. A name before :: is looked up without regard to functions, so the
    // two do not clash.
    const DataPacket back = logs::readBackup(QDir(folder).filePath(files[0]));
    QList<qint64> backedUp;
    for (const Row& r : back.rows)
        backedUp << r.value(0).toLongLong();
    EXPECT_EQ(backedUp, september);
    // The third row's text holds an apostrophe, angle brackets, an ampersand and double quotes. It
    // must come back unchanged from the XML file, which would break or alter it if these were not
    // escaped.
    EXPECT_EQ(back.rows.value(2).value(7).toString(), QStringLiteral("三 'q' <x/> & \"y\""));
    const QList<qint64> left = ids(QStringLiteral("SELECT slLogID FROM SY_Logs ORDER BY slLogID"));
    for (qint64 id : september)
        EXPECT_FALSE(left.contains(id)) << id;
    EXPECT_TRUE(left.contains(october));
    EXPECT_TRUE(left.contains(august));
    // The clearing leaves exactly one entry of its own under 1003002. That entry carries the
    // present date, so it does not belong to the month being cleared.
    EXPECT_EQ(logs(1003002), QStringList{QStringLiteral("清除日志")});
    // The folder used is remembered in the settings and can be offered the next time.
    EXPECT_EQ(AppSettings(vars).GetLogsDir(), folder);
}

TEST_F(LogWindow, AMonthWithoutRowsChangesNothingAndCancelLogsNothing) {
    add(at(2004, 10, 1), QStringLiteral("admin"), 1004, QStringLiteral("四"));
    const QString folder = dir.filePath(QStringLiteral("empty"));
    // Limited to entries before 2005, so whatever the session itself logs during the test does not
    // change the count.
    const QString old = QStringLiteral("SELECT slLogID FROM SY_Logs WHERE slDate < '2005-01-01'");
    const int before = int(ids(old).size());
    msg.queueAnswer(MsgAnswer::Ok); // the confirmation
    msg.queueAnswer(MsgAnswer::Ok); // "确定要取消本次操作吗?"
    int result = -1;
    clear([&](TSY_ClearLogsDlgFrm& d) {
        d.seYear->setValue(2004);
        d.seMonth->setValue(9);
        d.edFolder->setText(folder);
        d.okClicked();
        // With nothing to remove the dialog stays in its first state, with the button still 确认 and
        // enabled, so another month can be tried.
        EXPECT_FALSE(d.finished());
        EXPECT_EQ(d.BitBtn1->text(), QStringLiteral("确认"));
        EXPECT_TRUE(d.BitBtn1->isEnabled());
        // Cancelling from the unfinished state asks for confirmation, which takes the second
        // queued answer. The dialog then closes as rejected.
        d.cancelClicked();
        result = d.result();
    });
    EXPECT_EQ(result, int(QDialog::Rejected));
    EXPECT_TRUE(backups(folder).isEmpty());
    EXPECT_EQ(int(ids(old).size()), before);
    EXPECT_TRUE(logs(1003002).isEmpty());
    EXPECT_FALSE(msg.sawText(QStringLiteral(" 本次操作完成 ")));
}

TEST_F(LogWindow, ClearingWithoutBackupRemovesAndWritesNoFile) {
    add(at(2004, 9, 3), QStringLiteral("admin"), 1004, QStringLiteral("一"));
    const QString folder = dir.filePath(QStringLiteral("none"));
    msg.queueAnswer(MsgAnswer::Ok);
    clear([&](TSY_ClearLogsDlgFrm& d) {
        d.seYear->setValue(2004);
        d.seMonth->setValue(9);
        d.edFolder->setText(folder);
        // Without the tick the folder is not used at all: it is not even created, although its
        // name was typed in. The removal and its log entry are the same as with a backup.
        d.cbBackup->setChecked(false);
        d.okClicked();
        EXPECT_TRUE(d.finished());
        d.cancelClicked(); // from the finished state Cancel closes with OK too
    });
    EXPECT_FALSE(QDir(folder).exists());
    EXPECT_TRUE(ids(QStringLiteral("SELECT slLogID FROM SY_Logs WHERE slDate < '2005-01-01'")).isEmpty());
    EXPECT_EQ(logs(1003002), QStringList{QStringLiteral("清除日志")});
}

// Another session keeps writing entries while everything is cleared: each
// entry ends up in the backup or still in the table, never in both or lost.
TEST_F(LogWindow, ClearingAllWhileAnotherSessionLogsLosesNoEntry) {
    for (int i = 0; i < 20; ++i)
        add(at(2010, 1, 1 + i), QStringLiteral("admin"), 1004, QStringLiteral("old %1").arg(i));
    // A snapshot of the ids before the writer starts, including anything the session logged by
    // itself. Each of them must be in the final backup, since the clearing covers the whole table.
    const QSet<qint64> before = [&] {
        const QList<qint64> l = ids(QStringLiteral("SELECT slLogID FROM SY_Logs"));
        return QSet<qint64>(l.begin(), l.end());
    }();
    // These three are shared by both threads without a lock, so they are atomic. The main thread
    // sets stop; the writer sets state and counts in written.
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::atomic<int> state{0}; // 0 starting, 1 logged in, -1 refused
    std::thread writer([&] {
        // The writer makes its own connection inside its thread, so it is a separate session and
        // does not share the fixture's.
        test::TestServerConnection other(db.config, db.settings, db.registry);
        if (other
                .callMethod(QStringLiteral("UserLoginCheck"),
                            {QStringLiteral("zhang"), test::kUserPassword, QString(), QString(), QString(),
                             QString()},
                            nullptr)
                .toString() != QLatin1String("0")) {
            // Reported through state so that the waiting loop below ends. Otherwise the main
            // thread would wait for entries that never come.
            state = -1;
            return;
        }
        state = 1;
        // Goes on until it is told to stop and at least five entries are written. If stop comes
        // after three, two more follow, so there is always something to account for.
        while (!stop || written < 5) {
            other.callMethod(QStringLiteral("AddSysLogs"),
                             {0, QStringLiteral("zhang"), QStringLiteral("1005"), QString(), QString(),
                              QStringLiteral("写入 %1").arg(written.load())},
                             nullptr);
            // Counted after the call has returned, so written never runs ahead of the calls
            // already made.
            ++written;
        }
    });
    // The clearing starts once the other session is writing.
    while (state == 0 || (state == 1 && written < 3))
        std::this_thread::yield();
    // A folder of its own for this test. Several attempts may each leave a file in it, which is
    // why the successful one is remembered by name instead of listing the folder.
    const QString folder = dir.filePath(QStringLiteral("all"));
    bool done = false;
    QString lastBackup;
    // An attempt can end unfinished because the table keeps changing under it, so up to five are
    // made. Each gets a fresh dialog and its own queued confirmation.
    for (int attempt = 0; attempt < 5 && !done; ++attempt) {
        msg.queueAnswer(MsgAnswer::Ok);
        TSY_ClearLogsDlgFrm d(*dm, msg);
        d.rbAll->setChecked(true);
        d.edFolder->setText(folder);
        d.okClicked();
        // finished() is true only for an attempt that removed its rows. The file name is copied
        // out at once, because the dialog is destroyed at the end of the loop body.
        done = d.finished();
        if (done)
            lastBackup = d.BackupFile;
    }
    // The writer is stopped and joined before the first ASSERT. Leaving the test with a running
    // std::thread object would end the whole program through std::terminate.
    stop = true;
    writer.join();
    ASSERT_EQ(state.load(), 1);
    ASSERT_TRUE(done);
    // Only the clearing that succeeded removed rows; an attempt the server
    // refused left its backup beside the table's rows.
    QSet<qint64> backedUp;
    const DataPacket last = logs::readBackup(lastBackup);
    for (const Row& r : last.rows)
        backedUp.insert(r.value(0).toLongLong());
    // A set drops duplicates, so equal sizes mean that no entry was written to the backup twice.
    EXPECT_EQ(int(backedUp.size()), int(last.rows.size())) << "each entry once";
    const QList<qint64> leftList = ids(QStringLiteral("SELECT slLogID FROM SY_Logs"));
    const QSet<qint64> left(leftList.begin(), leftList.end());
    // Counts only the writer's own kind of entry, operator zhang with code 1005. The old rows
    // belong to admin with 1004 and stay out of the sum.
    const int zhangLeft =
        db.query(
              QStringLiteral("SELECT COUNT(*) FROM SY_Logs WHERE slUserCode = 'zhang' AND slFunCode = 1005"))
            .value(0)
            .value(0)
            .toInt();
    EXPECT_TRUE((backedUp & left).isEmpty()) << "nothing both backed up and kept";
    for (qint64 id : before)
        EXPECT_TRUE(backedUp.contains(id)) << id;
    // Every entry the writer made is in one of the two places.
    int zhangBackedUp = 0;
    for (const Row& r : last.rows)
        if (r.value(3).toString().trimmed() == QLatin1String("zhang") && r.value(4).toInt() == 1005)
            ++zhangBackedUp;
    // The two places together must give the writer's count. With 12 entries written and 9 in the
    // backup, 3 must still be in the table; fewer means a loss, more means a duplicate.
    EXPECT_EQ(zhangBackedUp + zhangLeft, written.load());
}

TEST_F(LogWindow, ABackupReadsBackIntoTheListWritingNothingAndADamagedOneChangesNothing) {
    const QList<qint64> september = {
        add(at(2004, 9, 1), QStringLiteral("admin"), 1004, QStringLiteral("一")),
        add(at(2004, 9, 2), QStringLiteral("zhang"), 1005, QStringLiteral("二"))};
    const QString folder = dir.filePath(QStringLiteral("logs"));
    msg.queueAnswer(MsgAnswer::Ok);
    clear([&](TSY_ClearLogsDlgFrm& d) {
        d.seYear->setValue(2004);
        d.seMonth->setValue(9);
        d.edFolder->setText(folder);
        d.okClicked();
        d.okClicked();
    });
    const QString backup = QDir(folder).filePath(backups(folder).value(0));
    // Counted after the clearing. Both the import and the refused deletion must leave the table at
    // this number.
    const int stored = int(ids(QStringLiteral("SELECT slLogID FROM SY_Logs")).size());

    TSY_LogFrm& f = window();
    // Sets where the file dialog starts, which the recorded "open:" text confirms further down.
    f.LogsDir = folder;
    msg.queueFileName(backup);
    f.actImportExecute();
    // The backup is shown in the order of the file, oldest first, and not newest first as after a
    // find.
    EXPECT_EQ(listed(*f.cdsDetail), september);
    EXPECT_TRUE(f.showsBackup());
    EXPECT_EQ(int(ids(QStringLiteral("SELECT slLogID FROM SY_Logs")).size()), stored);
    EXPECT_EQ(msg.shown().last().text, QStringLiteral("open:") + folder);

    // Deleting rows of a backup would hit the database: refused.
    f.cdsDetail->setValueAt(0, f.cdsDetail->fieldIndex(QStringLiteral("Selected")), true);
    msg.clear();
    // No answer is queued: the refusal comes before any confirmation, and the ticked row stays in
    // the list.
    f.actDelExecute();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("当前列表是导入的日志备份,不能删除!")});
    EXPECT_EQ(int(ids(QStringLiteral("SELECT slLogID FROM SY_Logs")).size()), stored);

    QByteArray good;
    {
        QFile in(backup);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        good = in.readAll();
    }
    // Three ways to be unreadable: XML that breaks off, bytes that are no XML, and a well-formed
    // packet whose only field is not one of the log's. The last one parses, so it tests the check
    // of the fields.
    const struct {
        const char* name;
        QByteArray bytes;
    } damaged[] = {
        {"cut short", good.left(good.size() / 2)},
        {"not XML", QByteArray("\x01\x02 garbage")},
        {"another dataset's file",
         QByteArray("<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                    "<FIELD attrname=\"FunCode\" fieldtype=\"i4\"/></FIELDS><PARAMS/></METADATA>"
                    "<ROWDATA><ROW FunCode=\"1\"/></ROWDATA></DATAPACKET>")},
    };
    for (const auto& c : damaged) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("bad.log"));
        QFile out(path);
        // The same path is reused for each case. Without truncating, the short cases would keep
        // the tail of a longer earlier one.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.bytes);
        // Closing flushes the bytes to disk before the import opens the file.
        out.close();
        msg.clear();
        msg.queueFileName(path);
        f.actImportExecute();
        // An ASSERT, because the next line indexes the first message.
        ASSERT_EQ(msg.texts().size(), 1);
        EXPECT_TRUE(msg.texts()[0].startsWith(QStringLiteral("错误原因："))) << msg.texts()[0].toStdString();
        EXPECT_EQ(listed(*f.cdsDetail), september) << "the list stays as it was";
    }
    // Another import, then a find: the database again.
    msg.queueFileName(backup);
    f.actImportExecute();
    EXPECT_TRUE(f.showsBackup());
    // The same month whose rows are in the backup. They are gone from the table, so the empty
    // result proves that the list was read from the database again and no longer from the file.
    find(QString(), QString(), QString(), QDate(2004, 9, 1), QDate(2004, 9, 30));
    EXPECT_FALSE(f.showsBackup());
    EXPECT_TRUE(f.cdsDetail->isEmpty());
}

TEST_F(LogWindow, TheServerRemovesOnlyWhatTheBackupHoldsAndChecksTheRight) {
    const qint64 a = add(at(2004, 9, 1), QStringLiteral("admin"), 1004, QStringLiteral("一"));
    const qint64 b = add(at(2004, 9, 2), QStringLiteral("admin"), 1004, QStringLiteral("二"));
    ProviderConnection& c = dm->connection();
    // The digest of the month's rows up to an id, as the dialog makes it.
    const auto digest = [&](qint64 upTo) {
        ClientDataSet rows;
        rows.setConnection(&c);
        rows.setStatement(QStringLiteral("SY_Logs.month"));
        rows.setParams(logs::monthParams(2004, 9));
        rows.open();
        DataPacket all = logs::packetOf(rows);
        // Keeps the field definitions and takes over only the rows up to the given id, so the
        // digest is made over the same columns as the dialog's.
        DataPacket upToId{all.fields, {}, 0};
        qsizetype id = 0;
        // compare() returns 0 for equal names, so the loop stops at slLogID in whatever case the
        // server spells it.
        while (id < all.fields.size() && all.fields[id].name.compare(QStringLiteral("slLogID"), Qt::CaseInsensitive))
            ++id;
        for (const Row& r : all.rows)
            if (r.value(id).toLongLong() <= upTo)
                upToId.rows << r;
        // summarize() works on a dataset, so the shortened packet is opened as one without going
        // to the server.
        ClientDataSet kept;
        kept.openFromPacket(upToId);
        return logs::summarize(kept).digest;
    };
    // A backup that does not match the rows (one more row arrived, or one
    // went) removes nothing.
    for (const QVariantList& args :
         {QVariantList{0, 2004, 9, b, 1, b, digest(b)}, QVariantList{0, 2004, 9, b, 3, a + b, digest(b)},
          QVariantList{0, 2004, 9, b, 2, a + b + 1, digest(b)}, QVariantList{0, 2004, 9, b, 2, a + b, digest(a)}}) {
        // A fitting call for both rows would end in b, 2, a + b, digest(b). The first case claims
        // one row with the sum b, the second three rows, the third a sum one too high, and the
        // fourth the digest of row a alone.
        EXPECT_THROW(c.callProcedure(QStringLiteral("SY_ClearLogs"), args), ServerError);
        EXPECT_EQ(ids(QStringLiteral("SELECT slLogID FROM SY_Logs WHERE slLogID IN (") + QString::number(a) +
                      u',' + QString::number(b) + u')')
                      .size(),
                  2);
    }
    // Rows above the backup's highest id stay.
    const CallResult r = c.callProcedure(QStringLiteral("SY_ClearLogs"), {0, 2004, 9, a, 1, a, digest(a)});
    // Highest id a, one row, sum a and the digest of a alone agree with the table, so one row
    // goes. Row b lies in the same month but above a, like an entry logged after the backup was
    // made.
    EXPECT_EQ(r.returnValue.toInt(), 1);
    EXPECT_EQ(ids(QStringLiteral("SELECT slLogID FROM SY_Logs WHERE slDate < '2005-01-01'")),
              QList<qint64>{b});

    // An operator without 1003002 is refused by the server.
    CommonVar v;
    // A second client with its own variables and messages, reaching the same server through the
    // shared factory. The fixture's admin session stays logged in beside it.
    ScriptedMessageSeam m;
    TMainDM other(v, m, db.factory());
    other.CB_SY.setConnection(ConnectionBroker::Use::DCOM_SY);
    other.ConnectBroker();
    ASSERT_EQ(other
                  .callMethod(QStringLiteral("UserLoginCheck"), {QStringLiteral("zhang"), test::kUserPassword,
                                                                 QString(), QString(), QString(), QString()})
                  .toString(),
              QStringLiteral("0"));
    try {
        other.connection().callProcedure(QStringLiteral("SY_ClearLogs"), {0, 2004, 9, b, 1, b, QString()});
        ADD_FAILURE() << "refused";
    } catch (const ServerError& e) {
        // The code tells a refusal for the missing right apart from one for a backup that does not
        // match, which throws the same type.
        EXPECT_EQ(e.code(), QStringLiteral("auth"));
    }
    // Reading the log needs a right as well, so the find statement is refused for this operator
    // even when it is sent past the window.
    EXPECT_THROW(other.connection().open(QStringLiteral("SY_Logs.find"),
                                         logs::dateParams(QDate(2004, 9, 1), QDate(2004, 9, 30)), -1,
                                         RowQuery{}),
                 ServerError);
    EXPECT_EQ(ids(QStringLiteral("SELECT slLogID FROM SY_Logs WHERE slDate < '2005-01-01'")),
              QList<qint64>{b});
}

TEST_F(LogWindow, DeletingRemovesTheTickedEntriesWithItsRight) {
    const qint64 a = add(at(2020, 3, 1), QStringLiteral("admin"), 1004, QStringLiteral("第一"));
    const qint64 b = add(at(2020, 3, 2), QStringLiteral("zhang"), 1005, QStringLiteral("第二"));
    find(QString(), QString(), QString(), QDate(2020, 3, 1), QDate(2020, 3, 2));
    TSY_LogFrm& f = window();
    ASSERT_TRUE(go(*f.cdsDetail, "slLogID", a));
    f.cdsDetail->setValueAt(f.cdsDetail->currentRow(), f.cdsDetail->fieldIndex(QStringLiteral("Selected")),
                            true);
    // The right is withdrawn after the row was ticked. The refused attempt keeps the tick, so the
    // second one, after loadRights(), deletes without ticking again.
    withhold(1003001);
    f.actDelExecute();
    EXPECT_EQ(msg.texts(), QStringList{test::kNoRightText});
    loadRights();
    msg.clear();
    msg.queueAnswer(MsgAnswer::Ok);
    f.actDelExecute();
    EXPECT_EQ(ids(QStringLiteral("SELECT slLogID FROM SY_Logs WHERE slDate < '2021-01-01'")),
              QList<qint64>{b});
    EXPECT_EQ(listed(*f.cdsDetail), QList<qint64>{b});
    // One entry for two attempts: the refused one is not logged under this code.
    EXPECT_EQ(logs(1003001).size(), 1);
}

TEST_F(LogWindow, TheDetailDialogShowsAndMovesTheListsRow) {
    const qint64 a = add(at(2020, 3, 1), QStringLiteral("admin"), 1004, QStringLiteral("第一"));
    const qint64 b = add(at(2020, 3, 2), QStringLiteral("zhang"), 1005, QStringLiteral("第二"));
    // add() always writes type 0, so b is turned into a warning here and the dialog has two
    // different type words to show.
    db.query(QStringLiteral("UPDATE SY_Logs SET slType = 2 WHERE slLogID = :i"), {{QStringLiteral("i"), b}});
    find(QString(), QString(), QString(), QDate(2020, 3, 1), QDate(2020, 3, 2));
    TSY_LogFrm& f = window();
    QStringList seen;
    onDialogs([&](QDialog& d) {
        auto* dlg = qobject_cast<TSY_LogsDlgFrm*>(&d);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("查看系统日志"));
        // After the find the cursor is on the newest entry, b. Next moves to a, the last row, and
        // is then disabled.
        seen << dlg->edID->text() + u' ' + dlg->edType->text() + u' ' + dlg->edDesc->toPlainText();
        dlg->btnNext->click();
        seen << dlg->edID->text() + u' ' + dlg->edType->text() + u' ' + dlg->edUser->text();
        EXPECT_FALSE(dlg->btnNext->isEnabled());
        dlg->accept();
    });
    f.dxDBGrid1DblClick();
    EXPECT_EQ(seen, (QStringList{QString::number(b) + QStringLiteral(" 警告 第二"),
                                 QString::number(a) + QStringLiteral(" 信息 admin")}));
    // The dialog moves the list's own cursor, so the list stands on a after it has closed.
    EXPECT_EQ(f.cdsDetail->fieldByName(QStringLiteral("slLogID")).value().toLongLong(), a);
}

} // namespace

namespace {

// The main window's actions open the administration tools, after their
// rights check.
TEST_F(LogWindow, TheMainWindowsActionsOpenTheTools) {
    QTemporaryDir appDir;
    CommonVar v;
    v.AppPath = appDir.path() + u'/';
    v.ClientVersion = QStringLiteral("01.00.00.00");
    ScriptedMessageSeam m;
    QStringList dialogs;
    // Fills in and accepts the login prompt. Any other dialog is only noted by its class name and
    // rejected, so none of them waits for input.
    m.setDialogHandler([&dialogs](QDialog& d) {
        if (d.objectName() == QLatin1String("LoginPrompt")) {
            d.findChild<QLineEdit*>(QStringLiteral("edtUserCode"))->setText(QStringLiteral("admin"));
            d.findChild<QLineEdit*>(QStringLiteral("edtPass"))->setText(test::kAdminPassword);
            return int(QDialog::Accepted);
        }
        dialogs << QString::fromLatin1(d.metaObject()->className());
        return int(QDialog::Rejected);
    });
    // The fixture's own session would make this login answer "6".
    dm.reset();
    auto frame = std::make_unique<TMainFrm>(v, m, db.factory());
    // An empty hook, so a termination requested by the main window does not take the test process
    // down with it.
    frame->setTerminateHook([] {});
    registerAdminDialogs(*frame);
    ASSERT_TRUE(frame->FormCreate(nullptr)) << m.texts().join(u'|').toStdString();
    frame->show();
    QCoreApplication::processEvents();
    QStringList children;
    for (int tag : {1003, 1014, 1002}) {
        frame->ExecActionByTag(tag);
        // subWindowList() is in creation order by default, so the last one is the window that this
        // action has just opened.
        children << QString::fromLatin1(
            frame->mdiArea()->subWindowList().last()->widget()->metaObject()->className());
    }
    EXPECT_EQ(children, (QStringList{QStringLiteral("aq::TSY_LogFrm"), QStringLiteral("aq::TSY_ClientFrm"),
                                     QStringLiteral("aq::TSY_DataDictsFrm")}));
    // These two tools are dialogs, not child windows, so they show up in the handler's list. The
    // checks look for them with contains(), as other dialogs may have been noted too.
    for (int tag : {1007, 1001})
        frame->ExecActionByTag(tag);
    EXPECT_TRUE(dialogs.contains(QStringLiteral("aq::TSY_UpdateSetDlgFrm")))
        << dialogs.join(u',').toStdString();
    EXPECT_TRUE(dialogs.contains(QStringLiteral("aq::TSY_CompanyDlg"))) << dialogs.join(u',').toStdString();
    EXPECT_FALSE(m.texts().join(u'|').contains(QStringLiteral("尚未提供")))
        << m.texts().join(u'|').toStdString();
}

} // namespace
