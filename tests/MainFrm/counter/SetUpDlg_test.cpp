// The cashier settings dialog against the in-process server on both
// backends: defaults from a missing file, the page an opener picks, the
// remaining counts, the typing rules, the checks on OK in their order with
// nothing stored on a failure, the company's VAT range written to the
// database before the settings file, and the card page's track rule.

#include "../ServerTestDb.h"
#include "MainFrm/ActionTable.h"
#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/counter/InvNoBlock.h"
#include "MainFrm/counter/TM_SetUpDlgFrm.h"
#include "platform/common/IniFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>

using namespace aq;
using setup::Range;

namespace {

// Runs the settings dialog against a temporary settings folder and an in-process database, then
// tests the number rules beneath it as plain functions. A dialog loads its boxes when built, the
// tests type into them and send focus events to trigger the recalculation, and save() checks the
// ranges, writes the VAT range to TM_VATNO and then the rest to the ini file. Results are read
// back from the file and the table rather than from the dialog alone. Anything a dialog should see
// at opening must therefore be stored before it is constructed.
class SetUpDlg : public ::testing::Test {
protected:
    // The path, user and company are filled in before the data module and session are created from
    // them. Number management is switched on in the table, and SY_Params is then closed so the
    // next use reads the changed row instead of the loaded one.
    void SetUp() override {
        vars.AppPath = dir.path() + u'/';
        vars.CurUserCode = QStringLiteral("admin");
        vars.CurCompCode = QStringLiteral("00");
        dm = std::make_unique<TMainDM>(vars, msg, db.factory());
        ASSERT_EQ(test::startAdminSession(*dm, vars), QStringLiteral("0"));
        db.query(QStringLiteral("UPDATE SY_Params SET TM_InvMng = 1"));
        dm->SY_Params->close();
    }
    // The same folder as vars.AppPath, so this is the file the dialog reads and writes. It does
    // not exist until something is saved, which several tests rely on.
    QString ini() const { return dir.path() + QStringLiteral("/Aquabill.ini"); }
    // Reads the company's VAT range straight from the table as first/last/current/left, or "none"
    // when no row exists, so one string comparison covers a write or its absence.
    QString vatRow() {
        const auto r = db.query(QStringLiteral("SELECT bZZInvNo, eZZInvNo, cZZInvNo, iZZCount FROM TM_VATNO WHERE CompCode = '00'"));
        if (r.isEmpty())
            return QStringLiteral("none");
        QStringList s;
        for (const QVariant& v : r.first())
            s << QString::number(v.toInt());
        return s.join(u'/');
    }
    // Fills one range and then leaves the current-number box, because it is that focus-out which
    // refreshes the remaining count. Without it edLeft would still show the old figure.
    static void type(TTM_SetUpDlgFrm& d, setup::Kind k, int first, int last, int current) {
        d.edFirst[k]->setText(QString::number(first));
        d.edLast[k]->setText(QString::number(last));
        d.edCurrent[k]->setText(QString::number(current));
        leave(d.edCurrent[k]);
    }
    // sendEvent delivers the event directly and returns after it is handled, so the focus rules
    // run without the window being shown or holding real focus.
    static void enter(QWidget* w) {
        QFocusEvent e(QEvent::FocusIn);
        QCoreApplication::sendEvent(w, &e);
    }
    static void leave(QWidget* w) {
        QFocusEvent e(QEvent::FocusOut);
        QCoreApplication::sendEvent(w, &e);
    }

    // Members are destroyed in reverse order, so dm goes first, while the vars, msg and db it was
    // built from still exist. Keep it declared last.
    QTemporaryDir dir;
    test::ServerTestDb db;
    CommonVar vars;
    ScriptedMessageSeam msg;
    std::unique_ptr<TMainDM> dm;
};

} // namespace

TEST(SetUpRules, RemainingCountsAndTheOrderOfChecks) {
    // The count includes the current number: 1050 - 1050 + 1 = 1 on the last bill, and 1050 - 1001
    // + 1 = 50 on the first.
    EXPECT_EQ(setup::shownLeft({1001, 1050, 1050}), 1);
    EXPECT_EQ(setup::shownLeft({1001, 1050, 1001}), 50);
    // A zero last number means the range is not set, so 0 is shown. With that rule off, the next
    // line's 0 - 0 + 1 gives 1.
    EXPECT_EQ(setup::shownLeft({1001, 0, 1001}), 0);
    EXPECT_EQ(setup::shownLeft({0, 0, 0}, false), 1); // the VAT box has no zero rule
    // 1051 lies past the end, so the count passed in, 7, is returned instead of a computed one.
    EXPECT_EQ(AppSettings::leftInRange(1001, 1050, 1051, 7), 7);
    Range r[setup::KindCount] = {};
    EXPECT_EQ(setup::check(r), QString()); // unset ranges pass
    // Three ranges are wrong at once: two have the last number below the first, and the water
    // receipt's current 21 lies beyond 20. Clearing each reported range reveals the next, which
    // shows the order is fixed by check() and not by the order of assignment here.
    r[setup::Other] = {10, 5, 10};
    r[setup::WaterReceipt] = {10, 20, 21};
    r[setup::Vat] = {5, 1, 5};
    EXPECT_EQ(setup::check(r), QStringLiteral("当前水费收据号码不正确,请输入起止号码中间的号码!"));
    r[setup::WaterReceipt] = {};
    EXPECT_EQ(setup::check(r), QStringLiteral("其它收费发票号码不正确,请输入有效的起止号码!"));
    r[setup::Other] = {};
    EXPECT_EQ(setup::check(r), QStringLiteral("增值税发票号码不正确,请输入有效的起止号码!"));
}

TEST_F(SetUpDlg, MissingFileGivesTheDefaultsAndTheOpenerPicksThePage) {
    ASSERT_FALSE(QFile::exists(ini()));
    // The last argument is the opener's preset, not a page index: 10 opens page 2, while 0 and 1
    // open the pages of the same number.
    TTM_SetUpDlgFrm d(*dm, msg, nullptr, 10);
    EXPECT_EQ(d.RzPageControl1->currentIndex(), 2);
    EXPECT_FALSE(d.cbScrHave->isChecked());
    EXPECT_TRUE(d.cbScrIsPos->isChecked());
    EXPECT_EQ(d.seScrLines->value(), 2);
    EXPECT_EQ(d.seScrCols->value(), 10);
    EXPECT_EQ(d.cbScrPort->currentText(), QStringLiteral("COM1"));
    EXPECT_EQ(d.cbScrBaud->currentText(), QStringLiteral("9600"));
    EXPECT_EQ(d.cbScrDataBits->currentText(), QStringLiteral("8"));
    EXPECT_EQ(d.cbScrStopBits->currentText(), QStringLiteral("2"));
    EXPECT_EQ(d.cbScrFlow->currentText(), QStringLiteral("软件"));
    EXPECT_EQ(d.cbCardType->currentText(), QStringLiteral("HCE-312"));
    EXPECT_EQ(d.cbCardPort->currentText(), QStringLiteral("COM1"));
    EXPECT_EQ(d.cbBillType->currentIndex(), 0);
    EXPECT_EQ(d.edCurrent[setup::WaterInvoice]->text(), QStringLiteral("0"));
    EXPECT_EQ(d.edPRInvCode->text(), QStringLiteral("000000000000"));
    EXPECT_TRUE(d.gbNumbers->isEnabled());
    // The main window's actions name their page.
    for (const auto& [action, page] : {std::pair{"TM_SceenSet", 0}, std::pair{"TM_CardSet", 1}, std::pair{"TM_RegBillNo", 2}}) {
        const ActionDef* def = ActionTable::byName(QString::fromLatin1(action));
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(setup::pageOfPreset(QString::fromLatin1(def->preset)), page) << action;
    }
    EXPECT_EQ(TTM_SetUpDlgFrm(*dm, msg, nullptr, 0).RzPageControl1->currentIndex(), 0);
    EXPECT_EQ(TTM_SetUpDlgFrm(*dm, msg, nullptr, 1).RzPageControl1->currentIndex(), 1);
    db.query(QStringLiteral("UPDATE SY_Params SET TM_InvMng = 0"));
    dm->SY_Params->close();
    // A fresh dialog is needed, as the earlier one was built while number management was still on.
    EXPECT_FALSE(TTM_SetUpDlgFrm(*dm, msg).gbNumbers->isEnabled());
}

TEST_F(SetUpDlg, TypingRulesAndSavingEveryPage) {
    TTM_SetUpDlgFrm d(*dm, msg, nullptr, 10);
    // A new first number, then into the last box: last and current follow it.
    d.edFirst[setup::WaterInvoice]->setText(QStringLiteral("1001"));
    // setText raises no textEdited, so the test emits it to mark the first number as typed by
    // hand; entering the next box then copies 1001 into last and current.
    emit d.edFirst[setup::WaterInvoice]->textEdited(QStringLiteral("1001"));
    SetUpDlg::enter(d.edLast[setup::WaterInvoice]);
    EXPECT_EQ(d.edLast[setup::WaterInvoice]->text(), QStringLiteral("1001"));
    EXPECT_EQ(d.edCurrent[setup::WaterInvoice]->text(), QStringLiteral("1001"));
    d.edLast[setup::WaterInvoice]->setText(QStringLiteral("1050"));
    d.edCurrent[setup::WaterInvoice]->setText(QStringLiteral("1050"));
    leave(d.edCurrent[setup::WaterInvoice]);
    EXPECT_EQ(d.edLeft[setup::WaterInvoice]->text(), QStringLiteral("1"));
    type(d, setup::PublicUtility, 1001, 1050, 1001);
    EXPECT_EQ(d.edLeft[setup::PublicUtility]->text(), QStringLiteral("50"));
    type(d, setup::Vat, 501, 600, 510);
    // 600 - 510 + 1 = 91, and the same count is stored in the VAT row checked after saving.
    EXPECT_EQ(d.edLeft[setup::Vat]->text(), QStringLiteral("91"));
    d.cbScrHave->setChecked(true);
    d.cbScrBaud->setCurrentText(QStringLiteral("115200"));
    d.cbCardType->setCurrentText(QStringLiteral("HCE-323"));
    d.cbBillType->setCurrentIndex(1);
    d.edWRInvCode->setText(QStringLiteral("114191051120"));
    ASSERT_TRUE(d.save()) << msg.texts().join(u'\n').toStdString();
    EXPECT_EQ(vatRow(), QStringLiteral("501/600/510/91"));
    IniFile f(ini());
    // The operator's code, admin, is the section name for the bill numbers, while screen and card
    // reader settings have sections of their own. The default of -1 tells a missing key from a
    // stored 0.
    EXPECT_EQ(f.readInteger(QStringLiteral("admin"), QStringLiteral("cWRInvNo"), -1), 1050);
    EXPECT_EQ(f.readInteger(QStringLiteral("admin"), QStringLiteral("iWRCount"), -1), 1);
    EXPECT_EQ(f.readInteger(QStringLiteral("admin"), QStringLiteral("iWSCount"), -1), 50);
    EXPECT_EQ(f.readInteger(QStringLiteral("admin"), QStringLiteral("Billtype"), -1), 1);
    EXPECT_EQ(f.readInteger(QStringLiteral("admin"), QStringLiteral("WindowType"), -1), 1);
    EXPECT_EQ(f.readInteger(QStringLiteral("screen"), QStringLiteral("BaudRate"), -1), 115200);
    EXPECT_TRUE(f.readBool(QStringLiteral("screen"), QStringLiteral("HaveScreen"), false));
    EXPECT_EQ(f.readString(QStringLiteral("HCE300"), QStringLiteral("HCEType"), QString()), QStringLiteral("HCE-323"));
    // Read back by a new dialog.
    TTM_SetUpDlgFrm again(*dm, msg);
    // The VAT range was saved to the table and the other values to the file, so a new dialog
    // showing both proves that each source is read.
    EXPECT_EQ(again.rangeOf(setup::Vat).current, 510);
    EXPECT_EQ(again.edLeft[setup::WaterInvoice]->text(), QStringLiteral("1"));
    EXPECT_EQ(again.cbScrBaud->currentText(), QStringLiteral("115200"));
    // A rate the port does not open shows as the one it opens.
    IniFile(ini()).writeInteger(QStringLiteral("screen"), QStringLiteral("BaudRate"), 14400);
    EXPECT_EQ(TTM_SetUpDlgFrm(*dm, msg).cbScrBaud->currentText(), QStringLiteral("9600"));
}

TEST_F(SetUpDlg, AFailedCheckOrVatWriteStoresNothing) {
    {
        TTM_SetUpDlgFrm d(*dm, msg);
        type(d, setup::WaterInvoice, 1001, 1050, 1001);
        // Administrative runs backwards and Other has its current number past the end, yet only
        // the first failure matters here. The water and VAT ranges are valid and still must not be
        // stored, because all checks come before any write.
        type(d, setup::Administrative, 200, 100, 200);
        type(d, setup::Other, 1, 10, 11);
        type(d, setup::Vat, 1, 10, 2);
        d.cbScrHave->setChecked(true);
        EXPECT_FALSE(d.save());
        EXPECT_EQ(msg.texts().value(0), QStringLiteral("行政事业发票号码不正确,请输入有效的起止号码!"));
        EXPECT_FALSE(QFile::exists(ini()));
        EXPECT_EQ(vatRow(), QStringLiteral("none"));
    }
    // The company's range changed meanwhile: the database refuses, and the
    // settings file is not written either.
    TTM_SetUpDlgFrm d(*dm, msg);
    type(d, setup::Vat, 1, 10, 2);
    // The row is inserted after the dialog was built, when there was none, so what the dialog
    // loaded is now out of date. Inserted earlier, it would simply have been loaded and there
    // would be no conflict.
    db.query(QStringLiteral("INSERT INTO TM_VATNO (CompCode, bZZInvNo, eZZInvNo, cZZInvNo, iZZCount) VALUES ('00', 1, 10, 5, 6)"));
    // The first dialog's messages are still in the list, and value(0) below must be the new one.
    msg.clear();
    EXPECT_FALSE(d.save());
    EXPECT_TRUE(msg.texts().value(0).startsWith(QStringLiteral("增值税发票号码已被其他操作员修改")))
        << msg.texts().join(u'\n').toStdString();
    EXPECT_FALSE(QFile::exists(ini()));
    // The other operator's current number 5 survives, not the 2 typed here.
    EXPECT_EQ(vatRow(), QStringLiteral("1/10/5/6"));
}

TEST_F(SetUpDlg, CardTracksTheModelCannotRead) {
    TTM_SetUpDlgFrm d(*dm, msg, nullptr, 1);
    d.cbCardType->setCurrentText(QStringLiteral("HCE-312"));
    d.cbCardTrack->setCurrentIndex(2);
    // setCurrentIndex does not raise activated, which Qt keeps for a user's choice, so the test
    // emits it to run the track rule.
    emit d.cbCardTrack->activated(2);
    // Index 2 is the third track, which HCE-312 cannot read. The choice falls back to index 1, the
    // second track, which both models accept.
    EXPECT_EQ(d.cbCardTrack->currentIndex(), 1);
    EXPECT_EQ(msg.texts().value(0), QStringLiteral(" 型号为:HCE-312 的读写机只能选择第一、二磁道。"));
    d.cbCardType->setCurrentText(QStringLiteral("HCE-323"));
    d.cbCardTrack->setCurrentIndex(0);
    emit d.cbCardTrack->activated(0);
    EXPECT_EQ(d.cbCardTrack->currentIndex(), 1);
    EXPECT_EQ(msg.texts().value(1), QStringLiteral(" 型号为:HCE-323 的读写机只能选择第二、三磁道。"));
    d.cbCardTrack->setCurrentIndex(2);
    emit d.cbCardTrack->activated(2);
    // The third track is allowed on HCE-323, so the choice stays.
    EXPECT_EQ(d.cbCardTrack->currentIndex(), 2);
}

TEST(InvNoBlock, SwitchesShownNumbersAndTypedNumbers) {
    // The first argument decides whether the box can be used at all; the tick needs both the
    // second and the third.
    EXPECT_EQ(invno::printSwitch(false, true, true).enabled, false);
    EXPECT_EQ(invno::printSwitch(true, false, true).checked, false);
    const invno::Switch on = invno::printSwitch(true, true, true);
    EXPECT_TRUE(on.enabled && on.checked);
    EXPECT_FALSE(invno::printSwitch(true, true, false).checked);

    CommonVar v;
    // Each count fits its range: 1050 - 1040 + 1 = 11, 100 - 7 + 1 = 94 and 600 - 501 + 1 = 100.
    // Water invoices and water receipts keep separate ranges, and InvBillType picks which one is
    // shown.
    v.WRInvBegin = 1001, v.WRInvEnd = 1050, v.WRInvCurr = 1040, v.WRInvLeft = 11;
    v.WRBillBegin = 1, v.WRBillEnd = 100, v.WRBillCurr = 7, v.WRBillLeft = 94;
    v.PRInvBegin = 501, v.PRInvEnd = 600, v.PRInvCurr = 501, v.PRInvLeft = 100;
    EXPECT_EQ(invno::waterShown(v)->label, QStringLiteral("水费发票"));
    EXPECT_EQ(invno::waterShown(v)->current, 1040);
    v.InvBillType = 1;
    EXPECT_EQ(invno::waterShown(v)->left, 94);
    v.InvBillType = 2;
    // Type 2 has no water number to show, so the result is empty and must be tested before it is
    // dereferenced.
    EXPECT_FALSE(invno::waterShown(v).has_value());
    // The warning limit is inclusive: 10 left counts as low, 11 does not.
    EXPECT_TRUE(invno::lowCount(10));
    EXPECT_FALSE(invno::lowCount(11));

    // Typed numbers: the first failure stops, nothing changes.
    v.InvBillType = 0;
    invno::Typed t;
    t.printWater = t.printAdministrative = true;
    t.water = 1050;
    t.administrative = 601;
    EXPECT_EQ(invno::setInvNo(v, t), QStringLiteral("当前行政事业发票号码不正确,请输入有效的起止号码!"));
    // The water number 1050 was valid but is not taken over, because the administrative 601 is
    // past 600. Every number is checked before one is assigned.
    EXPECT_EQ(v.WRInvCurr, 1040);
    // 500 is below the first number 501, which gives a different message from a number past the
    // end.
    t.administrative = 500;
    EXPECT_EQ(invno::setInvNo(v, t), QStringLiteral("当前行政事业发票号码不正确,请输入起止号码中间的号码!"));
    // The administrative number is still wrong, so getting the water message shows that water is
    // checked first.
    t.water = 1051;
    EXPECT_EQ(invno::setInvNo(v, t), QStringLiteral("当前水费发票号码不正确,请输入有效的号码!"));
    t.water = 1000;
    EXPECT_EQ(invno::setInvNo(v, t), QStringLiteral("当前水费发票号码不正确,请输入起止号码中间的号码!"));
    // A switch that is off is not checked; accepted numbers move with their counts.
    t.water = 1050;
    t.printAdministrative = false;
    EXPECT_EQ(invno::setInvNo(v, t), QString());
    EXPECT_EQ(v.WRInvCurr, 1050);
    EXPECT_EQ(v.WRInvLeft, 1);
    // The typed administrative number is still 500, but with its switch off it is neither checked
    // nor stored.
    EXPECT_EQ(v.PRInvCurr, 501);
    // Receipts are checked against their own range.
    v.InvBillType = 1;
    // 100 is the last receipt, leaving 100 - 100 + 1 = 1; against the invoice range from 1001 to
    // 1050 it would be refused.
    t.water = 100;
    EXPECT_EQ(invno::setInvNo(v, t), QString());
    EXPECT_EQ(v.WRBillCurr, 100);
    EXPECT_EQ(v.WRBillLeft, 1);
}
