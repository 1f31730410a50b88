// TM_SetInvDatas and TM_InvIsCreated: the bill rows of a charge, one kind at
// a time, born unnumbered and unprinted. The amounts come from the stored fee
// rows the charge collected (its links), never from the client.

#include "platform/appserver/procedures/InvDatas.h"

#include "platform/appserver/procedures/Posting.h"
#include "platform/appserver/procedures/ProcHelpers.h"
#include "platform/common/BillKinds.h"
#include "platform/money/Exact.h"
#include "platform/money/Money.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <algorithm>
#include <optional>

namespace aq::server {

namespace {
namespace inv_datas_cpp {

using proc::p;

constexpr int kPrintBills = 5003004;     // 打印票据
constexpr int kOtherCollector = 5011003; // another collector's charges

// Stored amounts reach the bill without passing through floating point: a Decimal is taken as it
// is, anything else is parsed from its text by Exact and rounded to the Decimal scale. Null counts
// as zero.
Decimal amountOf(const QVariant& v) {
    if (v.isNull() || !v.isValid())
        return Decimal();
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>();
    const auto e = Exact::parse(v.toString().trimmed());
    // A value that cannot be read stops the whole operation; counting it as zero would produce a
    // bill with a wrong total.
    if (!e)
        throw Error(err::kDb, QStringLiteral("stored amount \"%1\" is not a number").arg(v.toString().left(40)));
    return money::roundDecimal(*e, Decimal::kScale);
}

using proc::dec;

using proc::flagOn;

// The test relies on the kinds being numbered so that the water ones run from 0 to
// kAdvanceReceipt. Sewage (4) and sanitation (5) are compared by number wherever they matter.
bool isWaterKind(int billType) { return billType >= 0 && billType <= bills::kAdvanceReceipt; }

// The bill's detail lines of a fee: suffix "" and 1 to 5, as both the fee
// rows and the bill rows name them.
const char* const kSlots[] = {"", "1", "2", "3", "4", "5"};

// A detail line. The first line of a fee is its base part: the tier bands
// (lines 1-3) are carved out of its quantity and every other line's amount
// out of the fee, so each quantity and amount is printed once and the lines
// add up to the fee.
struct Slot {
    QString code;
    // When several months share a bill, ton and amount are summed while ratio and price are
    // overwritten, so ton times price need not equal amount.
    Decimal ratio, price, ton, amount;
    // Set when a row had a code or a quantity for this line; insertBill leaves unused lines out.
    bool used = false;
};

constexpr int kTierSlots = 3; // lines 1-3: the tier bands inside the first part

// The amounts of one bill being built.
struct Bill {
    QString key;          // the group: a row, a meter or the whole charge
    // Taken from the last water row added, so a bill covering several meters shows the last one.
    QString meter, areaBook, recorder;
    QList<int> months;
    // Derate and vat are held as positive reductions and subtracted in sum(); a reversal flips the
    // sign of all of them.
    Decimal water, sewage, extra, lateFee, forfeit, derate, sanitation, sanitationLateFee, vat;
    Slot wr[6], pr[6];
    // The VAT share is taken off because plan() gives it a row of its own. Water 100, sewage 20,
    // late fee 5, derate 3 and vat 10 make 112 here, and the VAT row carries the other 10.
    Decimal sum() const {
        return water + sewage + extra + lateFee + forfeit - derate + sanitation + sanitationLateFee - vat;
    }
};

// A copy of the charge's TM_Details row. In state, 1 and 2 mark charges that get no bills, and 4
// together with a refCharge marks a reversal.
struct Charge {
    QString id, custId, custName, custAddress, company, user, refCharge, desc;
    QVariant date;
    int state = 0;
    bool checkedOut = false;
    int yearMonth = 0;
    Decimal due, thisAdv, fee;
};

// Locking the charge row makes concurrent bill making for one charge take turns: the second caller
// waits and then finds the first one's rows. Callers that only read pass false. The indexes below
// follow the order of the select list.
Charge loadCharge(ProcContext& ctx, const QString& chargeId, bool lock = true) {
    const auto found = proc::rows(
        ctx,
        QStringLiteral("SELECT ChargeID, BillKind, CustID, CustName, CustAddress, CompCode, ChargeDate, ChargeUser, "
                       "RefChargeID, InvCreated, YearMonth, DealTotail, ThisAdv, FeeTotail, sDesc FROM TM_Details "
                       "WHERE ChargeID = :id") +
            (lock ? ctx.dialect().lockSql(Dialect::Lock::Update) : QString()),
        p({{"id", chargeId}}));
    if (found.isEmpty())
        throw Error(err::kProc, QStringLiteral("流水号[%1]的收费记录不存在!").arg(chargeId));
    const QVariantList& r = found.first();
    Charge c;
    c.id = r[0].toString().trimmed();
    c.state = r[1].toInt();
    c.custId = r[2].toString().trimmed();
    c.custName = r[3].toString();
    c.custAddress = r[4].toString();
    c.company = r[5].toString().trimmed();
    c.date = r[6];
    c.user = r[7].toString().trimmed();
    c.refCharge = r[8].toString().trimmed();
    c.checkedOut = r[9].toInt() != 0;
    c.yearMonth = r[10].toInt();
    c.due = amountOf(r[11]);
    c.thisAdv = amountOf(r[12]);
    c.fee = amountOf(r[13]);
    c.desc = r[14].toString();
    return c;
}

// The defaults apply when SY_Params has no row 1: sewage and sanitation go on the water bill and
// amounts have two decimals.
struct Params {
    bool sewageApart = false;     // TM_InvPR: sewage has bills of its own (kind 4)
    bool sanitationApart = false; // TM_InvWS: sanitation has bills of its own (kind 5)
    int wTotalScale = 2, pTotalScale = 2;
};

Params loadParams(ProcContext& ctx) {
    const auto r = proc::rows(ctx, QStringLiteral("SELECT TM_InvPR, TM_InvWS, wTotalScale, pTotalScale FROM SY_Params "
                                                  "WHERE RecNo = 1"));
    Params out;
    if (r.isEmpty())
        return out;
    out.sewageApart = flagOn(r.first()[0]);
    out.sanitationApart = flagOn(r.first()[1]);
    // Null means 2 decimals, and other values are forced into 0 to 4, so 7 becomes 4.
    const auto scale = [](const QVariant& v) { return v.isNull() ? 2 : std::clamp(v.toInt(), 0, 4); };
    out.wTotalScale = scale(r.first()[2]);
    out.pTotalScale = scale(r.first()[3]);
    return out;
}

// Rows with equal keys end up on one bill. PerCustomer gives all of them the same key, which puts
// the whole charge on a single bill.
QString groupKey(BillMode mode, const QString& rowKey, const QString& meter) {
    switch (mode) {
    case BillMode::PerRow: return rowKey;
    case BillMode::PerMeter: return meter;
    case BillMode::PerCustomer: return QString();
    }
    return rowKey;
}

// "yyyy.mm" or "yyyy.mm-yyyy.mm" of the months a bill covers.
QString monthsText(QList<int> months) {
    // The list is a copy, so sorting leaves the bill's own months alone. 202403, 202401 and 202401
    // become "2024.01-2024.03"; a gap inside the range is not shown.
    std::sort(months.begin(), months.end());
    months.erase(std::unique(months.begin(), months.end()), months.end());
    const auto one = [](int ym) { return QStringLiteral("%1.%2").arg(ym / 100).arg(ym % 100, 2, 10, QLatin1Char('0')); };
    // After sorting the first month is the smallest, so a single month of 0 is enough to leave the
    // text empty.
    if (months.isEmpty() || months.first() <= 0)
        return QString();
    return months.size() == 1 ? one(months.first()) : one(months.first()) + u'-' + one(months.last());
}

// Turns the fee rows linked to one charge into bills of the requested kind, grouped by mode. It
// keeps references to the charge, request and parameters, which must outlive it. The bills
// accumulate in its members, so build() is meant to run once per object; a second run would add
// the same amounts again.
class Builder {
public:
    Builder(ProcContext& ctx, const Charge& charge, const InvDatasRequest& req, const Params& params)
        : m_ctx(ctx), m_charge(charge), m_req(req), m_params(params) {
        // A reversal bills its original's rows with every amount negated.
        m_negate = charge.state == 4 && !charge.refCharge.isEmpty();
        // Only the links are read from the original charge. The bills are still written under the
        // reversal's own number, since insertBill takes the id from the charge.
        m_source = m_negate ? charge.refCharge : charge.id;
    }

    QList<Bill> build() {
        // Water comes first: readSanitation looks up the bills and the meter and month index that
        // readWater leaves behind.
        readWater();
        readSanitation();
        QList<Bill> out;
        // QHash has no stable order, so m_order decides the sequence. It determines the order in
        // which the bills are inserted and which of them receives the advance in plan().
        for (const QString& key : m_order)
            out << m_bills.value(key);
        return out;
    }

    // Distinguishes a charge that collected no fee rows at all from one whose rows yield nothing
    // for this kind; plan() makes a substitute bill only for the former.
    bool hasLinks() const {
        return m_ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM TM_ChargeRows WHERE ChargeID = :id"),
                            p({{"id", m_source}}))
                   .toInt() > 0;
    }

private:
    Decimal signed_(Decimal d) const { return m_negate ? -d : d; }

    // Creates the bill on first use and records its key once in m_order. The returned reference
    // holds until another bill is inserted, as QHash may then move its entries.
    Bill& bill(const QString& key) {
        if (!m_bills.contains(key)) {
            m_order << key;
            Bill b;
            b.key = key;
            m_bills.insert(key, b);
        }
        return m_bills[key];
    }

    bool wantsWaterRows() const {
        return isWaterKind(m_req.billType) || m_req.billType == 4;
    }

    void readWater() {
        // Sanitation bills read the water rows too, but merely to fill m_meterMonth.
        if (!wantsWaterRows() && !(m_req.billType == 5))
            return;
        QStringList cols{QStringLiteral("r.RecNo"),      QStringLiteral("r.MeterNo"),     QStringLiteral("r.YearMonth"),
                         QStringLiteral("r.AreaBook"),   QStringLiteral("r.Recorder"),    QStringLiteral("r.SumTotail"),
                         QStringLiteral("r.WRTotail"),   QStringLiteral("r.PRTotail"),    QStringLiteral("r.WRLFTotail"),
                         QStringLiteral("r.PRLFTotail"), QStringLiteral("r.ForfeitTotail"),
                         QStringLiteral("r.DerateTotail"), QStringLiteral("l.VATAmount")};
        // The 13 columns before this point are read below by fixed index. Taking the size here
        // keeps the detail columns in place when another column is appended to the list above.
        const int fixed = int(cols.size());
        // Adds 2 fees x 6 lines x 4 parts = 48 columns. The nesting order matters, because the
        // reading loop computes positions from it: Code, Ratio, Price and Ton sit at offsets 0 to
        // 3 of each line.
        for (const char* fee : {"WR", "PR"})
            for (const char* s : kSlots)
                for (const char* part : {"Code", "Ratio", "Price", "Ton"})
                    cols << QStringLiteral("r.%1%2%3").arg(QLatin1String(fee), QLatin1String(part), QLatin1String(s));
        // Sorting by meter and then month lets later months overwrite earlier codes and prices,
        // and brings a meter's rows together. The VAT amount comes from the link, not from the fee
        // row.
        const auto found = proc::rows(
            m_ctx,
            QStringLiteral("SELECT %1 FROM TM_ChargeRows l JOIN RE_DATA r ON r.RecNo = l.RecNo "
                           "WHERE l.ChargeID = :id AND l.RowKind = 'W' ORDER BY r.MeterNo, r.YearMonth, r.RecNo")
                .arg(cols.join(QStringLiteral(", "))),
            p({{"id", m_source}}));
        for (const QVariantList& r : found) {
            const QString meter = r[1].toString().trimmed();
            const int month = r[2].toInt();
            // If a meter has two rows for one month, the later RecNo replaces the earlier one in
            // this index.
            m_meterMonth.insert(meter + u'|' + QString::number(month), r[0].toString());
            if (m_req.billType == 5)
                continue; // only the keys, for sanitation grouping
            // The sign is applied once, as the amounts are read, so the sums below work alike for
            // charges and reversals. Quantities are still unsigned and get their sign when they
            // are added.
            const Decimal sum = signed_(amountOf(r[5]));
            const Decimal wr = signed_(amountOf(r[6]));
            const Decimal pr = signed_(amountOf(r[7]));
            const Decimal wrLf = signed_(amountOf(r[8]));
            const Decimal prLf = signed_(amountOf(r[9]));
            const Decimal forfeit = signed_(amountOf(r[10]));
            const Decimal derate = signed_(amountOf(r[11]));
            const Decimal vat = signed_(amountOf(r[12]));
            const bool sewageHere = m_req.billType == 4 || !m_params.sewageApart;
            if (m_req.billType == 4) {
                // A row without sewage amounts must not open a bill, or the sewage kind would get
                // empty ones.
                if (pr.isZero() && prLf.isZero())
                    continue;
            }
            Bill& b = bill(groupKey(m_req.mode, r[0].toString(), meter));
            b.meter = meter;
            b.areaBook = r[3].toString().trimmed();
            b.recorder = r[4].toString().trimmed();
            b.months << month;
            if (m_req.billType == 4) {
                b.sewage += pr;
                b.lateFee += prLf;
            } else {
                b.water += wr;
                b.lateFee += wrLf;
                // With sewage billed apart, its amounts are left off this bill. The extra charge
                // below still subtracts them from the row's total, so they do not come back as an
                // extra.
                if (sewageHere) {
                    b.sewage += pr;
                    b.lateFee += prLf;
                }
                // Example for the extra that follows: a total of 130 with water 100, sewage 20,
                // late fees 2 and 1, forfeit 5 and derate 3 leaves 130 - 100 - 20 - 2 - 1 - 5 + 3
                // = 5.
                b.forfeit += forfeit;
                b.derate += derate;
                // The extra charges: whatever the row's total holds besides.
                b.extra += sum - wr - pr - wrLf - prLf - forfeit + derate;
                // The VAT invoice kind bills the full amount itself, so no share is split off from
                // it.
                if (m_req.isVat && m_req.billType != bills::kVatInvoice)
                    b.vat += vat;
            }
            // Detail lines: quantities and amounts add up month by month,
            // code and price are the latest month's.
            for (int fee = 0; fee < 2; ++fee) {
                // Fee 0 is water (WR) and fee 1 is sewage (PR). The sewage kind shows no water
                // lines, and a water bill shows sewage lines only when sewage is not billed apart.
                const bool shown = fee == 0 ? m_req.billType != 4 : sewageHere;
                if (!shown)
                    continue;
                const int first = fixed + fee * 6 * 4;
                const int scale = fee == 0 ? m_params.wTotalScale : m_params.pTotalScale;
                // Both totals belong to this one row and are unsigned; the sign follows when they
                // are taken off the base line.
                Decimal others, banded;
                for (int s = 0; s < 6; ++s) {
                    const int i = first + s * 4;
                    const QString code = r[i].toString().trimmed();
                    const Decimal ton = amountOf(r[i + 3]);
                    // A line with neither code nor quantity does not exist for this row. One with
                    // a code and a zero quantity is kept.
                    if (code.isEmpty() && ton.isZero())
                        continue;
                    Slot& slot = fee == 0 ? b.wr[s] : b.pr[s];
                    slot.used = true;
                    // A later month without a code does not erase the code an earlier month gave.
                    if (!code.isEmpty())
                        slot.code = code;
                    slot.ratio = amountOf(r[i + 1]);
                    slot.price = amountOf(r[i + 2]);
                    if (s == 0)
                        continue; // the base part takes what the others leave
                    // The amount is worked out per row with that month's price and added
                    // afterwards. Pricing the summed quantity at the latest price would go wrong
                    // whenever the price changed between months.
                    const Decimal amount = money::partAmount(Exact(ton), Exact(slot.price), scale);
                    slot.ton += signed_(ton);
                    slot.amount += signed_(amount);
                    others += amount;
                    if (s <= kTierSlots)
                        banded += ton;
                }
                Slot& base = fee == 0 ? b.wr[0] : b.pr[0];
                base.ton += signed_(amountOf(r[first + 3]) - banded);
                // The fee already carries its sign, so the other lines' total needs it as well: in
                // a reversal -105 + 45 gives -60. Rounding differences of the other lines end up
                // in the base amount.
                base.amount += (fee == 0 ? wr : pr) - signed_(others);
            }
        }
    }

    void readSanitation() {
        // Sanitation is billed under its own kind, or on the water bill when TM_InvWS does not
        // separate it.
        const bool here = m_req.billType == 5 || (isWaterKind(m_req.billType) && !m_params.sanitationApart);
        if (!here)
            return;
        const auto found = proc::rows(
            m_ctx,
            QStringLiteral("SELECT s.RecNo, s.MeterNo, s.YearMonth, s.AreaBook, s.WSTotail, s.WSLFTotail "
                           "FROM TM_ChargeRows l JOIN CH_WSTotail s ON s.RecNo = l.RecNo "
                           "WHERE l.ChargeID = :id AND l.RowKind = 'S' ORDER BY s.MeterNo, s.YearMonth, s.RecNo"),
            p({{"id", m_source}}));
        for (const QVariantList& r : found) {
            const QString meter = r[1].toString().trimmed();
            const int month = r[2].toInt();
            const Decimal lf = signed_(amountOf(r[5]));
            const Decimal ws = signed_(amountOf(r[4]));
            QString key;
            if (m_req.billType == 5) {
                key = groupKey(m_req.mode, QStringLiteral("S") + r[0].toString(), meter);
            } else {
                // On the water bill: with the month row of its meter and month,
                // else with the meter's bill, else with the last bill.
                key = groupKey(m_req.mode, m_meterMonth.value(meter + u'|' + QString::number(month)), meter);
                // Reached when the month has no water row, or when its row opened no bill. In
                // PerCustomer mode the single shared key matches as soon as there is any bill.
                if (!m_bills.contains(key)) {
                    key.clear();
                    // The search does not stop at the first match, so the meter's last bill is the
                    // one chosen.
                    for (const QString& k : m_order)
                        if (m_bills.value(k).meter == meter)
                            key = k;
                    if (key.isEmpty() && !m_order.isEmpty())
                        key = m_order.last();
                }
            }
            // If there is no water bill at all, the key stays empty and the charge's sanitation
            // rows gather on one new bill.
            Bill& b = bill(key);
            // Meter and area book are filled only when missing, so a bill that came from water
            // rows keeps the values of those rows.
            if (b.meter.isEmpty())
                b.meter = meter;
            if (b.areaBook.isEmpty())
                b.areaBook = r[3].toString().trimmed();
            b.months << month;
            b.sanitation += ws;
            b.sanitationLateFee += lf;
        }
    }

    ProcContext& m_ctx;
    const Charge& m_charge;
    const InvDatasRequest& m_req;
    const Params& m_params;
    bool m_negate = false;
    QString m_source;
    QStringList m_order;
    QHash<QString, Bill> m_bills;
    QHash<QString, QString> m_meterMonth; // "meter|yyyymm" -> water row's RecNo
};

struct Item {
    QString name;
    Decimal amount;
};

// The eight items add up to Bill::sum(), with derate and VAT shown as negative amounts. A new
// amount in Bill has to be added in both places, and insertBill has columns for no more than eight
// items. Zero items are left out.
QList<Item> itemsOf(const Bill& b) {
    QList<Item> all{{QStringLiteral("水费"), b.water},
                    {QStringLiteral("污水处理费"), b.sewage},
                    {QStringLiteral("附加费"), b.extra},
                    {QStringLiteral("违约金"), b.forfeit},
                    {QStringLiteral("减免"), -b.derate},
                    {QStringLiteral("公用事业费"), b.sanitation},
                    {QStringLiteral("滞纳金"), b.lateFee + b.sanitationLateFee},
                    {QStringLiteral("增值税发票金额"), -b.vat}};
    QList<Item> out;
    for (const Item& i : all)
        if (!i.amount.isZero())
            out << i;
    return out;
}

qint64 insertBill(ProcContext& ctx, const Charge& c, int billType, const Bill& b, Decimal sum, Decimal advance,
                  const QList<Item>& items) {
    QStringList cols{QStringLiteral("BillNo"),     QStringLiteral("BillType"),   QStringLiteral("Printed"),
                     QStringLiteral("Added"),      QStringLiteral("Canceled"),   QStringLiteral("Checked"),
                     QStringLiteral("ChargeID"),   QStringLiteral("ChargeDate"), QStringLiteral("ChargeUser"),
                     QStringLiteral("ChargeUser2"), QStringLiteral("AreaBook"),  QStringLiteral("CustID"),
                     QStringLiteral("CustName"),   QStringLiteral("CustAddress"), QStringLiteral("SumTotail"),
                     QStringLiteral("ATotail9"),   QStringLiteral("BillDesc"),   QStringLiteral("CompCode"),
                     QStringLiteral("YearMonth"),  QStringLiteral("String9")};
    // Values are matched to columns by name: a name in cols without an entry here would be
    // inserted as null, and an entry without a column would be ignored. BillNo 0 stands for a bill
    // not yet numbered.
    QVariantMap v{{QStringLiteral("BillNo"), 0},
                  {QStringLiteral("BillType"), billType},
                  {QStringLiteral("Printed"), 0},
                  {QStringLiteral("Added"), 0},
                  {QStringLiteral("Canceled"), 0},
                  // A bill of a charge already checked out is born checked.
                  {QStringLiteral("Checked"), c.checkedOut ? 1 : 0},
                  {QStringLiteral("ChargeID"), c.id},
                  {QStringLiteral("ChargeDate"), c.date},
                  {QStringLiteral("ChargeUser"), c.user},
                  {QStringLiteral("ChargeUser2"), b.recorder.left(20)},
                  {QStringLiteral("AreaBook"), b.areaBook.left(10)},
                  {QStringLiteral("CustID"), c.custId},
                  {QStringLiteral("CustName"), c.custName.left(100)},
                  {QStringLiteral("CustAddress"), c.custAddress.left(100)},
                  {QStringLiteral("SumTotail"), dec(sum)},
                  {QStringLiteral("ATotail9"), dec(advance)},
                  {QStringLiteral("CompCode"), c.company},
                  {QStringLiteral("YearMonth"), c.yearMonth},
                  {QStringLiteral("String9"), monthsText(b.months)}};
    QString desc;
    // The meter and months come first and the charge's own description follows after a space. A
    // bill without a meter, such as one for a deposit, has only the description.
    if (!b.meter.isEmpty())
        desc = QStringLiteral("水表:%1 月份:%2").arg(b.meter, monthsText(b.months));
    if (!c.desc.trimmed().isEmpty())
        desc += (desc.isEmpty() ? QString() : QStringLiteral(" ")) + c.desc.trimmed();
    v.insert(QStringLiteral("BillDesc"), desc.left(400));
    // The items: String0-String7 with Totail0-Totail7 (String8 is the
    // invoice code, written when the number is reserved).
    for (int i = 0; i < items.size() && i < 8; ++i) {
        cols << QStringLiteral("String%1").arg(i) << QStringLiteral("Totail%1").arg(i);
        v.insert(QStringLiteral("String%1").arg(i), items[i].name);
        v.insert(QStringLiteral("Totail%1").arg(i), dec(items[i].amount));
    }
    // A VAT invoice row carries its single item and no detail lines.
    if (billType != bills::kVatInvoice) {
        for (int fee = 0; fee < 2; ++fee) {
            for (int s = 0; s < 6; ++s) {
                const Slot& slot = fee == 0 ? b.wr[s] : b.pr[s];
                const Decimal feeAmount = fee == 0 ? b.water : b.sewage;
                // The base line is written even when the fee row gave it no code or quantity,
                // provided the fee has an amount; otherwise the printed lines would not add up to
                // the fee.
                if (!slot.used && !(s == 0 && !feeAmount.isZero()))
                    continue;
                const QString prefix = fee == 0 ? QStringLiteral("WR") : QStringLiteral("PR");
                const QString suffix = QString::fromLatin1(kSlots[s]);
                const Decimal amount = slot.amount;
                for (const auto& [part, value] :
                     {std::pair{QStringLiteral("Code"), QVariant(slot.code.left(20))},
                      std::pair{QStringLiteral("Ratio"), dec(slot.ratio)},
                      std::pair{QStringLiteral("Ton"), dec(slot.ton)},
                      std::pair{QStringLiteral("Price"), dec(slot.price)},
                      std::pair{QStringLiteral("Totail"), dec(amount)}}) {
                    cols << prefix + part + suffix;
                    v.insert(prefix + part + suffix, value);
                }
            }
        }
    }
    QStringList names;
    QVariantMap params2;
    // Column names go into the statement text and values are bound as v0, v1 and so on. Both lists
    // are built from cols in one loop, so they cannot get out of step.
    for (int i = 0; i < cols.size(); ++i) {
        names << QStringLiteral(":v%1").arg(i);
        params2.insert(QStringLiteral("v%1").arg(i), v.value(cols[i]));
    }
    ctx.exec(QStringLiteral("INSERT INTO TM_BillDetail (%1) VALUES (%2)").arg(cols.join(u','), names.join(u',')),
             params2);
    // The highest RecNo of the charge is taken as the row just inserted. The lock on the charge
    // row, taken in setInvDatas, keeps a second call from adding a newer one in between.
    return ctx.scalar(QStringLiteral("SELECT MAX(RecNo) FROM TM_BillDetail WHERE ChargeID = :id"), p({{"id", c.id}}))
        .toLongLong();
}

// Pairs each bill row's RecNo with whether it is voided, oldest first. The types are integers
// formatted here, so the IN list consists of numbers.
QList<std::pair<qint64, bool>> existingRows(ProcContext& ctx, const QString& chargeId, const QList<int>& types) {
    QStringList t;
    for (int n : types)
        t << QString::number(n);
    QList<std::pair<qint64, bool>> out;
    for (const QVariantList& r :
         proc::rows(ctx,
                    QStringLiteral("SELECT RecNo, Canceled FROM TM_BillDetail WHERE ChargeID = :id AND BillType IN (%1) "
                                   "ORDER BY RecNo")
                        .arg(t.join(u',')),
                    p({{"id", chargeId}})))
        out.append({r[0].toLongLong(), r[1].toInt() != 0});
    return out;
}

// Used both for the search before billing and for invIsCreated, so the two agree on which rows
// belong to a kind. The isVat flag plays no part in it.
QList<int> kindTypes(const InvDatasRequest& req) {
    // A water bill made with VAT shares has VAT invoice rows beside it.
    if (isWaterKind(req.billType) && req.billType != bills::kVatInvoice)
        return {req.billType, bills::kVatInvoice};
    return {req.billType};
}

} // namespace inv_datas_cpp
} // namespace

namespace {
namespace inv_datas_cpp {

// A bill row to be written.
struct Planned {
    Bill bill;
    // Differs from the requested kind for the VAT invoice row that plan() adds beside a water
    // bill.
    int billType = 0;
    Decimal sum, advance;
    QList<Item> items;
};

// Checks shared by making and counting bills. The arguments are checked before any query; the
// company can be checked only after loading, since it is read from the charge.
Charge checkedCharge(ProcContext& ctx, const InvDatasRequest& req, bool lock) {
    const QString chargeId = req.chargeId.trimmed();
    if (chargeId.isEmpty() || chargeId.size() > 20)
        throw Error(err::kArgs, QStringLiteral("流水号不正确"));
    if (req.billType < 0 || req.billType > 5)
        throw Error(err::kArgs, QStringLiteral("票据类型[%1]不能由收费生成").arg(req.billType));
    const Charge charge = loadCharge(ctx, chargeId, lock);
    ctx.requireCompany(charge.company);
    // Returned charges are refused, while a reversal (state 4) passes and is billed with negative
    // amounts.
    if (charge.state == 1 || charge.state == 2)
        throw Error(err::kProc, QString::fromUtf16(kReturnedChargeBills).arg(charge.id));
    return charge;
}

// The kind's existing rows when they answer the call (nullopt: bill anew).
std::optional<QList<qint64>> answeredRows(ProcContext& ctx, const Charge& charge, const InvDatasRequest& req) {
    const auto existing = existingRows(ctx, charge.id, kindTypes(req));
    // The explicit test for an empty list is needed because all_of is true for one.
    const bool allVoided =
        !existing.isEmpty() && std::all_of(existing.begin(), existing.end(), [](const auto& e) { return e.second; });
    // New rows are made when there are none yet, or when isAdd is set and every earlier one is
    // voided. With one live row among voided ones, all of them are answered and nothing is added.
    if (existing.isEmpty() || (req.isAdd && allVoided))
        return std::nullopt;
    QList<qint64> out;
    for (const auto& e : existing)
        out << e.first;
    return out;
}

// Decides which rows would be written without writing any, so setInvDatas and invBillsNeeded reach
// the same result from the same rules.
QList<Planned> plan(ProcContext& ctx, const Charge& charge, const InvDatasRequest& req, const Params& params) {
    Builder builder(ctx, charge, req, params);
    QList<Bill> bills = builder.build();
    const bool water = isWaterKind(req.billType);
    if (water && bills.isEmpty() && !builder.hasLinks()) {
        // A charge without fee rows (a deposit, a refund): one bill of its due.
        Bill b;
        // Due and fee come from this charge itself: a due of 50 with a fee of 2 gives a bill of
        // 48.
        b.water = charge.due - charge.fee;
        bills << b;
    }
    QList<Planned> out;
    // The advance appears once per charge and only on water kinds; for other kinds it counts as
    // done from the start.
    bool advanceDone = !water || charge.thisAdv.isZero();
    for (const Bill& b : bills) {
        const Decimal sum = b.sum();
        const Decimal advance = advanceDone ? Decimal() : charge.thisAdv;
        // The first bill takes the advance even if its own sum is zero. After that, a bill whose
        // sum is zero is dropped.
        if (!sum.isZero() || !advance.isZero()) {
            out << Planned{b, req.billType, sum, advance, itemsOf(b)};
            advanceDone = true;
        }
        // The VAT share follows directly after the bill it was taken from, and never carries an
        // advance.
        if (!b.vat.isZero())
            out << Planned{b, bills::kVatInvoice, b.vat, Decimal(), {{QStringLiteral("增值税"), b.vat}}};
    }
    if (!advanceDone) // the advance arising has a bill even when the rows bill nothing
        out << Planned{Bill{}, req.billType, Decimal(), charge.thisAdv, {}};
    return out;
}

} // namespace inv_datas_cpp
} // namespace

// The lock comes first, then the search for existing rows, then planning and inserting. Repeating
// the call therefore answers the same rows with created left unset, instead of billing the charge
// twice.
InvDatasResult setInvDatas(ProcContext& ctx, const InvDatasRequest& req) {
    using namespace inv_datas_cpp;
    const Charge charge = checkedCharge(ctx, req, true);
    InvDatasResult result;
    if (const auto rows = answeredRows(ctx, charge, req)) {
        result.recNos = *rows;
        return result;
    }
    const Params params = loadParams(ctx);
    // Rows are inserted in planned order, and recNos keeps that order for the answer.
    for (const Planned& p : plan(ctx, charge, req, params))
        result.recNos << insertBill(ctx, charge, p.billType, p.bill, p.sum, p.advance, p.items);
    result.created = !result.recNos.isEmpty();
    return result;
}

int invBillsNeeded(ProcContext& ctx, const InvDatasRequest& req) {
    using namespace inv_datas_cpp;
    const Charge charge = checkedCharge(ctx, req, false);
    // For a charge already billed, only rows that still need a form are counted: unprinted, not
    // voided, and with a sum or an advance.
    if (answeredRows(ctx, charge, req))
        return ctx
            .scalar(QStringLiteral("SELECT COUNT(*) FROM TM_BillDetail WHERE ChargeID = :id AND BillType = :t "
                                   "AND Printed = 0 AND COALESCE(Canceled, 0) = 0 "
                                   "AND (SumTotail <> 0 OR ATotail9 <> 0)"),
                    p({{"id", charge.id}, {"t", req.billType}}))
            .toInt();
    int n = 0;
    // VAT invoice rows planned beside a water bill are not counted, because they belong to another
    // kind.
    for (const Planned& p : plan(ctx, charge, req, loadParams(ctx)))
        if (p.billType == req.billType)
            ++n;
    return n;
}

int billNoState(ProcContext& ctx, const QString& company, int billType, const QString& invoiceCode, int billNo) {
    using namespace inv_datas_cpp;
    // No invoice code is the empty code, never an SQL null that equals nothing.
    const QString code = invoiceCode.trimmed();
    const auto found = proc::rows(
        ctx,
        QStringLiteral("SELECT Printed, Canceled FROM V_TM_BillDetailAll WHERE COALESCE(CompCode, '') = :c "
                       "AND BillType = :t AND COALESCE(String8, '') = :code AND BillNo = :n"),
        p({{"c", company}, {"t", billType}, {"code", code.isNull() ? QStringLiteral("") : code}, {"n", billNo}}));
    int state = 0;
    for (const QVariantList& r : found) {
        // If several rows carry the number, the highest state wins: one unprinted and one voided
        // row give 3. No row at all leaves 0.
        const int s = r[1].toInt() != 0 ? 3 : r[0].toInt() != 0 ? 2 : 1;
        state = std::max(state, s);
    }
    return state;
}

bool invIsCreated(ProcContext& ctx, const QString& chargeId, int billType) {
    using namespace inv_datas_cpp;
    InvDatasRequest r;
    r.billType = billType;
    // Voided rows count as well, so the answer is whether bills were ever made and still have a
    // row, not whether a valid one exists.
    return !existingRows(ctx, chargeId.trimmed(), kindTypes(r)).isEmpty();
}

namespace {
namespace inv_datas_cpp {

// A missing argument reads as blank and means false. Beyond the accepted spellings, a value such
// as "2" is refused and not taken as true.
bool flagArg(const QVariantList& args, int index) {
    const QVariant v = args.value(index);
    if (v.metaType() == QMetaType::fromType<bool>())
        return v.toBool();
    const QString s = v.toString().trimmed();
    if (s.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 || s == QStringLiteral("-1") || s == QStringLiteral("1"))
        return true;
    if (s.isEmpty() || s.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0 || s == QStringLiteral("0"))
        return false;
    throw Error(err::kArgs, QStringLiteral("标志参数[%1]不正确").arg(s.left(10)));
}

// Who may make bills: those who print them or post the charges.
void requireBillMaker(ProcContext& ctx) {
    // Any one of these rights is enough. If none is held, the final requireRight raises the
    // refusal in terms of the printing right.
    for (int code : {kPrintBills, rights::kCounterPost, rights::kAdvanceDeduct, rights::kDeposit})
        if (ctx.hasRight(ctx.operatorCode(), code))
            return;
    ctx.requireRight(kPrintBills);
}

// Another collector's charge is billed only with 5011003.
void requireOwnCharge(ProcContext& ctx, const QString& chargeId) {
    const QVariant user =
        ctx.scalar(QStringLiteral("SELECT ChargeUser FROM TM_Details WHERE ChargeID = :id"), p({{"id", chargeId}}));
    // An unknown charge has no user and passes here; the callers report it themselves when they
    // look the charge up.
    if (user.isValid() && !proc::sameCode(user.toString(), ctx.operatorCode()))
        ctx.requireRight(kOtherCollector);
}

// The number is given twice, as the return value and as the single field of a one-row packet, so a
// client can read either.
CallResult scalarAnswer(const char* name, int value) {
    CallResult out;
    out.returnValue = value;
    DataPacket packet;
    packet.fields << FieldDef{QString::fromLatin1(name), FieldType::Integer, 0, false, false, false};
    packet.rows << Row{value};
    out.data = packet;
    return out;
}

// TM_SetInvDatas(charge id, mode, bill type, IsAdd, IsVAT): the kind's bill
// rows; the answer lists them (RecNo, BillType, SumTotail, ATotail9).
CallResult setInvDatasProc(ProcContext& ctx, const QVariantList& args) {
    requireBillMaker(ctx);
    InvDatasRequest r;
    r.chargeId = argText(args, 0).trimmed();
    requireOwnCharge(ctx, r.chargeId);
    const int mode = argInt(args, 1);
    // The range is checked before the cast, because converting an integer to BillMode does not
    // validate it.
    if (mode < 0 || mode > 2)
        throw Error(err::kArgs, QStringLiteral("票据打印方式[%1]不正确,应为0、1或2").arg(mode));
    r.mode = BillMode(mode);
    r.billType = argInt(args, 2);
    r.isAdd = flagArg(args, 3);
    r.isVat = flagArg(args, 4);
    const InvDatasResult made = setInvDatas(ctx, r);
    DataPacket packet;
    packet.fields << FieldDef{QStringLiteral("RecNo"), FieldType::Integer, 0, false, false, false}
                  << FieldDef{QStringLiteral("BillType"), FieldType::Integer, 0, false, false, false}
                  << FieldDef{QStringLiteral("SumTotail"), FieldType::Decimal, 0, false, false, false}
                  << FieldDef{QStringLiteral("ATotail9"), FieldType::Decimal, 0, false, false, false};
    // The charge's bill rows read once, answered in the order they were made.
    QHash<qint64, QVariantList> stored;
    // One query fetches all the charge's rows, and the loop below picks the answered ones in their
    // own order. Rows of other kinds are read but not returned.
    if (!made.recNos.isEmpty())
        for (const QVariantList& row :
             proc::rows(ctx,
                        QStringLiteral("SELECT RecNo, BillType, SumTotail, ATotail9 FROM TM_BillDetail "
                                       "WHERE ChargeID = :id"),
                        p({{"id", r.chargeId}})))
            stored.insert(row[0].toLongLong(), row);
    for (qint64 recNo : made.recNos) {
        const auto row = stored.constFind(recNo);
        if (row == stored.cend())
            continue;
        packet.rows << Row{recNo, row->value(1).toInt(), dec(amountOf(row->value(2))), dec(amountOf(row->value(3)))};
    }
    CallResult out;
    out.data = packet;
    // The count includes rows that already existed and VAT invoice rows, so a value above 0 does
    // not mean that something was created.
    out.returnValue = int(made.recNos.size());
    return out;
}

CallResult invIsCreatedProc(ProcContext& ctx, const QVariantList& args) {
    requireBillMaker(ctx);
    const QString chargeId = argText(args, 0).trimmed();
    const QVariant company =
        ctx.scalar(QStringLiteral("SELECT CompCode FROM TM_Details WHERE ChargeID = :id"), p({{"id", chargeId}}));
    // This path does not go through checkedCharge, so the existence of the charge and the company
    // are checked here.
    if (!company.isValid())
        throw Error(err::kProc, QStringLiteral("流水号[%1]的收费记录不存在!").arg(chargeId));
    ctx.requireCompany(company.toString().trimmed());
    requireOwnCharge(ctx, chargeId);
    return scalarAnswer("Created", invIsCreated(ctx, chargeId, argInt(args, 1)) ? 1 : 0);
}

// TM_InvBillsNeeded(charge id, mode, bill type, IsVAT): how many bills of
// the type printing the charge takes (its unprinted rows, or the rows
// TM_SetInvDatas would make); writes nothing.
CallResult invBillsNeededProc(ProcContext& ctx, const QVariantList& args) {
    requireBillMaker(ctx);
    InvDatasRequest r;
    r.chargeId = argText(args, 0).trimmed();
    requireOwnCharge(ctx, r.chargeId);
    const int mode = argInt(args, 1);
    if (mode < 0 || mode > 2)
        throw Error(err::kArgs, QStringLiteral("票据打印方式[%1]不正确,应为0、1或2").arg(mode));
    r.mode = BillMode(mode);
    r.billType = argInt(args, 2);
    // This procedure has no IsAdd argument, so the VAT flag is at index 3 and not at 4 as in
    // TM_SetInvDatas.
    r.isVat = flagArg(args, 3);
    return scalarAnswer("Needed", invBillsNeeded(ctx, r));
}

// TM_GetBillNoState(bill type, number, invoice code): 0 free, 1 held by an
// unprinted bill, 2 printed, 3 voided, within the session's company.
CallResult billNoStateProc(ProcContext& ctx, const QVariantList& args) {
    requireBillMaker(ctx);
    const QString code = argText(args, 2).trimmed();
    if (code.size() > 50)
        throw Error(err::kArgs, QStringLiteral("发票代码过长"));
    // The client sends type, number and code, while billNoState takes the code before the number.
    // The company comes from the session, not from the arguments.
    return scalarAnswer("State", billNoState(ctx, ctx.sessionCompany(), argInt(args, 0), code, argInt(args, 1)));
}

} // namespace inv_datas_cpp
} // namespace

// The numbers match the arguments each handler reads. TM_SetInvDatas alone writes; the other three
// are registered as read procedures and must stay free of inserts and updates.
void registerInvDatas(Registry& registry) {
    using namespace inv_datas_cpp;
    registry.addProcedure(QStringLiteral("TM_SetInvDatas"), 5, setInvDatasProc);
    registry.addReadProcedure(QStringLiteral("TM_InvIsCreated"), 2, invIsCreatedProc);
    registry.addReadProcedure(QStringLiteral("TM_InvBillsNeeded"), 4, invBillsNeededProc);
    registry.addReadProcedure(QStringLiteral("TM_GetBillNoState"), 3, billNoStateProc);
}

} // namespace aq::server
