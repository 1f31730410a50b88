// The customer-and-meter picker and the meter multi-picker against the
// in-process server on both backends: removed meters or meters in place,
// the tree, the exact number search, the advanced search over meter
// criteria, and the picked list with its refusals.

#include "MainFrm/pickers/CustDlgFrm.h"
#include "MainFrm/pickers/LookupEdit.h"
#include "MainFrm/pickers/MeterQueryDlg1Frm.h"
#include "MainFrm/pickers/MeterQueryDlgFrm.h"
#include "MainFrm/Common/GridSupport.h"
#include "PickerFixture.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>

using namespace aq;
using aq::test::Pickers;
using aq::test::qsl;

namespace {

// Collapses a column to its different values, so one comparison shows that no row holds anything
// else. Rows all reading "03" give {"03"}, while an empty list gives an empty set and fails the
// comparison.
QSet<QString> distinct(const QStringList& list) { return QSet<QString>(list.begin(), list.end()); }

// sendEvent delivers at once, so the handler has finished when this returns and a test can check
// messages straight away. The event stays on the stack because sendEvent takes no ownership.
void key(QWidget* w, int k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

// Drives the single-meter picker in three ways: quick() through the boxes, advanced() through the
// criteria dialog, and tree clicks made by the tests themselves. Each test gets its own database
// and session from Pickers.
class MeterPicker : public Pickers {
protected:
    std::unique_ptr<TMeterQueryDlg1Frm> open(int reMove = 0) {
        auto d = std::make_unique<TMeterQueryDlg1Frm>(*dm, msg);
        // Set before the dialog is shown. 0 lists meters in place and 1 lists removed ones,
        // matching the seeded ReMove values.
        d->MeterReMove = reMove;
        show(d.get());
        return d;
    }
    // An unopened dataset also reads as an empty list, so a test that must tell "not searched"
    // from "nothing found" checks isActive() itself.
    static QStringList meters(const TPickerDlgFrm& d) { return values(*d.cdsDetail, "MeterNo"); }
    // Writes all three boxes on every call, so text left from an earlier search cannot narrow this
    // one. The action is triggered directly, without the Enter key and its questions about empty
    // boxes.
    static QStringList quick(TMeterQueryDlg1Frm& d, const QString& number, const QString& name = {},
                             const QString& address = {}) {
        d.dxEdit1->setText(number);
        d.dxEdit2->setText(name);
        d.dxEdit3->setText(address);
        d.ActFast->trigger();
        QStringList m = meters(d);
        m.sort(); // the quick search has no order
        return m;
    }
    // The handler has to be in place before ActMore is triggered, because the criteria dialog is
    // answered while the trigger runs. The rows come back unsorted, so the expected lists also
    // check their order. The handler refers to `fill`, which lives only for this call; each call
    // installs a handler of its own.
    QStringList advanced(TMeterQueryDlg1Frm& d, std::function<void(TCustDlgFrm&)> fill) {
        onDialogs([&](QDialog& dlg) {
            auto* form = qobject_cast<TCustDlgFrm*>(&dlg);
            // A fatal assertion leaves only this lambda. It stops a wrong kind of dialog from
            // being used through a null pointer, but advanced() still goes on to read the rows.
            ASSERT_NE(form, nullptr);
            EXPECT_TRUE(form->GroupBox1->isEnabled());
            EXPECT_TRUE(form->GroupBox2->isEnabled());
            fill(*form);
            form->BitBtn1Click();
        });
        d.ActMore->trigger();
        return meters(d);
    }
    // The input and its check box share the index n, and both are needed: the text gives the value
    // and the tick switches the criterion on. n must name a QLineEdit input, since the cast is
    // used unchecked.
    static void text(TCustDlgFrm& f, int n, const QString& value) {
        qobject_cast<QLineEdit*>(f.input(n))->setText(value);
        f.CheckBox[size_t(n)]->setChecked(true);
    }
};

// The codes "01" and "02" each occur twice in the tree, so AreaBookCode is not unique. moveTo
// stops at the first match, which is why other tests use codes that occur once, such as "01-01".
TEST_F(MeterPicker, OpensEmptyWithEveryCompanysTree) {
    auto d = open();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("水表查询"));
    EXPECT_EQ((QStringList{d->Label1->text(), d->Label2->text(), d->Label3->text(), d->Label4->text()}),
              qsl({"用户编号", "用户名称", "用户地址", "用户电话"}));
    EXPECT_TRUE(d->RzRadioGroup1->isHidden());
    // The list stays closed until a first search or tree click.
    EXPECT_FALSE(d->cdsDetail->isActive());
    EXPECT_EQ(values(*d->cdsMaster, "AreaBookCode"), qsl({"00", "03", "03-01", "03-02", "01", "01", "01-01", "02",
                                                          "02", "02-01"}));
}

// Customer 0301003 has both kinds of meter, a removed and b in place, so the same number search
// must give a different single row for each mode.
TEST_F(MeterPicker, ListsMetersInPlaceOrRemovedMetersAsItsCallerAsks) {
    auto inPlace = open(0);
    EXPECT_EQ(quick(*inPlace, QStringLiteral("0301003")), qsl({"M0301003b"}));
    auto removed = open(1);
    EXPECT_EQ(quick(*removed, QStringLiteral("0301003")), qsl({"M0301003a"}));
    // Both customers with this character in their name have only meters in place, so the removed
    // mode finds nothing.
    EXPECT_EQ(quick(*removed, QString(), QStringLiteral("张")), QStringList());
}

TEST_F(MeterPicker, TheNumberSearchIsExactAndNamesMatchAnywhere) {
    auto d = open();
    // "030100" begins nine seeded customer numbers; an empty result shows that the number is
    // compared whole.
    EXPECT_EQ(quick(*d, QStringLiteral("030100")), QStringList());
    EXPECT_EQ(quick(*d, QStringLiteral("0301001")), qsl({"M0301001a", "M0301001b"}));
    // The shorter name is also contained in customer 0301002's name, so the meters of both
    // customers are expected.
    EXPECT_EQ(quick(*d, QString(), QStringLiteral("张三")), qsl({"M0301001a", "M0301001b", "M0301002a", "M0301002b"}));
    EXPECT_EQ(quick(*d, QString(), QString(), QStringLiteral("东大街2")), qsl({"M0301002a", "M0301002b"}));
    EXPECT_EQ(quick(*d, QString(), QStringLiteral("三丰")), qsl({"M0301002a", "M0301002b"}));
    EXPECT_EQ(quick(*d, QString(), QStringLiteral("ith Lt")), qsl({"M0301003b"}));
    EXPECT_EQ(quick(*d, QString(), QString(), QStringLiteral("大街2号")), qsl({"M0301002a", "M0301002b"}));
    // A closed account's meter is found by the quick search.
    EXPECT_EQ(quick(*d, QStringLiteral("0301008")), qsl({"M0301008"}));
    // The apostrophe has to reach the query as data; taken as SQL it would end the text early.
    EXPECT_EQ(quick(*d, QString(), QStringLiteral("O'B")), qsl({"M0301008"}));
}

TEST_F(MeterPicker, ABranchOperatorFindsOnlyItsCompanysMeters) {
    // The session must change before the dialog opens.
    actAsBranch();
    auto d = open();
    // All three boxes are blank, so only the company is left to narrow the list. M0101001 is the
    // one seeded meter of company "01".
    EXPECT_EQ(quick(*d, QString()), qsl({"M0101001"}));
}

TEST_F(MeterPicker, TreeClickHidesClosedAccountsAndOrdersByCustomerAndMeter) {
    auto d = open();
    ASSERT_TRUE(moveTo(*d->cdsMaster, "AreaBookCode", QStringLiteral("03")));
    // The click handler works on the tree's current row, so moveTo stands in for choosing the
    // node.
    d->dxDBTreeMasterClick();
    // Area 03 has twelve seeded meters. Three are absent: M0301003a is removed, M0301008 belongs
    // to a closed account, and M0301009 to a customer in the recycle bin. The result is compared
    // without sorting, which checks the order.
    EXPECT_EQ(meters(*d), qsl({"M0301001a", "M0301001b", "M0301002a", "M0301002b", "M0301003b", "M0301004",
                               "M0301005", "M0301006", "M0301007"}));
    ASSERT_TRUE(moveTo(*d->cdsMaster, "AreaBookCode", QStringLiteral("01-01")));
    d->dxDBTreeMasterClick();
    EXPECT_EQ(meters(*d), qsl({"M0101001"}));
}

TEST_F(MeterPicker, EnterInAnEmptyBoxAsksForItsValue) {
    auto d = open();
    const std::pair<QLineEdit*, const char*> boxes[] = {
        {d->dxEdit1, "请输入用户编号!"}, {d->dxEdit2, "请输入用户名称!"}, {d->dxEdit3, "请输入用户地址!"}};
    for (const auto& [edit, text] : boxes) {
        // Cleared for each box, so the comparison sees only the question this box asked.
        msg.clear();
        key(edit, Qt::Key_Return);
        EXPECT_EQ(msg.texts(), QStringList{QString::fromUtf8(text)});
    }
    // The phone box has no function.
    msg.clear();
    key(d->dxEdit4, Qt::Key_Return);
    EXPECT_TRUE(msg.texts().isEmpty());
}

TEST_F(MeterPicker, OkAndDoubleClickPickTheCurrentMeter) {
    auto d = open();
    // Nothing has been searched yet, so there is no current meter and OK must not accept the
    // dialog.
    d->BitBtn1Click();
    EXPECT_NE(d->result(), QDialog::Accepted);
    quick(*d, QStringLiteral("0301002"));
    ASSERT_TRUE(moveTo(*d->cdsDetail, "MeterNo", QStringLiteral("M0301002b")));
    d->dxDBGrid1DblClick();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    // A caller reads its pick from the current row of cdsDetail. Both meters of this customer
    // share these three values, so the checks show that the fields are delivered, not which of the
    // two rows is current.
    EXPECT_EQ(d->cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed(), QStringLiteral("0301002"));
    EXPECT_EQ(d->cdsDetail->fieldByName(QStringLiteral("WRKinds")).asString().trimmed(), QStringLiteral("W1"));
    EXPECT_EQ(d->cdsDetail->fieldByName(QStringLiteral("CaliberCode")).asString().trimmed(), QStringLiteral("DN15"));
}

TEST_F(MeterPicker, AdvancedMeterNumbers) {
    auto d = open();
    // Only "水表编号到": no condition on the number.
    EXPECT_EQ(advanced(*d, [](TCustDlgFrm& f) {
                  // If this upper bound were applied, M0301002b would drop out, since it sorts
                  // after M0301002a. Its presence in the result shows that the bound alone is
                  // ignored and only the name counts.
                  text(f, 10, QStringLiteral("M0301002a"));
                  text(f, 3, QStringLiteral("张三丰"));
              }),
              qsl({"M0301002a", "M0301002b"}));
    // From and to: inclusive.
    EXPECT_EQ(advanced(*d, [](TCustDlgFrm& f) {
                  // M0301003a also lies between the two bounds, yet is missing from the result
                  // because it is removed.
                  text(f, 9, QStringLiteral("M0301001b"));
                  text(f, 10, QStringLiteral("M0301003b"));
              }),
              qsl({"M0301001b", "M0301002a", "M0301002b", "M0301003b"}));
    // The lower box alone means exactly this number: M0301005 to M0301007 sort higher and are not
    // returned.
    EXPECT_EQ(advanced(*d, [](TCustDlgFrm& f) { text(f, 9, QStringLiteral("M0301004")); }), qsl({"M0301004"}));
}

TEST_F(MeterPicker, AdvancedInstallationDatesAreWholeDays) {
    auto d = open();
    EXPECT_EQ(advanced(*d, [](TCustDlgFrm& f) {
                  // M0301001a was installed at 10:30 on this day, so a comparison with midnight
                  // for equality would miss it.
                  TCustDlgFrm::setDate(f.dxDateEdit1, QDate(2024, 3, 5));
                  f.CheckBox[11]->setChecked(true);
              }),
              qsl({"M0301001a"}));
    EXPECT_EQ(advanced(*d, [](TCustDlgFrm& f) {
                  // Both end days count in full: M0301002b lies on the first at 00:00 and
                  // M0301001a on the last at 10:30. The other meters, dated 2024-01-01, fall one
                  // day short.
                  TCustDlgFrm::setDate(f.dxDateEdit1, QDate(2024, 1, 2));
                  TCustDlgFrm::setDate(f.dxDateEdit2, QDate(2024, 3, 5));
                  f.CheckBox[11]->setChecked(true);
                  f.CheckBox[12]->setChecked(true);
              }),
              qsl({"M0301001a", "M0301002b"}));
}

TEST_F(MeterPicker, AdvancedCustomerAndLookupCriteria) {
    auto d = open();
    // The second box is the card number its label names.
    EXPECT_EQ(advanced(*d, [](TCustDlgFrm& f) { text(f, 2, QStringLiteral("K0301003")); }), qsl({"M0301003b"}));
    // The criteria are joined by "and": customer 0301001 has two meters, and only M0301001b is on
    // cycle "2". The card number of the call before must no longer apply, or nothing would match.
    EXPECT_EQ(advanced(*d, [](TCustDlgFrm& f) {
                  text(f, 1, QStringLiteral("0301001"));
                  // In both uses in this test, the lookup's check box has an index 11 higher: 8
                  // goes with 19, and 6 with 17.
                  f.dxLookupEdit[8]->setKeyValue(QStringLiteral("2"));
                  f.CheckBox[19]->setChecked(true);
              }),
              qsl({"M0301001b"}));
    // Twelve seeded product numbers start this way and ten rows are expected. The size alone does
    // not tell which two are left out.
    EXPECT_EQ(advanced(*d, [](TCustDlgFrm& f) { text(f, 22, QStringLiteral("P-M03010")); }).size(), 10);
    EXPECT_EQ(advanced(*d, [](TCustDlgFrm& f) { text(f, 13, QStringLiteral("M0201")); }), qsl({"M0201001"}));
    EXPECT_EQ(advanced(*d, [](TCustDlgFrm& f) {
                  // DN20 exists as a caliber, but every seeded meter is DN15, so a valid key gives
                  // an empty list.
                  f.dxLookupEdit[6]->setKeyValue(QStringLiteral("DN20"));
                  f.CheckBox[17]->setChecked(true);
              }),
              QStringList());
}

// ---------------------------------------------------------------- the meter multi-picker

class MeterMultiPicker : public Pickers {
protected:
    // Takes no mode for removed meters, unlike the single picker: this list shows them too and
    // refuses them when picked.
    std::unique_ptr<TMeterQueryDlgFrm> open() {
        auto d = std::make_unique<TMeterQueryDlgFrm>(*dm, msg);
        show(d.get());
        return d;
    }
    // Rows are read in the order they were picked, which the tests compare without sorting.
    static QStringList picked(const TMeterQueryDlgFrm& d) { return values(*d.cdsTemp, "MeterNo"); }
    // Goes through the Enter key and so through the length check on the number; tests that need no
    // such check trigger ActFast instead.
    static void search(TMeterQueryDlgFrm& d, const QString& meter) {
        d.dxEdit1->setText(meter);
        key(d.dxEdit1, Qt::Key_Return);
    }
    void pick(TMeterQueryDlgFrm& d, const QString& meter) {
        // A missing meter ends only this helper, before anything is picked; the calling test runs
        // on with the failure recorded.
        ASSERT_TRUE(moveTo(*d.cdsDetail, "MeterNo", meter)) << meter.toStdString();
        d.ActSelect->trigger();
    }
};

TEST_F(MeterMultiPicker, OpensWithAnEmptyPickedList) {
    auto d = open();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("水表查询"));
    EXPECT_EQ((QStringList{d->Label1->text(), d->Label2->text(), d->Label3->text()}),
              qsl({"水表编号", "用户名称", "用户地址"}));
    EXPECT_FALSE(d->RzRadioGroup1->isHidden());
    EXPECT_TRUE(d->cdsTemp->isActive());
    EXPECT_TRUE(d->cdsTemp->isEmpty());
    EXPECT_EQ(d->cdsTemp->fieldInfo(0).def.name, QStringLiteral("MeterNo"));
    EXPECT_EQ(d->ActSelect->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(d->dxDBGrid2->headerColor(), d->ToolBar2->palette().color(QPalette::Window));
}

// The list grid sits in a splitter above the picked meters: its stored
// layout is read all the same.
TEST_F(MeterMultiPicker, AColumnHiddenAndSavedStaysHiddenOnReopening) {
    int column = -1;
    {
        auto d = open();
        // The index is kept for the second dialog, which builds the same columns. The inner block
        // destroys the first dialog before the second one loads its layout.
        column = d->dxDBGrid1->columnByField(QStringLiteral("FixAddr"));
        ASSERT_GE(column, 0);
        ASSERT_TRUE(d->dxDBGrid1->column(column).visible);
        d->dxDBGrid1->setColumnVisible(column, false);
        ASSERT_TRUE(SaveGridLayout(d->GridFile, d->objectName(), *d->dxDBGrid1));
    }
    auto again = open();
    EXPECT_FALSE(again->dxDBGrid1->column(column).visible);
    // The picked list below keeps its own layout.
    const int picked = again->dxDBGrid2->columnByField(QStringLiteral("FixAddr"));
    // Both grids have this column, so a layout shared between them would hide it here as well.
    ASSERT_GE(picked, 0);
    EXPECT_TRUE(again->dxDBGrid2->column(picked).visible);
}

TEST_F(MeterMultiPicker, TheNumberBoxNeedsEightCharacters) {
    auto d = open();
    // Seven characters, one too few: the search is refused before the list is opened.
    search(*d, QStringLiteral("M030100"));
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("用户编号编号不能小于8位，请重新输入!")});
    EXPECT_FALSE(d->cdsDetail->isActive());
    msg.clear();
    // Exactly eight characters pass, and both meters that contain them are found.
    search(*d, QStringLiteral("M0301001"));
    EXPECT_TRUE(msg.texts().isEmpty());
    QStringList found = values(*d->cdsDetail, "MeterNo");
    found.sort();
    EXPECT_EQ(found, qsl({"M0301001a", "M0301001b"}));
    // Anywhere in the number: its last characters.
    search(*d, QStringLiteral("0301002b"));
    EXPECT_EQ(values(*d->cdsDetail, "MeterNo"), qsl({"M0301002b"}));
    msg.clear();
    // An empty box gets its own question, not the message about the length.
    search(*d, QString());
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("请输入用户编号!")});
}

TEST_F(MeterMultiPicker, PicksEachMeterOnceAndRefusesTheOthers) {
    auto d = open();
    d->dxEdit2->setText(QString());
    search(*d, QStringLiteral("M0301001"));
    pick(*d, QStringLiteral("M0301001b"));
    pick(*d, QStringLiteral("M0301001a"));
    // Picking a meter a second time is ignored silently: the list keeps its two rows and no
    // message appears.
    pick(*d, QStringLiteral("M0301001b"));
    EXPECT_EQ(picked(*d), qsl({"M0301001b", "M0301001a"}));
    EXPECT_TRUE(msg.texts().isEmpty());
    EXPECT_EQ(d->cdsTemp->fieldByName(QStringLiteral("FullName")).asString(), QStringLiteral("张三"));

    // Each of these meters has exactly one ground for refusal in the seed: another company, a
    // closed account, a removed meter, a monitored one. Each message can therefore be tied to its
    // check.
    const std::pair<const char*, const char*> refused[] = {
        {"M0201001", "水表编号为：M0201001的用户不是本公司的，您没有权限编辑,请核对后重新输入!"},
        {"M0301008", "此用户已经销户，不能选择!"},
        {"M0301003a", "此水表已经拆除，不能选择!"},
        {"M0301005", "此水表已经是监控水表，请选择其它水表!"}};
    for (const auto& [meter, text] : refused) {
        SCOPED_TRACE(meter);
        msg.clear();
        // Cuts "M0301003a" to "M0301003" and leaves the eight-character numbers as they are. The
        // removed meter is then searched together with M0301003b and chosen by pick().
        d->dxEdit1->setText(QString::fromLatin1(meter).left(8));
        d->ActFast->trigger();
        pick(*d, QString::fromLatin1(meter));
        EXPECT_EQ(msg.texts(), QStringList{QString::fromUtf8(text)});
    }
    EXPECT_EQ(picked(*d), qsl({"M0301001b", "M0301001a"}));
    // A double click in the list picks too.
    search(*d, QStringLiteral("M0301004"));
    ASSERT_TRUE(moveTo(*d->cdsDetail, "MeterNo", QStringLiteral("M0301004")));
    d->dxDBGrid1DblClick();
    EXPECT_EQ(picked(*d), qsl({"M0301001b", "M0301001a", "M0301004"}));

    // Delete removes the current picked meter without a question; delete all the rest.
    ASSERT_TRUE(moveTo(*d->cdsTemp, "MeterNo", QStringLiteral("M0301001a")));
    d->actDel->trigger();
    EXPECT_EQ(picked(*d), qsl({"M0301001b", "M0301004"}));
    d->ActDelAll->trigger();
    EXPECT_TRUE(picked(*d).isEmpty());
    // An empty picked list may be accepted here, whereas the single picker needs a current meter.
    d->BitBtn1Click();
    EXPECT_EQ(d->result(), QDialog::Accepted);
}

TEST_F(MeterMultiPicker, AnOtherCompanysMeterIsRefusedAlsoForTheHeadCompany) {
    // SetUp leaves the session in the head company "00". The search does list the branch's meter,
    // so the refusal comes when it is picked.
    auto d = open();
    d->dxEdit2->setText(QStringLiteral("李四"));
    d->ActFast->trigger();
    pick(*d, QStringLiteral("M0101001"));
    EXPECT_TRUE(picked(*d).isEmpty());
    EXPECT_EQ(msg.texts().size(), 1);
}

TEST_F(MeterMultiPicker, TreeClickListsTheAreasMeters) {
    auto d = open();
    ASSERT_TRUE(moveTo(*d->cdsMaster, "AreaBookCode", QStringLiteral("03-01")));
    d->dxDBTreeMasterClick();
    QStringList found = values(*d->cdsDetail, "MeterNo");
    found.sort();
    EXPECT_EQ(found, qsl({"M0301001a", "M0301001b", "M0301002a", "M0301002b"}));
    ASSERT_TRUE(moveTo(*d->cdsMaster, "AreaBookCode", QStringLiteral("03")));
    d->dxDBTreeMasterClick();
    // Eleven of the twelve seeded meters of area 03: only the one of the recycled customer is
    // absent. The single picker shows nine for the same node, because it also hides the removed
    // meter and the closed account's.
    EXPECT_EQ(values(*d->cdsDetail, "MeterNo").size(), 11);
    EXPECT_EQ(distinct(values(*d->cdsDetail, "AreaCode")), QSet<QString>{QStringLiteral("03")});
    // Meters store only the codes S1 and DN15; these names come from the supplier and caliber
    // tables.
    EXPECT_EQ(distinct(values(*d->cdsDetail, "SuppliersName")), QSet<QString>{QStringLiteral("宁波水表")});
    EXPECT_EQ(distinct(values(*d->cdsDetail, "CaliberName")), QSet<QString>{QStringLiteral("15mm")});
}

} // namespace
