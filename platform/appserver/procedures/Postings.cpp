// TM_RemitDATA: the counter's, the batch wizard's and the deposit dialog's
// posting, through the one posting routine.

#include "platform/appserver/procedures/Posting.h"
#include "platform/appserver/procedures/ProcHelpers.h"
#include "platform/money/Exact.h"

namespace aq::server {

namespace {
namespace postings_cpp {

constexpr int kMaxRows = 1000;

// A ";"-joined list of row numbers.
QList<int> rowList(const QVariantList& args, int index) {
    const QString text = args.value(index).toString();
    if (text.size() > 20000)
        throw Error(err::kArgs, QStringLiteral("收费记录列表过长"));
    QList<int> out;
    for (const QString& piece : text.split(u';', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = piece.trimmed().toInt(&ok);
        if (!ok || n <= 0)
            throw Error(err::kArgs, QStringLiteral("收费记录列表格式不正确: %1").arg(piece.left(20)));
        out << n;
    }
    if (out.size() > kMaxRows)
        throw Error(err::kArgs, QStringLiteral("一次最多收取%1笔费用").arg(kMaxRows));
    return out;
}


// The VAT shares: "row:amount" pairs joined by ";".
QList<std::pair<int, Decimal>> vatList(const QVariantList& args, int index) {
    const QString text = args.value(index).toString();
    if (text.size() > 40000)
        throw Error(err::kArgs, QStringLiteral("增值税金额列表过长"));
    QList<std::pair<int, Decimal>> out;
    for (const QString& piece : text.split(u';', Qt::SkipEmptyParts)) {
        const QStringList pair = piece.split(u':');
        bool ok = false;
        const int n = pair.value(0).trimmed().toInt(&ok);
        if (pair.size() != 2 || !ok || n <= 0)
            throw Error(err::kArgs, QStringLiteral("增值税金额列表格式不正确: %1").arg(piece.left(30)));
        out.append({n, moneyArgument(QVariantList{pair[1].trimmed()}, 0, "增值税金额")});
    }
    if (out.size() > kMaxRows)
        throw Error(err::kArgs, QStringLiteral("一次最多收取%1笔费用").arg(kMaxRows));
    return out;
}

CallResult remit(ProcContext& ctx, const QVariantList& a) {
    // 0 cashier and 1 charge date are the session's; they are not used.
    PostingRequest r;
    r.custId = argText(a, 2);
    r.waterRows = rowList(a, 3);
    r.paid = moneyArgument(a, 4, "实收金额");
    r.payKind = argInt(a, 5);
    r.cash = optionalMoneyArgument(a, 6, "现金金额");
    r.tollType = argText(a, 7).trimmed();
    r.desc = argText(a, 8);
    r.sanitationRows = rowList(a, 9);
    if (a.size() > 10)
        r.requestId = a.value(10).toString().trimmed();
    if (r.requestId.size() > 64)
        throw Error(err::kArgs, QStringLiteral("请求编号过长"));
    r.expectedDue = optionalMoneyArgument(a, 11, "应收金额");
    if (a.size() > 12)
        r.vatShares = vatList(a, 12);
    r.foldSanitation = true;
    return proc::chargeAnswer(Posting(ctx).post(r).chargeId);
}

} // namespace postings_cpp
} // namespace

void registerPostings(Registry& registry) {
    using namespace postings_cpp;
    // (cashier, date, customer, water rows, paid, pay kind, cash, toll type,
    //  remark, sanitation rows[, request id[, expected due[, VAT shares]]])
    for (int n : {10, 11, 12, 13})
        registry.addProcedure(QStringLiteral("TM_RemitDATA"), n, moneyGuarded(remit));
}

} // namespace aq::server
