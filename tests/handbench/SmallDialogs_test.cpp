// The small dialogs and helpers that need no handheld: the About box in
// both languages, the splash closing on a key that goes no further, the
// name dialogs' captions, the information views, the texts cut at a
// character, and the naming rules of the diagnostics and the rescue.
#include "handbench/AboutBoxDlg.h"
#include "handbench/ComTest.h"
#include "handbench/DataRescue.h"
#include "handbench/FactoryTest.h"
#include "handbench/HandheldFiles.h"
#include "handbench/HcMakeDirDlg.h"
#include "handbench/MifInfoDlg.h"
#include "handbench/PcNewDlg.h"
#include "handbench/RepeatTest.h"
#include "handbench/Settings.h"
#include "handbench/SpeedTest.h"
#include "handbench/SplashWindow.h"
#include "handbench/SysInfoDlg.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Counts the key presses that reach the edit, so a key taken away before delivery can be told from
// one that arrives. Keys still go on to QLineEdit, so an arriving key also leaves its text.
class KeyCounter : public QLineEdit {
public:
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        // Counted before the base class sees the event, so a key that types nothing is counted as
        // well.
        ++keys;
        QLineEdit::keyPressEvent(e);
    }
};

} // namespace

TEST(AboutBox, ShowsItsLinesInTheDialogsLanguage)
{
    hb::CAboutBoxDlg english(false);
    EXPECT_EQ(english.windowTitle(), QStringLiteral("About Handbench"));
    const QStringList en = english.lines();
    // An assertion, because the at() calls below need the lines to exist.
    ASSERT_EQ(en.size(), 4);
    EXPECT_EQ(en.at(0), QStringLiteral("About Handbench"));
    EXPECT_EQ(en.at(1), QStringLiteral("Version:       1.0.3.0"));
    EXPECT_EQ(en.at(2), QStringLiteral("DLL Version:   3.0.0.1"));
    EXPECT_EQ(english.buttonText(), QStringLiteral("OK"));

    hb::CAboutBoxDlg chinese(true);
    EXPECT_EQ(chinese.windowTitle(), QStringLiteral("关于 Handbench"));
    EXPECT_EQ(chinese.lines().at(1), QStringLiteral("版本信息：1.0.3.0"));
    EXPECT_EQ(chinese.lines().at(2), QStringLiteral("DLL版本： 3.0.0.1"));
    EXPECT_EQ(chinese.buttonText(), QStringLiteral("确定"));
}

TEST(AboutBox, OnlyTheExactLanguageNameSelectsChineseDialogs)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("hclink.ini"));
    struct Case {
        const char* value;
        // The match is case-sensitive: "Chinese" gives English dialogs, while a file without the
        // entry gives Chinese ones.
        bool chinese;
    } cases[] = {{"chinese", true}, {"Chinese", false}, {"english", false}, {nullptr, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(none)");
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A null value leaves the file empty, so the key is missing rather than present with no
        // value.
        if (c.value)
            f.write(QByteArray("[INFO]\nlanguage=") + c.value + "\n");
        // QFile buffers its writes; closing puts them on disk before the settings open the same
        // path.
        f.close();
        EXPECT_EQ(hb::HandbenchSettings(ini).dialogsChinese(), c.chinese);
    }
}

TEST(Splash, AKeyClosesItAndGoesNoFurther)
{
    KeyCounter edit;
    edit.show();
    QWidget main;
    EXPECT_EQ(hb::CSplashWindow::ShowSplashScreen(&main), nullptr) << "not enabled: nothing shows";
    hb::CSplashWindow::EnableSplashScreen(true);
    // The QPointer turns null when the splash is deleted, so the wait loop below can still test it
    // afterwards.
    QPointer<hb::CSplashWindow> splash = hb::CSplashWindow::ShowSplashScreen(&main);
    ASSERT_TRUE(splash);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(splash->size(), hb::CSplashWindow::picture().size());
    QTest::keyClick(&edit, Qt::Key_A);
    // The key was sent to the edit itself, so a count of zero means it was taken before the edit's
    // handler ran.
    EXPECT_EQ(edit.keys, 0) << "the key only closed the splash";
    EXPECT_TRUE(edit.text().isEmpty());
    // The splash closes from the event loop: wait for it to be gone.
    QElapsedTimer closing;
    closing.start();
    // Ends when the splash is deleted or hidden, or after 30 seconds, so a splash that stays fails
    // the next check instead of hanging the test.
    while (splash && splash->isVisible() && closing.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(!splash || !splash->isVisible());
    // With the splash gone, keys must reach the edit again. The text is exactly "b", so the
    // earlier key was dropped and not merely delivered late.
    QTest::keyClick(&edit, Qt::Key_B);
    EXPECT_EQ(edit.text(), QStringLiteral("b"));
    // The splash is still enabled here, so this null comes from its having been shown already,
    // unlike the null at the start.
    EXPECT_EQ(hb::CSplashWindow::ShowSplashScreen(&main), nullptr) << "once per run";
    // The switch belongs to the class and outlives this test, so it is turned off for the tests
    // that follow in the same process.
    hb::CSplashWindow::EnableSplashScreen(false);
}

TEST(NameDialogs, CaptionsAndTheirTypedName)
{
    struct Case {
        const char* name;
        // A factory, so that each dialog is built inside its own case and only one exists at a
        // time.
        std::function<QDialog*()> make;
        QString caption;
    } cases[] = {
        {"folder name, Chinese", [] { return new hb::CHcMakeDirDlg(true); }, QStringLiteral("创建掌上电脑目录")},
        {"folder name, English", [] { return new hb::CHcMakeDirDlg(false); }, QStringLiteral("Create DIR in HC:")},
        {"PC name", [] { return new hb::CPcNewDlg; }, QStringLiteral("PC") + QChar(0x3000) + QStringLiteral("NEW")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No parent is given to the dialogs, so the test must own and delete them.
        std::unique_ptr<QDialog> dlg(c.make());
        EXPECT_EQ(dlg->windowTitle(), c.caption);
        auto* edit = dlg->findChild<QLineEdit*>();
        ASSERT_TRUE(edit);
        edit->setText(QStringLiteral("NEWDIR"));
        // name() is not part of QDialog; the casts find the class that offers it and skip the
        // other.
        if (auto* d = dynamic_cast<hb::CHcMakeDirDlg*>(dlg.get()))
            EXPECT_EQ(d->name(), QStringLiteral("NEWDIR"));
        if (auto* d = dynamic_cast<hb::CPcNewDlg*>(dlg.get()))
            EXPECT_EQ(d->name(), QStringLiteral("NEWDIR"));
    }
}

TEST(InformationViews, ShowTheirTextReadOnly)
{
    hb::CMifInfoDlg mif(QStringLiteral("[send]\nfile1=A.DBF"));
    EXPECT_EQ(mif.windowTitle(), QStringLiteral("MifInfo"));
    EXPECT_EQ(mif.text(), QStringLiteral("[send]\nfile1=A.DBF"));
    EXPECT_TRUE(mif.findChild<QPushButton*>()->text() == QStringLiteral("O    K"));
    hb::CSysInfoDlg zh(QStringLiteral("[DiskSpaceInfo]"), true);
    EXPECT_EQ(zh.windowTitle(), QStringLiteral("SysInfo"));
    EXPECT_EQ(zh.okButton()->text(), QStringLiteral("确定"));
    EXPECT_EQ(hb::CSysInfoDlg(QString(), false).okButton()->text(), QStringLiteral("OK"));
}

TEST(InformationViews, ATextCutAtItsLimitLeavesNoBrokenCharacter)
{
    // Four characters of three bytes each in UTF-8, and of two bytes each in GBK below.
    const QByteArray utf8 = QStringLiteral("抄表数据").toUtf8();  // 12 bytes
    QStringEncoder toGbk("GBK");
    const QByteArray gbk = toGbk.encode(QStringLiteral("抄表数据"));  // 8 bytes
    struct Case {
        const char* name;
        QByteArray bytes;
        // The limit counts bytes, not characters. Seven bytes of the UTF-8 text hold two whole
        // characters (6 bytes) and one stray byte, which is dropped; five bytes of the GBK text
        // hold two characters (4 bytes) and a stray one. "Total=16384" is 11 bytes, so that cut
        // falls just before the CR.
        int limit;
        QString expected;
    } cases[] = {
        {"whole", utf8, 300, QStringLiteral("抄表数据")},
        {"UTF-8 cut inside a character", utf8, 7, QStringLiteral("抄表")},
        {"UTF-8 cut between characters", utf8, 6, QStringLiteral("抄表")},
        {"GBK cut inside a character", gbk, 5, QStringLiteral("抄表")},
        {"plain", QByteArray("Total=16384\r\nUsed=1"), 11, QStringLiteral("Total=16384")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No encoding is passed in, so the function has to tell UTF-8 from GBK by the bytes, even
        // when the cut leaves half a character at the end.
        EXPECT_EQ(hb::leadingText(c.bytes, c.limit), c.expected);
    }
}

TEST(DiagnosticsRules, NamesValuesAndRates)
{
    // The 1 goes before the last dot of the file name, so "a.b.c" becomes "a.b1.c". A dot in a
    // folder name does not count: "/home/x.y/data" has no extension and gets the 1 at its end.
    struct Path {
        const char* in;
        const char* out;
    } paths[] = {{"/home/x/report.txt", "/home/x/report1.txt"},
                 {"/home/x.y/data", "/home/x.y/data1"},
                 {"/home/x/a.b.c", "/home/x/a.b1.c"}};
    for (const Path& p : paths)
        EXPECT_EQ(hb::RepeatTest::readBackPath(QString::fromLatin1(p.in)), QString::fromLatin1(p.out)) << p.in;

    // The leading number is taken and its low eight bits kept: 258 - 256 = 2, and -1 becomes 255.
    // Text after the number is ignored, and text without a number gives 0.
    struct Value {
        const char* text;
        quint8 byte;
    } values[] = {{"65", 65}, {" 10", 10}, {"256", 0}, {"258", 2}, {"-1", 255}, {"12abc", 12}, {"abc", 0}};
    for (const Value& v : values)
        EXPECT_EQ(hb::ComTest::valueByte(QString::fromLatin1(v.text)), v.byte) << v.text;

    // Bytes and milliseconds go in, KBytes per second come out: 10240 / 1024 = 10 in one second.
    EXPECT_EQ(hb::FactoryTest::rateText(10240, 1000), QStringLiteral("10.000"));
    EXPECT_EQ(hb::FactoryTest::rateText(10240, 0), QStringLiteral("-")) << "no time measured: no rate";
    EXPECT_EQ(hb::SpeedTest::rateText(2048, 1000), QStringLiteral("2.000000  KBytes/second"));

    EXPECT_EQ(hb::DataRescue::proposedName(QStringLiteral("HC000042")), QStringLiteral("ResuceHC000042.map"));
    // A name with path parts is left out entirely, not cut down to its last part "x", so the
    // proposal stays a plain file name.
    EXPECT_EQ(hb::DataRescue::proposedName(QStringLiteral("../../x")), QStringLiteral("Resuce.map"));
}
