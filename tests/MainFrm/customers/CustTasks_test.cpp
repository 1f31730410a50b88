// The customer enquiry, the to-do list and the field crews' dialogs end to
// end against the in-process server on both backends: each order kind in
// its page (or the page saying its function is not built), the searches and
// their refusals, the tree nodes with the 1000-row packet, the to-do list's
// re-read and company rule, the batch audit's routing per kind, and the
// write-back's refusals through spCM_SetWriteDetail.

#include "CustFilesFixture.h"
#include "MainFrm/customers/CM_EditInfoDlgFrm.h"
#include "MainFrm/customers/CM_FieldWorkDlgFrms.h"
#include "MainFrm/customers/CM_FilesMngFrm.h"
#include "MainFrm/customers/CustOrderOpeners.h"
#include "MainFrm/customers/SY_AuditDetailFrm.h"
#include "MainFrm/customers/CustTaskWindows.h"
#include "platform/grid/GridModel.h"
#include "MainFrm/pickers/CustDlgFrm.h"
#include "platform/appserver/schema/Schema.h"
#include "platform/grid/DBGrid.h"
#include "tests/support/MoneyFixture.h"
#include "tests/platform/report/ReportTestUtil.h"
#include "platform/report/ReportPrinter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

using namespace aq;
using test::CustFiles;

namespace {

// Drives the real windows against the in-process server and checks what they list, what they tell
// the user and what reaches the tables. Messages are caught by the scripted seam msg, and dialogs
// are answered by handlers set with onDialogs before they open. Some order tables may be absent
// from the schema, so schemaHas lets a test expect the "not built" answer or the working one, and
// FieldWorkOrders skips without them. Where such rows are missing, tests load a hand-made packet
// into the window's dataset. A second login as zhang, with variables and messages of its own,
// shows what a branch operator sees.
bool schemaHas(const char* table) { return server::Catalog::current().table(QString::fromLatin1(table)) != nullptr; }

class CustTasks : public CustFiles {
protected:
    // The base set-up comes first because it provides the database, the session and the variables
    // that the rows below rely on.
    void SetUp() override {
        CustFiles::SetUp();
        // A skip or fatal failure in the base returns here as usual, so this method has to stop by
        // itself before it uses a session that may not exist.
        if (IsSkipped() || HasFatalFailure())
            return;
        custorders::registerBuiltInOrderOpeners();
        // Two customers of company 00 share the book 03-001, and one belongs to company 01.
        // Phones, names, tax number and account differ, so each search box has something of its
        // own to find.
        addCustomer("03001001", "03-001", "00", "陈秀英", "胜利路17号", "13800000001", "VAT-778", "6222001");
        addCustomer("03001002", "03-001", "00", "王建国", "解放街5号", "13800000002", "", "");
        addCustomer("01001", "01-01", "01", "东区用户", "东街1号", "13900000001", "", "");
    }

    // The tax number goes into EMail and the account into Accounts, which is where the searches
    // look for them. Both flags are 0 for a live customer: DelFlag 1 puts it into the recycle bin,
    // and Enabled 1 marks it as closed, contrary to what the name suggests.
    void addCustomer(const char* cust, const char* book, const char* company, const char* name, const char* addr,
                     const char* phone, const char* vat, const char* account, int delFlag = 0, int enabled = 0) {
        db.query(QStringLiteral("INSERT INTO CM_Files (CustID, AreaBook, CustName, FullName, Address, Phone, EMail, "
                                "Accounts, BillKind, CompCode, Advance, Enabled, DelFlag, SubArea) "
                                "VALUES (:c, :b, :n, :n, :a, :p, :v, :acc, 0, :co, 0, :e, :d, 'X9')"),
                 {{QStringLiteral("c"), QString::fromLatin1(cust)},
                  {QStringLiteral("b"), QString::fromLatin1(book)},
                  {QStringLiteral("n"), QString::fromUtf8(name)},
                  {QStringLiteral("a"), QString::fromUtf8(addr)},
                  {QStringLiteral("p"), QString::fromLatin1(phone)},
                  {QStringLiteral("v"), QString::fromLatin1(vat)},
                  {QStringLiteral("acc"), QString::fromLatin1(account)},
                  {QStringLiteral("co"), QString::fromLatin1(company)},
                  {QStringLiteral("e"), enabled},
                  {QStringLiteral("d"), delFlag}});
    }

    // Returns the number of the new order, read back as the highest one, so nothing else may
    // insert into the table in between. The creation day is the login day.
    int editInfo(const char* cust, const char* company, int audited) {
        db.query(QStringLiteral("INSERT INTO CM_EditInfo (CustID, OldName, NewName, CreateDate, CreateUser, Audited, "
                                "CompCode, YearMonth) VALUES (:c, '甲', '乙', :d, 'admin', :a, :co, 0)"),
                 {{QStringLiteral("c"), QString::fromLatin1(cust)},
                  {QStringLiteral("co"), QString::fromLatin1(company)},
                  {QStringLiteral("a"), audited},
                  {QStringLiteral("d"), vars.LoginDate.startOfDay()}});
        return scalar(QStringLiteral("SELECT MAX(RecNo) FROM CM_EditInfo")).toInt();
    }
    // Returns no number, since the tests only count these rows.
    void billChange(const char* cust, int audited) {
        db.query(QStringLiteral("INSERT INTO CM_BillChanges (CustID, OldBillKind, NewBillKind, CreateDate, CreateUser, "
                                "Audited, CompCode, YearMonth) VALUES (:c, '0', '1', :d, 'admin', :a, '00', 0)"),
                 {{QStringLiteral("c"), QString::fromLatin1(cust)},
                  {QStringLiteral("a"), audited},
                  {QStringLiteral("d"), vars.LoginDate.startOfDay()}});
    }

    // Looks for part of a message in everything shown since the last clear, for texts whose
    // remainder depends on the server.
    bool shownContaining(const QString& part) const {
        for (const QString& t : msg.texts())
            if (t.contains(part))
                return true;
        return false;
    }
    // The values are sorted and trimmed, so an expected list must be in sorted order too, and the
    // order of the grid's rows does not matter.
    static QStringList column(ClientDataSet& ds, const char* field) {
        QStringList out;
        const int i = ds.fieldIndex(QString::fromLatin1(field));
        for (int r = 0; r < ds.recordCount(); ++r)
            out << ds.valueAt(r, i).toString().trimmed();
        out.sort();
        return out;
    }
    // Counts the log entries of one function code. Tests compare the number before and after an
    // action.
    int logs(int code) {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM SY_Logs WHERE slFunCode = :c"), {{QStringLiteral("c"), code}})
            .toInt();
    }
    /// The enquiry with the list of one customer (fast search by its number).
    TCM_FilesMngFrm* enquiryOn(const char* cust) {
        // The caller owns the window and wraps it in a unique_ptr.
        auto* w = show(new TCM_FilesMngFrm(*dm, msg));
        w->dxEdit1->setText(QString::fromLatin1(cust));
        w->searchBoxEnter(1);
        return w;
    }
};

// Walks through the pages of one customer. Basic data lists pending and audited orders alike,
// while the bill-kind page keeps to audited ones. Pages without a table have to say so.
TEST_F(CustTasks, TheEnquiryShowsEachOrderKindInItsPageAndSaysWhatIsNotBuilt) {
    const int rec = editInfo("03001001", "00", 0);
    billChange("03001001", 1);
    billChange("03001001", 0); // not yet audited: not in the history
    editInfo("03001002", "00", 1);
    std::unique_ptr<TCM_FilesMngFrm> w(enquiryOn("03001001"));
    ASSERT_EQ(w->cdsDetail->recordCount(), 1);
    // Without a card reader "写卡" is shown but disabled; nothing is added or deleted here.
    EXPECT_TRUE(w->actCopy->isVisible());
    EXPECT_FALSE(w->actCopy->isEnabled());
    EXPECT_FALSE(w->actDel->isEnabled());

    // Basic data: every order of the customer, audited or not.
    w->RzPageControl1->setCurrentIndex(1);
    // Choosing the page is enough to load it here. The pages below are also reloaded through a
    // click on the customer.
    ASSERT_TRUE(w->pageData[1]->isActive());
    EXPECT_EQ(column(*w->pageData[1], "RecNo"), QStringList{QString::number(rec)});
    // The bill-kind tab is hidden but keeps its index; audited orders only.
    EXPECT_FALSE(w->RzPageControl1->isTabVisible(8));
    w->RzPageControl1->setCurrentIndex(8);
    w->dxDBGrid1Click();
    // Two bill changes were stored for this customer, one audited and one not, and only the
    // audited one counts.
    EXPECT_EQ(w->pageData[8]->recordCount(), 1);

    // Kinds whose tables are not in the schema say so instead of "none".
    const std::pair<int, const char*> later[] = {{2, "CM_MeChange"},  {3, "CM_MeCancel"},  {4, "CM_MeReMove"},
                                                 {5, "CM_MeReSetup"}, {6, "CM_Transfers"}, {9, "BK_BanksEdit"}};
    // The expectation follows the schema, so the loop holds both before and after a table is
    // added.
    for (const auto& [page, table] : later) {
        w->RzPageControl1->setCurrentIndex(page);
        w->dxDBGrid1Click();
        EXPECT_EQ(w->pageNotBuilt(page), !schemaHas(table)) << table;
        // The dataset stays closed, so an absent kind cannot be taken for a customer without such
        // orders.
        if (!schemaHas(table))
            EXPECT_FALSE(w->pageData[page]->isActive()) << table;
    }
    // Unpaid charges: not built until the charge subsystem registers its loader.
    w->RzPageControl1->setCurrentIndex(0);
    w->dxDBGrid1Click();
    EXPECT_TRUE(w->pageNotBuilt(0));
    // The notice has to state that it does not mean the customer owes nothing, because an empty
    // page would read that way.
    EXPECT_TRUE(w->pageNotices[0]->text().contains(QStringLiteral("不表示该用户没有欠费")));

    // A double click opens the order read only in its own dialog.
    QString opened, mode;
    onDialogs([&](QDialog& d) {
        // The handler runs for each dialog opened from here on, so the same two variables serve
        // the order dialog and the customer editor.
        opened = d.metaObject()->className();
        mode = d.property("EditMode").toString();
    });
    w->RzPageControl1->setCurrentIndex(1);
    w->historyDblClick(1);
    EXPECT_EQ(opened, QStringLiteral("aq::TCM_EditInfoDlgFrm"));
    EXPECT_EQ(mode, QStringLiteral("Q"));
    // The customer itself is viewed in the customer file editor, read only.
    opened.clear();
    w->dxDBGrid1DblClick();
    EXPECT_EQ(opened, QStringLiteral("aq::TCM_FilesMngDlgFrm"));
    EXPECT_EQ(mode, QStringLiteral("Q"));
    // A kind without an opener says its window is not built.
    if (!custorders::hasOrderOpener(2017)) {
        // Checked only while no opener is registered for 2017. openOrder then returns false and
        // leaves the message.
        ASSERT_FALSE(custorders::openOrder(2017, *dm, msg, w.get(), 1));
        EXPECT_TRUE(msg.sawText(QStringLiteral("该单据的窗口尚未建立。")));
    }
}

// Follows one month's debt from the tables through the loader into the grid: which columns show,
// how the band is captioned and how the total is printed.
TEST_F(CustTasks, TheArrearsPageListsWhatACustomerOwesInItsBands) {
    // These settings decide the columns. The first extra charge is on and has a name, the second
    // is off, and the sanitation fee has its own list.
    setParams(QStringLiteral("WSToll = 1, aToll1 = 1, aName1 = '水资源费', aToll2 = 0, wPriceScale = 2, wTotalScale = 2"));
    // Use 112 - 100 = 12; water 12 x 2.5 = 30, extra charge 12 x 0.2 = 2.4, total 32.4.
    db.query(QStringLiteral("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, AreaBook, FullName, LastTon, "
                            "ThisTon, CountTon, WRCode, WRTon, WRPrice, WRTotail, ARTon1, ARPrice1, ARTotail1, SumTotail, "
                            "Recorded, Novel, Audited, Charged, Banked) VALUES (202602, '0300100101', '03001001', '00', "
                            "'03-001', '陈秀英', 100, 112, 12, 'W1', 12, 2.5, 30, 12, 0.2, 2.4, 32.4, 1, 1, 1, 0, 0)"));
    // The sanitation fee, 12 x 0.5 = 6, is a separate row and not part of the 32.4 above.
    db.query(QStringLiteral("INSERT INTO CH_WSTotail (CustID, MeterNo, YearMonth, CustName, CompCode, AreaBook, WSTon1, "
                            "WSPrice1, WSTotail1, WSPrice2, WSTotail2, WSTotail, Audited, Charged) VALUES ('03001001', "
                            "'0300100101', 202602, '陈秀英', '00', '03-001', 12, 0.5, 6, 0, 0, 6, 1, 0)"));
    // The program's loader of the page.
    TCM_FilesMngFrm::setUnpaidLoader(loadEnquiryUnpaid);
    std::unique_ptr<TCM_FilesMngFrm> w(enquiryOn("03001001"));
    w->RzPageControl1->setCurrentIndex(0);
    w->dxDBGrid1Click();
    ASSERT_FALSE(w->pageNotBuilt(0));
    DBGrid* water = w->pageGrids[0];
    ASSERT_EQ(w->pageData[0]->recordCount(), 1);
    // A column can be marked visible and still not be seen because its band is hidden, so both are
    // checked. A grid without bands skips the second test, and a missing field counts as not
    // shown.
    const auto shown = [](DBGrid* g, const char* field) {
        const int c = g->columnByField(QString::fromLatin1(field));
        return c >= 0 && g->column(c).visible && (g->bandCount() == 0 || g->band(g->column(c).band).visible);
    };
    for (const char* f : {"YearMonth", "MeterNo", "ThisTon", "CountTon", "WRPrice", "WRTotail", "SumTotail", "ARTotail1"})
        EXPECT_TRUE(shown(water, f)) << f;
    EXPECT_FALSE(shown(water, "ARTotail2")) << "the second extra charge is not collected";
    EXPECT_EQ(water->band(water->column(water->columnByField(QStringLiteral("ARTotail1"))).band).caption,
              QStringLiteral("水资源费"));
    // Read through the model as the grid displays it, so the two decimals are part of the check:
    // 32.4 must appear as 32.40.
    const QModelIndex total =
        water->model()->indexForDatasetRow(0, water->columnByField(QStringLiteral("SumTotail")));
    EXPECT_EQ(total.data(Qt::DisplayRole).toString(), QStringLiteral("32.40"));
    ASSERT_TRUE(w->cdsWSDetail->isActive());
    EXPECT_EQ(w->cdsWSDetail->recordCount(), 1);
    EXPECT_TRUE(shown(w->wsGrid, "WSTotail"));
    // The loader is static and would outlive this window. The enquiry test expects the page to be
    // not built, so it has to be taken out again.
    TCM_FilesMngFrm::setUnpaidLoader({});
}

// Refusals come first, while the dataset is still closed, so that a query sent in spite of them
// would show up as an open one.
TEST_F(CustTasks, TheSearchesFindByEachBoxAndRefuseAShortNumberBeforeAnyQuery) {
    std::unique_ptr<TCM_FilesMngFrm> w(show(new TCM_FilesMngFrm(*dm, msg)));
    // "0300" has four characters and falls one short of this minimum.
    vars.CustIDLen = 5;
    w->dxEdit1->setText(QStringLiteral("0300"));
    w->searchBoxEnter(1);
    EXPECT_TRUE(msg.sawText(QStringLiteral("用户编号长度不能小于5位，请重新输入!")));
    EXPECT_FALSE(w->cdsDetail->isActive());
    w->dxEdit1->clear();
    w->searchBoxEnter(4);
    // Each box has its own wording for missing input; box 4 asks for the tax number.
    EXPECT_TRUE(msg.sawText(QStringLiteral("请输入增值税号!")));

    // box is the number passed to searchBoxEnter and starts at 1. found must be sorted, as column
    // returns it.
    struct Case {
        int box;
        const char* text;
        QStringList found;
    };
    // The boxes match on parts of a value: 秀英 is the end of a name, 解放 the start of an address,
    // and 0300100 fits both customers of the book.
    const Case cases[] = {{1, "0300100", {QStringLiteral("03001001"), QStringLiteral("03001002")}},
                          {2, "秀英", {QStringLiteral("03001001")}},
                          {3, "解放", {QStringLiteral("03001002")}},
                          {4, "VAT-7", {QStringLiteral("03001001")}},
                          {5, "62220", {QStringLiteral("03001001")}}};
    // Must stay in the order of the box numbers, since a case picks its box by number less one.
    const QList<QLineEdit*> boxes = {w->dxEdit1, w->dxEdit2, w->dxEdit3, w->dxEdit4, w->dxEdit5};
    for (const Case& c : cases) {
        // Clears what the previous case typed, so that only the box under test holds text.
        for (QLineEdit* b : boxes)
            b->clear();
        boxes[c.box - 1]->setText(QString::fromUtf8(c.text));
        w->searchBoxEnter(c.box);
        EXPECT_EQ(column(*w->cdsDetail, "CustID"), c.found) << c.box;
    }

    // The advanced query by phone, within the session company.
    for (QLineEdit* b : boxes)
        b->clear();
    w->beforeDialog = [](QDialog&) {};
    onDialogs([](QDialog& d) {
        // The cast is right because the advanced query opens no dialog but TCustDlgFrm here. Box
        // and edit number 5 belong together and stand for the phone.
        auto& form = static_cast<TCustDlgFrm&>(d);
        form.CheckBox[5]->setChecked(true);
        form.Edit[5]->setText(QStringLiteral("1380000000"));
        form.accept();
    });
    w->actQueryExecute();
    // 1380000000 is the common beginning of both phones, 13800000001 and 13800000002.
    EXPECT_EQ(column(*w->cdsDetail, "CustID"), (QStringList{QStringLiteral("03001001"), QStringLiteral("03001002")}));

    // A branch operator's fast search keeps to its company.
    CommonVar zv;
    zv.AppPath = vars.AppPath;
    zv.LoginDate = vars.LoginDate;
    ScriptedMessageSeam zmsg;
    // The right must be in the table before zhang logs in and opens the enquiry.
    db.query(QStringLiteral("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('rd', 2009)"));
    auto zhang = loginZhang(zv, zmsg);
    ASSERT_TRUE(zhang);
    std::unique_ptr<TCM_FilesMngFrm> z(test::showSettled(new TCM_FilesMngFrm(*zhang, zmsg)));
    z->dxEdit3->setText(QStringLiteral("街"));
    z->searchBoxEnter(3);
    // 街 occurs in 解放街5号 of company 00 and in 东街1号 of company 01. Only the latter may come back.
    EXPECT_EQ(column(*z->cdsDetail, "CustID"), QStringList{QStringLiteral("01001")});
}

// Fills one book beyond the packet size and then compares the node's limited list with the search,
// which fetches everything.
TEST_F(CustTasks, ABookNodeListsAtMostAThousandLiveCustomersAndTheBinsFilterByArea) {
    // The numbers run from 03900000 to 03901002, clear of the customers added by SetUp. With those
    // two the book holds 1005 live customers.
    for (int i = 0; i < 1003; ++i)
        db.query(QStringLiteral("INSERT INTO CM_Files (CustID, AreaBook, FullName, BillKind, CompCode, Advance, "
                                "Enabled, DelFlag) VALUES (:c, '03-001', 'x', 0, '00', 0, 0, 0)"),
                 {{QStringLiteral("c"), QStringLiteral("039%1").arg(i, 5, 10, QLatin1Char('0'))}});
    // One customer for each bin: the first with DelFlag set, the second with Enabled set. Neither
    // counts as live.
    addCustomer("03001090", "03-001", "00", "回收", "x", "", "", "", 1, 0);
    addCustomer("03001091", "03-001", "00", "销户", "x", "", "", "", 0, 1);
    std::unique_ptr<TCM_FilesMngFrm> w(show(new TCM_FilesMngFrm(*dm, msg)));
    ASSERT_TRUE(w->selectNode(2, QStringLiteral("03-001")));
    EXPECT_EQ(w->cdsDetail->recordCount(), 1000);
    // The rest has not been dropped; the dataset knows that more rows are waiting.
    EXPECT_TRUE(w->cdsDetail->hasMorePackets());
    // The bins name their area (the customers' own sub-area is another code).
    ASSERT_TRUE(w->selectNode(3, QStringLiteral("03")));
    EXPECT_EQ(column(*w->cdsDetail, "CustID"), QStringList{QStringLiteral("03001090")});
    ASSERT_TRUE(w->selectNode(4, QStringLiteral("03")));
    EXPECT_EQ(column(*w->cdsDetail, "CustID"), QStringList{QStringLiteral("03001091")});
    // The fast search has no limit.
    w->dxEdit2->setText(QStringLiteral("x"));
    w->searchBoxEnter(2);
    // Only the bulk rows are named x. The two bin customers have x as their address, which this
    // box does not search.
    EXPECT_EQ(w->cdsDetail->recordCount(), 1003);
}

// Goes through the list's life: the timer, a re-read with a new order, opening a task, a delete
// without effect, and the view of a branch.
TEST_F(CustTasks, TheToDoListRereadsKeepsTheRowAndShowsABranchOnlyItsCompanies) {
    editInfo("03001001", "00", 0);
    editInfo("01001", "01", 0);
    std::unique_ptr<TSY_AuditDetailFrm> w(show(new TSY_AuditDetailFrm(*dm, msg)));
    // The interval is in milliseconds, so the list is read again every three seconds.
    EXPECT_EQ(w->Timer1->interval(), 3000);
    EXPECT_TRUE(w->Timer1->isActive());
    // The head company's session sees the orders of both 00 and 01.
    ASSERT_EQ(w->cdsDetail->recordCount(), 2);
    w->cdsDetail->setRecNo(2);
    // The customer is remembered instead of the row number, because a re-read may put the new
    // order above the current one.
    const QString current = w->cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed();
    // A new pending order appears at the next re-read; the cursor stays on its task.
    const int added = editInfo("03001002", "00", 0);
    // Called directly, so the test need not wait for the timer.
    ASSERT_TRUE(w->reread());
    EXPECT_EQ(w->cdsDetail->recordCount(), 3);
    EXPECT_EQ(w->cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed(), current);
    // Opening a task runs the action of its function code.
    ASSERT_TRUE(w->cdsDetail->locate(QStringLiteral("RecNo"), {added}));
    int ran = 0;
    // Stands in for the main window's action dispatch and records just the code. 2011 is the
    // basic-data order, the kind just added.
    w->execActionByTag = [&ran](int code) { ran = code; };
    w->dxDBGrid1DblClick();
    EXPECT_EQ(ran, 2011);
    // Deleting deletes nothing.
    w->actDelExecute();
    // Still the three orders raised above.
    EXPECT_EQ(count("SELECT COUNT(*) FROM CM_EditInfo WHERE Audited = 0"), 3);

    // The branch operator sees its own company's tasks only.
    CommonVar zv;
    zv.AppPath = vars.AppPath;
    zv.LoginDate = vars.LoginDate;
    ScriptedMessageSeam zmsg;
    // The extra code gives zhang the right to the to-do list, which this session would not
    // otherwise be assumed to have.
    auto zhang = loginZhang(zv, zmsg, {1015}); // 待办事宜
    ASSERT_TRUE(zhang);
    std::unique_ptr<TSY_AuditDetailFrm> z(test::showSettled(new TSY_AuditDetailFrm(*zhang, zmsg)));
    EXPECT_EQ(column(*z->cdsDetail, "CustID"), QStringList{QStringLiteral("01001")});
}

// Calls the procedures directly, without a window. Well-formed arguments must be answered even
// where the order tables are absent, and broken ones must raise a ServerError.
TEST_F(CustTasks, FieldWorkListsAnswerWhatIsBuiltAndRefuseBadArguments) {
    auto& c = dm->connection();
    // First day, last day, kind and company. Kind 0 asks for all kinds.
    const QVariantList range{QStringLiteral("2026-03-01"), QStringLiteral("2026-03-31"), 0, QStringLiteral("00")};
    EXPECT_NO_THROW(c.callProcedure(QStringLiteral("spCM_GetAuditDetail"), range));
    EXPECT_NO_THROW(c.callProcedure(QStringLiteral("spCM_GetWriteDetail"), range));
    // Another company than the session's, a kind out of range, a bad date.
    EXPECT_THROW(c.callProcedure(QStringLiteral("spCM_GetAuditDetail"),
                                 {QStringLiteral("2026-03-01"), QStringLiteral("2026-03-31"), 4, QStringLiteral("00")}),
                 ServerError);
    // Month 13 does not exist, so the date text is refused instead of being read as some other
    // day.
    EXPECT_THROW(c.callProcedure(QStringLiteral("spCM_GetWriteDetail"),
                                 {QStringLiteral("2026-13-01"), QStringLiteral("2026-03-31"), 0, QStringLiteral("00")}),
                 ServerError);
    // The leading 2 asks for meter changes, and the last argument is the state, 0 for all. The
    // return value is 1 while the table is absent and 0 once it is there.
    const CallResult tasks = c.callProcedure(
        QStringLiteral("CM_GetTaskList"),
        {2, QStringLiteral("2026-03-01"), QStringLiteral("2026-03-31"), QStringLiteral("00"), 0});
    EXPECT_EQ(tasks.returnValue.toInt(), schemaHas("CM_MeChange") ? 0 : 1);

    // The write-back refuses empty and broken numbers by their captions,
    // whatever the order; an unknown kind is refused.
    const auto send = [&c](QVariant thisTon, QVariant fee, const QString& type = QStringLiteral("拆表")) {
        try {
            c.callProcedure(QStringLiteral("spCM_SetWriteDetail"),
                            {999999, type, thisTon, 0, 0, 0, 0, fee, QStringLiteral("2026-03-02"),
                             QStringLiteral("admin"), QStringLiteral("it's")});
            return QString();
        } catch (const ServerError& e) {
            return e.message();
        }
    };
    // The order does not exist either, yet the reading is what gets refused, so the values are
    // checked before the order is looked up.
    EXPECT_TRUE(send(QVariant(), 0).contains(QStringLiteral("底度(+)不能为空"))) << send(QVariant(), 0).toStdString();
    EXPECT_TRUE(send(QStringLiteral("12'3"), 0).contains(QStringLiteral("不是整数")));
    // Three decimals are too many for an amount of money, and the message names the fee by its
    // caption.
    EXPECT_TRUE(send(5, QStringLiteral("1.234")).contains(QStringLiteral("拆装费")));
    // A re-installation is not among the kinds that are written back.
    EXPECT_FALSE(send(5, 0, QStringLiteral("复装")).isEmpty());
    // All the values are valid this time, so the call gets as far as the order: not found where
    // the table exists, not yet built where it does not.
    const QString missing = send(5, QStringLiteral("12.50"));
    EXPECT_TRUE(missing.contains(schemaHas("CM_MeReMove") ? QStringLiteral("没有找到") : QStringLiteral("尚未建立")))
        << missing.toStdString();
    EXPECT_MONEY_INVARIANTS(db.testDb());
}

// A list as spCM_GetAuditDetail answers it, of the three kinds.
DataPacket auditRows() {
    // Builds a field from name and type alone; the other attributes keep their defaults.
    const auto f = [](const char* n, FieldType t) {
        FieldDef d;
        d.name = QString::fromLatin1(n);
        d.type = t;
        return d;
    };
    DataPacket p;
    p.fields = {f("RecNo", FieldType::Integer), f("sType", FieldType::String), f("MeterNo", FieldType::String)};
    // The first three rows share the number 990001, since numbers are unique only within a kind.
    // Auditing by number without looking at sType would hit the wrong order.
    p.rows = {Row{990001, QStringLiteral("拆表"), QStringLiteral("M1")},
              Row{990001, QStringLiteral("换表"), QStringLiteral("M2")},
              Row{990001, QStringLiteral("复装"), QStringLiteral("M3")},
              Row{990002, QStringLiteral("换表"), QStringLiteral("M4")}};
    return p;
}

// Checks the empty case first and then the routing. The orders do not exist, so every ticked row
// ends in a refusal that can be matched to its meter.
TEST_F(CustTasks, TheBatchAuditSendsEachTickedRowToItsKindAndReportsRefusalsPerRow) {
    std::unique_ptr<TCM_AuditDetailDlgFrm> w(show(new TCM_AuditDetailDlgFrm(*dm, msg)));
    EXPECT_EQ(w->dxDateEdit1->date(), vars.LoginDate);
    EXPECT_EQ(w->choice(), 0);
    // The query opens the dataset, without which there would be no list to tick or replace.
    w->btnQuery->click();
    EXPECT_EQ(w->cdsDetail->isActive(), true);
    // Nothing ticked: told, nothing sent.
    w->actAuditExecute();
    EXPECT_TRUE(msg.sawText(QStringLiteral("请在要审核的单据前打勾!")));
    // The count of three below must not include the hint about ticking.
    msg.clear();

    // Three ticked orders of three kinds that no server holds: each goes to
    // its own kind's procedure, each refusal is told, nothing is logged.
    w->cdsDetail->close();
    // The packet brings no Selected column; the tick set below goes into one the window's dataset
    // provides itself.
    w->cdsDetail->openFromPacket(auditRows());
    // The first three ticked; the fourth, of the same number as the others, not.
    for (int r = 0; r < 3; ++r)
        w->cdsDetail->setValueAt(r, w->cdsDetail->fieldIndex(QStringLiteral("Selected")), true);
    // The audit codes of removal, change and re-installation are added up, so a log entry under
    // any of them changes the sum.
    const int logsBefore = logs(2015004) + logs(2016004) + logs(2017004);
    w->actAuditExecute();
    // One message for each ticked row. A fourth would mean the unticked row had been sent, and
    // fewer that the batch stopped at the first refusal.
    ASSERT_EQ(msg.texts().size(), 3) << msg.texts().join(u'|').toStdString();
    // Both lists follow the order of the rows, as the messages do.
    const char* const procs[] = {"spCM_MeReMove", "spCM_MeChange", "spCM_MeReSetup"};
    const char* const meters[] = {"[M1]", "[M2]", "[M3]"};
    for (int i = 0; i < 3; ++i) {
        const QString t = msg.texts()[i];
        EXPECT_TRUE(t.contains(QString::fromLatin1(meters[i]))) << t.toStdString();
        // Where the procedure is not registered, the message carries its name and proves the
        // routing. Otherwise the refusal has other wording, and only the meter is checked.
        if (t.contains(QStringLiteral("unknown procedure")))
            EXPECT_TRUE(t.contains(QString::fromLatin1(procs[i]))) << t.toStdString();
    }
    EXPECT_EQ(logs(2015004) + logs(2016004) + logs(2017004), logsBefore);
    // A kind the window does not know gets 0 and so no audit right.
    EXPECT_EQ(TCM_AuditDetailDlgFrm::auditRight(QStringLiteral("其他")), 0);
}

// Takes one row through three refusals, by an edit with no reading, by a typed reading and by the
// button. Each time the cursor must stay and the typed value must survive.
TEST_F(CustTasks, AWriteBackRefusalShowsTheMessageAndKeepsTheRowAsTyped) {
    std::unique_ptr<TCM_WriteDetailDlgFrm> w(show(new TCM_WriteDetailDlgFrm(*dm, msg)));
    // Opens the dataset in the usual way before its rows are replaced by the hand-made ones.
    w->btnQuery->click();
    ASSERT_TRUE(w->cdsDetail->isActive());
    // Two rows awaiting their readings (numbers no table holds).
    const auto f = [](const char* n, FieldType t) {
        FieldDef d;
        d.name = QString::fromLatin1(n);
        d.type = t;
        return d;
    };
    DataPacket p;
    // The values in each row below follow this order of fields. aThisTon and Totail are left null,
    // as for an order whose reading has not come in.
    p.fields = {f("RecNo", FieldType::Integer),  f("sType", FieldType::String),   f("MeterNo", FieldType::String),
                f("aLastTon", FieldType::Integer), f("aThisTon", FieldType::Integer), f("aAddTon", FieldType::Integer),
                f("aMinusLastTon", FieldType::Integer), f("aMinusThisTon", FieldType::Integer),
                f("IniTon", FieldType::Integer), f("IniTon2", FieldType::Integer), f("Totail", FieldType::Decimal),
                f("sDate", FieldType::Date),      f("UserCode", FieldType::String), f("sDesc", FieldType::String)};
    p.rows = {Row{990001, QStringLiteral("拆表"), QStringLiteral("M1"), 10, QVariant(), 0, 0, 0, 0, 0, QVariant(),
                  QDate(2026, 3, 2), QStringLiteral("admin"), QString()},
              Row{990002, QStringLiteral("换表"), QStringLiteral("M2"), 10, QVariant(), 0, 0, 0, 0, 0, QVariant(),
                  QDate(2026, 3, 2), QStringLiteral("admin"), QString()}};
    w->cdsDetail->close();
    w->cdsDetail->openFromPacket(p);
    w->cdsDetail->first();

    // An empty reading is sent as nothing and refused by its caption.
    w->cellEdited();
    EXPECT_TRUE(shownContaining(QStringLiteral("底度(+)不能为空"))) << msg.texts().join(u'|').toStdString();
    // The cursor moves on only after a row has been accepted.
    EXPECT_EQ(w->cdsDetail->recNo(), 1);
    msg.clear();

    // A typed reading the server refuses (no such order) stays as typed.
    const int at = w->cdsDetail->fieldIndex(QStringLiteral("aThisTon"));
    w->cdsDetail->setValueAt(0, at, 57);
    // The sending is deferred to the event loop, so without this call no message would have
    // arrived yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(msg.texts().size(), 1) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(w->cdsDetail->recNo(), 1);
    // A refused value is not rolled back, so the operator can correct it in place.
    EXPECT_EQ(w->cdsDetail->valueAt(0, at).toInt(), 57);

    // The edit panel shows the current row; "下一笔" sends what it holds.
    msg.clear();
    EXPECT_EQ(w->editBoxes.value(QStringLiteral("aThisTon"))->text(), QStringLiteral("57"));
    // Typed into the panel only; the button has to carry it into the row before it sends.
    w->editBoxes.value(QStringLiteral("aAddTon"))->setText(QStringLiteral("3"));
    w->ActSaveNextExecute();
    EXPECT_EQ(msg.texts().size(), 1) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(w->cdsDetail->recNo(), 1);
    // The row takes the panel's value although the server refused it, just as it kept the 57.
    EXPECT_EQ(w->cdsDetail->valueAt(0, w->cdsDetail->fieldIndex(QStringLiteral("aAddTon"))).toInt(), 3);
    w->cdsDetail->next();
    // The second row has no reading, and the panel must not go on showing the 57 of the first.
    EXPECT_TRUE(w->editBoxes.value(QStringLiteral("aThisTon"))->text().isEmpty());
    EXPECT_MONEY_INVARIANTS(db.testDb());
}

// ---- over the field-work order tables (they come with the meter change,
// removal and re-installation orders; until then these tests skip)

class FieldWorkOrders : public CustTasks {
protected:
    // The check runs before the base set-up, so nothing is seeded for a test that cannot run.
    void SetUp() override {
        if (!schemaHas("CM_MeReMove") || !schemaHas("CM_MeChange") || !schemaHas("CM_MeReSetup"))
            GTEST_SKIP() << "the field-work order tables are not in the schema yet";
        CustTasks::SetUp();
    }
    // Stores an order in any of the three tables and returns its number. The tables count
    // separately, so a removal and a change may have the same number.
    int order(const char* table, const char* cust, const char* meter, const char* company, int audited,
              const QDate& created) {
        // Each kind's own columns that its editor requires.
        static const QHash<QString, std::pair<QString, QString>> own = {
            {QStringLiteral("CM_MeReMove"),
             {QStringLiteral(", aLastTon, RemoveUser, RemoveReason"), QStringLiteral(", 100, 'admin', '欠费拆表'")}},
            {QStringLiteral("CM_MeChange"),
             {QStringLiteral(", aLastTon, NewCaliber, ChangeReason"), QStringLiteral(", 100, 'DN15', '定期校表'")}},
            {QStringLiteral("CM_MeReSetup"), {QStringLiteral(", IsNew"), QStringLiteral(", 1")}}};
        // A table that is not in the map gives two empty strings, and the statement then has the
        // common columns only.
        const auto extra = own.value(QString::fromLatin1(table));
        // %2 and %3 must list matching columns and values. Both begin with a comma so that they
        // can follow the common ones directly.
        db.query(QStringLiteral("INSERT INTO %1 (CustID, MeterNo, CustName, CustAddr, CustPhone, CaliberCode, ProductNo, "
                                "Supplier, Location, CreateDate, CreateUser, Audited, CompCode%2) "
                                "VALUES (:c, :m, '陈秀英', '胜利路17号', '138', 'DN15', 'P-1', 'S1', '院内', :d, 'admin', "
                                ":a, :co%3)")
                     .arg(QString::fromLatin1(table), extra.first, extra.second),
                 {{QStringLiteral("c"), QString::fromLatin1(cust)},
                  {QStringLiteral("m"), QString::fromLatin1(meter)},
                  {QStringLiteral("co"), QString::fromLatin1(company)},
                  {QStringLiteral("a"), audited},
                  {QStringLiteral("d"), created.startOfDay()}});
        return scalar(QStringLiteral("SELECT MAX(RecNo) FROM %1").arg(QString::fromLatin1(table))).toInt();
    }
};

// Six orders are stored, and each list has to leave out the ones that are audited, belong to
// another company or lie outside the days.
TEST_F(FieldWorkOrders, TheListsShowTheUnauditedOrdersAndTheWriteBackReachesTheOrder) {
    const QDate day = vars.LoginDate;
    const int removal = order("CM_MeReMove", "03001001", "0300100101", "00", 0, day);
    const int change = order("CM_MeChange", "03001001", "0300100102", "00", 0, day);
    order("CM_MeReSetup", "03001002", "0300100201", "00", 0, day);
    const int doneChange = order("CM_MeChange", "03001002", "0300100202", "00", 1, day);
    order("CM_MeReMove", "01001", "0100101", "01", 0, day);           // another company
    order("CM_MeReMove", "03001002", "0300100203", "00", 0, day.addDays(40)); // outside the days
    auto& c = dm->connection();
    // Turns each row into kind and number, such as 换表:7, and sorts them, so the lists can be
    // compared whatever order the server uses.
    const auto types = [&c](const char* proc, int kind, const char* from = "2026-03-01") {
        const CallResult r = c.callProcedure(QString::fromLatin1(proc), {QString::fromLatin1(from),
                                                                         QStringLiteral("2026-03-31"), kind,
                                                                         QStringLiteral("00")});
        QStringList out;
        for (const Row& row : r.data.rows)
            out << row.value(1).toString() + u':' + row.value(0).toString();
        out.sort();
        return out;
    };
    // Of the six orders the audited change, the one of company 01 and the one 40 days later drop
    // out.
    EXPECT_EQ(types("spCM_GetAuditDetail", 0).size(), 3);
    EXPECT_EQ(types("spCM_GetAuditDetail", 2), QStringList{QStringLiteral("换表:%1").arg(change)});
    EXPECT_TRUE(types("spCM_GetAuditDetail", 0, "2026-04-01").isEmpty()); // start after end
    // The re-installation is missing here although the audit list has it, since there is no
    // write-back for that kind.
    EXPECT_EQ(types("spCM_GetWriteDetail", 0),
              (QStringList{QStringLiteral("拆表:%1").arg(removal), QStringLiteral("换表:%1").arg(change)}));

    // Task lists by state: all, not done, done.
    const auto tasks = [&c](int state) {
        return c.callProcedure(QStringLiteral("CM_GetTaskList"), {2, QStringLiteral("2026-03-01"),
                                                                  QStringLiteral("2026-03-31"), QStringLiteral("00"), state})
            .data.rows.size();
    };
    // The two changes within the days are one open and one audited order, so the states give 2, 1
    // and 1.
    EXPECT_EQ(tasks(0), 2);
    EXPECT_EQ(tasks(1), 1);
    EXPECT_EQ(tasks(2), 1);

    // The write-back stores what the crew noted in the order, texts as typed.
    c.callProcedure(QStringLiteral("spCM_SetWriteDetail"),
                    {removal, QStringLiteral("拆表"), QStringLiteral("120"), 0, 5, 0, 0, QStringLiteral("35.50"),
                     QStringLiteral("2026-03-03"), QStringLiteral("admin"), QStringLiteral("it's")});
    // The fields that were sent with a value other than 0: reading 120, addition 5, fee, worker
    // and note.
    const auto row = db.query(QStringLiteral("SELECT aThisTon, aAddTon, RemovTotail, RemoveUser, rmDesc FROM CM_MeReMove "
                                             "WHERE RecNo = :r"),
                              {{QStringLiteral("r"), removal}});
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row[0].value(0).toInt(), 120);
    EXPECT_EQ(row[0].value(1).toInt(), 5);
    // Compared as decimals, so it does not matter how many places the column prints.
    EXPECT_EQ(Decimal::fromString(row[0].value(2).toString()), Decimal::fromString(QStringLiteral("35.50")));
    EXPECT_EQ(row[0].value(3).toString().trimmed(), QStringLiteral("admin"));
    // The apostrophe must come back unchanged, which it would not if the note were pasted into the
    // SQL text.
    EXPECT_EQ(row[0].value(4).toString(), QStringLiteral("it's"));
    // An audited order is not written back; an unknown worker is refused.
    EXPECT_THROW(c.callProcedure(QStringLiteral("spCM_SetWriteDetail"),
                                 {doneChange, QStringLiteral("换表"), 1, 0, 0, 0, 0, 0, QString(), QString(), QString()}),
                 ServerError);
    // This change is still unaudited, so the refusal cannot come from the rule tested just before.
    EXPECT_THROW(c.callProcedure(QStringLiteral("spCM_SetWriteDetail"),
                                 {change, QStringLiteral("换表"), 1, 0, 0, 0, 0, 0, QString(), QStringLiteral("nobody"),
                                  QString()}),
                 ServerError);
    EXPECT_MONEY_INVARIANTS(db.testDb());
}

// The counterpart of the refusal test: here the orders exist, so an accepted row is stored and the
// cursor goes on to the next.
TEST_F(FieldWorkOrders, EditingACellSendsTheRowAndMovesOnAndConfirmSendsEveryRow) {
    const int removal = order("CM_MeReMove", "03001001", "0300100101", "00", 0, vars.LoginDate);
    const int change = order("CM_MeChange", "03001001", "0300100102", "00", 0, vars.LoginDate.addDays(1));
    TCM_WriteDetailDlgFrm w(*dm, msg);
    show(&w);
    // The second order is dated one day after the login day, so the range has to reach past it.
    w.dxDateEdit2->setDate(vars.LoginDate.addDays(3));
    w.btnQuery->click();
    ASSERT_EQ(w.cdsDetail->recordCount(), 2);
    w.cdsDetail->first();
    const int at = w.cdsDetail->fieldIndex(QStringLiteral("aThisTon"));
    w.cdsDetail->setValueAt(0, at, 130);
    // Sending and moving on happen in the event loop, not inside setValueAt.
    QCoreApplication::processEvents();
    EXPECT_TRUE(msg.texts().isEmpty()) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(w.cdsDetail->recNo(), 2);
    // Read from the table and not from the grid, to show that the value arrived in the first row's
    // order.
    EXPECT_EQ(scalar(QStringLiteral("SELECT aThisTon FROM CM_MeReMove WHERE RecNo = :r"), {{QStringLiteral("r"), removal}})
                  .toInt(),
              130);
    // "下一笔" on the last row sends what the panel holds and stays there.
    w.editBoxes.value(QStringLiteral("aThisTon"))->setText(QStringLiteral("140"));
    w.ActSaveNextExecute();
    // There is no row after this one, so the cursor stays even though the row was accepted.
    EXPECT_EQ(w.cdsDetail->recNo(), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT aThisTon FROM CM_MeChange WHERE RecNo = :r"), {{QStringLiteral("r"), change}})
                  .toInt(),
              140);
    w.confirm();
    EXPECT_TRUE(msg.sawText(QStringLiteral("保存拆装回录数据完成。")));
    // The dialog closes as accepted only after all the rows have gone through.
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_MONEY_INVARIANTS(db.testDb());
}

// Two of three rows are ticked and printed to a PDF, and the text read back from it shows which
// rows went to the printer.
TEST_F(CustTasks, ATaskListPrintsItsTickedRows) {
    TCM_ChangeDetailDlgFrm w(*dm, msg);
    show(&w);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("换表任务清单"));
    w.btnQuery->click();
    const bool built = schemaHas("CM_MeChange");
    // The notice belongs to the case without a table, so it must be visible exactly when the table
    // is absent.
    EXPECT_EQ(w.lblNotice->isVisibleTo(&w), !built);
    // The rows as the list brings them (injected while the table is not in the schema).
    const auto f = [](const char* n, FieldType t) {
        FieldDef d;
        d.name = QString::fromLatin1(n);
        d.type = t;
        return d;
    };
    DataPacket p;
    p.fields = {f("RecNo", FieldType::Integer), f("MeterNo", FieldType::String), f("CustName", FieldType::String),
                f("ChangeReason", FieldType::String)};
    p.rows = {Row{1, QStringLiteral("M-ONE"), QStringLiteral("陈秀英"), QStringLiteral("定期校表")},
              Row{2, QStringLiteral("M-TWO"), QStringLiteral("王建国"), QStringLiteral("故障检修")},
              Row{3, QStringLiteral("M-SKIP"), QStringLiteral("清源茶楼"), QStringLiteral("水表扩容")}};
    w.cdsDetail->close();
    w.cdsDetail->openFromPacket(p);
    const QString pdf = dir.filePath(QStringLiteral("tasks.pdf"));
    // Replaces the module's printer with one that writes to the file, so printing needs no device.
    dm->reportPrinter = std::make_shared<report::QtReportPrinter>(pdf);
    // The report form has to be stored before the print action looks for it.
    ASSERT_TRUE(NewReports(*dm, QStringLiteral("00"), QStringLiteral("CM_ChangeDetailDlgFrm"), QStringLiteral("换表任务单"),
                           true, false, false, false));
    const int tick = w.cdsDetail->fieldIndex(QStringLiteral("Selected"));
    w.cdsDetail->setValueAt(0, tick, true);
    w.cdsDetail->setValueAt(1, tick, true);
    w.actPrint->trigger();
    // Takes the first page only, which is enough for two rows.
    const QString text = report::test::pdfPageTexts(pdf).value(0).join(u'\n');
    EXPECT_TRUE(text.contains(QStringLiteral("M-ONE"))) << text.toStdString() << msg.texts().join(u'|').toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("M-TWO")));
    EXPECT_FALSE(text.contains(QStringLiteral("M-SKIP")));
    // Leaving out the unticked row applies to the printing alone; the list is complete again
    // afterwards.
    EXPECT_EQ(w.cdsDetail->recordCount(), 3);
}

// The timer repeats the read every three seconds, so without this rule a lasting failure would
// bring up a message each time.
TEST_F(CustTasks, AFailingRereadOfTheToDoListIsToldOnce) {
    std::unique_ptr<TSY_AuditDetailFrm> w(show(new TSY_AuditDetailFrm(*dm, msg)));
    ASSERT_EQ(w->failuresShown(), 0);
    // The list also reads the bill changes, so every re-read fails once their table is gone. The
    // window is opened before that and starts with no failure counted.
    db.execDirect(QStringLiteral("DROP TABLE CM_BillChanges"));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(w->reread());
    // Three failed reads in a row count as one message, while each still returns false to its
    // caller.
    EXPECT_EQ(w->failuresShown(), 1);
}

} // namespace
