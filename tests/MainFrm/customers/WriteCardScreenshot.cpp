// Renders the card-writing dialog after a write run (two customers, the
// simulated reader in the program folder) into write-card.png for
// docs/screenshots (scripts/screenshots.sh runs it offscreen); not a test.
//   writecard_screenshot <output folder>

#include "../ScreenshotSupport.h"
#include "../ServerTestDb.h"
#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CM_WriteCardDlgFrm.h"
#include "platform/devices/CardVendorApi.h"
#include "tests/platform/devices/SimCardLibrary.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

// Points the program folder at a temporary directory holding a link to the simulated reader
// library, signs in, writes one card per customer and saves the dialog's picture. The order
// matters: the link and card settings are in place before the data module is built, and the rows
// before the dialog opens. It returns 2 without an output folder and 1 if sign-in or the simulator
// fails.
int main(int argc, char** argv) {
    aq::test::ScreenshotProgram shots(argc, argv);
    if (!shots.takeFolder("writecard_screenshot"))
        return 2;
    using namespace aq;
    test::ServerTestDb db;
    test::SimCardLibrary sim;
    QTemporaryDir dir;
    CommonVar vars;
    vars.AppPath = dir.path() + u'/';
    vars.CurUserCode = QStringLiteral("admin");
    // The link carries the name in kHceLibraryName, so the simulator stands where a reader library
    // of that name would be in AppPath.
    QFile::link(test::SimCardLibrary::path(), dir.filePath(QString::fromLatin1(devices::kHceLibraryName)));
    vars.CardHave = true;
    vars.CardType = QStringLiteral("HCE-312");
    vars.CardPort = 1;
    vars.CardTrack = 1;
    AppSettings(vars).SaveHCE300Set();
    ScriptedMessageSeam msg;
    TMainDM dm(vars, msg, db.factory());
    if (test::connectAsAdmin(dm) != QStringLiteral("0") || !sim.loaded())
        return 1;
    db.query(QStringLiteral(
        "INSERT INTO CM_Files (CustID, FullName, CompCode) VALUES ('0101001', '张建国', '01')"));
    db.query(QStringLiteral(
        "INSERT INTO CM_Files (CustID, FullName, CompCode) VALUES ('0101002', '李秀英', '01')"));

    TCM_WriteCardDlgFrm d(dm, {{QStringLiteral("0101001"), QStringLiteral("张建国")},
                               {QStringLiteral("0101002"), QStringLiteral("李秀英")}});
    d.show();
    // One blank card per listed customer, both presented before the click starts the run.
    sim.device().swipe(test::SimCard::blank());
    sim.device().swipe(test::SimCard::blank());
    d.BitBtn1->click();
    // Keeps the event loop turning for at least 200 ms (20 rounds of 10 ms), so that queued
    // signals, timers and repaints are handled before the picture is taken.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    shots.save(d, "write-card.png");
    return shots.exitCode();
}
