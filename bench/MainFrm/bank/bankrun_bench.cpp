// A bank run of N customers (AQ_BENCH_N, default 2000) done by the windows,
// headless against the in-process server: the collection wizard lists the
// bank's customers, reads each customer's unpaid water and sanitation rows
// (the two reads it makes per customer), holds each with BK_SetBanked, lists
// the held run and writes the bank's file through the file engine; the
// return wizard reads the bank's answer file, stores each line
// (BK_ImportFiles), lists the run, settles every holder (BK_RemitDATA) and
// lists it again.
//
// The floor does the same writes without the windows, the procedures or the
// file engine: per phase one transaction of plain SQL (holder and held row
// per customer; the answer, charge, link, row, advance, holder and log per
// customer), the collection file's bytes formatted by hand (checked equal to
// the engine's) and the answer file split by hand.
//
// Every round runs each side once on a fresh bank of N customers, the side
// that starts alternating; a first round warms up and is not counted
// (AQ_BENCH_ROUNDS timed rounds, default 3). Prints the medians, their
// spread, the time per customer and the ratio window / floor of each phase.
// AQ_TEST_DB=postgres (with AQ_TEST_PG) runs it on PostgreSQL.

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/bank/BK_InDiskWizardFrm.h"
#include "MainFrm/bank/BK_OutDiskWizardFrm.h"
#include "platform/common/AppPaths.h"
#include "platform/dataset/ClientDataSet.h"
#include "tests/MainFrm/ServerTestDb.h"

#include "bench/support/BenchRounds.h"
#include "bench/support/BenchSetup.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QSaveFile>
#include <QSqlError>
#include <QTemporaryDir>
#include <cstdio>
#include <stdexcept>

using namespace aq;

namespace {

const int kCustomers = bench::envInt("AQ_BENCH_N", 2000);
const int kRounds = bench::envInt("AQ_BENCH_ROUNDS", 3);
const char kDue[] = "12.50";

void require(bool ok, const QString& what) {
    if (!ok)
        throw std::runtime_error(what.toStdString());
}

QSqlQuery exec(QSqlDatabase db, const QString& sql, const QVariantList& values = {}) {
    QSqlQuery q(db);
    require(q.prepare(sql), sql + u' ' + q.lastError().text());
    for (const QVariant& v : values)
        q.addBindValue(v);
    require(q.exec(), sql + u' ' + q.lastError().text());
    return q;
}

// A bank with its collection layout (customer 18 bytes, the debit in
// hundredths over 12 bytes, zero-filled), its return layout (customer, due,
// taken, code, "|"-separated) and its success code; N customers with one
// unpaid water row each.
void addBank(test::ServerTestDb& db, int recNo, const QString& bank, int n, int yearMonth) {
    const QVariantMap b{{QStringLiteral("b"), bank}};
    db.query(QStringLiteral("INSERT INTO BK_Banks (RecNo, BankCode, BankName, OtherTotal) VALUES (:r, :b, :b, 0)"),
             {{QStringLiteral("r"), recNo}, {QStringLiteral("b"), bank}});
    db.query(QStringLiteral("INSERT INTO BK_FormatOut (BankCode, ColSeq, ColDesc, DataType, ColLength, Decimal, ColAlign, "
                            "SpaceFill, DecimalPoint, DateFormat, EndStr) VALUES (:b, 1, '[用户编号]', '字符型', 18, 0, "
                            "'左对齐', '无', 0, 'YYYYMMDD', '|')"),
             b);
    db.query(QStringLiteral("INSERT INTO BK_FormatOut (BankCode, ColSeq, ColDesc, DataType, ColLength, Decimal, ColAlign, "
                            "SpaceFill, DecimalPoint, DateFormat, EndStr) VALUES (:b, 2, '[应扣金额]', '数值型', 12, 2, "
                            "'右对齐', '0', 0, 'YYYYMMDD', '|')"),
             b);
    int seq = 1;
    for (const char* key : {"[用户编号]", "[应扣金额]", "[实扣金额]", "[返回码]"})
        db.query(QStringLiteral("INSERT INTO BK_FormatIn (BankCode, ColSeq, ColDesc, DataType, ColLength, Decimal, "
                                "ColAlign, SpaceFill, DecimalPoint, DateFormat, EndStr) VALUES (:b, :s, :k, '字符型', "
                                "20, 2, '左对齐', '无', 1, 'YYYYMMDD', '|')"),
                 {{QStringLiteral("b"), bank}, {QStringLiteral("s"), seq++}, {QStringLiteral("k"), QString::fromUtf8(key)}});
    db.query(QStringLiteral("INSERT INTO BK_Flags (BanksCode, BankFlag, bkDesc, IsSucceed) VALUES (:b, '0000', 'ok', 1)"), b);
    const bool pg = db.testDb().isPostgres();
    const QString numbers = pg ? QStringLiteral("SELECT i FROM generate_series(1, :n) i")
                               : QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
                                                "WHERE i < :n) SELECT i FROM c");
    const QString id = pg ? QStringLiteral(":b || '-' || lpad(i::text, 6, '0')")
                          : QStringLiteral(":b || '-' || printf('%06d', i)");
    const QVariantMap p{{QStringLiteral("b"), bank}, {QStringLiteral("n"), n}, {QStringLiteral("ym"), yearMonth}};
    db.query(QStringLiteral("INSERT INTO CM_Files (CustID, FullName, CompCode, Advance, BankCode, AccName, Accounts, "
                            "AccKinds, Enabled, DelFlag) SELECT %1, %1, '00', 0, :b, %1, '6222' || %1, 0, 1, 0 FROM (%2) s")
                 .arg(id, numbers),
             p);
    db.query(QStringLiteral("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, Audited, Charged, Banked, "
                            "WRTotail, SumTotail) SELECT :ym, %1, %1, '00', 1, 0, 0, 12.5, 12.5 FROM (%2) s")
                 .arg(id, numbers),
             p);
}

// The collection file's bytes as the bank's layout gives them, formatted by
// hand: the customer left-aligned in 18 bytes, the debit in hundredths
// right-aligned and zero-filled in 12, each followed by "|", lines ending CR LF.
QByteArray collectionBytes(const QList<std::pair<QString, qint64>>& rows) {
    QByteArray out;
    for (const auto& [cust, hundredths] : rows)
        out += cust.toLatin1().leftJustified(18, ' ') + '|' + QByteArray::number(hundredths).rightJustified(12, '0') +
               "|\r\n";
    return out;
}

void save(const QString& path, const QByteArray& bytes) {
    QSaveFile f(path);
    require(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit(), path);
}

// The bank's answer file of a run: every customer debited in full.
void writeAnswers(QSqlDatabase db, const QString& bank, const QString& path) {
    QByteArray out;
    QSqlQuery q = exec(db, QStringLiteral("SELECT CustID FROM BK_History WHERE BankCode = ? ORDER BY CustID"), {bank});
    while (q.next())
        out += q.value(0).toString().trimmed().toLatin1() + '|' + kDue + '|' + kDue + "|0000\r\n";
    save(path, out);
}

int count(QSqlDatabase db, const QString& sql, const QString& bank) {
    QSqlQuery q = exec(db, sql, {bank});
    return q.next() ? q.value(0).toInt() : -1;
}

struct Bench {
    test::ServerTestDb& db;
    TMainDM& dm;
    ScriptedMessageSeam& msg;
    QString folder;
    QDate day;
    int yearMonth = 0;
    qint64 chargeNo = 9000000000000000LL;

    QString file(const QString& bank, const char* what) const { return folder + u'/' + bank + QLatin1String(what); }

    // The collection wizard: list, hold (the two unpaid-row reads and
    // BK_SetBanked per customer), list the held run, write the file.
    void windowHold(const QString& bank) {
        msg.clear();
        TBK_OutDiskWizardFrm w(dm, msg);
        w.show();
        QCoreApplication::processEvents();
        w.cmbBank->setCurrentIndex(w.cmbBank->findData(bank));
        w.actNextStepExecute();
        w.actNextStepExecute();
        w.dxButtonEdit1->setText(file(bank, "-out.txt"));
        w.actNextStepExecute();
        require(w.step() == 3 && msg.texts().isEmpty(), bank + QStringLiteral(" hold: ") + msg.texts().join(u'|'));
    }

    // The return wizard: read and store the answers, list, settle, list.
    void windowSettle(const QString& bank) {
        msg.clear();
        TBK_InDiskWizardFrm w(dm, msg);
        w.show();
        QCoreApplication::processEvents();
        w.cmbBank->setCurrentIndex(w.cmbBank->findData(bank));
        w.actNextStepExecute();
        w.edtFile->setText(file(bank, "-back.txt"));
        w.actNextStepExecute();
        w.actNextStepExecute();
        w.actNextStepExecute();
        require(w.actNextStep->text() == QStringLiteral("完成") && msg.texts().isEmpty(),
                bank + QStringLiteral(" settle: ") + msg.texts().join(u'|'));
    }

    // The floor's hold: the customers' unpaid rows read, a holder inserted
    // and the row held per customer, in one transaction; the file's bytes
    // formatted by hand.
    void floorHold(const QString& bank) {
        QSqlDatabase d = db.testDb().db();
        require(d.transaction(), QStringLiteral("begin"));
        QSqlQuery rows = exec(d, QStringLiteral("SELECT f.CustID, f.AccName, f.Accounts, f.Advance, r.RecNo, r.SumTotail "
                                                "FROM CM_Files f JOIN RE_DATA r ON r.CustID = f.CustID "
                                                "WHERE f.BankCode = ? AND r.Audited = 1 AND r.Charged = 0 "
                                                "AND r.Banked = 0 ORDER BY f.CustID"),
                              {bank});
        QSqlQuery holder(d), held(d);
        holder.prepare(QStringLiteral("INSERT INTO BK_History (CompCode, BankCode, bankname, CustID, YearMonth, OutDate, "
                                      "CustName, AccName, Accounts, AccKinds, LastAdv, DealTotail, OtherTotail, "
                                      "SumTotail, RecNoList, PaiedTotail, Succeed, UserCode, IsVAT, HoldRef) VALUES "
                                      "('00', ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, 0, ?, ?, 0, '0', 'admin', 0, ?)"));
        held.prepare(QStringLiteral("UPDATE RE_DATA SET Banked = 1, BankDate = ?, HoldRef = ? WHERE RecNo = ? "
                                    "AND Charged = 0 AND Banked = 0"));
        QList<std::pair<QString, qint64>> lines;
        const QDateTime now = QDateTime::currentDateTime();
        while (rows.next()) {
            const QString cust = rows.value(0).toString().trimmed();
            const QString ref = QStringLiteral("F-") + cust;
            const double due = rows.value(5).toDouble();
            for (const QVariant& v : QVariantList{bank, bank, cust, yearMonth, day.startOfDay(), cust, rows.value(1),
                                                  rows.value(2), rows.value(3), due, due, rows.value(4).toString(), ref})
                holder.addBindValue(v);
            require(holder.exec(), holder.lastError().text());
            for (const QVariant& v : QVariantList{now, ref, rows.value(4)})
                held.addBindValue(v);
            require(held.exec() && held.numRowsAffected() == 1, held.lastError().text());
            lines << std::pair{cust, qint64(qRound64(due * 100))};
        }
        require(d.commit(), QStringLiteral("commit"));
        save(file(bank, "-out.txt"), collectionBytes(lines));
    }

    // The floor's return: the answer file split by hand; the answer stored
    // and logged, then the charge, its link, the row, the advance, the
    // holder and the log per customer, in one transaction.
    void floorSettle(const QString& bank) {
        QFile f(file(bank, "-back.txt"));
        require(f.open(QIODevice::ReadOnly), f.fileName());
        const QList<QByteArray> lines = f.readAll().split('\n');
        QSqlDatabase d = db.testDb().db();
        require(d.transaction(), QStringLiteral("begin"));
        QSqlQuery answer(d), answerLog(d), find(d), charge(d), link(d), row(d), advance(d), settle(d), log(d);
        answer.prepare(QStringLiteral("UPDATE BK_History SET InDate = ?, PaiedTotail = ?, BankFlag = ?, BankDesc = 'ok' "
                                      "WHERE CompCode = '00' AND CustID = ? AND BankCode = ? AND Succeed = '0'"));
        answerLog.prepare(QStringLiteral("INSERT INTO TM_MoneyLog (LogDate, UserCode, CompCode, CustID, Action, Amount, "
                                         "HoldRef, Detail) VALUES (?, 'admin', '00', ?, 'bankanswer', ?, ?, 'floor')"));
        find.prepare(QStringLiteral("SELECT h.RecNo, h.HoldRef, r.RecNo FROM BK_History h JOIN RE_DATA r "
                                    "ON r.HoldRef = h.HoldRef WHERE h.BankCode = ? AND h.CustID = ?"));
        charge.prepare(QStringLiteral("INSERT INTO TM_Details (ChargeID, ChargeDate, ChargeUser, PayKind, BillKind, "
                                      "TollType, CustID, CompCode, LastTotail, DealTotail, PaiedTotail, ThisAdv, "
                                      "ThisMinus, BalanceTotail, BankTotail, InvCreated, YearMonth, FeeTotail) VALUES "
                                      "(?, ?, 'admin', 1, 0, '002', ?, '00', 0, ?, ?, 0, 0, 0, ?, 0, 0, 0)"));
        link.prepare(QStringLiteral("INSERT INTO TM_ChargeRows (ChargeID, RowKind, RecNo, Amount, Active) "
                                    "VALUES (?, 'W', ?, ?, 1)"));
        row.prepare(QStringLiteral("UPDATE RE_DATA SET Charged = 1, Banked = 0, ChargeID = ? WHERE RecNo = ? "
                                   "AND Charged = 0 AND Banked = 1"));
        advance.prepare(QStringLiteral("UPDATE CM_Files SET Advance = 0 WHERE CustID = ? AND Advance = 0"));
        settle.prepare(QStringLiteral("UPDATE BK_History SET Succeed = '1', ChargeID = ? WHERE RecNo = ? "
                                      "AND Succeed = '0'"));
        log.prepare(QStringLiteral("INSERT INTO TM_MoneyLog (LogDate, UserCode, CompCode, CustID, ChargeID, Action, "
                                   "Amount, AdvanceBefore, AdvanceAfter, Detail) VALUES (?, 'admin', '00', ?, ?, "
                                   "'collect', ?, 0, 0, 'floor')"));
        const QDateTime now = QDateTime::currentDateTime();
        QList<std::pair<QString, double>> answered;
        for (QByteArray line : lines) {
            line = line.trimmed();
            if (line.isEmpty())
                continue;
            const QList<QByteArray> piece = line.split('|');
            const QString cust = QString::fromLatin1(piece.value(0));
            const double taken = piece.value(2).toDouble();
            for (const QVariant& v : QVariantList{day.startOfDay(), taken, QString::fromLatin1(piece.value(3)), cust, bank})
                answer.addBindValue(v);
            require(answer.exec() && answer.numRowsAffected() == 1, answer.lastError().text());
            for (const QVariant& v : QVariantList{now, cust, taken, QStringLiteral("F-") + cust})
                answerLog.addBindValue(v);
            require(answerLog.exec(), answerLog.lastError().text());
            answered << std::pair{cust, taken};
        }
        for (const auto& [cust, taken] : answered) {
            find.addBindValue(bank);
            find.addBindValue(cust);
            require(find.exec() && find.next(), find.lastError().text());
            const QVariant holderNo = find.value(0), rowNo = find.value(2);
            find.finish();
            const QString id = QString::number(++chargeNo);
            for (const QVariant& v : QVariantList{id, now, cust, taken, taken, taken})
                charge.addBindValue(v);
            require(charge.exec(), charge.lastError().text());
            for (const QVariant& v : QVariantList{id, rowNo, taken})
                link.addBindValue(v);
            require(link.exec(), link.lastError().text());
            row.addBindValue(id);
            row.addBindValue(rowNo);
            require(row.exec() && row.numRowsAffected() == 1, row.lastError().text());
            advance.addBindValue(cust);
            require(advance.exec(), advance.lastError().text());
            settle.addBindValue(id);
            settle.addBindValue(holderNo);
            require(settle.exec() && settle.numRowsAffected() == 1, settle.lastError().text());
            for (const QVariant& v : QVariantList{now, cust, id, taken})
                log.addBindValue(v);
            require(log.exec(), log.lastError().text());
        }
        require(d.commit(), QStringLiteral("commit"));
    }
};

} // namespace

int main(int argc, char** argv) {
    bench::offscreenUnlessChosen();
    QApplication app(argc, argv);
    test::ServerTestDb db;
    if (!bench::haveServer(db))
        return 2;
    QTemporaryDir dir;
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    const int yearMonth = first.year() * 100 + first.month();
    db.query(QStringLiteral("DELETE FROM SY_MonthCheck WHERE CompCode = '00'"));
    db.query(QStringLiteral("INSERT INTO SY_MonthCheck (CompCode, Year, YearMonth, BeginDate, EndDate, IsStart, IsCheck, "
                            "BackDesc) VALUES ('00', :y, :ym, :b, :e, 1, 0, '')"),
             {{QStringLiteral("y"), first.year()},
              {QStringLiteral("ym"), yearMonth},
              {QStringLiteral("b"), first.startOfDay()},
              {QStringLiteral("e"), first.addMonths(1).addDays(-1).startOfDay()}});
    // A fresh bank of N customers for each side and round (the first warms up).
    QStringList windowBanks, floorBanks;
    for (int r = 0; r <= kRounds; ++r) {
        windowBanks << QStringLiteral("W%1").arg(r);
        floorBanks << QStringLiteral("F%1").arg(r);
        addBank(db, 100 + 2 * r, windowBanks.last(), kCustomers, yearMonth);
        addBank(db, 101 + 2 * r, floorBanks.last(), kCustomers, yearMonth);
    }
    if (db.testDb().isPostgres())
        db.execDirect(QStringLiteral("ANALYZE CM_Files, RE_DATA, BK_History, TM_Details, TM_ChargeRows, TM_MoneyLog"));

    CommonVar vars;
    vars.AppPath = dir.path() + u'/';
    vars.CurUserCode = QStringLiteral("admin");
    vars.CurCompCode = QStringLiteral("00");
    vars.LoginDate = today;
    ScriptedMessageSeam msg;
    TMainDM dm(vars, msg, db.factory());
    if (test::startAdminSessionWithCaches(dm, vars) != QLatin1String("0")) {
        std::fprintf(stderr, "login failed\n");
        return 1;
    }

    Bench b{db, dm, msg, dir.path(), today, yearMonth};
    QSqlDatabase d = db.testDb().db();
    try {
        int windowSet = 0, floorSet = 0;
        std::printf("bank run of %d customers, %s, %d rounds\n", kCustomers,
                    bench::backendName(db.testDb()), kRounds);
        std::printf("-- hold and write the collection file\n");
        const auto hold = bench::compare(kRounds, {{"floor: plain SQL, bytes by hand", [&] { b.floorHold(floorBanks[floorSet++]); }},
                                                   {"window: collection wizard", [&] { b.windowHold(windowBanks[windowSet++]); }}});
        // The same bytes: the floor's formatting of the window's held run is the engine's file.
        {
            QList<std::pair<QString, qint64>> held;
            QSqlQuery q = exec(d, QStringLiteral("SELECT CustID FROM BK_History WHERE BankCode = ? ORDER BY CustID"),
                               {windowBanks[0]});
            while (q.next())
                held << std::pair{q.value(0).toString().trimmed(), qint64(1250)};
            QFile f(b.file(windowBanks[0], "-out.txt"));
            require(f.open(QIODevice::ReadOnly) && f.readAll() == collectionBytes(held),
                    QStringLiteral("the floor's file differs from the engine's"));
        }
        for (int r = 0; r <= kRounds; ++r) {
            for (const QString& bank : {windowBanks[r], floorBanks[r]}) {
                require(count(d, QStringLiteral("SELECT COUNT(*) FROM BK_History WHERE BankCode = ? AND Succeed = '0'"),
                              bank) == kCustomers,
                        bank + QStringLiteral(" not held whole"));
                writeAnswers(d, bank, b.file(bank, "-back.txt"));
            }
        }
        windowSet = floorSet = 0;
        std::printf("-- read the answer file and settle\n");
        const auto settle = bench::compare(kRounds, {{"floor: plain SQL, split by hand", [&] { b.floorSettle(floorBanks[floorSet++]); }},
                                                     {"window: return wizard", [&] { b.windowSettle(windowBanks[windowSet++]); }}});
        for (int r = 0; r <= kRounds; ++r)
            for (const QString& bank : {windowBanks[r], floorBanks[r]})
                require(count(d, QStringLiteral("SELECT COUNT(*) FROM BK_History WHERE BankCode = ? AND Succeed = '1'"),
                              bank) == kCustomers,
                        bank + QStringLiteral(" not settled whole"));
        std::printf("per customer: hold %.3f ms (floor %.3f), settle %.3f ms (floor %.3f)\n",
                    hold[1].median / kCustomers, hold[0].median / kCustomers, settle[1].median / kCustomers,
                    settle[0].median / kCustomers);
        std::printf("ratio window / floor: hold and file %.2f, read and settle %.2f\n", hold[1].median / hold[0].median,
                    settle[1].median / settle[0].median);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bankrun_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
