// Renders Handbench's main window with both sides filled into a PNG file:
// a simulated new-generation handheld on a pseudo-terminal with a few files
// and a folder, a PC folder beside it, both lists refreshed.
//   handbench_screenshot <output.png>
#include "handbench/DragFileList.h"
#include "handbench/HandbenchDlg.h"
#include "handbench/MessageSeam.h"
#include "handbench/PercentProgress.h"
#include "handbench/Settings.h"
#include "tests/handbench/HandheldFixture.h"

#include <QApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    ::unsetenv("AQ_TEST_TMP");
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 9));
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("handbench-main.png");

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
    for (const char* folder : {"backup", "tasks"})
        QDir(hh.pcDir).mkdir(QString::fromLatin1(folder));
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
    hb::HandbenchSettings settings(hh.iniPath);
    int rc = 0;
    {
        hb::CHandbenchDlg dlg(hbtest::hclink(), seam, settings);
        dlg.resize(hb::CHandbenchDlg::kTemplateWidth, hb::CHandbenchDlg::kTemplateHeight);
        dlg.show();
        dlg.logic().refreshBoth();
        dlg.progress()->SetPercent(42);
        if (dlg.pcList()->topLevelItemCount() > 4)
            dlg.pcList()->topLevelItem(4)->setSelected(true);
        hbtest::waitUntil([] { return false; }, 300);
        const bool ok = dlg.grab().save(out);
        std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(out));
        rc = ok ? 0 : 1;
    }
    hh.stop();
    return rc;
}
