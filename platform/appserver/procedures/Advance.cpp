// Advance-payment accounts and other charges at the counter:
//
//   spAD_Requisition(RecNo, operator, date, 1|0)  application: pay kind to "005"
//   spAD_Cancel(RecNo, operator, date, 1|0)       cancellation: pay kind off "005"
//   TM_IsLastOne(customer, RecNo)                 the charge is the customer's last
//   OA_GetLastAdvance(customer)                   the customer's advance balance
//   OA_GetLastAdvances(customers ";"-joined)      the balances of a batch page (read)
//   AD_HistoryQuery(yyyymm, day, cashier, cust)   non-counter charges (read)
//   AD_SumTotail(company, yyyymm, reader, book)   arrears of advance customers (read)
//   TM_OtherRemit(customer, rows, paid, pay kind, cash, bill mode, remark[, request id])
//                                                 other charges collected, kind-7 bills
//
// An application moves no money at its audit: only the customer's pay kind
// changes. A cancellation's audit also pays the advance balance back (a
// pay-out posting, the amount kept as the cancellation's Untread), so that
// the account can reach 0 and close; its unaudit is refused once money was
// paid back. The operator and date arguments are not used: the session's
// are. Rules: docs/advance.md.
#include "platform/appserver/procedures/Posting.h"
#include "platform/appserver/procedures/ProcHelpers.h"
#include "platform/money/Exact.h"

#include <QDateTime>
#include <QMap>

namespace aq::server {
namespace {
namespace advance_cpp {

using namespace proc;

constexpr auto kAdvanceToll = "005";
constexpr auto kCounterToll = "001";
/// The other-charges bill (其它收费票据), numbered from the other-bill counter.
constexpr int kOtherBill = 7;

QString customerArg(const QVariantList& args, int index) {
    const QString c = argText(args, index).trimmed();
    if (c.isEmpty() || c.size() > 18)
        throw Error(err::kArgs, QStringLiteral("用户编号无效"));
    return c;
}

struct DocKind {
    int code;          ///< the list's function code
    const char* table;
    const char* name;  ///< the window's caption, in refusals
    bool application;  ///< true: onto "005"; false: off it
};

constexpr DocKind kRequisition{5301, "AD_Requisition", "预收业务申请", true};
constexpr DocKind kCancel{5302, "AD_Cancel", "预收业务取消", false};

// The cancellation's pay-out: the customer's whole advance balance, when it
// is a credit, through the one posting routine (due 0, paid minus the
// balance); the amount is the cancellation's Untread. A debt stays for the
// counter to collect.
void payBack(ProcContext& ctx, int recNo, const QString& cust, int right) {
    const Decimal balance =
        storedMoney(ctx.scalar(QStringLiteral("SELECT Advance FROM CM_Files WHERE CustID = :c"), p({{"c", cust}})));
    if (balance <= Decimal(0))
        return;
    PostingRequest r;
    r.custId = cust;
    r.paid = Decimal(0) - balance;
    r.payout = true;
    r.right = right;
    r.tollType = QString::fromLatin1(kAdvanceToll);
    r.desc = QStringLiteral("预收业务取消[%1]退还预存款").arg(recNo);
    Posting(ctx).post(r);
    ctx.exec(QStringLiteral("UPDATE AD_Cancel SET Untread = :u WHERE RecNo = :r"), p({{"u", dec(balance)}, {"r", recNo}}));
}

// One application or cancellation audited (1) or unaudited (0), in one
// transaction: flag, right, document, its company (the session's own),
// the open period, the customer (FOR UPDATE), the state again, the
// customer's pay kind, then the guarded writes.
CallResult auditDocument(ProcContext& ctx, const DocKind& kind, const QVariantList& args) {
    const int recNo = argInt(args, 0);
    const int flag = argInt(args, 3);
    if (flag != 0 && flag != 1)
        throw Error(err::kArgs, QStringLiteral("审核标志只能是 1 或 0"));
    const bool audit = flag == 1;
    ctx.requireRight(kind.code * 1000 + (audit ? 4 : 5));
    const QString table = QString::fromLatin1(kind.table);
    const QString name = QString::fromUtf8(kind.name);
    const auto doc = rows(ctx,
                          QStringLiteral("SELECT CustID, CompCode, OldPayKind, %1 FROM %2 WHERE RecNo = :r")
                              .arg(kind.application ? QStringLiteral("0") : QStringLiteral("Untread"), table),
                          p({{"r", recNo}}));
    if (doc.isEmpty())
        refuse(QStringLiteral("%1[%2]不存在,请刷新后重试!").arg(name).arg(recNo));
    const QString cust = doc.first().value(0).toString().trimmed();
    const QString company = doc.first().value(1).toString().trimmed();
    const QString oldPayKind = doc.first().value(2).toString().trimmed();
    const Decimal paidBack = storedMoney(doc.first().value(3));
    if (!sameCode(company, ctx.sessionCompany()))
        throw Error(err::kAuth, QStringLiteral("%1[%2]不是本公司的,您没有权限操作!").arg(name).arg(recNo));
    ctx.requireCompany(company);

    const QString day = ctx.businessDate().toString(Qt::ISODate);
    const auto period = rows(ctx,
                             QStringLiteral("SELECT IsStart, IsCheck FROM SY_MonthCheck WHERE CompCode = :co "
                                            "AND date_text(BeginDate) <= :d AND date_text(EndDate) >= :d") +
                                 ctx.dialect().lockSql(Dialect::Lock::Share),
                             p({{"co", company}, {"d", day}}));
    if (period.isEmpty() || period.first().value(0).toInt() != 1 || period.first().value(1).toInt() != 0)
        refuse(QStringLiteral("营业日期[%1]不在公司[%2]已开始且未月结的期间内,不能审核或反审!").arg(day, company));

    const auto customer = rows(ctx,
                               QStringLiteral("SELECT PayKind, CompCode, Enabled FROM CM_Files WHERE CustID = :c") +
                                   ctx.dialect().lockSql(Dialect::Lock::Update),
                               p({{"c", cust}}));
    if (customer.isEmpty())
        refuse(QStringLiteral("未找到编号为：%1的用户资料，请核对后重新输入!").arg(cust));
    const QString payKind = customer.first().value(0).toString().trimmed();
    // The customer must be of the document's company: a document names
    // only its own company's customers.
    if (!sameCode(customer.first().value(1).toString(), company))
        throw Error(err::kAuth, QStringLiteral("用户编号为：%1的用户不是本公司的，您没有权限编辑,请核对后重新输入!").arg(cust));

    const bool audited =
        ctx.scalar(QStringLiteral("SELECT Audited FROM %1 WHERE RecNo = :r").arg(table), p({{"r", recNo}})).toInt() != 0;
    if (audit && audited)
        refuse(QStringLiteral("%1[%2]已经审核,不能再审核!").arg(name).arg(recNo));
    if (!audit && !audited)
        refuse(QStringLiteral("%1[%2]尚未审核,不能反审!").arg(name).arg(recNo));

    const QString advance = QString::fromLatin1(kAdvanceToll);
    QString newPayKind;
    if (audit) {
        if (customer.first().value(2).toInt() != 0)
            refuse(QStringLiteral("用户编号为：%1的用户已销户,不能办理!").arg(cust));
        if (kind.application && payKind == advance)
            refuse(QStringLiteral("用户编号为：%1的用户目前已经是预付款业务,请核对后重新输入!").arg(cust));
        if (!kind.application && payKind != advance)
            refuse(QStringLiteral("用户编号为：%1的用户目前不是预付款业务,不能取消!").arg(cust));
        // A cancellation leaves advance payment for the counter.
        newPayKind = kind.application ? advance : QString::fromLatin1(kCounterToll);
    } else {
        // The unaudit puts the pay kind back only while it is still what the
        // audit set (a later document changed it otherwise).
        const QString set = kind.application ? advance : QString::fromLatin1(kCounterToll);
        if (payKind != set)
            refuse(QStringLiteral("用户编号为：%1的用户付款方式审核后已被修改,不能反审!").arg(cust));
        // Money paid back stays paid back: the customer comes back through a
        // new application and deposit.
        if (!paidBack.isZero())
            refuse(QStringLiteral("%1[%2]已退还预存款%3元,不能反审,请重新办理预收业务申请!")
                       .arg(name)
                       .arg(recNo)
                       .arg(paidBack.toString(2)));
        newPayKind = oldPayKind.isEmpty() ? (kind.application ? QString::fromLatin1(kCounterToll) : advance) : oldPayKind;
    }

    QSqlQuery moved = ctx.exec(QStringLiteral("UPDATE CM_Files SET PayKind = :n, UpdateTime = :t, UpdateUser = :u "
                                              "WHERE CustID = :c AND COALESCE(PayKind, '') = :o"),
                               p({{"n", newPayKind},
                                  {"t", QDateTime::currentDateTime()},
                                  {"u", ctx.operatorCode()},
                                  {"c", cust},
                                  {"o", payKind}}));
    if (moved.numRowsAffected() != 1)
        refuse(QStringLiteral("用户编号为：%1的用户付款方式已被其他操作改变,请重新查询").arg(cust));
    QSqlQuery flipped = ctx.exec(
        QStringLiteral("UPDATE %1 SET Audited = :a, AuditDate = :d, AuditUser = :u, OldPayKind = :k "
                       "WHERE RecNo = :r AND Audited = :was")
            .arg(table),
        p({{"a", audit ? 1 : 0},
           {"d", audit ? QVariant(ctx.businessDate().startOfDay()) : QVariant(QMetaType(QMetaType::QDateTime))},
           {"u", audit ? QVariant(ctx.operatorCode()) : QVariant(QMetaType(QMetaType::QString))},
           {"k", audit ? QVariant(payKind) : QVariant(QMetaType(QMetaType::QString))},
           {"r", recNo},
           {"was", audit ? 0 : 1}}));
    if (flipped.numRowsAffected() != 1)
        refuse(QStringLiteral("%1[%2]已被其他操作改变,请刷新后重试!").arg(name).arg(recNo));
    if (audit && !kind.application)
        payBack(ctx, recNo, cust, kind.code * 1000 + 4);
    ctx.exec(QStringLiteral("INSERT INTO TM_MoneyLog (LogDate, UserCode, CompCode, CustID, Action, Amount, Detail) "
                            "VALUES (:d, :u, :co, :c, :a, 0, :t)"),
             p({{"d", QDateTime::currentDateTime()},
                {"u", ctx.operatorCode()},
                {"co", company},
                {"c", cust},
                {"a", QString::fromLatin1(kind.table).left(20)},
                {"t", QStringLiteral("%1 %2 pay kind %3 -> %4").arg(audit ? "audit" : "unaudit").arg(recNo).arg(payKind, newPayKind)}}));
    return done();
}

CallResult requisition(ProcContext& ctx, const QVariantList& a) { return auditDocument(ctx, kRequisition, a); }
CallResult cancellation(ProcContext& ctx, const QVariantList& a) { return auditDocument(ctx, kCancel, a); }

// The customer's company, checked against the session.
void requireCustomer(ProcContext& ctx, const QString& cust) {
    const auto found = rows(ctx, QStringLiteral("SELECT CompCode FROM CM_Files WHERE CustID = :c"), p({{"c", cust}}));
    if (found.isEmpty())
        refuse(QStringLiteral("未找到编号为：%1的用户资料，请核对后重新输入!").arg(cust));
    ctx.requireCompany(found.first().value(0).toString().trimmed());
}

QVariant isLastOne(ProcContext& ctx, const QVariantList& a) {
    const QString cust = customerArg(a, 0);
    requireCustomer(ctx, cust);
    const QVariant last =
        ctx.scalar(QStringLiteral("SELECT MAX(RecNo) FROM TM_Details WHERE CustID = :c"), p({{"c", cust}}));
    return last.isValid() && !last.isNull() && last.toLongLong() == qint64(argInt(a, 1));
}

QVariant lastAdvance(ProcContext& ctx, const QVariantList& a) {
    const QString cust = customerArg(a, 0);
    requireCustomer(ctx, cust);
    return dec(storedMoney(ctx.scalar(QStringLiteral("SELECT Advance FROM CM_Files WHERE CustID = :c"), p({{"c", cust}}))));
}

// The advance balances of a batch-charge page's customers at once: rows
// CustID, Advance of those found in the session's companies (the others are
// left out; their postings check the balance themselves).
constexpr int kMaxAdvanceCustomers = 5000;
CallResult lastAdvances(ProcContext& ctx, const QVariantList& a) {
    const QString text = argText(a, 0);
    if (text.size() > 20 * kMaxAdvanceCustomers)
        throw Error(err::kArgs, QStringLiteral("用户编号列表过长"));
    const QStringList custs = text.split(u';', Qt::SkipEmptyParts);
    if (custs.size() > kMaxAdvanceCustomers)
        throw Error(err::kArgs, QStringLiteral("一次最多查询%1个用户").arg(kMaxAdvanceCustomers));
    CallResult out;
    out.data.fields = {FieldDef{QStringLiteral("CustID"), FieldType::String, 18},
                       FieldDef{QStringLiteral("Advance"), FieldType::Decimal}};
    // In chunks of bound values: no database takes an unbounded list.
    constexpr int kChunk = 200;
    for (qsizetype from = 0; from < custs.size(); from += kChunk) {
        QStringList names;
        QVariantMap values;
        for (qsizetype i = from; i < std::min(custs.size(), from + kChunk); ++i) {
            const QString cust = customerArg(QVariantList{custs[i]}, 0);
            names << QStringLiteral(":c%1").arg(i - from);
            values.insert(QStringLiteral("c%1").arg(i - from), cust);
        }
        const auto found = rows(ctx,
                                QStringLiteral("SELECT CustID, CompCode, Advance FROM CM_Files WHERE CustID IN (%1)")
                                    .arg(names.join(u',')),
                                values);
        for (const QVariantList& r : found)
            if (ctx.companyAllowed(r.value(1).toString().trimmed()))
                out.data.rows << Row{r.value(0).toString().trimmed(), dec(storedMoney(r.value(2)))};
    }
    return out;
}

// The history of non-counter charges: month as a bound date range, the day
// as a bound day range, the cashier equal, the customer number containing
// the text; charges of the session's companies only.
CallResult historyQuery(ProcContext& ctx, const QVariantList& a) {
    ctx.requireRight(5311);
    const int yearMonth = argInt(a, 0);
    const QString dayText = argText(a, 1).trimmed();
    const QString cashier = argText(a, 2).trimmed();
    const QString cust = argText(a, 3).trimmed();
    if (cust.size() > 18 || cashier.size() > 20)
        throw Error(err::kArgs, QStringLiteral("查询条件过长"));
    QString sql = QStringLiteral("SELECT * FROM TM_Details WHERE TollType <> '001'");
    QVariantMap v;
    if (yearMonth != 0) {
        const QDate first(yearMonth / 100, yearMonth % 100, 1);
        if (!first.isValid())
            throw Error(err::kArgs, QStringLiteral("所属年月无效: %1").arg(yearMonth));
        sql += QStringLiteral(" AND ChargeDate >= :m0 AND ChargeDate < :m1");
        v.insert(QStringLiteral("m0"), first.startOfDay());
        v.insert(QStringLiteral("m1"), first.addMonths(1).startOfDay());
    }
    if (!dayText.isEmpty()) {
        const QDate day = QDate::fromString(dayText.left(10), Qt::ISODate);
        if (!day.isValid())
            throw Error(err::kArgs, QStringLiteral("收费日期无效: %1").arg(dayText.left(20)));
        sql += QStringLiteral(" AND ChargeDate >= :d0 AND ChargeDate < :d1");
        v.insert(QStringLiteral("d0"), day.startOfDay());
        v.insert(QStringLiteral("d1"), day.addDays(1).startOfDay());
    }
    if (!cashier.isEmpty()) {
        sql += QStringLiteral(" AND ChargeUser = :u");
        v.insert(QStringLiteral("u"), cashier);
    }
    if (!cust.isEmpty()) {
        sql += QStringLiteral(" AND CustID LIKE :c ESCAPE '!'");
        QString pattern = cust;
        pattern.replace(u'!', QStringLiteral("!!")).replace(u'%', QStringLiteral("!%")).replace(u'_', QStringLiteral("!_"));
        v.insert(QStringLiteral("c"), QStringLiteral("%") + pattern + QStringLiteral("%"));
    }
    sql += QStringLiteral(" ORDER BY ChargeDate, RecNo");
    DataPacket all = ctx.select(sql, v);
    int company = -1;
    for (int i = 0; i < all.fields.size(); ++i)
        if (all.fields[i].name.compare(QStringLiteral("CompCode"), Qt::CaseInsensitive) == 0)
            company = i;
    DataPacket out;
    out.fields = all.fields;
    for (const auto& row : all.rows)
        if (company >= 0 && ctx.companyAllowed(row.value(company).toString().trimmed()))
            out.rows << row;
    CallResult r;
    r.data = out;
    r.returnValue = 0;
    return r;
}

// The arrears of advance customers of one book of one reader up to a month:
// their issued, unpaid water rows beside their balance; only customers whose
// rows exceed the balance.
CallResult sumTotail(ProcContext& ctx, const QVariantList& a) {
    ctx.requireRight(5312);
    const QString company = argText(a, 0).trimmed();
    const int yearMonth = argInt(a, 1);
    const QString reader = argText(a, 2).trimmed();
    const QString book = argText(a, 3).trimmed();
    ctx.requireCompany(company);
    if (reader.isEmpty())
        refuse(QStringLiteral("请选择抄表员。"));
    if (book.isEmpty())
        refuse(QStringLiteral("请选择区册范围。"));
    // The book must be the reader's.
    if (rows(ctx, QStringLiteral("SELECT AreaBook FROM V_RE_Range WHERE suUserCode = :u AND AreaBook = :b"),
             p({{"u", reader}, {"b", book}}))
            .isEmpty())
        refuse(QStringLiteral("区册[%1]不属于抄表员[%2]").arg(book.left(21), reader.left(20)));
    const auto found = rows(ctx,
                            QStringLiteral("SELECT f.CustID, f.FullName, f.Address, f.Phone, f.Connecter, f.tMobile, "
                                           "f.Advance, r.SumTotail FROM CM_Files f JOIN RE_DATA r ON r.CustID = f.CustID "
                                           "WHERE f.CompCode = :co AND f.PayKind = '005' AND f.AreaBook = :b "
                                           "AND r.Audited = 1 AND r.Charged = 0 AND r.YearMonth <= :ym "
                                           "ORDER BY f.CustID, r.RecNo"),
                            p({{"co", company}, {"b", book}, {"ym", yearMonth}}));
    DataPacket out;
    const auto field = [&](const char* n, FieldType t, int size) {
        out.fields << FieldDef{QString::fromLatin1(n), t, size, false, false, false};
    };
    field("CustID", FieldType::String, 18);
    field("FullName", FieldType::String, 100);
    field("Address", FieldType::String, 100);
    field("Phone", FieldType::String, 50);
    field("Connecter", FieldType::String, 50);
    field("tMobile", FieldType::String, 11);
    field("Advance", FieldType::Decimal, 0);
    field("sumToatil", FieldType::Decimal, 0);
    field("DealTotail", FieldType::Decimal, 0);
    QMap<QString, QVariantList> byCustomer;
    QMap<QString, Decimal> sums;
    QStringList order;
    for (const QVariantList& r : found) {
        const QString c = r.value(0).toString().trimmed();
        if (!byCustomer.contains(c)) {
            byCustomer.insert(c, r.mid(0, 7));
            order << c;
        }
        sums[c] += storedMoney(r.value(7));
    }
    for (const QString& c : order) {
        const Decimal advance = storedMoney(byCustomer[c].value(6));
        const Decimal owed = sums[c] - advance;
        if (owed <= Decimal(0))
            continue;
        QVariantList row = byCustomer[c];
        row[6] = dec(advance);
        row << dec(sums[c]) << dec(owed);
        out.rows << row;
    }
    CallResult r;
    r.data = out;
    r.returnValue = 0;
    return r;
}

QList<int> recNoList(const QVariantList& args, int index) {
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
    if (out.size() > 1000)
        throw Error(err::kArgs, QStringLiteral("一次最多收取1000笔费用"));
    return out;
}

// One kind-7 bill: unnumbered, unprinted (printing numbers it from the
// other-bill counter).
void insertOtherBill(ProcContext& ctx, const QVariantList& charge, const QList<std::pair<QString, Decimal>>& items,
                     const QString& desc) {
    Decimal sum;
    for (const auto& item : items)
        sum += item.second;
    QStringList cols{QStringLiteral("BillNo"),     QStringLiteral("BillType"),   QStringLiteral("Printed"),
                     QStringLiteral("Added"),      QStringLiteral("Canceled"),   QStringLiteral("Checked"),
                     QStringLiteral("ChargeID"),   QStringLiteral("ChargeDate"), QStringLiteral("ChargeUser"),
                     QStringLiteral("CustID"),     QStringLiteral("CustName"),   QStringLiteral("CustAddress"),
                     QStringLiteral("SumTotail"),  QStringLiteral("ATotail9"),   QStringLiteral("BillDesc"),
                     QStringLiteral("CompCode"),   QStringLiteral("YearMonth")};
    QVariantMap v{{QStringLiteral("BillNo"), 0},
                  {QStringLiteral("BillType"), kOtherBill},
                  {QStringLiteral("Printed"), 0},
                  {QStringLiteral("Added"), 0},
                  {QStringLiteral("Canceled"), 0},
                  {QStringLiteral("Checked"), 0},
                  {QStringLiteral("ChargeID"), charge.value(0)},
                  {QStringLiteral("ChargeDate"), charge.value(1)},
                  {QStringLiteral("ChargeUser"), charge.value(2)},
                  {QStringLiteral("CustID"), charge.value(3)},
                  {QStringLiteral("CustName"), charge.value(4)},
                  {QStringLiteral("CustAddress"), charge.value(5)},
                  {QStringLiteral("SumTotail"), dec(sum)},
                  {QStringLiteral("ATotail9"), dec(Decimal())},
                  {QStringLiteral("BillDesc"), desc.left(400)},
                  {QStringLiteral("CompCode"), charge.value(6)},
                  {QStringLiteral("YearMonth"), charge.value(7)}};
    for (int i = 0; i < items.size() && i < 8; ++i) {
        cols << QStringLiteral("String%1").arg(i) << QStringLiteral("Totail%1").arg(i);
        v.insert(QStringLiteral("String%1").arg(i), items[i].first.left(50));
        v.insert(QStringLiteral("Totail%1").arg(i), dec(items[i].second));
    }
    QStringList names;
    QVariantMap values;
    for (int i = 0; i < cols.size(); ++i) {
        names << QStringLiteral(":v%1").arg(i);
        values.insert(QStringLiteral("v%1").arg(i), v.value(cols[i]));
    }
    ctx.exec(QStringLiteral("INSERT INTO TM_BillDetail (%1) VALUES (%2)").arg(cols.join(u','), names.join(u',')), values);
}

// Other charges collected at the counter: the ticked issued rows of one
// customer, paid exactly, through the one posting routine (toll 001, 'O'
// links), then their bills of kind 7: one per charge row (bill mode 0,
// 按项目打单) or one for the charge with an item per fee type (1, 汇总打单).
CallResult otherRemit(ProcContext& ctx, const QVariantList& a) {
    ctx.requireRight(5014);
    PostingRequest r;
    r.custId = customerArg(a, 0);
    r.otherRows = recNoList(a, 1);
    if (r.otherRows.isEmpty())
        throw Error(err::kArgs, QStringLiteral("请选择要收取的其它费用!"));
    r.paid = moneyArgument(a, 2, "实收金额");
    r.payKind = argInt(a, 3);
    r.cash = optionalMoneyArgument(a, 4, "现金金额");
    const int billMode = argInt(a, 5);
    if (billMode != 0 && billMode != 1)
        throw Error(err::kArgs, QStringLiteral("打单方式只能是 0 或 1"));
    r.desc = argText(a, 6);
    if (a.size() > 7)
        r.requestId = a.value(7).toString().trimmed();
    if (r.requestId.size() > 64)
        throw Error(err::kArgs, QStringLiteral("请求编号过长"));
    // Other charges are paid exactly: the due is what is collected.
    r.expectedDue = r.paid;
    r.tollType = QString::fromLatin1(kCounterToll);
    const PostingResult posted = Posting(ctx).post(r);
    if (!posted.repeated) {
        const auto charge = rows(ctx,
                                 QStringLiteral("SELECT ChargeID, ChargeDate, ChargeUser, CustID, CustName, CustAddress, "
                                                "CompCode, YearMonth FROM TM_Details WHERE ChargeID = :id"),
                                 p({{"id", posted.chargeId}}));
        if (charge.isEmpty())
            throw Error(err::kDb, QStringLiteral("收费记录[%1]未找到").arg(posted.chargeId));
        QList<int> ids = r.otherRows;
        std::sort(ids.begin(), ids.end());
        QList<std::pair<QString, Decimal>> summary;
        QStringList months;
        for (int id : ids) {
            const auto row = rows(ctx, QStringLiteral("SELECT TypeName, Totail, MeterNo, YearMonth FROM CH_Other WHERE RecNo = :r"),
                                  p({{"r", id}}));
            const QString type = row.value(0).value(0).toString().trimmed();
            const Decimal amount = storedMoney(row.value(0).value(1));
            const QString desc = QStringLiteral("水表:%1 月份:%2").arg(row.value(0).value(2).toString().trimmed(),
                                                                   row.value(0).value(3).toString());
            if (billMode == 0) {
                insertOtherBill(ctx, charge.first(), {{type, amount}}, desc);
                continue;
            }
            months << row.value(0).value(3).toString();
            auto it = std::find_if(summary.begin(), summary.end(), [&](const auto& s) { return s.first == type; });
            if (it != summary.end())
                it->second += amount;
            else if (summary.size() < 8)
                summary.append({type, amount});
            else
                summary.last() = {QStringLiteral("其它"), summary.last().second + amount};
        }
        if (billMode == 1) {
            months.removeDuplicates();
            insertOtherBill(ctx, charge.first(), summary, QStringLiteral("月份:%1").arg(months.join(u',')));
        }
    }
    return chargeAnswer(posted.chargeId);
}

} // namespace advance_cpp
} // namespace

void registerAdvance(Registry& r) {
    using namespace advance_cpp;
    r.addProcedure(QStringLiteral("spAD_Requisition"), 4, requisition);
    r.addProcedure(QStringLiteral("spAD_Cancel"), 4, moneyGuarded(cancellation));
    r.addReadFunction(QStringLiteral("TM_IsLastOne"), 2, proc::needsRight({5311}, isLastOne));
    r.addReadFunction(QStringLiteral("OA_GetLastAdvance"), 1, proc::needsRight({5311}, lastAdvance));
    // The batch charging and advance deduction windows.
    r.addReadProcedure(QStringLiteral("OA_GetLastAdvances"), 1, proc::needsRight({5012, 5303}, lastAdvances));
    r.addReadProcedure(QStringLiteral("AD_HistoryQuery"), 4, historyQuery);
    r.addReadProcedure(QStringLiteral("AD_SumTotail"), 4, sumTotail);
    for (int n : {7, 8})
        r.addProcedure(QStringLiteral("TM_OtherRemit"), n, moneyGuarded(otherRemit));
}

} // namespace aq::server
