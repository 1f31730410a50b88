// The print templates against an in-process server (SQLite and PostgreSQL):
// the manager's tabs, buttons and flags, templates round-tripped through
// SY_Reports, the workstation's template file fetched when missing, a
// damaged body, the report variables, and the edit dialog printing its
// record with the default template.
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/EditComDlg.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/NewRepDlgfrm.h"
#include "MainFrm/Common/PrintDlgFrm.h"
#include "MainFrm/Common/PrintTemplateLogic.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/LookupCache.h"
#include "MainFrm/MainDM.h"
#include "ServerTestDb.h"
#include "platform/common/AppPaths.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/report/ReportDesigner.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/ReportPrinter.h"
#include "tests/platform/report/ReportTestUtil.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace aq;
using test::ServerTestDb;

namespace {

/// An area dialog as the area list would open it.
class TAreaDlg : public TEditComDlg {
public:
    // The object name is the key under which the dialog's templates are stored; the last test adds
    // templates for CM_AreaDlgFrm and expects them to be found. Each editor is named after the
    // field it is bound to, which also lets a test find it by that name.
    TAreaDlg(TMainDM& dm, MessageSeam& msg) : TEditComDlg(dm, msg)
    {
        setObjectName(QStringLiteral("CM_AreaDlgFrm"));
        setWindowTitle(QStringLiteral("片区"));
        setStatement(QStringLiteral("Test.areaCard"));
        for (const char* f : {"AreaCode", "AreaName", "AreaDesc", "CompCode"}) {
            auto* e = new QLineEdit(content);
            e->setObjectName(QString::fromLatin1(f));
            bindField(e, QString::fromLatin1(f));
        }
    }
    // The labels are set after the base class has had its turn at opening the dataset, and are
    // left out if it stayed closed. They are what the shipped record print puts before each value,
    // as in "区域代码 01".
    void FormShow() override
    {
        TEditComDlg::FormShow();
        if (!FDataSet->isActive())
            return;
        FDataSet->setDisplayLabel(QStringLiteral("AreaCode"), QStringLiteral("区域代码"));
        FDataSet->setDisplayLabel(QStringLiteral("AreaName"), QStringLiteral("区域名称"));
        FDataSet->setDisplayLabel(QStringLiteral("AreaDesc"), QStringLiteral("说明"));
        FDataSet->setDisplayLabel(QStringLiteral("CompCode"), QStringLiteral("公司"));
    }
};

// Gives each test a logged-in administrator of company 00, a temporary program folder and a
// printer that writes to a PDF. Tests add template rows directly, drive the manager or the dialog,
// and then look at the database, the files, the collected messages or the printed pages.
class PrintTemplates : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (db.skipped)
            GTEST_SKIP() << "AQ_TEST_PG is not set";
        // The program folder is the temporary one, so the Reports folder and the lookup cache of a
        // test go away with it. The session values are filled in before the data module is built
        // on them.
        vars.AppPath = dir.path() + u'/';
        vars.CurUserCode = QStringLiteral("admin");
        vars.CurUserName = QStringLiteral("管理员");
        vars.CurCompCode = QStringLiteral("00");
        // 0 makes the operator one of the head company; a test sets 1 to act as an operator of a
        // branch.
        vars.CompParentNo = 0;
        dm = std::make_unique<TMainDM>(vars, msg, db.factory());
        ASSERT_EQ(test::startAdminSession(*dm, vars), QStringLiteral("0"));
        printed = dir.filePath(QStringLiteral("printed.pdf"));
        // Each print lands in the PDF that printedPages reads back, while jobs() tells how often
        // something was printed at all. The fixture keeps its own share of the printer to ask it
        // for that.
        printer = std::make_shared<report::QtReportPrinter>(printed);
        dm->reportPrinter = printer;
        // The login writes the operator's companies; the manager's tabs read them.
        dm->SY_Company->close();
        dm->SY_Company->open();
        // The cache is tied to the program folder and the user, and its folder must exist before
        // the company list is saved into it.
        const LookupCache cache(vars.AppPath, vars.CurUserCode);
        cache.ensureFolder();
        cache.save(*dm->SY_Company, LookupCache::companyFileName());
        // Templates belong to a form by its object name, the same name addTemplate uses by
        // default. The window title is only for display: it appears in the manager's title and in
        // the name suggested for a new template.
        caller.setObjectName(QStringLiteral("CM_AreaFrm"));
        caller.setWindowTitle(QStringLiteral("片区资料"));
    }

    /// A template row of the caller; its id.
    int addTemplate(const QString& company, const QString& title, bool isDefault = false,
                    const QString& form = QStringLiteral("CM_AreaFrm"))
    {
        // An empty company makes a shared template. The four flags other than IsDefault matter
        // only to some tests, which set them later through ReNameReports or the edit dialog. The
        // id is the highest one, as nothing else adds rows meanwhile.
        EXPECT_TRUE(NewReports(*dm, company, form, title, isDefault, false, false, false));
        return db.query(QStringLiteral("SELECT MAX(ID) FROM SY_Reports")).first().first().toInt();
    }
    QVariantList reportRow(int id)
    {
        // The order is title, company, IsDefault, Preview, ShowProgress, ShowPrintDialog,
        // IsSaveDB, and the expected lists in the tests follow it. A deleted template gives an
        // empty list, which the delete test relies on.
        const auto rows = db.query(QStringLiteral("SELECT RepTitle, CompCode, IsDefault, Preview, ShowProgress, "
                                                  "ShowPrintDialog, IsSaveDB FROM SY_Reports WHERE ID = :id"),
                                   {{QStringLiteral("id"), id}});
        if (rows.isEmpty())
            return {};
        QVariantList r = rows.first();
        // The two databases may hand back flags as different types, so the columns from 2 on are
        // turned into real booleans before they are compared.
        for (int i = 2; i < r.size(); ++i)
            r[i] = TMainDM::toBool(r[i]);
        // A company that is NULL becomes an empty string here, so a shared template compares equal
        // to QString().
        r[1] = r[1].toString();
        return r;
    }
    QByteArray body(int id)
    {
        // The row must exist, as first() is taken without a check. A template without a stored
        // design gives an empty array.
        return db.query(QStringLiteral("SELECT Report FROM SY_Reports WHERE ID = :id"), {{QStringLiteral("id"), id}})
            .first()
            .first()
            .toByteArray();
    }
    /// The titles the manager lists (the data module's cdsPrintCom).
    QStringList listTitles()
    {
        QStringList out;
        // This dataset follows the manager's current tab, so the titles change when a test
        // switches tabs.
        ClientDataSet& ds = *dm->cdsPrintCom;
        for (int r = 0; r < ds.recordCount(); ++r)
            out << ds.valueAt(r, ds.fieldIndex(QStringLiteral("RepTitle"))).toString();
        return out;
    }
    bool selectTitle(const QString& title)
    {
        // Moves the dataset's cursor. The manager's actions and PrintTemplateLogic::currentRow
        // work on the row it stands on, so tests call this before they act on a given template.
        return dm->cdsPrintCom->locate(QStringLiteral("RepTitle"), {title});
    }
    /// The pages printed into the printer's PDF.
    QList<QStringList> printedPages() { return report::test::pdfPageTexts(printed); }
    report::ReportDocument simpleTemplate(const QString& text)
    {
        // A title band with a single text object: enough to tell two designs apart by their text,
        // and to try out expressions in brackets.
        report::ReportDocument d;
        d.bands << report::test::band(report::BandKind::ReportTitle, QStringLiteral("ReportTitle1"), 10,
                                      {report::test::textObject(QStringLiteral("T"), QRectF(0, 0, 150, 8), text)});
        return d;
    }

    // The order of the members matters: dm is built on the database, the variables and the message
    // seam, and being declared after them it is destroyed before them.
    ServerTestDb db;
    QTemporaryDir dir;
    CommonVar vars;
    ScriptedMessageSeam msg;
    std::unique_ptr<TMainDM> dm;
    QWidget caller;
    QString printed;
    std::shared_ptr<report::QtReportPrinter> printer;
};

TEST_F(PrintTemplates, ManagerShowsTheTemplatesOfEachCompanyTab)
{
    addTemplate(QString(), QStringLiteral("共用清单"), true);
    addTemplate(QStringLiteral("01"), QStringLiteral("城东清单"));
    // Belongs to another form, so it must not show up on the shared tab although it is shared too.
    addTemplate(QString(), QStringLiteral("别的窗口"), false, QStringLiteral("CM_BooksFrm"));
    TPrintDlgFrm m(*dm, msg, &caller);
    m.show();
    EXPECT_EQ(m.windowTitle(), QStringLiteral("[片区资料]-打印设置"));
    QStringList tabs;
    QStringList values;
    for (int i = 0; i < m.RzTabControl1->count(); ++i) {
        tabs << m.RzTabControl1->tabText(i);
        values << m.RzTabControl1->tabData(i).toString();
    }
    EXPECT_EQ(tabs, QStringList({"共用", "总公司", "城东", "城西"}));
    // The shared tab carries the word "null" as its value and the others their company code; the
    // same word stands for "shared" in ReNameReports and in the template dialog.
    EXPECT_EQ(values, QStringList({"null", "00", "01", "02"}));
    EXPECT_EQ(listTitles(), QStringList{QStringLiteral("共用清单")});
    // Tab 2 is company 01, which has one template of its own; tab 1 is company 00, which has none.
    // The shared template must not be repeated on either.
    m.RzTabControl1->setCurrentIndex(2);
    EXPECT_EQ(listTitles(), QStringList{QStringLiteral("城东清单")});
    m.RzTabControl1->setCurrentIndex(1);
    EXPECT_TRUE(listTitles().isEmpty());
    EXPECT_TRUE(msg.texts().isEmpty()) << msg.texts().join(u'|').toStdString();
}

TEST_F(PrintTemplates, NewCopyAndEditSetTitleCompanyAndFlags)
{
    TPrintDlgFrm m(*dm, msg, &caller);
    m.show();
    QStringList seen;
    // The handler calls whatever fill holds at that moment, so each step below swaps it before
    // triggering an action.
    std::function<void(TNewRepDlgfrm&)> fill;
    msg.setDialogHandler([&](QDialog& d) {
        auto* dlg = qobject_cast<TNewRepDlgfrm*>(&d);
        if (!dlg)
            return int(QDialog::Rejected);
        // Notes what the dialog offered before fill changes it: title, name and company, then a
        // mark for each part that is locked. The copy dialog, for instance, gives
        // "复制样式|片区清单|null|flags locked".
        seen << dlg->windowTitle() + u'|' + dlg->RepName->text() + u'|' + dlg->companyValue()
                + (dlg->RzComboBox1->isEnabled() ? QString() : QStringLiteral("|locked"))
                + (dlg->flags.first()->isEnabled() ? QString() : QStringLiteral("|flags locked"));
        fill(*dlg);
        return int(QDialog::Accepted);
    });

    // New on the shared tab: a shared template with the chosen flags.
    fill = [](TNewRepDlgfrm& d) {
        d.RepName->setText(QStringLiteral("片区清单"));
        d.setFlag(TNewRepDlgfrm::IsDefault, true);
        d.setFlag(TNewRepDlgfrm::ShowPrintDialog, true);
    };
    m.actNewReports->trigger();
    const int id = db.query(QStringLiteral("SELECT MAX(ID) FROM SY_Reports")).first().first().toInt();
    // The two flags that were ticked are true, the other three false, and the company is empty
    // because the template was made on the shared tab.
    EXPECT_EQ(reportRow(id), (QVariantList{QStringLiteral("片区清单"), QString(), true, false, false, true, false}));
    EXPECT_EQ(listTitles(), QStringList{QStringLiteral("片区清单")});

    // Copy to company 01 under another title: not the default.
    fill = [](TNewRepDlgfrm& d) {
        d.RepName->setText(QStringLiteral("城东清单"));
        d.selectCompany(QStringLiteral("01"));
    };
    m.actCopyReports->trigger();
    const int copy = db.query(QStringLiteral("SELECT MAX(ID) FROM SY_Reports")).first().first().toInt();
    // ShowPrintDialog comes along from the source template, while IsDefault does not, even though
    // the source is a default.
    EXPECT_EQ(reportRow(copy), (QVariantList{QStringLiteral("城东清单"), QStringLiteral("01"), false, false, false,
                                             true, false}));

    // Edit: title, flags, and the body goes to the server.
    selectTitle(QStringLiteral("片区清单"));
    // Only three flags are ticked here. IsDefault and ShowPrintDialog must survive from the
    // creation, so all five are expected to be true afterwards.
    fill = [](TNewRepDlgfrm& d) {
        d.RepName->setText(QStringLiteral("片区清单二"));
        d.setFlag(TNewRepDlgfrm::Preview, true);
        d.setFlag(TNewRepDlgfrm::ShowProgress, true);
        d.setFlag(TNewRepDlgfrm::IsSaveDB, true);
    };
    m.actEditReport->trigger();
    EXPECT_EQ(reportRow(id), (QVariantList{QStringLiteral("片区清单二"), QString(), true, true, true, true, true}));

    EXPECT_EQ(seen, QStringList({"新增样式|新建片区资料|null", "复制样式|片区清单|null|flags locked",
                                 "修改样式属性|片区清单|null"}));

    // An operator of a branch company keeps templates in their company
    // when adding and editing, but may copy to any.
    vars.CompParentNo = 1;
    // Cleared so that the three entries below belong to this operator alone. The empty fill
    // accepts each dialog just as it was offered.
    seen.clear();
    fill = [](TNewRepDlgfrm&) {};
    m.actNewReports->trigger();
    m.actCopyReports->trigger();
    m.actEditReport->trigger();
    ASSERT_EQ(seen.size(), 3);
    EXPECT_TRUE(seen[0].endsWith(QStringLiteral("|locked"))) << seen[0].toStdString();
    // The copy dialog always ends in "|flags locked", so a locked company would read
    // "|locked|flags locked". The bar after the word is what tells the two marks apart, as "flags
    // locked" has a blank before it.
    EXPECT_FALSE(seen[1].contains(QStringLiteral("|locked|"))) << seen[1].toStdString();
    EXPECT_TRUE(seen[2].endsWith(QStringLiteral("|locked"))) << seen[2].toStdString();
}

TEST_F(PrintTemplates, DeleteRefusesTheSharedDefaultAndRemovesTheFile)
{
    const int shared = addTemplate(QString(), QStringLiteral("共用默认"), true);
    const int plain = addTemplate(QString(), QStringLiteral("共用普通"));
    const int branch = addTemplate(QStringLiteral("01"), QStringLiteral("城东默认"), true);
    TPrintDlgFrm m(*dm, msg, &caller);
    m.show();
    PrintTemplateLogic logic(*dm);

    selectTitle(QStringLiteral("共用默认"));
    m.actDelReports->trigger();
    // The refusal is the only message: the question whether to go on is not even asked.
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("  您不能删除共用的默认样式,请与管理员联系！  ")});
    EXPECT_FALSE(reportRow(shared).isEmpty());

    // The workstation's file of the template goes with it; Cancel keeps both.
    selectTitle(QStringLiteral("共用普通"));
    QString error;
    // The template has IsSaveDB off, so saving the design creates the workstation's file whose
    // removal is checked below.
    ASSERT_TRUE(logic.saveDesign(logic.currentRow(), simpleTemplate(QStringLiteral("x")), error));
    const QString file = logic.templateFile(logic.currentRow());
    EXPECT_TRUE(file.endsWith(QStringLiteral("/Reports/共用普通_%1.rmf").arg(plain))) << file.toStdString();
    ASSERT_TRUE(QFile::exists(file));
    // Clears the earlier refusal, so that the confirmation is the only text compared.
    msg.clear();
    msg.queueAnswer(MsgAnswer::Cancel);
    m.actDelReports->trigger();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("此操作不可逆转，是否继续?")});
    EXPECT_FALSE(reportRow(plain).isEmpty());
    msg.queueAnswer(MsgAnswer::Ok);
    selectTitle(QStringLiteral("共用普通"));
    m.actDelReports->trigger();
    EXPECT_TRUE(reportRow(plain).isEmpty());
    EXPECT_FALSE(QFile::exists(file));

    // A default template on a company tab may be deleted.
    m.RzTabControl1->setCurrentIndex(2);
    // The company tab holds just this one template, so it is already the current row and needs no
    // selection.
    msg.queueAnswer(MsgAnswer::Ok);
    m.actDelReports->trigger();
    EXPECT_TRUE(reportRow(branch).isEmpty());
}

TEST_F(PrintTemplates, TemplatesRoundTripThroughTheDatabase)
{
    const int id = addTemplate(QString(), QStringLiteral("共享样式"));
    // The last flag is IsSaveDB, which makes the server the only place for the design; "null"
    // keeps the template shared.
    ASSERT_TRUE(ReNameReports(*dm, id, QStringLiteral("共享样式"), QStringLiteral("null"), false, false, false, false,
                              true));
    report::ReportDocument doc =
        report::ReportDocument::fromBytes(report::test::readFile(report::test::sourceDir() + "/cases/list.rmf"));
    // Puts the data module's list on this template, so that currentRow can read it without a
    // manager window.
    FindReport(*dm, QStringLiteral("CM_AreaFrm"), QStringLiteral("共享样式"));
    PrintTemplateLogic logic(*dm);
    // A copy of the row's values. It stays usable after the template is deleted, which the end of
    // this test depends on.
    const TemplateRow row = logic.currentRow();
    ASSERT_TRUE(row.isSaveDB);
    QString error;
    ASSERT_TRUE(logic.saveDesign(row, doc, error)) << error.toStdString();
    EXPECT_EQ(body(id), doc.toBytes());
    EXPECT_FALSE(QFile::exists(logic.templateFile(row))); // kept on the server only

    report::ReportDocument back;
    ASSERT_EQ(logic.load(row, TemplateKind::List, nullptr, back, error), PrintTemplateLogic::Load::Loaded);
    EXPECT_EQ(back, doc);
    ClientDataSet data;
    // Beyond comparing the documents, both are run over the same records, so a difference that
    // showed only in the prepared pages would be caught too.
    report::test::fillArrears(data, 60, 20);
    report::ReportEngine a(doc);
    report::ReportEngine b(back);
    a.setSources({{QStringLiteral("RMDBDataSet1"), &data}});
    b.setSources({{QStringLiteral("RMDBDataSet1"), &data}});
    const auto pa = a.prepare();
    const auto pb = b.prepare();
    // Asserted first because the loop uses one index for both reports.
    ASSERT_EQ(pa->pageCount(), pb->pageCount());
    for (int i = 0; i < pa->pageCount(); ++i)
        EXPECT_EQ(pa->page(i), pb->page(i));

    // A design saved into a template deleted meanwhile is not a success.
    ASSERT_TRUE(DelReports(*dm, id));
    // The row still names the old id, which no longer exists. The save must notice this and tell
    // it, naming the template, instead of returning true.
    EXPECT_FALSE(logic.saveDesign(row, doc, error));
    EXPECT_EQ(error, QStringLiteral("保存失败：样式“共享样式”已被删除。"));
}

TEST_F(PrintTemplates, AMissingFileIsFetchedAndWrittenThenTheFileIsUsed)
{
    const int id = addTemplate(QString(), QStringLiteral("本地样式"));
    // Puts a body on the server directly, while IsSaveDB stays off. This is how a template looks
    // on a workstation that has not used it before.
    ASSERT_TRUE(SaveReportToDB(*dm, QString::number(id), simpleTemplate(QStringLiteral("数据库版本")).toBytes()));
    FindReport(*dm, QStringLiteral("CM_AreaFrm"), QStringLiteral("本地样式"));
    PrintTemplateLogic logic(*dm);
    const TemplateRow row = logic.currentRow();
    const QString file = logic.templateFile(row);
    EXPECT_EQ(file, dir.path() + QStringLiteral("/Reports/本地样式_%1.rmf").arg(id));
    // Blanks around a title do not count for the file name, so both rows must lead to the same
    // file.
    TemplateRow blanks = row;
    blanks.title = QStringLiteral("  本地样式  ");
    EXPECT_EQ(logic.templateFile(blanks), file);
    // Asking for the path creates nothing; the file appears only with the load below.
    ASSERT_FALSE(QFile::exists(file));

    report::ReportDocument doc;
    QString error;
    ASSERT_EQ(logic.load(row, TemplateKind::List, nullptr, doc, error), PrintTemplateLogic::Load::Loaded);
    EXPECT_EQ(doc.bands.first().objects.first().text, QStringLiteral("数据库版本"));
    ASSERT_TRUE(QFile::exists(file));
    // The fetched body is written byte for byte, not in a newly formatted form.
    EXPECT_EQ(report::test::readFile(file), body(id));

    // A design saved now goes into the file only; the next load reads it.
    ASSERT_TRUE(logic.saveDesign(row, simpleTemplate(QStringLiteral("本机版本")), error));
    // The two places now differ on purpose: the server keeps "数据库版本" and the file has "本机版本". The
    // load that follows shows that the file wins once it exists.
    EXPECT_EQ(body(id), simpleTemplate(QStringLiteral("数据库版本")).toBytes());
    ASSERT_EQ(logic.load(row, TemplateKind::List, nullptr, doc, error), PrintTemplateLogic::Load::Loaded);
    EXPECT_EQ(doc.bands.first().objects.first().text, QStringLiteral("本机版本"));

    // A title that could name another folder stays inside Reports/.
    TemplateRow odd = row;
    odd.title = QStringLiteral(" ../../etc/passwd ");
    const QString oddFile = logic.templateFile(odd);
    EXPECT_EQ(QFileInfo(oddFile).absolutePath(), dir.path() + QStringLiteral("/Reports"));
}

TEST_F(PrintTemplates, ADamagedBodyIsToldAndNothingPrints)
{
    const int id = addTemplate(QString(), QStringLiteral("坏样式"));
    // With IsSaveDB on, the template is read from the server, so the damaged body stored next is
    // what the actions meet.
    ASSERT_TRUE(ReNameReports(*dm, id, QStringLiteral("坏样式"), QStringLiteral("null"), false, false, false, false,
                              true));
    // The text breaks off in the middle of a key, so it cannot be parsed.
    ASSERT_TRUE(SaveReportToDB(*dm, QString::number(id), QByteArray("{\"format\": \"aquabill-report\", \"vers")));
    TPrintDlgFrm m(*dm, msg, &caller);
    m.show();
    // Printing, preview and design all have to load the template first and must stop with the same
    // single error. Only the start of the text is compared, as the parser's own detail follows it.
    for (QAction* a : {m.actPrintReport, m.actPreview, m.actDesignReports}) {
        SCOPED_TRACE(a->objectName().toStdString());
        msg.clear();
        a->trigger();
        ASSERT_EQ(msg.shown().size(), 1);
        EXPECT_TRUE(msg.shown().first().text.startsWith(QStringLiteral("样式“坏样式”无法使用：样式内容已损坏，无法读取：")))
            << msg.shown().first().text.toStdString();
        EXPECT_EQ(msg.shown().first().icon, MsgIcon::Error);
    }
    EXPECT_EQ(printer->jobs(), 0);
}

TEST_F(PrintTemplates, ManagerPrintsPreviewsAndDesigns)
{
    addTemplate(QString(), QStringLiteral("片区清单"));
    const int branch = addTemplate(QStringLiteral("01"), QStringLiteral("城东清单"));
    ClientDataSet data;
    report::test::fillArrears(data, 3);
    TPrintDlgFrm m(*dm, msg, &caller);
    // The dataset is the caller's and is declared before the manager, so it outlives the window
    // that prints from it.
    m.setDataSet1(&data);
    m.show();

    // A template never designed prints with the shipped list print.
    m.actPrintReport->trigger();
    // The page must carry the template's title, the company with today's date, and the column
    // heads in its first three lines. The total of the three records is 7.50, of which the third
    // has 3.75.
    EXPECT_EQ(printer->jobs(), 1);
    const auto pages = printedPages();
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0].mid(0, 3), QStringList({"片区清单", "总公司 打印日期：" + QDate::currentDate().toString("yyyy-MM-dd"),
                                               "户号 户名 区域 金额"}));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("C00003 用户3 01 3.75")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("合计 7.50")));

    // The preview runs through the seam; from it the operator prints again.
    msg.setDialogHandler([&](QDialog& d) {
        // The print is triggered while the preview is still open, which raises the job count from
        // 1 to 2.
        if (auto* p = qobject_cast<report::ReportPreviewDialog*>(&d)) {
            EXPECT_EQ(p->preview->pageCount(), 1);
            p->preview->actPrint->trigger();
        }
        return int(QDialog::Accepted);
    });
    m.actPreview->trigger();
    EXPECT_EQ(printer->jobs(), 2);

    // Another company's template is refused for printing, preview and design.
    m.RzTabControl1->setCurrentIndex(2);
    // Tab 2 holds the template of company 01, while the session belongs to company 00. Each of the
    // three actions must answer with the same refusal, so three equal texts are expected, with no
    // further job and no dialog.
    msg.clear();
    bool designerOpened = false;
    msg.setDialogHandler([&](QDialog&) {
        designerOpened = true;
        return int(QDialog::Rejected);
    });
    m.actPrintReport->trigger();
    m.actPreview->trigger();
    m.actDesignReports->trigger();
    EXPECT_EQ(msg.texts(), QStringList(3, QStringLiteral("  您没有权限预览此样式,请与管理员联系！  ")));
    EXPECT_EQ(printer->jobs(), 2);
    EXPECT_FALSE(designerOpened);
    EXPECT_TRUE(body(branch).isEmpty());

    // Back to the shared tab, whose template the session may use. The refusals are cleared because
    // the test ends by expecting no message.
    m.RzTabControl1->setCurrentIndex(0);
    msg.clear();
    // Design: the designer starts from the shipped template and saves into
    // the workstation's file (IsSaveDB unticked); the database keeps no body.
    msg.setDialogHandler([&](QDialog& d) {
        if (auto* des = qobject_cast<report::ReportDesigner*>(&d)) {
            // Not empty although the template has no body yet, so the designer was given the
            // shipped template to start from.
            EXPECT_FALSE(des->document().isEmpty());
            // The title band is selected first, so that the new text object has a band to go to.
            // Its name, Memo1, is looked for in the saved file below.
            des->select(des->document().firstBand(report::BandKind::ReportTitle));
            des->addObject(report::ObjectKind::Text);
            des->actSave->trigger();
        }
        return int(QDialog::Accepted);
    });
    m.actDesignReports->trigger();
    PrintTemplateLogic logic(*dm);
    // currentRow reads the list's cursor, so the template is located again before its file name is
    // asked for.
    selectTitle(QStringLiteral("片区清单"));
    const QString file = logic.templateFile(logic.currentRow());
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_TRUE(report::test::readFile(file).contains("\"Memo1\""));
    EXPECT_TRUE(msg.texts().isEmpty()) << msg.texts().join(u'|').toStdString();
}

TEST_F(PrintTemplates, ReportVariablesAnswerTheSessionAndTheCallersControls)
{
    addTemplate(QString(), QStringLiteral("变量"));
    // The p at the start of the name makes this control available to reports; Edit1 below lacks it
    // and must stay unknown. The blanks around the text show that the value is trimmed.
    auto* edit = new QLineEdit(QStringLiteral("  东区 "), &caller);
    edit->setObjectName(QStringLiteral("pEdit1"));
    auto* other = new QLineEdit(QStringLiteral("不打印"), &caller);
    other->setObjectName(QStringLiteral("Edit1"));
    TPrintDlgFrm m(*dm, msg, &caller);
    m.show();
    // answered tells a known name with an empty value from an unknown one: pNone has no control
    // but is answered with nothing, while Edit1 has a control and is not answered.
    struct Case {
        const char* name;
        bool answered;
        const char* value;
    };
    const Case cases[] = {{"操作员", true, "管理员"},    {"操作员代码", true, "admin"}, {"报表标题", true, "变量"},
                          {"公司名称", true, "总公司"}, {"公司地址", true, ""},      {"pEdit1", true, "东区"},
                          {"pNone", true, ""},          {"Edit1", false, ""},        {"其它", false, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVariant v;
        EXPECT_EQ(m.RMReportGetValue(QString::fromUtf8(c.name), v), c.answered);
        EXPECT_EQ(v.toString(), QString::fromUtf8(c.value));
    }
}

TEST_F(PrintTemplates, TheEditDialogPrintsItsRecordWithTheDefaultTemplate)
{
    auto open = [&] {
        auto d = std::make_unique<TAreaDlg>(*dm, msg);
        // Both properties are set before the dialog is shown, because showing it loads the record
        // they describe: area 01.
        d->setProperty("EditMode", QStringLiteral("M"));
        d->setProperty("KeyWhere", QStringLiteral("AreaCode = '01'"));
        d->show();
        QCoreApplication::processEvents();
        return d;
    };
    // No default template yet: Ctrl+P opens the manager (right 1008).
    QStringList dialogs;
    // Records which dialog was opened by its class name and closes it at once, so nothing is
    // printed from here.
    msg.setDialogHandler([&](QDialog& d) {
        dialogs << QString::fromLatin1(d.metaObject()->className());
        return int(QDialog::Rejected);
    });
    auto d = open();
    d->ActPrint->trigger();
    EXPECT_EQ(dialogs, QStringList{QStringLiteral("aq::TPrintDlgFrm")});
    EXPECT_EQ(printer->jobs(), 0);
    d->actPrintManage->trigger();
    EXPECT_EQ(dialogs.size(), 2);

    // A shared default template for the dialog, never designed: the shipped record print.
    addTemplate(QString(), QStringLiteral("片区卡片"), true, QStringLiteral("CM_AreaDlgFrm"));
    // The same dialog is still open, so the default template is looked up at the time of printing
    // and not when the dialog opens.
    d->ActPrint->trigger();
    ASSERT_EQ(printer->jobs(), 1);
    // One line for each field, label and value. The description of area 01 is empty, so its label
    // stands alone.
    EXPECT_EQ(printedPages(), (QList<QStringList>{{QStringLiteral("片区卡片"),
                                                  "总公司 打印日期：" + QDate::currentDate().toString("yyyy-MM-dd"),
                                                  QStringLiteral("区域代码 01"), QStringLiteral("区域名称 东区"),
                                                  QStringLiteral("说明"), QStringLiteral("公司 01"),
                                                  QStringLiteral("操作员：管理员")}}));

    // A designed default of the session company wins over the shared one,
    // and its Preview flag previews instead.
    const int own = addTemplate(QStringLiteral("00"), QStringLiteral("本公司卡片"), true, QStringLiteral("CM_AreaDlgFrm"));
    // The flags make it the default, with preview, and with its design kept on the server, where
    // the next step stores it.
    ASSERT_TRUE(ReNameReports(*dm, own, QStringLiteral("本公司卡片"), QStringLiteral("00"), true, true, false, false,
                              true));
    ASSERT_TRUE(SaveReportToDB(*dm, QString::number(own),
                               simpleTemplate(QStringLiteral("[RMDBDataSet1.AreaName]/[报表标题]")).toBytes()));
    dialogs.clear();
    QStringList previewed;
    msg.setDialogHandler([&](QDialog& dlg) {
        dialogs << QString::fromLatin1(dlg.metaObject()->className());
        // Reads the text of the first page while the preview is open. Nothing is printed from it,
        // so the job count stays at 1 until the end of the test.
        if (auto* p = qobject_cast<report::ReportPreviewDialog*>(&dlg))
            previewed = p->preview->report()->pageTexts(0);
        return int(QDialog::Accepted);
    });
    // What the operator typed prints, saved or not.
    d->findChild<QLineEdit*>(QStringLiteral("AreaName"))->setText(QStringLiteral("东城区"));
    // The stored name is still "东区", but the preview must show "东城区", the text just put into the
    // editor.
    d->ActPrint->trigger();
    EXPECT_EQ(dialogs, QStringList{QStringLiteral("aq::report::ReportPreviewDialog")});
    EXPECT_EQ(previewed, QStringList{QStringLiteral("东城区/本公司卡片")});

    // An empty dataset prints nothing.
    d->FDataSet->close();
    // With the dataset closed there is no record to print, so the action ends with a message
    // before any dialog or job.
    msg.clear();
    d->ActPrint->trigger();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("  数据为空，不能打印！  ")});
    EXPECT_EQ(printer->jobs(), 1);
}

} // namespace
