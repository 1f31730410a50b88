// The report centre (TRP_ReportMngFrm), its report editor
// (TRP_ReportMngDlgFrm) and the parameter catalogue (TRP_ParamsFrm) against
// an in-process server (SQLite and PostgreSQL): a report defined through
// them and run with a parameter of every type, its result in the grid and
// printed; the editor's name rules and its all-or-nothing save; a report
// deleted with its parameters; a catalogue entry in use kept; the main
// window opening both through their actions with the rights check.
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/RP_CustReportsFrm.h"
#include "MainFrm/Common/RP_ParamsDlgfrm.h"
#include "MainFrm/Common/RP_ParamsFrm.h"
#include "MainFrm/Common/RP_ReportMngDlgFrm.h"
#include "MainFrm/Common/RP_ReportMngFrm.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/MainFrm.h"
#include "WindowTestSupport.h"
#include "ReportFixture.h"
#include "ServerTestDb.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/report/ReportPrinter.h"
#include "tests/platform/report/ReportTestUtil.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace aq;
using test::ServerTestDb;
using test::answerDialogs;

namespace {

// Compared as the whole message list, so a refusal has to show this text once and nothing beside
// it. The match is exact, down to the ASCII comma in the middle.
const QString kNoRight = QStringLiteral("当前操作员没有此权限,请与管理员联系!");

/// A catalogue entry as the parameter editor takes it.
struct Entry {
    // Read as Latin-1, so keep it to ASCII; the other texts are read as UTF-8.
    const char* name;
    // Has to equal one of TRP_ParamsDlgfrm::paramTypes(); any other text makes indexOf return -1
    // and no type is picked.
    const char* type;
    bool select;
    const char* formula;
    const char* title;
    // Written as text whatever the type: a date as "2024-03-05", a boolean as "是", and "" for no
    // default.
    const char* defaultValue;
};

// The tests drive the real windows: a handler is installed first, then an action opens the dialog
// and the handler works in it before the action returns. Results are then read from the window's
// dataset or straight from the database. A handler stays installed until it is replaced, so
// whatever it captures by reference must outlive the last dialog it serves.
class ReportCentre : public test::ReportFixture {
protected:
    void SetUp() override
    {
        // Set before the base set-up runs, so that it already works with the side panel switched
        // on.
        vars.ShowSidePanel = true;
        ReportFixture::SetUp();
    }

    /// The dialog handler: shows the dialog, lets `act` work in it, answers its result.
    void onDialogs(std::function<void(QDialog&)> act) { answerDialogs(msg, std::move(act)); }
    // The tag is the window's function code, and the codes checked later extend it: 9902 gives
    // 9902001 in the log of an added report and 9902003 as the right to delete one.
    template <class W> std::unique_ptr<W> open(int tag)
    {
        auto w = std::make_unique<W>(*dm, msg);
        // Set before show(), so code that runs on showing the window already finds its function
        // code. The event round afterwards delivers what showing has posted before the test looks
        // at anything.
        w->setProperty("Tag", tag);
        w->show();
        QCoreApplication::processEvents();
        return w;
    }
    /// Catalogue entries added through the catalogue list and its editor.
    void addEntries(TRP_ParamsFrm& list, std::initializer_list<Entry> entries)
    {
        // One editor dialog per entry, in the order given. That order is the one the catalogue
        // list is later expected to show.
        for (const Entry& e : entries) {
            onDialogs([&e](QDialog& d) {
                // A reference cast throws std::bad_cast if some other dialog turns up, so an
                // unexpected window fails the test instead of being filled in.
                auto& dlg = dynamic_cast<TRP_ParamsDlgfrm&>(d);
                dlg.pParamName->setText(QString::fromLatin1(e.name));
                dlg.pParamType->setCurrentIndex(TRP_ParamsDlgfrm::paramTypes().indexOf(QString::fromUtf8(e.type)));
                dlg.pParamSelect->setChecked(e.select);
                dlg.pParamFormula->setText(QString::fromUtf8(e.formula));
                dlg.pParamTitle->setText(QString::fromUtf8(e.title));
                dlg.pParamDefault->setText(QString::fromUtf8(e.defaultValue));
                dlg.CheckBox1->setChecked(false);
                dlg.actPostExecute();
            });
            list.actNew->trigger();
        }
        // The last handler still refers to the loop's entry, which is gone after this function.
        // Removing it keeps a later dialog from running it.
        msg.setDialogHandler({});
    }
    /// Ticks the rows of a list whose field holds one of the values.
    static void tick(TQueryFrm& w, const char* field, const QStringList& values)
    {
        ClientDataSet& ds = *w.cdsDetail;
        const int sel = ds.fieldIndex(QStringLiteral("Selected"));
        const int f = ds.fieldIndex(QString::fromLatin1(field));
        // Every row is written, not just the matching ones, so a second call also clears the ticks
        // of the first. Values are trimmed, which makes blank-padded columns compare equal. A
        // value that matches no row is passed over silently.
        for (int r = 0; r < ds.recordCount(); ++r)
            ds.setValueAt(r, sel, values.contains(ds.valueAt(r, f).toString().trimmed()));
    }
    // Keeps the dataset's row order. The field name is read as UTF-8 because result columns have
    // Chinese names such as 流水号.
    static QStringList values(const ClientDataSet& ds, const char* field)
    {
        QStringList out;
        const int f = ds.fieldIndex(QString::fromUtf8(field));
        for (int r = 0; r < ds.recordCount(); ++r)
            out << ds.valueAt(r, f).toString().trimmed();
        return out;
    }
    /// The same in code point order (the backends sort Chinese names differently).
    static QStringList sortedValues(const ClientDataSet& ds, const char* field)
    {
        // For example 票据明细表 sorts before 票据汇总表, as 明 is U+660E and 汇 is U+6C47. Expected lists
        // have to be written or sorted in the same order.
        QStringList out = values(ds, field);
        out.sort();
        return out;
    }
    // Takes the first column of the first row, so the statement must return a row, as COUNT(*)
    // does even when nothing matches. It asks the database directly, not the window's loaded rows.
    int count(const QString& sql, const QVariantMap& params = {})
    {
        return db.query(sql, params).first().first().toInt();
    }
    /// The report centre on a type of its tree.
    void clickType(TRP_ReportMngFrm& centre, const QString& type)
    {
        // ASSERT_* returns from the function it stands in, so this helper has to stay void. On a
        // failure it leaves the helper and the calling test carries on with the failure recorded.
        ASSERT_TRUE(centre.cdsMaster->locate(QStringLiteral("TypeName"), {type}));
        // Lets the report list follow the new position in the tree before the caller reads it.
        QCoreApplication::processEvents();
    }
    /// Picks a catalogue name for the editor's current parameter, as the pick list does.
    static void pick(TRP_ReportMngDlgFrm& e, const QString& name)
    {
        const int i = e.cbParamName->findText(name);
        ASSERT_GE(i, 0) << name.toStdString();
        e.cbParamName->setCurrentIndex(i);
        // Qt emits activated for a user's choice but not for setCurrentIndex, so the signal is
        // sent by hand to make the editor take the name over into its current parameter.
        emit e.cbParamName->activated(i);
    }

};

TEST_F(ReportCentre, AReportDefinedThroughTheEditorsRunsWithEveryParameterType)
{
    // The catalogue: a parameter of every type, with and without a list.
    auto catalogue = open<TRP_ParamsFrm>(9901);
    // The entries must exist before the report editor opens, as its pick list is filled from the
    // catalogue. Between them they cover text, date, number and boolean, text and date both with
    // the list flag, and defaults both empty and given.
    addEntries(*catalogue,
               {{"tCompany", "字符型", true, "SELECT coCompanyCode, coCompanyName FROM SY_Company", "公司", ""},
                {"tFrom", "日期型", true, "", "起始日", ""},
                {"tTo", "日期型", false, "", "截止日", "2024-03-05"},
                {"tKind", "数值型", false, "", "票据类型", ""},
                {"tUser", "字符型", true, "SELECT suUserCode, suUserName FROM SY_Users WHERE suComanyCode = :compcode",
                 "收费员", ""},
                {"tPrinted", "布尔型", false, "", "已打印", "是"}});
    EXPECT_EQ(values(*catalogue->cdsDetail, "pParamName").mid(7),
              (QStringList{QStringLiteral("tCompany"), QStringLiteral("tFrom"), QStringLiteral("tTo"),
                           QStringLiteral("tKind"), QStringLiteral("tUser"), QStringLiteral("tPrinted")}))
        << "after the seven shipped entries";
    // One log row for each entry added through the editor.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SY_Logs WHERE slFunCode = 9901001")), 6);

    // The report, defined in the report centre on the type chosen in its tree.
    auto centre = open<TRP_ReportMngFrm>(9902);
    clickType(*centre, QStringLiteral("营业收费报表"));
    EXPECT_EQ(sortedValues(*centre->cdsDetail, "rptName"),
              (QStringList{QStringLiteral("票据明细表"), QStringLiteral("票据汇总表")}));
    const QStringList parameters{QStringLiteral("tCompany"), QStringLiteral("tFrom"), QStringLiteral("tTo"),
                                 QStringLiteral("tKind"), QStringLiteral("tUser"), QStringLiteral("tPrinted")};
    // Set inside the handler and checked after the action returns, so it has to live outside the
    // lambda.
    bool nameLocked = false;
    onDialogs([&](QDialog& d) {
        auto& e = dynamic_cast<TRP_ReportMngDlgFrm&>(d);
        EXPECT_EQ(e.rptTypeid->currentText(), QStringLiteral("营业收费报表"));
        EXPECT_TRUE(e.rptName->isEnabled());
        // The pick list holds the catalogue as it is now.
        EXPECT_GE(e.cbParamName->findText(QStringLiteral("tPrinted")), 0);
        e.rptName->setText(QStringLiteral("自定义票据表"));
        e.rptRunProcName->setText(QStringLiteral("RP_BillList"));
        e.rptFunCode->setText(QStringLiteral("9911"));
        e.rptDesc->setText(QStringLiteral("按参数列出票据"));
        for (const QString& name : parameters) {
            // The new record has to be there first, because the pick fills the current one. The
            // order of the loop becomes rpParamSeq, 1 for tCompany to 6 for tPrinted.
            e.actNew->trigger();
            pick(e, name);
        }
        nameLocked = !e.rptName->isEnabled();
        // The company must be given.
        e.cdsDetail->first();
        // After six additions the cursor stood on tPrinted; first() brings it back to tCompany.
        // The change has to be posted before the save, and shows up below as the 1 in "1 tCompany
        // 公司 1 ".
        e.cdsDetail->edit();
        e.cdsDetail->fieldByName(QStringLiteral("rpMustAValue")).setValue(true);
        e.cdsDetail->post();
        // Ticked, the editor would stay open after the save and start another report; here one is
        // enough.
        e.CheckBox1->setChecked(false);
        e.BitBtn1->click();
    });
    centre->actNew->trigger();
    EXPECT_TRUE(nameLocked) << "the name is fixed once the report has parameters";
    // Fatal, because everything after this runs the stored report. The collected messages are
    // printed, as they hold the reason for a refused save.
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RP_Reports WHERE rptName = '自定义票据表'")), 1)
        << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(db.query(QStringLiteral("SELECT rptTypeid, rptRunProcName, rptFunCode, rptDesc FROM RP_Reports "
                                      "WHERE rptName = '自定义票据表'"))
                  .first(),
              (QVariantList{typeId(QStringLiteral("营业收费报表")), QStringLiteral("RP_BillList"), 9911,
                            QStringLiteral("按参数列出票据")}));
    // Each parameter took its catalogue entry's title and default.
    QStringList rows;
    // Each row is joined into one text, so an empty default leaves a trailing blank, as in "2
    // tFrom 起始日 0 ".
    for (const auto& r : db.query(QStringLiteral("SELECT rpParamSeq, rpParamsName, rpParamTitle, rpMustAValue, "
                                                 "rpDefaultValue FROM RP_Params WHERE rpReportName = '自定义票据表' "
                                                 "ORDER BY rpParamSeq")))
        rows << QStringLiteral("%1 %2 %3 %4 %5").arg(r[0].toString(), r[1].toString(), r[2].toString(),
                                                     r[3].toString(), r[4].toString());
    EXPECT_EQ(rows, (QStringList{QStringLiteral("1 tCompany 公司 1 "), QStringLiteral("2 tFrom 起始日 0 "),
                                 QStringLiteral("3 tTo 截止日 0 2024-03-05"), QStringLiteral("4 tKind 票据类型 0 "),
                                 QStringLiteral("5 tUser 收费员 0 "), QStringLiteral("6 tPrinted 已打印 0 是")}));
    EXPECT_TRUE(values(*centre->cdsDetail, "rptName").contains(QStringLiteral("自定义票据表")));
    // value(0) twice gives an invalid QVariant if no log row was written, so the comparison fails
    // without reading past the end. The expected text ends in a blank.
    EXPECT_EQ(db.query(QStringLiteral("SELECT slDesc FROM SY_Logs WHERE slFunCode = 9902001")).value(0).value(0),
              QVariant(QStringLiteral("增加[报表管理中心] ")));

    // Run: an input per parameter, by type and list.
    vars.CurReportName = QStringLiteral("自定义票据表");
    // The report to run is taken from vars.CurReportName, so the name has to be set before the
    // window is built.
    TRP_CustReportsFrm w(*dm, msg);
    ASSERT_TRUE(w.reportFound());
    w.show();
    QCoreApplication::processEvents();
    const auto [company, from, to, kind, user, done] = billReportInputs(w);
    ASSERT_TRUE(company && from && to && kind && user && done);
    // The inputs before anything is typed: the date without a default shows the login date, while
    // tTo and tPrinted show their catalogue defaults, "是" being item 1 of the radio buttons.
    EXPECT_EQ(company->currentData().toString(), QStringLiteral("01"));
    EXPECT_EQ(from->date(), vars.LoginDate);
    EXPECT_EQ(to->text(), QStringLiteral("2024-03-05"));
    EXPECT_EQ(done->property("itemIndex").toInt(), 1);

    // Printed bills of company 01: the grid with its footers.
    w.btnExecClick();
    ASSERT_TRUE(w.cdsDetail->isActive()) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(values(*w.cdsDetail, "流水号"), (QStringList{QStringLiteral("A1"), QStringLiteral("A3")}));
    // The two printed bills add up as 120.50 + 9.25 = 129.75. A2 is missing because it is not
    // printed; it brings the total to 159.75 once all three are listed.
    EXPECT_EQ(footers(*w.dxDBGrid1).value(QStringLiteral("金额")), QStringLiteral("129.75"));
    // Every bill of kind 4, printed or not; then every kind.
    done->findChildren<QRadioButton*>().first()->setChecked(true);
    // The first radio button, item 0, was just chosen and lifts the printed condition. A2, the one
    // bill of kind 4, can therefore appear.
    kind->setText(QStringLiteral("4"));
    w.btnExecClick();
    EXPECT_EQ(values(*w.cdsDetail, "流水号"), QStringList{QStringLiteral("A2")});
    kind->clear();
    w.btnExecClick();
    EXPECT_EQ(w.cdsDetail->recordCount(), 3);

    // Printed with the report's template: the rows of the result.
    ASSERT_TRUE(NewReports(*dm, QString(), w.objectName(), QStringLiteral("票据清单"), true, false, false, false));
    // The template was stored under the window's object name just above, so the menu has to be
    // built after that for printing to find it.
    w.CreateReportMenu();
    w.actPrintExecute();
    const QString page = report::test::pdfPageTexts(printed).value(0).join(u'\n');
    // The last run listed all three bills, so the page must carry the total 159.75 and not the
    // 129.75 of the first run.
    for (const char* text : {"A1", "A2", "A3", "120.50", "9.25", "159.75"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(page.contains(QString::fromLatin1(text))) << page.toStdString();
    }
}

TEST_F(ReportCentre, AReportOverAStoredStatementIsDefinedRunAndPrintedWithoutAProgramChange)
{
    auto catalogue = open<TRP_ParamsFrm>(9901);
    addEntries(*catalogue,
               {{"tCompany", "字符型", true, "SELECT coCompanyCode, coCompanyName FROM SY_Company", "公司", ""},
                {"tFrom", "日期型", true, "", "起始日", ""},
                {"tTo", "日期型", false, "", "截止日", "2024-03-05"},
                {"tKind", "数值型", false, "", "票据类型", ""},
                {"tUser", "字符型", true, "SELECT suUserCode, suUserName FROM SY_Users WHERE suComanyCode = :compcode",
                 "收费员", ""},
                {"tPrinted", "布尔型", false, "", "已打印", "是"}});
    // The statement names its parameters; the server binds the runner's typed values.
    const QString statement = QStringLiteral(
        "SELECT ChargeID AS 流水号, SumTotail AS 金额, BillType AS 票据类型 FROM TM_BillDetail "
        "WHERE CompCode = :tCompany AND ChargeDate >= :tFrom AND ChargeDate < add_days(:tTo, 1) "
        "AND (:tKind < 0 OR BillType = :tKind) AND (COALESCE(:tUser, '') = '' OR ChargeUser = :tUser) "
        "AND (:tPrinted = 0 OR Printed = 1)");
    auto centre = open<TRP_ReportMngFrm>(9902);
    clickType(*centre, QStringLiteral("营业收费报表"));
    onDialogs([&](QDialog& d) {
        auto& e = dynamic_cast<TRP_ReportMngDlgFrm&>(d);
        e.rptName->setText(QStringLiteral("语句票据表"));
        // The field that held a procedure name in the test before takes the whole SELECT here; the
        // remaining steps of the definition are the same.
        e.rptRunProcName->setText(statement);
        e.rptFunCode->setText(QStringLiteral("9911"));
        // The names have to match the statement's placeholders, as the values are bound by name.
        // tKind, tUser and tPrinted stand in it without their own column test when they are to let
        // everything through.
        for (const char* name : {"tCompany", "tFrom", "tTo", "tKind", "tUser", "tPrinted"}) {
            e.actNew->trigger();
            pick(e, QString::fromLatin1(name));
        }
        e.CheckBox1->setChecked(false);
        e.BitBtn1->click();
    });
    centre->actNew->trigger();
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RP_Reports WHERE rptName = '语句票据表'")), 1)
        << msg.texts().join(u'|').toStdString();

    vars.CurReportName = QStringLiteral("语句票据表");
    TRP_CustReportsFrm w(*dm, msg);
    ASSERT_TRUE(w.reportFound());
    w.show();
    QCoreApplication::processEvents();
    const auto [company, from, to, kind, user, done] = billReportInputs(w);
    ASSERT_TRUE(company && from && to && kind && user && done);
    // With tTo at 2024-03-05 the statement asks for dates before 2024-03-06, so a bill from any
    // hour of the last day counts. tPrinted is 1 by default and keeps A2 out.
    w.btnExecClick();
    ASSERT_TRUE(w.cdsDetail->isActive()) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(values(*w.cdsDetail, "流水号"), (QStringList{QStringLiteral("A1"), QStringLiteral("A3")}));
    EXPECT_EQ(footers(*w.dxDBGrid1).value(QStringLiteral("金额")), QStringLiteral("129.75"));
    done->findChildren<QRadioButton*>().first()->setChecked(true);
    kind->setText(QStringLiteral("4"));
    w.btnExecClick();
    EXPECT_EQ(values(*w.cdsDetail, "流水号"), QStringList{QStringLiteral("A2")});
    // The statement lets every kind through when :tKind is below zero, so the empty box has to
    // arrive as a negative number. As null it would match no bill at all.
    kind->clear();
    w.btnExecClick();
    EXPECT_EQ(w.cdsDetail->recordCount(), 3);

    ASSERT_TRUE(NewReports(*dm, QString(), w.objectName(), QStringLiteral("语句票据清单"), true, false, false, false));
    w.CreateReportMenu();
    w.actPrintExecute();
    const QString page = report::test::pdfPageTexts(printed).value(0).join(u'\n');
    for (const char* text : {"A1", "A2", "A3", "159.75"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(page.contains(QString::fromLatin1(text))) << page.toStdString();
    }
}

TEST_F(ReportCentre, TheEditorKeepsTheNameAndSavesAllOrNothing)
{
    auto centre = open<TRP_ReportMngFrm>(9902);
    clickType(*centre, QStringLiteral("用户档案报表"));
    onDialogs([&](QDialog& d) {
        auto& e = dynamic_cast<TRP_ReportMngDlgFrm&>(d);
        // No parameter before the report has a name.
        e.actNew->trigger();
        EXPECT_EQ(msg.texts().value(0), QStringLiteral(" 报表名称不能为空，请先输入报表名称！ "));
        // The refusal comes before a record is added, so no nameless parameter is left in the
        // editor.
        EXPECT_EQ(e.cdsDetail->recordCount(), 0);
        e.rptName->setText(QStringLiteral("档案"));
        e.rptRunProcName->setText(QStringLiteral("RP_CustList"));
        e.actNew->trigger();
        pick(e, QStringLiteral("CompCode"));
        e.actNew->trigger();
        pick(e, QStringLiteral("AreaBook"));
        EXPECT_EQ(e.cdsDetail->fieldByName(QStringLiteral("rpParamTitle")).asString(), QStringLiteral("表册"));
        // Each parameter row carries the report's name, which is why the name box is locked once
        // there are parameters: a later change would leave them under the old name.
        EXPECT_EQ(e.cdsDetail->fieldByName(QStringLiteral("rpReportName")).asString(), QStringLiteral("档案"));
        // A parameter written behind the editor's back: the save is refused
        // whole and the dialog keeps everything.
        db.query(QStringLiteral("INSERT INTO RP_Params (rpReportName, rpParamSeq, rpParamsName) VALUES ('档案', 2, 'x')"));
        // The planted row has sequence 2, the same as AreaBook's, so the save collides after the
        // report itself. Clearing the messages leaves the save's error as the first one.
        msg.clear();
        e.CheckBox1->setChecked(false);
        e.BitBtn1->click();
        EXPECT_TRUE(msg.texts().value(0).startsWith(QStringLiteral("错误原因："))) << msg.texts().join(u'|').toStdString();
        EXPECT_TRUE(e.isVisible());
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RP_Reports WHERE rptName = '档案'")), 0);
        // The one row is the planted one: neither the report nor CompCode, which had no collision
        // of its own, was kept.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RP_Params WHERE rpReportName = '档案'")), 1);
        // With the planted row gone the same editor contents can be saved, which shows that the
        // failed attempt lost nothing.
        db.query(QStringLiteral("DELETE FROM RP_Params WHERE rpReportName = '档案'"));
        // "保存并新增": saved, and the next report starts empty in the name box.
        e.CheckBox1->setChecked(true);
        msg.clear();
        e.BitBtn1->click();
        EXPECT_TRUE(msg.texts().isEmpty()) << msg.texts().join(u'|').toStdString();
        EXPECT_TRUE(e.isVisible());
        EXPECT_TRUE(e.rptName->text().isEmpty());
        EXPECT_TRUE(e.rptName->isEnabled());
        EXPECT_EQ(e.rptTypeid->currentText(), QStringLiteral("用户档案报表"));
        // Ends the dialog on the empty second report; the first one, already saved, keeps its two
        // parameters.
        e.BitBtn2->click();
    });
    centre->actNew->trigger();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RP_Params WHERE rpReportName = '档案'")), 2);

    // Saved, its name is fixed; its type and parameters can change.
    ASSERT_TRUE(centre->cdsDetail->locate(QStringLiteral("rptName"), {QStringLiteral("档案")}));
    // The row is made current as well as ticked, so both point to the same report whichever the
    // edit goes by.
    tick(*centre, "rptName", {QStringLiteral("档案")});
    onDialogs([&](QDialog& d) {
        auto& e = dynamic_cast<TRP_ReportMngDlgFrm&>(d);
        EXPECT_FALSE(e.rptName->isEnabled());
        EXPECT_EQ(e.cdsDetail->recordCount(), 2);
        e.rptTypeid->setCurrentIndex(e.rptTypeid->findText(QStringLiteral("营业收费报表")));
        // Moves to AreaBook, the second parameter, so that CompCode is the one left after the
        // delete.
        e.cdsDetail->last();
        e.actDel->trigger(); // confirmed below
        e.BitBtn1->click();
    });
    // Queued before the edit starts, because the delete inside the handler asks for confirmation
    // while trigger() is still running.
    msg.queueAnswer(MsgAnswer::Ok);
    centre->actEdit->trigger();
    EXPECT_EQ(db.query(QStringLiteral("SELECT rptTypeid FROM RP_Reports WHERE rptName = '档案'")).first().first().toInt(),
              typeId(QStringLiteral("营业收费报表")));
    EXPECT_EQ(db.query(QStringLiteral("SELECT rpParamsName FROM RP_Params WHERE rpReportName = '档案'")),
              (QList<QVariantList>{{QStringLiteral("CompCode")}}));

    // A double click only shows it.
    bool shown = false;
    onDialogs([&](QDialog& d) {
        auto& e = dynamic_cast<TRP_ReportMngDlgFrm&>(d);
        // The checks in a handler do not run if no dialog opens; this flag turns that case into a
        // failure.
        shown = true;
        EXPECT_EQ(e.rptTypeid->currentText(), QStringLiteral("营业收费报表"));
        EXPECT_FALSE(e.rptTypeid->isEnabled());
        EXPECT_FALSE(e.rptName->isEnabled());
        EXPECT_EQ(e.cdsDetail->recordCount(), 1);
        e.actNew->trigger();
        EXPECT_EQ(e.cdsDetail->recordCount(), 1);
        e.BitBtn2->click();
    });
    // The list still shows 用户档案报表, which the report left in the edit above.
    EXPECT_FALSE(centre->cdsDetail->locate(QStringLiteral("rptName"), {QStringLiteral("档案")})) << "another type now";
    clickType(*centre, QStringLiteral("营业收费报表"));
    ASSERT_TRUE(centre->cdsDetail->locate(QStringLiteral("rptName"), {QStringLiteral("档案")}));
    centre->dxDBGrid1DblClick();
    EXPECT_TRUE(shown);
}

TEST_F(ReportCentre, AReportIsDeletedWithItsParameters)
{
    auto centre = open<TRP_ReportMngFrm>(9902);
    clickType(*centre, QStringLiteral("全部报表"));
    EXPECT_EQ(centre->cdsDetail->recordCount(), 5) << "the root shows every report";
    tick(*centre, "rptName", {QStringLiteral("票据明细表"), QStringLiteral("用户档案清单")});
    // Cancelled: nothing goes.
    centre->actDel->trigger();
    // No answer was queued for the confirmation, and without an Ok the delete is not carried out.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RP_Reports")), 5);
    // Without the right to delete reports.
    QSet<int> granted = dm->grantedCodes();
    granted.remove(9902003);
    // Built like the result of SY_GetUserFuncList, one sfFunCode per row. It changes the rights
    // held by the client; those in the database stay as they are.
    DataPacket rights;
    FieldDef f;
    f.name = QStringLiteral("sfFunCode");
    f.type = FieldType::Integer;
    rights.fields = {f};
    for (int c : std::as_const(granted))
        rights.rows << Row{c};
    dm->loadRights(rights);
    msg.clear();
    centre->actDel->trigger();
    EXPECT_EQ(msg.texts(), QStringList{kNoRight});
    // Brings back the full rights from the server. The two ticks are still set, so the next delete
    // works on the same reports.
    dm->loadRights(dm->connection().callProcedure(QStringLiteral("SY_GetUserFuncList"), {vars.CurUserCode}).data);

    msg.queueAnswer(MsgAnswer::Ok);
    centre->actDel->trigger();
    QStringList left{QStringLiteral("票据汇总表"), QStringLiteral("公司用户统计"), QStringLiteral("水表口径统计")};
    left.sort();
    EXPECT_EQ(sortedValues(*centre->cdsDetail, "rptName"), left);
    for (const char* name : {"票据明细表", "用户档案清单"}) {
        SCOPED_TRACE(name);
        const QVariantMap n{{QStringLiteral("n"), QString::fromUtf8(name)}};
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RP_Reports WHERE rptName = :n"), n), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RP_Params WHERE rpReportName = :n"), n), 0);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RP_Params WHERE rpReportName = '票据汇总表'")), 3);
    // One log row for each deleted report; the cancelled and the refused attempt left none.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SY_Logs WHERE slFunCode = 9902003")), 2);
}

TEST_F(ReportCentre, ACatalogueEntryInUseIsKept)
{
    auto catalogue = open<TRP_ParamsFrm>(9901);
    addEntries(*catalogue, {{"tSpare", "字符型", false, "", "备用", ""}});
    tick(*catalogue, "pParamName", {QStringLiteral("tSpare"), QStringLiteral("AreaBook")});
    msg.clear();
    catalogue->actDel->trigger();
    // tSpare is free and AreaBook is not. One entry in use stops the whole delete, so both stay:
    // seven shipped entries and the added one make 8.
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("参数“AreaBook”正被报表“用户档案清单”使用,不能删除!")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RP_ParamList")), 8) << "nothing deleted";
    // Ticking tSpare alone also clears AreaBook, as tick writes every row.
    tick(*catalogue, "pParamName", {QStringLiteral("tSpare")});
    msg.queueAnswer(MsgAnswer::Ok);
    catalogue->actDel->trigger();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RP_ParamList")), 7);
    EXPECT_FALSE(values(*catalogue->cdsDetail, "pParamName").contains(QStringLiteral("tSpare")));
}

TEST_F(ReportCentre, TheMainWindowOpensThemThroughTheirActionsWithTheRightsCheck)
{
    // The reader group of zhang may use the report centre and the catalogue.
    for (int code : {9901, 9902})
        db.query(QStringLiteral("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('rd', :c)"),
                 {{QStringLiteral("c"), code}});
    QTemporaryDir frameDir;
    // The frame gets its own variables and message seam because it logs in by itself, as zhang;
    // the database is shared through the factory. These objects are declared before the frame, so
    // they outlive it.
    CommonVar frameVars;
    frameVars.AppPath = frameDir.path() + u'/';
    frameVars.ClientVersion = QStringLiteral("01.00.00.00");
    ScriptedMessageSeam frameMsg;
    // Has to be prepared before FormCreate, which brings up the login prompt.
    test::answerLoginPrompt(frameMsg, QStringLiteral("zhang"), test::kUserPassword);
    TMainFrm frame(frameVars, frameMsg, db.factory());
    // A hook that does nothing, so a request to terminate cannot end the test run.
    frame.setTerminateHook([] {});
    ASSERT_TRUE(frame.FormCreate(nullptr)) << frameMsg.texts().join(u'|').toStdString();
    frame.show();
    QCoreApplication::processEvents();
    const QSet<int> granted = frame.MainDM()->grantedCodes();
    // Confirms that the two codes inserted above reached the login; without them the refusals
    // below would prove nothing.
    ASSERT_TRUE(granted.contains(9901) && granted.contains(9902));
    const auto loadRights = [&](const QSet<int>& codes) {
        DataPacket rights;
        FieldDef f;
        f.name = QStringLiteral("sfFunCode");
        f.type = FieldType::Integer;
        rights.fields = {f};
        for (int c : codes)
            rights.rows << Row{c};
        frame.MainDM()->loadRights(rights);
    };
    struct Case {
        const char* action;
        int code;
        const char* caption;
    };
    for (const Case& c : {Case{"RepCenter", 9902, "报表管理中心"}, Case{"RepParameters", 9901, "报表参数"}}) {
        SCOPED_TRACE(c.action);
        // Just the one code is taken out, so a refusal can be traced to it and not to a general
        // lack of rights.
        QSet<int> without = granted;
        without.remove(c.code);
        loadRights(without);
        frameMsg.clear();
        frame.ExecActionByName(QString::fromLatin1(c.action));
        EXPECT_EQ(frameMsg.texts(), QStringList{kNoRight});
        EXPECT_TRUE(frame.mdiArea()->subWindowList().isEmpty());
        loadRights(granted);
        frameMsg.clear();
        frame.ExecActionByName(QString::fromLatin1(c.action));
        ASSERT_EQ(frame.mdiArea()->subWindowList().size(), 1) << frameMsg.texts().join(u'|').toStdString();
        auto* list = qobject_cast<TQueryFrm*>(frame.mdiArea()->subWindowList().first()->widget());
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->windowTitle(), QString::fromUtf8(c.caption));
        // The same function code that open() sets by hand in the other tests.
        EXPECT_EQ(list->Tag(), c.code);
        EXPECT_GT(list->cdsDetail->recordCount(), 0);
        EXPECT_TRUE(frameMsg.texts().isEmpty()) << frameMsg.texts().join(u'|').toStdString();
        list->actQuit->trigger();
        // deleteLater() is carried out by a DeferredDelete event, which is delivered here
        // explicitly. Otherwise the closed window could still be in the list, and the next case
        // would count two.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(frame.mdiArea()->subWindowList().isEmpty());
    }
}

} // namespace
