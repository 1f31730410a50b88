// Renders the base windows through their sample heirs, against an
// in-process server on a temporary SQLite database, into PNG files for
// docs/screenshots (scripts/screenshots.sh runs it offscreen); not a test.
//   basewin_screenshots <output folder>
// list-window.png, tree-list.png, master-detail.png, find-dialog.png

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/QueryDlgComFrm.h"
#include "SampleWindows.h"
#include "ScreenshotSession.h"
#include "ScreenshotSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>

using namespace aq;

namespace {

// Fills the tables the screenshots read and must run before the windows open. The books under area
// 01 and the rights of group rd refer to rows this function does not insert, so the database has
// to bring that area and that group itself.
void seed(test::ServerTestDb& db) {
    const char* areas[][3] = {{"03", "南湖片区", "南湖路以南"},   {"04", "北站片区", "火车站周边"},
                              {"05", "开发区", "经济开发区"},     {"06", "老城片区", "解放路至人民路"},
                              {"07", "滨江片区", "滨江大道沿线"}, {"08", "高新片区", "高新技术园区"}};
    for (const auto& a : areas)
        db.query(QStringLiteral("INSERT INTO CM_Area (AreaCode, AreaName, AreaDesc, CompCode) VALUES (:c, :n, :d, '00')"),
                 {{QStringLiteral("c"), QString::fromUtf8(a[0])},
                  {QStringLiteral("n"), QString::fromUtf8(a[1])},
                  {QStringLiteral("d"), QString::fromUtf8(a[2])}});
    // Book codes repeat between areas: 01 stands under both 03 and 04, so only AreaCode and
    // BookCode together tell one book from another.
    const char* books[][3] = {{"01", "02", "东二册"}, {"01", "03", "东三册"}, {"03", "01", "南一册"},
                              {"03", "02", "南二册"}, {"04", "01", "北一册"}};
    for (const auto& b : books)
        db.query(QStringLiteral("INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) "
                                "VALUES (:a, :b, :n, '', 'zhang')"),
                 {{QStringLiteral("a"), QString::fromUtf8(b[0])},
                  {QStringLiteral("b"), QString::fromUtf8(b[1])},
                  {QStringLiteral("n"), QString::fromUtf8(b[2])}});
    // These rights give the group rd its detail rows; the master-detail dialog below opens the
    // same group through KeyWhere.
    for (int code : {2001, 2002, 2005, 2006, 2010})
        db.query(QStringLiteral("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('rd', :c)"),
                 {{QStringLiteral("c"), code}});
}

} // namespace

int main(int argc, char** argv) {
    // Built before everything else, since main creates no QApplication of its own and the widgets
    // below need one.
    aq::test::ScreenshotProgram shots(argc, argv);
    shots.takeFolderOr(QStringLiteral("."));
    test::ScreenshotSession session;
    // The names bind to the members of session by position, so a change in their order there
    // rebinds them here. They are references: what is written to vars below reaches the session
    // before login() runs.
    auto& [db, dir, vars, msg, module] = session;
    if (db.skipped)
        return 1;
    seed(db);
    vars.CurUserName = QStringLiteral("管理员");
    vars.LoginDate = QDate::currentDate();
    vars.ShowSidePanel = true;
    if (!session.login())
        return 1;
    TMainDM& dm = *module;

    {
        test::TSampleAreaFrm list(dm, msg);
        // The window lives on the stack, so Qt must not delete it when it closes.
        list.setAttribute(Qt::WA_DeleteOnClose, false);
        list.setWindowState(Qt::WindowNoState);
        // A child window opens maximized; here it takes a size of its own.
        list.show();
        // Lets the pending show and layout events run before the resize; the second call does the
        // same for the new size before the grid is touched.
        QApplication::processEvents();
        list.resize(760, 340);
        QApplication::processEvents();
        list.dxDBGrid1->setColumnVisible(list.tickColumn(), true);
        const int sel = list.cdsDetail->fieldIndex(QStringLiteral("Selected"));
        // Row indexes count from 0, so the second and fourth rows are ticked.
        for (int r : {1, 3})
            list.cdsDetail->setValueAt(r, sel, true);
        list.cdsDetail->setRecNo(4);
        shots.save(list, "list-window.png");

        // Declared after list and therefore destroyed before it, which takes the dialog off its
        // parent before the parent deletes its children.
        TQueryDlgComFrm find(dm, msg, list.cdsDetail, list.objectName(), &list);
        find.setWindowTitle(QStringLiteral("数据查询:") + list.windowTitle());
        find.yuTitle->setText(QStringLiteral("数据查询:"));
        find.show();
        // QComboBox emits activated only for a choice made by the user, so setCurrentIndex alone
        // would not reach slots tied to that signal; it is emitted by hand.
        const auto pick = [](QComboBox* box, int index) {
            box->setCurrentIndex(index);
            emit box->activated(index);
        };
        // Stays at 0, the first field, if no field is called AreaName.
        int nameField = 0;
        for (int i = 0; i < find.fields().size(); ++i)
            if (find.fields()[i].name == QLatin1String("AreaName"))
                nameField = i;
        pick(find.rowBoxes()[0].field, nameField);
        pick(find.rowBoxes()[0].op, FindConditions::Like);
        find.rowBoxes()[0].value->setEditText(QStringLiteral("片区"));
        pick(find.rowBoxes()[0].logic, 0);
        // Takes the field right after AreaName, so the field list must not end with AreaName.
        pick(find.rowBoxes()[1].field, nameField + 1);
        find.rowBoxes()[1].value->setEditText(QStringLiteral("路"));
        pick(find.rowBoxes()[1].op, FindConditions::Like);
        shots.save(find, "find-dialog.png");
    }
    {
        // The list window and its find dialog are already gone here, as each block destroys its
        // windows before the next begins.
        test::TSampleBooksFrm tree(dm, msg);
        tree.setAttribute(Qt::WA_DeleteOnClose, false);
        tree.setWindowState(Qt::WindowNoState);
        tree.show();
        QApplication::processEvents();
        tree.resize(820, 420);
        QApplication::processEvents();
        tree.GroupBox1->setTitle(QStringLiteral("快速查找："));
        tree.Label1->setText(QStringLiteral("册号"));
        tree.Label2->setText(QStringLiteral("册名"));
        tree.Label3->setText(QStringLiteral("抄表员"));
        tree.cdsMaster->locate(QStringLiteral("NodeID"), {QStringLiteral("01")});
        shots.save(tree, "tree-list.png");
    }
    {
        test::TSampleGroupDlg doc(dm, msg);
        // The mode and the key condition are set before show(), so the dialog has them when it
        // opens.
        doc.EditMode = QStringLiteral("M");
        doc.KeyWhere = QStringLiteral("sgGroupCode = 'rd'");
        doc.Label11->setText(QStringLiteral("操作组及其权限，保存时一并提交。"));
        doc.show();
        doc.resize(560, 560);
        shots.save(doc, "master-detail.png");
    }
    return shots.exitCode();
}
