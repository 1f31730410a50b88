// The customer picker and its criteria form against the in-process server on
// both backends: the tree, each quick search (partial, case-insensitive,
// Chinese, quotes and wildcards taken literally, nothing found), the company
// scope, the advanced search, the keys, single and multiple pick, and card
// writing through the card dialog.

#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/customers/CM_WriteCardDlgFrm.h"
#include "MainFrm/pickers/CustDlgFrm.h"
#include "MainFrm/pickers/CustQueryDlgFrm.h"
#include "MainFrm/pickers/LookupEdit.h"
#include "PickerFixture.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"
#include "platform/catalog/StatementCatalog.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QAbstractItemView>
#include <QTest>

using namespace aq;
using aq::test::Pickers;
using aq::test::qsl;

namespace {

// The helpers drive the form through its own widgets and actions and read the outcome from its
// datasets, so each test exercises the same handlers as an operator. The base fixture supplies the
// data module, the session variables and the recorded messages.
class CustPicker : public Pickers {
protected:
    // The caller owns the dialog. Held in a local of the test body, it is destroyed before the
    // fixture's tear-down runs, while the data module and message recorder it was built with still
    // exist.
    std::unique_ptr<TCustQueryDlgFrm> open() {
        auto d = std::make_unique<TCustQueryDlgFrm>(*dm, msg);
        show(d.get());
        return d;
    }
    // Gives one entry per row, in list order, not one per customer: a customer with meters on two
    // cycles appears twice, and the expected lists in the tests repeat the number for that reason.
    static QStringList ids(const TCustQueryDlgFrm& d) { return values(*d.cdsDetail, "CustID"); }
    /// Runs the quick search with the four boxes.
    static QStringList quick(TCustQueryDlgFrm& d, const QString& number, const QString& name = {},
                             const QString& address = {}, const QString& phone = {}) {
        // All four boxes are overwritten on every call, so text left from an earlier search in the
        // same test cannot narrow this one. The rows are read straight after the trigger, which
        // relies on the search being complete when trigger() returns.
        d.dxEdit1->setText(number);
        d.dxEdit2->setText(name);
        d.dxEdit3->setText(address);
        d.dxEdit4->setText(phone);
        d.ActFast->trigger();
        return ids(d);
    }
    /// Clicks the tree node with this code.
    static void clickNode(TCustQueryDlgFrm& d, const QString& code) {
        // Moves the master dataset to the node and then calls the click handler directly, without
        // a mouse event. A failed ASSERT leaves only this helper, not the calling test, so the
        // code is printed to show which node was missing.
        ASSERT_TRUE(moveTo(*d.cdsMaster, "AreaBookCode", code)) << code.toStdString();
        d.dxDBTreeMasterClick();
    }
    // Sends a key press without a release, delivered to the widget before the call returns. The
    // text matters for typed characters: a line edit inserts the event's text, so Key_4 without
    // "4" would leave the box unchanged.
    static void key(QWidget* w, int k, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
        QApplication::sendEvent(w, &press);
    }
    /// The advanced search with the criteria form filled by `fill`; the form's answer.
    int advanced(TCustQueryDlgFrm& d, std::function<void(TCustDlgFrm&)> fill) {
        // -1 is neither QDialog::Rejected (0) nor QDialog::Accepted (1), so a caller that gets it
        // knows that the handler below did not run to its end.
        int result = -1;
        // The handler has to be installed before ActMore is triggered, because the criteria form
        // opens and closes within trigger() and the result is returned right after it.
        onDialogs([&](QDialog& dlg) {
            auto* form = qobject_cast<TCustDlgFrm*>(&dlg);
            // ASSERT returns from the lambda only. If another kind of dialog appears, fill is not
            // called and the result stays -1.
            ASSERT_NE(form, nullptr);
            fill(*form);
            // Read after fill, which is expected to finish the form itself, through BitBtn1Click()
            // or reject().
            result = form->result();
        });
        d.ActMore->trigger();
        return result;
    }
};

TEST_F(CustPicker, OpensEmptyWithTheSessionCompanysTree) {
    auto d = open();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("用户查询"));
    EXPECT_EQ(d->yuTitle->text(), QStringLiteral("用户查询"));
    EXPECT_EQ(d->Label11->text(), QStringLiteral("请先输入查询条件，或点击左侧区册查询，然后双击选择水表..."));
    EXPECT_EQ((QStringList{d->Label1->text(), d->Label2->text(), d->Label3->text(), d->Label4->text()}),
              qsl({"用户编号", "用户名称", "用户地址", "用户电话"}));
    EXPECT_EQ(d->rbFind->text(), QStringLiteral("查找"));
    EXPECT_TRUE(d->rbFind->isChecked());
    EXPECT_EQ(d->btnMore->text(), QStringLiteral("高级查询"));
    EXPECT_EQ(d->btnWritCard->text(), QStringLiteral("写卡"));
    EXPECT_FALSE(d->cdsDetail->isActive());
    EXPECT_EQ(d->MultiPick, 0);
    // The head company's operator: its own company, areas and books; no recycle bins.
    EXPECT_EQ(values(*d->cdsMaster, "AreaBookCode"), qsl({"00", "03", "03-01", "03-02"}));
    // Row by row against the codes above: "00" is the company (0), "03" an area (1), and "03-01"
    // and "03-02" its books (2).
    EXPECT_EQ(values(*d->cdsMaster, "AreaOrBook"), qsl({"0", "1", "2", "2"}));
    EXPECT_FALSE(d->sidePanelCollapsed());
    EXPECT_FALSE(d->actQuery->isVisible());
    EXPECT_FALSE(d->actQuery->isEnabled());
    EXPECT_TRUE(d->actNew->shortcut().isEmpty());
    EXPECT_EQ(d->actSetGrid->property("Tag").toInt(), 0);
}

TEST_F(CustPicker, SidePanelStartsCollapsedWhenTheSessionSaysSo) {
    // Set before open(), since the form's state is checked as it stands just after being shown.
    vars.ShowSidePanel = false;
    auto d = open();
    EXPECT_TRUE(d->sidePanelCollapsed());
}

TEST_F(CustPicker, AMissingCacheFileGivesTheServersTree) {
    // The ASSERT proves that the cache file was there to remove. Without it a wrong file name
    // would let the test pass on the cached tree. The tree expected below is the same as with the
    // cache, and the operator gets no message about the missing file.
    ASSERT_TRUE(QFile::remove(LookupCache(vars.AppPath, vars.CurUserCode).path(QStringLiteral("AreaBook_00.Dat"))));
    auto d = open();
    EXPECT_EQ(values(*d->cdsMaster, "AreaBookCode"), qsl({"00", "03", "03-01", "03-02"}));
    EXPECT_TRUE(msg.texts().isEmpty());
}

// One row of the quick search table. The expected numbers are compared whole, so order and
// repeated rows count as well as membership.
struct QuickCase {
    // Becomes the last part of the test's name, so it must be unique within the table and hold
    // only letters, digits or underscores.
    const char* name;
    // Used directly as an index into the four-entry list of box texts, so it must stay within 0 to
    // 3.
    int box;           ///< 0 number, 1 name, 2 address, 3 phone
    const char* text;
    std::vector<const char*> expected;
};

class CustPickerQuick : public CustPicker, public ::testing::WithParamInterface<QuickCase> {};

TEST_P(CustPickerQuick, FindsTheCustomersWhoseColumnHoldsTheTextAnywhere) {
    const QuickCase& c = GetParam();
    auto d = open();
    // Starts as four empty strings and only one is filled. For box 1 and "三" the call is quick(d,
    // "", "三", "", ""), so the result depends on that one column.
    QStringList boxes(4);
    // The text is decoded as UTF-8 because it may be Chinese. The expected numbers are plain
    // ASCII, for which Latin-1 is enough.
    boxes[c.box] = QString::fromUtf8(c.text);
    QStringList expected;
    for (const char* e : c.expected)
        expected << QString::fromLatin1(e);
    EXPECT_EQ(quick(*d, boxes[0], boxes[1], boxes[2], boxes[3]), expected);
}

// Texts of three characters or more are answered from the trigram index,
// shorter ones by reading the table: both kinds at the beginning, in the
// middle and at the end of each column.
INSTANTIATE_TEST_SUITE_P(
    Boxes, CustPickerQuick,
    ::testing::Values(
        // A customer with meters on two cycles is listed once per cycle; one
        // with two meters on one cycle once; the recycle bin never.
        QuickCase{"NumberBeginning", 0, "030100", {"0301001", "0301001", "0301002", "0301003", "0301004", "0301005",
                                                   "0301006", "0301007", "0301008"}},
        QuickCase{"NumberMiddle", 0, "01002", {"0301002"}},
        QuickCase{"NumberEnd", 0, "1008", {"0301008"}},
        QuickCase{"NumberEndShort", 0, "08", {"0301008"}},
        QuickCase{"WholeNumber", 0, "0301002", {"0301002"}},
        QuickCase{"NameBeginning", 1, "张三", {"0301001", "0301001", "0301002"}},
        QuickCase{"NameEnd", 1, "三丰", {"0301002"}},
        QuickCase{"NameMiddleOneCharacter", 1, "三", {"0301001", "0301001", "0301002"}},
        QuickCase{"NameMiddle", 1, "mith", {"0301003"}},
        QuickCase{"NameEndCaseInsensitive", 1, "LTD", {"0301003"}},
        QuickCase{"CaseInsensitiveName", 1, "smITH", {"0301003"}},
        QuickCase{"PercentIsLiteral", 1, "0%纯", {"0301004"}},
        QuickCase{"PercentIsLiteralShort", 1, "0%", {"0301004"}},
        QuickCase{"UnderscoreIsLiteral", 1, "A_B", {"0301006"}},
        QuickCase{"UnderscoreIsLiteralShort", 1, "_B", {"0301006"}},
        QuickCase{"Quote", 1, "'Bri", {"0301008"}},
        QuickCase{"DoubleQuote", 1, "Bri\"", {}},
        QuickCase{"AddressMiddleShort", 2, "大街", {"0301001", "0301001", "0301002"}},
        QuickCase{"AddressMiddle", 2, "大街2", {"0301002"}},
        QuickCase{"AddressEnd", 2, "街2号", {"0301002"}},
        QuickCase{"AddressBeginning", 2, "东大街", {"0301001", "0301001", "0301002"}},
        QuickCase{"CaseInsensitiveAddress", 2, "ak roa", {"0301003"}},
        QuickCase{"PhoneBeginning", 3, "0571-88", {"0301001", "0301001", "0301002"}},
        QuickCase{"PhoneMiddle", 3, "1-880", {"0301001", "0301001", "0301002"}},
        QuickCase{"PhoneLastDigits", 3, "8801", {"0301002"}},
        QuickCase{"NothingFound", 1, "不存在", {}},
        QuickCase{"OtherBranchCustomer", 0, "0201", {"0201001"}}),
    [](const ::testing::TestParamInfo<QuickCase>& i) { return std::string(i.param.name); });

// The text index follows every change of a customer, whether a client's
// statement or the server's own makes it (SQLite: triggers under the
// authorizer that guards client statements).
TEST_F(CustPicker, TheSearchesFollowChangedCustomers) {
    // The catalogue is a single instance shared by the whole process, while this body can run more
    // than once. The static initialiser registers the three test statements the first time only.
    static const bool once = [] {
        using namespace aq::statements;
        Catalogue& c = Catalogue::instance();
        command(c, "Test.renameCustomer", "UPDATE CM_Files SET FullName = :name, Address = :address WHERE CustID = :cust")
            .params("name address cust");
        command(c, "Test.renumberCustomer", "UPDATE CM_Files SET CustID = :id WHERE CustID = :cust").params("id cust");
        command(c, "Test.dropCustomer", "DELETE FROM CM_Files WHERE CustID = :cust").params("cust");
        return true;
    }();
    (void)once;
    auto d = open();
    // Goes through the data module's connection, as a client's statement does, while the
    // db.query() calls further down act as the server. The customer was "Smith Ltd" before this.
    dm->connection().execute(QStringLiteral("Test.renameCustomer"),
                             {{QStringLiteral("name"), QStringLiteral("Jones Ltd")},
                              {QStringLiteral("address"), QStringLiteral("西大街9号")},
                              {QStringLiteral("cust"), QStringLiteral("0301003")}});
    // Checks that the old name has left the index, and the next line that the new one has entered
    // it. An index that only added entries would pass the second check and fail this one.
    EXPECT_EQ(quick(*d, {}, QStringLiteral("mith")), QStringList());
    EXPECT_EQ(quick(*d, {}, QStringLiteral("ones")), qsl({"0301003"}));
    // "大街9" has three characters, so the index answers it and the changed address is covered as
    // well as the name.
    EXPECT_EQ(quick(*d, {}, {}, QStringLiteral("大街9")), qsl({"0301003"}));
    // Changes the number itself, the column that ties the customer to its meters. The name search
    // must then return the new number, and the number search must find it by its end.
    dm->connection().execute(QStringLiteral("Test.renumberCustomer"),
                             {{QStringLiteral("id"), QStringLiteral("0301013")}, {QStringLiteral("cust"), QStringLiteral("0301003")}});
    // The list's rows come from the reading cycles of a customer's meters, so the meters have to
    // follow the customer to its new number. The statement above changes CM_Files only.
    db.query(QStringLiteral("UPDATE CM_Meters SET CustID = '0301013' WHERE CustID = '0301003'"));
    EXPECT_EQ(quick(*d, {}, QStringLiteral("ones")), qsl({"0301013"}));
    EXPECT_EQ(quick(*d, QStringLiteral("01013")), qsl({"0301013"}));
    // Removes the customer through the client connection. The name that was found a moment ago
    // must no longer match.
    dm->connection().execute(QStringLiteral("Test.dropCustomer"), {{QStringLiteral("cust"), QStringLiteral("0301013")}});
    EXPECT_EQ(quick(*d, {}, QStringLiteral("ones")), QStringList());
    // A row put back by the server's own statement.
    db.query(QStringLiteral("INSERT INTO CM_Files (CustID, FullName, Address, Phone, CompCode, AreaBook, DelFlag) "
                            "VALUES ('0301013', 'Jones Again', '', '', '00', '03-02', 0)"));
    // "ones ag" spans the space in "Jones Again" and differs from it in case, so it can only come
    // from the newly inserted row and not from the earlier "Jones Ltd".
    EXPECT_EQ(quick(*d, {}, QStringLiteral("ones ag")), qsl({"0301013"}));
}

TEST_F(CustPicker, BoxesAreJoinedWithAnd) {
    auto d = open();
    // "0301" alone gives nine rows. "张" leaves 0301001 twice and 0301002, and "东大街1" then drops
    // 0301002, whose address has "大街2号".
    EXPECT_EQ(quick(*d, QStringLiteral("0301"), QStringLiteral("张"), QStringLiteral("东大街1")),
              qsl({"0301001", "0301001"}));
    // Every box empty: every customer in scope, by number.
    EXPECT_EQ(quick(*d, QString()), qsl({"0101001", "0201001", "0301001", "0301001", "0301002", "0301003", "0301004",
                                         "0301005", "0301006", "0301007", "0301008"}));
    // The number column's footer counts the rows as the other grids do.
    EXPECT_EQ(d->dxDBGrid1->footerText(d->dxDBGrid1->columnByField(QStringLiteral("CustID"))), QStringLiteral("共:11 条"));
    // Its two rows: one per reading cycle of its meters.
    const QStringList cycles = values(*d->cdsDetail, "CycleName").mid(2, 2);
    // Rows 0 and 1 of the full list are 0101001 and 0201001, so mid(2, 2) takes the two rows of
    // 0301001. The order of the two cycles is left open; only the presence of both is required.
    EXPECT_TRUE(cycles.contains(QStringLiteral("单月")) && cycles.contains(QStringLiteral("双月"))) << cycles.join(u',').toStdString();
}

TEST_F(CustPicker, ABranchOperatorFindsOnlyItsCompanysCustomers) {
    // The switch of operator and the rewritten cache must both come before open(), because the
    // tree is filled from the cache files while the form opens.
    actAsBranch();
    writeCache();
    auto d = open();
    EXPECT_EQ(quick(*d, QString()), qsl({"0101001"}));
    // The same text finds 0201001 for the head company's operator, so the empty list here comes
    // from the company scope and not from missing data.
    EXPECT_EQ(quick(*d, QStringLiteral("0201")), QStringList());
    // Its tree: its own company's areas and books.
    EXPECT_EQ(values(*d->cdsMaster, "AreaBookCode"), qsl({"01", "01", "01-01"}));
    clickNode(*d, QStringLiteral("01-01"));
    EXPECT_EQ(ids(*d), qsl({"0101001"}));
}

TEST_F(CustPicker, APresetNumberOpensOnTheMatchingCustomers) {
    // Built directly instead of with open(), which would show it at once. Here the search runs
    // before the form is shown, and showing it must keep the rows already found.
    TCustQueryDlgFrm d(*dm, msg);
    d.dxEdit1->setText(QStringLiteral("030100"));
    d.ActFast->trigger();
    show(&d);
    EXPECT_EQ(ids(d).size(), 9);
    EXPECT_TRUE(d.cdsDetail->isActive());
}

TEST_F(CustPicker, TreeClickListsTheAreasOrTheBooksCustomers) {
    auto d = open();
    // A book lists its own customers. The area "03" below lists those of both its books: three
    // rows from 03-01 and six from 03-02, nine in all.
    clickNode(*d, QStringLiteral("03-01"));
    EXPECT_EQ(ids(*d), qsl({"0301001", "0301001", "0301002"}));
    clickNode(*d, QStringLiteral("03"));
    EXPECT_EQ(ids(*d).size(), 9);
    // The company's node lists nothing.
    clickNode(*d, QStringLiteral("00"));
    // The nine rows of the area must not stay behind: choosing the company closes the list.
    EXPECT_FALSE(d->cdsDetail->isActive());
    EXPECT_FALSE(d->isBusy());
    // A click of the mouse on a book.
    QAbstractItemView* view = d->dxDBTreeMaster->view();
    // The book lies below the first level, so the match has to be recursive. It stops at the first
    // hit, which means the size checked next is 1 when found and 0 when not.
    const QModelIndexList found =
        view->model()->match(view->model()->index(0, 0), Qt::DisplayRole, QStringLiteral("中区02册"), 1,
                             Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    const QRect rect = view->visualRect(found.first());
    // Item views take mouse events on their viewport, and visualRect() is in viewport coordinates,
    // so the point needs no conversion. It lies just inside the left edge of the node's cell.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 4, rect.center().y()));
    EXPECT_EQ(ids(*d), qsl({"0301003", "0301004", "0301005", "0301006", "0301007", "0301008"}));
}

TEST_F(CustPicker, EnterInAnEmptyBoxAsksForItsValue) {
    auto d = open();
    const std::pair<QLineEdit*, const char*> boxes[] = {{d->dxEdit1, "请输入用户编号!"},
                                                        {d->dxEdit2, "请输入用户名称!"},
                                                        {d->dxEdit3, "请输入用户地址!"},
                                                        {d->dxEdit4, "请输入用户电话号码!"}};
    for (const auto& [edit, text] : boxes) {
        // Cleared on each pass so that the comparison sees only the message of the current box.
        msg.clear();
        edit->setFocus();
        key(edit, Qt::Key_Return);
        EXPECT_EQ(msg.texts(), QStringList{QString::fromUtf8(text)});
        EXPECT_FALSE(d->cdsDetail->isActive());
    }
    // Enter with a text searches.
    d->dxEdit2->setText(QStringLiteral("张三丰"));
    key(d->dxEdit2, Qt::Key_Return);
    EXPECT_EQ(ids(*d), qsl({"0301002"}));
}

TEST_F(CustPicker, LocateModeMovesToTheTextBeforeEachKey) {
    auto d = open();
    // Locating moves within rows already loaded, so a search in find mode has to come first.
    quick(*d, QStringLiteral("0301"));
    d->rbLocate->setChecked(true);
    d->dxEdit1->setFocus();
    const auto current = [&] { return d->cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed(); };
    d->dxEdit1->setText(QStringLiteral("0301003"));
    // An arrow key adds no text and setText() leaves the cursor at the end, so the box still reads
    // "0301003" and that row is located.
    key(d->dxEdit1, Qt::Key_Right);
    EXPECT_EQ(current(), QStringLiteral("0301003"));
    // The key "4" locates "030100", the text before it: the first such row.
    d->dxEdit1->setText(QStringLiteral("030100"));
    key(d->dxEdit1, Qt::Key_4, QStringLiteral("4"));
    EXPECT_EQ(current(), QStringLiteral("0301001"));
    EXPECT_EQ(d->dxEdit1->text(), QStringLiteral("0301004"));
    // Enter adds no character, so the whole "0301004" now in the box is located. The previous key
    // had been one character behind.
    key(d->dxEdit1, Qt::Key_Return);
    EXPECT_EQ(current(), QStringLiteral("0301004"));
    // Locating is case-sensitive.
    d->dxEdit2->setText(QStringLiteral("smith"));
    // "smith" matches no row, and a failed locate leaves the current row where it was. The first
    // box still holds "0301004", yet the later "Smith" moves to 0301003, so only the box that got
    // the key counts.
    key(d->dxEdit2, Qt::Key_Return);
    EXPECT_EQ(current(), QStringLiteral("0301004"));
    d->dxEdit2->setText(QStringLiteral("Smith"));
    key(d->dxEdit2, Qt::Key_Return);
    EXPECT_EQ(current(), QStringLiteral("0301003"));
    // Locating does not search again.
    EXPECT_EQ(ids(*d).size(), 9);
}

TEST_F(CustPicker, OkPicksTheCurrentRow) {
    auto d = open();
    // Nothing to pick: OK is off and does nothing.
    EXPECT_FALSE(d->BitBtn1->isEnabled());
    // Called directly because click() on a disabled button does nothing. This way the handler's
    // own check is tested too.
    d->BitBtn1Click();
    EXPECT_TRUE(d->isVisible());
    quick(*d, QStringLiteral("0301003"));
    EXPECT_TRUE(d->BitBtn1->isEnabled());
    d->BitBtn1->click();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    // A single pick has no separate result: the caller reads the fields of the row on which the
    // dataset was left, so accepting must not move or close it.
    EXPECT_EQ(d->cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed(), QStringLiteral("0301003"));
    EXPECT_EQ(d->cdsDetail->fieldByName(QStringLiteral("FullName")).asString(), QStringLiteral("Smith Ltd"));
    EXPECT_EQ(d->cdsDetail->fieldByName(QStringLiteral("CompanyCode")).asString().trimmed(), QStringLiteral("00"));
}

TEST_F(CustPicker, EnterInTheListIsOk) {
    auto d = open();
    quick(*d, QStringLiteral("0301002"));
    key(d->dxDBGrid1->view(), Qt::Key_Return);
    EXPECT_EQ(d->result(), QDialog::Accepted);
}

TEST_F(CustPicker, MultiPickReturnsTheTickedCustomersInListOrder) {
    auto d = open();
    // Set before the search and before any OK. With 0, as in the tests above, OK would pick the
    // current row and ignore the ticks.
    d->MultiPick = 1;
    quick(*d, QStringLiteral("0301"));
    // Nothing ticked: the dialog stays, unfiltered.
    d->BitBtn1Click();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("请选择用户!")});
    EXPECT_NE(d->result(), QDialog::Accepted);
    EXPECT_FALSE(d->cdsDetail->isFiltered());
    // Ticked in the order 6, 2, 4, while the picked numbers come back as 2, 3, 4, 6, the order of
    // the list.
    tick(*d->cdsDetail, "CustID", qsl({"0301006", "0301002", "0301004"}));
    // A double click ticks its row and picks it with the others, in list order.
    ASSERT_TRUE(moveTo(*d->cdsDetail, "CustID", QStringLiteral("0301003")));
    d->dxDBGrid1DblClick();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(d->PickedCustIDs, qsl({"0301002", "0301003", "0301004", "0301006"}));
    // The list stays filtered to them.
    EXPECT_EQ(ids(*d), d->PickedCustIDs);
}

TEST_F(CustPicker, ACustomerListedTwiceIsPickedOnce) {
    auto d = open();
    d->MultiPick = 1;
    quick(*d, QStringLiteral("0301001"));
    // Ticks both rows of 0301001, one per cycle. The picked list is by customer, so the number
    // must appear in it once.
    d->ActSelectAll->trigger();
    d->BitBtn1Click();
    EXPECT_EQ(d->PickedCustIDs, qsl({"0301001"}));
}

TEST_F(CustPicker, AdvancedNameFindsTheInvoiceAndBankAccountNames) {
    auto d = open();
    const int r = advanced(*d, [](TCustDlgFrm& f) {
        // Opened from this picker the form offers the customer criteria only; the group with the
        // meter criteria is disabled.
        EXPECT_TRUE(f.GroupBox1->isEnabled());
        EXPECT_FALSE(f.GroupBox2->isEnabled());
        // Criterion 3 searches three columns: the name, the invoice name and the bank account
        // name. "开票" is matched in the second, and "氏账" in the next search in the third.
        f.Edit[3]->setText(QStringLiteral("开票"));
        f.CheckBox[3]->setChecked(true);
        f.BitBtn1Click();
    });
    EXPECT_EQ(r, QDialog::Accepted);
    EXPECT_EQ(ids(*d), qsl({"0301001", "0301001"}));
    advanced(*d, [](TCustDlgFrm& f) {
        f.Edit[3]->setText(QStringLiteral("氏账"));
        f.CheckBox[3]->setChecked(true);
        f.BitBtn1Click();
    });
    EXPECT_EQ(ids(*d), qsl({"0301002"}));
}

struct AdvancedCase {
    const char* name;
    // Counted from 1, as the form numbers its check boxes and inputs.
    int criterion;
    // For a criterion chosen from a list this is the key, such as "02", not the text shown; for
    // the others it is the text to type.
    const char* value;
    std::vector<const char*> expected;
};

class CustPickerAdvanced : public CustPicker, public ::testing::WithParamInterface<AdvancedCase> {};

TEST_P(CustPickerAdvanced, EachCustomerCriterion) {
    const AdvancedCase& c = GetParam();
    auto d = open();
    advanced(*d, [&](TCustDlgFrm& f) {
        // An input is treated either as a lookup, set by key, or as a line edit, set by text. A
        // case in the table must therefore name a criterion of one of these two kinds, not a date.
        if (QWidget* w = f.input(c.criterion); auto* lookup = qobject_cast<LookupEdit*>(w))
            lookup->setKeyValue(QString::fromLatin1(c.value));
        else
            qobject_cast<QLineEdit*>(w)->setText(QString::fromUtf8(c.value));
        // Ticked by hand, since setting a value from code does not leave the input, and leaving it
        // is what ticks the box.
        f.CheckBox[size_t(c.criterion)]->setChecked(true);
        f.BitBtn1Click();
    });
    QStringList expected;
    for (const char* e : c.expected)
        expected << QString::fromLatin1(e);
    EXPECT_EQ(ids(*d), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Criteria, CustPickerAdvanced,
    ::testing::Values(AdvancedCase{"Number", 1, "0301003", {"0301003"}},
                      AdvancedCase{"PartialNumberIsNotANumber", 1, "03010", {}},
                      AdvancedCase{"Card", 2, "K0301004", {"0301004"}},
                      AdvancedCase{"AddressAnywhere", 4, "大街", {"0301001", "0301001", "0301002"}},
                      AdvancedCase{"Mobile", 5, "139000", {"0301001", "0301001"}},
                      AdvancedCase{"PayKind", 6, "02", {"0101001", "0201001", "0301001", "0301001"}},
                      AdvancedCase{"Bank", 7, "B1", {"0101001", "0201001", "0301001", "0301001"}},
                      AdvancedCase{"AccountAnywhere", 8, "30100", {"0301001", "0301001", "0301002", "0301003",
                                                                   "0301004", "0301005", "0301006", "0301007",
                                                                   "0301008"}},
                      AdvancedCase{"WildcardsAreLiteral", 3, "%", {"0301004"}}),
    [](const ::testing::TestParamInfo<AdvancedCase>& i) { return std::string(i.param.name); });

TEST_F(CustPicker, ACancelledCriteriaFormChangesNothing) {
    auto d = open();
    quick(*d, QStringLiteral("0301002"));
    advanced(*d, [](TCustDlgFrm& f) {
        f.Edit[1]->setText(QStringLiteral("0301003"));
        // The criterion is complete and would find 0301003, so keeping 0301002 in the list shows
        // that the cancelled form ran no search.
        f.CheckBox[1]->setChecked(true);
        f.reject();
    });
    EXPECT_EQ(ids(*d), qsl({"0301002"}));
}

TEST_F(CustPicker, WriteCardIsOnlyThereWithACardReader) {
    auto d = open();
    EXPECT_FALSE(d->ActWritCard->isEnabled());
    EXPECT_FALSE(d->btnWritCard->isEnabled());
    EXPECT_EQ(d->ActWritCard->property("Tag").toInt(), kWriteCard);
}

TEST_F(CustPicker, WriteCardWritesTheTickedCustomers) {
    // The card settings are saved from a separate set of variables that shares only the program
    // path with the session. The form must therefore learn of the reader from the saved settings,
    // which have to be written before open().
    CommonVar card;
    card.AppPath = vars.AppPath;
    card.CardHave = true;
    card.CardType = QStringLiteral("HCE-312");
    AppSettings(card).SaveHCE300Set();
    auto d = open();
    ASSERT_TRUE(d->ActWritCard->isEnabled());
    quick(*d, QStringLiteral("0301"));
    // Nothing ticked.
    d->ActWritCard->trigger();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("数据集为空，请选择要写卡的用户。")});
    tick(*d->cdsDetail, "CustID", qsl({"0301004", "0301002"}));
    // The dialog exists only while the action runs, so its texts are copied out here and compared
    // afterwards.
    QString shownName, shownNumber, current;
    onDialogs([&](QDialog& dlg) {
        auto* w = qobject_cast<TCM_WriteCardDlgFrm*>(&dlg);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->parent(), d.get());
        shownName = w->Edit1->text();
        shownNumber = w->Edit2->text();
        current = d->cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed();
        // While the card dialog is open the list is filtered to the ticked customers and stands on
        // the first in list order, 0301002, although 0301004 was ticked first. The filter is gone
        // again once the dialog closes.
        EXPECT_TRUE(d->cdsDetail->isFiltered());
    });
    d->ActWritCard->trigger();
    EXPECT_EQ(shownName, QStringLiteral("张三丰"));
    EXPECT_EQ(shownNumber, QStringLiteral("0301002"));
    EXPECT_EQ(current, QStringLiteral("0301002"));
    EXPECT_FALSE(d->cdsDetail->isFiltered());
    // Without the right nothing is shown.
    grant({});
    msg.clear();
    // Emptied so that a name left from the first run cannot hide a dialog: if one opened now, the
    // handler would fill it again.
    shownName.clear();
    d->ActWritCard->trigger();
    EXPECT_TRUE(shownName.isEmpty());
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("当前操作员没有此权限,请与管理员联系!")});
}

// ---------------------------------------------------------------- the criteria form

class CriteriaForm : public Pickers {};

TEST_F(CriteriaForm, ShowsTheTwentyTwoCriteriaWithTheirLists) {
    TCustDlgFrm f(*dm);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("高级查询"));
    EXPECT_EQ(f.GroupBox1->title(), QStringLiteral("查询用户："));
    EXPECT_EQ(f.GroupBox2->title(), QStringLiteral("查询水表："));
    EXPECT_EQ(f.Label12->text(), QStringLiteral("用户高级查询，请选择查询条件..."));
    EXPECT_EQ(f.CheckBox[1]->text(), QStringLiteral("用户编号"));
    EXPECT_EQ(f.CheckBox[22]->text(), QStringLiteral("表身号"));
    EXPECT_EQ(f.Edit[3]->toolTip(), QStringLiteral("用户简称、用户开票名称、银行帐户名称"));
    // The lists come from the operator's cache files; the first entry is "none".
    EXPECT_EQ(f.dxLookupEdit[1]->count(), 3);
    // An entry's text is its key, two spaces and its name. Entry 0 is the empty choice, so index 2
    // is the second real one.
    EXPECT_EQ(f.dxLookupEdit[1]->itemText(2), QStringLiteral("02  银行代扣"));
    EXPECT_EQ(f.dxLookupEdit[8]->itemText(1), QStringLiteral("1  单月"));
    // The head company's kinds files hold every company's kinds: the lists
    // show those of the company of the data module's current book (01-01).
    EXPECT_EQ(dm->V_AreaBooks->fieldByName(QStringLiteral("AreaBook")).asString(), QStringLiteral("01-01"));
    // Two entries are the empty choice and the one kind of this company.
    EXPECT_EQ(f.dxLookupEdit[3]->count(), 2);
    EXPECT_EQ(f.dxLookupEdit[3]->itemText(1), QStringLiteral("W2  工业"));
    EXPECT_EQ(f.dxLookupEdit[6]->count(), 3);
    EXPECT_FALSE(f.criteria().anyChecked());
}

TEST_F(CriteriaForm, AMissingCacheFileLeavesItsListEmpty) {
    ASSERT_TRUE(QFile::remove(LookupCache(vars.AppPath, vars.CurUserCode).path(QStringLiteral("BK_Banks.Dat"))));
    TCustDlgFrm f(*dm);
    // Only the empty choice is left, while the list read from another file keeps its three
    // entries: one missing file does not affect the rest.
    EXPECT_EQ(f.dxLookupEdit[2]->count(), 1);
    EXPECT_EQ(f.dxLookupEdit[1]->count(), 3);
}

TEST_F(CriteriaForm, LeavingAnInputTicksOrUnticksItsCriterion) {
    TCustDlgFrm f(*dm);
    show(&f);
    f.Edit[3]->setFocus();
    f.Edit[3]->setText(QStringLiteral("张"));
    // Moving the focus makes the form handle a real exit from criterion 3. The later steps call
    // inputExit() directly with the criterion's number.
    f.Edit[10]->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.CheckBox[3]->isChecked());
    // Spaces alone count as blank, so leaving the input takes the tick away again.
    f.Edit[3]->setText(QStringLiteral("  "));
    f.inputExit(3);
    EXPECT_FALSE(f.CheckBox[3]->isChecked());
    f.Edit[10]->setText(QStringLiteral("P-"));
    // Inputs and criteria are numbered separately: Edit[10] belongs to criterion 22, and
    // dxLookupEdit[9] below to criterion 20.
    f.inputExit(22);
    EXPECT_TRUE(f.CheckBox[22]->isChecked());
    f.dxLookupEdit[9]->setKeyValue(QStringLiteral("1"));
    f.inputExit(20);
    EXPECT_TRUE(f.CheckBox[20]->isChecked());
    TCustDlgFrm::setDate(f.dxDateEdit1, QDate(2024, 3, 5));
    f.inputExit(11);
    EXPECT_TRUE(f.CheckBox[11]->isChecked());
    EXPECT_EQ(f.criteria().at(11).toDate(), QDate(2024, 3, 5));
    // A null date stands for a blank date input and unticks the criterion like an empty text.
    TCustDlgFrm::setDate(f.dxDateEdit1, QDate());
    f.inputExit(11);
    EXPECT_FALSE(f.CheckBox[11]->isChecked());
}

TEST_F(CriteriaForm, OkStopsAtTheFirstTickedBlankCriterion) {
    TCustDlgFrm f(*dm);
    show(&f);
    // Criteria 1 and 20 are ticked but blank, and 3 is ticked and filled. OK checks in number
    // order and reports one at a time: first 1, then, with 1 unticked, it passes 3 and stops at
    // 20.
    f.CheckBox[1]->setChecked(true);
    f.Edit[3]->setText(QStringLiteral("张"));
    f.CheckBox[3]->setChecked(true);
    f.CheckBox[20]->setChecked(true);
    f.BitBtn1Click();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("请输入起始用户编号!")});
    EXPECT_NE(f.result(), QDialog::Accepted);
    EXPECT_EQ(QApplication::focusWidget(), f.Edit[1]);
    f.CheckBox[1]->setChecked(false);
    msg.clear();
    f.BitBtn1Click();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("请选择当前水表状态!")});
    EXPECT_EQ(QApplication::focusWidget(), f.dxLookupEdit[9]);
    f.dxLookupEdit[9]->setKeyValue(QStringLiteral("1"));
    f.BitBtn1Click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
}

TEST_F(CriteriaForm, OkWithNothingTickedAsksForACondition) {
    TCustDlgFrm f(*dm);
    show(&f);
    // Typed from code without the focus ever being in the box, so criterion 3 stays unticked. A
    // value without its tick does not count as a condition.
    f.Edit[3]->setText(QStringLiteral("张"));
    // Puts the focus elsewhere first, so that finding it in Edit[1] afterwards shows that OK moved
    // it there.
    f.BitBtn2->setFocus();
    f.BitBtn1Click();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("未输入任何条件,请输入要查询的条件!")});
    EXPECT_EQ(QApplication::focusWidget(), f.Edit[1]);
    EXPECT_NE(f.result(), QDialog::Accepted);
}

TEST_F(CriteriaForm, BlankMessagesOfEveryCriterion) {
    // In criterion order from 1, so criterion n has its text at index n - 1. Criteria 11 and 12
    // share one text and are told apart only by the focus check in the loop.
    const char* expected[] = {"请输入起始用户编号!", "请输入用户卡号!", "请输入用户简称、开票名称或银行户名!",
                              "请输入用户地址!", "请输入用户电话或手机号码!", "请选择用户缴费类型!",
                              "请选择用户开户银行!", "请输入用户银行账号!", "请输入水表编号!",
                              "请输入截止水表编号!", "请选择水表安装日期!", "请选择水表安装日期!",
                              "请输入水表安装地址!", "请选择水表用水性质!", "请选择水表污水性质!",
                              "请选择水表厂商!", "请选择水表口径!", "请选择水表供水来源!", "请选择水表抄表周期!",
                              "请选择当前水表状态!", "请选择水表阶梯类型!", "请输入水表表身号!"};
    // One form serves all the passes: every OK is refused, so it stays open and its inputs stay
    // blank.
    TCustDlgFrm f(*dm);
    show(&f);
    for (int n = 1; n <= pickers::CustCriteria::kCount; ++n) {
        SCOPED_TRACE(n);
        // Unticks the criterion of the previous pass as well. Otherwise OK would stop at that
        // lower number and never reach n.
        for (int m = 1; m <= pickers::CustCriteria::kCount; ++m)
            f.CheckBox[size_t(m)]->setChecked(m == n);
        msg.clear();
        f.BitBtn1Click();
        EXPECT_EQ(msg.texts(), QStringList{QString::fromUtf8(expected[n - 1])});
        EXPECT_EQ(QApplication::focusWidget(), f.input(n));
    }
}

} // namespace
