// Renders the collection wizard's list (bank-collection.png), the return
// wizard's statistics page (bank-return-statistics.png) and the collection
// history (bank-history.png) for docs/screenshots (scripts/screenshots.sh
// runs it offscreen); not a test.
//   bankrun_screenshots <output folder>

#include "../ScreenshotSession.h"
#include "../ScreenshotSupport.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/bank/BK_HistoryFrm.h"
#include "MainFrm/bank/BK_InDiskWizardFrm.h"
#include "MainFrm/bank/BK_OutDiskWizardFrm.h"
#include "platform/dataset/ClientDataSet.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>

// Seeds one bank, six customers and a month of unpaid water charges, then drives the real windows
// through a whole bank run and saves a picture at three points. The stages depend on each other:
// the collection wizard holds the charges, a hand-written bank answer is read and settled by the
// return wizard, and the history window then queries what both left behind. All three windows
// share the session's database, settings and message seam, so the blocks must stay in this order.
int main(int argc, char** argv) {
    aq::test::ScreenshotProgram shots(argc, argv);
    if (!shots.takeFolder("bankrun_screenshots"))
        return 2;
    using namespace aq;
    auto u = [](const char* s) { return QString::fromUtf8(s); };
    test::ScreenshotSession session;
    // These names are references into the session, so the settings changed below are the session's
    // own and not a copy.
    auto& [db, dir, vars, msg, module] = session;
    vars.LoginDate = QDate::currentDate();
    vars.ShowSidePanel = true;
    const QDate first(vars.LoginDate.year(), vars.LoginDate.month(), 1);
    db.openMonthOf(first);
    db.query(u("INSERT INTO BK_Banks (RecNo, BankCode, BankName, OtherTotal) VALUES (1, '01', '工商银行清源支行', 0)"));
    int seq = 1;
    for (const char* key : {"[用户编号]", "[帐户名称]", "[银行帐号]", "[应扣金额]"})
        db.query(u("INSERT INTO BK_FormatOut (BankCode, CompCode, ColSeq, ColDesc, DataType, ColLength, Decimal, ColAlign, "
                   "SpaceFill, DecimalPoint, DateFormat, EndStr) VALUES ('01', NULL, :s, :k, '字符型', 20, 2, '左对齐', "
                   "'无', 1, 'YYYYMMDD', '|')"),
                 {{u("s"), seq++}, {u("k"), u(key)}});
    seq = 1;
    // These four columns must match the pieces of back.txt below in order. DecimalPoint is 1, so
    // amounts are read as written, "58.40", and not as hundredths.
    for (const char* key : {"[用户编号]", "[应扣金额]", "[实扣金额]", "[返回码]"})
        db.query(u("INSERT INTO BK_FormatIn (BankCode, CompCode, ColSeq, ColDesc, DataType, ColLength, Decimal, ColAlign, "
                   "SpaceFill, DecimalPoint, DateFormat, EndStr) VALUES ('01', NULL, :s, :k, '字符型', 20, 2, '左对齐', "
                   "'无', 1, 'YYYYMMDD', '|')"),
                 {{u("s"), seq++}, {u("k"), u(key)}});
    db.query(u("INSERT INTO BK_Flags (BanksCode, BankFlag, bkDesc, IsSucceed, CompCode) VALUES ('01', '0000', '成功', 1, NULL)"));
    db.query(u("INSERT INTO BK_Flags (BanksCode, BankFlag, bkDesc, IsSucceed, CompCode) VALUES ('01', '3001', '余额不足', 0, NULL)"));
    const char* const people[][3] = {{"0100100001", "王建国", "58.40"}, {"0100100002", "李秀英", "36.00"},
                                     {"0100100003", "张伟", "112.75"},  {"0100100004", "刘芳", "24.30"},
                                     {"0100100005", "陈明", "71.20"},   {"0100100006", "杨丽", "45.60"}};
    // Year and month as one number: April 2026 gives 2026 * 100 + 4 = 202604.
    const int ym = first.year() * 100 + first.month();
    for (const auto& p : people) {
        db.query(u("INSERT INTO CM_Files (CustID, FullName, CompCode, Advance, Enabled, DelFlag, BankCode, BankName, "
                   "AccName, Accounts, AccKinds, ProtocolNo) VALUES (:c, :n, '00', 0, 1, 0, '01', '工商银行清源支行', :n, "
                   ":a, 1, :c)"),
                 {{u("c"), u(p[0])}, {u("n"), u(p[1])}, {u("a"), u("62220210") + u(p[0])}});
        // The same amount fills WRTotail and SumTotail, so the whole debt is water, and Charged
        // and Banked start at 0 so the collection can pick the row up.
        db.query(u("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, Audited, Charged, Banked, WRTotail, "
                   "SumTotail) VALUES (:ym, :m, :c, '00', 1, 0, 0, :a, :a)"),
                 {{u("ym"), ym}, {u("m"), u(p[0]) + u("01")}, {u("c"), u(p[0])}, {u("a"), u(p[2])}});
    }
    if (!session.login())
        return 1;
    TMainDM& dm = *module;
    dm.SY_Params->close();
    dm.SY_Params->open();
    auto pick = [](QComboBox& box) { box.setCurrentIndex(box.findData(QStringLiteral("01"))); };

    {
        TBK_OutDiskWizardFrm w(dm, msg);
        w.resize(980, 560);
        w.show();
        pick(*w.cmbBank);
        w.actNextStepExecute();
        // Taken on the list page, before the last step below holds the rows and writes the file.
        shots.save(w, "bank-collection.png");
        w.actNextStepExecute();
        w.dxButtonEdit1->setText(dir.filePath(QStringLiteral("01DSSC.txt")));
        w.actNextStepExecute();
    }
    QFile back(dir.filePath(QStringLiteral("back.txt")));
    back.open(QIODevice::WriteOnly);
    // Five answers for six customers: 0100100002 fails with code 3001 and nothing taken, and
    // 0100100006 is left out so that one row stays unanswered.
    back.write("0100100001|58.40|58.40|0000\r\n0100100002|36.00|0|3001\r\n0100100003|112.75|112.75|0000\r\n"
               "0100100004|24.30|24.30|0000\r\n0100100005|71.20|71.20|0000\r\n");
    // Closing flushes the buffered lines to disk before the wizard opens the file by name.
    back.close();
    {
        TBK_InDiskWizardFrm w(dm, msg);
        w.resize(980, 560);
        w.show();
        pick(*w.cmbBank);
        w.actNextStepExecute();
        w.edtFile->setText(back.fileName());
        // The file has no heading, so reading starts at its first line.
        w.dxSpinEdit1->setValue(1);
        w.actNextStepExecute();
        w.actNextStepExecute();
        // Four debits succeed (58.40 + 112.75 + 24.30 + 71.20 = 266.65), one of 36.00 fails and
        // one of 45.60 is unanswered, 348.25 in all.
        shots.save(w, "bank-return-statistics.png");
        // Settling asks before it fails the unanswered row, so the answer has to be queued before
        // the step that settles.
        msg.queueAnswer(MsgAnswer::Ok);
        w.actNextStepExecute();
    }
    {
        TBK_HistoryFrm w(dm, msg);
        w.show();
        QCoreApplication::processEvents();
        w.resize(1300, 640); // wide enough for 银行名称 beside 分理处
        QCoreApplication::processEvents();
        pick(*w.cmbBank);
        w.query();
        shots.save(w, "bank-history.png");
    }
    return shots.exitCode();
}
