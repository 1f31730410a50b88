#pragma once
// The fixture of the customer-file tests: an in-process server on a fresh
// database (SQLite, or PostgreSQL with AQ_TEST_DB=postgres) holding, beside
// ServerTestDb's companies, areas and books, the head company's area "03"
// with book "03-001", a caliber, a supplier, a cycle, a state, pay kinds,
// a bank, kinds of company "00", a cashier, the numbering parameters
// (customers: area + book + 3 digits; meters: customer + 2 digits), the
// operator's cache files as the login writes them, and a data module
// logged in as admin with every right.

#include "../ServerTestDb.h"
#include "../WindowTestSupport.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/LookupCache.h"
#include "MainFrm/MainDM.h"
#include "platform/dataset/ClientDataSet.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace aq::test {

class CustFiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (db.skipped)
            GTEST_SKIP() << "AQ_TEST_PG is not set";
        ASSERT_TRUE(dir.isValid());
        vars.AppPath = dir.path() + u'/';
        vars.CurUserCode = QStringLiteral("admin");
        vars.CurUserName = QStringLiteral("管理员");
        vars.CurCompCode = QStringLiteral("00");
        vars.CompParentNo = 0;
        vars.LoginDate = QDate(2026, 3, 2);
        vars.ShowSidePanel = true;
        seed();
        dm = login(vars, msg);
        ASSERT_TRUE(dm);
        writeCache();
    }

    void seed() {
        run("INSERT INTO CM_Area (AreaCode, AreaName, AreaDesc, CompCode) VALUES ('03', '中区', '', '00')");
        run("INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) VALUES ('03', '001', '中区一册', '', '')");
        run("INSERT INTO CM_Caliber (RecNo, CaliberCode, CaliberName, Diameter, MaxTon, MinTon, PegTon, Multiple, Monitor) "
            "VALUES (1, 'DN15', '15mm', 15, 9999, 0, 0, 1, 0)");
        run("INSERT INTO CM_Caliber (RecNo, CaliberCode, CaliberName, Diameter, MaxTon, MinTon, PegTon, Multiple, Monitor) "
            "VALUES (2, 'DN50', '50mm', 50, 99999, 0, 0, 10, 0)");
        run("INSERT INTO CM_Suppliers (RecNo, SupplierCode, SuppliersName, SuppliersDesc) VALUES (1, 'S1', '宁波水表', '')");
        run("INSERT INTO RE_Cycle (CycleCode, CycleName, CycleMonth, iMonth, CycleDesc) VALUES ('1', '单月', '', 1, '')");
        run("INSERT INTO RE_States (StateCode, StateName, StateDesc, HTCode, FixFlag) VALUES ('1', '正常', '', '', 0)");
        run("INSERT INTO TM_Toll (TollCode, TollKinds, Isused) VALUES ('001', '现金', 1)");
        run("INSERT INTO TM_Toll (TollCode, TollKinds, Isused) VALUES ('006', '走收', 1)");
        run("INSERT INTO BK_Banks (RecNo, BankCode, BankName) VALUES (1, 'B1', '工商银行')");
        run("INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice) VALUES ('00', 'W1', '居民', 2.5)");
        run("INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice) VALUES ('00', 'W2', '商业', 4)");
        run("INSERT INTO CH_PRKinds (CompCode, PRCode, PRName, PRPrice1, PRRatio1) VALUES ('00', 'P1', '生活污水', 0.8, 100)");
        run("INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice) VALUES ('01', 'W1', '居民', 2.5)");
        run("INSERT INTO CH_PRKinds (CompCode, PRCode, PRName, PRPrice1, PRRatio1) VALUES ('01', 'P1', '生活污水', 0.8, 100)");
        run("UPDATE SY_Params SET CustNoFmt = 1, AreaLen = 2, BooksLen = 3, RecSeq = 3, RecInc = 1, MeterIDFmt = 2, "
            "MeterSeqLen = 2, ChangCycle = 2, pToll = 1, TM_Toller = 1");
    }

    void run(const char* sql) { db.query(QString::fromUtf8(sql)); }
    QVariant scalar(const QString& sql, const QVariantMap& params = {}) {
        const auto rows = db.query(sql, params);
        return rows.isEmpty() ? QVariant() : rows.first().value(0);
    }
    int count(const char* sql) { return scalar(QString::fromUtf8(sql)).toInt(); }

    /// A logged-in data module of admin with every right and the session's parameters.
    std::unique_ptr<TMainDM> login(CommonVar& v, MessageSeam& m) {
        auto d = std::make_unique<TMainDM>(v, m, db.factory());
        if (startAdminSession(*d, v) != QLatin1String("0"))
            return nullptr;
        d->SY_Params->close();
        d->SY_Params->open();
        d->SY_Company->close();
        d->SY_Company->setStatement(QStringLiteral("SY_Company"));
        d->SY_Company->open();
        return d;
    }

    /// Grants exactly these codes (and keeps the session's list otherwise empty).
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
    void grantAllBut(const QList<int>& denied) {
        QList<int> codes;
        for (const QVariantList& r : db.query(QStringLiteral("SELECT sfFunCode FROM SY_Func")))
            if (!denied.contains(r.value(0).toInt()))
                codes << r.value(0).toInt();
        grant(codes);
    }

    void writeCache() { writeCacheOf(*dm, vars); }
    static void writeCacheOf(TMainDM& d, const CommonVar& v) { ASSERT_TRUE(writeLoginCaches(d, v)); }

    /// The branch operator "zhang" (company 01, also 02) with the customer
    /// file's rights and those of the windows a test opens (the server
    /// answers a window's reads only with its right), its session values
    /// and cache files.
    std::unique_ptr<TMainDM> loginZhang(CommonVar& v, MessageSeam& m, const QList<int>& windowRights = {}) {
        QStringList codes{QStringLiteral("2010"), QStringLiteral("2010001"), QStringLiteral("2010002"),
                          QStringLiteral("2010020"), QStringLiteral("2010021")};
        for (int right : windowRights)
            codes << QString::number(right);
        db.query(QStringLiteral("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) SELECT 'rd', sfFunCode FROM SY_Func "
                                "WHERE sfFunCode IN (%1)")
                     .arg(codes.join(u',')));
        v.CurUserCode = QStringLiteral("zhang");
        v.CurUserName = QStringLiteral("张三");
        v.CurCompCode = QStringLiteral("01");
        v.CompParentNo = 1;
        auto d = std::make_unique<TMainDM>(v, m, db.factory());
        d->CB_SY.setConnection(ConnectionBroker::Use::DCOM_SY);
        d->ConnectBroker();
        if (d->callMethod(QStringLiteral("UserLoginCheck"),
                          {QStringLiteral("zhang"), kUserPassword, QString(), QString(), QString(), QString()})
                .toString() != QLatin1String("0"))
            return nullptr;
        v.IsConnected = true;
        d->loadRights(d->connection().callProcedure(QStringLiteral("SY_GetUserFuncList"), {v.CurUserCode}).data);
        d->SY_Params->close();
        d->SY_Params->open();
        writeCacheOf(*d, v);
        return d;
    }

    /// The parameters as the editor reads them, after a change in the database.
    void setParams(const QString& assignments) {
        db.query(QStringLiteral("UPDATE SY_Params SET ") + assignments);
        dm->SY_Params->close();
        dm->SY_Params->open();
    }

    template <class W> W* show(W* w) { return showSettled(w); }
    void onDialogs(std::function<void(QDialog&)> act) { answerDialogs(msg, std::move(act)); }

    ServerTestDb db;
    QTemporaryDir dir;
    CommonVar vars;
    ScriptedMessageSeam msg;
    std::unique_ptr<TMainDM> dm;
};

} // namespace aq::test
