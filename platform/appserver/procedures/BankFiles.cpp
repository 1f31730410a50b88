// Copies of a bank's layout rows and answer codes to another bank and
// company (or to the shared rows: company "null", empty or NULL). One row per
// call, in one transaction: the copy replaces the target's row at the same
// column position (layouts) or with the same code (answer codes), so copying
// twice leaves one row and the codes stay unique for the return run.

#include "platform/appserver/procedures/ProcHelpers.h"
#include "platform/appserver/procedures/Registry.h"

namespace aq::server {
namespace {
namespace bank_files_cpp {

using namespace proc;

constexpr int kNewFormatOut = 5204001;
constexpr int kNewFormatIn = 5205001;
constexpr int kNewFlag = 5206001;

QString codeOf(const QVariant& v) {
    QString s = v.isNull() ? QString() : v.toString().trimmed();
    return s;
}

// The target company: NULL for the shared rows, else a company that exists
// and that the session works in.
QVariant targetCompany(ProcContext& ctx, const QVariant& arg) {
    const QString company = codeOf(arg);
    if (company.isEmpty() || company.compare(u"null", Qt::CaseInsensitive) == 0)
        return QVariant(QMetaType::fromType<QString>());
    ctx.requireCompany(company);
    if (ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM SY_Company WHERE coCompanyCode = :c"), p({{"c", company}}))
            .toInt() == 0)
        throw Error(err::kProc, QStringLiteral("公司[%1]不存在!").arg(company.left(20)));
    return company;
}

void requireBank(ProcContext& ctx, const QString& bank) {
    if (bank.isEmpty() ||
        ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM BK_Banks WHERE BankCode = :b"), p({{"b", bank}})).toInt() == 0)
        throw Error(err::kProc, QStringLiteral("银行[%1]不存在!").arg(bank.left(20)));
}

int argRecNo(const QVariantList& args) {
    bool ok = false;
    const int recNo = args.value(0).toString().trimmed().toInt(&ok);
    if (!ok)
        throw Error(err::kArgs, QStringLiteral("记录号[%1]不是整数").arg(args.value(0).toString().left(20)));
    return recNo;
}

// The source row's company must be the shared set or one of the session's.
void requireSourceCompany(ProcContext& ctx, const QVariant& company) {
    const QString c = codeOf(company);
    if (!c.isEmpty())
        ctx.requireCompany(c);
}

CallResult copyLayout(ProcContext& ctx, const QVariantList& args, const QString& table, const QString& note,
                      int right, const QString& what) {
    ctx.requireRight(right);
    const int recNo = argRecNo(args);
    const QString bank = codeOf(args.value(1));
    bool ok = false;
    const int seq = args.value(3).toString().trimmed().toInt(&ok);
    if (!ok)
        throw Error(err::kArgs, QStringLiteral("序号[%1]不是整数").arg(args.value(3).toString().left(20)));
    const QString cols = QStringLiteral("ColName, ColDesc, DataType, ColLength, Decimal, ColAlign, SpaceFill, "
                                        "DecimalPoint, %1, DateFormat, EndStr")
                             .arg(note);
    const QList<QVariantList> src =
        rows(ctx, QStringLiteral("SELECT BankCode, CompCode FROM %1 WHERE RecNo = :r").arg(table), p({{"r", recNo}}));
    if (src.isEmpty())
        throw Error(err::kProc, QStringLiteral("%1记录[%2]不存在!").arg(what).arg(recNo));
    requireSourceCompany(ctx, src[0][1]);
    requireBank(ctx, bank);
    const QVariant company = targetCompany(ctx, args.value(2));
    // The same row onto itself: nothing to copy.
    if (codeOf(src[0][0]) == bank && codeOf(src[0][1]) == codeOf(company) &&
        ctx.scalar(QStringLiteral("SELECT ColSeq FROM %1 WHERE RecNo = :r").arg(table), p({{"r", recNo}})).toInt() ==
            seq)
        return done();
    const QVariantMap target = p({{"b", bank}, {"c", company}, {"s", seq}, {"r", recNo}});
    ctx.exec(QStringLiteral("DELETE FROM %1 WHERE BankCode = :b AND COALESCE(CompCode, '') = COALESCE(CAST(:c AS VARCHAR(20)), '') "
                            "AND ColSeq = :s AND RecNo <> :r")
                 .arg(table),
             target);
    ctx.exec(QStringLiteral("INSERT INTO %1 (BankCode, CompCode, ColSeq, %2) SELECT CAST(:b AS VARCHAR(20)), CAST(:c AS VARCHAR(20)), CAST(:s AS INTEGER), %2 FROM %1 "
                            "WHERE RecNo = :r")
                 .arg(table, cols),
             target);
    return done();
}

CallResult copyFormatOut(ProcContext& ctx, const QVariantList& args) {
    return copyLayout(ctx, args, QStringLiteral("BK_FormatOut"), QStringLiteral("outDesc"), kNewFormatOut,
                      QStringLiteral("出盘格式"));
}

CallResult copyFormatIn(ProcContext& ctx, const QVariantList& args) {
    return copyLayout(ctx, args, QStringLiteral("BK_FormatIn"), QStringLiteral("InDesc"), kNewFormatIn,
                      QStringLiteral("回盘格式"));
}

CallResult copyBackCodes(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(kNewFlag);
    const int recNo = argRecNo(args);
    const QString bank = codeOf(args.value(1));
    const QList<QVariantList> src = rows(
        ctx, QStringLiteral("SELECT BanksCode, CompCode, BankFlag FROM BK_Flags WHERE RecNo = :r"), p({{"r", recNo}}));
    if (src.isEmpty())
        throw Error(err::kProc, QStringLiteral("银行返回码记录[%1]不存在!").arg(recNo));
    requireSourceCompany(ctx, src[0][1]);
    requireBank(ctx, bank);
    const QVariant company = targetCompany(ctx, args.value(2));
    // The code copied is the row's own; the argument only names it.
    const QString flag = src[0][2].toString();
    if (codeOf(src[0][0]) == bank && codeOf(src[0][1]) == codeOf(company))
        return done();
    const QVariantMap target = p({{"b", bank}, {"c", company}, {"f", flag}, {"r", recNo}});
    ctx.exec(QStringLiteral("DELETE FROM BK_Flags WHERE BanksCode = :b AND COALESCE(CompCode, '') = COALESCE(CAST(:c AS VARCHAR(20)), '') "
                            "AND BankFlag = :f"),
             target);
    ctx.exec(QStringLiteral("INSERT INTO BK_Flags (BanksCode, CompCode, BankFlag, bkDesc, IsSucceed) "
                            "SELECT CAST(:b AS VARCHAR(20)), CAST(:c AS VARCHAR(20)), BankFlag, bkDesc, IsSucceed FROM BK_Flags WHERE RecNo = :r"),
             target);
    return done();
}

} // namespace bank_files_cpp
} // namespace

void registerBankFiles(Registry& r) {
    using namespace bank_files_cpp;
    r.addProcedure(QStringLiteral("BK_CopyBK_FormatOut"), 4, copyFormatOut);
    r.addProcedure(QStringLiteral("BK_CopyBK_FormatIn"), 4, copyFormatIn);
    r.addProcedure(QStringLiteral("BK_CopyBackCodes"), 4, copyBackCodes);
}

} // namespace aq::server
