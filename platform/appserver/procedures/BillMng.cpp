// The bill office's procedures: voiding, reissuing, renumbering, recoding and
// deleting bill rows, voiding blank numbers, the number statistics, the bill
// lists, and the audit of void requests. Each runs in one transaction and
// checks the right, the bill's company and its state before it writes; a
// bill a checkout settled (`Checked`) or a void already took is never
// changed. Numbers follow the bills' rule: one bill per company, kind and
// invoice code holds a number, whether printed, voided or reserved.
// Rules: docs/billmng.md.

#include "platform/appserver/procedures/InvDatas.h"
#include "platform/appserver/procedures/ProcHelpers.h"
#include "platform/appserver/procedures/Registry.h"
#include "platform/appserver/schema/Printing.h"
#include "platform/common/BillKinds.h"

#include <QDateTime>
#include <QSqlRecord>
#include <algorithm>
#include <map>
#include <optional>

namespace aq::server {
namespace {
namespace bill_mng_cpp {

using namespace proc;

namespace right {
constexpr int kOffice = 5001;        // 票据管理
constexpr int kCount = 5001001;      // 统计票据
constexpr int kVoid = 5001002;       // 作废票号
constexpr int kDelete = 5001003;     // 删除票据
constexpr int kRenumber = 5001004;   // 更改票号
constexpr int kReissue = 5001006;    // 作废补打
constexpr int kRenumberBat = 5001007; // 调整票号
constexpr int kOthers = 5001009;     // bills another operator printed
constexpr int kRecode = 5001010;     // 调整代码
constexpr int kBlankVoid = 5001011;  // 增加作废号码
constexpr int kRequests = 5020;      // 票据作废管理
constexpr int kAudit = 5020004;
constexpr int kUnaudit = 5020005;
constexpr int kBatchPrint = 5021;    // 批量打印票据
} // namespace right

constexpr int kOtherKind = 7; ///< other bills; 99 names the same kind

QString msg(const char16_t* s) { return QString::fromUtf16(s); }

/// A bill kind as sent: 99 is kind 7; anything outside 0-7 refused.
int billKind(const QVariant& v) {
    bool ok = false;
    const int t = v.toString().trimmed().toInt(&ok);
    if (!ok || (t != 99 && (t < 0 || t > kOtherKind)))
        throw Error(err::kArgs, msg(u"票据类型[%1]不正确!").arg(v.toString()));
    return t == 99 ? kOtherKind : t;
}

/// A bill number as typed: an integer above 0, else refused.
int billNumber(const QVariant& v) {
    bool ok = false;
    const qlonglong n = v.toString().trimmed().toLongLong(&ok);
    if (!ok)
        throw Error(err::kArgs, msg(u"票据号码只能是数字！"));
    if (n <= 0 || n > 99999999)
        throw Error(err::kArgs, msg(u"新票号不能为\"0\",请输入正确认的发票号码！"));
    return int(n);
}

QDateTime now() { return QDateTime::currentDateTime(); }

Decimal dec(const QVariant& v) {
    const QVariant d = Dialect::fromDb(v, FieldType::Decimal);
    return d.isValid() ? d.value<Decimal>() : Decimal();
}

struct Bill {
    qint64 recNo = 0;
    int type = 0;
    int number = 0;
    bool printed = false;
    bool canceled = false;
    bool checked = false;
    int yearMonth = 0;
    QString printUser, chargeUser, charge, company, code;
};

const char* const kBillColumns = "RecNo, BillType, BillNo, Printed, Canceled, Checked, YearMonth, PrintUser, "
                                 "ChargeUser, ChargeID, CompCode, String8";

Bill billFrom(const QVariantList& r) {
    Bill b;
    b.recNo = r[0].toLongLong();
    b.type = r[1].toInt();
    b.number = r[2].toInt();
    b.printed = r[3].toInt() != 0;
    b.canceled = r[4].toInt() != 0;
    b.checked = r[5].toInt() != 0;
    b.yearMonth = r[6].toInt();
    b.printUser = r[7].toString().trimmed();
    b.chargeUser = r[8].toString().trimmed();
    b.charge = r[9].toString().trimmed();
    b.company = r[10].toString().trimmed();
    b.code = r[11].toString().trimmed();
    return b;
}

/// The bill row, locked for the rest of the transaction, of a company the
/// session works in.
Bill loadBill(ProcContext& ctx, qint64 recNo) {
    const QList<QVariantList> found =
        rows(ctx,
             QStringLiteral("SELECT %1 FROM TM_BillDetail WHERE RecNo = :r").arg(QString::fromLatin1(kBillColumns)) +
                 ctx.dialect().lockSql(Dialect::Lock::Update),
             p({{"r", recNo}}));
    if (found.isEmpty())
        throw Error(err::kProc, msg(u"票据记录[%1]不存在!").arg(recNo));
    Bill b = billFrom(found.first());
    ctx.requireCompany(b.company);
    return b;
}

/// Settled, voided and closed-period bills are never changed.
void requireOpen(const Bill& b, const QString& settledMessage) {
    if (b.checked)
        throw Error(err::kProc, settledMessage);
    if (b.canceled)
        throw Error(err::kProc, msg(u"此票据已经作废，不能再进行此操作！"));
    if (b.yearMonth != 0)
        throw Error(err::kProc, msg(u"此票据所属月份已经月结，不能修改！"));
}

/// A bill another operator printed needs 5001009. `emptyIsOwn`: a bill
/// nobody printed counts as the session's own (the void only).
void requireOwnBill(ProcContext& ctx, const QString& printUser, bool emptyIsOwn, const QString& message) {
    if (printUser.isEmpty() ? emptyIsOwn : sameCode(printUser, ctx.operatorCode()))
        return;
    if (!ctx.hasRight(ctx.operatorCode(), right::kOthers))
        throw Error(err::kAuth, message);
}

const QString& othersMessage() {
    static const QString m = msg(u"您无权操作他人的票据，不能进行此操作！");
    return m;
}

/// What the number is in the company, kind and invoice code: 0 free, 1 on
/// an unprinted bill (reserved), 2 printed, 3 voided (the bills' own rule).
int numberState(ProcContext& ctx, const QString& company, int type, const QString& code, int number) {
    return billNoState(ctx, company, type, code, number);
}

QString stateMessage(int state) {
    switch (state) {
    case 1:
        return msg(u"票号已经存在，请重新输入！");
    case 2:
        return msg(u"票号已经使用，请重新输入！");
    default:
        return msg(u"票号已经作废，请重新输入！");
    }
}

void requireFreeNumber(ProcContext& ctx, const QString& company, int type, const QString& code, int number) {
    if (const int state = numberState(ctx, company, type, code, number))
        throw Error(err::kProc, msg(u"票号[%1]:").arg(number) + stateMessage(state));
}

bool isNumberClash(const Error& e) {
    return e.message().contains(QString::fromLatin1(kBillNumberIndex), Qt::CaseInsensitive);
}

/// Runs a write that may take a number; another session taking the same
/// number first is told as such.
QSqlQuery numberWrite(ProcContext& ctx, const QString& sql, const QVariantMap& params, int number) {
    try {
        return ctx.exec(sql, params);
    } catch (const Error& e) {
        if (isNumberClash(e))
            throw Error(err::kProc, msg(u"票号[%1]已被其他操作员使用,请重新输入!").arg(number));
        throw;
    }
}

void requireOneRow(const QSqlQuery& q, qint64 recNo) {
    if (q.numRowsAffected() != 1)
        throw Error(err::kProc, msg(u"票据记录[%1]已被其他操作员修改,请刷新后重试!").arg(recNo));
}

// ---- voids and reissues ----

// TM_SetCancleInvNo(RecNo, operator): voids a bill that is neither settled nor
// voided. The operator is the session's.
CallResult setCancelInvNo(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(right::kVoid);
    const Bill b = loadBill(ctx, argInt(args, 0));
    requireOpen(b, msg(u"此票据已经核销，不能作废！"));
    requireOwnBill(ctx, b.printUser, true, msg(u"您无权操作他人打印的票据，不能进行此操作！"));
    requireOneRow(ctx.exec(QStringLiteral("UPDATE TM_BillDetail SET Canceled = 1, CancelDate = :d, CancelUser = :u "
                                          "WHERE RecNo = :r AND Canceled = 0 AND Checked = 0"),
                           p({{"d", now()}, {"u", ctx.operatorCode()}, {"r", b.recNo}})),
                  b.recNo);
    return done();
}

// TM_AddInvDatas(charge, RecNo, date, operator): voids a printed bill and
// creates its reissue, an unprinted copy without number marked Added; the
// answer's first column is the new RecNo. The copy carries the same amounts,
// so the charge's bills of the kind still add up to it.
CallResult addInvDatas(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(right::kReissue);
    const QString chargeId = argText(args, 0).trimmed();
    const Bill b = loadBill(ctx, argInt(args, 1));
    if (!sameCode(chargeId, b.charge))
        throw Error(err::kProc, msg(u"票据记录[%1]不属于流水号[%2]!").arg(b.recNo).arg(chargeId));
    if (b.canceled)
        throw Error(err::kProc, msg(u"此票据已经作废，不能再复打！"));
    if (b.checked)
        throw Error(err::kProc, msg(u"此票据已经核销，不能再复打！"));
    requireOpen(b, QString());
    if (!b.printed)
        throw Error(err::kProc, msg(u"此票据尚未打印，不能补打！"));
    requireOwnBill(ctx, b.printUser, false, othersMessage());
    requireOneRow(ctx.exec(QStringLiteral("UPDATE TM_BillDetail SET Canceled = 1, CancelDate = :d, CancelUser = :u "
                                          "WHERE RecNo = :r AND Canceled = 0 AND Checked = 0 AND Printed = 1"),
                           p({{"d", now()}, {"u", ctx.operatorCode()}, {"r", b.recNo}})),
                  b.recNo);
    // Every column of the row is copied but the key and the print, void and
    // period state.
    static const QStringList reset = {QStringLiteral("recno"),      QStringLiteral("billno"),
                                      QStringLiteral("printed"),    QStringLiteral("printdate"),
                                      QStringLiteral("printuser"),  QStringLiteral("printusername"),
                                      QStringLiteral("added"),      QStringLiteral("canceled"),
                                      QStringLiteral("canceldate"), QStringLiteral("canceluser"),
                                      QStringLiteral("yearmonth")};
    const QSqlRecord rec = ctx.exec(QStringLiteral("SELECT * FROM TM_BillDetail WHERE 1 = 0")).record();
    QStringList copied;
    for (int i = 0; i < rec.count(); ++i)
        if (!reset.contains(rec.fieldName(i).toLower()))
            copied << rec.fieldName(i);
    const QString list = copied.join(QStringLiteral(", "));
    ctx.exec(QStringLiteral("INSERT INTO TM_BillDetail (%1, BillNo, Printed, Added, Canceled, YearMonth) "
                            "SELECT %1, 0, 0, 1, 0, 0 FROM TM_BillDetail WHERE RecNo = :r")
                 .arg(list),
             p({{"r", b.recNo}}));
    const qint64 newRec = ctx.scalar(QStringLiteral("SELECT MAX(RecNo) FROM TM_BillDetail WHERE ChargeID = :c AND "
                                                    "Added = 1 AND Printed = 0 AND BillType = :t"),
                                     p({{"c", b.charge}, {"t", b.type}}))
                              .toLongLong();
    CallResult out;
    out.data.fields = {FieldDef{QStringLiteral("RecNo"), FieldType::Integer}};
    out.data.rows = {Row{newRec}};
    out.returnValue = 0;
    return out;
}

// ---- numbers and codes ----

struct Renumber {
    Bill bill;
    int number = 0;
};

Renumber checkedRenumber(ProcContext& ctx, qint64 recNo, const QVariant& number) {
    Renumber r{loadBill(ctx, recNo), billNumber(number)};
    if (r.bill.canceled)
        throw Error(err::kProc, msg(u"此票据已经作废，不能更改票号！"));
    requireOpen(r.bill, msg(u"此票据已经核销，不能更改票号！"));
    if (!r.bill.printed)
        throw Error(err::kProc, msg(u"此票据尚未打印，不能更改票号！"));
    requireOwnBill(ctx, r.bill.printUser, false, msg(u"您无权操作他人的票据，不能更改票号！"));
    return r;
}

// TM_SetEditBillNo(RecNo, new number): a printed bill takes a number that no
// other bill of its company, kind and invoice code holds; another kind may
// use it.
CallResult setEditBillNo(ProcContext& ctx, const QVariantList& args) {
    if (!ctx.hasRight(ctx.operatorCode(), right::kRenumberBat))
        ctx.requireRight(right::kRenumber);
    const Renumber r = checkedRenumber(ctx, argInt(args, 0), args.value(1));
    if (r.number == r.bill.number)
        return done();
    requireFreeNumber(ctx, r.bill.company, r.bill.type, r.bill.code, r.number);
    requireOneRow(numberWrite(ctx,
                              QStringLiteral("UPDATE TM_BillDetail SET BillNo = :n WHERE RecNo = :r AND BillNo = :old "
                                             "AND Printed = 1 AND Canceled = 0 AND Checked = 0"),
                              p({{"n", r.number}, {"r", r.bill.recNo}, {"old", r.bill.number}}), r.number),
                  r.bill.recNo);
    return done();
}

// TM_SetEditBillNos("RecNo:number;..."): the batch renumbering as one
// change: every new number is checked against the bills outside the batch
// and against the batch's own new numbers; one refusal leaves every bill as
// it was. Shifting a run of numbers onto itself (+1) is allowed.
CallResult setEditBillNos(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(right::kRenumberBat);
    QList<Renumber> batch;
    QSet<qint64> ids;
    for (const QString& item : argText(args, 0).split(u';', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 recNo = item.section(u':', 0, 0).trimmed().toLongLong(&ok);
        if (!ok || item.count(u':') != 1)
            throw Error(err::kArgs, msg(u"票号调整的格式不正确:[%1]").arg(item));
        if (ids.contains(recNo))
            throw Error(err::kArgs, msg(u"票据记录[%1]重复!").arg(recNo));
        ids.insert(recNo);
        batch << checkedRenumber(ctx, recNo, item.section(u':', 1, 1));
    }
    if (batch.isEmpty())
        throw Error(err::kArgs, msg(u"没有需要调整的票号!"));
    QSet<QString> taken;
    for (const Renumber& r : std::as_const(batch)) {
        const QString key = QStringLiteral("%1|%2|%3|%4").arg(r.bill.company).arg(r.bill.type).arg(r.bill.code).arg(r.number);
        if (taken.contains(key))
            throw Error(err::kProc, msg(u"新票号[%1]重复,请重新调整!").arg(r.number));
        taken.insert(key);
        const QList<QVariantList> holders = rows(
            ctx,
            QStringLiteral("SELECT RecNo, Printed, Canceled FROM V_TM_BillDetailAll WHERE COALESCE(CompCode, '') = :c "
                           "AND BillType = :t AND COALESCE(String8, '') = :code AND BillNo = :n"),
            p({{"c", r.bill.company}, {"t", r.bill.type}, {"code", r.bill.code}, {"n", r.number}}));
        for (const QVariantList& h : holders) {
            if (ids.contains(h[0].toLongLong()))
                continue; // a bill of the batch that moves away from the number
            const int state = h[2].toInt() != 0 ? 3 : h[1].toInt() != 0 ? 2 : 1;
            throw Error(err::kProc,
                        msg(u"原票号[%1]调整为[%2]:").arg(r.bill.number).arg(r.number) + stateMessage(state));
        }
    }
    // Numbers below 1 stand outside the unique index: park the batch there
    // first, so numbers changing places never meet.
    for (const Renumber& r : std::as_const(batch))
        requireOneRow(ctx.exec(QStringLiteral("UPDATE TM_BillDetail SET BillNo = :n WHERE RecNo = :r AND BillNo = :old "
                                              "AND Printed = 1 AND Canceled = 0 AND Checked = 0"),
                               p({{"n", -r.bill.recNo}, {"r", r.bill.recNo}, {"old", r.bill.number}})),
                      r.bill.recNo);
    for (const Renumber& r : std::as_const(batch))
        requireOneRow(numberWrite(ctx, QStringLiteral("UPDATE TM_BillDetail SET BillNo = :n WHERE RecNo = :r"),
                                  p({{"n", r.number}, {"r", r.bill.recNo}}), r.number),
                      r.bill.recNo);
    return done();
}

// TM_SetEditBillCode(RecNo, code): the invoice code of a bill that is neither
// settled nor voided.
CallResult setEditBillCode(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(right::kRecode);
    const Bill b = loadBill(ctx, argInt(args, 0));
    const QString code = argText(args, 1).trimmed();
    if (code.isEmpty())
        throw Error(err::kArgs, msg(u"新发票代码不能为\"空\",请输入正确的发票代码！"));
    if (code.size() > 12)
        throw Error(err::kArgs, msg(u"发票代码不能超过12位!"));
    requireOpen(b, msg(u"此票据已经核销，不能修改发票代码！"));
    requireOwnBill(ctx, b.printUser, false, othersMessage());
    if (b.number > 0 && !sameCode(code, b.code))
        requireFreeNumber(ctx, b.company, b.type, code, b.number);
    requireOneRow(numberWrite(ctx,
                              QStringLiteral("UPDATE TM_BillDetail SET String8 = :code WHERE RecNo = :r "
                                             "AND Canceled = 0 AND Checked = 0"),
                              p({{"code", code}, {"r", b.recNo}}), b.number),
                  b.recNo);
    return done();
}

// TM_DeleteBill(RecNo): an unprinted bill row, neither settled nor voided. Its
// owner is whoever reserved a number for it, else its cashier; another
// operator's row needs 5001009.
CallResult deleteBill(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(right::kDelete);
    const Bill b = loadBill(ctx, argInt(args, 0));
    if (b.printed)
        throw Error(err::kProc, msg(u"此票据已经打印，不能删除！"));
    requireOpen(b, msg(u"此票据已经核销，不能删除！"));
    requireOwnBill(ctx, b.printUser.isEmpty() ? b.chargeUser : b.printUser, false, othersMessage());
    requireOneRow(ctx.exec(QStringLiteral("DELETE FROM TM_BillDetail WHERE RecNo = :r AND Printed = 0 "
                                          "AND Canceled = 0 AND Checked = 0"),
                           p({{"r", b.recNo}})),
                  b.recNo);
    return done();
}

// ---- blank numbers ----

/// Writes a voided row without charge that holds a number never issued; its RecNo.
qint64 voidBlank(ProcContext& ctx, const QString& company, const QString& cashier, int type, int number,
                 const QString& code, const QString& reason) {
    requireFreeNumber(ctx, company, type, code, number);
    numberWrite(ctx,
                QStringLiteral("INSERT INTO TM_BillDetail (BillNo, BillType, Printed, Added, Canceled, CancelDate, "
                               "CancelUser, Checked, ChargeUser, PrintUser, CompCode, String8, SumTotail, BillDesc, "
                               "YearMonth) VALUES (:n, :t, 0, 0, 1, :d, :u, 0, :cashier, :cashier, :c, :code, 0, "
                               ":reason, 0)"),
                p({{"n", number},
                   {"t", type},
                   {"d", now()},
                   {"u", ctx.operatorCode()},
                   {"cashier", cashier},
                   {"c", company},
                   {"code", code.isEmpty() ? QVariant() : QVariant(code)},
                   {"reason", reason.left(400)}}),
                number);
    return ctx
        .scalar(QStringLiteral("SELECT MAX(RecNo) FROM TM_BillDetail WHERE COALESCE(CompCode, '') = :c "
                               "AND BillType = :t AND BillNo = :n AND Canceled = 1"),
                p({{"c", company}, {"t", type}, {"n", number}}))
        .toLongLong();
}

QString cashierOf(ProcContext& ctx, const QString& given) {
    const QString cashier = given.trimmed().isEmpty() ? ctx.operatorCode() : given.trimmed();
    if (!sameCode(cashier, ctx.operatorCode()) && !ctx.hasRight(ctx.operatorCode(), right::kOthers))
        throw Error(err::kAuth, othersMessage());
    return cashier;
}

// TM_AddBillCancel(company, cashier, kind, number, code, void type, reason):
// voids one blank number (void type 0): refused when a bill of the company,
// kind and invoice code holds it, printed, voided or reserved.
CallResult addBillCancel(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(right::kBlankVoid);
    const QString company = argText(args, 0).trimmed().isEmpty() ? ctx.sessionCompany() : argText(args, 0).trimmed();
    ctx.requireCompany(company);
    const QString cashier = cashierOf(ctx, argText(args, 1));
    const int type = billKind(args.value(2));
    const int number = billNumber(args.value(3));
    if (argInt(args, 5) != 0)
        throw Error(err::kArgs, msg(u"作废类型只能为0(空白票作废)!"));
    voidBlank(ctx, company, cashier, type, number, argText(args, 4).trimmed(), argText(args, 6).trimmed());
    return done();
}

// ---- void requests ----

// spTM_BillCancel(RecNo, operator, date, flag): 1 audits a void request and
// carries the void out: the printed bill named is voided (refused when
// settled or voided), a blank number gets its voided row (refused when a bill
// holds the number). 0 unaudits it and restores: the bill is valid again
// (refused once its charge was checked out, returned, or the bill reissued),
// the blank number's row is removed.
CallResult billCancelAudit(ProcContext& ctx, const QVariantList& args) {
    const qint64 recNo = argInt(args, 0);
    const int flag = argInt(args, 3);
    if (flag != 0 && flag != 1)
        throw Error(err::kArgs, msg(u"审核标志只能为1(审核)或0(反审)!"));
    ctx.requireRight(flag == 1 ? right::kAudit : right::kUnaudit);
    const QList<QVariantList> found =
        rows(ctx,
             QStringLiteral("SELECT CompCode, Audited, CancelType, BillType, BillNo, BillCode, bRecNo, ChargeUser, "
                            "CancelDesc FROM TM_BillCancel WHERE RecNo = :r") +
                 ctx.dialect().lockSql(Dialect::Lock::Update),
             p({{"r", recNo}}));
    if (found.isEmpty())
        throw Error(err::kProc, msg(u"作废申请[%1]不存在!").arg(recNo));
    const QVariantList& q = found.first();
    const QString company = q[0].toString().trimmed();
    ctx.requireCompany(company);
    const bool audited = q[1].toInt() != 0;
    const int cancelType = q[2].toInt();
    const int type = q[3].toInt() == 99 ? kOtherKind : q[3].toInt();
    const int number = q[4].toInt();
    const QString code = q[5].toString().trimmed();
    qint64 billRec = q[6].toLongLong();
    if (audited == (flag == 1))
        throw Error(err::kProc, flag == 1 ? msg(u"此申请已经审核!") : msg(u"此申请尚未审核!"));

    if (flag == 1) {
        if (cancelType == 0) {
            const QString cashier = q[7].toString().trimmed().isEmpty() ? ctx.operatorCode() : q[7].toString().trimmed();
            if (number <= 0)
                throw Error(err::kArgs, msg(u"票据号码只能是数字！"));
            if (const int state = numberState(ctx, company, type, code, number))
                throw Error(err::kProc, msg(u"票号[%1]不是空白票号:").arg(number) + stateMessage(state));
            billRec = voidBlank(ctx, company, cashier, type, number, code, q[8].toString().trimmed());
        } else {
            const Bill b = loadBill(ctx, billRec);
            if (b.number != number || b.type != type || !sameCode(b.company, company))
                throw Error(err::kProc, msg(u"作废申请的票号与票据记录[%1]不符!").arg(billRec));
            if (b.checked)
                throw Error(err::kProc, msg(u"此票据已经结账，不能作废！"));
            if (b.canceled)
                throw Error(err::kProc, msg(u"此票据已经作废，不能选择！"));
            requireOpen(b, QString());
            requireOneRow(ctx.exec(QStringLiteral("UPDATE TM_BillDetail SET Canceled = 1, CancelDate = :d, "
                                                  "CancelUser = :u WHERE RecNo = :r AND Canceled = 0 AND Checked = 0"),
                                   p({{"d", now()}, {"u", ctx.operatorCode()}, {"r", b.recNo}})),
                          b.recNo);
        }
        requireOneRow(ctx.exec(QStringLiteral("UPDATE TM_BillCancel SET Audited = 1, AuditDate = :d, AuditUser = :u, "
                                              "CancelDate = :d, CancelUser = :u, bRecNo = :b "
                                              "WHERE RecNo = :r AND Audited = 0"),
                               p({{"d", now()}, {"u", ctx.operatorCode()}, {"b", billRec}, {"r", recNo}})),
                      recNo);
        return done();
    }

    const Bill b = loadBill(ctx, billRec);
    if (!b.canceled || b.number != number || b.type != type)
        throw Error(err::kProc, msg(u"票据记录[%1]已被修改,不能反审!").arg(billRec));
    if (b.yearMonth != 0)
        throw Error(err::kProc, msg(u"此票据所属月份已经月结，不能修改！"));
    if (cancelType == 0) {
        requireOneRow(ctx.exec(QStringLiteral("DELETE FROM TM_BillDetail WHERE RecNo = :r AND Canceled = 1 "
                                              "AND Printed = 0 AND COALESCE(ChargeID, '') = ''"),
                               p({{"r", b.recNo}})),
                      b.recNo);
    } else {
        if (b.checked)
            throw Error(err::kProc, msg(u"此票据已经结账，不能反审！"));
        if (!b.charge.isEmpty()) {
            const QList<QVariantList> charge =
                rows(ctx, QStringLiteral("SELECT BillKind, InvCreated FROM TM_Details WHERE ChargeID = :c"),
                     p({{"c", b.charge}}));
            if (!charge.isEmpty() && charge.first()[1].toInt() != 0)
                throw Error(err::kProc, msg(u"此票据的收费已经结账，不能反审！"));
            if (!charge.isEmpty() && (charge.first()[0].toInt() == 1 || charge.first()[0].toInt() == 2))
                throw Error(err::kProc, msg(u"此票据的收费已经退回，不能反审！"));
            // A reissue (or any later bill of the kind) took the bill's place.
            if (ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM TM_BillDetail WHERE ChargeID = :c AND BillType = :t "
                                          "AND Canceled = 0 AND RecNo > :r"),
                           p({{"c", b.charge}, {"t", b.type}, {"r", b.recNo}}))
                    .toInt() > 0)
                throw Error(err::kProc, msg(u"此票据已经补打，不能反审！"));
        }
        requireOneRow(ctx.exec(QStringLiteral("UPDATE TM_BillDetail SET Canceled = 0, CancelDate = NULL, "
                                              "CancelUser = NULL WHERE RecNo = :r AND Canceled = 1 AND Checked = 0"),
                               p({{"r", b.recNo}})),
                      b.recNo);
    }
    requireOneRow(ctx.exec(QStringLiteral("UPDATE TM_BillCancel SET Audited = 0, AuditDate = NULL, AuditUser = NULL, "
                                          "CancelDate = NULL, CancelUser = NULL%1 WHERE RecNo = :r AND Audited = 1")
                               .arg(cancelType == 0 ? QStringLiteral(", bRecNo = NULL") : QString()),
                           p({{"r", recNo}})),
                  recNo);
    return done();
}

// ---- lists ----

QDateTime dayArg(const QVariantList& args, int index, int addDays = 0) {
    const QString text = argText(args, index).trimmed();
    QDate d = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        d = QDate::fromString(text.left(10), QStringLiteral("yyyy/MM/dd"));
    if (!d.isValid())
        throw Error(err::kArgs, msg(u"日期[%1]不正确!").arg(text));
    return d.addDays(addDays).startOfDay();
}

QString likeText(const QString& s) {
    QString out;
    for (const QChar c : s) {
        if (c == u'%' || c == u'_' || c == u'\\')
            out += u'\\';
        out += c;
    }
    return u'%' + out + u'%';
}

QString listCompany(ProcContext& ctx, const QVariantList& args) {
    const QString company = argText(args, 0).trimmed().isEmpty() ? ctx.sessionCompany() : argText(args, 0).trimmed();
    ctx.requireCompany(company);
    return company;
}

/// Conditions every bill list shares: the company, the date range (the
/// charge's date, a blank void's void date), and, for an operator without
/// 5001009, the bills the operator charged or printed.
void commonConditions(ProcContext& ctx, const QString& company, const QVariantList& args, int fromIndex,
                      QStringList& where, QVariantMap& params) {
    where << QStringLiteral("CompCode = :company");
    params.insert(QStringLiteral("company"), company);
    where << QStringLiteral("COALESCE(ChargeDate, CancelDate) >= :from AND COALESCE(ChargeDate, CancelDate) < :to");
    params.insert(QStringLiteral("from"), dayArg(args, fromIndex));
    params.insert(QStringLiteral("to"), dayArg(args, fromIndex + 1, 1));
    if (!ctx.hasRight(ctx.operatorCode(), right::kOthers)) {
        where << QStringLiteral("(ChargeUser = :self OR PrintUser = :self)");
        params.insert(QStringLiteral("self"), ctx.operatorCode());
    }
}

CallResult listAnswer(ProcContext& ctx, const QStringList& where, const QVariantMap& params, int limit = 0) {
    QString sql = QStringLiteral("SELECT * FROM TM_BillDetail WHERE ") + where.join(QStringLiteral(" AND ")) +
                  QStringLiteral(" ORDER BY BillType, BillNo, RecNo");
    if (limit > 0)
        sql += QStringLiteral(" LIMIT %1").arg(limit);
    CallResult out;
    out.data = ctx.select(sql, params);
    out.returnValue = 0;
    return out;
}

void requireListRight(ProcContext& ctx) {
    for (int r : {right::kOffice, right::kRequests, right::kBatchPrint})
        if (ctx.hasRight(ctx.operatorCode(), r))
            return;
    ctx.requireRight(right::kOffice);
}

// TM_HistoryBillDetails(company, from, to, operator, customer, number).
CallResult historyBillDetails(ProcContext& ctx, const QVariantList& args) {
    requireListRight(ctx);
    const QString company = listCompany(ctx, args);
    QStringList where;
    QVariantMap params;
    commonConditions(ctx, company, args, 1, where, params);
    if (const QString cust = argText(args, 4).trimmed(); !cust.isEmpty()) {
        where << QStringLiteral("CustID = :cust");
        params.insert(QStringLiteral("cust"), cust);
    }
    if (!argText(args, 5).trimmed().isEmpty()) {
        where << QStringLiteral("BillNo = :no");
        params.insert(QStringLiteral("no"), billNumber(args.value(5)));
    }
    return listAnswer(ctx, where, params);
}

// TM_QueryBillDetails(company, from, to, cashier, customer, name, kind, number from, number to).
CallResult queryBillDetails(ProcContext& ctx, const QVariantList& args) {
    requireListRight(ctx);
    const QString company = listCompany(ctx, args);
    QStringList where;
    QVariantMap params;
    commonConditions(ctx, company, args, 1, where, params);
    if (const QString cashier = argText(args, 3).trimmed(); !cashier.isEmpty()) {
        where << QStringLiteral("ChargeUser = :cashier");
        params.insert(QStringLiteral("cashier"), cashier);
    }
    if (const QString cust = argText(args, 4).trimmed(); !cust.isEmpty()) {
        where << QStringLiteral("CustID = :cust");
        params.insert(QStringLiteral("cust"), cust);
    }
    if (const QString name = argText(args, 5).trimmed(); !name.isEmpty()) {
        where << QStringLiteral("CustName LIKE :name ESCAPE '\\'");
        params.insert(QStringLiteral("name"), likeText(name));
    }
    if (!argText(args, 6).trimmed().isEmpty()) {
        where << QStringLiteral("BillType = :type");
        params.insert(QStringLiteral("type"), billKind(args.value(6)));
    }
    if (!argText(args, 7).trimmed().isEmpty()) {
        where << QStringLiteral("BillNo >= :nofrom");
        params.insert(QStringLiteral("nofrom"), billNumber(args.value(7)));
    }
    if (!argText(args, 8).trimmed().isEmpty()) {
        where << QStringLiteral("BillNo <= :noto");
        params.insert(QStringLiteral("noto"), billNumber(args.value(8)));
    }
    return listAnswer(ctx, where, params);
}

// TM_BatPrintQuery(company, from, to, cashier, kind, state, customer, name,
// serial from, serial to, count): bills of charges (not blank voids); state
// 1 unprinted, 2 printed, 0 all; at most `count` rows (10-1000).
CallResult batPrintQuery(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(right::kBatchPrint);
    const QString company = listCompany(ctx, args);
    QStringList where;
    QVariantMap params;
    commonConditions(ctx, company, args, 1, where, params);
    where << QStringLiteral("COALESCE(ChargeID, '') <> ''");
    if (const QString cashier = argText(args, 3).trimmed(); !cashier.isEmpty()) {
        where << QStringLiteral("ChargeUser = :cashier");
        params.insert(QStringLiteral("cashier"), cashier);
    }
    where << QStringLiteral("BillType = :type");
    params.insert(QStringLiteral("type"), billKind(args.value(4)));
    const int state = argInt(args, 5);
    if (state == 1)
        where << QStringLiteral("Printed = 0");
    else if (state == 2)
        where << QStringLiteral("Printed = 1");
    if (const QString cust = argText(args, 6).trimmed(); !cust.isEmpty()) {
        where << QStringLiteral("CustID = :cust");
        params.insert(QStringLiteral("cust"), cust);
    }
    if (const QString name = argText(args, 7).trimmed(); !name.isEmpty()) {
        where << QStringLiteral("CustName LIKE :name ESCAPE '\\'");
        params.insert(QStringLiteral("name"), likeText(name));
    }
    if (const QString s = argText(args, 8).trimmed(); !s.isEmpty()) {
        where << QStringLiteral("ChargeID >= :sfrom");
        params.insert(QStringLiteral("sfrom"), s);
    }
    if (const QString s = argText(args, 9).trimmed(); !s.isEmpty()) {
        where << QStringLiteral("ChargeID <= :sto");
        params.insert(QStringLiteral("sto"), s);
    }
    return listAnswer(ctx, where, params, std::clamp(argInt(args, 10), 1, 1000));
}

// ---- statistics ----

constexpr int kMaxCountRange = 100000; // numbers one count may span

struct CountRange {
    int from = 0, to = 0, type = 0;
};

CountRange countRange(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(right::kCount);
    CountRange r{billNumber(args.value(1)), billNumber(args.value(2)), billKind(args.value(3))};
    if (r.to < r.from)
        throw Error(err::kArgs, msg(u"结束票号不能小于起始票号!"));
    if (r.to - r.from >= kMaxCountRange)
        throw Error(err::kLimit, msg(u"一次统计的票号不能多于%1张!").arg(kMaxCountRange));
    return r;
}

/// Numbers as runs: "100-109,115".
QString runsText(const QList<int>& numbers) {
    QStringList out;
    for (qsizetype i = 0; i < numbers.size();) {
        qsizetype j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1)
            ++j;
        out << (i == j ? QString::number(numbers[i]) : QStringLiteral("%1-%2").arg(numbers[i]).arg(numbers[j]));
        i = j + 1;
    }
    return out.join(u',');
}

// TM_SetInvCount(operator, from, to, kind): one row of the range's counts in
// the session's company: printed (used), voided and blank (never printed nor
// voided) numbers, the voided and blank numbers as runs. The numbers belong to
// the company, so the operator argument is not used.
CallResult setInvCount(ProcContext& ctx, const QVariantList& args) {
    const CountRange r = countRange(ctx, args);
    QSqlQuery q = ctx.exec(QStringLiteral("SELECT BillNo, MAX(Printed), MAX(Canceled) FROM TM_BillDetail "
                                          "WHERE CompCode = :c AND BillType = :t AND BillNo BETWEEN :a AND :b "
                                          "GROUP BY BillNo ORDER BY BillNo"),
                           p({{"c", ctx.sessionCompany()}, {"t", r.type}, {"a", r.from}, {"b", r.to}}));
    QList<int> canceled, blank;
    int used = 0;
    int next = r.from;
    while (q.next()) {
        const int n = q.value(0).toInt();
        for (; next < n; ++next)
            blank << next;
        next = n + 1;
        if (q.value(2).toInt() != 0)
            canceled << n;
        else if (q.value(1).toInt() != 0)
            ++used;
        else
            blank << n;
    }
    for (; next <= r.to; ++next)
        blank << next;
    CallResult out;
    out.data.fields = {FieldDef{QStringLiteral("BeInvNo"), FieldType::Integer},
                       FieldDef{QStringLiteral("EndInvNo"), FieldType::Integer},
                       FieldDef{QStringLiteral("SumCount"), FieldType::Integer},
                       FieldDef{QStringLiteral("usedCount"), FieldType::Integer},
                       FieldDef{QStringLiteral("cancledCount"), FieldType::Integer},
                       FieldDef{QStringLiteral("blankCount"), FieldType::Integer},
                       FieldDef{QStringLiteral("cancleNos"), FieldType::String},
                       FieldDef{QStringLiteral("BlankNos"), FieldType::String}};
    out.data.rows = {Row{r.from, r.to, r.to - r.from + 1, used, int(canceled.size()), int(blank.size()),
                         runsText(canceled), runsText(blank)}};
    out.returnValue = 0;
    return out;
}

// TM_GetBillTotail(operator, from, to, kind): the amounts of the range's
// printed, valid bills and of its voided bills.
CallResult getBillTotail(ProcContext& ctx, const QVariantList& args) {
    const CountRange r = countRange(ctx, args);
    const QVariantMap params = p({{"c", ctx.sessionCompany()}, {"t", r.type}, {"a", r.from}, {"b", r.to}});
    const QString range = QStringLiteral("FROM TM_BillDetail WHERE CompCode = :c AND BillType = :t "
                                         "AND BillNo BETWEEN :a AND :b ");
    Decimal amount, advance, voided;
    for (const QVariantList& row :
         rows(ctx, QStringLiteral("SELECT SumTotail, ATotail9, Canceled ") + range + QStringLiteral("AND Printed = 1"),
              params)) {
        const Decimal sum = dec(row[0]);
        if (row[2].toInt() != 0) {
            voided += sum;
        } else {
            amount += sum;
            advance += dec(row[1]);
        }
    }
    CallResult out;
    out.data.fields = {FieldDef{QStringLiteral("ItemName"), FieldType::String},
                       FieldDef{QStringLiteral("SumTotal"), FieldType::Decimal}};
    out.data.rows = {Row{msg(u"票面金额"), QVariant::fromValue(amount)},
                     Row{msg(u"其中预存"), QVariant::fromValue(advance)},
                     Row{msg(u"作废票据金额"), QVariant::fromValue(voided)}};
    out.returnValue = 0;
    return out;
}

} // namespace bill_mng_cpp
} // namespace

void registerBillMng(Registry& r) {
    using namespace bill_mng_cpp;
    r.addProcedure(QStringLiteral("TM_SetCancleInvNo"), 2, setCancelInvNo);
    r.addProcedure(QStringLiteral("TM_AddInvDatas"), 4, addInvDatas);
    r.addProcedure(QStringLiteral("TM_SetEditBillNo"), 2, setEditBillNo);
    r.addProcedure(QStringLiteral("TM_SetEditBillNos"), 1, setEditBillNos);
    r.addProcedure(QStringLiteral("TM_SetEditBillCode"), 2, setEditBillCode);
    r.addProcedure(QStringLiteral("TM_DeleteBill"), 1, deleteBill);
    r.addProcedure(QStringLiteral("TM_AddBillCancel"), 7, addBillCancel);
    r.addProcedure(QStringLiteral("spTM_BillCancel"), 4, billCancelAudit);
    r.addReadProcedure(QStringLiteral("TM_HistoryBillDetails"), 6, historyBillDetails);
    r.addReadProcedure(QStringLiteral("TM_QueryBillDetails"), 9, queryBillDetails);
    r.addReadProcedure(QStringLiteral("TM_BatPrintQuery"), 11, batPrintQuery);
    r.addReadProcedure(QStringLiteral("TM_SetInvCount"), 4, setInvCount);
    r.addReadProcedure(QStringLiteral("TM_GetBillTotail"), 4, getBillTotail);
}

} // namespace aq::server
