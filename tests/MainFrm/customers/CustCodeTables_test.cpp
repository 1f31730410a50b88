// The code tables of the customer files against the in-process server on
// both backends: codes proposed by the server, deletion refused while
// customers or meters use a code (by the window and by the server), a new
// book in the operator's tree file for the pickers, a branch operator kept
// to its companies, and the multi-select dialogs.

#include "CustFilesFixture.h"
#include "../WindowTestSupport.h"
#include "MainFrm/customers/CM_AreaDlgFrm.h"
#include "MainFrm/customers/CM_AreaFrm.h"
#include "MainFrm/customers/CM_BooksDlgFrm.h"
#include "MainFrm/customers/CM_BooksFrm.h"
#include "MainFrm/customers/CM_CaliberDlgFrm.h"
#include "MainFrm/customers/CM_SelectStateDlgFrm.h"
#include "MainFrm/customers/CM_SubAreaDlgFrm.h"
#include "MainFrm/customers/CustFileWindows.h"
#include "MainFrm/MainFrm.h"
#include "platform/appserver/ServerError.h"
#include "platform/appserver/schema/DemoData.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSqlQuery>

#include <QLineEdit>

using namespace aq;
using test::CustFiles;

namespace {

// Adds the steps shared by the tests below: a customer that puts codes into use, access to a
// dialog's fields, and a deletion that goes past the windows straight to the server.
class CodeTables : public CustFiles {
protected:
    // One row puts an area, a book and the sub-area 01 into use together. The customer number is
    // fixed, so a second call in the same test would repeat it.
    void addCustomerIn(const char* book) {
        db.query(QStringLiteral("INSERT INTO CM_Files (CustID, FullName, CompCode, AreaBook, SubArea) "
                                "VALUES ('03001001', '甲', '00', :b, '01')"),
                 {{QStringLiteral("b"), QString::fromLatin1(book)}});
    }
    // Finds the field by its object name. The result is null when the dialog has no such child,
    // and callers use it unchecked, so the name must match exactly.
    QLineEdit* edit(QWidget* dlg, const char* name) { return dlg->findChild<QLineEdit*>(QString::fromLatin1(name)); }
    /// Deletes the rows of a statement whose field holds the value through an apply; the server's refusal.
    QString deleteThroughServer(const char* statement, const char* field, const QString& value) {
        ClientDataSet ds;
        ds.setConnection(&dm->connection());
        ds.setStatement(QString::fromLatin1(statement));
        ds.setWhere(Condition::eq(QString::fromLatin1(field), value));
        ds.open();
        // An empty result means that the server accepted the deletion. A key that matches no row
        // therefore needs an answer of its own, or a mistyped code would pass for a success.
        if (ds.isEmpty())
            return QStringLiteral("no row");
        ds.remove();
        QString refusal;
        // Called from within applyUpdates when the server refuses a row, so it has to be set
        // before that call. It keeps the message for the caller, and Skip goes on without raising
        // an error. An accepted deletion leaves the text empty.
        ds.setReconcileHandler([&refusal](const ClientDataSet::ReconcileInfo& info, Row&) {
            refusal = info.message;
            return ClientDataSet::ReconcileAction::Skip;
        });
        ds.applyUpdates(0);
        return refusal;
    }
};

} // namespace

// Each dialog is put into mode A before it is shown, because the proposed code is already in its
// field once it is open. The area, the sub-area and the caliber are then posted and looked up in
// the database; for the book only the proposal is checked.
TEST_F(CodeTables, NewCodesComeFromTheServerPerCompanyAndArea) {
    TCM_AreaDlgFrm area(*dm, msg);
    area.EditMode = QStringLiteral("A");
    show(&area);
    // Area codes stay unique over every company: 01, 02 and 03 are taken.
    EXPECT_EQ(edit(&area, "AreaCode")->text(), QStringLiteral("04"));
    EXPECT_EQ(edit(&area, "AreaCode")->maxLength(), 2);
    edit(&area, "AreaName")->setText(QStringLiteral("北区"));
    // With this box unticked, a single post ends the dialog as accepted.
    area.CheckBox1->setChecked(false);
    area.actPostExecute();
    EXPECT_EQ(area.result(), QDialog::Accepted) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM CM_Area WHERE AreaCode = '04' AND CompCode = '00'"), 1);

    TCM_BooksDlgFrm book(*dm, msg);
    book.EditMode = QStringLiteral("A");
    book.DefaultArea = QStringLiteral("03");
    show(&book);
    // Book codes count within their area: area 03 already holds book 001, so 002 comes next.
    EXPECT_EQ(edit(&book, "BookCode")->text(), QStringLiteral("002"));

    TCM_SubAreaDlgFrm sub(*dm, msg);
    sub.EditMode = QStringLiteral("A");
    show(&sub);
    EXPECT_EQ(edit(&sub, "AreaCode")->text(), QStringLiteral("01"));
    edit(&sub, "AreaName")->setText(QStringLiteral("阳光小区"));
    sub.CheckBox1->setChecked(false);
    sub.actPostExecute();
    // One company column: the list's.
    EXPECT_EQ(count("SELECT COUNT(*) FROM CM_SubArea WHERE AreaCode = '01' AND CompCode = '00'"), 1);

    // A new caliber untouched reads with multiplier 1.
    TCM_CaliberDlgFrm caliber(*dm, msg);
    caliber.EditMode = QStringLiteral("A");
    show(&caliber);
    // Only the code is typed. The values read back below are those the dialog or the server filled
    // in by itself.
    edit(&caliber, "CaliberCode")->setText(QStringLiteral("DN20"));
    caliber.CheckBox1->setChecked(false);
    caliber.actPostExecute();
    const auto row = db.query(QStringLiteral("SELECT MinTon, PegTon, Multiple, Monitor, RecNo FROM CM_Caliber WHERE CaliberCode = 'DN20'"));
    ASSERT_EQ(row.size(), 1) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(row[0][0].toInt(), 0);
    EXPECT_EQ(row[0][1].toInt(), 0);
    EXPECT_EQ(row[0][2].toDouble(), 1.0);
    EXPECT_EQ(row[0][3].toInt(), 0);
    // The record number goes on from the calibers already there: DN15 and DN50 make two, so the
    // new one gets 3.
    EXPECT_EQ(row[0][4].toInt(), 3);
}

// One customer and one meter put five codes into use: the customer holds the area, the book and
// the sub-area, the meter holds the caliber and the supplier. That is why each refusal speaks of 1
// record.
TEST_F(CodeTables, CodesInUseAreNotDeleted) {
    addCustomerIn("03-001");
    db.query(QStringLiteral("INSERT INTO CM_SubArea (AreaCode, AreaName, CompCode) VALUES ('01', '阳光', '00')"));
    db.query(QStringLiteral("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, Supplier, FixDate, Cycle, WRKinds, "
                            "WRRate, PRKinds, PRRate, PNumber) VALUES ('0300100101', '03001001', 'DN15', 'S1', :d, '1', "
                            "'W1', 100, 'P1', 100, 4)"),
             {{QStringLiteral("d"), QDateTime(QDate(2020, 1, 1), QTime(0, 0))}});
    // The window asks first.
    auto* list = show(new TCM_AreaFrm(*dm, msg));
    // The delete action works on the current row, so the list is first moved to the area in use.
    ASSERT_TRUE(list->cdsDetail->locate(QStringLiteral("AreaCode"), {QStringLiteral("03")}));
    list->actDel->trigger();
    EXPECT_TRUE(msg.sawText(QStringLiteral("此片区下面有1个用户记录，不能删除！"))) << msg.texts().join(u'|').toStdString();
    delete list;
    // The server refuses whatever the client does.
    EXPECT_EQ(deleteThroughServer("CM_Area", "AreaCode", QStringLiteral("03")), QStringLiteral("此片区下面有1个用户记录，不能删除！"));
    EXPECT_EQ(deleteThroughServer("CM_Books", "BookCode", QStringLiteral("001")), QStringLiteral("此抄表册中有1个用户记录，不能删除！"));
    EXPECT_EQ(deleteThroughServer("CM_SubArea", "AreaCode", QStringLiteral("01")), QStringLiteral("此小区下面有1个用户记录，不能删除！"));
    EXPECT_EQ(deleteThroughServer("CM_Caliber", "CaliberCode", QStringLiteral("DN15")), QStringLiteral("此型号下面有1个水表记录，不能删除！"));
    EXPECT_EQ(deleteThroughServer("CM_Suppliers", "SupplierCode", QStringLiteral("S1")), QStringLiteral("此厂商下面有1个水表记录，不能删除！"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM CM_Area WHERE AreaCode = '03'"), 1);
    // Unused codes go.
    EXPECT_EQ(deleteThroughServer("CM_Caliber", "CaliberCode", QStringLiteral("DN50")), QString());
    // DN50 has gone and DN15, refused above, is the one left.
    EXPECT_EQ(count("SELECT COUNT(*) FROM CM_Caliber"), 1);
}

// Follows a new book from the list window through its dialog into the table, and from there into
// the tree file, which is then read back without any window.
TEST_F(CodeTables, ANewBookReachesThePickersTreeFile) {
    auto* list = show(new TCM_BooksFrm(*dm, msg));
    ASSERT_TRUE(list->cdsMaster->locate(QStringLiteral("AreaBookCode"), {QStringLiteral("03")}));
    // locate moves the current row but does not click, so the click handler is called by hand to
    // bring up the books of area 03.
    list->dxDBTreeMasterClick();
    EXPECT_EQ(list->cdsDetail->recordCount(), 1);
    // Must be set up before the action is triggered, since the dialog is filled in and posted
    // while the action runs. The cast is unchecked and relies on the book dialog being the one
    // that opens.
    onDialogs([](QDialog& d) {
        auto& dlg = static_cast<TCM_BooksDlgFrm&>(d);
        dlg.findChild<QLineEdit*>(QStringLiteral("BookName"))->setText(QStringLiteral("中区二册"));
        dlg.CheckBox1->setChecked(false);
        dlg.actPostExecute();
    });
    list->actNew->trigger();
    delete list;
    EXPECT_EQ(count("SELECT COUNT(*) FROM CM_Books WHERE AreaCode = '03' AND BookCode = '002'"), 1)
        << msg.texts().join(u'|').toStdString();
    ClientDataSet tree;
    // Loads the file afresh by the same path and user code as the operator's, for company 00. A
    // book's key in the tree is area and book joined, hence 03-002 below.
    LookupCache(vars.AppPath, vars.CurUserCode).load(tree, LookupCache::areaBookFileName(QStringLiteral("00")));
    EXPECT_TRUE(tree.locate(QStringLiteral("AreaBookCode"), {QStringLiteral("03-002")}));
    // Mode 3: no recycle-bin nodes.
    tree.setFilter(QStringLiteral("AreaOrBook=3"));
    // The filter text has no effect until filtering is switched on; isEmpty then looks at the
    // matching rows alone.
    tree.setFiltered(true);
    EXPECT_TRUE(tree.isEmpty());
}

TEST_F(CodeTables, ABranchOperatorChangesOnlyItsCompaniesCodes) {
    // A copy, so the second operator's login does not touch the fixture's variables. It is
    // declared before the module that is given it and so outlives it.
    CommonVar branch = vars;
    ScriptedMessageSeam msg2;
    auto zhang = std::make_unique<TMainDM>(branch, msg2, db.factory());
    zhang->CB_SY.setConnection(ConnectionBroker::Use::DCOM_SY);
    zhang->ConnectBroker();
    // An ASSERT, because without a valid login the calls below could throw for that reason alone
    // and the refusals would prove nothing.
    ASSERT_EQ(zhang->callMethod(QStringLiteral("UserLoginCheck"),
                                {QStringLiteral("zhang"), test::kUserPassword, QString(), QString(), QString(), QString()})
                  .toString(),
              QStringLiteral("0"));
    // The rights are copied from SY_Func, so a code missing there adds no row and raises no error.
    db.query(QStringLiteral("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) SELECT 'rd', sfFunCode FROM SY_Func "
                            "WHERE sfFunCode IN (2001, 2001001, 2001002, 2001003, 2002, 2002001)"));
    ClientDataSet areas;
    areas.setConnection(&zhang->connection());
    areas.setStatement(QStringLiteral("CM_Area"));
    areas.open();
    QStringList seen;
    for (int r = 0; r < areas.recordCount(); ++r)
        seen << areas.valueAt(r, areas.fieldIndex(QStringLiteral("AreaCode"))).toString();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("01"), QStringLiteral("02")}));
    // Another company's area cannot be created, nor a book in it.
    areas.append();
    areas.fieldByName(QStringLiteral("AreaCode")).setValue(QStringLiteral("09"));
    areas.fieldByName(QStringLiteral("AreaName")).setValue(QStringLiteral("外区"));
    // Company 00 is the head company, which makes this row foreign to the branch operator.
    areas.fieldByName(QStringLiteral("CompCode")).setValue(QStringLiteral("00"));
    // post only ends the edit on the client. The server sees the row at applyUpdates, so that is
    // where the refusal is expected; no reconcile handler is set here to take it.
    areas.post();
    EXPECT_THROW(areas.applyUpdates(0), ServerError);
    ClientDataSet books;
    books.setConnection(&zhang->connection());
    books.setStatement(QStringLiteral("CM_Books"));
    books.open();
    books.append();
    // Area 03 exists but was not among the areas this operator was given above.
    books.fieldByName(QStringLiteral("AreaCode")).setValue(QStringLiteral("03"));
    books.fieldByName(QStringLiteral("BookCode")).setValue(QStringLiteral("009"));
    books.post();
    EXPECT_THROW(books.applyUpdates(0), ServerError);
    // Counted through the fixture's own database access, where a book in a foreign area would not
    // be hidden by the operator's limits.
    EXPECT_EQ(count("SELECT COUNT(*) FROM CM_Books WHERE BookCode = '009'"), 0);
    // Its own company's next code, but not the head company's.
    EXPECT_EQ(zhang->functionValue(QStringLiteral("CM_GetBookCode"), {QStringLiteral("01")}).toString(), QStringLiteral("002"));
    EXPECT_THROW(zhang->functionValue(QStringLiteral("CM_GetBookCode"), {QStringLiteral("03")}), ServerError);
}

TEST_F(CodeTables, TheStateDialogGivesTheTickedNames) {
    ClientDataSet states;
    // A column for the ticks that the table itself does not have. It is added before the set is
    // opened.
    states.addInternalCalcField(QStringLiteral("selected"), FieldType::Boolean, QStringLiteral("选择"));
    states.setConnection(&dm->connection());
    states.setStatement(QStringLiteral("Cache.RE_States"));
    db.query(QStringLiteral("INSERT INTO RE_States (StateCode, StateName, FixFlag) VALUES ('2', '表坏', 0)"));
    db.query(QStringLiteral("INSERT INTO RE_States (StateCode, StateName, FixFlag) VALUES ('3', '无人', 0)"));
    states.open();
    TCM_SelectStateDlgFrm dlg(*dm, msg, &states);
    show(&dlg);
    EXPECT_FALSE(dlg.collect());
    EXPECT_TRUE(msg.sawText(QStringLiteral("   请选择水表状态!  ")));
    // Ticking and then clearing all rows must leave nothing behind, so that only the two rows
    // ticked next are collected.
    dlg.selectAll(true);
    dlg.selectAll(false);
    dlg.tick(1, true);
    dlg.tick(2, true);
    EXPECT_TRUE(dlg.collect());
    // Every name is followed by a semicolon, the last one too.
    EXPECT_EQ(dlg.SelectedStateNames, QStringLiteral("表坏;无人;"));
    // After collect the set shows only the ticked rows: the new states sit at rows 1 and 2, and
    // row 0, left unticked, no longer counts.
    EXPECT_EQ(states.recordCount(), 2);
}

// Uses plain databases instead of the fixture, because seeding does its work only while there are
// no customers. The second call has to report that it did nothing.
TEST(DemoData, AFreshDatabaseGetsTheSameBelievableCompanyOnce) {
    if (qEnvironmentVariable("AQ_TEST_DB") == QLatin1String("postgres") && qEnvironmentVariableIsEmpty("AQ_TEST_PG"))
        GTEST_SKIP() << "AQ_TEST_PG is not set";
    test::TestDb fresh;
    const server::Dialect& dialect = server::Dialect::forBackend(fresh.config().backend);
    ASSERT_TRUE(server::seedDemoData(fresh.db(), dialect));
    EXPECT_FALSE(server::seedDemoData(fresh.db(), dialect)); // customers exist: nothing more
    // Gives the first column of the first row. Without a row the value is invalid and reads as 0
    // or as an empty text.
    auto one = [&](const char* sql) {
        QSqlQuery q = fresh.exec(QString::fromUtf8(sql));
        return q.next() ? q.value(0) : QVariant();
    };
    EXPECT_EQ(one("SELECT COUNT(*) FROM CM_Area").toInt(), 4);
    EXPECT_EQ(one("SELECT COUNT(*) FROM CM_Books").toInt(), 12);
    EXPECT_EQ(one("SELECT COUNT(*) FROM CM_Files").toInt(), 300);
    EXPECT_EQ(one("SELECT COUNT(*) FROM CM_Meters").toInt(), 337);
    // One default meter for each of the 300 customers; the other 37 are additional meters.
    EXPECT_EQ(one("SELECT COUNT(*) FROM CM_Meters WHERE IsDefault = 1").toInt(), 300);
    // Every customer is in a book of the tree and numbered by its rule.
    EXPECT_EQ(one("SELECT COUNT(*) FROM CM_Files F JOIN V_AreaBooks B ON B.AreaBook = F.AreaBook").toInt(), 300);
    // The number is made of area 02, book 003 and a running number, here 025. Twelve books of 25
    // give the 300 customers. MAX compares text, which works because the parts have a fixed width.
    EXPECT_EQ(one("SELECT MAX(CustID) FROM CM_Files WHERE AreaBook = '02-003'").toString(), QStringLiteral("02003025"));
    // The states the reading rules set are there, the normal one named as the entry grid expects, and every
    // meter starts in it.
    EXPECT_EQ(one("SELECT StateName FROM RE_States WHERE StateCode = '00'").toString(), QStringLiteral("正常"));
    EXPECT_EQ(one("SELECT COUNT(*) FROM RE_States WHERE StateCode IN ('01', '12')").toInt(), 2);
    EXPECT_EQ(one("SELECT COUNT(*) FROM CM_Meters WHERE CurrState <> '00'").toInt(), 0);
    // The same company on every machine.
    test::TestDb again;
    ASSERT_TRUE(server::seedDemoData(again.db(), dialect));
    for (const char* id : {"01001001", "03002017", "04003025"}) {
        const QString sql = QStringLiteral("SELECT CustName, Address, PayKind FROM CM_Files WHERE CustID = '%1'").arg(QString::fromLatin1(id));
        QSqlQuery a = fresh.exec(sql), b = again.exec(sql);
        // Both rows must exist, since two missing rows would compare as equal empty texts.
        ASSERT_TRUE(a.next() && b.next());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(a.value(i).toString(), b.value(i).toString()) << id;
    }
}

// Logs in through the real main window and starts each list by the name of its action, then looks
// for the window among the open sub-windows.
TEST_F(CodeTables, TheMainWindowsActionsOpenTheLists) {
    // The rights are in the table before the frame logs in.
    db.query(QStringLiteral("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) SELECT 'rd', sfFunCode FROM SY_Func "
                            "WHERE sfFunCode IN (2001, 2002, 2005, 2006, 2007)"));
    // Declared before the frame, so the folder is removed only after the frame is gone. The path
    // gets the closing slash that QTemporaryDir leaves out.
    QTemporaryDir frameDir;
    CommonVar frameVars;
    frameVars.AppPath = frameDir.path() + u'/';
    frameVars.ClientVersion = QStringLiteral("01.00.00.00");
    ScriptedMessageSeam frameMsg;
    // The login answer has to be waiting before FormCreate, which asks for it.
    test::answerLoginPrompt(frameMsg, QStringLiteral("zhang"), test::kUserPassword);
    TMainFrm frame(frameVars, frameMsg, db.factory());
    frame.setTerminateHook([] {});
    registerCustFileWindows(frame);
    ASSERT_TRUE(frame.FormCreate(nullptr)) << frameMsg.texts().join(u'|').toStdString();
    frame.show();
    QCoreApplication::processEvents();
    // Each action is paired with the object name of its window. The names do not follow one
    // pattern, as CM_Book opens CM_BooksFrm, so they are written out.
    const std::pair<const char*, const char*> actions[] = {{"CM_Area", "CM_AreaFrm"},
                                                           {"CM_Book", "CM_BooksFrm"},
                                                           {"CM_Caliber", "CM_CaliberFrm"},
                                                           {"CM_Suppliers", "CM_SuppliersFrm"},
                                                           {"CM_SubArea", "CM_SubAreaFrm"}};
    for (const auto& [action, window] : actions) {
        frame.ExecActionByName(QString::fromLatin1(action));
        QCoreApplication::processEvents();
        bool found = false;
        // Earlier windows stay open, so the whole list is searched rather than the newest entry. A
        // sub-window may have no widget, hence the check before its name is read.
        for (QMdiSubWindow* sub : frame.mdiArea()->subWindowList())
            found |= sub->widget() && sub->widget()->objectName() == QLatin1String(window);
        EXPECT_TRUE(found) << window << " " << frameMsg.texts().join(u'|').toStdString();
    }
    // The branch operator's area list: its companies' areas only.
    for (QMdiSubWindow* sub : frame.mdiArea()->subWindowList())
        if (auto* areas = qobject_cast<TCM_AreaFrm*>(sub->widget()))
            EXPECT_EQ(areas->cdsDetail->recordCount(), 2);
}
