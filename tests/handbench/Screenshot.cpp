// Renders Handbench's windows into PNG files of one folder, against a
// simulated new-generation handheld on a pseudo-terminal with a few files
// and a folder, a PC folder beside it:
//   handbench-main.png         the main window, both lists refreshed
//   handbench-diagnostics.png  the system function test after a factory test
//   handbench-sysinfo.png      the handheld's system information
//   handbench_screenshot <output folder>
#include "handbench/DialogSeam.h"
#include "handbench/DragFileList.h"
#include "handbench/FactoryTestDlg.h"
#include "handbench/HandbenchDlg.h"
#include "handbench/MessageSeam.h"
#include "handbench/PercentProgress.h"
#include "handbench/Settings.h"
#include "handbench/SysInfoDlg.h"
#include "handbench/SysTestDlg.h"
#include "tests/handbench/HandheldFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

// Returns 1 if the handheld cannot start, a picture cannot be saved or no system information
// arrives. After the last two it carries on, so that the remaining pictures are still made.
int main(int argc, char** argv)
{
    ::unsetenv("AQ_TEST_TMP");
    QApplication app(argc, argv);
    // Set before any window exists, so that all of them are laid out with the same font.
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 9));
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    const QString out = folder.filePath(QStringLiteral("handbench-main.png"));

    hbtest::Handheld hh;
    if (!hh.start(hbtest::Gen::New)) {
        std::fprintf(stderr, "no simulated handheld or no libhclink\n");
        return 1;
    }
    hh.disk->makeFolder("A:/TASKS.BAK");
    hh.putFile("READ0301.DBF", hbtest::pattern(18432));
    hh.putFile("READ0302.DBF", hbtest::pattern(20480));
    hh.putFile("BOOKS.TXT", hbtest::pattern(730));
    hh.putFile("METER.MIF", hbtest::pattern(212));
    for (const char* sub : {"backup", "tasks"})
        QDir(hh.pcDir).mkdir(QString::fromLatin1(sub));
    const struct {
        const char* name;
        int size;
    } files[] = {{"task0303.dbf", 22528}, {"readers.txt", 512}, {"books-05.dat", 4096}, {"notes.txt", 96}};
    for (const auto& f : files) {
        QFile file(QDir(hh.pcDir).filePath(QString::fromLatin1(f.name)));
        file.open(QIODevice::WriteOnly);
        file.write(hbtest::pattern(f.size));
    }

    hb::ScriptedMessageSeam seam;
    hb::ScriptedDialogSeam dialogs;
    // Uses the simulated handheld's own ini file, so the user's settings have no part in the
    // pictures.
    hb::HandbenchSettings settings(hh.iniPath);
    int rc = 0;
    // Renders the widget through grab(), which does not read the screen, so other windows cannot
    // cover it. A failure is remembered in rc.
    auto save = [&rc](QWidget& w, const QString& path) {
        const bool ok = w.grab().save(path);
        std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
        if (!ok)
            rc = 1;
    };
    {
        hb::CHandbenchDlg dlg(hbtest::hclink(), seam, settings);
        dlg.setDialogSeam(&dialogs);
        dlg.resize(hb::CHandbenchDlg::kTemplateWidth, hb::CHandbenchDlg::kTemplateHeight);
        dlg.show();
        dlg.logic().refreshBoth();
        // Set by hand so that the picture shows a partly filled bar.
        dlg.progress()->SetPercent(42);
        // Index 4 is the fifth row; the check covers a list that came out shorter.
        if (dlg.pcList()->topLevelItemCount() > 4)
            dlg.pcList()->topLevelItem(4)->setSelected(true);
        // The condition never holds, so the wait runs its full time and the window can settle
        // before it is grabbed.
        hbtest::waitUntil([] { return false; }, 300);
        save(dlg, out);

        // The system information the handheld gives, in its view.
        dlg.logic().runCommand(hb::cmd::ToolSysInfo);
        // The command leaves its text in the scripted seam instead of opening a window. last()
        // needs a list that is not empty, so this is checked first.
        if (dialogs.calls().isEmpty()) {
            std::fprintf(stderr, "no system information\n");
            rc = 1;
        } else {
            // The recorded text goes into a real window here, built only to be pictured.
            hb::CSysInfoDlg info(dialogs.calls().last().text, true);
            info.show();
            hbtest::waitUntil([] { return false; }, 200);
            save(info, folder.filePath(QStringLiteral("handbench-sysinfo.png")));
        }
    }
    {
        // A factory test run to its end.
        hb::CSysTestDlg sys(hbtest::hclink(), seam, dialogs, settings.folder());
        sys.show();
        // The reference belongs to the page inside sys and must not be used after this block.
        hb::FactoryTest& test = sys.factoryPage()->test();
        test.start();
        // The limit keeps a stalled test from holding up the program for good.
        hbtest::waitUntil([&] { return !test.running(); }, 120000);
        hbtest::waitUntil([] { return false; }, 200);
        save(sys, folder.filePath(QStringLiteral("handbench-diagnostics.png")));
    }
    // Comes after both blocks, so the windows using the link are gone before the handheld stops.
    hh.stop();
    return rc;
}
