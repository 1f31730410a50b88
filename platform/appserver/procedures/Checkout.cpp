// The cashier's checkout: the charges of a date (and charge-number) range are
// closed into one checkout record (TM_Balances) with its totals, the record
// can be undone while finance has not audited it, and finance audits it.
// Selecting, totalling and closing are one statement set in one transaction,
// so a charge is either in the checkout and closed, or open and not totalled,
// whatever another counter posts at the same moment. The counter's detail
// lists (charges, unsettled bills, VAT invoices) read here too.
// Rules: docs/checkout.md.

#include "platform/appserver/money/CheckoutTotals.h"
#include "platform/appserver/procedures/Checkout.h"
#include "platform/appserver/procedures/Posting.h"
#include "platform/appserver/procedures/ProcHelpers.h"
#include "platform/appserver/procedures/Registry.h"
#include "platform/common/BillKinds.h"

#include <QDateTime>
#include <QRegularExpression>

namespace aq::server {
namespace {
namespace checkout_cpp {

using namespace proc;

[[noreturn]] void badArgs(const QString& message) { throw Error(err::kArgs, message); }

QDate dateArg(const QVariantList& args, int index, const QString& missing) {
    const QVariant v = args.value(index);
    if (v.typeId() == QMetaType::QDate && v.toDate().isValid())
        return v.toDate();
    if (v.typeId() == QMetaType::QDateTime && v.toDateTime().isValid())
        return v.toDateTime().date();
    const QString t = v.toString().trimmed();
    if (t.isEmpty())
        badArgs(missing);
    const QDate d = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        badArgs(QStringLiteral("日期[%1]不正确,请输入yyyy-mm-dd格式的日期!").arg(t.left(20)));
    return d;
}

// A charge number as typed: empty, or up to 16 digits, compared as the
// stored 16 zero-padded digits.
QString chargeIdArg(const QVariantList& args, int index) {
    const QString t = args.value(index).toString().trimmed();
    if (t.isEmpty())
        return t;
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,16}$"));
    if (!digits.match(t).hasMatch())
        badArgs(QStringLiteral("流水号[%1]不正确,流水号只能是16位以内的数字!").arg(t.left(20)));
    const QString id = t.rightJustified(16, u'0');
    if (id == QString(16, u'0'))
        badArgs(QStringLiteral("流水号不能为0!"));
    return id;
}

// What selects a cashier's charges: the cashier (forced to the operator
// without 5011003), company, dates, charge numbers and toll type.
struct Selection {
    QString cashier;
    QString company;
    QDate first, last;
    QString firstId, lastId;
    QString toll;

    /// The charges selected, their columns named through `alias` ("t." by
    /// default, "" for the table itself).
    QString condition(const QString& alias = QStringLiteral("t.")) const {
        QString c = QStringLiteral("%1CompCode = :sc AND %1ChargeUser = :su AND %1ChargeDate >= :sb AND "
                                   "%1ChargeDate < :se");
        if (!firstId.isEmpty())
            c += QStringLiteral(" AND %1ChargeID >= :si");
        if (!lastId.isEmpty())
            c += QStringLiteral(" AND %1ChargeID <= :sj");
        if (!toll.isEmpty())
            c += QStringLiteral(" AND %1TollType = :st");
        return c.arg(alias);
    }
    QVariantMap params() const {
        QVariantMap m = p({{"sc", company}, {"su", cashier}, {"sb", first.startOfDay()}, {"se", last.addDays(1).startOfDay()}});
        if (!firstId.isEmpty())
            m.insert(QStringLiteral("si"), firstId);
        if (!lastId.isEmpty())
            m.insert(QStringLiteral("sj"), lastId);
        if (!toll.isEmpty())
            m.insert(QStringLiteral("st"), toll);
        return m;
    }
};

QString cashierOf(ProcContext& ctx, const QVariant& v) {
    const QString typed = v.toString().trimmed();
    // Without the right to act for other cashiers an operator always works
    // on its own charges, whatever the cashier box held.
    if (typed.isEmpty() || !ctx.hasRight(ctx.operatorCode(), rights::kOtherCollector))
        return ctx.operatorCode();
    if (typed.size() > 20)
        badArgs(QStringLiteral("收费员编号不正确"));
    return typed;
}

// (cashier, first date, last date, company, first number, last number[, toll type])
Selection selectionArgs(ProcContext& ctx, const QVariantList& args, bool withToll) {
    Selection s;
    s.cashier = cashierOf(ctx, args.value(0));
    s.first = dateArg(args, 1, QStringLiteral("请选择起始缴费日期!"));
    s.last = dateArg(args, 2, QStringLiteral("请选择结束缴费日期!"));
    if (s.first > s.last)
        badArgs(QStringLiteral("起始缴费日期不能晚于结束缴费日期!"));
    s.company = argText(args, 3).trimmed();
    if (s.company.isEmpty())
        s.company = ctx.sessionCompany();
    ctx.requireCompany(s.company);
    s.firstId = chargeIdArg(args, 4);
    s.lastId = chargeIdArg(args, 5);
    if (!s.firstId.isEmpty() && !s.lastId.isEmpty() && s.firstId > s.lastId)
        badArgs(QStringLiteral("起始流水号不能大于结束流水号!"));
    if (withToll) {
        s.toll = args.value(6).toString().trimmed();
        if (s.toll.size() > 10)
            badArgs(QStringLiteral("缴费方式不正确"));
    }
    return s;
}

constexpr auto kNothingFound = u"未找到相关缴费记录，请检查输入查询条件!";

QString chargeColumns() {
    return QStringLiteral("t.RecNo, t.ChargeID, t.ChargeDate, t.CustID, t.CustName, t.ChargeUser, t.PaiedTotail, "
                          "t.TollType, t.DealTotail, t.CustAddress, t.sDesc, t.PayKind, t.BillKind, t.LastTotail, "
                          "t.ThisAdv, t.ThisMinus, t.BalanceTotail, t.CashTotail, t.BankTotail, t.PosTotail, "
                          "t.InvCreated, t.CheckRecNo, t.CompCode");
}

// TM_GetCheckQuery(cashier, first date, last date, company, first number,
// last number, toll type): the open charges a checkout would close.
CallResult checkQuery(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(rights::kCheckoutWindow);
    const Selection s = selectionArgs(ctx, args, true);
    CallResult r;
    r.data = ctx.select(QStringLiteral("SELECT %1 FROM TM_Details t WHERE t.InvCreated = 0 AND %2 ORDER BY t.ChargeID")
                            .arg(chargeColumns(), s.condition()),
                        s.params());
    r.returnValue = 0;
    return r;
}

// ---- bill figures of a checkout ----

// Bill kinds as the checkout counts them: water invoices and receipts,
// VAT invoices, administrative (sewage) bills.
constexpr int kWaterInvoice = 0;
constexpr int kWaterReceipt = 1;
constexpr int kAdminBill = 4;

struct BillFigures {
    int first = 0, last = 0, used = 0, canceled = 0, deducted = 0;
    QStringList canceledNos, deductedNos;
};

// Numbers joined with ",", at most 800 characters ("..." when cut).
QString numberList(const QStringList& numbers) {
    QString s = numbers.join(u',');
    if (s.size() > 800)
        s = s.left(797) + QStringLiteral("...");
    return s;
}

// Figures of the bills of the charges under the checkout, as they stand at
// checkout: first and last number, bills used, voided (cancelled) and
// reversed (bills of negation charges), with the voided and reversed numbers.
// Counted by the database per kind (water WR, VAT, administrative PR); only
// the voided and reversed bills are read one by one, for their numbers.
void writeBillFigures(ProcContext& ctx, qint64 recNo) {
    // A numbered bill that was printed or voided, of a kind the sheet counts.
    const QString bills =
        QStringLiteral("SELECT CASE WHEN COALESCE(b.BillType, 0) IN (%1, %2) THEN 'WR' WHEN b.BillType = %3 THEN 'VAT' "
                       "WHEN b.BillType = %4 THEN 'PR' END AS Kind, b.BillNo AS No, "
                       "CASE WHEN COALESCE(b.Canceled, 0) <> 0 THEN 1 ELSE 0 END AS Voided, "
                       "CASE WHEN COALESCE(b.Canceled, 0) = 0 AND COALESCE(t.BillKind, 0) IN (2, 4) THEN 1 ELSE 0 END "
                       "AS Reversed FROM TM_BillDetail b JOIN TM_Details t ON t.ChargeID = b.ChargeID "
                       "WHERE t.CheckRecNo = :k AND b.BillNo > 0 AND (COALESCE(b.Printed, 0) <> 0 OR "
                       "COALESCE(b.Canceled, 0) <> 0)")
            .arg(kWaterInvoice)
            .arg(kWaterReceipt)
            .arg(bills::kVatInvoice)
            .arg(kAdminBill);
    QHash<QString, BillFigures> f;
    for (const QVariantList& r :
         rows(ctx,
              QStringLiteral("SELECT Kind, MIN(No), MAX(No), COUNT(*), SUM(Voided), SUM(Reversed) FROM (%1) x "
                             "WHERE Kind IS NOT NULL GROUP BY Kind")
                  .arg(bills),
              p({{"k", recNo}}))) {
        BillFigures& x = f[r[0].toString().trimmed()];
        x.first = r[1].toInt();
        x.last = r[2].toInt();
        x.canceled = r[4].toInt();
        x.deducted = r[5].toInt();
        x.used = r[3].toInt() - x.canceled - x.deducted;
    }
    if (!f.isEmpty())
        for (const QVariantList& r :
             rows(ctx,
                  QStringLiteral("SELECT Kind, No, Voided FROM (%1) x WHERE Kind IS NOT NULL AND (Voided = 1 OR "
                                 "Reversed = 1) ORDER BY No")
                      .arg(bills),
                  p({{"k", recNo}}))) {
            BillFigures& x = f[r[0].toString().trimmed()];
            (r[2].toInt() != 0 ? x.canceledNos : x.deductedNos) << QString::number(r[1].toInt());
        }
    for (auto it = f.cbegin(); it != f.cend(); ++it) {
        const QString k = it.key();
        const BillFigures& x = it.value();
        ctx.exec(QStringLiteral("UPDATE TM_Balances SET %1NoBegin = :b, %1NoEnd = :e, %1UseCount = :u, %1CanCount = :c, "
                                "%1DeductCount = :d, %1SumCount = :s, %1CancelNo = :cn, %1DeductNo = :dn WHERE RecNo = :k")
                     .arg(k),
                 p({{"b", x.first},
                    {"e", x.last},
                    {"u", x.used},
                    {"c", x.canceled},
                    {"d", x.deducted},
                    {"s", x.used + x.canceled + x.deducted},
                    {"cn", numberList(x.canceledNos)},
                    {"dn", numberList(x.deductedNos)},
                    {"k", recNo}}));
    }
}

CheckoutTotals::Query queryOf(ProcContext& ctx) {
    return [&ctx](const QString& sql, const QVariantMap& params) { return rows(ctx, sql, params); };
}

void logCheckout(ProcContext& ctx, const QString& company, const char* action, const Decimal& amount,
                 const QString& detail) {
    ctx.exec(QStringLiteral("INSERT INTO TM_MoneyLog (LogDate, UserCode, CompCode, CustID, ChargeID, Action, Amount, "
                            "AdvanceBefore, AdvanceAfter, Detail) VALUES (:d, :u, :c, NULL, NULL, :a, :m, 0, 0, :t)"),
             p({{"d", QDateTime::currentDateTime()},
                {"u", ctx.operatorCode()},
                {"c", company},
                {"a", QString::fromLatin1(action)},
                {"m", QVariant::fromValue(amount)},
                {"t", detail.left(1000)}}));
}

// The TM_Balances fields with one row of values (the summary of open
// charges, recorded nowhere).
CallResult summaryRow(ProcContext& ctx, const Selection& s, const CheckoutTotals& totals) {
    CallResult r;
    r.data = ctx.select(QStringLiteral("SELECT * FROM TM_Balances WHERE 1 = 0"));
    Row row;
    for (const FieldDef& f : r.data.fields) {
        const QString n = f.name;
        const auto is = [&](const char* c) { return n.compare(QLatin1String(c), Qt::CaseInsensitive) == 0; };
        if (CheckoutTotals::moneyColumns().contains(n, Qt::CaseInsensitive)) {
            QString key = n;
            for (const QString& c : CheckoutTotals::moneyColumns())
                if (c.compare(n, Qt::CaseInsensitive) == 0)
                    key = c;
            row << QVariant::fromValue(totals.value(key));
        } else if (is("RecNo"))
            row << qlonglong(0);
        else if (is("CheckDate"))
            row << ctx.businessDate().startOfDay();
        else if (is("CheckUser"))
            row << s.cashier;
        else if (is("BeginChargeDate"))
            row << s.first.startOfDay();
        else if (is("EndChargeDate"))
            row << s.last.startOfDay();
        else if (is("BeginChargeID"))
            row << s.firstId;
        else if (is("EndChargeID"))
            row << s.lastId;
        else if (is("SumCheckCount"))
            row << totals.count();
        else if (is("CompCode"))
            row << s.company;
        else if (f.type == FieldType::String || f.type == FieldType::WideString || f.type == FieldType::Memo)
            row << QString();
        else if (f.type == FieldType::DateTime || f.type == FieldType::Date)
            row << QVariant();
        else if (f.type == FieldType::Decimal)
            row << QVariant::fromValue(Decimal());
        else
            row << 0;
    }
    r.data.rows << row;
    r.returnValue = 0;
    return r;
}

// TM_GetBalances(cashier, first date, last date, company, first number, last
// number[, toll type], flag). Flag 0: the summary of the open charges the
// range selects, recorded nowhere. Flag 1: the checkout, in this one
// transaction: a TM_Balances row, the selected open charges closed under it
// (InvCreated = 1, CheckRecNo) by one guarded update, its totals computed over
// exactly the charges closed, their valid bills marked checked. Answers the
// recorded row.
CallResult getBalances(ProcContext& ctx, const QVariantList& args) {
    const bool withToll = args.size() == 8;
    const int flag = argInt(args, withToll ? 7 : 6);
    if (flag != 0 && flag != 1)
        badArgs(QStringLiteral("结账标志只能是0或1"));
    if (flag == 0) {
        if (!ctx.hasRight(ctx.operatorCode(), rights::kCheckoutWindow) &&
            !ctx.hasRight(ctx.operatorCode(), rights::kCheckoutSummary))
            throw Error(err::kAuth, QStringLiteral("当前操作员没有此权限,请与管理员联系!"));
    } else {
        ctx.requireRight(rights::kCheckout);
    }
    const Selection s = selectionArgs(ctx, args, withToll);
    if (flag == 0) {
        const auto totals = CheckoutTotals::load(queryOf(ctx), QStringLiteral("t.InvCreated = 0 AND ") + s.condition(),
                                                 s.params());
        return summaryRow(ctx, s, totals.value(0));
    }

    const QDateTime now(ctx.businessDate(), QTime::currentTime());
    // The new record's key: RETURNING where sessions insert side by side
    // (PostgreSQL); SQLite admits one writer, whose row is the last.
    const bool postgres = ctx.dialect().name().contains(QStringLiteral("postgres"), Qt::CaseInsensitive);
    QSqlQuery inserted = ctx.exec(
        QStringLiteral("INSERT INTO TM_Balances (CheckDate, CheckUser, BeginChargeDate, EndChargeDate, BeginChargeID, "
                       "EndChargeID, CompCode, Audited) VALUES (:d, :u, :b, :e, :bi, :ei, :c, 0)") +
            (postgres ? QStringLiteral(" RETURNING RecNo") : QString()),
        p({{"d", now},
           {"u", s.cashier},
           {"b", s.first.startOfDay()},
           {"e", s.last.startOfDay()},
           {"bi", s.firstId},
           {"ei", s.lastId},
           {"c", s.company}}));
    qint64 recNo = 0;
    if (postgres && inserted.next())
        recNo = inserted.value(0).toLongLong();
    inserted.finish();
    if (!postgres)
        recNo = ctx.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
    if (recNo <= 0)
        throw Error(err::kDb, QStringLiteral("结账记录未能保存"));
    // The close: one guarded update. A charge another session closed or
    // posted after this statement began is left as it is (open charges stay
    // open and outside the totals).
    QVariantMap params = s.params();
    params.insert(QStringLiteral("k"), recNo);
    const QSqlQuery closed = ctx.exec(
        QStringLiteral("UPDATE TM_Details SET InvCreated = 1, CheckRecNo = :k WHERE InvCreated = 0 AND ") +
            s.condition(QString()),
        params);
    if (closed.numRowsAffected() <= 0)
        refuse(QString::fromUtf16(kNothingFound));
    ctx.exec(QStringLiteral("UPDATE TM_BillDetail SET Checked = 1, CheckedDate = :d, CheckedUser = :u "
                            "WHERE COALESCE(Canceled, 0) = 0 AND COALESCE(Checked, 0) = 0 AND ChargeID IN "
                            "(SELECT ChargeID FROM TM_Details WHERE CheckRecNo = :k)"),
             p({{"d", now}, {"u", ctx.operatorCode()}, {"k", recNo}}));

    const CheckoutTotals totals =
        CheckoutTotals::load(queryOf(ctx), QStringLiteral("t.CheckRecNo = :k"), p({{"k", recNo}})).value(recNo);
    QStringList sets;
    QVariantMap values = p({{"k", recNo}, {"n", totals.count()}});
    int i = 0;
    for (const QString& c : CheckoutTotals::moneyColumns()) {
        const QString name = QStringLiteral("m%1").arg(i++);
        sets << QStringLiteral("%1 = :%2").arg(c, name);
        values.insert(name, QVariant::fromValue(totals.value(c)));
    }
    // What the range leaves open (another toll type or number range).
    const auto open = CheckoutTotals::load(
        queryOf(ctx),
        QStringLiteral("t.InvCreated = 0 AND t.CompCode = :sc AND t.ChargeUser = :su AND t.ChargeDate >= :sb AND "
                       "t.ChargeDate < :se"),
        p({{"sc", s.company}, {"su", s.cashier}, {"sb", s.first.startOfDay()}, {"se", s.last.addDays(1).startOfDay()}}))
                          .value(0);
    values.insert(QStringLiteral("oc"), open.count());
    values.insert(QStringLiteral("ot"), QVariant::fromValue(open.value(QStringLiteral("SumTotail"))));
    ctx.exec(QStringLiteral("UPDATE TM_Balances SET %1, SumCheckCount = :n, NoCheckCount = :oc, NoCheckTotail = :ot "
                            "WHERE RecNo = :k")
                 .arg(sets.join(QStringLiteral(", "))),
             values);
    writeBillFigures(ctx, recNo);
    logCheckout(ctx, s.company, "checkout", totals.value(QStringLiteral("SumTotail")),
                QStringLiteral("结账记录[%1],收费员[%2],%3至%4,笔数[%5]")
                    .arg(recNo)
                    .arg(s.cashier, s.first.toString(Qt::ISODate), s.last.toString(Qt::ISODate))
                    .arg(totals.count()));
    CallResult r;
    r.data = ctx.select(QStringLiteral("SELECT * FROM TM_Balances WHERE RecNo = :k"), p({{"k", recNo}}));
    r.returnValue = 0;
    return r;
}

// spTM_BillChecke(charge, date, cashier, flag). The checkout closes its
// charges itself: flag 0 confirms that the charge is closed and changes
// nothing (a charge left open is refused); reopening one charge alone is not
// done (the undo reopens a whole checkout).
CallResult billCheck(ProcContext& ctx, const QVariantList& args) {
    const int flag = argInt(args, 3);
    ctx.requireRight(flag == 0 ? rights::kCheckout : rights::kUndo);
    const QString id = argText(args, 0).trimmed();
    if (flag != 0)
        refuse(QStringLiteral("单笔收费不能反结账,请在结账历史中反结整个结账记录!"));
    const QList<QVariantList> found =
        rows(ctx, QStringLiteral("SELECT InvCreated, CompCode FROM TM_Details WHERE ChargeID = :id"), p({{"id", id}}));
    if (found.isEmpty())
        refuse(QStringLiteral("流水号[%1]不存在!").arg(id.left(20)));
    ctx.requireCompany(found.first().value(1).toString().trimmed());
    if (found.first().value(0).toInt() != 1)
        refuse(QStringLiteral("流水号[%1]未结账,请重新结账!").arg(id));
    return done();
}

// TM_BalancesQuery(company, checkout date, cashier, first number, last
// number[, checkout RecNo]): the charges of a checkout.
CallResult balancesQuery(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(rights::kCheckoutWindow);
    const QString company = argText(args, 0).trimmed();
    ctx.requireCompany(company);
    const QDate day = dateArg(args, 1, QStringLiteral("结账日期不能为空!"));
    const QString cashier = argText(args, 2).trimmed();
    QString sql = QStringLiteral("SELECT %1 FROM TM_Details t JOIN TM_Balances k ON k.RecNo = t.CheckRecNo "
                                 "WHERE k.CompCode = :c AND k.CheckUser = :u AND k.CheckDate >= :d0 AND k.CheckDate < :d1")
                      .arg(chargeColumns());
    QVariantMap params = p({{"c", company}, {"u", cashier}, {"d0", day.startOfDay()}, {"d1", day.addDays(1).startOfDay()}});
    const QString firstId = chargeIdArg(args, 3), lastId = chargeIdArg(args, 4);
    if (!firstId.isEmpty()) {
        sql += QStringLiteral(" AND t.ChargeID >= :i");
        params.insert(QStringLiteral("i"), firstId);
    }
    if (!lastId.isEmpty()) {
        sql += QStringLiteral(" AND t.ChargeID <= :j");
        params.insert(QStringLiteral("j"), lastId);
    }
    if (args.size() > 5 && !args[5].toString().trimmed().isEmpty()) {
        sql += QStringLiteral(" AND k.RecNo = :k");
        params.insert(QStringLiteral("k"), qlonglong(argInt(args, 5)));
    }
    CallResult r;
    r.data = ctx.select(sql + QStringLiteral(" ORDER BY t.ChargeID"), params);
    r.returnValue = 0;
    return r;
}

// TM_BalancesDelete(RecNo): the undo, one transaction: the checkout row
// locked; refused when audited, when another cashier's without 5011003, and
// when its charges lie in a closed period; its charges and their bills
// reopened and the row deleted. A checkout that no longer exists was undone
// already: nothing changes. Answers the number of charges reopened.
CallResult undoCheckout(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(rights::kUndo);
    const qint64 recNo = argInt(args, 0);
    const QList<QVariantList> found =
        rows(ctx,
             QStringLiteral("SELECT CheckUser, CompCode, Audited, SumTotail FROM TM_Balances WHERE RecNo = :k") +
                 ctx.dialect().lockSql(Dialect::Lock::Update),
             p({{"k", recNo}}));
    CallResult r;
    r.returnValue = 0;
    if (found.isEmpty())
        return r; // undone before
    const QString cashier = found.first().value(0).toString().trimmed();
    const QString company = found.first().value(1).toString().trimmed();
    ctx.requireCompany(company);
    if (found.first().value(2).toInt() != 0)
        refuse(QStringLiteral("该结账记录财务已审核,不能反结账!"));
    if (!sameCode(cashier, ctx.operatorCode()) && !ctx.hasRight(ctx.operatorCode(), rights::kOtherCollector))
        throw Error(err::kAuth, QStringLiteral("每个收费员只能反结自已的。"));
    if (ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM TM_Details WHERE CheckRecNo = :k AND YearMonth <> 0"),
                   p({{"k", recNo}}))
            .toInt() > 0)
        refuse(QStringLiteral("该结账记录的收费已月结,不能反结账!"));
    ctx.exec(QStringLiteral("UPDATE TM_BillDetail SET Checked = 0, CheckedDate = NULL, CheckedUser = NULL "
                            "WHERE Checked = 1 AND ChargeID IN (SELECT ChargeID FROM TM_Details WHERE CheckRecNo = :k)"),
             p({{"k", recNo}}));
    const QSqlQuery reopened =
        ctx.exec(QStringLiteral("UPDATE TM_Details SET InvCreated = 0, CheckRecNo = NULL WHERE CheckRecNo = :k"),
                 p({{"k", recNo}}));
    const int count = reopened.numRowsAffected();
    ctx.exec(QStringLiteral("DELETE FROM TM_Balances WHERE RecNo = :k"), p({{"k", recNo}}));
    const QVariant sum = Dialect::fromDb(found.first().value(3), FieldType::Decimal);
    logCheckout(ctx, company, "uncheckout", sum.isValid() ? sum.value<Decimal>() : Decimal(),
                QStringLiteral("反结账记录[%1],收费员[%2],笔数[%3]").arg(recNo).arg(cashier).arg(count));
    r.returnValue = count;
    return r;
}

// spTM_Balances(RecNo, operator, date, flag): finance audits (1) or unaudits
// (0) a checkout. The auditor and date are the session's.
CallResult auditCheckout(ProcContext& ctx, const QVariantList& args) {
    const qint64 recNo = argInt(args, 0);
    const int flag = argInt(args, 3);
    if (flag != 0 && flag != 1)
        badArgs(QStringLiteral("审核标志只能是0或1"));
    ctx.requireRight(flag == 1 ? rights::kAudit : rights::kUnaudit);
    const QVariant company = ctx.scalar(QStringLiteral("SELECT CompCode FROM TM_Balances WHERE RecNo = :k"), p({{"k", recNo}}));
    if (!company.isValid())
        refuse(QStringLiteral("结账记录[%1]不存在!").arg(recNo));
    ctx.requireCompany(company.toString().trimmed());
    const QSqlQuery q =
        flag == 1 ? ctx.exec(QStringLiteral("UPDATE TM_Balances SET Audited = 1, AuditDate = :d, AuditUser = :u "
                                             "WHERE RecNo = :k AND Audited = 0"),
                             p({{"d", ctx.businessDate().startOfDay()}, {"u", ctx.operatorCode()}, {"k", recNo}}))
                  : ctx.exec(QStringLiteral("UPDATE TM_Balances SET Audited = 0, AuditDate = NULL, AuditUser = NULL "
                                            "WHERE RecNo = :k AND Audited = 1"),
                             p({{"k", recNo}}));
    if (q.numRowsAffected() != 1 &&
        !ctx.scalar(QStringLiteral("SELECT RecNo FROM TM_Balances WHERE RecNo = :k"), p({{"k", recNo}})).isValid())
        refuse(QStringLiteral("结账记录[%1]不存在!").arg(recNo)); // undone meanwhile
    if (q.numRowsAffected() != 1)
        refuse(flag == 1 ? QStringLiteral("结账记录[%1]已审核!").arg(recNo)
                         : QStringLiteral("结账记录[%1]未审核,不能反审!").arg(recNo));
    return done();
}

// TM_BalancesList(company, year, month, day[, RecNo]): the checkout records
// of a month (day 0) or of one day; year 0: the company's unaudited records;
// a RecNo: that record.
// Without 5013003 an operator sees its own records only.
CallResult balancesList(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(rights::kCheckoutWindow);
    const QString company = argText(args, 0).trimmed();
    ctx.requireCompany(company);
    const int year = argInt(args, 1), month = argInt(args, 2), day = argInt(args, 3);
    QString sql = QStringLiteral("SELECT * FROM TM_Balances WHERE CompCode = :c");
    QVariantMap params = p({{"c", company}});
    if (args.size() > 4 && argInt(args, 4) > 0) {
        sql += QStringLiteral(" AND RecNo = :k");
        params.insert(QStringLiteral("k"), qlonglong(argInt(args, 4)));
    } else if (year == 0) {
        sql += QStringLiteral(" AND Audited = 0");
    } else {
        const QDate first = day > 0 ? QDate(year, month, day) : QDate(year, month, 1);
        if (!first.isValid())
            badArgs(QStringLiteral("日期不正确"));
        const QDate end = day > 0 ? first.addDays(1) : first.addMonths(1);
        sql += QStringLiteral(" AND CheckDate >= :b AND CheckDate < :e");
        params.insert(QStringLiteral("b"), first.startOfDay());
        params.insert(QStringLiteral("e"), end.startOfDay());
    }
    if (!ctx.hasRight(ctx.operatorCode(), rights::kAudit)) {
        sql += QStringLiteral(" AND CheckUser = :u");
        params.insert(QStringLiteral("u"), ctx.operatorCode());
    }
    CallResult r;
    r.data = ctx.select(sql + QStringLiteral(" ORDER BY RecNo"), params);
    r.returnValue = 0;
    return r;
}

// ---- detail lists ----

// (first date, last date, cashier, customer): a branch company's operator
// sees only its own charges and bills unless `anyCashier`.
struct ListArgs {
    QDate first, last;
    QString cashier, customer;
};

// `vatList`: the VAT invoice list, where the VAT clerk (5017) enters the
// numbers of every cashier's hand-written invoices.
ListArgs listArgs(ProcContext& ctx, const QVariantList& args, bool vatList) {
    ListArgs a;
    a.first = dateArg(args, 0, QStringLiteral("请选择起始缴费日期!"));
    a.last = dateArg(args, 1, QStringLiteral("请选择结束缴费日期!"));
    if (a.first > a.last)
        badArgs(QStringLiteral("起始缴费日期不能晚于结束缴费日期!"));
    a.cashier = argText(args, 2).trimmed();
    // Another cashier's charges and bills are read only with the right to act
    // for other cashiers (the VAT list: also with the VAT numbers' right);
    // otherwise, whatever cashier is named, the operator's own.
    const bool others = ctx.hasRight(ctx.operatorCode(), rights::kOtherCollector) ||
                        (vatList && ctx.hasRight(ctx.operatorCode(), rights::kVatNumbers));
    if (a.cashier.isEmpty() || !others)
        a.cashier = ctx.operatorCode();
    a.customer = argText(args, 3).trimmed();
    return a;
}

QVariantMap listParams(ProcContext& ctx, const ListArgs& a) {
    QVariantMap m = p({{"c", ctx.sessionCompany()},
                       {"u", a.cashier},
                       {"b", a.first.startOfDay()},
                       {"e", a.last.addDays(1).startOfDay()}});
    if (!a.customer.isEmpty())
        m.insert(QStringLiteral("cust"), a.customer);
    return m;
}

CallResult listResult(ProcContext& ctx, const QString& sql, const QVariantMap& params) {
    CallResult r;
    r.data = ctx.select(sql, params);
    r.returnValue = 0;
    return r;
}

int listRight(ProcContext& ctx) {
    // The counter (5010) and the checkout history (5013) open these lists.
    if (ctx.hasRight(ctx.operatorCode(), rights::kCounter))
        return rights::kCounter;
    return rights::kCheckoutWindow;
}

// TM_WRDetails(first date, last date, cashier, customer): one row per water
// row collected by the cashier's charges in the range.
CallResult waterDetails(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(listRight(ctx));
    const ListArgs a = listArgs(ctx, args, false);
    QString sql = QStringLiteral(
        "SELECT r.RecNo, t.ChargeID, t.ChargeUser, t.ChargeDate AS Chargedate, r.Charged, r.YearMonth, r.MeterNo, "
        "r.CustID, r.FullName, r.Address, r.Phone, r.AreaBook, r.Recorder, r.CaliberCode, r.LastTon, r.ThisTon, "
        "r.MinusLastTon, r.MinusThisTon, r.LastDate, r.ThisDate, r.RecordTon, r.AddTon, r.DerateTon, r.CountTon, "
        "r.REState, r.ForfeitTon, r.WRCode, r.WRCode AS WRName, r.WRTon, r.WRPrice, r.WRTotail, r.WRLFTotail, r.PRCode, "
        "r.PRCode AS PRName, r.PRTon, r.PRPrice, r.PRTotail, r.PRLFTotail, r.ARTon1, r.ARTon2, r.ARTon3, r.ARTon4, "
        "r.ARQty5, r.ARQty6, r.ARQty7, r.ARQty8, r.ARQty9, r.ARQty10, r.ARPrice1, r.ARPrice2, r.ARPrice3, r.ARPrice4, "
        "r.ARPrice5, r.ARPrice6, r.ARPrice7, r.ARPrice8, r.ARPrice9, r.ARPrice10, r.ARTotail1, r.ARTotail2, "
        "r.ARTotail3, r.ARTotail4, r.ARTotail5, r.ARTotail6, r.ARTotail7, r.ARTotail8, r.ARTotail9, r.ARTotail10, "
        "r.ForfeitTotail, r.DerateTotail, r.SumTotail FROM TM_Details t JOIN TM_ChargeRows l ON l.ChargeID = t.ChargeID "
        "AND l.RowKind = 'W' JOIN RE_DATA r ON r.RecNo = l.RecNo WHERE t.CompCode = :c AND t.ChargeUser = :u AND "
        "t.ChargeDate >= :b AND t.ChargeDate < :e");
    if (!a.customer.isEmpty())
        sql += QStringLiteral(" AND t.CustID = :cust");
    return listResult(ctx, sql + QStringLiteral(" ORDER BY t.ChargeID, r.RecNo"), listParams(ctx, a));
}

// TM_WSDetails(first date, last date, cashier, customer): the sanitation rows.
CallResult sanitationDetails(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(listRight(ctx));
    const ListArgs a = listArgs(ctx, args, false);
    QString sql = QStringLiteral(
        "SELECT w.RecNo, t.ChargeID, t.ChargeUser, t.ChargeDate, w.YearMonth, w.MeterNo, w.CustID, f.FullName, "
        "f.Address, f.Phone, f.AreaBook, w.WSTon1, w.WSPrice1, w.WSTotail1, w.WSPrice2, w.WSTotail AS SumTotail "
        "FROM TM_Details t JOIN TM_ChargeRows l ON l.ChargeID = t.ChargeID AND l.RowKind = 'S' "
        "JOIN CH_WSTotail w ON w.RecNo = l.RecNo LEFT JOIN CM_Files f ON f.CustID = w.CustID "
        "WHERE t.CompCode = :c AND t.ChargeUser = :u AND t.ChargeDate >= :b AND t.ChargeDate < :e");
    if (!a.customer.isEmpty())
        sql += QStringLiteral(" AND t.CustID = :cust");
    return listResult(ctx, sql + QStringLiteral(" ORDER BY t.ChargeID, w.RecNo"), listParams(ctx, a));
}

QString billListSql(const QString& columns, const QString& types, bool unsettledOnly, bool withCustomer) {
    QString sql = QStringLiteral("SELECT %1 FROM TM_BillDetail b WHERE b.CompCode = :c AND b.ChargeUser = :u AND "
                                 "b.ChargeDate >= :b AND b.ChargeDate < :e AND b.BillType IN (%2)")
                      .arg(columns, types);
    if (unsettledOnly)
        sql += QStringLiteral(" AND COALESCE(b.Checked, 0) = 0");
    if (withCustomer)
        sql += QStringLiteral(" AND b.CustID = :cust");
    return sql + QStringLiteral(" ORDER BY b.ChargeID, b.RecNo");
}

QString commonBillColumns() {
    return QStringLiteral("b.Canceled AS \"作废\", b.BillNo AS \"发票编号\", b.ChargeID AS \"收费流水号\", "
                          "b.ChargeDate AS \"收费日期\", b.ChargeUser AS \"收费人\", b.PrintDate AS \"打印日期\", "
                          "b.PrintUser AS \"打印人\", b.CustID AS \"用户编号\", b.CustName AS \"用户名称\", "
                          "b.CustAddress AS \"用户地址\"");
}

// TM_WRInvDetails(first date, last date, cashier, customer): the water
// invoices and receipts not yet checked out.
CallResult waterInvoices(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(listRight(ctx));
    const ListArgs a = listArgs(ctx, args, false);
    const QString cols = commonBillColumns() +
                         QStringLiteral(", b.String0 AS \"水表编号\", b.String1 AS \"所属年月\", b.WRCode AS \"用水性质\", "
                                        "b.String2 AS \"水表口径\", b.String3 AS \"银行账号\", b.String4 AS \"用水时段\", "
                                        "b.String5 AS \"用水天数\", b.String6 AS \"用水人数\", b.String7 AS \"上期行度\", "
                                        "b.String9 AS \"本期行度\", b.WRTon AS \"实用度数\", b.WRPrice AS \"水费单价\", "
                                        "b.WRTotail AS \"水费金额\", b.Totail1 AS \"水费滞纳金\", b.Totail2 AS \"累计欠费\", "
                                        "b.WRTotail1 AS \"第一阶梯水费\", b.WRTotail2 AS \"第二阶梯水费\", "
                                        "b.WRTotail3 AS \"第三阶梯水费\", b.Totail3 AS \"罚款金额\", "
                                        "b.WRTon4 AS \"附加费水量\", b.WRPrice4 AS \"附加费单价\", "
                                        "b.WRTotail4 AS \"附加费金额\", b.ATotail9 AS \"本期预存\", "
                                        "b.SumTotail AS \"合计金额\"");
    const QString types = QStringLiteral("%1, %2").arg(kWaterInvoice).arg(kWaterReceipt);
    return listResult(ctx, billListSql(cols, types, true, !a.customer.isEmpty()), listParams(ctx, a));
}

// TM_PRInvDetails(first date, last date, cashier, customer): the
// administrative (sewage) bills not yet checked out.
CallResult adminInvoices(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(listRight(ctx));
    const ListArgs a = listArgs(ctx, args, false);
    const QString cols = commonBillColumns() +
                         QStringLiteral(", b.String0 AS \"水表编号\", b.String1 AS \"所属年月\", b.PRCode AS \"污水性质\", "
                                        "b.String2 AS \"单位\", b.String3 AS \"付款方式\", b.String4 AS \"金额大写\", "
                                        "b.String7 AS \"上期行度\", b.String9 AS \"本期行度\", b.PRTon AS \"实用度数\", "
                                        "b.PRPrice AS \"污水单价\", b.PRTotail AS \"污水金额\", "
                                        "b.Totail4 AS \"污水滞纳金\", b.Totail5 AS \"污水累计欠费\", "
                                        "b.Totail6 AS \"环卫费\", b.SumTotail AS \"合计金额\"");
    return listResult(ctx, billListSql(cols, QString::number(kAdminBill), true, !a.customer.isEmpty()),
                      listParams(ctx, a));
}

// TM_VATInvDetails(first date, last date, cashier, customer): the VAT
// invoice rows, numbered or not; the cashier may be chosen.
CallResult vatInvoices(ProcContext& ctx, const QVariantList& args) {
    if (!ctx.hasRight(ctx.operatorCode(), rights::kVatNumbers))
        ctx.requireRight(listRight(ctx));
    const ListArgs a = listArgs(ctx, args, true);
    QString cols = QStringLiteral("b.RecNo, ") + commonBillColumns() +
                   QStringLiteral(", b.String1 AS \"所属年月\", b.String2 AS \"单位\", b.String5 AS \"增值税号\", "
                                  "b.String0 AS \"水表编号\", b.WRCode AS \"用水性质\", b.String3 AS \"付款方式\", "
                                  "b.String4 AS \"金额大写\", b.SumTotail AS \"合计金额\"");
    static const char* const nth[] = {"一", "二", "三"};
    static const char* const suffix[] = {"1", "2", "3"};
    QStringList water, sewage, extra;
    for (int i = 0; i < 3; ++i) {
        const QString n = QString::fromUtf8(nth[i]);
        const QString s = QString::fromLatin1(suffix[i]);
        water << QStringLiteral("b.WRCode%1 AS \"水价类型%2\", b.WRRatio%1 AS \"水价比率%2\", b.WRTon%1 AS \"水量%2\", "
                                "b.WRPrice%1 AS \"水价%2\", b.WRTotail%1 AS \"水费金额%2\"")
                     .arg(s, n);
        sewage << QStringLiteral("b.PRCode%1 AS \"污水类型%2\", b.PRRatio%1 AS \"污水比率%2\", b.PRTon%1 AS \"污水量%2\", "
                                 "b.PRPrice%1 AS \"污水价%2\", b.PRTotail%1 AS \"污水金额%2\"")
                      .arg(s, n);
        // The extra charges of a VAT bill: parts 4 and 5 of water, part 5 of sewage.
        static const char* const prefix[] = {"WR", "WR", "PR"};
        static const char* const part[] = {"4", "5", "5"};
        const auto c = [&](const char* what) {
            return QString::fromLatin1(prefix[i]) + QString::fromLatin1(what) + QString::fromLatin1(part[i]);
        };
        extra << QStringLiteral("b.%1 AS \"附加费单价%5\", b.%2 AS \"附加费比率%5\", b.%3 AS \"附加费水量%5\", "
                                "b.%4 AS \"附加费金额%5\"")
                     .arg(c("Price"), c("Ratio"), c("Ton"), c("Totail"), n);
    }
    cols += QStringLiteral(", ") + water.join(QStringLiteral(", ")) + QStringLiteral(", b.WRTotail AS \"水费合计\", ") +
            sewage.join(QStringLiteral(", ")) + QStringLiteral(", b.PRTotail AS \"污水费合计\", ") +
            extra.join(QStringLiteral(", ")) + QStringLiteral(", b.Totail0 AS \"附加费合计\"");
    return listResult(ctx, billListSql(cols, QString::number(bills::kVatInvoice), false, !a.customer.isEmpty()),
                      listParams(ctx, a));
}

} // namespace checkout_cpp
} // namespace

void registerCheckout(Registry& r) {
    using namespace checkout_cpp;
    r.addReadProcedure(QStringLiteral("TM_GetCheckQuery"), 7, checkQuery);
    for (int n : {7, 8})
        r.addProcedure(QStringLiteral("TM_GetBalances"), n, getBalances);
    r.addProcedure(QStringLiteral("spTM_BillChecke"), 4, billCheck);
    for (int n : {5, 6})
        r.addReadProcedure(QStringLiteral("TM_BalancesQuery"), n, balancesQuery);
    r.addProcedure(QStringLiteral("TM_BalancesDelete"), 1, undoCheckout);
    r.addProcedure(QStringLiteral("spTM_Balances"), 4, auditCheckout);
    for (int n : {4, 5})
        r.addReadProcedure(QStringLiteral("TM_BalancesList"), n, balancesList);
    r.addReadProcedure(QStringLiteral("TM_WRDetails"), 4, waterDetails);
    r.addReadProcedure(QStringLiteral("TM_WSDetails"), 4, sanitationDetails);
    r.addReadProcedure(QStringLiteral("TM_WRInvDetails"), 4, waterInvoices);
    r.addReadProcedure(QStringLiteral("TM_PRInvDetails"), 4, adminInvoices);
    r.addReadProcedure(QStringLiteral("TM_VATInvDetails"), 4, vatInvoices);
}

} // namespace aq::server
