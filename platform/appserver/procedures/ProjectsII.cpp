// Projects II on the server: the step records' numbers, the project picker's
// list and a project looked up by its number, the material consumption of a project (PR_MaterialSum) and the
// project payment (spPR_Charging), which posts through the one posting
// routine and writes the payment's bill. Rules: docs/projects.md.

#include "platform/appserver/procedures/ProjectsII.h"

#include "platform/appserver/db/Database.h"
#include "platform/appserver/procedures/Posting.h"
#include "platform/appserver/procedures/ProcHelpers.h"
#include "platform/money/Exact.h"
#include "platform/money/Money.h"

#include <QDate>
#include <QDateTime>

namespace aq::server {
namespace {
namespace projects_ii_cpp {

using namespace proc;

QString text(const QVariant& v) { return v.isNull() ? QString() : v.toString().trimmed(); }

Decimal stored(const QVariant& v) {
    if (v.isNull() || !v.isValid())
        return Decimal();
    auto e = Exact::parse(v.toString().trimmed());
    if (!e)
        throw Error(err::kDb, QStringLiteral("stored amount \"%1\" is not a number").arg(v.toString().left(40)));
    return money::roundDecimal(*e, Decimal::kScale);
}

bool flag(const QVariant& v) {
    const QString t = v.toString().trimmed().toLower();
    return t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("-1");
}

QString escapeLike(const QString& s) {
    QString out;
    for (const QChar c : s) {
        if (c == u'\\' || c == u'%' || c == u'_')
            out += u'\\';
        out += c;
    }
    return out;
}

QDate dateArg(const QVariantList& args, int index) {
    const QString t = argText(args, index).trimmed().left(10);
    const QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        throw Error(err::kArgs, QStringLiteral("日期 %1 无效").arg(t));
    return d;
}

// ---------------------------------------------------------------- numbers

struct NumberKind {
    const char* function;
    const char* prefix;
    int right; ///< the add command of the step
};
const NumberKind kNumbers[] = {
    {"PR_GetAuditNo", "SP", 6012001},   {"PR_GetProspectNo", "KC", 6013001}, {"PR_GetBudgetNo", "YS", 6014001},
    {"PR_GetInstalleNo", "PG", 6016001}, {"PR_GetCheckNo", "YQ", 6017001},   {"PR_GetBalanceNo", "JS", 6018001},
};

// The letters of the kind, the date yyyyMMdd and the day's running number of
// the kind (four digits at least), each handed out once.
QVariant stepNumber(ProcContext& ctx, const NumberKind& kind, const QVariantList& args) {
    ctx.requireRight(kind.right);
    const QString key = QString::fromLatin1(kind.prefix) + dateArg(args, 1).toString(QStringLiteral("yyyyMMdd"));
    ctx.exec(QStringLiteral("INSERT INTO PR_StepNumbers (SeqKey, LastNo) VALUES (:k, 1) "
                            "ON CONFLICT (SeqKey) DO UPDATE SET LastNo = PR_StepNumbers.LastNo + 1"),
             p({{"k", key}}));
    const int n =
        ctx.scalar(QStringLiteral("SELECT LastNo FROM PR_StepNumbers WHERE SeqKey = :k"), p({{"k", key}})).toInt();
    return key + QStringLiteral("%1").arg(n, 4, 10, QChar(u'0'));
}

// ---------------------------------------------------------------- reads

// The company of a project; refused when the project is unknown or of a
// company the session does not work in.
QString requireProject(ProcContext& ctx, const QString& projectsNo) {
    const QVariant c =
        ctx.scalar(QStringLiteral("SELECT CompCode FROM PR_Projects WHERE ProjectsNo = :p"), p({{"p", projectsNo}}));
    if (!c.isValid() || c.isNull())
        throw Error(err::kProc, QStringLiteral("工程编号[%1]不存在!").arg(projectsNo.left(20)));
    ctx.requireCompany(text(c));
    return text(c);
}

// Material consumption of a project: what its audited stock-out bills of
// type "002" gave out less what its audited stock-in bills of type "002"
// took back, per material. Columns by position and name: MaterialNo,
// MaterialName, MaterialType, MaterialSpecification, MaterialUnit,
// MaterialPrice (the amount over the quantity, 4 places), Quantity, Totail
// (each line's price x quantity rounded to 2 places, summed).
CallResult materialSum(ProcContext& ctx, const QVariantList& args) {
    const QString projectsNo = argText(args, 0).trimmed();
    requireProject(ctx, projectsNo);
    struct Line {
        QString no, name, spec, unit;
        int type = 0;
        Decimal quantity, total;
    };
    QList<Line> lines;
    QHash<QString, qsizetype> index;
    const auto take = [&](const char* master, const char* details, const char* key, int sign) {
        const QString sql =
            QStringLiteral("SELECT D.MaterialNo, D.MaterialName, D.MaterialSpecification, D.MaterialUnit, "
                           "D.MaterialPrice, D.Quantity, M2.MaterialType FROM %1 D JOIN %2 M ON M.%3 = D.%3 "
                           "LEFT JOIN PR_Materials M2 ON M2.MaterialNo = D.MaterialNo "
                           "WHERE M.ProjectsNo = :p AND M.Audited = 1 AND M.%4 = '002' ORDER BY D.RecNo")
                .arg(QString::fromLatin1(details), QString::fromLatin1(master), QString::fromLatin1(key),
                     QString::fromLatin1(key).replace(QStringLiteral("BillNo"), QStringLiteral("BillType")));
        for (const QVariantList& r : rows(ctx, sql, p({{"p", projectsNo}}))) {
            const QString no = text(r[0]);
            if (!index.contains(no)) {
                index.insert(no, lines.size());
                lines << Line{no, text(r[1]), text(r[2]), text(r[3]), r[6].toInt(), {}, {}};
            }
            Line& l = lines[index.value(no)];
            const Decimal q = stored(r[5]);
            const Decimal t = money::roundDecimal(Exact(stored(r[4])) * Exact(q), 2);
            l.quantity += sign > 0 ? q : -q;
            l.total += sign > 0 ? t : -t;
        }
    };
    take("CK_OutBillMaster", "CK_OutBillDetails", "OutBillNo", 1);
    take("CK_InBillMaster", "CK_InBillDetails", "InBillNo", -1);
    DataPacket d;
    const auto field = [&](const char* n, FieldType t, int size = 0) {
        d.fields << FieldDef{QString::fromLatin1(n), t, size, false, false, false};
    };
    field("MaterialNo", FieldType::String, 50);
    field("MaterialName", FieldType::String, 50);
    field("MaterialType", FieldType::Integer);
    field("MaterialSpecification", FieldType::String, 50);
    field("MaterialUnit", FieldType::String, 50);
    field("MaterialPrice", FieldType::Decimal);
    field("Quantity", FieldType::Decimal);
    field("Totail", FieldType::Decimal);
    for (const Line& l : lines) {
        if (l.quantity.isZero() && l.total.isZero())
            continue;
        const Decimal price =
            l.quantity.isZero() ? Decimal() : money::roundDecimal(Exact(l.total) / Exact(l.quantity), 4);
        d.rows << Row{l.no,
                      l.name,
                      l.type,
                      l.spec,
                      l.unit,
                      QVariant::fromValue(price),
                      QVariant::fromValue(l.quantity),
                      QVariant::fromValue(l.total)};
    }
    CallResult out;
    out.data = std::move(d);
    return out;
}

// ---------------------------------------------------------------- charging


constexpr int kChargeRight = rights::kProjectCharge;
constexpr int kProjectBillKind = 6; // 工程收费票据

// spPR_Charging(date, user, pay kind, toll type, project, project type, customer,
//               full name, address, paid before, receivable, paid, cash, note,
//               VAT flag, VAT, VAT number, company, form[, request id])
// The date and operator are the session's; the project's identity and
// totals are read from the project, not taken from the call. One
// transaction: the payment row, the charge through the posting routine (its
// link to the payment), the project's paid amount and the payment's bill.
CallResult charging(ProcContext& ctx, const QVariantList& a) {
    ctx.requireRight(kChargeRight);
    const int payKind = argInt(a, 2);
    if (payKind < 0 || payKind > 2)
        throw Error(err::kArgs, QStringLiteral("未知的付款方式[%1]").arg(payKind));
    const int tollType = argInt(a, 3);
    const QString projectsNo = argText(a, 4).trimmed();
    const Decimal paid = optionalMoneyArgument(a, 11, "本次实收金额").value_or(Decimal());
    const Decimal cash = payKind == 0 ? paid : Decimal();
    const QString desc = argText(a, 13);
    if (desc.size() > 500)
        throw Error(err::kArgs, QStringLiteral("说明不能超过500个字"));
    const bool isVat = flag(a.value(14));
    const Decimal vat = optionalMoneyArgument(a, 15, "增值税金").value_or(Decimal());
    const QString vatNo = argText(a, 16).trimmed().left(20);
    const QString requestId = a.size() > 19 ? argText(a, 19).trimmed() : QString();
    if (requestId.size() > 64)
        throw Error(err::kArgs, QStringLiteral("请求编号过长"));
    if (paid <= Decimal(0))
        throw Error(err::kArgs, QStringLiteral("本次实收金额必须大于0!"));
    if (vat < Decimal(0) || vat > paid)
        throw Error(err::kArgs, QStringLiteral("增值税金[%1]无效").arg(vat.toString(2)));

    // The project, locked first: one payment of a project at a time, so a
    // payment sent again (a second click, a resend from another session)
    // finds the first one below.
    ctx.exec(QStringLiteral("UPDATE PR_Projects SET PaidTotail = PaidTotail WHERE ProjectsNo = :p"),
             p({{"p", projectsNo}}));
    const auto found = rows(ctx,
                            QStringLiteral("SELECT CompCode, ProjectType, CustID, CustName, FullName, CustAddr, Phone, "
                                           "Connecter, MobileNo, DealTotail, PaidTotail FROM PR_Projects "
                                           "WHERE ProjectsNo = :p"),
                            p({{"p", projectsNo}}));
    if (found.isEmpty())
        throw Error(err::kProc, QStringLiteral("工程编号[%1]不存在!").arg(projectsNo.left(20)));
    const QVariantList& pr = found.first();
    const QString company = text(pr[0]);
    ctx.requireCompany(company);
    const QString known =
        requestId.isEmpty() ? QString() : Posting::repeatedCharge(ctx, requestId, QString(), company, projectsNo);
    if (!known.isEmpty())
        return chargeAnswer(known);
    const Decimal deal = stored(pr[9]);
    const Decimal paidBefore = stored(pr[10]);
    const Decimal receivable = deal - paidBefore;
    if (paid > receivable)
        throw Error(err::kProc, QStringLiteral("本次实收金额[%1]大于应收金额[%2],不能收费!")
                                    .arg(paid.toString(2), receivable.toString(2)));

    const QDateTime when(ctx.businessDate(), QTime::currentTime());
    const QString user = ctx.operatorCode();
    const QString custName = text(pr[3]);
    const QString fullName = text(pr[4]).isEmpty() ? custName : text(pr[4]);
    ctx.exec(QStringLiteral(
                 "INSERT INTO PR_Charging (ProjectsNo, CreateDate, CreateUser, ProjectType, CompCode, CustID, "
                 "CustName, FullName, CustAddr, Phone, Connecter, MobileNo, ChargeID, ChargeDate, ChargeUser, "
                 "PayKind, TollType, PayedTotail, DealTotail, PaiedTotail, IsVAT, VATTotail, BankTotail, CashTotail, "
                 "POSTotail, ChargeDesc, VATNo, IsSubmit, IsCompleted) VALUES (:p, :d, :u, :pt, :co, :c, :cn, :fn, "
                 ":ca, :ph, :cc, :mo, '', :d, :u, :pk, :tt, :before, :deal, :paid, :vat, :vt, :bank, :cash, :pos, "
                 ":desc, :vn, 0, 0)"),
             p({{"p", projectsNo},
                {"d", when},
                {"u", user},
                {"pt", pr[1].toInt()},
                {"co", company},
                {"c", text(pr[2])},
                {"cn", custName},
                {"fn", fullName},
                {"ca", text(pr[5])},
                {"ph", text(pr[6])},
                {"cc", text(pr[7])},
                {"mo", text(pr[8])},
                {"pk", payKind},
                {"tt", tollType},
                {"before", QVariant::fromValue(paidBefore)},
                {"deal", QVariant::fromValue(receivable)},
                {"paid", QVariant::fromValue(paid)},
                {"vat", isVat ? 1 : 0},
                {"vt", QVariant::fromValue(vat)},
                {"bank", QVariant::fromValue(payKind == 1 ? paid : Decimal())},
                {"cash", QVariant::fromValue(cash)},
                {"pos", QVariant::fromValue(payKind == 2 ? paid : Decimal())},
                {"desc", desc},
                {"vn", vatNo}}));
    const int recNo = ctx.scalar(QStringLiteral("SELECT MAX(RecNo) FROM PR_Charging WHERE ProjectsNo = :p"),
                                 p({{"p", projectsNo}}))
                          .toInt();

    PostingRequest r;
    r.paid = paid;
    r.payKind = payKind;
    r.cash = cash;
    r.desc = desc;
    r.requestId = requestId;
    r.project = ProjectPayment{recNo, company, fullName, text(pr[5]), projectsNo};
    const PostingResult posted = Posting(ctx).post(r);
    // Under the project's lock a repeat was answered above; one found now
    // was posted meanwhile: run again, which answers it.
    if (posted.repeated)
        throw DbConflict(err::kDb, QStringLiteral("工程收费的请求编号[%1]已被使用").arg(requestId.left(64)));

    ctx.exec(QStringLiteral("UPDATE PR_Projects SET PaidTotail = :paid WHERE ProjectsNo = :p"),
             p({{"paid", QVariant::fromValue(paidBefore + paid)}, {"p", projectsNo}}));
    // The payment's bill, unnumbered: the bill printing reserves its number.
    ctx.exec(QStringLiteral("INSERT INTO TM_BillDetail (BillNo, BillType, Printed, Added, Canceled, Checked, ChargeID, "
                            "ChargeDate, ChargeUser, CustID, CustName, CustAddress, SumTotail, BillDesc, CompCode, "
                            "String0) VALUES (0, :k, 0, 0, 0, 0, :id, :d, :u, :c, :cn, :ca, :s, :desc, :co, :p)"),
             p({{"k", kProjectBillKind},
                {"id", posted.chargeId},
                {"d", when},
                {"u", user},
                {"c", text(pr[2])},
                {"cn", fullName.left(100)},
                {"ca", text(pr[5]).left(100)},
                {"s", QVariant::fromValue(paid)},
                {"desc", desc.left(400)},
                {"co", company},
                {"p", projectsNo}}));

    return chargeAnswer(posted.chargeId);
}

} // namespace projects_ii_cpp
} // namespace

CallResult projectPickList(ProcContext& ctx, const QVariantList& args) {
    using namespace projects_ii_cpp;
    // The project picker: the customer file, the project steps and the
    // stock bills fill from it.
    proc::requireAnyRight(ctx, {2010, 6011, 6012, 6013, 6014, 6015, 6016, 6017, 6018, 8010, 8011, 8012, 8013});
    const QString company = argText(args, 0).trimmed();
    ctx.requireCompany(company);
    const QDate from = dateArg(args, 1);
    const QDate to = dateArg(args, 2);
    const QString name = argText(args, 3).trimmed();
    const QString address = argText(args, 4).trimmed();
    QString sql = QStringLiteral("SELECT P.*, S.StateName AS pStatesName FROM PR_Projects P "
                                 "LEFT JOIN PR_States S ON S.iState = P.pStates "
                                 "WHERE P.CompCode = :c AND P.CreateDate >= :b AND P.CreateDate < :e");
    QVariantMap params = p({{"c", company}, {"b", from.startOfDay()}, {"e", to.addDays(1).startOfDay()}});
    if (!name.isEmpty()) {
        sql += QStringLiteral(" AND ") + ctx.dialect().likeSql(QStringLiteral("P.CustName"), QStringLiteral(":n"), true);
        params.insert(QStringLiteral("n"), u'%' + escapeLike(name) + u'%');
    }
    if (!address.isEmpty()) {
        sql += QStringLiteral(" AND ") + ctx.dialect().likeSql(QStringLiteral("P.CustAddr"), QStringLiteral(":a"), true);
        params.insert(QStringLiteral("a"), u'%' + escapeLike(address) + u'%');
    }
    sql += QStringLiteral(" ORDER BY P.CreateDate, P.RecNo");
    CallResult r;
    r.data = ctx.select(sql, params);
    return r;
}

// PR_ProjectByNo(company, project number): the company's project of that
// number, as the picker lists it (a company the session works in); no row
// when the company has none (a step dialog's project typed by number).
static CallResult projectByNo(ProcContext& ctx, const QVariantList& args) {
    using namespace projects_ii_cpp;
    const QString company = argText(args, 0).trimmed();
    ctx.requireCompany(company);
    const QString number = argText(args, 1).trimmed();
    if (number.size() > 20)
        throw Error(err::kArgs, QStringLiteral("工程编号[%1]过长").arg(number.left(40)));
    CallResult r;
    r.data = ctx.select(QStringLiteral("SELECT P.*, S.StateName AS pStatesName FROM PR_Projects P "
                                       "LEFT JOIN PR_States S ON S.iState = P.pStates "
                                       "WHERE P.CompCode = :c AND P.ProjectsNo = :p"),
                        p({{"c", company}, {"p", number}}));
    return r;
}

void registerProjectsII(Registry& r) {
    using namespace projects_ii_cpp;
    r.addReadProcedure(QStringLiteral("PR_ProjectByNo"), 2,
                        proc::needsRight({2010, 6011, 6012, 6013, 6014, 6015, 6016, 6017, 6018, 8010, 8011, 8012, 8013},
                                         projectByNo));
    for (const NumberKind& k : kNumbers)
        r.addFunction(QString::fromLatin1(k.function), 2,
                      [&k](ProcContext& ctx, const QVariantList& args) { return stepNumber(ctx, k, args); });
    r.addReadProcedure(QStringLiteral("PR_MaterialSum"), 1, proc::needsRight({6002, 6014, 6018}, materialSum));
    r.addProcedure(QStringLiteral("spPR_Charging"), 19, moneyGuarded(charging));
    r.addProcedure(QStringLiteral("spPR_Charging"), 20, moneyGuarded(charging));
}

} // namespace aq::server
