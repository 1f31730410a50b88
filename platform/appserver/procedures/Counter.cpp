// The counter's server side besides the posting itself: the customer's
// unpaid month rows with the sanitation rows folded in (TM_QueryDATA), the
// receivable sanitation rows (TM_WsQueryDATA), the other-charges check
// (CH_GetHaveOther), a VAT share set on one row (TM_SetVATTotail) and the
// company's VAT invoice range (TM_SetComZZInvNo, TM_SetCurrZZInvNo).

#include "platform/appserver/procedures/Counter.h"

#include "platform/appserver/db/Database.h"
#include "platform/appserver/procedures/Posting.h"
#include "platform/appserver/procedures/ProcHelpers.h"
#include "platform/money/Exact.h"
#include "platform/money/Money.h"

#include <optional>

namespace aq::server {

namespace {
namespace counter_cpp {

using proc::p;

Decimal storedAmount(const QVariant& v) {
    if (v.isNull() || !v.isValid())
        return Decimal();
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>();
    const auto e = Exact::parse(v.toString().trimmed());
    if (!e)
        throw Error(err::kDb, QStringLiteral("stored amount \"%1\" is not a number").arg(v.toString().left(40)));
    return money::roundDecimal(*e, Decimal::kScale);
}

// Rows the counter may collect: issued, not collected, not held.
const char kOpen[] = "Audited = 1 AND Charged = 0 AND Banked = 0";

QString wsTollOn(ProcContext& ctx) {
    return ctx.scalar(QStringLiteral("SELECT WSToll FROM SY_Params WHERE RecNo = 1")).toString();
}

bool sanitationCollected(ProcContext& ctx) {
    const QString v = wsTollOn(ctx).trimmed();
    return !v.isEmpty() && v != QStringLiteral("0") && v.compare(QStringLiteral("false"), Qt::CaseInsensitive) != 0;
}

// The customer's company, checked against the session's; an unknown
// customer answers nothing.
std::optional<QString> customerCompany(ProcContext& ctx, const QString& cust) {
    const QVariant company =
        ctx.scalar(QStringLiteral("SELECT CompCode FROM CM_Files WHERE CustID = :c"), p({{"c", cust}}));
    if (!company.isValid())
        return std::nullopt;
    ctx.requireCompany(company.toString().trimmed());
    return company.toString().trimmed();
}

// The unpaid rows are read by the counter (营业收费) and the customer
// enquiry (用户综合查询).
void requireReader(ProcContext& ctx) {
    if (!ctx.hasRight(ctx.operatorCode(), 5010) && !ctx.hasRight(ctx.operatorCode(), 2009))
        ctx.requireRight(5010);
}

QString customerArg(const QVariantList& args) {
    const QString cust = argText(args, 0).trimmed();
    if (cust.size() > 18)
        throw Error(err::kArgs, QStringLiteral("用户编号过长"));
    return cust;
}

int fieldIndex(const DataPacket& packet, const char* name) {
    for (qsizetype i = 0; i < packet.fields.size(); ++i)
        if (packet.fields[i].name.compare(QString::fromLatin1(name), Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// The rows of a packet whose company the session works in.
void keepAllowed(ProcContext& ctx, DataPacket& packet) {
    const int company = fieldIndex(packet, "CompCode");
    if (company < 0)
        return;
    QList<Row> kept;
    for (const Row& row : packet.rows)
        if (ctx.companyAllowed(row.value(company).toString().trimmed()))
            kept << row;
    packet.rows = kept;
}

// The fold of the customer's receivable sanitation rows into the given
// month rows (in the counter's order).
QList<std::pair<int, money::FoldShare>> foldInto(ProcContext& ctx, const QString& custId, const QList<int>& monthIds,
                                                 const QList<money::FoldMonthRow>& months, QList<int>* unfolded) {
    const QVariantMap c = p({{"c", custId}});
    QList<money::FoldSanitationRow> ws;
    for (const QVariantList& r : proc::rows(ctx,
             QStringLiteral("SELECT RecNo, MeterNo, YearMonth, WSTotail, WSLFTotail, CompCode FROM CH_WSTotail "
                            "WHERE CustID = :c AND %1 ORDER BY MeterNo, YearMonth, RecNo")
                 .arg(QString::fromLatin1(kOpen)),
             c)) {
        if (!ctx.companyAllowed(r.value(5).toString().trimmed()))
            continue;
        ws << money::FoldSanitationRow{r.value(0).toInt(), r.value(1).toString(), r.value(2).toInt(),
                                       storedAmount(r.value(3)) + storedAmount(r.value(4))};
    }
    const QList<money::FoldShare> shares = money::foldSanitation(months, ws, unfolded);
    QList<std::pair<int, money::FoldShare>> out;
    for (qsizetype i = 0; i < shares.size(); ++i)
        out.append({monthIds[i], shares[i]});
    return out;
}

// TM_QueryDATA(customer): the unpaid month rows, each with the folded
// sanitation due (WSTotail), its rows (WSRecNos) and months (WSDesc).
CallResult queryData(ProcContext& ctx, const QVariantList& args) {
    requireReader(ctx);
    const QString cust = customerArg(args);
    DataPacket packet = ctx.select(
        QStringLiteral("SELECT * FROM RE_DATA WHERE CustID = :c AND %1 ORDER BY MeterNo, YearMonth, RecNo")
            .arg(QString::fromLatin1(kOpen)),
        p({{"c", cust}}));
    if (customerCompany(ctx, cust))
        keepAllowed(ctx, packet);
    else
        packet.rows.clear();
    packet.fields << FieldDef{QStringLiteral("WSRecNos"), FieldType::String, 1000, false, true, false}
                  << FieldDef{QStringLiteral("WSDesc"), FieldType::String, 1000, false, true, false};
    const int recNo = fieldIndex(packet, "RecNo");
    const int wsTotail = fieldIndex(packet, "WSTotail");
    const int meter = fieldIndex(packet, "MeterNo");
    const int yearMonth = fieldIndex(packet, "YearMonth");
    QHash<int, money::FoldShare> shares;
    if (!packet.rows.isEmpty() && sanitationCollected(ctx)) {
        // The month rows are these, in this order (as counterFold reads them).
        QList<int> ids;
        QList<money::FoldMonthRow> months;
        for (const Row& row : std::as_const(packet.rows)) {
            ids << row.value(recNo).toInt();
            months << money::FoldMonthRow{row.value(meter).toString(), row.value(yearMonth).toInt()};
        }
        for (const auto& [row, share] : foldInto(ctx, cust, ids, months, nullptr))
            shares.insert(row, share);
    }
    for (Row& row : packet.rows) {
        const money::FoldShare share = shares.value(row.value(recNo).toInt());
        // The stored WSTotail of a reading row is not what the counter
        // collects: only the folded sanitation rows are.
        if (wsTotail >= 0)
            row[wsTotail] = QVariant::fromValue(share.total);
        row << share.recNoText() << share.monthText();
    }
    CallResult out;
    out.data = packet;
    out.returnValue = 0;
    return out;
}

// TM_WsQueryDATA(customer): the receivable sanitation rows, in fold order.
CallResult wsQueryData(ProcContext& ctx, const QVariantList& args) {
    requireReader(ctx);
    const QString cust = customerArg(args);
    DataPacket packet = ctx.select(
        // The price per ton has five places, one more than the money type
        // holds: it travels as its text.
        QStringLiteral("SELECT RecNo, CustID, MeterNo, YearMonth, WSTon1, CAST(WSPrice1 AS VARCHAR(30)) AS WSPrice1, "
                       "WSTotail1, WSPrice2, WSTotail2, "
                       "WSTotail, WSLFTotail, WSDesc, CompCode FROM CH_WSTotail WHERE CustID = :c AND %1 "
                       "ORDER BY MeterNo, YearMonth, RecNo")
            .arg(QString::fromLatin1(kOpen)),
        p({{"c", cust}}));
    if (customerCompany(ctx, cust))
        keepAllowed(ctx, packet);
    else
        packet.rows.clear();
    CallResult out;
    out.data = packet;
    out.returnValue = 0;
    return out;
}

// CH_GetHaveOther(customer): whether the customer owes other charges
// (issued, not collected) of a company of the session.
QVariant haveOther(ProcContext& ctx, const QVariantList& args) {
    const QString cust = customerArg(args);
    const auto found = proc::rows(
        ctx, QStringLiteral("SELECT CompCode FROM CH_Other WHERE CustID = :c AND Audited = 1 AND Charged = 0"),
        p({{"c", cust}}));
    for (const QVariantList& row : found)
        if (ctx.companyAllowed(row.value(0).toString().trimmed()))
            return true;
    return false;
}

// CM_GetCustIsVAT(customer): whether the customer takes VAT invoices; false
// for an unknown customer or one of a company the session does not reach.
QVariant custIsVat(ProcContext& ctx, const QVariantList& args) {
    const QString cust = customerArg(args);
    const auto found =
        proc::rows(ctx, QStringLiteral("SELECT CompCode, IsVAT FROM CM_Files WHERE CustID = :c"), p({{"c", cust}}));
    for (const QVariantList& row : found)
        if (ctx.companyAllowed(row.value(0).toString().trimmed()))
            return row.value(1).toInt() != 0;
    return false;
}

// TM_SetVATTotail(row, amount): one unpaid water row's VAT share, within
// [0, WRTotail]. The counter sends its shares with the posting instead.
CallResult setVatTotail(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(rights::kCounterPost);
    const int recNo = argInt(args, 0);
    const Decimal vat = moneyArgument(args, 1, "增值税金额");
    const auto found = proc::rows(ctx,
        QStringLiteral("SELECT CompCode, Charged, Banked, WRTotail, Audited FROM RE_DATA WHERE RecNo = :r") +
            ctx.dialect().lockSql(Dialect::Lock::Update),
        p({{"r", recNo}}));
    if (found.isEmpty())
        throw Error(err::kProc, QStringLiteral("收费记录[%1]不存在").arg(recNo));
    const QVariantList& f = found.first();
    ctx.requireCompany(f.value(0).toString().trimmed());
    if (f.value(1).toInt() != 0)
        throw Error(err::kProc, QStringLiteral("收费记录[%1]已收费,不能修改增值税金额").arg(recNo));
    if (f.value(2).toInt() != 0)
        throw Error(err::kProc, QStringLiteral("收费记录[%1]已被银行或托收锁定,不能修改增值税金额").arg(recNo));
    const Decimal water = storedAmount(f.value(3));
    if (vat < Decimal(0))
        throw Error(err::kProc, QStringLiteral("增值税金额不能小于0!"));
    if (vat > std::max(water, Decimal(0)))
        throw Error(err::kProc, QStringLiteral("增值税金额不能大于水费金额!"));
    QSqlQuery q = ctx.exec(QStringLiteral("UPDATE RE_DATA SET VATTotail = :v WHERE RecNo = :r AND Charged = 0 AND Banked = 0"),
                           p({{"v", QVariant::fromValue(vat)}, {"r", recNo}}));
    if (q.numRowsAffected() != 1)
        throw Error(err::kProc, QString::fromUtf16(kRowsTakenMessage));
    return proc::done();
}

// ---- the company's VAT invoice range -----------------------------------

struct VatRange {
    int first = 0, last = 0, current = 0;
};

int remaining(const VatRange& r) {
    if (r.first <= r.current && r.current <= r.last)
        return r.last - r.current + 1;
    return 0;
}

int numberArg(const QVariantList& args, int index) {
    bool ok = false;
    const QVariant v = args.value(index);
    const qlonglong n = v.toString().trimmed().toLongLong(&ok);
    if (!ok || n < 0 || n > 2147483647LL)
        throw Error(err::kArgs, QStringLiteral("票号不正确: %1").arg(v.toString().left(20)));
    return int(n);
}

QString companyArg(ProcContext& ctx, const QVariantList& args) {
    const QString company = argText(args, 0).trimmed();
    if (company.isEmpty() || company.size() > 20)
        throw Error(err::kArgs, QStringLiteral("公司编号不正确"));
    ctx.requireCompany(company);
    return company;
}

std::optional<VatRange> storedRange(ProcContext& ctx, const QString& company) {
    const auto found = proc::rows(ctx,
        QStringLiteral("SELECT bZZInvNo, eZZInvNo, cZZInvNo FROM TM_VATNO WHERE CompCode = :c") +
            ctx.dialect().lockSql(Dialect::Lock::Update),
        p({{"c", company}}));
    if (found.isEmpty())
        return std::nullopt;
    return VatRange{found.first().value(0).toInt(), found.first().value(1).toInt(), found.first().value(2).toInt()};
}

[[noreturn]] void changedMeanwhile() {
    throw Error(err::kProc, QStringLiteral("增值税发票号码已被其他操作员修改,请重新读取后再设置!"));
}

// Writes the range when the stored current number is still `expected`
// (no expectation: whatever it is); a company without a row gets one.
void writeRange(ProcContext& ctx, const QString& company, const VatRange& range, std::optional<int> expected) {
    const std::optional<VatRange> stored = storedRange(ctx, company);
    const QVariantMap values = p({{"c", company},
                                  {"b", range.first},
                                  {"e", range.last},
                                  {"n", range.current},
                                  {"i", remaining(range)},
                                  {"old", expected.value_or(stored ? stored->current : 0)}});
    if (!stored) {
        if (expected && *expected != 0)
            changedMeanwhile();
        try {
            ctx.exec(QStringLiteral("INSERT INTO TM_VATNO (CompCode, bZZInvNo, eZZInvNo, cZZInvNo, iZZCount) "
                                    "VALUES (:c, :b, :e, :n, :i)"),
                     values);
        } catch (const DbKeyViolation&) {
            changedMeanwhile(); // another session created it a moment before
        }
        return;
    }
    QSqlQuery q = ctx.exec(QStringLiteral("UPDATE TM_VATNO SET bZZInvNo = :b, eZZInvNo = :e, cZZInvNo = :n, "
                                          "iZZCount = :i WHERE CompCode = :c AND cZZInvNo = :old"),
                           values);
    if (q.numRowsAffected() != 1)
        changedMeanwhile();
}

// TM_SetComZZInvNo(company, first, last, current, remaining[, current as read]):
// the range as the settings dialog saves it, checked like the operator's
// own ranges; the remaining count is recomputed here.
CallResult setCompanyRange(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(rights::kCompanyVatRange);
    const QString company = companyArg(ctx, args);
    const VatRange range{numberArg(args, 1), numberArg(args, 2), numberArg(args, 3)};
    const bool unset = range.first == 0 && range.last == 0 && range.current == 0;
    if (!unset) {
        if (range.first <= 0 || range.last < range.first)
            throw Error(err::kProc, QStringLiteral("增值税发票号码不正确,请输入有效的起止号码!"));
        if (range.current < range.first || range.current > range.last)
            throw Error(err::kProc, QStringLiteral("当前增值税发票号码不正确,请输入起止号码中间的号码!"));
    }
    std::optional<int> expected;
    if (args.size() > 5 && !args[5].isNull() && !args[5].toString().trimmed().isEmpty())
        expected = numberArg(args, 5);
    writeRange(ctx, company, range, expected);
    return proc::done();
}

// TM_SetCurrZZInvNo(company, current[, current as read]): the next VAT
// number; one past the last means the range is used up.
CallResult setCompanyCurrent(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(rights::kCompanyVatRange);
    const QString company = companyArg(ctx, args);
    const int current = numberArg(args, 1);
    std::optional<VatRange> stored = storedRange(ctx, company);
    if (!stored || (stored->first == 0 && stored->last == 0))
        throw Error(err::kProc, QStringLiteral("公司[%1]未登记增值税发票号码,请先设置票号!").arg(company));
    if (current < stored->first || current > stored->last + 1)
        throw Error(err::kProc, QStringLiteral("当前增值税发票号码不正确,请输入起止号码中间的号码!"));
    std::optional<int> expected;
    if (args.size() > 2 && !args[2].isNull() && !args[2].toString().trimmed().isEmpty())
        expected = numberArg(args, 2);
    VatRange range = *stored;
    range.current = current;
    writeRange(ctx, company, range, expected);
    return proc::done();
}

} // namespace counter_cpp
} // namespace

QList<std::pair<int, money::FoldShare>> counterFold(ProcContext& ctx, const QString& custId, QList<int>* unfolded) {
    using namespace counter_cpp;
    QList<int> monthIds;
    QList<money::FoldMonthRow> months;
    for (const QVariantList& r : proc::rows(ctx,
             QStringLiteral("SELECT RecNo, MeterNo, YearMonth, CompCode FROM RE_DATA WHERE CustID = :c AND %1 "
                            "ORDER BY MeterNo, YearMonth, RecNo")
                 .arg(QString::fromLatin1(kOpen)),
             p({{"c", custId}}))) {
        if (!ctx.companyAllowed(r.value(3).toString().trimmed()))
            continue;
        monthIds << r.value(0).toInt();
        months << money::FoldMonthRow{r.value(1).toString(), r.value(2).toInt()};
    }
    return foldInto(ctx, custId, monthIds, months, unfolded);
}

void registerCounter(Registry& r) {
    using namespace counter_cpp;
    r.addReadProcedure(QStringLiteral("TM_QueryDATA"), 1, queryData);
    r.addReadProcedure(QStringLiteral("TM_WsQueryDATA"), 1, wsQueryData);
    r.addReadFunction(QStringLiteral("CH_GetHaveOther"), 1, proc::needsRight({5010}, haveOther));
    r.addReadFunction(QStringLiteral("CM_GetCustIsVAT"), 1, proc::needsRight({5011, 5012, 5303}, custIsVat));
    r.addProcedure(QStringLiteral("TM_SetVATTotail"), 2, setVatTotail);
    for (int n : {5, 6})
        r.addProcedure(QStringLiteral("TM_SetComZZInvNo"), n, setCompanyRange);
    for (int n : {2, 3})
        r.addProcedure(QStringLiteral("TM_SetCurrZZInvNo"), n, setCompanyCurrent);
}

} // namespace aq::server
