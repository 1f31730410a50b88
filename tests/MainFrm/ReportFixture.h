#pragma once
// The report windows' tests: the administrator of the head company logged
// in through the in-process server on the business day 2024-03-05, printing
// to a PDF file, with four bills to report on (three of company 01, one of
// company 02).

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/RP_CustReportsFrm.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "ServerTestDb.h"
#include "platform/grid/DBGrid.h"
#include "platform/report/ReportPrinter.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QMap>

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <tuple>

namespace aq::test {

class ReportFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (db.skipped)
            GTEST_SKIP() << "AQ_TEST_PG is not set";
        vars.AppPath = dir.path() + u'/';
        vars.CurUserCode = QStringLiteral("admin");
        vars.CurUserName = QStringLiteral("管理员");
        vars.CurCompCode = QStringLiteral("01");
        vars.CompParentNo = 0;
        vars.LoginDate = QDate(2024, 3, 5);
        dm = std::make_unique<TMainDM>(vars, msg, db.factory());
        ASSERT_EQ(startAdminSession(*dm, vars), QStringLiteral("0"));
        printed = dir.filePath(QStringLiteral("printed.pdf"));
        dm->reportPrinter = std::make_shared<report::QtReportPrinter>(printed);
        for (const auto& [charge, type, amount, number, company] :
             {std::tuple{"A1", 0, "120.5", 101, "01"}, std::tuple{"A2", 4, "30", 0, "01"},
              std::tuple{"A3", 0, "9.25", 102, "01"}, std::tuple{"B1", 0, "77", 101, "02"}})
            db.query(QStringLiteral("INSERT INTO TM_BillDetail (ChargeID, BillType, CompCode, SumTotail, Printed, "
                                    "BillNo, ChargeDate, ChargeUser, CustID, CustName) VALUES (:c, :t, :co, :a, :p, "
                                    ":n, :d, 'zhang', 'C1', '王小二')"),
                     {{QStringLiteral("c"), QString::fromLatin1(charge)},
                      {QStringLiteral("t"), type},
                      {QStringLiteral("co"), QString::fromLatin1(company)},
                      {QStringLiteral("a"), QString::fromLatin1(amount)},
                      {QStringLiteral("p"), number != 0 ? 1 : 0},
                      {QStringLiteral("n"), number},
                      {QStringLiteral("d"), QDateTime(QDate(2024, 3, 5), QTime(10, 0))}});
    }

    /// The id of a report type of the tree.
    int typeId(const QString& name)
    {
        return db.query(QStringLiteral("SELECT id FROM RP_Type WHERE TypeName = :n"), {{QStringLiteral("n"), name}})
            .first()
            .first()
            .toInt();
    }

    /// The runner's inputs of the bill report's parameters; null where one
    /// is missing or of another kind.
    struct BillReportInputs {
        QComboBox* company = nullptr;
        QDateEdit* from = nullptr;
        QLineEdit* to = nullptr;
        QLineEdit* kind = nullptr;
        QComboBox* user = nullptr;
        QGroupBox* printed = nullptr;
    };
    static BillReportInputs billReportInputs(TRP_CustReportsFrm& w)
    {
        return {qobject_cast<QComboBox*>(w.input(QStringLiteral("tCompany"))),
                qobject_cast<QDateEdit*>(w.input(QStringLiteral("tFrom"))),
                qobject_cast<QLineEdit*>(w.input(QStringLiteral("tTo"))),
                qobject_cast<QLineEdit*>(w.input(QStringLiteral("tKind"))),
                qobject_cast<QComboBox*>(w.input(QStringLiteral("tUser"))),
                qobject_cast<QGroupBox*>(w.input(QStringLiteral("tPrinted")))};
    }
    /// The footer texts of the runner's grid, by column caption.
    static QMap<QString, QString> footers(const DBGrid& grid)
    {
        QMap<QString, QString> out;
        for (int c = 0; c < grid.columnCount(); ++c)
            if (!grid.footerText(c).isEmpty())
                out.insert(grid.columnCaption(c), grid.footerText(c));
        return out;
    }

    ServerTestDb db;
    QTemporaryDir dir;
    CommonVar vars;
    ScriptedMessageSeam msg;
    std::unique_ptr<TMainDM> dm;
    QString printed;
};

} // namespace aq::test
