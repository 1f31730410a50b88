// Functions and procedures of the tariffs: the next code of a company's
// water-use kind, sewage kind and tiered price level; copying, moving and
// clearing one kind between companies; and the late days and late fee of a
// principal under a late-fee type, computed by the money core's lateFee so
// the waiver dialog, the batch run and the postings agree to the cent.
// Rules: docs/tariffs.md.
#include "platform/appserver/procedures/LateFeeRules.h"
#include "platform/appserver/procedures/ProcHelpers.h"
#include "platform/appserver/procedures/Registry.h"
#include "platform/money/Money.h"

#include <algorithm>

namespace aq::server {
namespace {
namespace tariffs_cpp {

using namespace proc;

QString trimmedCode(const QString& s) {
    return s.trimmed();
}

// The next code of a company: one above the highest code made of digits
// only, as wide as the widest such code (two digits at least).
QString nextCode(const QList<QVariantList>& codes) {
    qlonglong best = 0;
    int width = 2;
    for (const QVariantList& r : codes) {
        const QString c = trimmedCode(r.value(0).toString());
        if (c.isEmpty() || c.size() > 18 ||
            !std::all_of(c.begin(), c.end(), [](QChar ch) { return ch.isDigit(); }))
            continue;
        best = std::max(best, c.toLongLong());
        width = std::max(width, int(c.size()));
    }
    return QString::number(best + 1).rightJustified(width, u'0');
}

ScalarFunction codeOf(const char* table, const char* column) {
    const QString sql = QStringLiteral("SELECT %2 FROM %1 WHERE CompCode = :c")
                            .arg(QString::fromLatin1(table), QString::fromLatin1(column));
    return [sql](ProcContext& ctx, const QVariantList& args) -> QVariant {
        const QString company = trimmedCode(argText(args, 0));
        ctx.requireCompany(company);
        if (ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM SY_Company WHERE coCompanyCode = :c"),
                       p({{"c", company}}))
                .toInt() == 0)
            throw Error(err::kProc, QStringLiteral("公司[%1]不存在!").arg(company.left(30)));
        return nextCode(rows(ctx, sql, p({{"c", company}})));
    };
}

struct KindTable {
    const char* table;        // CH_WRKinds / CH_PRKinds
    const char* code;         // WRCode / PRCode
    const char* meterColumns; // the meter columns that name such a kind
    const char* noun;         // 用水性质 / 污水性质
    int functionCode;         // 4001 / 4002
};

constexpr KindTable kWater{"CH_WRKinds", "WRCode", "WRKinds,WRKinds1,WRKinds2,WRKinds3", "用水性质", 4001};
constexpr KindTable kSewage{"CH_PRKinds", "PRCode", "PRKinds,PRKinds1,PRKinds2,PRKinds3", "污水性质", 4002};

QString s(const char* latin) {
    return QString::fromLatin1(latin);
}

// The columns of a kind row a copy carries (all but the key and the company).
QStringList copiedColumns(ProcContext& ctx, const KindTable& k) {
    QSqlQuery q = ctx.exec(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(s(k.table)));
    QStringList out;
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i) {
        const QString n = rec.fieldName(i);
        if (n.compare(u"RecNo", Qt::CaseInsensitive) != 0 && n.compare(u"CompCode", Qt::CaseInsensitive) != 0)
            out << n;
    }
    return out;
}

// Copies (0), moves (1) or deletes (2) one kind of the source company; one
// transaction, refused whole. A kind that meters of the source company
// still name is neither moved nor deleted; a code the target company
// already has is not overwritten.
CallResult moveKind(ProcContext& ctx, const QVariantList& a, const KindTable& k) {
    const QString source = trimmedCode(argText(a, 0));
    const QString code = trimmedCode(argText(a, 1));
    const QString target = trimmedCode(argText(a, 2));
    const int mode = argInt(a, 3);
    if (mode < 0 || mode > 2)
        throw Error(err::kArgs, QStringLiteral("未知的操作方式: %1").arg(mode));
    ctx.requireRight(k.functionCode * 1000 + 4 + mode);
    ctx.requireCompany(source);
    const QString noun = QString::fromUtf8(k.noun);
    const QVariantMap key = p({{"c", source}, {"k", code}});
    const QString where = QStringLiteral(" WHERE CompCode = :c AND %1 = :k").arg(s(k.code));
    if (ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(s(k.table)) + where, key).toInt() == 0)
        throw Error(err::kProc,
                    QStringLiteral("%1[%2]在公司[%3]中不存在!").arg(noun, code.left(30), source.left(30)));
    if (mode != 2) {
        if (target.isEmpty())
            throw Error(err::kArgs, QStringLiteral("请选择目标公司!"));
        if (sameCode(target, source))
            throw Error(err::kProc, QStringLiteral("目标公司与源公司相同!"));
        if (ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM SY_Company WHERE coCompanyCode = :t"),
                       p({{"t", target}}))
                .toInt() == 0)
            throw Error(err::kProc, QStringLiteral("目标公司[%1]不存在!").arg(target.left(30)));
        ctx.requireCompany(target);
        if (ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE CompCode = :t AND %2 = :k")
                           .arg(s(k.table), s(k.code)),
                       p({{"t", target}, {"k", code}}))
                .toInt() > 0)
            throw Error(
                err::kProc,
                QStringLiteral("目标公司[%1]已有%2代码[%3]!").arg(target.left(30), noun, code.left(30)));
    }
    if (mode != 0) {
        QStringList named;
        for (const QString& c : s(k.meterColumns).split(u','))
            named << QStringLiteral("M.%1 = :k").arg(c);
        const int meters =
            ctx.scalar(
                   QStringLiteral("SELECT COUNT(*) FROM CM_Meters M JOIN CM_Files F ON F.CustID = M.CustID "
                                  "WHERE F.CompCode = :c AND (%1)")
                       .arg(named.join(QStringLiteral(" OR "))),
                   key)
                .toInt();
        if (meters > 0)
            throw Error(err::kProc, QStringLiteral("%1[%2]有%3个水表正在使用,不能%4!")
                                        .arg(noun, code.left(30))
                                        .arg(meters)
                                        .arg(mode == 1 ? QStringLiteral("移动") : QStringLiteral("删除")));
    }
    switch (mode) {
    case 0: {
        const QString cols = copiedColumns(ctx, k).join(u", ");
        ctx.exec(QStringLiteral("INSERT INTO %1 (CompCode, %2) SELECT :t, %2 FROM %1").arg(s(k.table), cols) +
                     where,
                 p({{"t", target}, {"c", source}, {"k", code}}));
        break;
    }
    case 1:
        ctx.exec(QStringLiteral("UPDATE %1 SET CompCode = :t").arg(s(k.table)) + where,
                 p({{"t", target}, {"c", source}, {"k", code}}));
        break;
    default:
        ctx.exec(QStringLiteral("DELETE FROM %1").arg(s(k.table)) + where, key);
        break;
    }
    return done();
}

// ---- late fees ---------------------------------------------------------------

QDate dateArg(const QVariantList& a, int i) {
    const QVariant v = a.value(i);
    QDate d;
    if (v.metaType() == QMetaType::fromType<QDate>())
        d = v.toDate();
    else if (v.metaType() == QMetaType::fromType<QDateTime>())
        d = v.toDateTime().date();
    else
        d = QDate::fromString(v.toString().trimmed().left(10), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        throw Error(err::kArgs, QStringLiteral("日期格式不正确: %1").arg(v.toString().left(40)));
    return d;
}

Exact storedExact(const QVariant& v) {
    if (v.isNull() || !v.isValid())
        return Exact();
    auto e = Exact::parse(v.toString().trimmed());
    if (!e)
        throw Error(err::kDb,
                    QStringLiteral("stored value \"%1\" is not a number").arg(v.toString().left(40)));
    return *e;
}

// The stored rule of a late-fee type with its waived days; an unknown type
// is refused. An end rule never set counts as 0 (the current date).
money::LateFeeRule lateFeeRule(ProcContext& ctx, const QString& lfCode) {
    const QList<QVariantList> r =
        rows(ctx,
             QStringLiteral(
                 "SELECT CalcType, CalcRatio, CalcPrice, IncCalc, MinTotail, MaxTotail, BeginType, BeginDay, "
                 "EndType, LFScale FROM CH_LateFees WHERE LFCode = :c"),
             p({{"c", lfCode}}));
    if (r.isEmpty())
        throw Error(err::kProc, QStringLiteral("滞纳金类型[%1]不存在!").arg(lfCode.left(30)));
    const QVariantList& v = r.first();
    money::LateFeeRule rule;
    rule.calcType = v[0].toInt();
    rule.calcRatio = storedExact(v[1]);
    rule.calcPrice = storedExact(v[2]);
    rule.incCalc = v[3].toInt() != 0;
    rule.minTotail = storedExact(v[4]);
    rule.maxTotail = storedExact(v[5]);
    rule.beginType = v[6].toInt();
    rule.beginDay = v[7].isNull() ? 1 : v[7].toInt();
    rule.endType = v[8].isNull() ? 0 : v[8].toInt();
    rule.lfScale = v[9].isNull() ? 2 : v[9].toInt();
    for (const QVariantList& f :
         rows(ctx, QStringLiteral("SELECT YearMonth, FreeDay FROM CH_LateFrees WHERE LFCode = :c"),
              p({{"c", lfCode}})))
        rule.freeDays[f[0].toInt()] += f[1].toInt();
    return rule;
}

money::LateFee computeLateFee(ProcContext& ctx, const QVariantList& a, const Exact& principal) {
    const money::LateFeeRule rule = lateFeeRule(ctx, trimmedCode(argText(a, 0)));
    const bool cap = ctx.scalar(QStringLiteral("SELECT LFMax FROM SY_Params WHERE RecNo = 1")).toInt() != 0;
    try {
        return money::lateFee(principal, dateArg(a, 1), dateArg(a, 2), rule, cap);
    } catch (const MoneyError& e) {
        throw Error(err::kProc, QStringLiteral("滞纳金类型[%1]的设置无效: %2")
                                    .arg(trimmedCode(argText(a, 0)).left(30), QString::fromUtf8(e.what())));
    }
}

QVariant lateDays(ProcContext& ctx, const QVariantList& a) {
    // The days do not depend on the amount; any principal above 0 counts them.
    return computeLateFee(ctx, a, Exact(1)).days;
}

QVariant lateFees(ProcContext& ctx, const QVariantList& a) {
    const QVariant v = a.value(3);
    std::optional<Exact> principal;
    if (v.metaType() == QMetaType::fromType<Decimal>())
        principal = Exact(v.value<Decimal>());
    else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
        principal = Exact(Decimal(int64_t(v.toLongLong())));
    else
        principal = Exact::parse(v.toString().trimmed());
    if (!principal || principal->abs() >= Exact::fromText(u"1000000000000000"))
        throw Error(err::kArgs, QStringLiteral("金额格式不正确: %1").arg(v.toString().left(40)));
    return QVariant::fromValue(computeLateFee(ctx, a, *principal).fee);
}

// The same with the row's company as the last argument: the session must
// work in it (the types themselves are shared by every company).
ScalarFunction withCompany(ScalarFunction f, int companyIndex) {
    return [f = std::move(f), companyIndex](ProcContext& ctx, const QVariantList& a) {
        ctx.requireCompany(argText(a, companyIndex).trimmed());
        return f(ctx, a.mid(0, companyIndex));
    };
}

} // namespace tariffs_cpp
} // namespace

// The rule readers the late-fee run shares (LateFeeRules.h).
money::LateFeeRule storedLateFeeRule(ProcContext& ctx, const QString& lfCode) { return tariffs_cpp::lateFeeRule(ctx, lfCode); }
bool lateFeeCapped(ProcContext& ctx) {
    return ctx.scalar(QStringLiteral("SELECT LFMax FROM SY_Params WHERE RecNo = 1")).toInt() != 0;
}
QDate lateFeeDateArg(const QVariantList& args, int index) { return tariffs_cpp::dateArg(args, index); }

void registerTariffs(Registry& r) {
    using namespace tariffs_cpp;
    r.addReadFunction(QStringLiteral("CH_GetWRCode"), 1, proc::needsRight({4001}, codeOf("CH_WRKinds", "WRCode")));
    r.addReadFunction(QStringLiteral("CH_GetPRCode"), 1, proc::needsRight({4002}, codeOf("CH_PRKinds", "PRCode")));
    r.addReadFunction(QStringLiteral("CH_GetLevelsCode"), 1, proc::needsRight({4004}, codeOf("CH_WRLevels", "LevelsCode")));
    r.addProcedure(QStringLiteral("CH_MoveWRKinds"), 4,
                   [](ProcContext& ctx, const QVariantList& a) { return moveKind(ctx, a, kWater); });
    r.addProcedure(QStringLiteral("CH_MovePRKinds"), 4,
                   [](ProcContext& ctx, const QVariantList& a) { return moveKind(ctx, a, kSewage); });
    r.addReadFunction(QStringLiteral("CH_GetLateDays"), 3, proc::needsRight({4012}, lateDays));
    r.addReadFunction(QStringLiteral("CH_GetLateFees"), 4, proc::needsRight({4012}, lateFees));
    r.addReadFunction(QStringLiteral("CH_GetLateDays"), 4, proc::needsRight({4012}, withCompany(lateDays, 3)));
    r.addReadFunction(QStringLiteral("CH_GetLateFees"), 5, proc::needsRight({4012}, withCompany(lateFees, 4)));
}

} // namespace aq::server
