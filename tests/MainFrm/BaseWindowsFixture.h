#pragma once
// The fixture of the base window tests: an in-process server on a fresh
// database (SQLite, or PostgreSQL with AQ_TEST_DB=postgres), a data module
// logged in as admin with exactly the rights a test grants, a printer into
// a PDF file, and a connection whose next opens can be made to fail.

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "ServerTestDb.h"
#include "WindowTestSupport.h"
#include "SampleWindows.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/report/ReportPrinter.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace aq::test {

/// Forwards to the server; fails the next `failOpens` opens with a server error.
class FaultyConnection : public ProviderConnection {
public:
    FaultyConnection(std::unique_ptr<ProviderConnection> inner, int& failOpens)
        : m_inner(std::move(inner)), m_failOpens(failOpens) {}
    DataPacket open(const QString& s, const QVariantMap& p, int n, const RowQuery& q) override {
        if (m_failOpens > 0) {
            --m_failOpens;
            throw ServerError(QStringLiteral("injected refusal"), QStringLiteral("db"));
        }
        return m_inner->open(s, p, n, q);
    }
    DataPacket fetchMore(qint64 c, int n) override { return m_inner->fetchMore(c, n); }
    void closeCursor(qint64 c) override { m_inner->closeCursor(c); }
    qint64 execute(const QString& s, const QVariantMap& p) override { return m_inner->execute(s, p); }
    ApplyResult applyUpdates(const QString& s, const Delta& d, int m) override {
        return m_inner->applyUpdates(s, d, m);
    }
    CallResult callProcedure(const QString& n, const QVariantList& a) override { return m_inner->callProcedure(n, a); }
    QVariant callFunction(const QString& n, const QVariantList& a) override { return m_inner->callFunction(n, a); }
    QVariant callMethod(const QString& n, const QVariantList& a, QVariantList* o) override {
        return m_inner->callMethod(n, a, o);
    }

private:
    std::unique_ptr<ProviderConnection> m_inner;
    int& m_failOpens;
};

class BaseWindows : public ::testing::Test {
protected:
    void SetUp() override {
        if (db.skipped)
            GTEST_SKIP() << "AQ_TEST_PG is not set";
        vars.AppPath = dir.path() + u'/';
        vars.CurUserCode = QStringLiteral("admin");
        vars.CurUserName = QStringLiteral("管理员");
        vars.CurCompCode = QStringLiteral("00");
        vars.CompParentNo = 0;
        vars.LoginDate = QDate::currentDate();
        vars.ShowSidePanel = true;
        ConnectionFactory inner = db.factory();
        dm = std::make_unique<TMainDM>(vars, msg, [this, inner](const ConnectionTarget& t) {
            return std::unique_ptr<ProviderConnection>(std::make_unique<FaultyConnection>(inner(t), failOpens));
        });
        ASSERT_EQ(connectAsAdmin(*dm), QStringLiteral("0"));
        vars.IsConnected = true;
        grantAll();
        printed = dir.filePath(QStringLiteral("printed.pdf"));
        printer = std::make_shared<report::QtReportPrinter>(printed);
        dm->reportPrinter = printer;
    }

    /// The operator's rights: exactly these codes.
    void grant(const QList<int>& codes) {
        DataPacket p;
        FieldDef f;
        f.name = QStringLiteral("sfFunCode");
        f.type = FieldType::Integer;
        p.fields = {f};
        for (int c : codes)
            p.rows.append(Row{c});
        dm->loadRights(p);
    }
    /// Every code the sample windows use.
    void grantAll() {
        grant({1004, 1004001, 1004002, 1004003, 1008, 1009, 1012, 1013, 2001, 2001001, 2001002, 2001003, 2002,
               2002001, 2002002, 2002003});
    }
    /// Log texts under a function code, oldest first.
    QStringList logs(int funCode) {
        QStringList out;
        for (const QVariantList& r :
             db.query(QStringLiteral("SELECT slDesc FROM SY_Logs WHERE slFunCode = :f ORDER BY slLogID"),
                      {{QStringLiteral("f"), funCode}}))
            out << r.value(0).toString();
        return out;
    }
    QStringList column(const QString& sql, const QVariantMap& params = {}) {
        QStringList out;
        for (const QVariantList& r : db.query(sql, params))
            out << r.value(0).toString();
        return out;
    }
    QStringList areaCodes() { return column(QStringLiteral("SELECT AreaCode FROM CM_Area ORDER BY AreaCode")); }
    void addArea(const QString& code, const QString& name, const QString& company = QStringLiteral("00")) {
        db.query(QStringLiteral("INSERT INTO CM_Area (AreaCode, AreaName, AreaDesc, CompCode) VALUES (:a, :n, '', :c)"),
                 {{QStringLiteral("a"), code}, {QStringLiteral("n"), name}, {QStringLiteral("c"), company}});
    }
    /// The dataset's values of a field in the rows it shows.
    static QStringList values(const ClientDataSet& ds, const char* field) {
        QStringList out;
        const int f = ds.fieldIndex(QString::fromLatin1(field));
        for (int r = 0; r < ds.recordCount(); ++r)
            out << ds.valueAt(r, f).toString();
        return out;
    }
    template <class W> W* show(W* w) { return showSettled(w); }
    /// The dialog handler: shows the dialog, lets `act` work in it, answers its result.
    void onDialogs(std::function<void(QDialog&)> act) { answerDialogs(msg, std::move(act)); }
    /// The object names of the dialogs shown so far.
    QStringList dialogs() const {
        QStringList out;
        for (const ShownMessage& m : msg.shown())
            if (m.kind == ShownMessage::Dialog && !m.text.startsWith(QLatin1String("save:")) &&
                !m.text.startsWith(QLatin1String("open:")))
                out << m.text.section(u':', -1);
        return out;
    }

    ServerTestDb db;
    QTemporaryDir dir;
    CommonVar vars;
    ScriptedMessageSeam msg;
    std::unique_ptr<TMainDM> dm;
    int failOpens = 0;
    QString printed;
    std::shared_ptr<report::QtReportPrinter> printer;
};

inline const QString kNoRight = QStringLiteral("当前操作员没有此权限,请与管理员联系!");

} // namespace aq::test
