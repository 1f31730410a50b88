// The stock on hand of a warehouse after 100 000 audited stock-in lines
// (100 bills of 1000 materials, each audited by spCK_InBillAudit): the
// stock list as the stock-on-hand window reads it (the statement
// "CK.quantity" over the view V_CKQuantity, narrowed to the warehouse,
// through the provider layer in-process) against a plain select of the same
// rows of CK_Quantity by its (warehouse, material) index, run directly on
// the database. The stock is kept per warehouse and material by the audits,
// so reading it does not grow with the lines audited. Also prints what one
// audit of 1000 lines took.

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "bench/support/BenchRounds.h"
#include "bench/support/BenchSetup.h"
#include "platform/common/Condition.h"
#include "tests/MainFrm/ServerTestDb.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

const int kMaterials = 1000;
const int kBills = 100;
const int kRounds = aq::bench::envInt("AQ_BENCH_ROUNDS", 9);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    using namespace aq;
    test::ServerTestDb db;
    if (!bench::haveServer(db))
        return 2;
    const bool pg = db.testDb().isPostgres();
    for (const char* w : {"W1", "W2"})
        db.query(QStringLiteral("INSERT INTO PR_CKInfo (CKCode, CKName, CKAddress, CompCode) VALUES (:w, :w, '', '00')"),
                 {{QStringLiteral("w"), QString::fromLatin1(w)}});
    const QString series = bench::numberSeries(pg);
    const QString pad = bench::paddedNumber(pg, 6);
    db.query(QStringLiteral("INSERT INTO PR_Materials (MaterialNo, MaterialName, MaterialType, MaterialUnit, "
                            "MaterialPrice, MenPrice) SELECT 'M' || %1, 'm' || i, 1, 'u', 2, 1 FROM %2")
                 .arg(pad, series),
             {{QStringLiteral("n"), kMaterials}});
    // The other warehouse holds the same materials, so the read must narrow.
    for (int b = 0; b < kBills; ++b) {
        const QString number = QStringLiteral("RK%1").arg(b, 4, 10, QChar(u'0'));
        db.query(QStringLiteral("INSERT INTO CK_InBillMaster (InBillNo, InBillDate, CreateUser, InBillUser, "
                                "InBillCompcode, InBillCKCode, InBillType, Audited) "
                                "VALUES (:b, :d, 'admin', 'admin', '00', :w, '001', 0)"),
                 {{QStringLiteral("b"), number},
                  {QStringLiteral("d"), QDate::currentDate().startOfDay()},
                  {QStringLiteral("w"), b % 2 == 0 ? QStringLiteral("W1") : QStringLiteral("W2")}});
        db.query(QStringLiteral("INSERT INTO CK_InBillDetails (InBillNo, MaterialNo, MaterialName, MaterialPrice, "
                                "Quantity) SELECT :b, 'M' || %1, 'm', %3, 1 FROM %2")
                     .arg(pad, series, QString::number(1 + b % 7)),
                 {{QStringLiteral("b"), number}, {QStringLiteral("n"), kMaterials}});
    }

    CommonVar vars;
    vars.CurUserCode = QStringLiteral("admin");
    vars.CurCompCode = QStringLiteral("00");
    ScriptedMessageSeam msg;
    TMainDM dm(vars, msg, db.factory());
    if (test::startAdminSession(dm, vars) != QLatin1String("0"))
        return 1;
    std::vector<double> audits;
    for (int b = 0; b < kBills; ++b)
        audits.push_back(bench::timeMs([&] {
            dm.connection().callProcedure(QStringLiteral("spCK_InBillAudit"),
                                          {QStringLiteral("RK%1").arg(b, 4, 10, QChar(u'0')), QString(), QString(), 1});
        }));
    if (pg)
        db.execDirect(QStringLiteral("ANALYZE CK_Quantity"));

    std::printf("backend %s, %d bills of %d lines audited (%d lines), %d rounds\n", pg ? "postgres" : "sqlite", kBills,
                kMaterials, kBills * kMaterials, kRounds);
    bench::printLine("one audit of 1000 lines", bench::stats(audits));
    int listed = 0, plainRows = 0;
    RowQuery q{Condition::eq(QStringLiteral("CKCode"), QStringLiteral("W1")), {{QStringLiteral("MeterialsNo"), false}}};
    bench::compare(kRounds,
                   {{"plain indexed select of the rows",
                     [&] {
                         plainRows = int(db.query(QStringLiteral("SELECT MaterialNo, Quantity, CK_Price FROM CK_Quantity "
                                                                 "WHERE CKCode = 'W1' ORDER BY MaterialNo"))
                                             .size());
                     }},
                    {"stock on hand of W1 (CK.quantity)", [&] {
                         listed = int(dm.connection().open(QStringLiteral("CK.quantity"), {}, -1, q).rows.size());
                     }}});
    std::printf("rows: %d listed, %d plain\n", listed, plainRows);
    return listed == kMaterials && plainRows == kMaterials ? 0 : 1;
}
