// Renders the project archive (a month of projects with the budget page),
// a budget with cost items and materials, and a payment being taken into
// project-archive.png, project-budget.png and project-charging.png, the
// approval and the survey with the project's attachments
// (project-approval.png, project-survey.png) and the material picker by
// material type (project-materials-picker.png) for
// docs/screenshots (scripts/screenshots.sh runs it offscreen); not a test.
//   projects2_screenshots <output folder>

#include "../ScreenshotSupport.h"
#include "MainFrm/projects/PR_05DlgFrm.h"
#include "MainFrm/projects/PR_PricedDlgFrm.h"
#include "MainFrm/projects/PR_ProjectsFrm.h"
#include "MainFrm/projects/PR_StepDlgFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "ProjectsFixture.h"

#include <QTabWidget>

namespace {

// Uses the fixture as a plain object: render calls SetUp itself and reads the outcome from dm.
struct Shots : aq::test::Projects {
    void TestBody() override {}

    int render(aq::test::ScreenshotProgram& shots) {
        SetUp();
        // A null dm means SetUp returned before the data module was made, by a skip or a failed
        // assertion.
        if (!dm)
            return 1;
        const QDate day = QDate::currentDate();
        const std::pair<const char16_t*, const char16_t*> people[] = {
            {u"陈建华", u"东大街15号"}, {u"刘秀英", u"东大街17号"}, {u"周国平", u"东大街21号"}, {u"吴丽娟", u"东大街23号"}};
        int n = 0;
        QString first;
        for (const auto& [name, address] : people) {
            const QString number =
                day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("%1").arg(++n, 4, 10, QChar(u'0'));
            addProject(number, QStringLiteral("00"), QString::fromUtf16(name), day);
            // Keeps the project number, not the record number: the budget, the payment, the
            // attachments and the step dialogs below refer to the project by it.
            if (first.isEmpty())
                first = number;
            // The first project has 500 of 1250 paid and state 50, which leaves 750 open for the
            // payment picture. The other three have nothing paid and state 41.
            db.query(QStringLiteral("UPDATE PR_Projects SET CustAddr = :a, Phone = :p, WRCode = 'W1', "
                                    "MeterCaliber = 'DN15', BudgetTotail = 1250, DealTotail = 1250, PaidTotail = :paid, "
                                    "pStates = :s WHERE ProjectsNo = :n"),
                     {{QStringLiteral("a"), QString::fromUtf16(address)},
                      {QStringLiteral("p"), QStringLiteral("0571-8800%1").arg(n)},
                      {QStringLiteral("paid"), n == 1 ? 500 : 0},
                      {QStringLiteral("s"), n == 1 ? 50 : 41},
                      {QStringLiteral("n"), number}});
        }
        // The two cost items, 800 and 450, add up to the 1250 written above as budget and deal
        // total, so the pictures agree with each other.
        run("INSERT INTO PR_ChargeType (TypeCode, TypeName, DeTotail, TypeDesc) VALUES ('F1', '人工费', 800, '')");
        run("INSERT INTO PR_ChargeType (TypeCode, TypeName, DeTotail, TypeDesc) VALUES ('F2', '管理费', 450, '')");
        db.query(QStringLiteral("INSERT INTO PR_BudgetMain (BudgetNo, ProjectsNo, CompCode, CustName, CustAddr, "
                                "BudgetDate, BudgetUser, IsSubmit, IsCompleted) VALUES ('YS1', :p, '00', '陈建华', "
                                "'东大街15号', :d, 'admin', 0, 0)"),
                 {{QStringLiteral("p"), first}, {QStringLiteral("d"), day.startOfDay()}});
        for (const auto& [code, name, amount] :
             {std::tuple{"F1", u"人工费", 800}, std::tuple{"F2", u"管理费", 450}})
            db.query(QStringLiteral("INSERT INTO PR_BudgetCharges (BudgetNo, ProjectsNo, CompCode, TypeNo, TypeName, "
                                    "SumTotail) VALUES ('YS1', :p, '00', :c, :n, :a)"),
                     {{QStringLiteral("p"), first},
                      {QStringLiteral("c"), QString::fromLatin1(code)},
                      {QStringLiteral("n"), QString::fromUtf16(name)},
                      {QStringLiteral("a"), amount}});
        // 3.333 times 2.5 is 8.3325, entered here as the rounded 8.33, since a direct insert
        // calculates nothing.
        db.query(QStringLiteral("INSERT INTO PR_BudgetDetails (BudgetNo, ProjectsNo, CompCode, MaterialNo, "
                                "MaterialName, MaterialSpecification, MaterialUnit, MaterialPrice, Quantity, "
                                "MaterialTotail, SumTotail) VALUES ('YS1', :p, '00', 'GC-001', 'PPR管', 'DN20', '米', "
                                "3.333, 2.5, 8.33, 8.33)"),
                 {{QStringLiteral("p"), first}});
        {
            aq::TPR_ProjectsFrm w(*dm, msg);
            show(&w);
            w.resize(1200, 640);
            // The search has to run before the page is chosen, so that the archive has a project
            // whose budget costs page 3 can show.
            w.ActFastExecute();
            w.RzPageControl1->setCurrentIndex(3);
            QCoreApplication::processEvents();
            shots.save(w, "project-archive.png");
        }
        {
            aq::TPR_04DlgFrm d(*dm, msg);
            // Mode M with KeyWhere opens the stored budget YS1; the other dialogs below use mode A
            // for a new record.
            d.EditMode = QStringLiteral("M");
            d.KeyWhere = QStringLiteral("BudgetNo = 'YS1'");
            show(&d);
            d.resize(900, 560);
            QCoreApplication::processEvents();
            shots.save(d, "project-budget.png");
        }
        {
            aq::TPR_05DlgFrm d(*dm, msg);
            d.EditMode = QStringLiteral("A");
            show(&d);
            QVariantMap p;
            const auto rows = db.query(QStringLiteral("SELECT ProjectsNo, CustName, CustAddr, ProjectType, CustID, "
                                                      "DealTotail, PaidTotail FROM PR_Projects WHERE ProjectsNo = :p"),
                                       {{QStringLiteral("p"), first}});
            // The names stand in the order of the SELECT above, because the loop pairs them with
            // the columns by index. A column added to one has to be added to the other, and to the
            // count of 7.
            const char* names[] = {"ProjectsNo", "CustName", "CustAddr", "ProjectType", "CustID", "DealTotail",
                                   "PaidTotail"};
            for (int i = 0; i < 7; ++i)
                p.insert(QString::fromLatin1(names[i]), rows[0][i]);
            // Hands the project over as a map from field name to value, the form in which the
            // project picker answers, so no picker has to be opened.
            d.copyProject(p);
            QCoreApplication::processEvents();
            shots.save(d, "project-charging.png");
        }
        // The approval of the first project: the application read only above
        // it and the project's attachments below; the survey the same way.
        for (const auto& [file, name] : {std::pair{"申请表.pdf", u"用水申请表"}, std::pair{"房产证.jpg", u"房产证"}})
            db.query(QStringLiteral("INSERT INTO PR_Appendixs (ProjectNo, AppendixName, AppendixType, "
                                    "AppendixFileName, AppendixID, AppendixDesc) VALUES (:p, :n, '1', :f, :f, '')"),
                     {{QStringLiteral("p"), first}, {QStringLiteral("n"), QString::fromUtf16(name)},
                      {QStringLiteral("f"), QString::fromUtf8(file)}});
        // One dialog class serves both pictures; the step number makes it the approval (2) or the
        // survey (3).
        for (const auto& [step, shot] : {std::pair{2, "project-approval.png"}, std::pair{3, "project-survey.png"}}) {
            aq::TPR_StepDlgFrm d(*dm, msg, step);
            d.EditMode = QStringLiteral("A");
            show(&d);
            // setText alone does not look the project up, so the handler for a typed number is
            // called after it.
            d.edProject->setText(first);
            d.projectTyped();
            QCoreApplication::processEvents();
            shots.save(d, shot);
        }
        {
            run("INSERT INTO PR_MaterialType (ParentID, TypeName, TypeDesc) VALUES (0, '全部材料', '')");
            // The root was inserted last, so the highest record number is its own; the three types
            // below are hung under it.
            const int root = db.query(QStringLiteral("SELECT MAX(RecNo) FROM PR_MaterialType")).value(0).value(0).toInt();
            for (const char16_t* type : {u"管材", u"阀门", u"水表"})
                db.query(QStringLiteral("INSERT INTO PR_MaterialType (ParentID, TypeName, TypeDesc) VALUES (:p, :n, '')"),
                         {{QStringLiteral("p"), root}, {QStringLiteral("n"), QString::fromUtf16(type)}});
            // The parent is part of the condition so that a type of the same name elsewhere in the
            // table is not taken.
            const int pipes = db.query(QStringLiteral("SELECT RecNo FROM PR_MaterialType WHERE TypeName = '管材' "
                                                      "AND ParentID = :p"),
                                       {{QStringLiteral("p"), root}})
                                  .value(0)
                                  .value(0)
                                  .toInt();
            // The three materials belong to 管材; this loop gives 阀门 and 水表 none.
            for (const auto& [no, name, size, price] :
                 {std::tuple{"GC-001", u"PPR管", "DN20", 3.33}, std::tuple{"GC-002", u"PPR管", "DN25", 4.85},
                  std::tuple{"GC-003", u"PE管", "DN32", 6.40}})
                db.query(QStringLiteral("INSERT INTO PR_Materials (MaterialNo, MaterialName, MaterialType, "
                                        "MaterialSpecification, MaterialUnit, MaterialPrice, MenPrice) VALUES (:no, :n, "
                                        ":t, :s, '米', :p, :p)"),
                         {{QStringLiteral("no"), QString::fromLatin1(no)}, {QStringLiteral("n"), QString::fromUtf16(name)},
                          {QStringLiteral("t"), pipes}, {QStringLiteral("s"), QString::fromLatin1(size)},
                          {QStringLiteral("p"), price}});
            aq::TPR_MaterialsQueryDlgFrm picker(*dm, msg);
            // The query fills the type tree, which has to be loaded before locate can move to 管材.
            // The click handler then lists the materials of the current type, so these calls
            // cannot change places.
            picker.actQueryExecute();
            show(&picker);
            picker.cdsTypes->locate(QStringLiteral("RecNo"), {pipes});
            picker.dxDBTreeMasterClick();
            QCoreApplication::processEvents();
            shots.save(picker, "project-materials-picker.png");
        }
        return shots.exitCode();
    }

    // Shortens the calls above; showSettled does the work and its result is passed on.
    template <class W> W* show(W* w) { return aq::test::showSettled(w); }

};

} // namespace

int main(int argc, char** argv) {
    aq::test::ScreenshotProgram shots(argc, argv);
    // Without a usable output folder nothing is rendered and the exit code is 2; a setup that
    // stopped gives 1.
    if (!shots.takeFolder("projects2_screenshots"))
        return 2;
    return Shots().render(shots);
}
