// Bank collection runs: the listing, the holds, the return file's answers,
// the settlement and the collection history (docs/bankruns.md).
//
// A run holds each customer's unpaid rows under one BK_History row, the
// holder, whose HoldRef the rows carry while Banked = 1: the counter, late
// fees and documents leave held rows alone. A holder is "0" while it holds,
// "1" once its charge (toll 002) is posted through the one posting routine,
// "2" once it failed and its rows were freed. Settled holders never change
// state again; answers that come for them are kept in Review. Every change
// is one customer in one transaction, locked in the posting's order (period,
// customer, rows, holder).
//
// The bank's answer is stored on the holder without settling it (deduct
// date InDate, amount PaiedTotail, code and description): a holder is
// "answered" once InDate is set, and its answer is success exactly when the
// amount taken equals the amount due (the banks' files rely on that rule;
// the answer code is not consulted). The history lists an answered, unsettled
// holder with that status, and with Settled = 0.
#include "platform/appserver/db/Database.h"
#include "platform/appserver/procedures/Holds.h"
#include "platform/appserver/procedures/Posting.h"
#include "platform/appserver/procedures/ProcHelpers.h"
#include "platform/money/Exact.h"
#include "platform/money/Money.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <algorithm>

namespace aq::server {
namespace {
namespace bank_runs_cpp {

using namespace proc;
using namespace holds;

namespace codes {
constexpr int kOutDisk = 5210;       ///< 代扣作帐: list, hold, release
constexpr int kInDisk = 5211;        ///< 代扣销帐: answers, settlement
constexpr int kSimulate = 5211001;   ///< 模拟测试: granted to no group by default
constexpr int kHistory = 5215;       ///< 代扣历史
constexpr int kTurnFailed = 5215001; ///< 转为失败(解锁)
constexpr int kClearFailed = 5215003; ///< 清除失败记录
const int kReaders[] = {5210, 5211, 5212, 5213, 5214, 5215, 5216, 5217};
} // namespace codes

constexpr auto kTollBank = "002";

// The account-type argument (0 all, 1 unit, 2 personal) as a filter on
// AccKinds (0 unit, 1 personal).
QString accountFilter(const QVariantList& args, int index, const char* alias) {
    const int type = argInt(args, index);
    if (type < 0 || type > 2)
        throw Error(err::kArgs, QStringLiteral("帐户类型[%1]只能为0、1或2").arg(type));
    return type == 0 ? QString() : QStringLiteral(" AND %1.AccKinds = %2").arg(QString::fromLatin1(alias)).arg(type - 1);
}

void requireReader(ProcContext& ctx) {
    for (int code : codes::kReaders)
        if (ctx.hasRight(ctx.operatorCode(), code))
            return;
    ctx.requireRight(codes::kHistory);
}

QList<int> recNoList(const QVariantList& args, int index, const char* what) {
    QList<int> out;
    const QString text = argText(args, index).trimmed();
    for (const QString& piece : text.split(u';', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = piece.trimmed().toInt(&ok);
        if (!ok || n <= 0 || out.contains(n) || out.size() >= 1000)
            throw Error(err::kArgs, QStringLiteral("%1[%2]无效").arg(QString::fromUtf8(what), text.left(60)));
        out << n;
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The bank's fee per debit (BK_Banks.OtherTotal), the server's: looked up
// once a call (a page of holds asks once).
Decimal bankFee(ProcContext& ctx, const QString& bank) {
    return storedMoney(ctx.remembered(QStringLiteral("BK_Banks.OtherTotal:") + bank, [&] {
        return ctx.scalar(QStringLiteral("SELECT OtherTotal FROM BK_Banks WHERE BankCode = :b"), p({{"b", bank}}));
    }));
}

// ---------------------------------------------------------------- BK_Out_Sum

FieldDef field(const char* name, FieldType type, int size = 0) {
    return FieldDef{QString::fromUtf8(name), type, size, false, true, false};
}

QList<FieldDef> outFields() {
    return {field("用户编号", FieldType::String, 18),  field("作帐日期", FieldType::DateTime),
            field("帐户名称", FieldType::String, 100), field("银行帐号", FieldType::String, 20),
            field("应扣金额", FieldType::Decimal),     field("预存结余", FieldType::Decimal),
            field("本期欠费", FieldType::Decimal),     field("手续费", FieldType::Decimal),
            field("开户银行", FieldType::String, 50),  field("RecNo", FieldType::Integer),
            field("协议编号", FieldType::String, 50),  field("银行代码", FieldType::String, 50)};
}

// BK_Out_Sum(company, bank, month, date, account type, fee, with late fees,
// recalculate, late-fee end, issued): the customers of the bank to collect
// (issued 0) or the held rows of the run issued for that date (issued 1). It
// writes nothing: the recalculation is the late-fee run's, made by the
// client before it lists.
CallResult outSum(ProcContext& ctx, const QVariantList& a) {
    ctx.requireRight(codes::kOutDisk);
    const QString company = codeArg(a, 0, 10, "公司编号");
    const QString bank = codeArg(a, 1, 20, "银行代码");
    const int month = argInt(a, 2);
    const QDate day = isoDateArg(a, 3, "作帐日期");
    const QString kinds = accountFilter(a, 4, "f");
    const bool withLateFees = truthy(a.value(6));
    const bool issued = truthy(a.value(9));
    if (month < 190001 || month > 999912)
        throw Error(err::kArgs, QStringLiteral("作帐月份[%1]无效").arg(month));
    ctx.requireCompany(company);
    if (bank.isEmpty())
        refuse(QStringLiteral("请选择银行代码!"));

    DataPacket out;
    out.fields = outFields();
    if (issued) {
        const auto found = rows(ctx,
            QStringLiteral("SELECT f.CustID, f.OutDate, f.AccName, f.Accounts, f.SumTotail, f.LastAdv, f.DealTotail, "
                           "f.OtherTotail, f.bankname, f.RecNo, c.ProtocolNo, f.BankCode FROM BK_History f "
                           "LEFT JOIN CM_Files c ON c.CustID = f.CustID WHERE f.CompCode = :co AND f.BankCode = :b "
                           "AND date_text(f.OutDate) = :d AND f.Succeed = '0'%1 "
                           "ORDER BY f.CustID, f.RecNo")
                .arg(kinds),
            p({{"co", company}, {"b", bank}, {"d", day.toString(Qt::ISODate)}}));
        for (const QVariantList& r : found)
            out.rows << Row{r[0].toString().trimmed(), QDateTime(day, QTime()), r[2].toString(), r[3].toString(),
                            dec(storedMoney(r[4])), dec(storedMoney(r[5])), dec(storedMoney(r[6])),
                            dec(storedMoney(r[7])), r[8].toString(), r[9].toInt(), r[10].toString(), r[11].toString()};
    } else {
        const Decimal fee = bankFee(ctx, bank);
        const QVariantMap params = p({{"co", company}, {"b", bank}});
        const QString ofBank = QStringLiteral(" AND r.CustID IN (SELECT f.CustID FROM CM_Files f WHERE f.CompCode = :co "
                                              "AND f.BankCode = :b%1)").arg(kinds);
        QHash<QString, Due> dues;
        addDueRows(rows(ctx, waterDueRows() + ofBank, params), true, dues);
        if (sanitationCollected(ctx))
            addDueRows(rows(ctx, sanitationDueRows() + ofBank, params), false, dues);
        // Customers with an open holder are in a run already.
        QSet<QString> inRun;
        for (const QVariantList& r : rows(ctx,
                 QStringLiteral("SELECT h.CustID FROM BK_History h WHERE h.Succeed = '0' AND h.CustID IN "
                                "(SELECT f.CustID FROM CM_Files f WHERE f.CompCode = :co AND f.BankCode = :b%1)")
                     .arg(kinds),
                 p({{"co", company}, {"b", bank}})))
            inRun.insert(r.value(0).toString().trimmed());
        const auto customers = rows(ctx,
            QStringLiteral("SELECT f.CustID, f.AccName, f.Accounts, f.Advance, f.BankName, f.RecNo, f.ProtocolNo, "
                           "f.BankCode FROM CM_Files f WHERE f.CompCode = :co AND f.BankCode = :b%1 ORDER BY f.CustID")
                .arg(kinds),
            p({{"co", company}, {"b", bank}}));
        for (const QVariantList& c : customers) {
            const QString cust = c[0].toString().trimmed();
            const auto it = dues.constFind(cust);
            if (it == dues.cend() || it->held || inRun.contains(cust))
                continue;
            const Decimal owed = it->due(withLateFees);
            const Decimal advance = storedMoney(c[3]);
            const Decimal debit = owed + fee - advance;
            if (debit <= Decimal(0))
                continue; // the advance covers it: nothing to debit
            out.rows << Row{cust, QDateTime(day, QTime()), c[1].toString(), c[2].toString(), dec(debit), dec(advance),
                            dec(owed), dec(fee), c[4].toString(), c[5].toInt(), c[6].toString(), c[7].toString()};
        }
    }
    CallResult r;
    r.data = out;
    r.returnValue = 0;
    return r;
}

// ---------------------------------------------------------------- BK_SetBanked

// A customer's open holders of a date (not answered).
QList<QVariantList> openHolders(ProcContext& ctx, const QString& cust) {
    return rows(ctx,
        QStringLiteral("SELECT RecNo, date_text(OutDate), HoldRef, InDate, CompCode FROM BK_History "
                       "WHERE CustID = :c AND Succeed = '0' ORDER BY RecNo") +
            ctx.dialect().lockSql(Dialect::Lock::Update),
        p({{"c", cust}}));
}

// BK_SetBanked(company, customer, month, date, advance, owed, fee, debit,
// water rows, sanitation rows, flag): 1 holds the customer's unpaid rows for
// the run of that date, refusing the whole customer when a row is collected
// or held or an amount is not what the stored rows and balance give now; 0
// releases the customer's unanswered holders of that date.
CallResult setBanked(ProcContext& ctx, const QVariantList& a) {
    ctx.requireRight(codes::kOutDisk);
    const QString company = codeArg(a, 0, 10, "公司编号");
    const QString cust = codeArg(a, 1, 18, "用户编号");
    const int month = argInt(a, 2);
    const QDate day = isoDateArg(a, 3, "作帐日期");
    const int flag = argInt(a, 10);
    if (cust.isEmpty())
        throw Error(err::kArgs, QStringLiteral("用户编号不能为空！"));
    if (flag != 0 && flag != 1)
        throw Error(err::kArgs, QStringLiteral("锁定标志只能为0或1"));
    if (month < 190001 || month > 999912)
        throw Error(err::kArgs, QStringLiteral("作帐月份[%1]无效").arg(month));
    const auto customer = rows(ctx,
        QStringLiteral("SELECT CompCode, BankCode, BankName, CustName, FullName, Address, Phone, Connecter, tMobile, "
                       "AccName, Accounts, AccKinds, IsVAT, Advance FROM CM_Files WHERE CustID = :c"),
        p({{"c", cust}}));
    if (customer.isEmpty())
        refuse(QStringLiteral("未找到编号为：%1的用户资料，请核对后重新输入!").arg(cust));
    const QString comp = customer.first()[0].toString().trimmed();
    ctx.requireCompany(comp);
    if (!sameCode(comp, company))
        refuse(QStringLiteral("用户[%1]不属于公司[%2]").arg(cust, company));
    lockPeriodAndCustomer(ctx, comp, cust, "银行代扣作帐");
    const QString dayText = day.toString(Qt::ISODate);
    const auto holders = openHolders(ctx, cust);

    if (flag == 0) {
        int released = 0;
        for (const QVariantList& h : holders) {
            if (h[1].toString() != dayText)
                continue;
            if (!h[3].isNull())
                refuse(QStringLiteral("用户[%1]已导入银行返回数据,不能取消出盘,请先销帐").arg(cust));
            freeRows(ctx, h[2].toString().trimmed());
            ctx.exec(QStringLiteral("DELETE FROM BK_History WHERE RecNo = :r AND Succeed = '0' AND InDate IS NULL"),
                     p({{"r", h[0]}}));
            ++released;
        }
        CallResult r = done();
        r.returnValue = released;
        return r;
    }

    const Decimal advanceSent = moneyArgument(a, 4, "预存结余");
    const Decimal owedSent = moneyArgument(a, 5, "本期欠费");
    const Decimal feeSent = moneyArgument(a, 6, "手续费");
    const Decimal debitSent = moneyArgument(a, 7, "应扣金额");
    const QList<int> waterSent = recNoList(a, 8, "水费记录");
    const QList<int> sanitationSent = recNoList(a, 9, "环卫费记录");

    // A repeated hold of the same customer and date answers success.
    for (const QVariantList& h : holders) {
        if (h[1].toString() == dayText)
            return done();
        refuse(QStringLiteral("用户[%1]在[%2]的银行代扣尚未销帐,不能重复出盘").arg(cust, h[1].toString()));
    }

    // The rows, locked in RecNo order, then compared with what was listed.
    const Due due = customerDue(ctx, cust, true);
    if (due.held)
        refuse(QStringLiteral("用户[%1]的部分欠费已被银行或托收锁定,不能出盘").arg(cust));
    // Sanitation rows are collected only where the system collects them; a
    // list the client read all the same is not compared then.
    if (due.water != waterSent || (sanitationCollected(ctx) && due.sanitation != sanitationSent))
        refuse(QString::fromUtf16(kRowsTakenMessage));
    if (due.isEmpty())
        refuse(QStringLiteral("用户[%1]没有可代扣的欠费").arg(cust));
    // The channel: the listed amount owed with or without the late fees.
    bool withLateFees = true;
    if (owedSent == due.due(true))
        withLateFees = true;
    else if (owedSent == due.due(false))
        withLateFees = false;
    else
        refuse(QStringLiteral("用户[%1]的欠费已变为%2(出盘时为%3),请重新查询")
                   .arg(cust, due.due(true).toString(2), owedSent.toString(2)));
    const QString bank = customer.first()[1].toString().trimmed();
    const Decimal fee = bankFee(ctx, bank);
    const Decimal advance = storedMoney(customer.first()[13]);
    const Decimal debit = owedSent + fee - advance;
    if (feeSent != fee || advanceSent != advance || debitSent != debit)
        refuse(QStringLiteral("用户[%1]的应扣金额已变为%2(出盘时为%3),请重新查询")
                   .arg(cust, debit.toString(2), debitSent.toString(2)));
    if (debit <= Decimal(0))
        refuse(QStringLiteral("用户[%1]的预存款足以支付欠费,不需要银行代扣").arg(cust));

    // Without late fees the rows give theirs up now, before they are held.
    if (!withLateFees)
        waiveLateFees(ctx, due, comp, cust,
                      QStringLiteral("bank run %1 without late fees: %2 waived").arg(dayText, due.lateFees.toString()));

    const QVariantList& c = customer.first();
    ctx.exec(QStringLiteral("INSERT INTO BK_History (CompCode, BankCode, bankname, CustID, YearMonth, OutDate, CustName, "
                            "FullName, Address, Phone, Connecter, tMobile, AccName, Accounts, AccKinds, LastAdv, "
                            "DealTotail, OtherTotail, SumTotail, RecNoList, RecNoList2, PaiedTotail, Succeed, UserCode, "
                            "IsVAT, HoldRef) VALUES (:co, :b, :bn, :c, :ym, :d, :cn, :fn, :ad, :ph, :cr, :mo, :an, :ac, "
                            ":ak, :adv, :owed, :fee, :debit, :l1, :l2, 0, '0', :u, :vat, :tmp)"),
             p({{"co", comp},
                {"b", bank},
                {"bn", c[2].toString().left(50)},
                {"c", cust},
                {"ym", month},
                {"d", day.startOfDay()},
                {"cn", c[3]},
                {"fn", c[4]},
                {"ad", c[5]},
                {"ph", c[6]},
                {"cr", c[7]},
                {"mo", c[8]},
                {"an", c[9]},
                {"ac", c[10]},
                {"ak", c[11].toInt()},
                {"adv", dec(advance)},
                {"owed", dec(owedSent)},
                {"fee", dec(fee)},
                {"debit", dec(debit)},
                {"l1", joined(due.water)},
                {"l2", joined(due.sanitation)},
                {"u", ctx.operatorCode()},
                {"vat", c[12].toInt() != 0 ? 1 : 0},
                {"tmp", QStringLiteral("BK-new-") + cust}}));
    QString holdRef;
    assignHoldRef(ctx, "BK_History", QStringLiteral("BK-new-") + cust, "BK", holdRef);
    holdRows(ctx, due, holdRef);
    return done();
}

// ---------------------------------------------------------------- answers

struct Holder : HolderKey {
    Decimal owed, fee, debit, paid;
    bool answered = false;
    QString review, code;
};

// The columns of a holder after its key.
const char kHolderColumns[] = "DealTotail, OtherTotail, SumTotail, PaiedTotail, InDate, Review, BankFlag";

QString holderColumns() {
    return QStringLiteral("%1, %2").arg(QString::fromLatin1(kKeyColumns), QString::fromLatin1(kHolderColumns));
}

Holder holderOf(const QVariantList& r) {
    Holder h;
    readKey(r, h);
    h.owed = storedMoney(r[6]);
    h.fee = storedMoney(r[7]);
    h.debit = storedMoney(r[8]);
    h.paid = storedMoney(r[9]);
    h.answered = !r[10].isNull() && r[10].isValid() && !r[10].toString().isEmpty();
    h.review = r[11].toString();
    h.code = r[12].toString().trimmed();
    return h;
}

std::optional<Holder> readHolder(ProcContext& ctx, int recNo, bool lock) {
    const auto found = holderRow(ctx, "BK_History", recNo, kHolderColumns, lock);
    if (found.isEmpty())
        return std::nullopt;
    return holderOf(found.first());
}

void addReview(ProcContext& ctx, const Holder& h, const QString& text) {
    const QString review = (h.review.isEmpty() ? QString() : h.review + u'\n') + text;
    ctx.exec(QStringLiteral("UPDATE BK_History SET Review = :t WHERE RecNo = :r"),
             p({{"t", review.right(400)}, {"r", h.recNo}}));
}

// A bank's answer as the money log keeps it, under the holder's reference:
// "bankanswer" the answer recorded on the holder (once), "bankreview" one
// kept for a person to check. The money checks compare the recorded answer
// with what the holder's settlement posted.
void logAnswer(ProcContext& ctx, const Holder& h, const char* action, Decimal taken, const QString& detail) {
    logMoney(ctx, {h.company, h.cust, {}, h.holdRef, QString::fromLatin1(action), taken, {}, {},
                   QStringLiteral("holder %1: %2").arg(h.recNo).arg(detail)});
}

// BK_ImportFiles(company, customer, book date, bank, amount taken, deduct
// date, code, description, operator, status): stores one line of the bank's
// return file on the customer's holder of that run. The status is the
// server's (success exactly when the amount taken is the amount due); the
// operator is the session's. An answer is recorded once: the same answer
// again (amount and code) changes nothing; another one, or any answer for a
// settled holder, never replaces it and goes to the holder's Review with
// both kept, so that a later line (a 0.00 after a debit) cannot drop money
// the bank took.
CallResult importFiles(ProcContext& ctx, const QVariantList& a) {
    ctx.requireRight(codes::kInDisk);
    const QString company = codeArg(a, 0, 10, "公司编号");
    const QString cust = codeArg(a, 1, 18, "用户编号");
    const QDate day = isoDateArg(a, 2, "作帐日期");
    const QString bank = codeArg(a, 3, 20, "银行代码");
    const Decimal taken = moneyArgument(a, 4, "实扣金额");
    const QDate deducted = isoDateArg(a, 5, "扣款日期");
    const QString code = argText(a, 6).trimmed().left(50);
    const QString desc = argText(a, 7).trimmed().left(200);
    if (cust.isEmpty())
        throw Error(err::kArgs, QStringLiteral("用户编号不能为空！"));
    if (taken < Decimal(0))
        throw Error(err::kArgs, QStringLiteral("实扣金额[%1]不能小于0").arg(taken.toString(2)));
    ctx.requireCompany(company);
    const auto found = rows(ctx,
        QStringLiteral("SELECT %1 FROM BK_History WHERE CompCode = :co AND CustID = :c AND BankCode = :b "
                       "AND date_text(OutDate) = :d ORDER BY CASE WHEN Succeed = '0' THEN 0 ELSE 1 END, RecNo DESC")
            .arg(holderColumns()),
        p({{"co", company}, {"c", cust}, {"b", bank}, {"d", day.toString(Qt::ISODate)}}));
    if (found.isEmpty())
        refuse(QStringLiteral("用户[%1]不在[%2]银行[%3]的代扣数据中,请核对银行返回文件").arg(cust, day.toString(Qt::ISODate), bank));
    lockPeriodAndCustomer(ctx, company, cust, "导入银行返回数据");
    const std::optional<Holder> h = readHolder(ctx, found.first()[0].toInt(), true);
    if (!h)
        refuse(QStringLiteral("银行代扣记录已被删除,请重新查询"));
    const QString answer = QStringLiteral("%1 %2 %3 %4 %5").arg(deducted.toString(Qt::ISODate), taken.toString(2), code,
                                                                 desc, ctx.operatorCode());
    if (h->answered && h->paid == taken && h->code == code)
        return done();
    if (h->succeed != QStringLiteral("0") || h->answered) {
        const QString note = h->succeed != QStringLiteral("0")
                                 ? QStringLiteral("已销帐后收到银行返回: ")
                                 : QStringLiteral("银行再次返回且与已导入的(%1 %2)不同,未采用: ").arg(h->paid.toString(2), h->code);
        if (!h->review.contains(answer)) {
            addReview(ctx, *h, note + answer);
            logAnswer(ctx, *h, "bankreview", taken, answer);
        }
        return done();
    }
    if (ctx.exec(QStringLiteral("UPDATE BK_History SET InDate = :d, PaiedTotail = :p, BankFlag = :f, BankDesc = :t "
                                "WHERE RecNo = :r AND Succeed = '0' AND InDate IS NULL"),
                 p({{"d", deducted.startOfDay()}, {"p", dec(taken)}, {"f", code}, {"t", desc}, {"r", h->recNo}}))
            .numRowsAffected() != 1)
        throw DbConflict(err::kDb, QStringLiteral("bank holder %1 changed meanwhile").arg(h->recNo));
    logAnswer(ctx, *h, "bankanswer", taken, answer);
    return done();
}

// BK_SimulateReturn(holder): a simulated answer of success for an unsettled,
// unanswered holder; any other is skipped (answers 0).
CallResult simulateReturn(ProcContext& ctx, const QVariantList& a) {
    ctx.requireRight(codes::kSimulate);
    const int recNo = argInt(a, 0);
    std::optional<Holder> h = readHolder(ctx, recNo, false);
    if (!h)
        refuse(QStringLiteral("银行代扣记录[%1]不存在").arg(recNo));
    ctx.requireCompany(h->company);
    lockPeriodAndCustomer(ctx, h->company, h->cust, "模拟测试");
    h = readHolder(ctx, recNo, true);
    CallResult r = done();
    if (!h || h->succeed != QStringLiteral("0") || h->answered) {
        r.returnValue = 0;
        return r;
    }
    ctx.exec(QStringLiteral("UPDATE BK_History SET InDate = :d, PaiedTotail = SumTotail, BankFlag = '0000', "
                            "BankDesc = :t WHERE RecNo = :r AND Succeed = '0'"),
             p({{"d", ctx.businessDate().startOfDay()}, {"t", QStringLiteral("模拟测试")}, {"r", recNo}}));
    logAnswer(ctx, *h, "bankanswer", h->debit, QStringLiteral("simulated answer (模拟测试)"));
    r.returnValue = 1;
    return r;
}

// ---------------------------------------------------------------- settlement

QString depositDesc(const Holder& h) { return QStringLiteral("银行部分扣款转预存(代扣记录%1)").arg(h.recNo); }

// The holder's note for a person: the money the bank took became a deposit
// (`shortfall` tells why it could not pay the rows).
void noteDeposit(ProcContext& ctx, const Holder& h, const QString& shortfall, const QString& chargeId) {
    addReview(ctx, h, QStringLiteral("%1,银行已扣%2元转为预存款,流水号%3,请核对").arg(shortfall, h.paid.toString(2), chargeId));
}

// Records a holder's failure; `chargeId` names the deposit of money taken.
void markFailed(ProcContext& ctx, const Holder& h, const QString& why, const QString& chargeId) {
    if (ctx.exec(QStringLiteral("UPDATE BK_History SET Succeed = '2', ChargeID = :id, UserCode = :u, BankDesc = "
                                "CASE WHEN BankDesc IS NULL OR BankDesc = '' THEN :w ELSE BankDesc END "
                                "WHERE RecNo = :r AND Succeed = '0'"),
                 p({{"id", chargeId.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(chargeId)},
                    {"u", ctx.operatorCode()},
                    {"w", why},
                    {"r", h.recNo}}))
            .numRowsAffected() != 1)
        throw DbConflict(err::kDb, QStringLiteral("bank holder %1 changed meanwhile").arg(h.recNo));
}

// Fails a holder: its rows are freed; money the bank took all the same
// becomes a deposit of the customer, flagged on the holder for review.
void failHolder(ProcContext& ctx, const Holder& h, const QString& why) {
    freeRows(ctx, h.holdRef);
    QString chargeId;
    if (h.answered && h.paid > Decimal(0)) {
        chargeId = postDeposit(ctx, {h.cust, h.paid, 1, QString::fromLatin1(kTollBank), depositDesc(h), codes::kInDisk});
        noteDeposit(ctx, h, QStringLiteral("扣款不足"), chargeId);
    }
    markFailed(ctx, h, why, chargeId);
}

// BK_RemitDATA(holder, deduct date, operator, amount, status, code,
// description, fail unanswered, make bills): settles one holder from its
// stored answer. The money the bank took is money received, whatever
// happened at the counter since the hold: it pays the held rows and the
// bank's fee (toll 002) and the advance takes the difference either way,
// and the holder is "1"; where the advance cannot carry a shortfall, the
// rows are freed, the money becomes a deposit flagged in Review and the
// holder is "2". Nothing taken: "2", the rows freed. An unanswered holder
// fails only with the option ticked. A settled holder answers as before and
// writes nothing. The amounts, status and texts the client sends are the
// list's copies of what is stored and are not used.
CallResult remitData(ProcContext& ctx, const QVariantList& a) {
    ctx.requireRight(codes::kInDisk);
    const int recNo = argInt(a, 0);
    const bool failUnanswered = truthy(a.value(7));
    std::optional<Holder> h = readHolder(ctx, recNo, false);
    if (!h)
        refuse(QStringLiteral("银行代扣记录[%1]不存在,请重新查询").arg(recNo));
    ctx.requireCompany(h->company);
    CallResult r = done();
    if (h->succeed != QStringLiteral("0"))
        return r;
    lockPeriodAndCustomer(ctx, h->company, h->cust, "银行代扣销帐");
    h = readHolder(ctx, recNo, true);
    if (!h || h->succeed != QStringLiteral("0"))
        return r;
    if (!h->answered) {
        if (failUnanswered)
            failHolder(ctx, *h, QStringLiteral("未导入,作失败处理"));
        return r;
    }
    if (h->paid <= Decimal(0) || h->debit <= Decimal(0)) {
        failHolder(ctx, *h, QStringLiteral("扣款失败"));
        return r;
    }
    Collection collect;
    collect.cust = h->cust;
    collect.holdRef = h->holdRef;
    collect.paid = h->paid;
    collect.payKind = 1;
    collect.tollType = QString::fromLatin1(kTollBank);
    collect.fee = h->fee;
    collect.owed = h->owed;
    collect.right = codes::kInDisk;
    collect.desc = QStringLiteral("银行代扣(代扣记录%1)").arg(h->recNo);
    collect.depositDesc = depositDesc(*h);
    collect.noRowsMessage = QStringLiteral("银行代扣记录[%1]没有锁定的欠费记录,请核对").arg(h->recNo);
    const Collected c = collectHeld(ctx, collect);
    if (!c.rowsPaid) {
        noteDeposit(ctx, *h,
                    QStringLiteral("扣款加预存款不足以支付欠费(应收%1,预存%2)").arg(c.due.toString(2), c.advance.toString(2)),
                    c.chargeId);
        markFailed(ctx, *h, QStringLiteral("扣款不足"), c.chargeId);
        return r;
    }
    if (ctx.exec(QStringLiteral("UPDATE BK_History SET Succeed = '1', ChargeID = :id, UserCode = :u "
                                "WHERE RecNo = :r AND Succeed = '0'"),
                 p({{"id", c.chargeId}, {"u", ctx.operatorCode()}, {"r", h->recNo}}))
            .numRowsAffected() != 1)
        throw DbConflict(err::kDb, QStringLiteral("bank holder %1 changed meanwhile").arg(h->recNo));
    return r;
}

// BK_CancleBanked(customer, date): the customer's unanswered holders of that
// date become failures and free their rows; answers 0 when there was none.
CallResult cancelBanked(ProcContext& ctx, const QVariantList& a) {
    ctx.requireRight(codes::kTurnFailed);
    const QString cust = codeArg(a, 0, 18, "用户编号");
    const QDate day = isoDateArg(a, 1, "出盘日期");
    const auto found = rows(ctx,
        QStringLiteral("SELECT %1 FROM BK_History WHERE CustID = :c AND date_text(OutDate) = :d ORDER BY RecNo")
            .arg(holderColumns()),
        p({{"c", cust}, {"d", day.toString(Qt::ISODate)}}));
    QList<int> open;
    for (const QVariantList& r : found) {
        const Holder h = holderOf(r);
        ctx.requireCompany(h.company);
        if (h.succeed == QStringLiteral("0"))
            open << h.recNo;
    }
    if (open.isEmpty())
        refuse(QStringLiteral("只有未导入记录才能转为失败，并解锁水费记录！"));
    lockPeriodAndCustomer(ctx, holderOf(found.first()).company, cust, "解锁水费记录");
    int done_ = 0;
    for (int recNo : open) {
        const std::optional<Holder> h = readHolder(ctx, recNo, true);
        if (!h || h->succeed != QStringLiteral("0"))
            continue;
        if (h->answered)
            refuse(QStringLiteral("用户[%1]已导入银行返回数据,请通过代扣销帐处理").arg(cust));
        failHolder(ctx, *h, QStringLiteral("转为失败(解锁)"));
        ++done_;
    }
    CallResult r = done();
    r.returnValue = done_;
    return r;
}

// BK_HistoryDelete(holder): deletes a failed holder on which no money came.
CallResult historyDelete(ProcContext& ctx, const QVariantList& a) {
    ctx.requireRight(codes::kClearFailed);
    const int recNo = argInt(a, 0);
    const std::optional<Holder> h = readHolder(ctx, recNo, false);
    if (!h)
        refuse(QStringLiteral("银行代扣记录[%1]不存在,请重新查询").arg(recNo));
    ctx.requireCompany(h->company);
    if (h->succeed != QStringLiteral("2"))
        refuse(QStringLiteral("只能清除扣款失败的记录"));
    if (h->paid > Decimal(0) || !h->chargeId.isEmpty())
        refuse(QStringLiteral("用户[%1]的失败记录有银行实扣金额,不能清除").arg(h->cust));
    ctx.exec(QStringLiteral("DELETE FROM BK_History WHERE RecNo = :r AND Succeed = '2' AND ChargeID IS NULL"),
             p({{"r", recNo}}));
    return done();
}

// ---------------------------------------------------------------- queries

// The status as the run's pages show it: an answered, unsettled holder with
// its answer.
const char kShownStatus[] = "CASE WHEN h.Succeed = '0' AND h.InDate IS NOT NULL THEN "
                            "(CASE WHEN h.PaiedTotail = h.SumTotail THEN '1' ELSE '2' END) ELSE h.Succeed END";

QString historyColumns() {
    return QStringLiteral(
               "h.RecNo, h.CustID, h.YearMonth, h.OutDate, h.CustName, h.FullName, h.Address, h.Phone, h.Connecter, "
               "h.tMobile, h.LastAdv, h.DealTotail, h.OtherTotail, h.SumTotail, h.RecNoList, h.InDate, h.PaiedTotail, "
               "%1 AS Succeed, h.BankCode, h.bankname, h.BankFlag, h.AccName, h.Accounts, h.AccKinds, h.BankDesc, "
               "h.CompCode, h.UserCode, h.ChargeID, h.IsVAT, "
               "CASE WHEN h.Succeed = '0' THEN 0 ELSE 1 END AS Settled, h.Review, "
               "CASE %1 WHEN '0' THEN '未导入' WHEN '1' THEN '成功' ELSE '失败' END AS SucceedFlag")
        .arg(QString::fromLatin1(kShownStatus));
}

struct Criteria {
    QString company, bank, kinds, from, to;
};

Criteria criteria(ProcContext& ctx, const QVariantList& a, bool withKinds) {
    requireReader(ctx);
    Criteria c;
    c.company = codeArg(a, 0, 10, "公司编号");
    c.from = isoDateArg(a, 1, "开始日期").toString(Qt::ISODate);
    c.to = isoDateArg(a, 2, "结束日期").toString(Qt::ISODate);
    c.bank = codeArg(a, 3, 20, "银行代码");
    if (withKinds)
        c.kinds = accountFilter(a, 4, "h");
    ctx.requireCompany(c.company);
    return c;
}

CallResult packet(DataPacket d) {
    CallResult r;
    r.data = std::move(d);
    r.returnValue = 0;
    return r;
}

// BK_HistoryQuery(company, from, to, bank, account type, customer): the
// holders of the runs made between the book dates.
CallResult historyQuery(ProcContext& ctx, const QVariantList& a) {
    const Criteria c = criteria(ctx, a, true);
    const QString cust = codeArg(a, 5, 18, "用户编号");
    return packet(ctx.select(
        QStringLiteral("SELECT %1 FROM BK_History h WHERE h.CompCode = :co AND h.BankCode = :b "
                       "AND h.OutDate >= :f AND h.OutDate < :t%2%3 ORDER BY h.CustID, h.RecNo")
            .arg(historyColumns(), c.kinds, cust.isEmpty() ? QString() : QStringLiteral(" AND h.CustID = :c")),
        p({{"co", c.company}, {"b", c.bank}, {"f", c.from}, {"t", dayAfter(c.to)}, {"c", cust}})));
}

// BK_HaveData(company, bank, book date, account type): the number of
// holders of that run.
CallResult haveData(ProcContext& ctx, const QVariantList& a) {
    requireReader(ctx);
    const QString company = codeArg(a, 0, 10, "公司编号");
    const QString bank = codeArg(a, 1, 20, "银行代码");
    const QDate day = isoDateArg(a, 2, "作帐日期");
    const QString kinds = accountFilter(a, 3, "h");
    ctx.requireCompany(company);
    return packet(ctx.select(QStringLiteral("SELECT COUNT(*) AS Cnt FROM BK_History h WHERE h.CompCode = :co "
                                            "AND h.BankCode = :b AND date_text(h.OutDate) = :d%1")
                                 .arg(kinds),
                             p({{"co", company}, {"b", bank}, {"d", day.toString(Qt::ISODate)}})));
}

// BK_SuccedPrintQuery(company, from, to, bank, account type, first charge,
// last charge): settled debits with their charge, by book or deduct date.
CallResult succeedPrintQuery(ProcContext& ctx, const QVariantList& a) {
    const Criteria c = criteria(ctx, a, true);
    const QString first = codeArg(a, 5, 20, "流水号");
    const QString last = codeArg(a, 6, 20, "流水号");
    return packet(ctx.select(
        QStringLiteral("SELECT h.RecNo, h.CustID, h.YearMonth, h.OutDate, h.CustName, h.Address, h.Phone, h.SumTotail, "
                       "h.InDate, h.PaiedTotail, h.Succeed, h.BankCode, h.bankname AS BankName, h.BankFlag, h.AccName, "
                       "h.Accounts, h.AccKinds, h.IsVAT, h.ChargeID FROM BK_History h WHERE h.CompCode = :co "
                       "AND h.BankCode = :b AND h.Succeed = '1' AND h.ChargeID IS NOT NULL "
                       "AND ((date_text(h.OutDate) >= :f AND date_text(h.OutDate) <= :t) OR "
                       "(date_text(h.InDate) >= :f AND date_text(h.InDate) <= :t))%1%2%3 ORDER BY h.ChargeID")
            .arg(c.kinds, first.isEmpty() ? QString() : QStringLiteral(" AND h.ChargeID >= :c1"),
                 last.isEmpty() ? QString() : QStringLiteral(" AND h.ChargeID <= :c2")),
        p({{"co", c.company}, {"b", c.bank}, {"f", c.from}, {"t", c.to}, {"c1", first}, {"c2", last}})));
}

// The charge's parts summed from the rows it collected.
const char kChargeParts[] =
    "COALESCE((SELECT SUM(r.WRTotail) FROM RE_DATA r WHERE r.ChargeID = h.ChargeID), 0) AS WRTotail, "
    "COALESCE((SELECT SUM(r.PRTotail) FROM RE_DATA r WHERE r.ChargeID = h.ChargeID), 0) AS PRTotail, "
    "COALESCE((SELECT SUM(r.ARTotail1 + r.ARTotail2 + r.ARTotail3 + r.ARTotail4 + r.ARTotail5 + r.ARTotail6 + "
    "r.ARTotail7 + r.ARTotail8 + r.ARTotail9 + r.ARTotail10) FROM RE_DATA r WHERE r.ChargeID = h.ChargeID), 0) "
    "AS ARTotail, "
    "COALESCE((SELECT SUM(r.WRLFTotail + r.PRLFTotail) FROM RE_DATA r WHERE r.ChargeID = h.ChargeID), 0) AS LFTotail, "
    "COALESCE((SELECT SUM(r.ForfeitTotail) FROM RE_DATA r WHERE r.ChargeID = h.ChargeID), 0) AS ForfeitTotail, "
    "COALESCE((SELECT SUM(s.WSTotail + s.WSLFTotail) FROM CH_WSTotail s WHERE s.ChargeID = h.ChargeID), 0) AS WSTotail";

// BK_SucceedDetails(company, from, to, bank, account type): settled debits
// by deduct date with the parts of their charge.
CallResult succeedDetails(ProcContext& ctx, const QVariantList& a) {
    const Criteria c = criteria(ctx, a, true);
    return packet(ctx.select(
        QStringLiteral("SELECT h.CustID, h.CustName, h.Accounts, h.AccKinds, h.LastAdv, h.DealTotail, h.OtherTotail, "
                       "h.SumTotail, h.InDate, h.ChargeID, h.IsVAT, %1, h.BankCode, h.bankname AS BankName "
                       "FROM BK_History h WHERE h.CompCode = :co AND h.BankCode = :b AND h.Succeed = '1' "
                       "AND date_text(h.InDate) >= :f AND date_text(h.InDate) <= :t%2 ORDER BY h.CustID, h.RecNo")
            .arg(QString::fromLatin1(kChargeParts), c.kinds),
        p({{"co", c.company}, {"b", c.bank}, {"f", c.from}, {"t", c.to}})));
}

// BK_NoSuccedQuery(company, from, to, bank, account type): failed debits by
// book date (the dunning list).
CallResult noSucceedQuery(ProcContext& ctx, const QVariantList& a) {
    const Criteria c = criteria(ctx, a, true);
    return packet(ctx.select(
        QStringLiteral("SELECT h.RecNo, h.CustID, h.YearMonth, h.OutDate, h.CustName, h.Address, h.Phone, h.Connecter, "
                       "h.tMobile, h.SumTotail, h.InDate, h.PaiedTotail, h.BankCode, h.bankname AS BankName, "
                       "h.BankFlag, h.AccName, h.Accounts, h.AccKinds, h.BankDesc FROM BK_History h "
                       "WHERE h.CompCode = :co AND h.BankCode = :b AND h.Succeed = '2' "
                       "AND date_text(h.OutDate) >= :f AND date_text(h.OutDate) <= :t%1 ORDER BY h.CustID, h.RecNo")
            .arg(c.kinds),
        p({{"co", c.company}, {"b", c.bank}, {"f", c.from}, {"t", c.to}})));
}

// BK_VATDetails(company, from, to, bank, mode): debits of VAT customers by
// deduct date (mode 1: succeeded only) with the water of their charge.
CallResult vatDetails(ProcContext& ctx, const QVariantList& a) {
    const Criteria c = criteria(ctx, a, false);
    const int mode = argInt(a, 4);
    if (mode != 0 && mode != 1)
        throw Error(err::kArgs, QStringLiteral("查询类型只能为0或1"));
    return packet(ctx.select(
        QStringLiteral("SELECT h.BankCode, h.CustID, h.CustName, '' AS VATNo, h.Accounts, "
                       "COALESCE((SELECT SUM(r.CountTon) FROM RE_DATA r WHERE r.ChargeID = h.ChargeID), 0) AS CountTon, "
                       "COALESCE((SELECT MAX(r.WRPrice) FROM RE_DATA r WHERE r.ChargeID = h.ChargeID), 0) AS WRPrice, "
                       "COALESCE((SELECT SUM(r.WRTotail) FROM RE_DATA r WHERE r.ChargeID = h.ChargeID), 0) AS WRTotail, "
                       "h.ChargeID, h.Succeed FROM BK_History h WHERE h.CompCode = :co AND h.BankCode = :b "
                       "AND h.IsVAT = 1 AND date_text(h.InDate) >= :f AND date_text(h.InDate) <= :t%1 "
                       "ORDER BY h.CustID, h.RecNo")
            .arg(mode == 1 ? QStringLiteral(" AND h.Succeed = '1'") : QString()),
        p({{"co", c.company}, {"b", c.bank}, {"f", c.from}, {"t", c.to}})));
}

} // namespace bank_runs_cpp
} // namespace

void registerBankRuns(Registry& r) {
    using namespace bank_runs_cpp;
    r.addReadProcedure(QStringLiteral("BK_Out_Sum"), 10, outSum);
    r.addProcedure(QStringLiteral("BK_SetBanked"), 11, setBanked);
    r.addProcedure(QStringLiteral("BK_ImportFiles"), 10, importFiles);
    r.addProcedure(QStringLiteral("BK_SimulateReturn"), 1, simulateReturn);
    r.addProcedure(QStringLiteral("BK_RemitDATA"), 9, remitData);
    r.addProcedure(QStringLiteral("BK_CancleBanked"), 2, cancelBanked);
    r.addProcedure(QStringLiteral("BK_HistoryDelete"), 1, historyDelete);
    r.addReadProcedure(QStringLiteral("BK_HistoryQuery"), 6, historyQuery);
    r.addReadProcedure(QStringLiteral("BK_HaveData"), 4, haveData);
    r.addReadProcedure(QStringLiteral("BK_SuccedPrintQuery"), 7, succeedPrintQuery);
    r.addReadProcedure(QStringLiteral("BK_SucceedDetails"), 5, succeedDetails);
    r.addReadProcedure(QStringLiteral("BK_NoSuccedQuery"), 5, noSucceedQuery);
    r.addReadProcedure(QStringLiteral("BK_VATDetails"), 5, vatDetails);
}

} // namespace aq::server
