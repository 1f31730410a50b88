// Custom reports against an in-process server (SQLite and PostgreSQL): a
// report defined through the catalogue editor and the definition rules,
// run in the runner with a parameter of every type, its result in the grid
// with its footers and printed; the values the inputs give; list formulas;
// a report without parameters; and what the runner says about a report it
// cannot run.
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/CustReportLogic.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/RP_CustReportsFrm.h"
#include "MainFrm/Common/RP_ParamsDlgfrm.h"
#include "MainFrm/Common/ReportDefinitionLogic.h"
#include "MainFrm/MainDM.h"
#include "ReportFixture.h"
#include "ServerTestDb.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/report/ReportExport.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/ReportPrinter.h"
#include "tests/platform/report/ReportTestUtil.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace aq;
using test::ServerTestDb;

namespace {

// ---- rules without a server ----

TEST(CustReportRules, FootersAddUpAmountsAndQuantitiesOnly)
{
    // One column of a result: its caption and type, whether it is the leading column, and the
    // footer it must get. The caption decides as much as the type does: 金额 and 单价 are both
    // Decimal, yet the first is summed and the second is not.
    struct Case {
        const char* name;
        FieldType type;
        bool first;
        ReportFooter footer;
    };
    // Adding up prices, rates, identity numbers or meter readings gives a figure without meaning,
    // so those rows expect None although their type could be summed. The leading column counts
    // rows whatever it holds. Both a Chinese caption and a raw field name such as WRPrice or
    // PRRatio must be recognised.
    const Case cases[] = {
        {"户号", FieldType::String, true, ReportFooter::Count},
        {"金额", FieldType::Decimal, false, ReportFooter::DecimalSum},
        {"水量", FieldType::Float, false, ReportFooter::DecimalSum},
        {"单价", FieldType::Decimal, false, ReportFooter::None},
        {"WRPrice", FieldType::Decimal, false, ReportFooter::None},
        {"滞纳金率", FieldType::Decimal, false, ReportFooter::None},
        {"PRRatio", FieldType::Float, false, ReportFooter::None},
        {"张数", FieldType::Integer, false, ReportFooter::IntegerSum},
        {"表编号", FieldType::Integer, false, ReportFooter::None},
        {"本次行度", FieldType::Integer, false, ReportFooter::None},
        {"读数", FieldType::Integer, false, ReportFooter::None},
        {"大数", FieldType::LargeInt, false, ReportFooter::None},
        {"小数", FieldType::SmallInt, false, ReportFooter::None},
        {"日期", FieldType::Date, false, ReportFooter::None},
    };
    for (const Case& c : cases) {
        // The loop goes on after a failed EXPECT, so the trace has to name the column that failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CustReportLogic::footerFor(FieldDef{QString::fromUtf8(c.name), c.type}, c.first), c.footer);
    }
    // The 0 in the format is the place where the grid puts the count: a result of two rows shows
    // 共:2 笔, as the run against the server checks further down.
    EXPECT_EQ(CustReportLogic::footerFormat(ReportFooter::Count), QStringLiteral("共:0 笔"));
}

TEST(CustReportRules, EachParameterTypeGivesATypedValue)
{
    CommonVar vars;
    // Fixed, because an optional date left empty falls back to the login date and the table below
    // compares against it.
    vars.LoginDate = QDate(2024, 3, 5);
    ScriptedMessageSeam msg;
    // An empty ConnectionFactory is enough: collecting values works on the inputs and entries
    // handed in, so these rules are checked with no server behind the data module.
    TMainDM dm(vars, msg, ConnectionFactory{});
    CustReportLogic logic(dm);
    // The name is the same for every parameter since the logic holds one at a time here. The title
    // matters more: the refusal messages are built from it, so 数量 gives 数量参数不能为空！.
    auto param = [](const char* title, ReportParamType type, bool select, bool required) {
        ReportParam p;
        p.name = QStringLiteral("p");
        p.title = QString::fromUtf8(title);
        p.type = type;
        p.select = select;
        p.required = required;
        return p;
    };
    // The defaults describe an input nobody has touched: no text, no list row (-1), an invalid
    // date and a "no". A case passes only what its kind of input would fill in.
    auto in = [](const QString& text = QString(), int index = -1, const QDate& date = QDate(), bool yes = false) {
        ReportInputValue v;
        v.text = text;
        v.listIndex = index;
        v.date = date;
        v.yes = yes;
        return v;
    };
    // An entry is the value first and the shown text second. Choosing the row that reads 三 must
    // therefore give the number 3, and 乙 must give b.
    const QList<ReportListEntry> kinds{{QStringLiteral("3"), QStringLiteral("三")}};
    const QList<ReportListEntry> words{{QStringLiteral("a"), QStringLiteral("甲")}, {QStringLiteral("b"), QStringLiteral("乙")}};
    // A row is read in two ways. With a valid value the input must be accepted and yield exactly
    // that value and type; with an invalid QVariant it must be refused with the message.
    struct Case {
        const char* what;
        ReportParam param;
        ReportInputValue input;
        QList<ReportListEntry> entries;
        QVariant value;       ///< invalid: refused
        const char* message;  ///< when refused
    };
    using T = ReportParamType;
    // A leap day, typed below as 2024-2-29 without the leading zero, so it shows both that the
    // short form is read and that the calendar is respected.
    const QDate day(2024, 2, 29);
    // Empty optional inputs still give a value to send: -1 for a number, an empty string for a
    // list of words, the login date for a date. The empty string is a valid QVariant, so that row
    // counts as accepted, not refused. Required ones are refused, and a text of blanks counts as
    // empty. A quote in a text passes through unchanged because the value stays a typed value.
    const Case cases[] = {
        {"a number", param("数量", T::Number, false, false), in(QStringLiteral(" 12.5 ")), {},
         QVariant::fromValue(Decimal::fromString(u"12.5")), ""},
        {"an empty optional number", param("数量", T::Number, false, false), in(), {}, QVariant::fromValue(Decimal(-1)), ""},
        {"an empty required number", param("数量", T::Number, false, true), in(), {}, QVariant(), "数量参数不能为空！"},
        {"a number that is not one", param("数量", T::Number, false, false), in(QStringLiteral("1;drop table x")), {},
         QVariant(), "数量参数必须是数值！"},
        {"a number from its list", param("种类", T::Number, true, false), in(QStringLiteral("三"), 0), kinds,
         QVariant::fromValue(Decimal(3)), ""},
        {"a text with a quote", param("名称", T::Text, false, false), in(QStringLiteral("O'Brien")), {},
         QStringLiteral("O'Brien"), ""},
        {"an empty required text", param("名称", T::Text, false, true), in(QStringLiteral("  ")), {}, QVariant(),
         "名称参数不能为空！"},
        {"a text from its list", param("名称", T::Text, true, true), in(QStringLiteral("乙"), 1), words, QStringLiteral("b"),
         ""},
        {"nothing chosen from an optional list", param("名称", T::Text, true, false), in(), words, QString(), ""},
        {"nothing chosen from a required list", param("名称", T::Text, true, true), in(), words, QVariant(),
         "名称参数不能为空！"},
        {"a date box", param("日期", T::Date, true, false), in(QString(), -1, day), {}, day, ""},
        {"an empty optional date box", param("日期", T::Date, true, false), in(), {}, vars.LoginDate, ""},
        {"an empty required date box", param("日期", T::Date, true, true), in(), {}, QVariant(), "日期参数不能为空！"},
        {"a date typed", param("日期", T::Date, false, false), in(QStringLiteral("2024-2-29")), {}, day, ""},
        {"a date that is not one", param("日期", T::Date, false, false), in(QStringLiteral("2024-13-01")), {}, QVariant(),
         "日期参数必须是日期(yyyy-mm-dd)！"},
        {"an empty optional typed date", param("日期", T::Date, false, false), in(), {}, vars.LoginDate, ""},
        {"yes", param("打印", T::Bool, false, false), in(QString(), -1, QDate(), true), {}, 1, ""},
        {"no", param("打印", T::Bool, false, false), in(), {}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The parameters must be set before collecting, as inputs and entries are matched to them
        // by position: one parameter, one input, one list of entries.
        logic.setParams({c.param});
        const CustReportLogic::Values v = logic.collect({c.input}, {c.entries});
        if (!c.value.isValid()) {
            EXPECT_FALSE(v.ok());
            // The position of the parameter that was refused, which is 0 as there is just one.
            EXPECT_EQ(v.failed, 0);
            EXPECT_EQ(v.message, QString::fromUtf8(c.message));
            continue;
        }
        // These two stop the test rather than go on, since first() may not be called on an empty
        // list.
        ASSERT_TRUE(v.ok()) << v.message.toStdString();
        ASSERT_EQ(v.values.size(), 1);
        EXPECT_EQ(v.values.first(), c.value);
    }
}

// ---- against the server ----

class CustReports : public test::ReportFixture {
protected:

    /// A catalogue entry added through the parameter editor.
    void addCatalogueEntry(const QString& name, const QString& type, bool select, const QString& formula,
                           const QString& title, const QString& defaultValue = QString())
    {
        // Goes through the real dialog instead of an INSERT, so the entry the reports are built on
        // has passed the editor's own checks.
        TRP_ParamsDlgfrm dlg(*dm, msg);
        // The mode has to be set before the dialog is shown; the starting values checked below are
        // those of a new entry.
        dlg.EditMode = QStringLiteral("A");
        dlg.show();
        QCoreApplication::processEvents();
        // A new entry starts as an edit box of type "字符型".
        EXPECT_EQ(dlg.pParamType->currentText(), QStringLiteral("字符型"));
        EXPECT_FALSE(dlg.pParamSelect->isChecked());
        dlg.pParamName->setText(name);
        // The box is set by position in paramTypes(). A type name that is not in that list gives
        // -1, which clears the selection instead of choosing a type.
        dlg.pParamType->setCurrentIndex(TRP_ParamsDlgfrm::paramTypes().indexOf(type));
        dlg.pParamSelect->setChecked(select);
        dlg.pParamFormula->setText(formula);
        dlg.pParamTitle->setText(title);
        dlg.pParamDefault->setText(defaultValue);
        dlg.CheckBox1->setChecked(false);
        dlg.actPostExecute();
        // A refused entry leaves the dialog open and its result is then not Accepted; the
        // collected messages are printed to tell why.
        EXPECT_EQ(dlg.result(), QDialog::Accepted) << msg.texts().join(u'|').toStdString();
    }

};

TEST_F(CustReports, AReportDefinedThroughTheEditorsRunsWithEveryParameterType)
{
    // A list formula may use :compcode, which is filled with the company of the session. The check
    // of the cashier list below depends on it: zhang alone is offered.
    const QString staff = QStringLiteral("SELECT suUserCode, suUserName FROM SY_Users WHERE suComanyCode = :compcode");
    // The six entries cover the kinds of input between them: two lists from SQL, a date box, a
    // typed date, a typed number and a yes/no choice. Two of them, tTo and tPrinted, also bring a
    // default value.
    addCatalogueEntry(QStringLiteral("tCompany"), QStringLiteral("字符型"), true,
                      QStringLiteral("SELECT coCompanyCode, coCompanyName FROM SY_Company"), QStringLiteral("公司"));
    // For a date the select flag asks for a date box and not for a list, which is why there is no
    // formula.
    addCatalogueEntry(QStringLiteral("tFrom"), QStringLiteral("日期型"), true, QString(), QStringLiteral("起始日"));
    addCatalogueEntry(QStringLiteral("tTo"), QStringLiteral("日期型"), false, QString(), QStringLiteral("截止日"),
                      QStringLiteral("2024-03-05"));
    addCatalogueEntry(QStringLiteral("tKind"), QStringLiteral("数值型"), false, QString(), QStringLiteral("类型"));
    addCatalogueEntry(QStringLiteral("tUser"), QStringLiteral("字符型"), true, staff, QStringLiteral("收费员"));
    addCatalogueEntry(QStringLiteral("tPrinted"), QStringLiteral("布尔型"), false, QString(), QStringLiteral("已打印"),
                      QStringLiteral("是"));
    // Shows that the check box of the editor is stored as the number 1 and the type as its Chinese
    // name.
    EXPECT_EQ(db.query(QStringLiteral("SELECT pParamType, pParamSelect FROM RP_ParamList WHERE pParamName = 'tFrom'"))
                  .first(),
              (QVariantList{QStringLiteral("日期型"), 1}));

    // The definition: the bill list procedure with the six parameters.
    ReportDefinitionLogic def(*dm, msg);
    // A new definition has no record number yet, so 0 is passed, and the report type is given
    // instead.
    ASSERT_TRUE(def.open(EditModeKind::Add, 0, typeId(QStringLiteral("营业收费报表"))));
    def.master().fieldByName(QStringLiteral("rptName")).setValue(QStringLiteral("测试票据表"));
    def.master().fieldByName(QStringLiteral("rptRunProcName")).setValue(QStringLiteral("RP_BillList"));
    def.master().fieldByName(QStringLiteral("rptFunCode")).setValue(9911);
    // The order of this loop becomes the order of the values sent to the procedure: tPrinted is
    // appended last and is saved with sequence 6. Appending adds an empty row, and picking then
    // fills that row from the catalogue, so the two calls belong together.
    for (const char* name : {"tCompany", "tFrom", "tTo", "tKind", "tUser", "tPrinted"}) {
        ASSERT_TRUE(def.appendParameter());
        def.pickParameter(QString::fromLatin1(name));
    }
    ASSERT_TRUE(def.save()) << msg.texts().join(u'|').toStdString();
    // Title and default were never typed into the definition; they were copied from the catalogue
    // entry when the parameter was picked.
    EXPECT_EQ(db.query(QStringLiteral("SELECT rpParamSeq, rpParamTitle, rpDefaultValue FROM RP_Params "
                                      "WHERE rpReportName = '测试票据表' AND rpParamsName = 'tPrinted'"))
                  .first(),
              (QVariantList{6, QStringLiteral("已打印"), QStringLiteral("是")}));

    // The runner draws an input per parameter by type and list.
    vars.CurReportName = QStringLiteral("测试票据表");
    // The form looks up CurReportName while it is constructed, so the name must be set before this
    // line; reportFound() can be asked straight afterwards, before the form is shown.
    TRP_CustReportsFrm w(*dm, msg);
    ASSERT_TRUE(w.reportFound());
    w.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.lblType->text(), QStringLiteral("营业收费报表")) << "the type the report centre shows";
    const auto [company, from, to, kind, user, done] = billReportInputs(w);
    // The inputs are used without further checks from here on, so a missing one or one of another
    // widget type has to end the test.
    ASSERT_TRUE(company && from && to && kind && user && done);
    EXPECT_EQ(company->currentData().toString(), QStringLiteral("01")) << "the session's company";
    EXPECT_EQ(from->date(), vars.LoginDate);
    // The default of the catalogue entry has travelled through the definition into the input.
    EXPECT_EQ(to->text(), QStringLiteral("2024-03-05"));
    // The yes/no input keeps its choice in the itemIndex property, where 1 stands for 是, here
    // taken from the parameter's default.
    EXPECT_EQ(done->property("itemIndex").toInt(), 1);
    // The cashiers of the session's company only.
    QStringList users;
    // The item data holds the first column of the formula, the code that is sent; the second
    // column is what the user reads.
    for (int i = 0; i < user->count(); ++i)
        users << user->itemData(i).toString();
    EXPECT_EQ(users, QStringList{QStringLiteral("zhang")});

    // Printed bills of company 01 of every kind and cashier.
    w.btnExecClick();
    ASSERT_TRUE(w.cdsDetail->isActive()) << msg.texts().join(u'|').toStdString();
    // The kind was left empty, which goes out as -1 and does not narrow the result.
    EXPECT_EQ(w.cdsDetail->recordCount(), 2);
    EXPECT_EQ(footers(*w.dxDBGrid1).value(QStringLiteral("票号")), QStringLiteral("共:2 笔"));
    // The sum of the two printed bills, 120.50 + 9.25 = 129.75.
    EXPECT_EQ(footers(*w.dxDBGrid1).value(QStringLiteral("金额")), QStringLiteral("129.75"));
    // Not only printed ones, of kind 4.
    done->findChildren<QRadioButton*>().first()->setChecked(true);
    // The yes/no choice and the kind are both changed before one run, so the single bill found
    // answers to both.
    kind->setText(QStringLiteral("4"));
    w.btnExecClick();
    ASSERT_EQ(w.cdsDetail->recordCount(), 1);
    EXPECT_EQ(w.cdsDetail->fieldByName(QStringLiteral("流水号")).asString(), QStringLiteral("A2"));

    // Printed with the report's default template: the list of the result.
    kind->clear();
    // Printing uses the result that is loaded, so the report has to run again without the kind
    // before it is printed; otherwise the page would hold A2 alone.
    w.btnExecClick();
    // The template is filed under the form's objectName, and the print menu finds it there. It is
    // added while the form is open, hence the menu has to be rebuilt by the next call.
    ASSERT_TRUE(NewReports(*dm, QString(), w.objectName(), QStringLiteral("票据清单"), true, false, false, false));
    w.CreateReportMenu();
    EXPECT_EQ(w.pmPrint->actions().first()->text(), QStringLiteral("票据清单"));
    EXPECT_TRUE(w.pmPrint->actions().first()->isChecked());
    w.actPrintExecute();
    // value(0) gives an empty page when nothing was printed, so the test then fails on the missing
    // texts instead of reading past the end of the list.
    const QString page = report::test::pdfPageTexts(printed).value(0).join(u'\n');
    // 159.75 is 30.00 more than the 129.75 of the first run, because the choice is still "no" and
    // all three bills are in the result.
    for (const char* text : {"A1", "A2", "A3", "120.50", "9.25", "159.75"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(page.contains(QString::fromLatin1(text))) << page.toStdString();
    }
}

TEST_F(CustReports, InputsThatAreWrongStopTheRunBeforeTheServer)
{
    // A list of words, a required number.
    db.query(QStringLiteral("INSERT INTO RP_ParamList (pParamName, pParamTitle, pParamType, pParamSelect, pParamFormula) "
                            "VALUES ('tWord', '词', '字符型', 1, '甲;乙;丙')"));
    // A plain edit box. The catalogue entry says nothing about being required; that is set for the
    // single report, through rpMustAValue in the row of RP_Params below.
    db.query(QStringLiteral("INSERT INTO RP_ParamList (pParamName, pParamTitle, pParamType, pParamSelect) "
                            "VALUES ('tNum', '数量', '数值型', 0)"));
    db.query(QStringLiteral("INSERT INTO RP_Reports (rptName, rptRunProcName, rptFunCode, rptTypeid) "
                            "VALUES ('词表', 'RP_BillList', 9911, 1)"));
    db.query(QStringLiteral("INSERT INTO RP_Params (rpReportName, rpParamSeq, rpParamsName, rpParamTitle, rpMustAValue) "
                            "VALUES ('词表', 1, 'tWord', '词', 0)"));
    db.query(QStringLiteral("INSERT INTO RP_Params (rpReportName, rpParamSeq, rpParamsName, rpParamTitle, rpMustAValue) "
                            "VALUES ('词表', 2, 'tNum', '数量', 1)"));
    vars.CurReportName = QStringLiteral("词表");
    TRP_CustReportsFrm w(*dm, msg);
    w.show();
    QCoreApplication::processEvents();
    // A formula may also be a plain list of words parted by semicolons. Such a word is both the
    // value and the shown text.
    EXPECT_EQ(w.entries(QStringLiteral("tWord")),
              (QList<ReportListEntry>{{QStringLiteral("甲"), QStringLiteral("甲")},
                                      {QStringLiteral("乙"), QStringLiteral("乙")},
                                      {QStringLiteral("丙"), QStringLiteral("丙")}}));
    auto* num = qobject_cast<QLineEdit*>(w.input(QStringLiteral("tNum")));
    // The input must be an edit box, since the loop types into it.
    ASSERT_NE(num, nullptr);
    struct Case {
        const char* text;
        const char* message;
    };
    for (const Case& c : {Case{"", "数量参数不能为空！"}, Case{"1;drop table RP_Reports", "数量参数必须是数值！"}}) {
        SCOPED_TRACE(c.text);
        // Exactly one message is expected per round, so what the round before left behind has to
        // go first.
        msg.clear();
        num->setText(QString::fromLatin1(c.text));
        w.btnExecClick();
        ASSERT_EQ(msg.shown().size(), 1);
        EXPECT_EQ(msg.shown()[0].caption, QStringLiteral("提示"));
        EXPECT_EQ(msg.shown()[0].text, QString::fromUtf8(c.message));
        // The dataset was never opened, which shows that the refusal came before the procedure was
        // called.
        EXPECT_FALSE(w.cdsDetail->isActive());
    }
    // The typed statement has had no effect: the table still exists and holds its six reports, 词表
    // among them.
    EXPECT_EQ(db.query(QStringLiteral("SELECT COUNT(*) FROM RP_Reports")).first().first().toInt(), 6);
    // A run the server refuses (the procedure wants six values) says so.
    msg.clear();
    // Both inputs now pass the runner's own checks, so the refusal that follows comes from the
    // call itself: two values are sent where the procedure takes six.
    num->setText(QStringLiteral("5"));
    qobject_cast<QComboBox*>(w.input(QStringLiteral("tWord")))->setCurrentIndex(1);
    w.btnExecClick();
    ASSERT_EQ(msg.shown().size(), 1);
    // Just the beginning is compared, as the reason for the refusal may follow it.
    EXPECT_TRUE(msg.shown()[0].text.startsWith(QStringLiteral("参数设置有错误，请重新输入参数值！")));
    EXPECT_FALSE(w.Panel2->isVisible());
}

TEST_F(CustReports, AReportWithoutParametersRunsWhenItOpens)
{
    vars.CurReportName = QStringLiteral("公司用户统计");
    TRP_CustReportsFrm w(*dm, msg);
    w.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(msg.shown().isEmpty()) << msg.texts().join(u'|').toStdString();
    // Nothing was clicked: with no value to ask for, the run starts as the form opens.
    ASSERT_TRUE(w.cdsDetail->isActive());
    EXPECT_EQ(w.cdsDetail->recordCount(), 3) << "every company, for the head company's operator";
    EXPECT_FALSE(w.RzGroup1->isVisible());
    EXPECT_FALSE(w.actNavigate->isEnabled());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("公司用户统计"));
    // Compares the 17 characters of RP_CustReportsFrm and leaves open what the name may carry
    // after them.
    EXPECT_EQ(w.objectName().left(17), QStringLiteral("RP_CustReportsFrm"));
}

// A report nobody has made a template for: 打印 shows its result printed
// as a list (the preview prints and exports from there), never an empty
// template manager; 导出 writes it into a PDF file.
TEST_F(CustReports, AReportWithoutATemplatePrintsItsResultAndExportsPdf)
{
    vars.CurReportName = QStringLiteral("公司用户统计");
    TRP_CustReportsFrm w(*dm, msg);
    w.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(w.cdsDetail->isActive());
    ASSERT_EQ(w.cdsDetail->recordCount(), 3);
    QStringList dialogs;
    QString previewed;
    // Plays the user: it notes which dialog came up and reads the text of the previewed report
    // while the dialog still exists. Returning Rejected closes the preview again.
    msg.setDialogHandler([&](QDialog& d) {
        dialogs << QString::fromLatin1(d.metaObject()->className());
        if (auto* preview = qobject_cast<report::ReportPreviewDialog*>(&d))
            if (preview->preview->report())
                previewed = report::reportText(*preview->preview->report());
        return int(QDialog::Rejected);
    });
    w.actPrintExecute();
    // The whole list is compared, so a second dialog before or after the preview would fail here
    // too.
    EXPECT_EQ(dialogs, QStringList{QStringLiteral("aq::report::ReportPreviewDialog")}) << msg.texts().join(u'|').toStdString();
    for (const char* text : {"公司用户统计", "公司代码", "城东", "城西"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(previewed.contains(QString::fromUtf8(text))) << previewed.toStdString();
    }

    const QString pdf = dir.filePath(QStringLiteral("公司用户统计.pdf"));
    // The answer to the file dialog has to be queued before the export asks for it. The clear()
    // that follows drops the messages shown so far but keeps the queued name, as the file written
    // below shows.
    msg.queueFileName(pdf);
    msg.clear();
    w.actExportExecute();
    // A message would mean that the export did not go through; its text is printed to tell why.
    EXPECT_TRUE(msg.texts().isEmpty()) << msg.texts().join(u'|').toStdString();
    const QString page = report::test::pdfPageTexts(pdf).value(0).join(u'\n');
    for (const char* text : {"公司用户统计", "城东", "城西"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(page.contains(QString::fromUtf8(text))) << page.toStdString();
    }
}

TEST_F(CustReports, AReportThatCannotRunSaysWhy)
{
    // A definition naming a procedure the server does not have.
    db.query(QStringLiteral("INSERT INTO RP_Reports (rptName, rptRunProcName, rptFunCode, rptTypeid) "
                            "VALUES ('坏报表', 'exec xp_cmdshell ''dir''', 0, 1)"));
    vars.CurReportName = QStringLiteral("坏报表");
    {
        // The report has no parameters, so showing the form is already the run. The block ends the
        // form before the next report is opened.
        TRP_CustReportsFrm w(*dm, msg);
        w.show();
        QCoreApplication::processEvents();
        ASSERT_EQ(msg.shown().size(), 1);
        // The message has two parts: the runner's general sentence first, then the server's
        // reason, of which the next line checks the part that names the cause.
        EXPECT_TRUE(msg.shown()[0].text.startsWith(QStringLiteral("查询数据出错或存储过程出借，请确认该报表的相关参数是否正确！")));
        EXPECT_TRUE(msg.shown()[0].text.contains(QStringLiteral("不是服务器登记的报表过程")));
    }
    // A report deleted after the menu was built.
    msg.clear();
    vars.CurReportName = QStringLiteral("已删除");
    // The message comes from the constructor: the form is never shown, and the caller learns from
    // reportFound() that there is nothing to open.
    TRP_CustReportsFrm gone(*dm, msg);
    EXPECT_FALSE(gone.reportFound());
    ASSERT_EQ(msg.shown().size(), 1);
    EXPECT_EQ(msg.shown()[0].caption, QStringLiteral("错误提示"));
    EXPECT_EQ(msg.shown()[0].text, QStringLiteral("该报表不存在！"));
    EXPECT_EQ(msg.shown()[0].icon, MsgIcon::Error);
}

TEST_F(CustReports, TheCatalogueEditorKeepsItsNames)
{
    // A name the runner could not name an input by is refused.
    {
        TRP_ParamsDlgfrm dlg(*dm, msg);
        dlg.EditMode = QStringLiteral("A");
        dlg.show();
        QCoreApplication::processEvents();
        // The blank in the middle is what breaks the rule.
        dlg.pParamName->setText(QStringLiteral("月 份"));
        dlg.pParamTitle->setText(QStringLiteral("月份"));
        dlg.actPostExecute();
        EXPECT_TRUE(msg.sawText(QStringLiteral("参数名称只能由字母、数字和下划线组成,且不能以数字开头！")));
        // After a refusal the dialog stays open with its input, so the next attempt can be made in
        // the same window.
        EXPECT_TRUE(dlg.isVisible());
        // An empty name is named by its label, never by the field.
        msg.clear();
        dlg.pParamName->clear();
        dlg.actPostExecute();
        // The whole list is compared: a name that is empty must give this one message and not the
        // one about letters and digits as well.
        EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("参数名称不能为空，请重新输入。")});
        dlg.close();
    }
    // Saved, an entry keeps its name; its type can change.
    TRP_ParamsDlgfrm dlg(*dm, msg);
    dlg.EditMode = QStringLiteral("M");
    // Picks the entry to change, so it has to be set before the dialog is shown.
    dlg.KeyWhere = QStringLiteral("pParamName = 'BillType'");
    dlg.show();
    QCoreApplication::processEvents();
    // Definitions refer to an entry by its name in rpParamsName, so a renamed entry would leave
    // their rows pointing at nothing.
    EXPECT_FALSE(dlg.pParamName->isEnabled());
    EXPECT_EQ(dlg.pParamType->currentText(), QStringLiteral("数值型"));
    dlg.pParamType->setCurrentIndex(TRP_ParamsDlgfrm::paramTypes().indexOf(QStringLiteral("字符型")));
    dlg.actPostExecute();
    EXPECT_EQ(db.query(QStringLiteral("SELECT pParamType FROM RP_ParamList WHERE pParamName = 'BillType'")).first().first(),
              QVariant(QStringLiteral("字符型")));
}

TEST_F(CustReports, TheDefinitionEditorKeepsTheRules)
{
    ReportDefinitionLogic def(*dm, msg);
    ASSERT_TRUE(def.open(EditModeKind::Add, 0, typeId(QStringLiteral("用户档案报表"))));
    EXPECT_TRUE(def.nameEditable());
    EXPECT_EQ(def.master().fieldByName(QStringLiteral("rptTypeid")).asInteger(), typeId(QStringLiteral("用户档案报表")));
    // No parameter before the report has a name.
    EXPECT_FALSE(def.appendParameter());
    ASSERT_EQ(msg.shown().size(), 1);
    EXPECT_EQ(msg.shown()[0].text, QStringLiteral(" 报表名称不能为空，请先输入报表名称！ "));
    EXPECT_EQ(msg.shown()[0].icon, MsgIcon::Warning);
    def.master().fieldByName(QStringLiteral("rptName")).setValue(QStringLiteral("档案"));
    def.master().fieldByName(QStringLiteral("rptRunProcName")).setValue(QStringLiteral("RP_CustList"));
    ASSERT_TRUE(def.appendParameter());
    // Fills the appended row from the catalogue: the title 公司 comes from there, the report name
    // from the master row.
    def.pickParameter(QStringLiteral("CompCode"));
    EXPECT_EQ(def.detail().fieldByName(QStringLiteral("rpParamTitle")).asString(), QStringLiteral("公司"));
    EXPECT_EQ(def.detail().fieldByName(QStringLiteral("rpReportName")).asString(), QStringLiteral("档案"));
    // Names the runner could not name an input by, or twice, are refused.
    struct Case {
        const char* name;
        const char* problem;
    };
    // One row serves all three cases; the loop overwrites its name each time, so the definition
    // has two parameters throughout.
    ASSERT_TRUE(def.appendParameter());
    // The three rules in turn: 1st begins with a digit, CompCode is already the first parameter,
    // and Unknown has a proper form but no catalogue entry.
    for (const Case& c : {Case{"1st", "参数名称“1st”只能由字母、数字和下划线组成,且不能以数字开头！"},
                          Case{"CompCode", "参数“CompCode”重复！"}, Case{"Unknown", "参数“Unknown”不在报表参数中,请先定义该参数！"}}) {
        SCOPED_TRACE(c.name);
        // Writes into the dataset directly instead of calling pickParameter(), so that validate()
        // meets names the picking would not have supplied. The row is posted before the check.
        def.detail().last();
        def.detail().edit();
        def.detail().fieldByName(QStringLiteral("rpParamsName")).setValue(QString::fromLatin1(c.name));
        def.detail().post();
        EXPECT_EQ(def.validate(), QString::fromUtf8(c.problem));
    }
    // Takes out the faulty row, which would stop the save below; CompCode is left as the one
    // parameter.
    def.detail().last();
    def.detail().remove();

    // The report and its parameters are written together or not at all.
    db.query(QStringLiteral("INSERT INTO RP_Params (rpReportName, rpParamSeq, rpParamsName) VALUES ('档案', 1, 'x')"));
    msg.clear();
    // The row inserted above already holds sequence 1 of 档案, the place the definition's own first
    // parameter needs. The report itself could be written, so this failure comes halfway through
    // the save.
    EXPECT_FALSE(def.save());
    EXPECT_TRUE(msg.shown().value(0).text.startsWith(QStringLiteral("错误原因：")));
    // No report row is left behind, so the part written before the failure was taken back.
    EXPECT_EQ(db.query(QStringLiteral("SELECT COUNT(*) FROM RP_Reports WHERE rptName = '档案'")).first().first().toInt(), 0);
    db.query(QStringLiteral("DELETE FROM RP_Params WHERE rpReportName = '档案'"));
    // The same definition is saved again once the row in the way is gone: a failed save must not
    // lose what was entered.
    ASSERT_TRUE(def.save()) << msg.texts().join(u'|').toStdString();

    // Saved, its name is fixed.
    const int recNo = db.query(QStringLiteral("SELECT RecNo FROM RP_Reports WHERE rptName = '档案'")).first().first().toInt();
    ReportDefinitionLogic edit(*dm, msg);
    // An existing definition is opened by its record number, and no type has to be given.
    ASSERT_TRUE(edit.open(EditModeKind::Modify, recNo, 0));
    EXPECT_FALSE(edit.nameEditable());
    EXPECT_EQ(edit.detail().recordCount(), 1);
    edit.master().edit();
    // nameEditable() merely tells the form to lock its field, so the name is changed in the
    // dataset here to show that validate() holds the rule by itself.
    edit.master().fieldByName(QStringLiteral("rptName")).setValue(QStringLiteral("改名"));
    EXPECT_EQ(edit.validate(), QStringLiteral("报表名称保存后不能修改！"));
}

} // namespace
