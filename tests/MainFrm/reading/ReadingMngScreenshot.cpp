// Renders the reading management windows for docs/screenshots
// (scripts/screenshots.sh runs it offscreen); not a test:
//   reading_mng_screenshot <output folder>
// writes reading-grid.png (手工抄表), reading-management.png (数据管理) and
// reading-abnormal.png (异常审核).

#include "../ScreenshotSession.h"
#include "../ScreenshotSupport.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/reading/RE_AbnormityDlgFrm.h"
#include "MainFrm/reading/RE_DATAMngFrm.h"
#include "MainFrm/reading/RE_RecordFrm.h"
#include "platform/dataset/ClientDataSet.h"

#include <QComboBox>

// Builds a throwaway session, fills its database with a fixed set of readings, logs in and then
// opens three windows in turn, saving a picture of each. The order matters: the data goes in
// before the login, the parameters are read again after it, and each window is queried before it
// is saved. All three windows share the same data module and message object, so they show the same
// six rows from different sides.
int main(int argc, char** argv) {
    aq::test::ScreenshotProgram shots(argc, argv);
    // The folder is settled before the session is built, so a bad command line ends with code 2
    // and creates no database.
    if (!shots.takeFolder("reading_mng_screenshot"))
        return 2;
    using namespace aq;
    test::ScreenshotSession session;
    auto& [db, dir, vars, msg, module] = session;
    // The date and the period are fixed to match the YearMonth 202603 and the dates in the rows
    // below, so the pictures do not change with the day of the run.
    vars.LoginDate = QDate(2026, 3, 2);
    vars.CurrPeriod = 202603;
    vars.DBVerType = 3;
    const char* const seed[] = {
        "INSERT INTO RE_States (StateCode, StateName, FixFlag) VALUES ('00', '正常', 0)",
        "INSERT INTO RE_States (StateCode, StateName, FixFlag) VALUES ('01', '水表故障', 0)",
        "UPDATE SY_Params SET RE_Audit = 1, RE_Except = 1, RE_Percent = 30, ChangCycle = 2, pToll = 1, wQtyScale = 2, "
        "pQtyScale = 2, wTotalScale = 2, pTotalScale = 2, aToll1 = 1, aName1 = '水资源费'",
        "INSERT INTO CM_Area (AreaCode, AreaName, AreaDesc, CompCode) VALUES ('03', '中区', '', '00')",
        "INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) VALUES ('03', '001', '胜利路一册', '', "
        "'admin')",
        "INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) VALUES ('cb', '抄表员', "
        "'1', '抄表', '')",
        "INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) VALUES ('admin', 'cb', "
        "'admin', '抄表员')",
    };
    session.seed(seed);
    // One meter's month. A row with recorded 0 is stored with its last reading as its current one
    // and with no quantity.
    struct Row {
        const char* meter;
        const char* name;
        int last, now, avg, recorded, novel, audited;
        const char* state;
        const char* msg;
        const char* track;
    };
    // The messages agree with the figures and RE_Percent 30. 903 - 842 = 61 is above 30 * 130 /
    // 100 = 39 and exceeds the average by 31; 2214 - 2210 = 4 is below 25 * 30 / 100 = 7.5 and
    // falls 21 short.
    const Row rows[] = {
        {"0300100101", "陈秀英", 1268, 1307, 36, 1, 1, 1, "00", "自动通过", ""},
        {"0300100201", "王建国", 842, 903, 30, 1, 2, 0, "00", "抄表水量偏大:31\r\n", ",01,"},
        {"0300100301", "李桂兰", 2210, 2214, 25, 1, 2, 0, "00", "抄表水量偏小:21\r\n", ",02,"},
        {"0300100401", "赵志强", 5120, 5120, 18, 1, 2, 0, "01", "水表状态异常\r\n", ",04,"},
        {"0300100501", "孙丽华", 377, 377, 22, 0, 0, 0, "00", "", ""},
        {"0300100601", "周海涛", 6031, 6058, 27, 1, 1, 0, "00", "自动通过", ""},
    };
    for (const Row& r : rows) {
        const int count = r.now - r.last;
        // One :q feeds each quantity column, so they cannot disagree. The sum uses 2.8 + 0.95 +
        // 0.2 = 3.95 per ton: 39 tons give 109.20 + 37.05 + 7.80 = 154.05. The amounts come from
        // count even for the unread row, which works because its two readings are equal.
        db.query(QStringLiteral(
                     "INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, AreaBook, FullName, Address, Recorder, "
                     "Multiple, MaxTon, AvgTon, LastDate, ThisDate, LastTon, ThisTon, MinusLastTon, MinusThisTon, AddTon, "
                     "DerateTon, ForfeitTon, RecordTon, CountTon, REState, WRCode, WRRatio, WRPrice, WRTon, PRCode, "
                     "PRRatio, PRPrice, PRTon, WRTotail, PRTotail, ARTon1, ARPrice1, ARTotail1, SumTotail, Recorded, "
                     "Novel, NovelMsg, TrackNo, Audited, Charged, Banked, IsChange) VALUES (202603, :m, :c, '00', "
                     "'03-001', :n, '胜利路', 'admin', 1, 9999, :a, '2026-02-12', '2026-03-12', :l, :t, 0, 0, 0, 0, "
                     "0, :q, :q, :s, 'W01', 100, 2.8, :q, 'P01', 100, 0.95, :q, :w, :p, :q, 0.2, :x, :sum, :rd, :nv, "
                     ":msg, :tr, :au, 0, 0, 0)"),
                 {{QStringLiteral("m"), QString::fromLatin1(r.meter)},
                  {QStringLiteral("c"), QString::fromLatin1(r.meter).left(8)},
                  {QStringLiteral("n"), QString::fromUtf8(r.name)},
                  {QStringLiteral("a"), r.avg},
                  {QStringLiteral("l"), r.last},
                  {QStringLiteral("t"), r.recorded ? r.now : r.last},
                  {QStringLiteral("q"), r.recorded ? count : 0},
                  {QStringLiteral("s"), QString::fromLatin1(r.state)},
                  {QStringLiteral("w"), QString::number(count * 2.8, 'f', 2)},
                  {QStringLiteral("p"), QString::number(count * 0.95, 'f', 2)},
                  {QStringLiteral("x"), QString::number(count * 0.2, 'f', 2)},
                  {QStringLiteral("sum"), QString::number(count * 3.95, 'f', 2)},
                  {QStringLiteral("rd"), r.recorded},
                  {QStringLiteral("nv"), r.novel},
                  {QStringLiteral("msg"), QString::fromUtf8(r.msg)},
                  {QStringLiteral("tr"), QString::fromLatin1(r.track)},
                  {QStringLiteral("au"), r.audited}});
    }
    if (!session.login(true))
        return 1;
    TMainDM& dm = *module;
    // Closing and opening reads the parameters afresh, so the windows work with the values seeded
    // above.
    dm.SY_Params->close();
    dm.SY_Params->open();
    {
        // Each window lives in its own block and is destroyed before the next one opens.
        TRE_RecordFrm w(dm, msg);
        w.show();
        w.resize(1280, 560);
        // Pending show and resize events are handled first, so the layout has its final size when
        // the picture is taken.
        QCoreApplication::processEvents();
        // The reader is chosen by user code, not by position. The seeded group membership and the
        // book's EmpCode are what tie admin to these rows.
        w.cbReader->setCurrentIndex(w.cbReader->findData(QStringLiteral("admin")));
        w.query();
        shots.save(w, "reading-grid.png");
    }
    {
        TRE_DATAMngFrm w(dm, msg);
        w.show();
        w.resize(1400, 680);
        QCoreApplication::processEvents();
        // This window is queried by company and book instead of by reader; both codes match the
        // seeded rows.
        w.query(0, QStringLiteral("00"), QStringLiteral("03-001"));
        shots.save(w, "reading-management.png");
    }
    {
        TRE_AbnormityDlgFrm w(dm, msg);
        w.show();
        w.resize(1280, 520);
        QCoreApplication::processEvents();
        w.cbReader->setCurrentIndex(w.cbReader->findData(QStringLiteral("admin")));
        w.query();
        shots.save(w, "reading-abnormal.png");
    }
    return shots.exitCode();
}
