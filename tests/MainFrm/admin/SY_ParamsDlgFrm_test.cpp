// The system-parameter editor against an in-process server: the customer
// number mask, saving with its change log, numbering locked by existing
// customers, the meter-number rule check and an operator without the
// editor's navigation.

#include "../ServerTestDb.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/admin/SY_ParamsDlgFrm.h"
#include "MainFrm/admin/SY_ParamsLogic.h"

#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QWheelEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace aq;
using test::ServerTestDb;

namespace {

// Each row gives the rule and the company, area, book and sequence lengths. Rule 1 uses all four,
// so 2, 2, 2, 3 gives 00-00-00-000; rule 3 uses only book and sequence, so 3 and 3 give 000-000.
// Rule 0 has no mask, and -1 gives 00-00-0000 although the sequence length passed is 3.
TEST(SY_ParamsLogic, CustomerNumberMask) {
    struct Case {
        int rule, comp, area, book, seq;
        const char* mask;
    };
    const Case cases[] = {
        {1, 2, 2, 2, 3, "00\\-00\\-00\\-000;0;_"},
        {2, 2, 2, 2, 3, "00\\-00\\-000;0;_"},
        {2, 2, 2, 2, 4, "00\\-00\\-0000;0;_"},
        {3, 2, 2, 3, 3, "000\\-000;0;_"},
        {0, 2, 2, 2, 3, ""},
        {-1, 2, 2, 2, 3, "00\\-00\\-0000;0;_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(SY_ParamsLogic::custNoMask(c.rule, c.comp, c.area, c.book, c.seq),
                  QString::fromLatin1(c.mask));
    }
    // Only rule 2 depends on the meter sequence length: 0 is refused and 1 is enough, while rule 1
    // accepts 0.
    EXPECT_FALSE(SY_ParamsLogic::meterRuleAllowed(2, 0));
    EXPECT_TRUE(SY_ParamsLogic::meterRuleAllowed(2, 1));
    EXPECT_TRUE(SY_ParamsLogic::meterRuleAllowed(1, 0));
}

// Connects a data module as admin to a test database and opens the editor on the single parameter
// row. Tests drive the dialog's own controls and then read the row back through db, so what was
// stored is checked apart from what the dialog shows.
class ParamsEditor : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and the test body is not run, so dm may stay null here.
        if (db.skipped)
            GTEST_SKIP() << "AQ_TEST_PG is not set";
        vars.AppPath = dir.path() + u'/';
        vars.CurUserCode = QStringLiteral("admin");
        dm = std::make_unique<TMainDM>(vars, msg, db.factory());
        // A fatal failure in SetUp also keeps the test body from running. The rights below are
        // read over this connection, so it has to come first.
        ASSERT_EQ(test::connectAsAdmin(*dm), QStringLiteral("0"));
        vars.IsConnected = true;
        loadRights();
    }
    // Hands dm the function list the server holds for the current operator. A test that deletes
    // rows from SY_GroupFunc calls this again before open(); otherwise dm keeps the rights loaded
    // in SetUp.
    void loadRights() {
        dm->loadRights(
            dm->connection().callProcedure(QStringLiteral("SY_GetUserFuncList"), {vars.CurUserCode}).data);
    }
    // The mode and the row key are set before show(). Because show() does not block, the test can
    // click the buttons itself and read result() afterwards.
    std::unique_ptr<TSY_ParamsDlgFrm> open() {
        auto d = std::make_unique<TSY_ParamsDlgFrm>(*dm, msg);
        d->setProperty("EditMode", QStringLiteral("M"));
        d->setProperty("KeyWhere", QStringLiteral("RecNo =1"));
        d->show();
        QCoreApplication::processEvents();
        return d;
    }
    // An unknown name and a control of another class both give null, reported with the name.
    // EXPECT is used because ASSERT cannot stand in a function that returns a value.
    template <class W> static W* field(TSY_ParamsDlgFrm& d, const char* name) {
        auto* w = qobject_cast<W*>(d.control(QString::fromLatin1(name)));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // The values come back in the order of the columns named, so callers index them by position.
    QVariantList params(const char* columns) {
        return db
            .query(
                QStringLiteral("SELECT %1 FROM SY_Params WHERE RecNo = 1").arg(QString::fromLatin1(columns)))
            .value(0);
    }

    ServerTestDb db;
    QTemporaryDir dir;
    CommonVar vars;
    ScriptedMessageSeam msg;
    // Declared last and therefore destroyed first, before the vars, msg and db it was built from.
    std::unique_ptr<TMainDM> dm;
};

TEST_F(ParamsEditor, SavesTheRowAndLogsTheChangedFields) {
    auto d = open();
    ASSERT_TRUE(d->isVisible());
    EXPECT_EQ(d->windowTitle(), QStringLiteral("修改--参数设置"));
    EXPECT_TRUE(d->navBar->isVisibleTo(d.get()));
    EXPECT_FALSE(d->CheckBox1->isVisible());
    EXPECT_TRUE(field<QComboBox>(*d, "CustNoFmt")->isEnabled());
    EXPECT_EQ(field<QSpinBox>(*d, "RecSeq")->maximum(), 4);

    auto* rule = field<QComboBox>(*d, "CustNoFmt");
    rule->setCurrentIndex(2);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the test emits it to run the dialog's handler.
    emit rule->activated(2);
    EXPECT_EQ(field<QLineEdit>(*d, "CustNoMask")->text(), QStringLiteral("00\\-000\\-000;0;_"));
    // setValue emits its change signal itself, so nothing is emitted by hand. Only the last group
    // of the mask grows, from 000 to 0000.
    field<QSpinBox>(*d, "RecSeq")->setValue(4);
    EXPECT_EQ(field<QLineEdit>(*d, "CustNoMask")->text(), QStringLiteral("00\\-000\\-0000;0;_"));
    field<QLineEdit>(*d, "TM_MinusAdv")->setText(QStringLiteral("12.5"));
    d->BitBtn1->click();
    EXPECT_TRUE(msg.texts().isEmpty()) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(d->result(), int(QDialog::Accepted));
    // The tests that end without a save expect 1 here, so a save adds exactly one.
    EXPECT_EQ(vars.EditSavedCount, 2);

    const QVariantList row = params("CustNoFmt, RecSeq, CustNoMask, TM_MinusAdv");
    EXPECT_EQ(row.value(0).toInt(), 2);
    EXPECT_EQ(row.value(1).toInt(), 4);
    EXPECT_EQ(row.value(2).toString(), QStringLiteral("00\\-000\\-0000;0;_"));
    // Compared as decimals, so the number of trailing zeros in the stored text does not matter.
    EXPECT_EQ(Decimal::fromString(row.value(3).toString()), Decimal::fromString(u"12.5"));
    const auto log = db.query(QStringLiteral("SELECT slDesc FROM SY_Logs WHERE slFunCode = 1005"));
    ASSERT_EQ(log.size(), 1);
    // One entry holds all changes, with RecSeq first although CustNoFmt was edited before it. The
    // mask changed twice but is logged once, from its stored empty value to the final one.
    EXPECT_EQ(log.first().value(0).toString(),
              QStringLiteral(
                  "修改--参数设置:修改RecSeq原字段值：[3],改为新值:[4]修改CustNoFmt原字段值：[1],改为新值:[2]"
                  "修改CustNoMask原字段值：[],改为新值:[00\\-000\\-0000;0;_]"
                  "修改TM_MinusAdv原字段值：[0],改为新值:[12.5]"));
}

// A single customer is enough to lock the fields. The row is inserted before the dialog opens;
// without it, the saving test finds CustNoFmt enabled.
TEST_F(ParamsEditor, ExistingCustomersLockTheNumberingFields) {
    db.query(QStringLiteral("INSERT INTO CM_Files (CustID, FullName) VALUES ('0101001', '张三')"));
    auto d = open();
    for (const QString& f : SY_ParamsLogic::numberingFields()) {
        SCOPED_TRACE(f.toStdString());
        EXPECT_FALSE(d->control(f)->isEnabled());
    }
    // These lengths and steps are not part of the lock and stay editable.
    for (const char* f : {"RecSeq", "RecInc", "MeterSeqLen"})
        EXPECT_TRUE(d->control(QString::fromLatin1(f))->isEnabled()) << f;
}

TEST_F(ParamsEditor, MeterRuleTwoNeedsAMeterSequence) {
    auto d = open();
    // Length 0 makes rule 2 unacceptable, so choosing it shows the message and puts the box back
    // to rule 1, which allows 0.
    field<QSpinBox>(*d, "MeterSeqLen")->setValue(0);
    auto* rule = field<QComboBox>(*d, "MeterIDFmt");
    rule->setCurrentIndex(2);
    emit rule->activated(2);
    EXPECT_EQ(msg.texts(), QStringList{SY_ParamsLogic::meterRuleMessage()});
    EXPECT_EQ(rule->currentIndex(), 1);
}

TEST_F(ParamsEditor, AValueThatCannotBeStoredIsRefusedByItsLabelAndKeepsEveryEdit) {
    const QVariantList before = params("BooksLen, RecInc, CustNoMask");
    auto d = open();
    // Starts away from the page that holds the mask, so the refusal has to turn back to page 0.
    d->showPage(3);
    field<QSpinBox>(*d, "RecInc")->setValue(7);
    field<QLineEdit>(*d, "aName1")->setText(QStringLiteral("水资源费"));
    // The book length sets the number of zeros in the mask, so this value pushes the mask past its
    // 20 characters. The count includes the escapes and the ;0;_ ending.
    field<QSpinBox>(*d, "BooksLen")->setValue(9999);
    const QString mask = field<QLineEdit>(*d, "CustNoMask")->text();
    ASSERT_GT(mask.size(), 20);
    d->BitBtn1->click();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("“用户编号格式”最多只能有 20 个字符，现在有 %1 个，无法保存，请修改。")
                                           .arg(mask.size())});
    EXPECT_TRUE(d->isVisible()) << "the dialog stays";
    EXPECT_EQ(d->pages->currentIndex(), 0) << "on the page of the field named";
    EXPECT_EQ(field<QSpinBox>(*d, "RecInc")->value(), 7);
    EXPECT_EQ(field<QSpinBox>(*d, "BooksLen")->value(), 9999);
    EXPECT_EQ(field<QLineEdit>(*d, "aName1")->text(), QStringLiteral("水资源费"));
    EXPECT_EQ(params("BooksLen, RecInc, CustNoMask"), before) << "nothing was sent";
    EXPECT_EQ(vars.EditSavedCount, 1);
    // Corrected, the same dialog saves every edit.
    field<QSpinBox>(*d, "BooksLen")->setValue(3);
    // Drops the refusal, so the next check sees only messages from the second click.
    msg.clear();
    d->BitBtn1->click();
    EXPECT_TRUE(msg.texts().isEmpty()) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(d->result(), int(QDialog::Accepted));
    EXPECT_EQ(params("BooksLen, RecInc").value(1).toInt(), 7);
    EXPECT_EQ(params("aName1").value(0).toString(), QStringLiteral("水资源费"));
}

TEST_F(ParamsEditor, AServerRefusalKeepsTheDialogAndEveryEdit) {
    // The server takes changes of the parameters only from operators with
    // the editor's code; without it the save is refused there.
    db.query(QStringLiteral("DELETE FROM SY_GroupFunc WHERE sgfFunCode = 1005"));
    // loadRights() is deliberately not called after the delete: dm still holds the editor's code,
    // so the dialog tries to save and the refusal comes from the server.
    auto d = open();
    field<QSpinBox>(*d, "RecInc")->setValue(9);
    field<QSpinBox>(*d, "MeterSeqLen")->setValue(2);
    d->BitBtn1->click();
    ASSERT_EQ(msg.texts().size(), 1);
    EXPECT_TRUE(msg.texts().first().startsWith(QStringLiteral("错误原因："))) << msg.texts().first().toStdString();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(field<QSpinBox>(*d, "RecInc")->value(), 9);
    EXPECT_EQ(field<QSpinBox>(*d, "MeterSeqLen")->value(), 2);
    // The field still shows 9 while the row keeps its 1.
    EXPECT_EQ(params("RecInc").value(0).toInt(), 1);
    EXPECT_EQ(vars.EditSavedCount, 1);
}

TEST_F(ParamsEditor, NavigationWithoutAnyPageLetsNothingBeEdited) {
    // 1005001, the navigation itself, is left in place, so the list shows while every page right
    // is gone.
    db.query(QStringLiteral("DELETE FROM SY_GroupFunc WHERE sgfFunCode BETWEEN 1005002 AND 1005009"));
    loadRights();
    auto d = open();
    EXPECT_TRUE(d->navBar->isVisibleTo(d.get()));
    EXPECT_FALSE(d->canSave());
    EXPECT_FALSE(d->pages->isVisibleTo(d.get()));
    EXPECT_FALSE(d->pages->isEnabled());
    d->BitBtn1->click();
    // OK still closes as accepted, but the unchanged count of 1 shows that nothing was saved.
    EXPECT_EQ(d->result(), int(QDialog::Accepted));
    EXPECT_EQ(vars.EditSavedCount, 1);
}

TEST_F(ParamsEditor, ThePageListShowsWholeAndTheWheelLeavesUnfocusedBoxesAlone) {
    auto d = open();
    QListWidget* bar = d->navBar;
    EXPECT_LE(bar->visualItemRect(bar->item(bar->count() - 1)).bottom(), bar->viewport()->height());
    for (int i = 0; i < d->pages->count(); ++i) {
        d->showPage(i);
        QCoreApplication::processEvents();
        // A maximum of 0 means the page fits without scrolling.
        EXPECT_EQ(d->ScrollBox1->verticalScrollBar()->maximum(), 0) << "page " << i;
    }
    d->showPage(0);
    auto* spin = field<QSpinBox>(*d, "RecInc");
    const int value = spin->value();
    auto wheel = [spin] {
        // An angle delta of 120 is one wheel notch upwards, worth one step. The event is sent
        // straight to the box, wherever the pointer is.
        QWheelEvent e(QPointF(5, 5), spin->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(spin, &e);
    };
    d->navBar->setFocus();
    wheel();
    EXPECT_EQ(spin->value(), value);
    spin->setFocus();
    QApplication::setActiveWindow(d.get());
    // Focus needs an active window, which some platforms do not grant to a test; the focused half
    // runs only when it was obtained.
    if (spin->hasFocus()) {
        wheel();
        EXPECT_EQ(spin->value(), value + 1) << "a focused box still takes the wheel";
    }
}

TEST_F(ParamsEditor, WithoutTheNavigationRightOkOnlyCloses) {
    // 1005001 hides the navigation and blocks saving. 1005003 goes too, so that the second page
    // item is disabled while the first stays enabled.
    db.query(QStringLiteral("DELETE FROM SY_GroupFunc WHERE sgfFunCode IN (1005001, 1005003)"));
    loadRights();
    auto d = open();
    EXPECT_FALSE(d->navBar->isVisibleTo(d.get()));
    field<QSpinBox>(*d, "RecInc")->setValue(7);
    d->BitBtn1->click();
    EXPECT_EQ(d->result(), int(QDialog::Accepted));
    EXPECT_EQ(params("RecInc").value(0).toInt(), 1);
    EXPECT_EQ(vars.EditSavedCount, 1);
    // Each page item follows its own code.
    EXPECT_TRUE(d->navBar->item(0)->flags() & Qt::ItemIsEnabled);
    EXPECT_FALSE(d->navBar->item(1)->flags() & Qt::ItemIsEnabled);
}

} // namespace
