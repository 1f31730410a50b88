// Master meters: the apportionment of a period between a master customer's
// reading rows and its sub meters' rows (CalcMasterMeter), and the removal
// of a master (CM_DelMaterMeter). The apportionment checks every row under
// lock before it writes one, then re-saves each through RE_DatasUpdate, so
// quantities and amounts follow the reading rules and the whole set changes
// in one transaction or not at all.

#include "platform/appserver/procedures/MasterMeters.h"

#include "platform/appserver/procedures/ProcHelpers.h"
#include "platform/money/Exact.h"
#include "platform/money/Money.h"

#include <QDateTime>

namespace aq::server {

namespace {
namespace master_meters_cpp {

using proc::p;

constexpr int kMasterData = 3015;  // 总分表计算
constexpr int kManualEntry = 3012; // 手工抄表: the entry grid's calculate action
constexpr int kDeleteMaster = 3005003;

using proc::refuse;

struct Row {
    int recNo = 0;
    QString meterNo, meterName, company;
    QVariant lastDate, thisDate;
    qint64 lastTon = 0, thisTon = 0, minusLastTon = 0, minusThisTon = 0;
    qint64 addTon = 0, recordTon = 0, forfeitTon = 0;
    QString sources, state, desc, novelMsg;
    int novel = 0;
    bool recorded = false, issued = false, charged = false, banked = false;

    Exact use() const { return Exact(Decimal(int64_t(recordTon))) + Exact(Decimal(int64_t(addTon))); }
};

qint64 wholeOf(const QVariant& v) {
    if (v.isNull() || v.toString().trimmed().isEmpty())
        return 0;
    const auto e = Exact::parse(v.toString().trimmed());
    if (!e)
        throw Error(err::kDb, QStringLiteral("stored quantity \"%1\" is not a number").arg(v.toString().left(40)));
    return money::roundDecimal(*e, 0).toInt64();
}

// A stored date as a date-time value (SQLite hands back text, with or
// without milliseconds), so the re-save stores it unchanged.
QVariant storedDate(const QVariant& v) {
    if (v.isNull() || v.typeId() == QMetaType::QDateTime)
        return v;
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().startOfDay();
    const QString t = v.toString().trimmed();
    if (t.isEmpty())
        return QVariant(QMetaType::fromType<QDateTime>());
    for (const QString& f : {QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"), QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"),
                             QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-ddTHH:mm:ss"),
                             QStringLiteral("yyyy-MM-dd")}) {
        const QDateTime d = QDateTime::fromString(t, f);
        if (d.isValid())
            return d;
    }
    return v; // the re-save refuses what is not a date
}

const char* const kColumns =
    "RecNo, MeterNo, MeterName, CompCode, LastDate, ThisDate, LastTon, ThisTon, MinusLastTon, MinusThisTon, "
    "AddTon, RecordTon, ForfeitTon, Sources, REState, RE_Desc, Novel, NovelMsg, Recorded, Audited, Charged, "
    "Banked";

QList<Row> readRows(ProcContext& ctx, const QString& where, const QString& order, const QVariantMap& params) {
    const auto found = proc::rows(ctx,
                                  QStringLiteral("SELECT %1 FROM RE_DATA WHERE %2 ORDER BY %3")
                                          .arg(QLatin1String(kColumns), where, order) +
                                      ctx.dialect().lockSql(Dialect::Lock::Update),
                                  params);
    QList<Row> out;
    for (const QVariantList& v : found) {
        Row r;
        r.recNo = v[0].toInt();
        r.meterNo = v[1].toString().trimmed();
        r.meterName = v[2].toString().trimmed();
        r.company = v[3].toString().trimmed();
        r.lastDate = storedDate(v[4]);
        r.thisDate = storedDate(v[5]);
        r.lastTon = wholeOf(v[6]);
        r.thisTon = wholeOf(v[7]);
        r.minusLastTon = wholeOf(v[8]);
        r.minusThisTon = wholeOf(v[9]);
        r.addTon = wholeOf(v[10]);
        r.recordTon = wholeOf(v[11]);
        r.forfeitTon = wholeOf(v[12]);
        r.sources = v[13].toString().trimmed();
        r.state = v[14].toString().trimmed();
        r.desc = v[15].isNull() ? QString() : v[15].toString();
        r.novel = v[16].toInt();
        r.novelMsg = v[17].isNull() ? QString() : v[17].toString();
        r.recorded = v[18].toInt() != 0;
        r.issued = v[19].toInt() == 1;
        r.charged = v[20].toInt() != 0;
        r.banked = v[21].toInt() != 0;
        out << r;
    }
    return out;
}

// Rows that can no longer change stop the whole calculation; `checked`
// rows must also be read (the side whose readings decide the shares).
void checkRows(ProcContext& ctx, const QList<Row>& rows, bool checked, const QString& notReady) {
    for (const Row& r : rows) {
        ctx.requireCompany(r.company);
        if (r.charged)
            refuse(QStringLiteral("水表[%1]的抄表数据已经收费,不能再计算总分表水量!").arg(r.meterNo));
        if (r.banked)
            refuse(QStringLiteral("水表[%1]的抄表数据正在银行代扣中,不能再计算总分表水量!").arg(r.meterNo));
        if (r.issued || (checked && !r.recorded))
            refuse(notReady);
    }
}

void resave(ProcContext& ctx, const Row& r, const Decimal& derateTon, const QString& desc) {
    static const Procedure* update = Registry::standard().procedure(QStringLiteral("RE_DatasUpdate"), 16);
    if (!update)
        throw Error(err::kDb, QStringLiteral("RE_DatasUpdate is not registered"));
    const QVariantList args{r.recNo,
                            r.lastDate,
                            r.thisDate,
                            r.lastTon,
                            r.thisTon,
                            r.minusLastTon,
                            r.minusThisTon,
                            r.addTon,
                            QVariant::fromValue(derateTon),
                            r.forfeitTon,
                            r.sources,
                            r.state,
                            desc,
                            r.novel,
                            r.novelMsg,
                            ctx.operatorCode()};
    (*update)(ctx, args);
}

// Shares of x over the rows at the quantity scale, the last row the
// remainder: equal, or by weight (equal when the weights sum to 0).
QList<Decimal> shares(const Exact& x, const QList<Exact>& weights, bool equal, int scale) {
    if (equal)
        return money::apportion(x, QList<Exact>(weights.size(), Exact(int(1))), scale);
    return money::apportion(x, weights, scale);
}

int qtyScale(ProcContext& ctx) {
    const QVariant s = ctx.scalar(QStringLiteral("SELECT wQtyScale FROM SY_Params WHERE RecNo = 1"));
    return std::clamp(s.isValid() ? s.toInt() : 0, 0, 4);
}

// CalcMasterMeter(CustID, YearMonth, CalcType, ApportionType) -> 1 when the
// rows were rewritten, 0 when there was nothing to apportion.
CallResult calcProcedure(ProcContext& ctx, const QVariantList& a) {
    if (!ctx.hasRight(ctx.operatorCode(), kMasterData) && !ctx.hasRight(ctx.operatorCode(), kManualEntry))
        ctx.requireRight(kMasterData);
    const QString period = argText(a, 1).trimmed();
    bool ok = false;
    const int yearMonth = period.toInt(&ok);
    if (!ok)
        throw Error(err::kArgs, QStringLiteral("所属年月格式不正确: %1").arg(period.left(20)));
    CallResult out;
    out.returnValue =
        calcMasterMeter(ctx, argText(a, 0), yearMonth, argText(a, 2).trimmed(), argText(a, 3).trimmed()) ? 1 : 0;
    return out;
}

// CM_DelMaterMeter(CustID): removes the master and frees its sub meters.
CallResult deleteMaster(ProcContext& ctx, const QVariantList& a) {
    ctx.requireRight(kDeleteMaster);
    const QString cust = argText(a, 0).trimmed();
    const auto found =
        proc::rows(ctx,
                   QStringLiteral("SELECT CompanyCode FROM CM_MasterMeter WHERE CustID = :c") +
                       ctx.dialect().lockSql(Dialect::Lock::Update),
                   p({{"c", cust}}));
    if (found.isEmpty())
        refuse(QStringLiteral("总表用户[%1]不存在,请刷新后再试!").arg(cust));
    ctx.requireCompany(found.first().value(0).toString().trimmed());
    ctx.exec(QStringLiteral("UPDATE CM_Meters SET ParentNo = '0', IsLoss = 0 WHERE ParentNo = :c"), p({{"c", cust}}));
    ctx.exec(QStringLiteral("DELETE FROM CM_MasterMeter WHERE CustID = :c"), p({{"c", cust}}));
    return proc::done();
}

} // namespace master_meters_cpp
} // namespace

bool calcMasterMeter(ProcContext& ctx, const QString& custIdIn, int yearMonth, const QString& calcType,
                     const QString& apportionType) {
    using namespace master_meters_cpp;
    const QString cust = custIdIn.trimmed();
    if (yearMonth < 190001 || yearMonth > 999912 || yearMonth % 100 < 1 || yearMonth % 100 > 12)
        throw Error(err::kArgs, QStringLiteral("所属年月格式不正确: %1").arg(yearMonth));
    const QVariant company =
        ctx.scalar(QStringLiteral("SELECT CompCode FROM CM_Files WHERE CustID = :c"), p({{"c", cust}}));
    if (!company.isValid())
        refuse(QStringLiteral("总表用户[%1]不存在!").arg(cust));
    ctx.requireCompany(company.toString().trimmed());
    const QVariant closed = ctx.scalar(
        QStringLiteral("SELECT IsCheck FROM SY_MonthCheck WHERE CompCode = :c AND YearMonth = :ym") +
            ctx.dialect().lockSql(Dialect::Lock::Share),
        p({{"c", company.toString().trimmed()}, {"ym", yearMonth}}));
    if (closed.isValid() && closed.toInt() != 0)
        refuse(QStringLiteral(" 所属年月已经月结，不能再修改抄表数据，请与管理员联系! "));

    // The master's rows in a fixed order (the last takes the remainder); the
    // rows of the meters linked to it now, by ascending use for the loss.
    const QVariantMap key = p({{"c", cust}, {"ym", yearMonth}});
    const QList<Row> masters =
        readRows(ctx, QStringLiteral("CustID = :c AND YearMonth = :ym"), QStringLiteral("RecNo"), key);
    const QList<Row> subs = readRows(ctx,
                                     QStringLiteral("YearMonth = :ym AND CustID <> :c AND MeterNo IN "
                                                    "(SELECT MeterNo FROM CM_Meters WHERE ParentNo = :c)"),
                                     QStringLiteral("RecordTon, AddTon, RecNo"), key);
    if (masters.isEmpty() || subs.isEmpty() || (calcType != u"0" && calcType != u"1"))
        return false;
    const bool masterBears = calcType == u"0";
    checkRows(ctx, subs, !masterBears,
              QStringLiteral("分表未抄完或者已经签发，请先抄完所有水表，并退回已经签发的记录，再计算总分水量！"));
    checkRows(ctx, masters, masterBears,
              QStringLiteral("总表未抄完或者已经签发，请先抄完所有水表，并退回已经签发的记录，再计算总分水量！"));

    Exact m, s;
    for (const Row& r : masters)
        m += r.use();
    for (const Row& r : subs)
        s += r.use();
    const Exact d = m - s;
    const bool equal = apportionType == u"0";
    const int scale = qtyScale(ctx);

    // The period's rows name their master (the sub rows found above, and no
    // row of a meter that was unlinked since).
    QStringList subRecNos;
    for (const Row& r : subs)
        subRecNos << QString::number(r.recNo);
    ctx.exec(QStringLiteral("UPDATE RE_DATA SET ParentNo = :c WHERE RecNo IN (%1)").arg(subRecNos.join(u',')),
             p({{"c", cust}}));
    ctx.exec(QStringLiteral("UPDATE RE_DATA SET ParentNo = COALESCE((SELECT m.ParentNo FROM CM_Meters m WHERE "
                            "m.MeterNo = RE_DATA.MeterNo), '0') WHERE ParentNo = :c AND YearMonth = :ym AND "
                            "RecNo NOT IN (%1) AND Audited <> 1 AND Charged = 0 AND Banked = 0")
                 .arg(subRecNos.join(u',')),
             key);

    if (masterBears) {
        QList<Row> byMeter = subs;
        std::stable_sort(byMeter.begin(), byMeter.end(),
                         [](const Row& x, const Row& y) { return x.meterNo < y.meterNo; });
        for (const Row& r : byMeter)
            resave(ctx, r, Decimal(), r.desc);
        QList<Decimal> b;
        if (d > Exact()) {
            // Each master row's RecordTon over the master's whole use (its
            // AddTon included), as the rule is written: the last weight is
            // the rest of M so the shares divide by M; the last row takes
            // the remainder whatever its weight.
            QList<Exact> w;
            Exact given;
            for (qsizetype i = 0; i + 1 < masters.size(); ++i) {
                w << Exact(Decimal(int64_t(masters[i].recordTon)));
                given += w.last();
            }
            w << m - given;
            b = shares(s, w, equal, scale);
        } else {
            for (const Row& r : masters)
                b << r.use().toDecimal();
        }
        for (qsizetype i = 0; i < masters.size(); ++i)
            resave(ctx, masters[i], b[i],
                   QStringLiteral("总表包含分表水量,从%1中减去%2吨水量;").arg(masters[i].meterName, b[i].toString()));
    } else {
        for (const Row& r : masters)
            resave(ctx, r, Decimal(int64_t(r.recordTon)), r.desc);
        QList<Decimal> a;
        if (d > Exact()) {
            QList<Exact> w;
            for (const Row& r : subs)
                w << r.use();
            a = shares(d, w, equal, scale);
        } else {
            a = QList<Decimal>(subs.size(), Decimal());
        }
        const QString head = equal ? QStringLiteral("各分表平均分摊水损,其中")
                                   : QStringLiteral("各分表按用水比例分摊分摊水损,其中");
        for (qsizetype i = 0; i < subs.size(); ++i)
            resave(ctx, subs[i], Decimal() - a[i],
                   head + QStringLiteral("%1分摊水损%2吨;").arg(subs[i].meterName, a[i].toString()));
    }
    // A re-save marks a row read; the rows of the side the calculation does
    // not read may still wait for their reading and stay unread.
    QStringList unread;
    for (const Row& r : masters + subs)
        if (!r.recorded)
            unread << QString::number(r.recNo);
    if (!unread.isEmpty())
        ctx.exec(QStringLiteral("UPDATE RE_DATA SET Recorded = 0 WHERE RecNo IN (%1)").arg(unread.join(u',')));
    return true;
}

void registerMasterMeters(Registry& r) {
    using namespace master_meters_cpp;
    r.addProcedure(QStringLiteral("CalcMasterMeter"), 4, calcProcedure);
    r.addProcedure(QStringLiteral("CM_DelMaterMeter"), 1, deleteMaster);
}

} // namespace aq::server
