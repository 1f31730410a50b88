// Reading rows: storing a reading (RE_DatasUpdate, RE_DatasRecord), the
// check that no later reading exists (RE_IsLastDatesOfMonth) and the single
// row the entry dialog initialises (RE_IniDatasTmp). The quantities, split,
// amounts and verify code are recomputed here by the shared reading rules;
// what the client sends is checked against them, never stored on trust.

#include "platform/money/Reading.h"
#include "platform/appserver/procedures/ProcHelpers.h"
#include "platform/appserver/procedures/ReadingCharges.h"
#include "platform/money/Exact.h"
#include "platform/money/VerifyCode.h"

#include <QDateTime>
#include <QSqlRecord>

namespace aq::server {

// Creates a meter's reading row for a period and later stores readings into it, recomputing what
// the client sent. A row begins in prepareReadingRow, filled from the meter and customer files
// with both readings equal. A store then runs in a fixed order: loadForStore locks the row and
// refuses finished ones, readArgs lays the client's values over the stored codes and prices,
// serverQuantities derives the quantities, the split is computed or checked, and store writes the
// result and has the row priced. A ReadingLookups memo, when given, carries settings, states and
// open periods from one row to the next.
CallResult prepareReadingRow(ProcContext& ctx, const QVariantList& a);

namespace {
namespace reading_cpp {

using proc::p;
using proc::refuse;

// A number as the client sends it: the money type, an integer or plain
// decimal text (no grouping, "." as separator); at most four decimals.
Decimal number(const QVariantList& a, int i, const char* what) {
    // Other variant types, a double or a null among them, leave e empty and are refused below, so
    // binary rounding never gets into a quantity.
    const QVariant v = a.value(i);
    std::optional<Exact> e;
    if (v.metaType() == QMetaType::fromType<Decimal>())
        e = Exact(v.value<Decimal>());
    else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
        e = Exact(Decimal(int64_t(v.toLongLong())));
    else if (v.typeId() == QMetaType::QString)
        e = Exact::parse(v.toString().trimmed());
    // More decimals than Decimal holds are refused rather than rounded, and the magnitude limit is
    // checked on the Exact value, before the conversion to Decimal.
    if (!e || e->places() > Decimal::kScale || e->abs() >= Exact::fromText(u"100000000000000"))
        throw Error(
            err::kArgs,
            QStringLiteral("%1不是有效的数值: %2").arg(QString::fromUtf8(what), v.toString().left(40)));
    return e->toDecimal();
}

// A register reading or whole quantity.
qint64 whole(const QVariantList& a, int i, const char* what) {
    const Decimal d = number(a, i, what);
    // The remainder of the units finds a fraction whatever form the value came in: 12.0000 passes
    // as 12, 12.5 is refused. Negative values pass here; readArgs refuses them where they make no
    // sense.
    if (d.units() % Decimal::kOne != 0 || d.abs() >= Decimal(int64_t(1000000000)))
        throw Error(
            err::kArgs,
            QStringLiteral("%1必须是整数: %2").arg(QString::fromUtf8(what), a.value(i).toString().left(40)));
    return d.toInt64();
}

// A date as "yyyy-MM-dd", "yyyy.MM.dd" (the handheld upload) or with a time
// "yyyy-MM-dd HH:mm:ss"; empty is no date.
QVariant date(const QVariantList& a, int i, const char* what) {
    const QVariant v = a.value(i);
    // A value that is already a date and time is passed on as it is; the year range below is
    // applied to text only.
    if (v.typeId() == QMetaType::QDateTime)
        return v;
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().startOfDay();
    const QString t = v.toString().trimmed();
    // Gives a null of the date-time type, so callers can test isNull() and still bind the value as
    // a date column.
    if (t.isEmpty())
        return QVariant(QMetaType::fromType<QDateTime>());
    // A format has to match the whole text, so "2024-05-01 08:00:00" fails the first two and is
    // taken by the third.
    for (const char* f :
         {"yyyy-MM-dd", "yyyy.MM.dd", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy.MM.dd HH:mm:ss"}) {
        const QDateTime d = QDateTime::fromString(t, QString::fromLatin1(f));
        if (d.isValid() && d.date().year() >= 1900 && d.date().year() <= 9999)
            return d;
    }
    throw Error(err::kArgs,
                QStringLiteral("%1的日期格式不正确: %2").arg(QString::fromUtf8(what), t.left(40)));
}

// The width is counted on the text as sent, before callers trim it, so surrounding blanks count
// towards the limit. Null becomes the empty text.
QString text(const QVariantList& a, int i, int width, const char* what) {
    const QString t = a.value(i).isNull() ? QString() : a.value(i).toString();
    if (t.size() > width)
        throw Error(err::kArgs,
                    QStringLiteral("%1过长(最多%2个字符)").arg(QString::fromUtf8(what)).arg(width));
    return t;
}

// Reads a number from a database column. Null and blank count as zero, while text that does not
// parse raises a database error instead of the argument error that client input gets.
Decimal stored(const QVariant& v) {
    if (v.isNull() || !v.isValid() || v.toString().trimmed().isEmpty())
        return Decimal();
    const auto e = Exact::parse(v.toString().trimmed());
    if (!e)
        throw Error(err::kDb,
                    QStringLiteral("stored number \"%1\" is not a number").arg(v.toString().left(40)));
    return money::roundDecimal(*e, Decimal::kScale);
}

// Columns are taken by position, so the SELECT list and the indexes below have to change together.
// Without the settings row the defaults of reading::Params apply.
reading::Params readParams(ProcContext& ctx) {
    const auto r = proc::rows(ctx, QStringLiteral("SELECT RE_Audit, RE_Except, RE_Except1, RE_Except3, "
                                                  "RE_Percent, ChangCycle, pToll, wQtyScale, pQtyScale, "
                                                  "wTotalScale, pTotalScale FROM SY_Params WHERE RecNo = 1"));
    reading::Params out;
    if (r.isEmpty())
        return out;
    const QVariantList& v = r.first();
    out.reAudit = v[0].toInt();
    out.except = v[1].toInt() != 0;
    out.except1 = v[2].toInt() != 0;
    out.except3 = v[3].toInt() != 0;
    out.percent = stored(v[4]);
    out.changCycle = v[5].toInt();
    out.pToll = v[6].toInt() != 0;
    // Keeps a scale within 0 to 4 decimals, so a stored 7 works as 4 and a stored -1 as 0.
    const auto scale = [](const QVariant& s) { return std::clamp(s.toInt(), 0, 4); };
    out.wQtyScale = scale(v[7]);
    out.pQtyScale = scale(v[8]);
    out.wTotalScale = scale(v[9]);
    out.pTotalScale = scale(v[10]);
    return out;
}

// With a memo the settings row is read once and its values serve every later row stored through
// the same memo; without one each call reads it again.
reading::Params params(ProcContext& ctx, ReadingLookups* memo = nullptr) {
    if (!memo)
        return readParams(ctx);
    if (!memo->params)
        memo->params = readParams(ctx);
    return *memo->params;
}

// A fee is split into at most three parts, and parts 1 and 2 carry the column suffixes 4 and 5:
// partColumn("WR", "Ratio", 1) gives WRRatio4.
const char* const kPartSuffix[3] = {"", "4", "5"};

QString partColumn(const char* fee, const char* what, int part) {
    return QString::fromLatin1(fee) + QString::fromLatin1(what) + QString::fromLatin1(kPartSuffix[part]);
}

// What loadForStore takes from the row before the change. row holds only the codes, ratios,
// prices, multiplier and comparison values; the readings in it are filled by readArgs.
struct Stored {
    reading::Row row;
    QString company;
    int yearMonth = 0;
    int version = 0;
    QList<Decimal> otherAmounts; // ARTotail1..10, LF fees, forfeit (added)
    Decimal derateTotail;        // subtracted
    // Kept apart from row.lastTon, which readArgs overwrites, so approval() can tell whether the
    // previous reading was changed.
    qint64 lastTon = 0;          // the previous reading as stored
};

// The row, locked for the change, with the guards every store needs.
Stored loadForStore(ProcContext& ctx, int recNo, ReadingLookups* memo = nullptr) {
    // The order of this list is the order in which the values are picked up below: 9 fixed
    // columns, 18 for two fees of three parts, 13 other amounts, then DerateTotail and LastTon, 42
    // in all.
    QStringList cols{QStringLiteral("CompCode"), QStringLiteral("YearMonth"), QStringLiteral("Audited"),
                     QStringLiteral("Charged"),  QStringLiteral("Banked"),    QStringLiteral("RowVersion"),
                     QStringLiteral("Multiple"), QStringLiteral("MaxTon"),    QStringLiteral("AvgTon")};
    for (const char* fee : {"WR", "PR"})
        for (int i = 0; i < 3; ++i)
            cols << partColumn(fee, "Code", i) << partColumn(fee, "Ratio", i) << partColumn(fee, "Price", i);
    for (int i = 1; i <= 10; ++i)
        cols << QStringLiteral("ARTotail%1").arg(i);
    cols << QStringLiteral("WRLFTotail") << QStringLiteral("PRLFTotail") << QStringLiteral("ForfeitTotail")
         << QStringLiteral("DerateTotail") << QStringLiteral("LastTon");
    // The row is read with an update lock, so the flags and the version tested below hold for the
    // rest of the transaction.
    const auto rows =
        proc::rows(ctx,
                   QStringLiteral("SELECT %1 FROM RE_DATA WHERE RecNo = :r").arg(cols.join(u',')) +
                       ctx.dialect().lockSql(Dialect::Lock::Update),
                   p({{"r", recNo}}));
    if (rows.isEmpty())
        refuse(QStringLiteral("抄表数据[%1]不存在,请重新查询!").arg(recNo));
    const QVariantList& v = rows.first();
    Stored s;
    s.company = v[0].toString().trimmed();
    // The company is checked before the state of the row, so the refusals about charging or
    // issuing are reached only for a company the session may use.
    ctx.requireCompany(s.company);
    s.yearMonth = v[1].toInt();
    if (v[3].toInt() != 0)
        refuse(QStringLiteral("此抄表数据已经收费,不能再修改!"));
    if (v[4].toInt() != 0)
        refuse(QStringLiteral("此抄表数据正在银行代扣中,不能再修改!"));
    if (v[2].toInt() == 1)
        refuse(QStringLiteral("此抄表数据已经签发,不能再修改!"));
    s.version = v[5].toInt();
    // stored() would turn a null into 0; a missing multiplier has to count as 1.
    s.row.multiple = v[6].isNull() ? Decimal(1) : stored(v[6]);
    s.row.maxTon = v[7].toLongLong();
    s.row.avgTon = stored(v[8]);
    // From here the index runs on: 9 to 26 are the fee parts, 27 to 39 the other amounts, 40
    // DerateTotail and 41 LastTon. A column added to the list in the middle shifts everything
    // after it.
    int k = 9;
    for (int fee = 0; fee < 2; ++fee)
        for (int i = 0; i < 3; ++i) {
            (fee == 0 ? s.row.wrCode : s.row.prCode)[i] = v[k++].toString().trimmed();
            (fee == 0 ? s.row.wrRatio : s.row.prRatio)[i] = stored(v[k++]);
            (fee == 0 ? s.row.wrPrice : s.row.prPrice)[i] = stored(v[k++]);
        }
    for (int i = 0; i < 13; ++i)
        s.otherAmounts << stored(v[k++]);
    s.derateTotail = stored(v[k++]);
    s.lastTon = v[k++].toLongLong();

    // Readings go into a started period only, and a closed period's rows
    // keep theirs.
    const QPair<QString, int> key{s.company, s.yearMonth};
    // Only the period check is skipped for a company and period already found open through this
    // memo; the guards on the row itself have run by now for each row.
    if (memo && memo->openPeriods.contains(key))
        return s;
    // The share lock keeps the period from being closed by another transaction while readings are
    // being written into it.
    const auto period = proc::rows(ctx,
                                   QStringLiteral("SELECT IsStart, IsCheck FROM SY_MonthCheck WHERE CompCode = :c AND "
                                                  "YearMonth = :ym") +
                                       ctx.dialect().lockSql(Dialect::Lock::Share),
                                   p({{"c", s.company}, {"ym", s.yearMonth}}));
    // A period without a row counts as not started, the same as one with IsStart 0.
    if (period.isEmpty() || period.first().value(0).toInt() == 0)
        refuse(QStringLiteral(" 所属年月没有被启用，请与管理员联系! "));
    if (period.first().value(1).toInt() != 0)
        refuse(QStringLiteral(" 所属年月已经月结，不能再修改抄表数据，请与管理员联系! "));
    // Reached only after both refusals were passed, so the memo holds open periods only.
    if (memo)
        memo->openPeriods.insert(key);
    return s;
}

// The values that go from the arguments to the UPDATE without entering a calculation. state stays
// as the client sent it and may be empty; store() writes the state of the reading::Row instead.
struct Readings {
    int recNo = 0;
    QVariant lastDate, thisDate;
    QString sources, state;
};

// Values 0..15 shared by both statements, into the row.
Readings readArgs(ProcContext& ctx, const QVariantList& a, reading::Row& r, ReadingLookups* memo = nullptr) {
    Readings out;
    out.recNo = argInt(a, 0);
    out.lastDate = date(a, 1, "上次日期");
    out.thisDate = date(a, 2, "本次日期");
    // Equal dates pass, and the comparison is skipped when either date is missing.
    if (!out.thisDate.isNull() && !out.lastDate.isNull() &&
        out.lastDate.toDateTime() > out.thisDate.toDateTime())
        refuse(QStringLiteral("注意：\"上期抄表日期\"不能大于\"本期抄表日期\"。"));
    // The stored row has to be copied into r before this call: only the client's values are
    // overwritten, and the codes, prices and multiplier must already be there.
    r.lastTon = whole(a, 3, "上期示值");
    r.thisTon = whole(a, 4, "本期示值");
    r.minusLastTon = whole(a, 5, "逆向上期");
    r.minusThisTon = whole(a, 6, "逆向本期");
    r.addTon = whole(a, 7, "追补水量");
    r.derateTon = number(a, 8, "分流水量");
    r.forfeitTon = whole(a, 9, "罚款水量");
    // The limit is for the four meter readings; AddTon, DerateTon and ForfeitTon are not held to
    // it.
    if (r.lastTon < 0 || r.thisTon < 0 || r.minusLastTon < 0 || r.minusThisTon < 0)
        refuse(QStringLiteral("录入的行度不能小于0,请检查!"));
    out.sources = text(a, 10, 20, "供水来源").trimmed();
    out.state = text(a, 11, 20, "抄表状态").trimmed();
    // An empty state means the normal one, which decides below whether a metered quantity is
    // computed at all.
    r.state = out.state.isEmpty() ? reading::kStateNormal : out.state;
    // A state is accepted if RE_States has it or if it is one of the three the reading rules know
    // by themselves, so these work even without a table row. A state that passed is not looked up
    // again through the same memo.
    if (!(memo && memo->states.contains(r.state))) {
        if (!ctx.scalar(QStringLiteral("SELECT 1 FROM RE_States WHERE StateCode = :s"), p({{"s", r.state}}))
                 .isValid() &&
            r.state != reading::kStateNormal && r.state != reading::kStateFault &&
            r.state != reading::kStateRollover)
            refuse(QStringLiteral("抄表状态[%1]不存在,请检查!").arg(r.state));
        if (memo)
            memo->states.insert(r.state);
    }
    r.desc = text(a, 12, 4000, "备注");
    // 13, 14: the client's approval flag and abnormality text are the
    // server's to decide (approval()); the flag is still checked as input.
    if (argInt(a, 13) < 0 || argInt(a, 13) > 2)
        throw Error(err::kArgs, QStringLiteral("异常标志只能是0、1或2"));
    // 15: the operator is the session's.
    return out;
}

// The server's reading rule: the question of a reading below the previous
// one was answered by the client through the state it sends ("12", "01");
// a reading below the previous one in state "00" counts as it stands
// (negative), for the checks to find.
void serverQuantities(reading::Row& r) {
    // In any state other than the normal one the two readings give no metered quantity, and
    // RecordTon is 0 whatever their difference is.
    r.recordTon = r.state == reading::kStateNormal ? reading::meteredQuantity(r) : 0;
    r.countTon = reading::billableQuantity(r);
}

// Whether a reading passes, decided here whatever the client sent: a reading
// with findings is abnormal and waits for its approval (Novel 2); one without
// passes by itself with RE_Audit 1 (1) and otherwise waits for approval by
// hand (0). The findings are the stored check's, plus a changed previous
// reading with RE_Except2; their reasons and kind codes are kept.
struct Approval {
    int novel = 0;
    QString msg;
    QString trackNo;
};

// A missing settings row counts as switched off. The answer is cached apart from the other
// settings because it is asked for only when a previous reading was changed.
bool except2(ProcContext& ctx, ReadingLookups* memo) {
    if (memo && memo->except2)
        return *memo->except2;
    const bool on = ctx.scalar(QStringLiteral("SELECT RE_Except2 FROM SY_Params WHERE RecNo = 1")).toInt() != 0;
    if (memo)
        memo->except2 = on;
    return on;
}

// Runs on the quantities already computed in r, so serverQuantities has to come first.
Approval approval(ProcContext& ctx, const reading::Row& r, const reading::Params& prm, qint64 storedLastTon,
                  ReadingLookups* memo) {
    QList<ReadingFinding> findings = readingFindings(r, prm);
    // The test of the readings stands first, so the setting is queried only for a row whose
    // previous reading differs from the stored one.
    if (r.lastTon != storedLastTon && except2(ctx, memo))
        findings << ReadingFinding{QStringLiteral("05"), QStringLiteral("上期示值变动")};
    Approval out;
    QStringList codes;
    for (const ReadingFinding& f : findings) {
        codes << f.code;
        out.msg = reading::appendReason(out.msg, f.reason);
    }
    // The list has a comma at both ends, as in ",05,", so a search for a code between commas finds
    // it at any position. Without findings the text stays empty.
    if (!codes.isEmpty())
        out.trackNo = QStringLiteral(",%1,").arg(codes.join(u','));
    // Findings go before the setting: with RE_Audit 1 a reading with a finding still gets 2, and
    // only one without gets 1.
    out.novel = !findings.isEmpty() ? 2 : prm.reAudit == 1 ? 1 : 0;
    return out;
}

// Writes the reading for both procedures. r must already hold the quantities, the split and the
// fee totals; s supplies the version and the amounts that the reading does not change.
void store(ProcContext& ctx, const Readings& in, const Stored& s, const reading::Row& r,
           const reading::Params& prm, const QString& recorder, std::optional<int> expectedVersion,
           ReadingLookups* memo = nullptr) {
    const Approval passed = approval(ctx, r, prm, s.lastTon, memo);
    // The client's version is the one it read before editing, so a change saved by somebody else
    // since then is noticed here. Without a version the row is stored over whatever was loaded.
    if (expectedVersion && *expectedVersion != s.version)
        refuse(QStringLiteral("此抄表数据已被其他操作员修改,请重新读取后再保存!"));
    const reading::PartAmounts parts = reading::partAmounts(r, prm);
    // The sum is kept exact and rounded once at the end. With fees of 100 and 40, other amounts of
    // 5 and a reduction of 10 it gives 135.
    Exact sum = Exact(r.wrTotail) + Exact(r.prTotail) - Exact(s.derateTotail);
    for (const Decimal& d : s.otherAmounts)
        sum += Exact(d);
    const Decimal sumTotail = money::roundDecimal(sum, 4);
    (void)parts;

    // Decimals are bound as text, which keeps their digits exact on the way to the database. "ver"
    // is the version read under the lock, not the one the client sent.
    QVariantMap v = p({{"r", in.recNo},
                       {"ld", in.lastDate},
                       {"td", in.thisDate},
                       {"lt", r.lastTon},
                       {"tt", r.thisTon},
                       {"mlt", r.minusLastTon},
                       {"mtt", r.minusThisTon},
                       {"at", r.addTon},
                       {"dt", r.derateTon.toString()},
                       {"ft", r.forfeitTon},
                       {"src", in.sources},
                       {"st", r.state},
                       {"de", r.desc},
                       {"nv", passed.novel},
                       {"nm", passed.msg},
                       {"tn", passed.trackNo},
                       {"rt", r.recordTon},
                       {"ct", r.countTon.toString()},
                       {"wt", r.wrTotail.toString()},
                       {"pt", r.prTotail.toString()},
                       {"sum", sumTotail.toString()},
                       {"vc", reading::verifyCode(r.lastTon, r.thisTon, r.countTon)},
                       {"now", QDateTime::currentDateTime()},
                       {"op", ctx.operatorCode()},
                       {"ver", s.version}});
    // Recorded becomes 1 here, where a prepared row has 0, and each store raises RowVersion by
    // one, which makes versions handed out earlier stale.
    QString set = QStringLiteral(
        "LastDate = :ld, ThisDate = :td, LastTon = :lt, ThisTon = :tt, MinusLastTon = :mlt, MinusThisTon = "
        ":mtt, "
        "AddTon = :at, DerateTon = :dt, ForfeitTon = :ft, Sources = :src, REState = :st, RE_Desc = :de, "
        "Novel = :nv, "
        "NovelMsg = :nm, TrackNo = :tn, RecordTon = :rt, CountTon = :ct, WRTotail = :wt, PRTotail = :pt, SumTotail = :sum, "
        "VerifyCode = :vc, Recorded = 1, UpdateDate = :now, UpdateUser = :op, RowVersion = RowVersion + 1");
    for (int fee = 0; fee < 2; ++fee)
        for (int i = 0; i < 3; ++i) {
            const char* f = fee == 0 ? "WR" : "PR";
            // Parameter names are numbered by part while columns use the suffixes, so WR part 1
            // yields "WRTon4 = :WRt1, WRRatio4 = :WRr1".
            const QString ton = QStringLiteral("%1t%2").arg(QLatin1String(f)).arg(i);
            const QString ratio = QStringLiteral("%1r%2").arg(QLatin1String(f)).arg(i);
            set += QStringLiteral(", %1 = :%2, %3 = :%4")
                       .arg(partColumn(f, "Ton", i), ton, partColumn(f, "Ratio", i), ratio);
            v.insert(ton, (fee == 0 ? r.wrTon : r.prTon)[i].toString());
            v.insert(ratio, (fee == 0 ? r.wrRatio : r.prRatio)[i].toString());
        }
    // Without a recorder the column is left out of the statement and keeps its value, as for
    // RE_DatasUpdate.
    if (!recorder.isEmpty()) {
        set += QStringLiteral(", Recorder = :rec");
        v.insert(QStringLiteral("rec"), recorder);
    }
    // The conditions repeat the guards of loadForStore, so a row that was issued, charged or
    // changed after it was loaded is not touched.
    QSqlQuery q = ctx.exec(
        QStringLiteral("UPDATE RE_DATA SET %1 WHERE RecNo = :r AND RowVersion = :ver AND Audited <> 1 "
                       "AND Charged = 0 AND Banked = 0")
            .arg(set),
        v);
    // No affected row means one of those conditions failed. This has to be found before pricing,
    // which gets only the row number and reads the new split from the table.
    if (q.numRowsAffected() != 1)
        refuse(QStringLiteral("此抄表数据已被其他操作员修改,请重新读取后再保存!"));
    // Prices, tiers, extras and the total from the stored split.
    priceStoredRow(ctx, in.recNo, memo);
}

// A missing, null or blank version means that none was given; it is not taken as version 0, which
// would be compared and could be refused.
std::optional<int> versionArg(const QVariantList& a, int i) {
    if (a.size() <= i || a.value(i).isNull() || a.value(i).toString().trimmed().isEmpty())
        return std::nullopt;
    return argInt(a, i);
}

// RE_DatasUpdate(RecNo, LastDate, ThisDate, LastTon, ThisTon, MinusLastTon,
// MinusThisTon, AddTon, DerateTon, ForfeitTon, Sources, REState, RE_Desc,
// Novel, NovelMsg, operator[, row version]): the split by the stored shares.
CallResult datasUpdateWith(ProcContext& ctx, const QVariantList& a, ReadingLookups* memo) {
    // The order matters: the stored row gives codes and prices, the arguments replace its
    // readings, the quantities follow from these, and splitRow divides the quantities before
    // store() writes them.
    const reading::Params prm = params(ctx, memo);
    reading::Row r;
    const int recNo = argInt(a, 0);
    Stored s = loadForStore(ctx, recNo, memo);
    r = s.row;
    const Readings in = readArgs(ctx, a, r, memo);
    serverQuantities(r);
    reading::splitRow(r, prm);
    store(ctx, in, s, r, prm, QString(), versionArg(a, 16), memo);
    return proc::done();
}

CallResult datasUpdate(ProcContext& ctx, const QVariantList& a) {
    return datasUpdateWith(ctx, a, nullptr);
}

// RE_DatasRecord(the sixteen values, WRRatio, WRRatio4, WRRatio5, PRRatio,
// PRRatio4, PRRatio5, RecordTon, CountTon, WRTon, WRTon4, WRTon5, PRTon,
// PRTon4, PRTon5[, reader[, row version]]): the client's split, checked.
CallResult datasRecord(ProcContext& ctx, const QVariantList& a) {
    // The same path as datasUpdateWith up to the quantities, but the shares and part quantities
    // come from the client in place of splitRow.
    const reading::Params prm = params(ctx);
    const int recNo = argInt(a, 0);
    Stored s = loadForStore(ctx, recNo);
    reading::Row r = s.row;
    const Readings in = readArgs(ctx, a, r);
    serverQuantities(r);
    // After the sixteen shared values, 16 to 21 are the ratios, 22 and 23 the two quantities, 24
    // to 29 the part quantities, 30 the reader and 31 the version.
    const qint64 recordTon = whole(a, 22, "实抄水量");
    const Decimal countTon = number(a, 23, "应收水量");
    // Both quantities must equal the server's exactly. A difference means the client's split was
    // made for another quantity, so the store is refused instead of corrected.
    if (recordTon != r.recordTon || countTon != r.countTon)
        refuse(QStringLiteral("实抄水量或应收水量与录入的行度不符(应为%1和%2),请重新计算!")
                   .arg(r.recordTon)
                   .arg(r.countTon.toString()));
    for (int i = 0; i < 3; ++i) {
        r.wrRatio[i] = number(a, 16 + i, "水费比率");
        r.prRatio[i] = number(a, 19 + i, "污水比率");
        r.wrTon[i] = number(a, 24 + i, "水费数量");
        r.prTon[i] = number(a, 27 + i, "污水数量");
        // With four decimals held in the units, a remainder by 100 finds a third decimal: 33.33
        // passes as 333300 units, 33.335 is refused as 333350.
        for (const Decimal& share : {r.wrRatio[i], r.prRatio[i]})
            if (share < Decimal(0) || share > Decimal(100) || share.units() % 100 != 0)
                refuse(QStringLiteral("比率必须在0到100之间,最多两位小数!"));
        // A quantity that rounding changes has too many decimals: with a scale of 0, 3.5 is
        // refused and 3 passes.
        if (r.wrTon[i] != r.wrTon[i].rounded(prm.wQtyScale) ||
            r.prTon[i] != r.prTon[i].rounded(prm.pQtyScale))
            refuse(QStringLiteral("分成数量的小数位数超过系统设置!"));
    }
    // Runs after the loop because the fee totals have to come from the client's part quantities,
    // which are in r only now.
    reading::feeTotals(r, prm);
    // The reader is optional; an empty one skips the lookup and leaves the stored reader in place.
    QString recorder = a.size() > 30 ? text(a, 30, 20, "抄表员").trimmed() : QString();
    if (!recorder.isEmpty() &&
        !ctx.scalar(QStringLiteral("SELECT 1 FROM SY_Users WHERE suUserCode = :u"), p({{"u", recorder}}))
             .isValid())
        refuse(QStringLiteral("抄表员[%1]不存在!").arg(recorder));
    store(ctx, in, s, r, prm, recorder, versionArg(a, 31));
    return proc::done();
}

// RE_IsLastDatesOfMonth(meter, date, period): false when another period's
// reading of the meter is dated after the date.
QVariant isLastDatesOfMonth(ProcContext& ctx, const QVariantList& a) {
    const QString meter = argText(a, 0).trimmed();
    const QVariant d = date(a, 1, "抄表日期");
    const int period = argInt(a, 2);
    // The company is found through the meter's customer, so an unknown meter and one without a
    // customer file are refused alike.
    const QVariant company = ctx.scalar(
        QStringLiteral(
            "SELECT f.CompCode FROM CM_Meters m JOIN CM_Files f ON f.CustID = m.CustID WHERE m.MeterNo = :m"),
        p({{"m", meter}}));
    if (!company.isValid())
        refuse(QStringLiteral("水表[%1]不存在!").arg(meter));
    ctx.requireCompany(company.toString().trimmed());
    // Without a date there is nothing to compare; the meter and the company have been checked by
    // then all the same.
    if (d.isNull())
        return true;
    // The date is bound as yyyy-MM-dd without its time, a form whose text order is the date order.
    // Readings of earlier periods count as well as later ones, since only the given period is left
    // out.
    const QVariant later =
        ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM RE_DATA WHERE MeterNo = :m AND YearMonth <> :ym AND "
                                  "date_text(ThisDate) > :d"),
                   p({{"m", meter}, {"ym", period}, {"d", d.toDateTime().date().toString(Qt::ISODate)}}));
    return later.toInt() == 0;
}

// RE_IniDatasTmp(period, date, meter): prepares the meter's reading row of
// the period from its meter and customer files and answers its RecNo; 0 when
// the meter has an unissued row of another period or a row after the
// period. An unissued row of the period itself is answered as it stands.
CallResult iniDatasTmp(ProcContext& ctx, const QVariantList& a) {
    // The right is checked here and not in prepareReadingRow, which checks the company only;
    // another caller of that function has to see to the right itself.
    ctx.requireRight(3026);
    return prepareReadingRow(ctx, a);
}

} // namespace reading_cpp
} // namespace

// Answers the row number, or 0 when the row may not be prepared. An existing row is returned
// untouched, so calling it twice for the same meter and period does not insert a second one.
CallResult prepareReadingRow(ProcContext& ctx, const QVariantList& a) {
    using namespace reading_cpp;
    const int period = argInt(a, 0);
    // The last two digits are the month, so 202405 passes while 202400 and 202413 are refused.
    if (period < 190001 || period > 999912 || period % 100 < 1 || period % 100 > 12)
        throw Error(err::kArgs, QStringLiteral("所属年月格式不正确: %1").arg(period));
    const QVariant day = date(a, 1, "抄表日期");
    if (day.isNull())
        throw Error(err::kArgs, QStringLiteral(" 抄表日期不能为空，请输入抄表日期! "));
    const QString meter = text(a, 2, 18, "水表编号").trimmed();
    // The update lock makes a second call for the same meter wait, so two calls cannot both find
    // no row and both insert one. The values are used by position below, m[0] to m[32].
    const auto found = proc::rows(
        ctx,
        QStringLiteral(
            "SELECT f.CompCode, f.CustID, m.ParentNo, f.AreaBook, f.SubArea, f.FullName, f.Address, f.Phone, "
            "m.MeterName, m.CaliberCode, f.CardNo, f.PayKind, f.BillKind, m.MaxTon, m.Multiple, m.ReadDate, "
            "m.ReadQty, m.MinusQty, m.Sources, m.WRKinds, m.WRRate, m.WRKinds1, m.WRRate1, m.WRKinds2, "
            "m.WRRate2, m.PRKinds, m.PRRate, m.PRKinds1, m.PRRate1, m.PRKinds2, m.PRRate2, m.LevelCode, "
            "m.PNumber FROM CM_Meters m JOIN CM_Files f ON f.CustID = m.CustID WHERE m.MeterNo = :m") +
            ctx.dialect().lockSql(Dialect::Lock::Update),
        p({{"m", meter}}));
    if (found.isEmpty())
        refuse(QStringLiteral("水表[%1]不存在!").arg(meter));
    const QVariantList& m = found.first();
    const QString company = m[0].toString().trimmed();
    ctx.requireCompany(company);
    // IsStart is part of the condition, so a period not started gives no value, just like one that
    // does not exist.
    const QVariant month = ctx.scalar(
        QStringLiteral(
            "SELECT IsCheck FROM SY_MonthCheck WHERE CompCode = :c AND YearMonth = :ym AND IsStart = 1"),
        p({{"c", company}, {"ym", period}}));
    if (!month.isValid())
        refuse(QStringLiteral(" 所属年月没有被启用，请与管理员联系! "));
    if (month.toInt() != 0)
        refuse(QStringLiteral(" 所属年月已经月结，不能再初始化抄表数据，请与管理员联系! "));
    CallResult out;
    out.returnValue = 0;
    const QVariant own = ctx.scalar(
        QStringLiteral("SELECT RecNo FROM RE_DATA WHERE MeterNo = :m AND YearMonth = :ym AND Audited <> 1"),
        p({{"m", meter}, {"ym", period}}));
    // Counted are rows of any later period, unissued rows of other periods, and an issued row of
    // this period. For 202405 an unissued 202404 row blocks, an issued one does not. This is
    // tested before the own row is answered, so a later row wins over it.
    const int blocking = ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM RE_DATA WHERE MeterNo = :m AND "
                                                   "(YearMonth > :ym OR (YearMonth <> :ym AND "
                                                   "Audited <> 1) OR (YearMonth = :ym AND Audited = 1))"),
                                    p({{"m", meter}, {"ym", period}}))
                             .toInt();
    if (blocking > 0)
        return out;
    if (own.isValid()) {
        out.returnValue = own.toInt();
        return out;
    }
    // The comparison quantity: the last period's, or the average of the
    // last RE_CompMonth periods.
    const auto cmp =
        proc::rows(ctx, QStringLiteral("SELECT RE_Compare, RE_CompMonth FROM SY_Params WHERE RecNo = 1"));
    const int compare = cmp.isEmpty() ? 0 : cmp.first().value(0).toInt();
    // At least one period is used, so a stored 0 works as 1; without settings it is 3.
    const int months = cmp.isEmpty() ? 3 : std::clamp(cmp.first().value(1).toInt(), 1, 24);
    const auto last = proc::rows(
        ctx,
        QStringLiteral(
            "SELECT CountTon FROM RE_DATA WHERE MeterNo = :m AND YearMonth < :ym ORDER BY YearMonth DESC"),
        p({{"m", meter}, {"ym", period}}));
    Exact sum;
    int n = 0;
    // The rows come newest first, so the loop stops after one for RE_Compare 1 and after the set
    // number of months otherwise.
    for (const QVariantList& r : last) {
        if (n >= (compare == 1 ? 1 : months))
            break;
        sum += Exact(stored(r.value(0)));
        ++n;
    }
    // Divided by the rows found, not by the months asked for: 10, 12 and 15 give 12.33, and a
    // meter with only 10 and 13 gives 11.50. A meter without history gets 0 and no division.
    const Decimal avg = n == 0 ? Decimal() : money::roundDecimal(sum / Exact(n), 2);
    // The book's reader.
    const QStringList book = m[3].toString().trimmed().split(u'-');
    const QVariant reader =
        book.size() == 2
            ? ctx.scalar(QStringLiteral("SELECT EmpCode FROM CM_Books WHERE AreaCode = :a AND BookCode = :b"),
                         p({{"a", book[0]}, {"b", book[1]}}))
            : QVariant();
    // The meter's last reading becomes both the previous and the current reading of the new row,
    // so it starts with no consumption and its verify code is made from equal readings.
    const qint64 readQty = qint64(stored(m[16]).toInt64());
    QVariantMap v = p({{"ym", period},
                       {"m", meter},
                       {"c", m[1]},
                       {"par", m[2]},
                       {"ab", m[3]},
                       {"sa", m[4]},
                       {"co", company},
                       {"rec", reader.toString().trimmed()},
                       {"fn", m[5]},
                       {"ad", m[6]},
                       {"ph", m[7]},
                       {"mn", m[8]},
                       {"cal", m[9]},
                       {"card", m[10]},
                       {"pk", m[11]},
                       {"bk", m[12].toInt()},
                       {"max", m[13].toInt()},
                       {"mul", m[14].isNull() ? QStringLiteral("1") : stored(m[14]).toString()},
                       {"ld", m[15]},
                       {"td", day},
                       {"lt", readQty},
                       {"mlt", qlonglong(stored(m[17]).toInt64())},
                       {"src", m[18]},
                       {"avg", avg.toString()},
                       {"lc", m[31]},
                       {"pn", m[32].toInt()},
                       {"vc", reading::verifyCode(readQty, readQty, Decimal())},
                       {"now", QDateTime::currentDateTime()},
                       {"op", ctx.operatorCode()}});
    QString cols, vals;
    for (int i = 0; i < 3; ++i) {
        // The water kinds and rates lie in pairs from m[19] and the sewage pairs six places
        // further: for part 1, k is 21, so the codes are m[21] and m[27] and the rates m[22] and
        // m[28].
        const int k = 19 + 2 * i;
        cols +=
            QStringLiteral(", %1, %2, %3")
                .arg(partColumn("WR", "Code", i), partColumn("WR", "Ratio", i), partColumn("WR", "Price", i));
        cols +=
            QStringLiteral(", %1, %2, %3")
                .arg(partColumn("PR", "Code", i), partColumn("PR", "Ratio", i), partColumn("PR", "Price", i));
        const QString wc = m[k].toString().trimmed(), pc = m[k + 6].toString().trimmed();
        // An empty code is not looked up. Its price, like that of a code missing from the table,
        // goes through stored() as a null and becomes 0.
        const QVariant wp =
            wc.isEmpty()
                ? QVariant()
                : ctx.scalar(
                      QStringLiteral("SELECT WRPrice FROM CH_WRKinds WHERE CompCode = :c AND WRCode = :k"),
                      p({{"c", company}, {"k", wc}}));
        const QVariant pp =
            pc.isEmpty()
                ? QVariant()
                : ctx.scalar(
                      QStringLiteral("SELECT PRPrice1 FROM CH_PRKinds WHERE CompCode = :c AND PRCode = :k"),
                      p({{"c", company}, {"k", pc}}));
        const QString n2 = QString::number(i);
        // The six placeholders have to stand in the order of the columns added above: code, ratio
        // and price of WR, then of PR.
        vals += QStringLiteral(", :wc%1, :wr%1, :wp%1, :pc%1, :pr%1, :pp%1").arg(n2);
        v.insert(QStringLiteral("wc") + n2, wc);
        v.insert(QStringLiteral("wr") + n2, stored(m[k + 1]).toString());
        v.insert(QStringLiteral("wp") + n2, stored(wp).toString());
        v.insert(QStringLiteral("pc") + n2, pc);
        v.insert(QStringLiteral("pr") + n2, stored(m[k + 7]).toString());
        v.insert(QStringLiteral("pp") + n2, stored(pp).toString());
    }
    // :lt and :mlt are each used twice, for the previous and the current reading. The row starts
    // in state '00' with its quantities and flags at 0; store() sets them when a reading is
    // entered.
    ctx.exec(
        QStringLiteral(
            "INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, ParentNo, AreaBook, SubArea, CompCode, "
            "Recorder, FullName, "
            "Address, Phone, MeterName, CaliberCode, CardNo, PayKind, BillKind, MaxTon, Multiple, LastDate, "
            "ThisDate, "
            "LastTon, ThisTon, MinusLastTon, MinusThisTon, AvgTon, Sources, REState, LevelCode, PNumber, "
            "RecordTon, "
            "AddTon, DerateTon, ForfeitTon, CountTon, Recorded, Novel, Audited, Charged, Banked, VerifyCode, "
            "UpdateDate, UpdateUser%1) VALUES (:ym, :m, :c, :par, :ab, :sa, :co, :rec, :fn, :ad, :ph, :mn, "
            ":cal, :card, "
            ":pk, :bk, :max, :mul, :ld, :td, :lt, :lt, :mlt, :mlt, :avg, :src, '00', :lc, :pn, 0, 0, 0, 0, "
            "0, 0, 0, 0, "
            "0, 0, :vc, :now, :op%2)")
            .arg(cols, vals),
        v);
    // The new number is read back by meter and period. The checks above found no other row for
    // this pair, so the highest number is the row just inserted.
    out.returnValue =
        ctx.scalar(QStringLiteral("SELECT MAX(RecNo) FROM RE_DATA WHERE MeterNo = :m AND YearMonth = :ym"),
                   p({{"m", meter}, {"ym", period}}))
            .toInt();
    return out;
}

// Stores one reading with the arguments of RE_DatasUpdate for callers that store several in a row.
// The memo keeps settings and open periods as first read, so it should not outlive the work it was
// made for.
CallResult storeReading(ProcContext& ctx, const QVariantList& a, ReadingLookups& memo) {
    return reading_cpp::datasUpdateWith(ctx, a, &memo);
}

void registerReading(Registry& r) {
    using namespace reading_cpp;
    r.addProcedure(QStringLiteral("RE_IniDatasTmp"), 3, iniDatasTmp);
    // Each accepted argument count is registered by itself: 17 is the call with a row version,
    // which versionArg looks for at index 16.
    for (int n : {16, 17})
        r.addProcedure(QStringLiteral("RE_DatasUpdate"), n, datasUpdate);
    // 30 arguments end with the part quantities, 31 add the reader and 32 the row version;
    // datasRecord treats the absent ones as not given.
    for (int n : {30, 31, 32})
        r.addProcedure(QStringLiteral("RE_DatasRecord"), n, datasRecord);
    r.addReadFunction(QStringLiteral("RE_IsLastDatesOfMonth"), 3, proc::needsRight({3012, 3014, 3015, 3023, 5015}, isLastDatesOfMonth));
}

} // namespace aq::server
