// Renders the sanitation windows for docs/screenshots; not a test:
// the standards grid of a book (sanitation-standards.png), the management
// window with a month's rows (sanitation-management.png) and the waiver
// dialog with a picked row recomputed (sanitation-waiver.png) and the
// export's preview of a book (sanitation-export.png).
//   sanitation_screenshots <output folder>

#include "../ScreenshotSession.h"
#include "../ScreenshotSupport.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/charges/TCH_WSDeratesFrm.h"
#include "MainFrm/charges/TCH_WSExportDlgFrm.h"
#include "MainFrm/charges/TCH_WSFilesMngFrm.h"
#include "MainFrm/charges/TCH_WSQueryDlgFrm.h"
#include "MainFrm/charges/TCH_WSTotailFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QLineEdit>
#include <QRadioButton>

namespace {

// Seeds five customers with meters and one month of readings, lets stored procedures work out the
// sanitation charges, and then opens four windows in turn and saves a picture of each. selectNode
// moves a tree dataset's cursor to the node with the given code, and the window's click handler is
// called after it to act on that node. When no node matches, it returns false with the cursor at
// the end, and the callers skip the click but still save the picture. Seeding comes before the
// login, while the procedures run after it on the module's connection.
bool selectNode(aq::ClientDataSet* tree, const QString& code) {
    // The early return matters for more than the result: it leaves the cursor on the matching
    // node. Codes are trimmed first, so padded values still compare equal.
    for (tree->first(); !tree->eof(); tree->next())
        if (tree->fieldByName(QStringLiteral("AreaBookCode")).asString().trimmed() == code)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    aq::test::ScreenshotProgram shots(argc, argv);
    if (!shots.takeFolder("sanitation_screenshots"))
        return 2;
    using namespace aq;
    test::ScreenshotSession session;
    auto& [db, dir, vars, msg, module] = session;
    vars.LoginDate = QDate(2026, 3, 20);
    // This has to match the YearMonth of the seeded readings and the period passed to
    // CH_IniWSDatas below.
    vars.CurrPeriod = 202603;
    vars.ShowSidePanel = true;
    const char* const seed[] = {
        "UPDATE SY_Params SET sTotalScale = 2",
        "INSERT INTO CM_Area (AreaCode, AreaName, AreaDesc, CompCode) VALUES ('03', '中区', '', '00')",
        "INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) VALUES ('03', '001', '中区一册', '', '')",
        "INSERT INTO CM_SubArea (AreaCode, AreaName, AreaDesc, CompCode) VALUES ('S1', '幸福小区', '', '00')",
        "INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice) VALUES ('00', '01', '居民生活用水', 2.80)",
        "INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice) VALUES ('00', '02', '商业用水', 4.50)",
    };
    session.seed(seed);
    // The prices are kept as text and bound as text, so a value such as 0.333 never passes through
    // a binary double here. The pairs cover a first price only, a second price only, both, and
    // neither.
    const struct {
        const char* cust;
        const char* name;
        const char* address;
        const char* kind;
        const char* p1;
        const char* p2;
        int tons;
    } meters[] = {{"03001001", "王建国", "中山路18号3单元", "01", "0.8", "0", 18},
                  {"03001002", "李秀英", "中山路20号1单元", "01", "0", "5", 12},
                  {"03001003", "张伟", "中山路22号", "02", "0.85", "12", 40},
                  {"03001004", "刘芳", "中山路24号2单元", "01", "0.333", "5", 13},
                  {"03001005", "陈明", "中山路26号", "01", "0", "0", 9}};
    for (const auto& m : meters) {
        // Codes are plain ASCII, so Latin-1 is enough for them. The names and addresses below are
        // Chinese and need fromUtf8, or they would come out garbled.
        const QString cust = QString::fromLatin1(m.cust);
        db.query(QStringLiteral("INSERT INTO CM_Files (CustID, CustName, FullName, Address, Phone, AreaBook, SubArea, "
                                "CompCode, Advance, Enabled, DelFlag) VALUES (:c, :n, :n, :a, '13800001111', "
                                "'03-001', 'S1', '00', 0, 0, 0)"),
                 {{QStringLiteral("c"), cust},
                  {QStringLiteral("n"), QString::fromUtf8(m.name)},
                  {QStringLiteral("a"), QString::fromUtf8(m.address)}});
        // A meter number is the customer number followed by 01, for example 0300100101. The
        // reading row and the procedure call below build it the same way and must stay in step.
        db.query(QStringLiteral("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, Supplier, FixDate, FixAddr, Cycle, "
                                "WRKinds, WRRate, PRKinds, PRRate, PNumber, ReMove, IsBig, IsDefault, CurrState, ProductNo, "
                                "Sources, LevelCode, MeterName, WSPrice1, WSPrice2) VALUES (:m, :c, 'DN15', 'S1', :d, '', "
                                "'1', :k, 100, '01', 100, 3, 0, 0, 1, '1', '', '', '', '', :p1, :p2)"),
                 {{QStringLiteral("m"), cust + QStringLiteral("01")},
                  {QStringLiteral("c"), cust},
                  {QStringLiteral("d"), QDateTime(QDate(2020, 1, 1), QTime())},
                  {QStringLiteral("k"), QString::fromLatin1(m.kind)},
                  {QStringLiteral("p1"), QString::fromLatin1(m.p1)},
                  {QStringLiteral("p2"), QString::fromLatin1(m.p2)}});
        // The reading is recorded but neither audited nor charged, and its total is 0. Only the
        // tons differ between the customers.
        db.query(QStringLiteral("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, AreaBook, CountTon, Recorded, "
                                "Novel, Audited, Charged, Banked, SumTotail) VALUES (202603, :m, :c, '00', '03-001', :t, "
                                "1, 1, 0, 0, 0, 0)"),
                 {{QStringLiteral("m"), cust + QStringLiteral("01")}, {QStringLiteral("c"), cust}, {QStringLiteral("t"), m.tons}});
    }
    if (!session.login(true))
        return 1;
    TMainDM& dm = *module;
    dm.SY_Params->close();
    dm.SY_Params->open();
    // Meters with both prices at zero are skipped, which leaves out 03001005 and calls the
    // procedure for the other four. The test compares text, so a price written as 0.00 would not
    // count as zero.
    for (const auto& m : meters)
        if (QByteArray(m.p1) != "0" || QByteArray(m.p2) != "0")
            dm.connection().callProcedure(QStringLiteral("CH_IniWSDatas"),
                                          {QString::fromLatin1(m.cust) + QStringLiteral("01"), 202603, vars.CurUserCode});
    // Meter 0300100201 is held back from this step, so the management window can show a row that
    // has not been through spCH_WSTotail beside rows that have.
    for (const QVariantList& r :
         db.query(QStringLiteral("SELECT RecNo FROM CH_WSTotail WHERE MeterNo <> '0300100201' ORDER BY RecNo")))
        dm.connection().callProcedure(QStringLiteral("spCH_WSTotail"), {r.value(0), vars.CurUserCode, QString(), 1});
    {
        TCH_WSFilesMngFrm w(dm, msg);
        w.show();
        QCoreApplication::processEvents();
        w.resize(1150, 460);
        // Moving the dataset cursor is not a click, so the handler is called directly to act on
        // the chosen book.
        if (selectNode(w.cdsMaster, QStringLiteral("03-001")))
            w.dxDBTreeMasterClick();
        // Puts the cursor on the first row, so the highlighted row does not depend on how the list
        // was loaded.
        w.cdsDetail->first();
        shots.save(w, "sanitation-standards.png");
    }
    {
        TCH_WSTotailFrm w(dm, msg);
        w.show();
        QCoreApplication::processEvents();
        w.resize(1250, 460);
        // The book view is chosen before the search because selectNode looks for a book code, and
        // the seed also holds a sub-area.
        w.rbBook->setChecked(true);
        if (selectNode(w.cdsMaster, QStringLiteral("03-001")))
            w.dxDBTreeMasterClick();
        shots.save(w, "sanitation-management.png");
    }
    {
        TCH_WSDeratesDlgFrm dlg(dm, msg);
        dlg.EditMode = QStringLiteral("A");
        dlg.show();
        QCoreApplication::processEvents();
        dlg.edCustID->setText(QStringLiteral("03001004"));
        // This hook plays the user in the picker and must be set before PickClick. It ticks all
        // rows, presses the button and hands back the dialog's result. The Ok answer is queued
        // before the press, since a question raised by the handler is asked within that same call.
        dlg.runPicker = [&](TCH_WSQueryDlgFrm& q) {
            q.tickAll(true);
            msg.queueAnswer(MsgAnswer::Ok);
            q.BitBtn1Click();
            return q.result();
        };
        dlg.PickClick();
        // The new price is put in by code rather than typed, so recalc is called explicitly with
        // the box that changed.
        dlg.edAPrice2->setText(QStringLiteral("2"));
        dlg.recalc(dlg.edAPrice2);
        dlg.resize(820, 680);
        shots.save(dlg, "sanitation-waiver.png");
    }
    {
        TCH_WSExportDlgFrm w(dm, msg);
        w.show();
        QCoreApplication::processEvents();
        // The book is ticked before next() moves on, so that the preview has a book to show.
        w.tick(QStringLiteral("03-001"), true);
        w.next();
        w.resize(900, 520);
        shots.save(w, "sanitation-export.png");
    }
    return shots.exitCode();
}
