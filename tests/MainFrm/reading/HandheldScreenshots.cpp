// Renders the handheld wizards into docs/screenshots (scripts/screenshots.sh
// runs it offscreen); not a test:
//   handheld-download.png  the download's task list of a reader's book
//   handheld-upload.png    the upload's preview of a filled task file
//   handheld_screenshots <output folder>

#include "../ScreenshotSession.h"
#include "../ScreenshotSupport.h"
#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/reading/HandheldTaskFile.h"
#include "MainFrm/reading/RE_DwonDlgFrm.h"
#include "MainFrm/reading/RE_UpDlgFrm.h"
#include "platform/dataset/ClientDataSet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <shapefil.h>

// The screenshots come from one continuous run: database rows are seeded before the login, the
// template is made before the first wizard opens, and the task file the download writes becomes
// the upload's input. The exit code is 2 without a usable output folder, 1 when the login fails,
// and otherwise whatever the screenshot program reports.
int main(int argc, char** argv) {
    aq::test::ScreenshotProgram shots(argc, argv);
    if (!shots.takeFolder("handheld_screenshots"))
        return 2;
    using namespace aq;
    test::ScreenshotSession session;
    // These names refer to the session's own members, so setting vars below changes what the login
    // and the wizards see.
    auto& [db, dir, vars, msg, module] = session;
    // The period is the year times 100 plus the month, so March 2024 gives 202403, and dividing by
    // 100 gives the year back for the Year column.
    const int period = QDate::currentDate().year() * 100 + QDate::currentDate().month();
    vars.LoginDate = QDate::currentDate();
    vars.CurrPeriod = period;
    vars.DBVerType = 3;
    // The customers below carry AreaBook 03-001, which joins area 03 and book 001; book 002 stays
    // empty. The month's check row is deleted before it is inserted, so just one row for the
    // period remains.
    const QStringList seed = {
        "INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) VALUES "
        "('cb', '抄表组', '1', '抄表', '')",
        "INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) VALUES "
        "('admin', 'cb', '管理员', '抄表组')",
        "INSERT INTO CM_Area (AreaCode, AreaName, AreaDesc, CompCode) VALUES ('03', '中区', '', '00')",
        "INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) VALUES ('03', '001', "
        "'胜利路一册', '', "
        "'admin')",
        "INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) VALUES ('03', '002', "
        "'胜利路二册', '', "
        "'admin')",
        "INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice) VALUES ('00', 'W1', '居民', 2.8)",
        "INSERT INTO RE_States (StateCode, StateName, StateDesc, HTCode, FixFlag) VALUES ('05', '表坏', '', "
        "'5', 0)",
        QStringLiteral("DELETE FROM SY_MonthCheck WHERE CompCode = '00' AND YearMonth = %1").arg(period),
        QStringLiteral(
            "INSERT INTO SY_MonthCheck (CompCode, Year, YearMonth, IsStart, IsCheck, BackDesc) VALUES "
            "('00', %1, %2, 1, 0, '')")
            .arg(period / 100)
            .arg(period),
    };
    for (const QString& s : seed)
        db.query(s);
    const char* const names[] = {"陈秀英", "王建国", "李淑芬", "赵德明", "刘桂兰", "周志强"};
    // With i = 0 this makes customer 03001001 at number 11 on page 1, with i = 5 customer 03001006
    // at number 21 on page 6. The bound has to match the length of names.
    for (int i = 0; i < 6; ++i) {
        db.query(QStringLiteral(
                     "INSERT INTO CM_Files (CustID, FullName, Address, Phone, CompCode, AreaBook, BookPage, "
                     "Advance, Enabled, DelFlag) VALUES (:c, :n, :a, '0571-8600123', '00', '03-001', :p, 0, "
                     "0, 0)"),
                 {{QStringLiteral("c"), QStringLiteral("03001%1").arg(i + 1, 3, 10, QLatin1Char('0'))},
                  {QStringLiteral("n"), QString::fromUtf8(names[i])},
                  {QStringLiteral("a"), QStringLiteral("胜利路%1号").arg(11 + 2 * i)},
                  {QStringLiteral("p"), i + 1}});
        // The meter number is the customer's number followed by 01, such as 0300100101. The
        // previous readings run from 1200 to 1385 in steps of 37, dated one month ago.
        db.query(
            QStringLiteral(
                "INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, Supplier, FixDate, FixAddr, Cycle, "
                "PRKinds, PRRate, Sources, LevelCode, MeterName, PNumber, ReMove, IsBig, CurrState, "
                "ProductNo, WRKinds, WRRate, ReadDate, ReadQty, MaxTon, Multiple) VALUES (:m, :c, 'DN15', "
                "'S1', :d, '', '1', '', 0, '', '', '', 4, 0, 0, '00', '', 'W1', 100, :d, :q, 9999, 1)"),
            {{QStringLiteral("m"),
              QStringLiteral("03001%1").arg(i + 1, 3, 10, QLatin1Char('0')) + QStringLiteral("01")},
             {QStringLiteral("c"), QStringLiteral("03001%1").arg(i + 1, 3, 10, QLatin1Char('0'))},
             {QStringLiteral("d"), QDateTime(QDate::currentDate().addMonths(-1), QTime())},
             {QStringLiteral("q"), 1200 + 37 * i}});
    }
    if (!session.login(true))
        return 1;
    TMainDM& dm = *module;
    // The dataset is closed while its statement and parameters change, and opened again so that it
    // is read for the seeded period.
    dm.CurrYearMonth->close();
    dm.CurrYearMonth->setStatement(QStringLiteral("SY_MonthCheck.current"));
    dm.CurrYearMonth->setParams(
        {{QStringLiteral("company"), QStringLiteral("00")}, {QStringLiteral("period"), period}});
    dm.CurrYearMonth->open();
    // The folders must exist first, because the template is written into Q6.
    QDir(vars.AppPath).mkpath(QStringLiteral("Q6"));
    QDir(vars.AppPath).mkpath(QStringLiteral("HT/Down"));
    handheld::createTemplate(vars.AppPath + QStringLiteral("Q6/recordda.dbf"));

    TRe_DwonDlgFrm down(dm, msg);
    down.FullDownload = true;
    down.CheckBox1->setVisible(true);
    down.show();
    down.resize(900, 560);
    QCoreApplication::processEvents();
    // The reader is looked up by the code stored with the entry, not by the text shown.
    // readerChanged is then called directly, before a book is ticked in the table.
    down.cbRecorder->setCurrentIndex(down.cbRecorder->findData(QStringLiteral("admin")));
    down.readerChanged();
    down.tbBooks->item(0, 0)->setCheckState(Qt::Checked);
    down.next();
    shots.save(down, "handheld-download.png");
    // The picture is taken on the task list; these two steps carry the wizard on until the task
    // file is written, and only then is its path asked for.
    down.next();
    down.next();
    const QString task = down.taskFilePath();

    // The reader's round: every other meter read.
    DBFHandle h = DBFOpen(QFile::encodeName(task).constData(), "r+b");
    // Records 0, 2 and 4 get 1230, 1312 and 1394, each above the 1200, 1274 and 1348 seeded for
    // meters at the same positions. A null handle skips the loop.
    for (int r = 0; h && r < DBFGetRecordCount(h); r += 2) {
        DBFWriteIntegerAttribute(h, r, DBFGetFieldIndex(h, "flag"), 1);
        DBFWriteIntegerAttribute(h, r, DBFGetFieldIndex(h, "currqty"), 1230 + 41 * r);
    }
    if (h) {
        // Record 1 stays unread but reports state 5, the HTCode of the seeded state 05. Closing
        // the table writes the changes out, so it has to happen before the upload reads the file.
        DBFWriteIntegerAttribute(h, 1, DBFGetFieldIndex(h, "states"), 5);
        DBFClose(h);
    }
    TRe_UpDlgFrm up(dm, msg);
    up.show();
    up.resize(1000, 560);
    // With the file on disk as the source, the next step goes to the preview without any handheld.
    up.rbFile->setChecked(true);
    up.edFile->setText(task);
    up.next();
    shots.save(up, "handheld-upload.png");
    return shots.exitCode();
}
