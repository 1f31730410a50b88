// The handheld round: RE_IniDatas creates a meter's reading row for a
// reader's book, RE_DatasDwon lists a book's reading tasks for the task
// file, CM_UpdateState sets a meter's state, and RE_DatasUpload stores a
// filled task file's readings and meter states in one transaction, each
// reading through RE_DatasUpdate and its checks. A file with one bad row
// stores nothing; a row that already holds the file's values is left alone,
// so the same file twice changes nothing more.

#include "platform/appserver/procedures/ProcHelpers.h"
#include "platform/appserver/procedures/ReadingCharges.h"
#include "platform/money/Exact.h"
#include "platform/money/Reading.h"

#include <QDateTime>

namespace aq::server {

// Reading.cpp: the reading row of a meter and period (period, date, meter),
// answered with its RecNo, 0 when another row blocks it. No right checked.
CallResult prepareReadingRow(ProcContext& ctx, const QVariantList& a);

namespace {
namespace handheld_cpp {

using proc::p;

constexpr int kInitialise = 3010;
constexpr int kDownload = 3011001;
constexpr int kUpload = 3011002;
constexpr int kMaxUploadRows = 100000;

using proc::refuse;
using proc::requireAnyRight;

int periodArg(const QVariantList& a, int i) {
    const int period = argInt(a, i);
    if (period < 190001 || period > 999912 || period % 100 < 1 || period % 100 > 12)
        throw Error(err::kArgs, QStringLiteral("所属年月格式不正确: %1").arg(a.value(i).toString().left(20)));
    return period;
}

// RE_IniDatas(period, date, meter, reader): the meter's reading row of the
// period for the reader. A meter that already has its unissued row of the
// period keeps it; a meter held by another period's unissued row or by a
// later row is refused.
CallResult iniDatas(ProcContext& ctx, const QVariantList& a) {
    requireAnyRight(ctx, {kInitialise, kDownload});
    const int period = periodArg(a, 0);
    const QString meter = argText(a, 2).trimmed();
    const QString reader = argText(a, 3).trimmed();
    if (reader.isEmpty() || reader.size() > 20 ||
        !ctx.scalar(QStringLiteral("SELECT 1 FROM SY_Users WHERE suUserCode = :u"), p({{"u", reader}}))
             .isValid())
        refuse(QStringLiteral("抄表员[%1]不存在!").arg(reader.left(20)));
    const CallResult made = prepareReadingRow(ctx, {period, a.value(1), meter});
    const int recNo = made.returnValue.toInt();
    if (recNo <= 0)
        refuse(
            QStringLiteral("水表[%1]有未签发的其他月份抄表数据或以后月份的抄表数据,不能初始化!").arg(meter));
    ctx.exec(QStringLiteral("UPDATE RE_DATA SET Recorder = :rec WHERE RecNo = :r AND Recorded = 0 AND "
                            "Audited <> 1 AND Charged = 0"),
             p({{"rec", reader}, {"r", recNo}}));
    return proc::done();
}

// RE_DatasDwon(period, reader, book): the unread, unissued rows of the
// reader's book in the period, in reading order, with what the task file
// needs from the meter, the customer and the water-use kind.
CallResult datasDwon(ProcContext& ctx, const QVariantList& a) {
    requireAnyRight(ctx, {kDownload, kInitialise});
    const int period = periodArg(a, 0);
    const QString reader = argText(a, 1).trimmed();
    const QString book = argText(a, 2).trimmed();
    DataPacket rows = ctx.select(
        QStringLiteral(
            "SELECT r.RecNo, r.MeterNo, r.CustID, r.FullName, r.Address, r.Phone, r.CaliberCode, r.AvgTon, "
            "r.LastTon, r.ThisTon, r.AddTon, r.WRPrice, r.PRPrice, r.ARPrice1, r.MaxTon, r.MinusLastTon, "
            "r.MinusThisTon, r.LastDate, r.ThisDate, w.WRName, m.IsBig, m.ProductNo, f.BookPage AS RecordNo, "
            "r.CompCode FROM RE_DATA r LEFT JOIN CM_Meters m ON m.MeterNo = r.MeterNo "
            "LEFT JOIN CM_Files f ON f.CustID = r.CustID "
            "LEFT JOIN CH_WRKinds w ON w.CompCode = r.CompCode AND w.WRCode = r.WRCode "
            "WHERE r.YearMonth = :ym AND r.AreaBook = :book AND r.Recorder = :rec AND r.Recorded = 0 AND "
            "r.Audited <> 1 AND r.Charged = 0 ORDER BY f.BookPage, r.MeterNo"),
        p({{"ym", period}, {"book", book}, {"rec", reader}}));
    const int companyField = int(rows.fields.size()) - 1;
    for (const Row& r : rows.rows)
        ctx.requireCompany(r.value(companyField).toString().trimmed());
    CallResult out;
    out.data = rows;
    out.returnValue = 0;
    return out;
}

// The meter's company, checked; refused when the meter is unknown.
void requireMeter(ProcContext& ctx, const QString& meter) {
    const QVariant company = ctx.scalar(
        QStringLiteral(
            "SELECT f.CompCode FROM CM_Meters m JOIN CM_Files f ON f.CustID = m.CustID WHERE m.MeterNo = :m"),
        p({{"m", meter}}));
    if (!company.isValid())
        refuse(QStringLiteral("水表[%1]不存在!").arg(meter.left(20)));
    ctx.requireCompany(company.toString().trimmed());
}

void requireState(ProcContext& ctx, const QString& state) {
    // The states the reading rules set exist even where the list lacks them.
    if (state == reading::kStateNormal || state == reading::kStateFault || state == reading::kStateRollover)
        return;
    if (!ctx.scalar(QStringLiteral("SELECT 1 FROM RE_States WHERE StateCode = :s"), p({{"s", state}}))
             .isValid())
        refuse(QStringLiteral("抄表状态[%1]不存在,请检查!").arg(state.left(20)));
}

// Writes the state when it differs; true when it wrote.
bool setMeterState(ProcContext& ctx, const QString& meter, const QString& state) {
    requireMeter(ctx, meter);
    requireState(ctx, state);
    QSqlQuery q = ctx.exec(QStringLiteral("UPDATE CM_Meters SET CurrState = :s WHERE MeterNo = :m AND "
                                          "(CurrState IS NULL OR CurrState <> :s)"),
                           p({{"s", state}, {"m", meter}}));
    return q.numRowsAffected() > 0;
}

// CM_UpdateState(meter, state): the meter's current state.
CallResult updateState(ProcContext& ctx, const QVariantList& a) {
    // The upload, the entry grid's 更新状态 and the reading windows.
    requireAnyRight(ctx, {kUpload, 3012, 3023, 3011, 3010});
    const QString meter = argText(a, 0).trimmed();
    const QString state = argText(a, 1).trimmed();
    if (meter.isEmpty() || meter.size() > 18)
        throw Error(err::kArgs, QStringLiteral("水表编号不正确"));
    setMeterState(ctx, meter, state);
    return proc::done();
}

// One row of an uploaded task file as the client read it.
struct UploadRow {
    QString meter, recNo, flag, states, lastDate, recordedOn, thisDate, lastQty, currQty, mLast, mThis,
        addQty;
};
constexpr int kUploadFields = 12;

QList<UploadRow> uploadRows(const QVariantList& a) {
    const QString text = argText(a, 0);
    QList<UploadRow> out;
    const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    if (lines.size() > kMaxUploadRows)
        throw Error(err::kArgs, QStringLiteral("一次最多上传%1条抄表数据").arg(kMaxUploadRows));
    int n = 0;
    for (const QString& line : lines) {
        ++n;
        const QStringList f = line.split(u'\t');
        if (f.size() != kUploadFields)
            throw Error(err::kArgs, QStringLiteral("第%1行抄表数据的格式不正确").arg(n));
        out << UploadRow{f[0].trimmed(), f[1].trimmed(), f[2].trimmed(),  f[3].trimmed(),
                         f[4].trimmed(), f[5].trimmed(), f[6].trimmed(),  f[7].trimmed(),
                         f[8].trimmed(), f[9].trimmed(), f[10].trimmed(), f[11].trimmed()};
    }
    return out;
}

// A whole number of the file ("" counts 0, as blank numerics of the handheld).
std::optional<qint64> wholeText(const QString& t) {
    if (t.isEmpty())
        return 0;
    const auto e = Exact::parse(t);
    if (!e)
        return std::nullopt;
    const Decimal d = e->toDecimal();
    if (d.units() % Decimal::kOne != 0)
        return std::nullopt;
    return d.toInt64();
}

// A date of the file: "yyyy.MM.dd" as the task file writes it, or "yyyy-MM-dd".
QDate fileDate(const QString& t) {
    for (const char* f : {"yyyy.MM.dd", "yyyy-MM-dd"}) {
        const QDate d = QDate::fromString(t, QString::fromLatin1(f));
        if (d.isValid() && d.year() >= 1900)
            return d;
    }
    return {};
}

// The reading state of a handheld code: the state whose HTCode is that
// number (compared as integers, as the states window stores them); "00"
// when none is.
QString stateOfCode(const QHash<int, QString>& states, const QString& code) {
    bool ok = false;
    const int n = code.toInt(&ok);
    if (!ok)
        return QStringLiteral("00");
    return states.value(n, QStringLiteral("00"));
}

QHash<int, QString> handheldStates(ProcContext& ctx) {
    QHash<int, QString> out;
    for (const QVariantList& r :
         proc::rows(ctx, QStringLiteral("SELECT StateCode, HTCode FROM RE_States ORDER BY StateCode"))) {
        bool ok = false;
        const int code = r.value(1).toString().trimmed().toInt(&ok);
        if (ok && !out.contains(code))
            out.insert(code, r.value(0).toString().trimmed());
    }
    return out;
}

Decimal storedNumber(const QVariant& v) {
    const auto e = Exact::parse(v.toString().trimmed());
    return e ? e->toDecimal() : Decimal();
}

// The stored row a file row names: its meter and company, then what
// holds() compares.
constexpr const char* kStoredRow =
    "SELECT MeterNo, CompCode, Recorded, Audited, Charged, Banked, LastDate, ThisDate, LastTon, ThisTon, "
    "MinusLastTon, MinusThisTon, AddTon, REState FROM RE_DATA WHERE RecNo = :r";

// Whether the stored row (kStoredRow) already holds these readings (the
// same file again).
bool holds(const QVariantList& v, const QVariantList& args) {
    if (v[2].toInt() != 1 || v[3].toInt() == 1 || v[4].toInt() != 0 || v[5].toInt() != 0)
        return false;
    const auto sameDate = [](const QVariant& stored, const QVariant& sent) {
        return stored.toDateTime().date() == fileDate(sent.toString());
    };
    return sameDate(v[6], args[1]) && sameDate(v[7], args[2]) &&
           storedNumber(v[8]) == Decimal(int64_t(args[3].toLongLong())) &&
           storedNumber(v[9]) == Decimal(int64_t(args[4].toLongLong())) &&
           storedNumber(v[10]) == Decimal(int64_t(args[5].toLongLong())) &&
           storedNumber(v[11]) == Decimal(int64_t(args[6].toLongLong())) &&
           storedNumber(v[12]) == Decimal(int64_t(args[7].toLongLong())) &&
           v[13].toString().trimmed() == args[11].toString();
}

// RE_DatasUpload(rows): the rows of a filled task file, one per line, the
// values tab-separated: meterid, irecno, flag, states, lastdate,
// recordedon, thisdate, lastqty, currqty, mlast, mthis, addqty. Per row a
// state other than "00" goes to the meter; a read row (flag 1) is stored
// through RE_DatasUpdate on the row irecno names, which must be the meter's.
// The reading date is recordedon when SY_Params.RE_Date is set, else
// thisdate. Any refused row refuses the whole file, with its row number.
// Answers the rows stored, the rows that held the values already and the
// meter states written.
CallResult datasUpload(ProcContext& ctx, const QVariantList& a) {
    ctx.requireRight(kUpload);
    const QList<UploadRow> rows = uploadRows(a);
    // The settings, states and periods the rows share are read once.
    ReadingLookups lookups;
    const QHash<int, QString> states = handheldStates(ctx);
    const bool byRecordedOn =
        ctx.scalar(QStringLiteral("SELECT RE_Date FROM SY_Params WHERE RecNo = 1")).toInt() != 0;
    int stored = 0, unchanged = 0, stateChanges = 0;
    int n = 0;
    for (const UploadRow& row : rows) {
        ++n;
        const QString where = QStringLiteral("第%1行(水表[%2]): ").arg(n).arg(row.meter.left(20));
        try {
            if (row.meter.isEmpty() || row.meter.size() > 18)
                throw Error(err::kArgs, QStringLiteral("水表编号不正确"));
            const QString state = stateOfCode(states, row.states);
            if (state != QLatin1String("00") && setMeterState(ctx, row.meter, state))
                ++stateChanges;
            if (row.flag != QLatin1String("1"))
                continue;
            bool ok = false;
            const int recNo = row.recNo.toInt(&ok);
            if (!ok || recNo <= 0)
                throw Error(err::kArgs, QStringLiteral("任务编号[%1]不正确").arg(row.recNo.left(20)));
            const auto found = proc::rows(ctx, QString::fromLatin1(kStoredRow), p({{"r", recNo}}));
            if (found.isEmpty())
                refuse(QStringLiteral("抄表数据[%1]不存在,此文件不是本系统下载的抄表任务!").arg(recNo));
            // Another company's row is refused before anything of it is told.
            ctx.requireCompany(found.first().value(1).toString().trimmed());
            const QString owner = found.first().value(0).toString().trimmed();
            if (owner != row.meter)
                refuse(QStringLiteral("抄表数据[%1]属于水表[%2],与文件中的水表不符!").arg(recNo).arg(owner));
            const QString dayText = byRecordedOn ? row.recordedOn : row.thisDate;
            const QDate day = fileDate(dayText);
            if (!day.isValid())
                throw Error(err::kArgs, QStringLiteral("抄表日期[%1]格式不正确").arg(dayText.left(20)));
            const QDate last = row.lastDate.isEmpty() ? QDate() : fileDate(row.lastDate);
            if (!row.lastDate.isEmpty() && !last.isValid())
                throw Error(err::kArgs,
                            QStringLiteral("上次抄表日期[%1]格式不正确").arg(row.lastDate.left(20)));
            QVariantList args;
            args << recNo << (last.isValid() ? last.toString(Qt::ISODate) : QString())
                 << day.toString(Qt::ISODate);
            const QString* numbers[] = {&row.lastQty, &row.currQty, &row.mLast, &row.mThis, &row.addQty};
            const char* names[] = {"上期示值", "本期示值", "逆向上期", "逆向本期", "追补水量"};
            for (int i = 0; i < 5; ++i) {
                const auto v = wholeText(*numbers[i]);
                if (!v)
                    throw Error(err::kArgs, QStringLiteral("%1[%2]不是整数")
                                                .arg(QString::fromUtf8(names[i]), numbers[i]->left(20)));
                args << qlonglong(*v);
            }
            args << qlonglong(0) << qlonglong(0) << QString() << state << QString() << 0 << QString()
                 << ctx.operatorCode();
            if (holds(found.first(), args)) {
                ++unchanged;
                continue;
            }
            storeReading(ctx, args, lookups);
            ++stored;
        } catch (const Error& e) {
            throw Error(e.code(), where + e.message());
        }
    }
    CallResult out;
    DataPacket pk;
    for (const char* f : {"Stored", "Unchanged", "States"})
        pk.fields << FieldDef{QString::fromLatin1(f), FieldType::Integer, 0, false, true, false};
    pk.rows << Row{stored, unchanged, stateChanges};
    out.data = pk;
    out.returnValue = stored;
    return out;
}

} // namespace handheld_cpp
} // namespace

void registerHandheld(Registry& r) {
    using namespace handheld_cpp;
    r.addProcedure(QStringLiteral("RE_IniDatas"), 4, iniDatas);
    r.addReadProcedure(QStringLiteral("RE_DatasDwon"), 3, datasDwon);
    r.addProcedure(QStringLiteral("CM_UpdateState"), 2, updateState);
    r.addProcedure(QStringLiteral("RE_DatasUpload"), 1, datasUpload);
}

} // namespace aq::server
