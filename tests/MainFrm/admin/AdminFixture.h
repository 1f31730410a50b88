#pragma once
// The fixture of the rights administration tests: an in-process server on a
// fresh database (SQLite, or PostgreSQL with AQ_TEST_DB=postgres) with the
// small fixture of ServerTestDb (companies 01 and 02, operator zhang in the
// readers' group rd), and a data module logged in as admin with the rights
// the server gives it. Dialogs shown through the seam are handed to the
// test's handler while they are on screen.

#include "../ServerTestDb.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/admin/RightsPages.h"
#include "MainFrm/admin/RightsTree.h"
#include "platform/common/Secrets.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QCoreApplication>
#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTabBar>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace aq::test {

inline const QString kNoRightText = QStringLiteral("当前操作员没有此权限,请与管理员联系!");

class AdminWindows : public ::testing::Test {
protected:
    void SetUp() override {
        if (db.skipped)
            GTEST_SKIP() << "AQ_TEST_PG is not set";
        setSecretKeyFile(dir.filePath(QStringLiteral("keys/login.key")));
        vars.AppPath = dir.path() + u'/';
        vars.CurUserCode = QStringLiteral("admin");
        vars.CurUserName = QStringLiteral("管理员");
        vars.CurCompCode = QStringLiteral("00");
        vars.CompParentNo = 0;
        vars.LoginDate = QDate::currentDate();
        vars.ShowSidePanel = true;
        dm = std::make_unique<TMainDM>(vars, msg, db.factory());
        ASSERT_EQ(connectAsAdmin(*dm), QStringLiteral("0"));
        vars.IsConnected = true;
        loadRights();
    }
    void TearDown() override { setSecretKeyFile(QString()); }

    /// The operator's rights as the server gives them.
    void loadRights() {
        dm->loadRights(
            dm->connection().callProcedure(QStringLiteral("SY_GetUserFuncList"), {vars.CurUserCode}).data);
    }
    /// Takes a code away from the logged-in session only (not from the database).
    void withhold(int code) {
        QSet<int> granted = dm->grantedCodes();
        granted.remove(code);
        DataPacket p;
        FieldDef f;
        f.name = QStringLiteral("sfFunCode");
        f.type = FieldType::Integer;
        p.fields = {f};
        for (int c : std::as_const(granted))
            p.rows.append(Row{c});
        dm->loadRights(p);
    }
    /// The first column of a statement's rows, as text.
    QStringList column(const QString& sql, const QVariantMap& params = {}) {
        QStringList out;
        for (const QVariantList& r : db.query(sql, params))
            out << r.value(0).toString().trimmed();
        return out;
    }
    /// Log texts under a function code, oldest first.
    QStringList logs(int funCode) {
        return column(QStringLiteral("SELECT slDesc FROM SY_Logs WHERE slFunCode = :f ORDER BY slLogID"),
                      {{QStringLiteral("f"), funCode}});
    }
    QStringList groupsOf(const QString& user) {
        return column(
            QStringLiteral(
                "SELECT sugGroupCode FROM SY_UserGroups WHERE sugUserCode = :u ORDER BY sugGroupCode"),
            {{QStringLiteral("u"), user}});
    }
    QStringList membersOf(const QString& group) {
        return column(
            QStringLiteral(
                "SELECT sugUserCode FROM SY_UserGroups WHERE sugGroupCode = :g ORDER BY sugUserCode"),
            {{QStringLiteral("g"), group}});
    }
    QList<int> grantsOf(const QString& group) {
        QList<int> out;
        for (const QVariantList& r :
             db.query(QStringLiteral(
                          "SELECT sgfFunCode FROM SY_GroupFunc WHERE sgfGroupCode = :g ORDER BY sgfFunCode"),
                      {{QStringLiteral("g"), group}}))
            out << r.value(0).toInt();
        return out;
    }
    QList<int> specialRightsOf(const QString& user) {
        QList<int> out;
        for (const QVariantList& r :
             db.query(QStringLiteral(
                          "SELECT sufFunCode FROM SY_UserFunc WHERE sufUserCode = :u ORDER BY sufFunCode"),
                      {{QStringLiteral("u"), user}}))
            out << r.value(0).toInt();
        return out;
    }
    QString storedPassword(const QString& user) {
        return db
            .query(QStringLiteral("SELECT suPassword FROM SY_Users WHERE suUserCode = :u"),
                   {{QStringLiteral("u"), user}})
            .value(0)
            .value(0)
            .toString();
    }
    void addGroup(const QString& code, const QString& name, const QList<int>& grants = {}) {
        db.query(QStringLiteral(
                     "INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) "
                     "VALUES (:c, :n, '1', '收费', '')"),
                 {{QStringLiteral("c"), code}, {QStringLiteral("n"), name}});
        for (int g : grants)
            db.query(QStringLiteral("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES (:c, :f)"),
                     {{QStringLiteral("c"), code}, {QStringLiteral("f"), g}});
    }
    void addOperator(const QString& code, const QString& name,
                     const QString& company = QStringLiteral("00")) {
        db.query(QStringLiteral(
                     "INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, "
                     "suStates, suChangePSWSelf, suCompanyLists) VALUES (:c, :n, NULL, '', :co, 0, 1, '')"),
                 {{QStringLiteral("c"), code}, {QStringLiteral("n"), name}, {QStringLiteral("co"), company}});
    }
    /// Whether an operator logs in with a password (a connection of its own).
    QString loginAnswer(const QString& code, const QString& password) {
        CommonVar v;
        ScriptedMessageSeam m;
        TMainDM other(v, m, db.factory());
        other.CB_SY.setConnection(ConnectionBroker::Use::DCOM_SY);
        other.ConnectBroker();
        return other
            .callMethod(QStringLiteral("UserLoginCheck"),
                        {code, password, QString(), QString(), QString(), QString()})
            .toString();
    }
    /// Whether the server takes the password: the login is accepted, or
    /// refused only because the operator is online elsewhere (answer "6"
    /// comes after the password was checked).
    bool passwordWorks(const QString& code, const QString& password) {
        const QString a = loginAnswer(code, password);
        return a == QLatin1String("0") || a == QLatin1String("6");
    }
    /// The dialog handler: shows the dialog, lets `act` work in it and answers its result.
    void onDialogs(std::function<void(QDialog&)> act) {
        msg.setDialogHandler([act = std::move(act)](QDialog& d) {
            d.show();
            QCoreApplication::processEvents();
            act(d);
            QCoreApplication::processEvents();
            const int r = d.result();
            d.hide();
            return r;
        });
    }
    /// Opens an edit dialog in a mode for a key condition, as ShowEditDlg does, and shows it.
    template <class D> std::unique_ptr<D> open(const QString& mode, const QString& keyWhere = QString()) {
        auto d = std::make_unique<D>(*dm, msg);
        d->setProperty("EditMode", mode);
        d->setProperty("KeyWhere", keyWhere);
        d->setProperty("FirstFieldValue", 0);
        d->show();
        QCoreApplication::processEvents();
        return d;
    }
    /// The values of a field in the rows a dataset shows.
    static QStringList values(const ClientDataSet& ds, const char* field) {
        QStringList out;
        const int f = ds.fieldIndex(QString::fromLatin1(field));
        for (int r = 0; r < ds.recordCount(); ++r)
            out << ds.valueAt(r, f).toString().trimmed();
        return out;
    }
    /// Chooses a module's tab on a rights page (its tree loads).
    static void chooseModule(RightsPage& page, int module) {
        for (int i = 0; i < page.TabControl1->count(); ++i)
            if (page.TabControl1->tabData(i).toInt() == module)
                page.TabControl1->setCurrentIndex(i);
    }
    /// Ticks or unticks a function in the tree of the module shown.
    static void tick(RightsTree& rights, int code, bool value) {
        ClientDataSet* tree = rights.tree();
        ASSERT_TRUE(tree->locate(QStringLiteral("FunCode"), {code})) << code;
        rights.setHasFun(tree->currentRow(), value);
    }
    /// Moves a dataset to the row whose field holds the value.
    static bool go(ClientDataSet& ds, const char* field, const QVariant& value) {
        return ds.locate(QString::fromLatin1(field), {value});
    }
    /// The picture a grid cell carries, as an image (null: none).
    static QImage cellPicture(const DBGrid& grid, int row, int column) {
        const QVariant v = grid.model()->index(row, column).data(Qt::DecorationRole);
        return v.isValid() ? v.value<QIcon>().pixmap(16).toImage().convertToFormat(QImage::Format_ARGB32) : QImage();
    }
    /// One of the program's own pictures, as cellPicture gives it.
    QImage ownPicture(const char* name) const {
        return GetBmpRes(vars, QLatin1String(name)).convertToFormat(QImage::Format_ARGB32);
    }

    ServerTestDb db;
    QTemporaryDir dir;
    CommonVar vars;
    ScriptedMessageSeam msg;
    std::unique_ptr<TMainDM> dm;
};

} // namespace aq::test
