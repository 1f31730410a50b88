// The wizard base against the in-process server: a wizard that writes a
// description into the ticked areas walks its pages, logs entering, each
// worked area and leaving, cancels from any step, prints its list and keeps
// the operator's grid layout.

#include "BaseWindowsFixture.h"
#include "MainFrm/Common/GridSupport.h"
#include "platform/common/AppPaths.h"

#include <QFile>
#include <QPushButton>
#include <QTabWidget>

using namespace aq;
using namespace aq::test;

namespace {

// Drives TSampleWizard through its real buttons and actions and checks three traces of it: the
// step it reports, the log under function code 2001 and the rows in the database. Each test opens
// its own wizard on the fixture's data module and scripted message seam, so refusals and dialogs
// are read back from the seam instead of blocking the run. Pages move by BitBtn2 (forward) and
// BitBtn1 (back), while BitBtn3 cancels. The step that selects areas needs at least one tick
// before it lets the wizard forward, so tests call tick between clicks.
class Wizard : public BaseWindows {
protected:
    std::unique_ptr<TSampleWizard> open() {
        auto w = std::make_unique<TSampleWizard>(*dm, msg);
        show(w.get());
        return w;
    }
    // Finds rows by value and writes by row index, without a call that moves the dataset's current
    // row. A code that matches no row ticks nothing and reports nothing; a wrong code shows up
    // only later, when the wizard refuses to go forward.
    void tick(TSampleWizard& w, const QString& code) {
        ClientDataSet& ds = *w.areas;
        for (int r = 0; r < ds.recordCount(); ++r)
            if (ds.valueAt(r, ds.fieldIndex(QStringLiteral("AreaCode"))).toString() == code)
                ds.setValueAt(r, ds.fieldIndex(QStringLiteral("Selected")), true);
    }
};

TEST_F(Wizard, WalksItsPagesAndLogsEachWorkedArea) {
    auto w = open();
    EXPECT_EQ(logs(2001), QStringList{QStringLiteral("进入窗口:片区说明批量设置")});
    EXPECT_EQ(w->yuTitle->text(), QStringLiteral("片区说明批量设置"));
    EXPECT_EQ(w->step(), 0);
    EXPECT_TRUE(w->RzPageControl1->tabBar()->isHidden()) << "only the steps change the page";
    // The base's own handlers are enabled; the rest wait for an heir.
    for (QAction* a : {w->actPrint, w->actSetGrid, w->actPrintManage, w->actNextStep, w->actPriorStep})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    for (QAction* a : {w->actNew, w->actQuery, w->actExport, w->actRefresh, w->actNextPage, w->actQuit})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(w->BitBtn3->isVisible()) << "the heir shows its cancel button";

    w->BitBtn2->click();
    EXPECT_EQ(w->step(), 1);
    EXPECT_EQ(values(*w->areas, "AreaCode"), (QStringList{QStringLiteral("01"), QStringLiteral("02")}));
    // Nothing is ticked yet, so this click must give the message and leave the wizard on step 1.
    w->BitBtn2->click();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("请选择片区。")});
    EXPECT_EQ(w->step(), 1);
    tick(*w, QStringLiteral("02"));
    w->BitBtn2->click();
    EXPECT_EQ(w->step(), 2);
    w->BitBtn1->click();
    EXPECT_EQ(w->step(), 1) << "上一步 goes back";
    // No second tick is made after going back: reaching step 3 below shows that the tick on 02
    // outlived the return to step 1.
    w->BitBtn2->click();
    w->desc->setText(QStringLiteral("西部"));
    w->BitBtn2->click();
    EXPECT_EQ(w->step(), 3);
    EXPECT_EQ(w->lblResult->text(), QStringLiteral("共设置 1 个片区。"));
    EXPECT_EQ(column(QStringLiteral("SELECT AreaDesc FROM CM_Area WHERE AreaCode = '02'")),
              QStringList{QStringLiteral("西部")});
    w->BitBtn2->click();
    EXPECT_EQ(w->result(), int(QDialog::Accepted));
    // The leaving entry is expected only once the wizard is destroyed, so the log is read after
    // the reset.
    w.reset();
    EXPECT_EQ(logs(2001), (QStringList{QStringLiteral("进入窗口:片区说明批量设置"), QStringLiteral("设置片区说明:02"),
                                       QStringLiteral("退出窗口:片区说明批量设置")}));
}

TEST_F(Wizard, CancelClosesFromAnyStep) {
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        auto w = open();
        // Clicks forward as often as the step's number. For step 2 the first click goes from 0 to
        // 1, then 01 is ticked, as the second click would otherwise be refused.
        for (int i = 0; i < step; ++i) {
            if (w->step() == 1)
                tick(*w, QStringLiteral("01"));
            w->BitBtn2->click();
        }
        ASSERT_EQ(w->step(), step);
        w->BitBtn3->click();
        EXPECT_EQ(w->result(), int(QDialog::Rejected));
        EXPECT_FALSE(w->isVisible());
    }
    // Even the round that cancelled on step 2 with 01 ticked must have written no description.
    EXPECT_TRUE(column(QStringLiteral("SELECT AreaDesc FROM CM_Area WHERE AreaDesc <> ''")).isEmpty());
}

TEST_F(Wizard, PrintingChecksItsRightAndFallsBackToTheManager) {
    auto w = open();
    w->BitBtn2->click();
    onDialogs([](QDialog& d) { d.reject(); });
    w->actPrint->trigger();
    EXPECT_EQ(dialogs(), QStringList{QStringLiteral("PrintDlgFrm")}) << "no template: the manager (1008)";
    msg.clear();
    w->actPrint->setProperty("Tag", 2001009);
    w->actPrint->trigger();
    EXPECT_EQ(msg.texts(), QStringList{kNoRight}) << "an heir's print code is checked";
    EXPECT_TRUE(dialogs().isEmpty());
    // With the print code granted the first check passes, so the same refusal text now comes from
    // the manager's own check of 1008.
    grant({2001, 2001009});
    msg.clear();
    w->actPrint->trigger();
    EXPECT_EQ(msg.texts(), QStringList{kNoRight}) << "the fallback manager still needs 1008";
}

TEST_F(Wizard, TheGridSettingsAreKeptForTheNextWizard) {
    const QString file = AppPaths(vars.AppPath).gridFile(vars.CurUserCode, QStringLiteral("CM_AreaWizardFrm"));
    {
        auto w = open();
        EXPECT_FALSE(QFile::exists(file));
        w->BitBtn2->click();
        w->grid->view()->setFocus();
        w->grid->setColumnVisible(w->grid->columnByField(QStringLiteral("AreaName")), false);
        onDialogs([](QDialog& d) { d.accept(); });
        w->actSetGrid->trigger();
        EXPECT_EQ(dialogs(), QStringList{QStringLiteral("GridSetDlgFrm")});
        ASSERT_TRUE(QFile::exists(file));
    }
    // The first wizard is gone with its scope, so the hidden column can only come back from the
    // saved file.
    auto again = open();
    EXPECT_FALSE(again->grid->column(again->grid->columnByField(QStringLiteral("AreaName"))).visible);
    const QColor bottom = again->Panel1->palette().color(QPalette::Window);
    EXPECT_EQ(again->grid->headerColor(), bottom);
    EXPECT_EQ(again->grid->bandColor(), bottom);
}

} // namespace
