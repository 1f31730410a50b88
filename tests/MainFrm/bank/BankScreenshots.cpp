// Renders the collection-layout list of a bank with its company tabs
// (bank-layouts.png) and the layout dialog (bank-layout-dialog.png) for
// docs/screenshots (scripts/screenshots.sh runs it offscreen); not a test.
//   bank_screenshots <output folder>

#include "../ScreenshotSession.h"
#include "../ScreenshotSupport.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/bank/BK_FormatOutDlgFrm.h"
#include "MainFrm/bank/BK_FormatOutFrm.h"
#include "platform/dataset/ClientDataSet.h"


// The order matters: the output folder is taken first, and without it the program ends with 2
// before a session exists. The bank and layout rows go in before the login and before either
// window is built. A failed login ends with 1.
int main(int argc, char** argv) {
    aq::test::ScreenshotProgram shots(argc, argv);
    if (!shots.takeFolder("bank_screenshots"))
        return 2;
    using namespace aq;
    test::ScreenshotSession session;
    // The names refer to members of the session, so setting vars changes the session itself.
    // module is dereferenced only after the login has succeeded.
    auto& [db, dir, vars, msg, module] = session;
    vars.LoginDate = QDate(2026, 3, 2);
    vars.ShowSidePanel = true;
    db.query(QStringLiteral("INSERT INTO BK_Banks (RecNo, BankCode, BankName) VALUES (1, '01', '工商银行清源支行')"));
    db.query(QStringLiteral("INSERT INTO BK_Banks (RecNo, BankCode, BankName) VALUES (2, '02', '建设银行城东支行')"));
    // The columns follow the parameters :s, :n, :d, :t, :l, :a, :f and :p. Numbers are kept as
    // text and converted on binding, so the "12" of row 4 becomes ColLength 12.
    const char* const rows[][8] = {
        {"1", "客户编号", "[用户编号]", "字符型", "10", "左对齐", "无", "0"},
        {"2", "户名", "[帐户名称]", "字符型", "20", "左对齐", "无", "0"},
        {"3", "账号", "[银行帐号]", "字符型", "20", "左对齐", "无", "0"},
        {"4", "金额", "[应扣金额]", "数值型", "12", "右对齐", "0", "0"},
        {"5", "委托日期", "[作帐日期]", "日期型", "8", "左对齐", "无", "0"},
    };
    for (const auto& r : rows)
        db.query(QStringLiteral("INSERT INTO BK_FormatOut (BankCode, CompCode, ColSeq, ColName, ColDesc, DataType, ColLength, "
                                "Decimal, ColAlign, SpaceFill, DecimalPoint, outDesc, DateFormat, EndStr) VALUES ('01', NULL, "
                                ":s, :n, :d, :t, :l, 2, :a, :f, :p, '', 'YYYYMMDD', '|')"),
                 {{QStringLiteral("s"), QString::fromLatin1(r[0]).toInt()},
                  {QStringLiteral("n"), QString::fromUtf8(r[1])},
                  {QStringLiteral("d"), QString::fromUtf8(r[2])},
                  {QStringLiteral("t"), QString::fromUtf8(r[3])},
                  {QStringLiteral("l"), QString::fromLatin1(r[4]).toInt()},
                  {QStringLiteral("a"), QString::fromUtf8(r[5])},
                  {QStringLiteral("f"), QString::fromUtf8(r[6])},
                  {QStringLiteral("p"), QString::fromLatin1(r[7]).toInt()}});
    if (!session.login())
        return 1;
    TMainDM& dm = *module;
    // The statement is replaced while the dataset is closed and takes effect on reopening, which
    // must come before the list is built.
    dm.SY_Company->close();
    dm.SY_Company->setStatement(QStringLiteral("SY_Company"));
    dm.SY_Company->open();

    TBK_FormatOutFrm list(dm, msg);
    list.resize(1100, 560);
    list.show();
    QCoreApplication::processEvents();
    // Locating only moves the cursor, so the click handler is called by hand.
    if (list.cdsMaster->locate(QStringLiteral("BankCode"), {QStringLiteral("01")}))
        list.dxDBTreeMasterClick();
    shots.save(list, "bank-layouts.png");

    TBK_FormatOutDlgFrm dlg(dm, msg);
    dlg.EditMode = QStringLiteral("M");
    dlg.setStatement(QStringLiteral("BK_FormatOut.shared"));
    dlg.logic().setParams({{QStringLiteral("bank"), QStringLiteral("01")}});
    // Picks the 金额 row of bank 01: numeric, length 12, right-aligned, filled with 0. Mode,
    // statement, bank and key are set before the dialog is shown.
    dlg.KeyWhere = QStringLiteral("ColSeq = 4");
    dlg.show();
    dlg.resize(460, 620);
    shots.save(dlg, "bank-layout-dialog.png");
    return shots.exitCode();
}
