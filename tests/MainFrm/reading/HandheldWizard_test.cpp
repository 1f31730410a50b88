// The handheld round end to end, headless, against the in-process server on
// both databases and a simulated handheld of each maker on a pseudo-terminal
// (the Norvale new generation through libhclink, the Beltmoor KR48XX through
// librdrlink, both loaded at run time as the program loads them): the
// download initialises the reader's book, writes the task file and sends it;
// the readings are filled in on the handheld; the upload fetches the file
// and stores readings and meter states. A handheld that stops answering
// leaves the wizards usable with the failure reported and nothing stored;
// the upload of a damaged file from disk refuses it.

#include "../customers/CustFilesFixture.h"
#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/MainFrm.h"
#include "MainFrm/reading/HandheldTaskFile.h"
#include "MainFrm/reading/HandheldWindows.h"
#include "MainFrm/reading/RE_DwonDlgFrm.h"
#include "MainFrm/reading/RE_UpDlgFrm.h"
#include "platform/money/Exact.h"
#include "tests/sim/common/PtyPair.h"
#include "tests/sim/hclink/NewGenDisk.h"
#include "tests/sim/hclink/NewGenHandheld.h"
#include "tests/sim/rdrlink/BeltmoorSim.h"
#include "tests/support/MoneyFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <shapefil.h>

namespace aq::test {
namespace {

// Decodes the UTF-8 literals, so that the Chinese texts expected below compare correctly with the
// wizards' strings.
QString u(const char* s) {
    return QString::fromUtf8(s);
}
// The current month as year times 100 plus month: May 2024 is 202405, and 202405 / 100 is the year
// 2024 again.
int thisPeriod() {
    return QDate::currentDate().year() * 100 + QDate::currentDate().month();
}

/// Runs the event loop until @p done; its last value (a bound against hangs only).
bool waitFor(const std::function<bool()>& done, int boundMs = 180000) {
    QElapsedTimer t;
    t.start();
    // The condition is tested before the clock, and once more on running out of time, so a result
    // that arrives in the last pass still counts. Events must be processed here, since the wizards
    // live on this thread and could not finish a transfer while it only slept.
    while (!done()) {
        if (t.elapsed() > boundMs)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// The parameter of the tests that run once for each maker; in the settings file Beltmoor is mType
// 0 and Norvale is mType 1.
enum class Kind { Norvale, Beltmoor };

/// A simulated handheld of either maker as COM1.
class Device {
public:
    // The environment is set before any wizard opens a link, as it tells the link where to find
    // its profile and ports. Returns false when the simulator or the pseudo-terminal cannot be
    // opened.
    bool start(Kind kind, const QString& profileDir) {
        m_kind = kind;
        ::setenv("AQ_LINK_PROFILE_DIR", QFile::encodeName(profileDir).constData(), 1);
        ::setenv("AQ_LINK_TIME_SCALE", "0.5", 1);
        // The other ports lead to a path that does not exist, so a transfer can only reach the
        // simulator through COM1 and never a real device of the machine.
        for (int i = 2; i <= 4; ++i)
            ::setenv(("AQ_LINK_COM" + std::to_string(i)).c_str(), "/nonexistent/tty", 1);
        if (kind == Kind::Beltmoor) {
            if (!beltmoor.start())
                return false;
            ::setenv("AQ_LINK_COM1", beltmoor.devicePath().c_str(), 1);
            return true;
        }
        if (!pty.open())
            return false;
        ::setenv("AQ_LINK_COM1", pty.slavePath().c_str(), 1);
        // Each object is built on the one before it, and the thread starts last because it serves
        // requests through newGen from its first moment.
        newGen = std::make_unique<sim::NewGenHandheld>(pty);
        disk = std::make_unique<sim::NewGenDisk>(*newGen);
        thread.start([this](const std::atomic<bool>& stop) { newGen->serve(stop); });
        return true;
    }
    // The hold is released first, since a block observer may still be waiting inside the serving
    // thread. The thread is then stopped before the terminal it talks through is closed. TearDown
    // also calls this when SetUp ended early and start never ran.
    void stop() {
        m_hold->release = true;
        if (m_kind == Kind::Beltmoor) {
            beltmoor.stop();
            return;
        }
        thread.stop();
        pty.close();
    }
    /// The next transfer from the PC stops at its second block until released.
    void holdSecondBlock() {
        // The Beltmoor simulator has a hold of its own, set through its faults; the Norvale one is
        // held by the observer below.
        if (m_kind == Kind::Beltmoor) {
            beltmoor.faults.holdBlocks = 25;
            return;
        }
        // The observer owns a share of the hold state, so the flags stay valid for as long as it
        // can be called. Blocks sent by the handheld and blocks other than the second pass at
        // once. The wait ends after 30000 rounds of at least 1 ms, so a forgotten release delays a
        // test by about half a minute instead of hanging it.
        newGen->setBlockObserver([state = m_hold](bool fromPc, uint32_t index) {
            if (!fromPc || index != 2)
                return;
            state->held = true;
            for (int i = 0; i < 30000 && !state->release; ++i)
                QThread::msleep(1);
        });
    }
    // Beltmoor does not report its hold here and counts as held from the start, so a caller has to
    // wait for the running transfer as well.
    bool held() const { return m_kind == Kind::Beltmoor || m_hold->held.load(); }
    void release() {
        // The flag goes up before the observer is removed, so that one already waiting can leave.
        // Nothing lowers the flag again, so a Norvale device can hold a block only once in its
        // life.
        m_hold->release = true;
        if (m_kind == Kind::Norvale)
            newGen->setBlockObserver(nullptr);
        else
            beltmoor.faults.holdBlocks = 0;
    }
    void setSilent(bool silent) {
        if (m_kind == Kind::Beltmoor)
            beltmoor.faults.silent = silent;
        else
            newGen->faults().silent = silent;
    }
    /// The handheld's file of that name (any case), empty when none.
    QByteArray file(const QString& name) {
        if (m_kind == Kind::Norvale)
            return disk->hasFile(name.toStdString())
                       ? QByteArray(reinterpret_cast<const char*>(disk->file(name.toStdString()).data()),
                                    qsizetype(disk->file(name.toStdString()).size()))
                       : QByteArray();
        for (const std::string& n : beltmoor.fileNames())
            if (QString::fromStdString(n).compare(name, Qt::CaseInsensitive) == 0) {
                // The local keeps the bytes alive until QByteArray has made its own copy of them.
                const auto data = beltmoor.file(n);
                return QByteArray(reinterpret_cast<const char*>(data->data()), qsizetype(data->size()));
            }
        return {};
    }
    void putFile(const QString& name, const QByteArray& bytes) {
        const std::vector<uint8_t> data(bytes.begin(), bytes.end());
        if (m_kind == Kind::Norvale)
            disk->putFile(name.toStdString(), data);
        else {
            // The name the handheld already uses wins over the one asked for, so a file that
            // differs only in case is replaced and no second one appears beside it.
            std::string stored = name.toStdString();
            for (const std::string& n : beltmoor.fileNames())
                if (QString::fromStdString(n).compare(name, Qt::CaseInsensitive) == 0)
                    stored = n;
            beltmoor.putFile(stored, data);
        }
    }

private:
    // The two flags cross threads: the observer raises held, the test raises release.
    struct Hold {
        std::atomic<bool> held{false}, release{false};
    };
    std::shared_ptr<Hold> m_hold = std::make_shared<Hold>();
    Kind m_kind = Kind::Norvale;
    sim::PtyPair pty;
    std::unique_ptr<sim::NewGenHandheld> newGen;
    std::unique_ptr<sim::NewGenDisk> disk;
    sim::SimThread thread;
    sim::BeltmoorSim beltmoor;
};

/// admin reads book 03-001 (two live meters) in an open period; the
/// templates lie beside the program.
class HandheldSeed : public CustFiles {
protected:
    // Builds the state all the tests start from. If the base fixture skipped or failed, the rest
    // is left out, since it needs the database and the data module.
    void SetUp() override {
        CustFiles::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        handheld::HandheldLink::setLibraryPaths(QStringLiteral(HCLINK_SO_PATH),
                                                QStringLiteral(RDRLINK_SO_PATH));
        // admin reads book 03-001 in an open period; two live meters.
        run("INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) VALUES "
            "('cb', '抄表组', '1', '抄表', '')");
        run("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) VALUES "
            "('admin', 'cb', '管理员', '抄表组')");
        // Only this book is assigned to admin, which is why openDownload expects exactly one row
        // in the book table.
        run("UPDATE CM_Books SET EmpCode = 'admin' WHERE AreaCode = '03' AND BookCode = '001'");
        // The state is stored as 05 but known to the handheld as 5, so a 5 written into the task
        // file must come back as 05.
        run("INSERT INTO RE_States (StateCode, StateName, StateDesc, HTCode, FixFlag) VALUES ('05', '表坏', "
            "'', '5', 0)");
        // All periods of the company are removed, which leaves the current month as its only open
        // one. Tests that need other months add them.
        db.query(u("DELETE FROM SY_MonthCheck WHERE CompCode = '00'"));
        db.query(u("INSERT INTO SY_MonthCheck (CompCode, Year, YearMonth, IsStart, IsCheck, BackDesc) "
                   "VALUES ('00', :y, :ym, 1, 0, '')"),
                 {{u("y"), thisPeriod() / 100}, {u("ym"), thisPeriod()}});
        vars.CurrPeriod = thisPeriod();
        vars.LoginDate = QDate::currentDate();
        // The dataset is read again because the rows under it and the current period have just
        // changed; it is closed while its statement and parameters are set.
        dm->CurrYearMonth->close();
        dm->CurrYearMonth->setStatement(u("SY_MonthCheck.current"));
        dm->CurrYearMonth->setParams({{u("company"), u("00")}, {u("period"), thisPeriod()}});
        dm->CurrYearMonth->open();
        // Gives customer C1 with meter M1 on page 1, and C2 with M2 on page 2. Both meters were
        // last read at 100 with a multiple of 1, so a new reading of 130 means 30 used.
        for (int i = 1; i <= 2; ++i) {
            db.query(
                u("INSERT INTO CM_Files (CustID, FullName, Address, Phone, CompCode, AreaBook, BookPage, "
                  "Advance, Enabled, DelFlag) VALUES (:c, :n, '中街1号', '5551234', '00', '03-001', :p, 0, "
                  "0, 0)"),
                {{u("c"), u("C%1").arg(i)}, {u("n"), u("用户%1").arg(i)}, {u("p"), i}});
            db.query(
                u("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, Supplier, FixDate, FixAddr, Cycle, "
                  "WRKinds, WRRate, PRKinds, PRRate, PNumber, ReMove, IsBig, CurrState, ProductNo, Sources, "
                  "LevelCode, MeterName, ReadDate, ReadQty, MaxTon, Multiple) VALUES (:m, :c, 'DN15', 'S1', "
                  ":d, '', '1', 'W1', 100, '', 0, 4, 0, 0, '00', 'P-1', '', '', '', :d, 100, 9999, 1)"),
                {{u("m"), u("M%1").arg(i)},
                 {u("c"), u("C%1").arg(i)},
                 {u("d"), QDateTime(QDate(2020, 1, 1), QTime())}});
        }
        writeCache();
        // The templates beside the program and the maker in the settings.
        const QString app = vars.AppPath;
        for (const char* folder : {"HT", "Q6", "HT/Down", "HT/Up"})
            QDir(app).mkpath(QString::fromLatin1(folder));
        // createTemplate returns an error text, and an empty one means success. Each of the two
        // folders gets a template, so the same seed serves both makers.
        ASSERT_EQ(handheld::createTemplate(app + u("HT/recordda.dbf")), QString());
        ASSERT_EQ(handheld::createTemplate(app + u("Q6/recordda.dbf")), QString());
    }

    // Puts ThisTon, Recorded and REState into one text such as "130 1 00", or "none" when the
    // meter has no row. The quantity is rewritten by Exact so that the comparison does not hang on
    // how a database formats its numbers; text that is not a number is passed through and shows in
    // the failure.
    QString rowFigures(const char* meter) {
        const auto rows = db.query(u("SELECT ThisTon, Recorded, REState FROM RE_DATA WHERE MeterNo = :m"),
                                   {{u("m"), QString::fromLatin1(meter)}});
        if (rows.isEmpty())
            return u("none");
        const auto e = Exact::parse(rows.first().value(0).toString().trimmed());
        return (e ? e->toString() : rows.first().value(0).toString()) + u' ' +
               rows.first().value(1).toString() + u' ' + rows.first().value(2).toString().trimmed();
    }
    QString meterState(const char* meter) {
        return scalar(u("SELECT CurrState FROM CM_Meters WHERE MeterNo = :m"),
                      {{u("m"), QString::fromLatin1(meter)}})
            .toString()
            .trimmed();
    }

    // Leaves the wizard on its first page with admin chosen and the book ticked. The period is
    // taken from the fixture, so a test that wants another one sets it before calling this.
    std::unique_ptr<TRe_DwonDlgFrm> openDownload(bool full) {
        auto w = std::make_unique<TRe_DwonDlgFrm>(*dm, msg);
        w->FullDownload = full;
        w->CheckBox1->setVisible(full);
        show(w.get());
        w->cbRecorder->setCurrentIndex(w->cbRecorder->findData(u("admin")));
        // Called directly after the choice, because the book table checked below depends on the
        // reader.
        w->readerChanged();
        EXPECT_EQ(w->tbBooks->rowCount(), 1);
        // EXPECT does not stop the function, and ASSERT cannot be used in one that returns a
        // value, so the row is checked again before its item is touched.
        if (w->tbBooks->rowCount() == 1)
            w->tbBooks->item(0, 0)->setCheckState(Qt::Checked);
        return w;
    }
};

class HandheldWizards : public HandheldSeed, public ::testing::WithParamInterface<Kind> {
protected:
    // The settings are written after the seed, which supplies the folder, and before a test opens
    // a wizard. The device starts last.
    void SetUp() override {
        HandheldSeed::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        QFile ini(vars.AppPath + AppSettings::fileName());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[HT]\r\nmType=%1\r\nPort=1\r\nBaud=0\r\n")
                      .arg(GetParam() == Kind::Beltmoor ? 0 : 1)
                      .toUtf8());
        ini.close();
        ASSERT_TRUE(device.start(GetParam(), dir.path()));
    }
    // The simulator goes first, while the fixture's folder that serves as its profile directory
    // still exists.
    void TearDown() override {
        device.stop();
        HandheldSeed::TearDown();
    }

    /// The download up to the page of the link; the task file written.
    std::unique_ptr<TRe_DwonDlgFrm> downloadToLinkPage() {
        auto w = openDownload(true);
        w->next();
        EXPECT_EQ(w->step(), 1) << msg.texts().join(u'|').toStdString();
        w->next();
        EXPECT_EQ(w->step(), 2);
        // This third step writes the task file. The message boxes are printed with a failure
        // because a wizard that refuses a step says why only there.
        w->next();
        EXPECT_EQ(w->step(), 3) << msg.texts().join(u'|').toStdString();
        return w;
    }

    Device device;
};

TEST_P(HandheldWizards, DownloadFillOnTheHandheldUpload) {
    auto down = downloadToLinkPage();
    // The rows exist on the server, still unread, before anything is sent to the handheld.
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_DATA WHERE Recorder = 'admin' AND Recorded = 0"), 2);
    EXPECT_TRUE(QFileInfo::exists(down->taskFilePath()));
    down->cbPort->setCurrentIndex(1); // COM1
    // The answer is queued beforehand, because the question comes up inside next and would
    // otherwise find none waiting.
    msg.queueAnswer(MsgAnswer::Yes);
    down->next();
    // The send goes on after next returns, so its outcome can be checked only when transferring
    // has turned false.
    ASSERT_TRUE(waitFor([&] { return !down->transferring(); }));
    EXPECT_TRUE(msg.sawText(u("传输抄表数据完成!"))) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(down->actNextStep->text(), u("完成"));

    // The reader's round: M1 read at 130, M2 not read but reported broken.
    const QByteArray sent = device.file(u("RecordDa.dbf"));
    ASSERT_FALSE(sent.isEmpty());
    // The DBF functions open a table by its path, so the handheld's bytes go through a work file.
    // The block below closes that file, and so writes it out, before it is opened as a table.
    const QString work = QDir(dir.path()).filePath(u("work.dbf"));
    {
        QFile f(work);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(sent);
    }
    DBFHandle h = DBFOpen(QFile::encodeName(work).constData(), "r+b");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(DBFGetRecordCount(h), 2);
    // The edits below address records by number, so the order is confirmed first: record 0 is M1,
    // and record 1 is therefore M2.
    EXPECT_STREQ(DBFReadStringAttribute(h, 0, DBFGetFieldIndex(h, "meterid")), "M1");
    DBFWriteIntegerAttribute(h, 0, DBFGetFieldIndex(h, "flag"), 1);
    DBFWriteIntegerAttribute(h, 0, DBFGetFieldIndex(h, "currqty"), 130);
    // Only the state of M2 is set; its flag is left alone, so it must count as not read.
    DBFWriteIntegerAttribute(h, 1, DBFGetFieldIndex(h, "states"), 5);
    // Closing completes the table on disk; reading it back earlier could miss the edits.
    DBFClose(h);
    QFile filled(work);
    ASSERT_TRUE(filled.open(QIODevice::ReadOnly));
    device.putFile(u("RecordDa.dbf"), filled.readAll());
    down.reset();

    TRe_UpDlgFrm up(*dm, msg);
    show(&up);
    up.next();
    ASSERT_EQ(up.step(), 1);
    up.edSavePath->setText(vars.AppPath + u("HT/Up"));
    up.cbPort->setCurrentIndex(1);
    // A successful fetch moves the wizard to the preview by itself, which is why the step is
    // checked after the wait and not after the call.
    up.next();
    ASSERT_TRUE(waitFor([&] { return !up.transferring(); }));
    ASSERT_EQ(up.step(), 2) << msg.texts().join(u'|').toStdString();
    ASSERT_EQ(up.rows().size(), 2);
    EXPECT_TRUE(up.edFileName->text().startsWith(u("admin_")));
    up.next();
    up.next();
    EXPECT_TRUE(up.saved()) << msg.texts().join(u'|').toStdString();
    // M1 takes the new reading and is marked as recorded. M2 keeps its old 100 and stays
    // unrecorded with row state 00, while the reported fault goes to the meter itself as 05.
    EXPECT_EQ(rowFigures("M1"), u("130 1 00"));
    EXPECT_EQ(rowFigures("M2"), u("100 0 00"));
    EXPECT_EQ(meterState("M2"), u("05"));
    // The link settings were written back.
    CommonVar stored;
    // A fresh object is loaded, so the values checked come from the settings file and not from
    // what the wizard holds in memory.
    stored.AppPath = vars.AppPath;
    AppSettings(stored).LoadHTSet();
    // The folder was typed without a closing slash and is stored with one.
    EXPECT_EQ(stored.HTUpPath, vars.AppPath + u("HT/Up/"));
    EXPECT_EQ(stored.HTType, GetParam() == Kind::Beltmoor ? 0 : 1);
    EXPECT_EQ(stored.HTPort, 1);
    // 130 less the previous 100 gives 30. A value that cannot be parsed becomes a default Exact,
    // so the comparison fails instead of the test crashing.
    EXPECT_EQ(
        Exact::parse(scalar(u("SELECT RecordTon FROM RE_DATA WHERE MeterNo = 'M1'")).toString().trimmed())
            .value_or(Exact())
            .toString(),
        u("30"));
    EXPECT_MONEY_INVARIANTS(db.testDb());
}

TEST_P(HandheldWizards, ASilentHandheldIsReportedAndNothingIsStored) {
    auto down = downloadToLinkPage();
    // Silence is set before the send begins, so the wizard has a transfer that is running but gets
    // no answers.
    device.setSilent(true);
    down->cbPort->setCurrentIndex(1);
    msg.queueAnswer(MsgAnswer::Yes);
    down->next();
    EXPECT_TRUE(down->transferring());
    // Closing is refused while the transfer runs; Cancel asks and stops it.
    static_cast<QDialog*>(down.get())->reject();
    EXPECT_TRUE(down->isVisible());
    // Ok confirms the question that Cancel asks. Cancel stops the transfer and leaves the window
    // open.
    msg.queueAnswer(MsgAnswer::Ok);
    down->actCancel->trigger();
    EXPECT_TRUE(msg.sawText(u("确定要取消本次操作吗?")));
    EXPECT_TRUE(down->isVisible());
    ASSERT_TRUE(waitFor([&] { return !down->transferring(); }));
    // A cancelled send ends with the same message as a failed one, and both step buttons work
    // again so that the user can retry or go back.
    EXPECT_TRUE(msg.sawText(u("传输抄表数据失败!请检查抄表机设置是否正确!")));
    EXPECT_TRUE(down->actNextStep->isEnabled());
    EXPECT_TRUE(down->actPriorStep->isEnabled());
    down.reset();

    TRe_UpDlgFrm up(*dm, msg);
    show(&up);
    up.next();
    up.edSavePath->setText(vars.AppPath + u("HT/Up"));
    up.cbPort->setCurrentIndex(1);
    // The download has already shown the same failure text; without clearing, the check below
    // would pass on that old message.
    msg.clear();
    up.next();
    ASSERT_TRUE(waitFor([&] { return !up.transferring(); }));
    // The failed fetch stays on the link page, where a successful one would have gone on to step
    // 2.
    EXPECT_EQ(up.step(), 1);
    EXPECT_TRUE(msg.sawText(u("传输抄表数据失败!请检查抄表机设置是否正确!")));
    EXPECT_TRUE(up.actNextStep->isEnabled());
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_DATA WHERE Recorded = 1"), 0);
    // Beltmoor has no USB: the port is refused before the library.
    if (GetParam() == Kind::Beltmoor) {
        // Entry 0 is the USB port. The refusal comes within next itself, so there is nothing to
        // wait for, and its message must speak of the serial port.
        up.cbPort->setCurrentIndex(0);
        up.next();
        EXPECT_FALSE(up.transferring());
        EXPECT_TRUE(msg.texts().last().contains(u("串口")));
    }
}

TEST_P(HandheldWizards, CancelStopsARunningSend) {
    auto down = downloadToLinkPage();
    // The hold is set up before the send, so that the transfer cannot get past the second block
    // unnoticed.
    device.holdSecondBlock();
    down->cbPort->setCurrentIndex(1);
    msg.queueAnswer(MsgAnswer::Yes);
    down->next();
    // For Norvale this waits until the second block has really arrived; for Beltmoor held is true
    // at once, and only the running transfer counts.
    ASSERT_TRUE(waitFor([&] { return device.held() && down->transferring(); }));
    msg.queueAnswer(MsgAnswer::Ok);
    // Cancel comes while the device is held and the release after it. In the other order the short
    // file could be sent completely before the cancel took effect.
    down->actCancel->trigger();
    device.release();
    ASSERT_TRUE(waitFor([&] { return !down->transferring(); }));
    EXPECT_TRUE(msg.sawText(u("传输抄表数据失败!请检查抄表机设置是否正确!")))
        << msg.texts().join(u'|').toStdString();
    // The failure message alone is not enough: a cancelled send must not report completion as
    // well.
    EXPECT_FALSE(msg.sawText(u("传输抄表数据完成!")));
    EXPECT_TRUE(down->actNextStep->isEnabled());
    EXPECT_TRUE(down->isVisible());
}

TEST_P(HandheldWizards, AFileFromDiskDamagedOrForeignIsRefused) {
    // One run is enough here, since the maker makes no difference to a file read from disk.
    if (GetParam() == Kind::Beltmoor)
        GTEST_SKIP() << "the disk source does not touch the handheld";
    TRe_UpDlgFrm up(*dm, msg);
    show(&up);
    up.rbFile->setChecked(true);
    // No path has been entered yet, so the step is refused with a request for a file.
    up.next();
    EXPECT_TRUE(msg.sawText(u("文件路径不能为空，请选择抄表数据文件!")));
    const QString bad = QDir(dir.path()).filePath(u("bad.dbf"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The text is longer than the 32 bytes of a DBF header, so the refusal has to come from what
    // the header says and not from a file that is too short.
    f.write("not a table at all, only some text that is long enough to read a header from.");
    f.close();
    up.edFile->setText(bad);
    up.next();
    EXPECT_EQ(up.step(), 0);
    // Only the fixed beginning is compared; the detail after the colon depends on what was found
    // wrong.
    EXPECT_TRUE(msg.texts().last().startsWith(u("DBF文件格式不对，错误信息:")));
    // An empty task file: the save says there is nothing read.
    const QString empty = QDir(dir.path()).filePath(u("empty.dbf"));
    // A bare template is a valid table without records. It is therefore accepted, and the wizard
    // goes from step 0 to step 2, as a file from disk needs no link page; only the save finds that
    // nothing was read.
    ASSERT_EQ(handheld::createTemplate(empty), QString());
    up.edFile->setText(empty);
    up.next();
    ASSERT_EQ(up.step(), 2);
    up.next();
    up.next();
    EXPECT_TRUE(msg.sawText(u("抄表数据中未找到已抄数据，请返回上一步检查！")));
    EXPECT_FALSE(up.saved());
}

// A new program folder holds no template of its own: the program's start
// puts the task-file templates of both makers beside it, and the download
// builds its task file with either maker set.
class FreshInstallation : public HandheldSeed, public ::testing::WithParamInterface<Kind> {};

TEST_P(FreshInstallation, TheStartBringsTheTemplatesTheDownloadNeeds) {
    // Takes away what the seed put there, HT/Down and HT/Up included, to get back to a new program
    // folder.
    for (const char* folder : {"HT", "Q6"})
        ASSERT_TRUE(QDir(vars.AppPath + QString::fromLatin1(folder)).removeRecursively());
    QFile ini(vars.AppPath + AppSettings::fileName());
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[HT]\r\nmType=%1\r\n").arg(GetParam() == Kind::Beltmoor ? 0 : 1).toUtf8());
    ini.close();
    {
        // The frame lives only in this block, and its connection factory throws, so the templates
        // have to appear without any server.
        TMainFrm frame(vars, msg, [](const ConnectionTarget&) -> std::unique_ptr<ProviderConnection> {
            throw ConnectionLost(QStringLiteral("no server in this test"));
        });
        registerHandheldWindows(frame);
    }
    // Both templates must be there whichever maker is set, so that changing the maker later needs
    // no new installation.
    for (int maker : {0, 1})
        EXPECT_TRUE(QFileInfo::exists(handheld::templatePath(vars.AppPath, maker))) << maker;

    auto w = openDownload(true);
    w->next();
    ASSERT_EQ(w->step(), 1) << msg.texts().join(u'|').toStdString();
    w->next();
    w->next();
    EXPECT_EQ(w->step(), 3) << msg.texts().join(u'|').toStdString();
    // The written file is read back with the program's own reader; the two rows are the two seeded
    // meters.
    const handheld::ReadResult written = handheld::readTaskFile(w->taskFilePath());
    ASSERT_TRUE(written.ok()) << written.error.toStdString();
    EXPECT_EQ(written.rows.size(), 2);

    // A template the utility put there stays as it is.
    const QString mine = handheld::templatePath(vars.AppPath, 0);
    // The file is made anew by the test itself. After that, installTemplates must report success
    // and leave the modification time as it was, which shows that an existing template is not
    // written over.
    QFile::remove(mine);
    ASSERT_EQ(handheld::createTemplate(mine), QString());
    const QDateTime before = QFileInfo(mine).lastModified();
    EXPECT_EQ(handheld::installTemplates(vars.AppPath), QString());
    EXPECT_EQ(QFileInfo(mine).lastModified(), before);
}

// The generator names the runs by maker, so a failure reads as Norvale or Beltmoor and not as a
// bare index.
INSTANTIATE_TEST_SUITE_P(Makers, FreshInstallation, ::testing::Values(Kind::Norvale, Kind::Beltmoor),
                         [](const ::testing::TestParamInfo<Kind>& i) {
                             return std::string(i.param == Kind::Norvale ? "Norvale" : "Beltmoor");
                         });

// The download's first page without a handheld: the period and date
// checks, skipping straight to the tasks, Cancel in the middle of the
// initialisation, the initialise-only mode and the query of unread rows.
using DownloadSteps = HandheldSeed;

TEST_F(DownloadSteps, ReadingDateAgainstThePeriod) {
    struct Case {
        int period;
        QDate date;
        const char* shown; // the box or question, empty for none
    };
    // The distance is counted in months across the turn of the year: December 2005 is one month
    // from 200601, although 200512 and 200601 differ by 89 as numbers. One month to either side
    // brings a question, three months to either side a refusal.
    const Case cases[] = {
        {200601, QDate(2005, 12, 20), "注意:抄表日期和所属年月不在同一月，是否确认?"},
        {200601, QDate(2006, 2, 1), "注意:抄表日期和所属年月不在同一月，是否确认?"},
        {200601, QDate(2006, 4, 1), " 抄表日期不能与所属年月相差两个月! "},
        {200601, QDate(2005, 10, 31), " 抄表日期不能与所属年月相差两个月! "},
    };
    for (const Case& c : cases) {
        vars.CurrPeriod = c.period;
        auto w = openDownload(false);
        w->deReadDate->setDate(c.date);
        // Cleared so that text 0 is the first one this step shows. value(0) gives an empty string
        // when there was none, which fails the comparison without reaching past the list.
        msg.clear();
        msg.queueAnswer(MsgAnswer::Cancel);
        w->next();
        EXPECT_EQ(msg.texts().value(0), u(c.shown)) << c.date.toString(Qt::ISODate).toStdString();
        // Neither the refusal nor a question answered with Cancel may leave rows behind.
        EXPECT_EQ(count("SELECT COUNT(*) FROM RE_DATA"), 0);
    }
    // Without a reader, and without a ticked book.
    vars.CurrPeriod = thisPeriod();
    // Built directly, because openDownload would already choose the reader and tick the book.
    TRe_DwonDlgFrm w(*dm, msg);
    show(&w);
    w.next();
    EXPECT_EQ(msg.texts().last(), u("请选择抄表员!"));
    w.cbRecorder->setCurrentIndex(w.cbRecorder->findData(u("admin")));
    w.readerChanged();
    w.next();
    EXPECT_EQ(msg.texts().last(), u("   请选择抄表范围!  "));
}

TEST_F(DownloadSteps, ABookOfAnEarlierOpenPeriodIsInitialisedOnceALaterOneIsStarted) {
    // Next month is started and current; this month is still open, last
    // month closed.
    const QDate nextMonth = QDate::currentDate().addMonths(1);
    const QDate lastMonth = QDate::currentDate().addMonths(-1);
    const int next = nextMonth.year() * 100 + nextMonth.month();
    const int last = lastMonth.year() * 100 + lastMonth.month();
    db.query(u("INSERT INTO SY_MonthCheck (CompCode, Year, YearMonth, IsStart, IsCheck, BackDesc) "
               "VALUES ('00', :y, :ym, 1, 0, '')"),
             {{u("y"), next / 100}, {u("ym"), next}});
    // IsCheck 1 marks the month as closed; the open ones have IsStart 1 and IsCheck 0.
    db.query(u("INSERT INTO SY_MonthCheck (CompCode, Year, YearMonth, IsStart, IsCheck, BackDesc) "
               "VALUES ('00', :y, :ym, 1, 1, '')"),
             {{u("y"), last / 100}, {u("ym"), last}});
    vars.CurrPeriod = next;
    // The statement set by the seed still holds, and only the period changes. This must be done
    // before the wizard is opened.
    dm->CurrYearMonth->close();
    dm->CurrYearMonth->setParams({{u("company"), u("00")}, {u("period"), next}});
    dm->CurrYearMonth->open();
    auto w = openDownload(false);
    auto* period = w->findChild<QComboBox*>(u("cbPeriod"));
    ASSERT_TRUE(period);
    // The current period first, then the other open ones; never a closed one.
    QStringList offered;
    for (int i = 0; i < period->count(); ++i)
        offered << period->itemText(i);
    EXPECT_EQ(offered, (QStringList{QString::number(next), QString::number(thisPeriod())}));
    EXPECT_EQ(period->currentText(), QString::number(next));
    // From here on the period chosen in the wizard differs from vars.CurrPeriod, so rows made for
    // the wrong one of the two would show.
    period->setCurrentIndex(period->findText(QString::number(thisPeriod())));
    w->next();
    EXPECT_EQ(w->lbInit->text(), u("初始化抄表完成。")) << msg.texts().join(u'|').toStdString();
    // Counts rows with :ym bound to this month; the condition passed in decides whether it is
    // compared as equal or unequal.
    const auto rows = [&](const char* where) {
        return scalar(u("SELECT COUNT(*) FROM RE_DATA WHERE ") + u(where), {{u("ym"), thisPeriod()}}).toInt();
    };
    EXPECT_EQ(rows("Recorder = 'admin' AND YearMonth = :ym"), 2);
    EXPECT_EQ(rows("YearMonth <> :ym"), 0);
    // Ctrl+Y lists the unread rows of the period chosen.
    w->query();
    EXPECT_EQ(w->cdsDetail->recordCount(), 2);
}

TEST_F(DownloadSteps, InitialiseOnlyThenClose) {
    auto w = openDownload(false);
    w->next();
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_DATA WHERE Recorder = 'admin'"), 2);
    // Without the full download the wizard has no further page: it stays on step 0, the button
    // changes to the finishing text, and the next press closes the dialog as accepted.
    EXPECT_EQ(w->step(), 0);
    EXPECT_EQ(w->actNextStep->text(), u("完成"));
    EXPECT_EQ(w->lbInit->text(), u("初始化抄表完成。"));
    w->next();
    EXPECT_EQ(w->result(), int(QDialog::Accepted));
    // A second wizard finds every meter done.
    auto again = openDownload(false);
    // Running it again must add nothing, so the count stays at the two rows of the first run.
    again->next();
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_DATA"), 2);
    // Ctrl+Y lists the reader's unread rows by the reader's code.
    again->query();
    EXPECT_EQ(again->cdsDetail->recordCount(), 2);
}

TEST_F(DownloadSteps, SkippingStraightToTheTasks) {
    auto w = openDownload(true);
    // With the box ticked, no rows are made. Since none exist yet, there are no tasks to show, and
    // the wizard says so and stays usable on its first page.
    w->CheckBox1->setChecked(true);
    w->next();
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_DATA"), 0);
    EXPECT_EQ(msg.texts().last(), u("本月已初始化完毕，或本月不需要抄表!"));
    EXPECT_EQ(w->step(), 0);
    EXPECT_TRUE(w->actNextStep->isEnabled());
}

TEST_F(DownloadSteps, CancelDuringTheInitialisationKeepsWhatWasMade) {
    auto w = openDownload(true);
    // Cancel once the first meter has its row; the wizard is not closed meanwhile.
    QTimer watch;
    bool closedWhileRunning = false;
    // A timer with interval 0 fires whenever events are processed, which here happens inside next
    // while the initialisation runs. That is how the test can act between two meters.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (w->initialising() && count("SELECT COUNT(*) FROM RE_DATA") >= 1) {
            // Stopped first, so that events handled during the calls below cannot enter this
            // function a second time.
            watch.stop();
            // Called through QDialog, where reject is a public virtual function, so the wizard's
            // own handling of a close still decides.
            static_cast<QDialog*>(w.get())->reject();
            closedWhileRunning = !w->isVisible();
            msg.queueAnswer(MsgAnswer::Ok);
            w->actCancel->trigger();
        }
    });
    watch.start(0);
    w->next();
    EXPECT_FALSE(closedWhileRunning);
    EXPECT_TRUE(msg.sawText(u("确定要取消本次操作吗?")));
    // Two meters were due, and the cancel came after the first, so exactly one row is kept; the
    // second meter must not slip through.
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_DATA"), 1);
    // The full mode goes on with the rows the server has.
    EXPECT_EQ(w->step(), 1);
    EXPECT_EQ(w->cdsDetail->recordCount(), 1);
}

TEST_F(DownloadSteps, AMeterRefusedPartwayIsShownAndTheOthersGetTheirRows) {
    // A third meter, and the middle one held by an unissued row of last month.
    db.query(u("INSERT INTO CM_Files (CustID, FullName, Address, Phone, CompCode, AreaBook, BookPage, Advance, "
               "Enabled, DelFlag) VALUES ('C3', '用户3', '中街1号', '5551234', '00', '03-001', 3, 0, 0, 0)"));
    db.query(u("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, Supplier, FixDate, FixAddr, Cycle, WRKinds, "
               "WRRate, PRKinds, PRRate, PNumber, ReMove, IsBig, CurrState, ProductNo, Sources, LevelCode, "
               "MeterName, ReadDate, ReadQty, MaxTon, Multiple) VALUES ('M3', 'C3', 'DN15', 'S1', :d, '', '1', "
               "'W1', 100, '', 0, 4, 0, 0, '00', 'P-1', '', '', '', :d, 100, 9999, 1)"),
             {{u("d"), QDateTime(QDate(2020, 1, 1), QTime())}});
    const QDate lastMonth = QDate::currentDate().addMonths(-1);
    // This row of last month is neither recorded nor audited nor charged, and that is what blocks
    // M2 this month.
    db.query(u("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, AreaBook, Recorder, Recorded, Novel, "
               "Audited, Charged, Banked, IsChange) VALUES (:ym, 'M2', 'C2', '00', '03-001', 'admin', 0, 0, 0, 0, "
               "0, 0)"),
             {{u("ym"), lastMonth.year() * 100 + lastMonth.month()}});
    auto w = openDownload(false);
    w->next();
    EXPECT_EQ(w->lbInit->text(), u("初始化抄表完成。"));
    // The refused meter is named exactly once, and the run still ends with the normal completion
    // text.
    EXPECT_EQ(msg.texts().count(u("水表[M2]有未签发的其他月份抄表数据或以后月份的抄表数据,不能初始化!")), 1)
        << msg.texts().join(u'|').toStdString();
    // M1 comes before the refused meter and M3 after it, so both must have rows to show that the
    // run neither stopped nor was undone.
    for (const char* meter : {"M1", "M3"})
        EXPECT_EQ(scalar(u("SELECT COUNT(*) FROM RE_DATA WHERE MeterNo = :m AND YearMonth = :ym AND Recorder = "
                           "'admin'"),
                         {{u("m"), u(meter)}, {u("ym"), thisPeriod()}})
                      .toInt(),
                  1)
            << meter;
    // The one row left is last month's, inserted above.
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_DATA WHERE MeterNo = 'M2'"), 1) << "the held meter gets no row";
}

TEST_F(DownloadSteps, AMissingHandheldProgramStopsBeforeAnySend) {
    auto w = openDownload(true);
    w->next();
    w->next();
    w->next();
    ASSERT_EQ(w->step(), 3) << msg.texts().join(u'|').toStdString();
    // The file name is the reader's text made fit for a file name, an underscore and twelve
    // digits. The text is escaped because it may contain characters with a meaning in a pattern.
    EXPECT_TRUE(
        QRegularExpression(QRegularExpression::escape(handheld::safeFileName(w->cbRecorder->currentText())) +
                           u("_\\d{12}\\.dbf"))
            .match(w->edFileName->text())
            .hasMatch())
        << w->edFileName->text().toStdString();
    // The seed puts only the task-file template into Q6, so the program file asked for here is
    // missing.
    w->ckProgram->setChecked(true);
    msg.queueAnswer(MsgAnswer::Yes);
    w->next();
    // Norvale (the default maker) sends the manifest first.
    EXPECT_EQ(msg.texts().last(), u("抄表机程序:'%1'不存在").arg(vars.AppPath + u("Q6/water.mif")));
    // The missing file is noticed within next, before a transfer starts, which is why this test
    // needs no simulated device.
    EXPECT_FALSE(w->transferring());
}

INSTANTIATE_TEST_SUITE_P(Makers, HandheldWizards, ::testing::Values(Kind::Norvale, Kind::Beltmoor),
                         [](const ::testing::TestParamInfo<Kind>& i) {
                             return std::string(i.param == Kind::Norvale ? "Norvale" : "Beltmoor");
                         });

} // namespace
} // namespace aq::test
