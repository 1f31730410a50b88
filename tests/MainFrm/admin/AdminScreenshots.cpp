// Renders the rights window, the operator editor and the group editor
// against an in-process server on a temporary SQLite database, into PNG
// files for docs/screenshots (scripts/screenshots.sh runs it offscreen);
// not a test.
//   admin_screenshots <output folder>
// rights-window.png, operator-editor.png, group-editor.png, password-reset.png

#include "../ScreenshotSession.h"
#include "../ScreenshotSupport.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/admin/RightsPages.h"
#include "MainFrm/admin/RightsTree.h"
#include "MainFrm/admin/SY_GroupsFrm.h"
#include "MainFrm/admin/SY_PowerMngFrm.h"
#include "MainFrm/admin/SY_SetPassDlg.h"
#include "MainFrm/admin/SY_UserFrm.h"
#include "platform/dataset/ClientDataSet.h"

#include <QApplication>
#include <QTabBar>
#include <QTabWidget>

using namespace aq;

namespace {

// Fills the database with a few operators, groups and grants, then logs in and opens four windows
// in turn, saving each as a picture. The main function seeds before the login and sets the
// session's values first, so the windows find both in place. Each window lives in its own block
// and is destroyed before the next one opens, while all share the session's data module and
// message seam. Handlers that a user would start with the mouse are called directly.
void seed(test::ServerTestDb& db) {
    const char* users[][3] = {
        {"li", "李四", "01"}, {"wang", "王五", "01"}, {"zhao", "赵六", "02"}, {"sun", "孙七", "00"}};
    for (const auto& u : users)
        db.query(QStringLiteral(
                     "INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, "
                     "suStates, suChangePSWSelf, suCompanyLists) VALUES (:c, :n, NULL, '', :co, 0, 1, '')"),
                 {{QStringLiteral("c"), QString::fromUtf8(u[0])},
                  {QStringLiteral("n"), QString::fromUtf8(u[1])},
                  {QStringLiteral("co"), QString::fromUtf8(u[2])}});
    // Gives one operator a different state and a description, so that the list does not show only
    // identical active entries.
    db.query(QStringLiteral("UPDATE SY_Users SET suStates = 1, suDesc = '已调离' WHERE suUserCode = 'zhao'"));
    const char* groups[][3] = {{"cash", "收费组", "收费"}, {"eng", "工程组", "工程"}};
    for (const auto& g : groups)
        db.query(QStringLiteral(
                     "INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) "
                     "VALUES (:c, :n, '1', :t, '')"),
                 {{QStringLiteral("c"), QString::fromUtf8(g[0])},
                  {QStringLiteral("n"), QString::fromUtf8(g[1])},
                  {QStringLiteral("t"), QString::fromUtf8(g[2])}});
    // The names are copied from SY_Users by the select, so the operators must be inserted first;
    // an unknown code would add no membership and raise no error.
    for (const char* u : {"li", "wang", "sun"})
        db.query(QStringLiteral(
                     "INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                     "SELECT suUserCode, 'cash', suUserName, '收费组' FROM SY_Users WHERE suUserCode = :u"),
                 {{QStringLiteral("u"), QString::fromLatin1(u)}});
    // The group rd is not created here: it comes with the test database, and only its grants are
    // added.
    for (int code : {2001, 2002, 2010})
        db.query(QStringLiteral("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('rd', :c)"),
                 {{QStringLiteral("c"), code}});
}

} // namespace

int main(int argc, char** argv) {
    test::ScreenshotProgram shots(argc, argv);
    shots.takeFolderOr(QStringLiteral("."));
    test::ScreenshotSession session;
    // The names are bound by reference, so what is set in vars below reaches the session itself,
    // before login uses it.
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
        TSY_PowerMngFrm rights(dm, msg);
        // The window is a local object; deleting itself on close would free memory it does not own
        // on the heap.
        rights.setAttribute(Qt::WA_DeleteOnClose, false);
        // Clears any maximised state, so that the size set below is the size in the picture.
        rights.setWindowState(Qt::WindowNoState);
        rights.setProperty("Tag", 1004);
        rights.show();
        QApplication::processEvents();
        rights.resize(900, 460);
        // Locating only moves the dataset's current row. The click handler is called next to make
        // the window follow it, and the operator is located afterwards, in the list of the root
        // group.
        rights.cdsMaster->locate(QStringLiteral("sgGroupCode"), {QStringLiteral("1")});
        rights.dxDBTreeMasterClick();
        rights.cdsDetail->locate(QStringLiteral("suUserCode"), {QStringLiteral("li")});
        shots.save(rights, "rights-window.png");
    }
    {
        TSY_UserFrm user(dm, msg);
        // Mode and key condition are set before show, because the window's show handlers run then.
        user.EditMode = QStringLiteral("M");
        user.KeyWhere = QStringLiteral("suUserCode = 'zhang'");
        user.show();
        QApplication::processEvents();
        user.resize(620, 500);
        shots.save(user, "operator-editor.png");
    }
    {
        TSY_GroupsFrm group(dm, msg);
        group.EditMode = QStringLiteral("M");
        group.KeyWhere = QStringLiteral("sgGroupCode = 'rd'");
        group.show();
        QApplication::processEvents();
        group.resize(620, 560);
        group.PageControl1->setCurrentIndex(2);
        // The tab is found by the module number kept in its data, not by its position; if none
        // carries 20, the current tab stays.
        for (int i = 0; i < group.rightsPage->TabControl1->count(); ++i)
            if (group.rightsPage->TabControl1->tabData(i).toInt() == 20)
                group.rightsPage->TabControl1->setCurrentIndex(i);
        shots.save(group, "group-editor.png");
    }
    {
        TSY_SetPassDlg reset(dm, msg);
        reset.setTarget(QStringLiteral("li"), QStringLiteral("李四"));
        reset.show();
        shots.save(reset, "password-reset.png");
    }
    return shots.exitCode();
}
