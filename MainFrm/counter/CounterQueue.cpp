/*
 * Turns the lookup packets of each queued customer into rows and derives from the ticked ones the
 * amounts and record lists a payment needs. Data enters through add, which leaves the payment
 * amounts at their defaults; recalc then sums the rows and lets propose decide the payment.
 * Customers, month rows and sanitation rows sit in separate lists joined only by the trimmed
 * custId. The tick and VAT setters change month rows without touching the sums, so recalc must
 * follow them before the totals are read.
 */
#include "MainFrm/counter/CounterQueue.h"

#include "platform/money/Exact.h"
#include "platform/money/Money.h"

#include <QSet>
#include <algorithm>

namespace aq::counter {

namespace {

// Null, missing and unparsable values all count as zero. Anything not already a Decimal goes
// through its text and is rounded to Decimal's scale, so sums never mix precisions.
Decimal dec(const QVariant& v) {
    if (v.isNull() || !v.isValid())
        return Decimal();
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>();
    const auto e = Exact::parse(v.toString().trimmed());
    return e ? money::roundDecimal(*e, Decimal::kScale) : Decimal();
}

// Only empty text, "0" and "false" in any case mean off; other text, even "0.0", means on.
bool flag(const QVariant& v) {
    const QString s = v.toString().trimmed();
    return !s.isEmpty() && s != QStringLiteral("0") && s.compare(QStringLiteral("false"), Qt::CaseInsensitive) != 0;
}

// An absent column or row yields an invalid QVariant, which the callers turn into 0, an empty
// string or a zero amount instead of failing.
QVariant field(const DataPacket& p, int row, const char* name) {
    for (qsizetype i = 0; i < p.fields.size(); ++i)
        if (p.fields[i].name.compare(QString::fromLatin1(name), Qt::CaseInsensitive) == 0)
            return p.rows.value(row).value(i);
    return QVariant();
}

QStringList splitList(const QString& s) { return s.split(u';', Qt::SkipEmptyParts); }

} // namespace

int Queue::indexOf(const QString& custId) const {
    for (int i = 0; i < customers.size(); ++i)
        if (customers[i].custId.trimmed() == custId.trimmed())
            return i;
    return -1;
}

// An empty customer packet leaves the whole queue as it was, the sanitation list included. The
// customer must not be queued already: recalc matches month rows by custId, so a second add would
// count the same due twice.
void Queue::add(const DataPacket& customer, const DataPacket& monthRows, const DataPacket& sanitationRows) {
    if (customer.rows.isEmpty())
        return;
    const Row& c = customer.rows.first();
    QueueRow q;
    // These positions are a contract with the lookup: a column inserted among them would shift
    // every later value without any error.
    q.custId = c.value(0).toString().trimmed();
    q.payKindCode = c.value(1).toString().trimmed();
    q.billKind = c.value(2).toInt();
    q.custName = c.value(3).toString();
    q.custAddress = c.value(4).toString();
    q.lastTotail = dec(c.value(5));
    q.compCode = c.value(6).toString().trimmed();
    q.isVat = flag(c.value(7));
    q.cycleName = c.value(8).toString();
    customers << q;
    for (int r = 0; r < monthRows.rows.size(); ++r) {
        MonthRow m;
        m.recNo = field(monthRows, r, "RecNo").toInt();
        m.custId = field(monthRows, r, "CustID").toString().trimmed();
        // A row without its own number takes the customer's, since recalc and the lists find rows
        // by custId alone.
        if (m.custId.isEmpty())
            m.custId = q.custId;
        m.meterNo = field(monthRows, r, "MeterNo").toString().trimmed();
        m.yearMonth = field(monthRows, r, "YearMonth").toInt();
        m.wrTotail = dec(field(monthRows, r, "WRTotail"));
        m.prTotail = dec(field(monthRows, r, "PRTotail"));
        // Kept apart for information: due() adds SumTotail and the sanitation amount and does not
        // read this.
        m.lateFee = dec(field(monthRows, r, "WRLFTotail")) + dec(field(monthRows, r, "PRLFTotail"));
        m.sumTotail = dec(field(monthRows, r, "SumTotail"));
        m.wsTotail = dec(field(monthRows, r, "WSTotail"));
        m.wsRecNos = field(monthRows, r, "WSRecNos").toString().trimmed();
        m.wsDesc = field(monthRows, r, "WSDesc").toString();
        for (int f = 0; f < monthRows.fields.size(); ++f)
            m.fields.insert(monthRows.fields[f].name, monthRows.rows[r].value(f));
        m.selected = true;
        m.isVat = q.isVat;
        m.vatTotail = q.isVat ? money::vatShare(std::nullopt, m.wrTotail) : Decimal();
        months << m;
    }
    // The sanitation rows shown are the last customer's (their amounts sit
    // in their month rows); rows folded into no month row are not collected.
    sanitation.clear();
    // Must run after the month rows are appended, because it reads their lists. With "7; 9" in a
    // month row, sanitation records 7 and 9 become included and 8 does not; the trim lets " 9"
    // match.
    QSet<QString> folded;
    for (const MonthRow& m : months)
        if (m.custId == q.custId)
            for (const QString& r : splitList(m.wsRecNos))
                folded.insert(r.trimmed());
    for (int r = 0; r < sanitationRows.rows.size(); ++r) {
        SanitationRow s;
        s.recNo = field(sanitationRows, r, "RecNo").toInt();
        s.custId = field(sanitationRows, r, "CustID").toString().trimmed();
        s.meterNo = field(sanitationRows, r, "MeterNo").toString().trimmed();
        s.yearMonth = field(sanitationRows, r, "YearMonth").toInt();
        s.wsTotail = dec(field(sanitationRows, r, "WSTotail")) + dec(field(sanitationRows, r, "WSLFTotail"));
        s.included = folded.contains(QString::number(s.recNo));
        sanitation << s;
    }
}

// Pass the number as stored in the queue, since the rows are compared without trimming. Month
// indexes held by a caller are stale afterwards, as the setters address rows by position.
void Queue::remove(const QString& custId) {
    const int i = indexOf(custId);
    if (i >= 0)
        customers.removeAt(i);
    months.erase(std::remove_if(months.begin(), months.end(), [&](const MonthRow& m) { return m.custId == custId; }),
                 months.end());
    sanitation.erase(std::remove_if(sanitation.begin(), sanitation.end(),
                                    [&](const SanitationRow& s) { return s.custId == custId; }),
                     sanitation.end());
}

void Queue::clear() {
    customers.clear();
    months.clear();
    sanitation.clear();
}

Proposal propose(Decimal due, Decimal balance, const Rules& rules) {
    Proposal p;
    if (rules.oddment == 0) {
        p.paid = money::proposePaid(due, balance, 0, rules.minusAdv);
        p.adviceUnchanged = true;
        return p;
    }
    // A balance smaller than the threshold, in either direction, is left alone. With threshold 5,
    // due 30 and balance 40 nothing is to be paid; with balance 3 the payment is still worked out
    // below.
    const bool balanceUsed = balance.abs() >= rules.minusAdv;
    if (balanceUsed && balance >= due) {
        p.paid = Decimal();
        p.adviceUnchanged = true;
        return p;
    }
    // The advance is what the payment leaves over. For due 30, balance 10 and threshold 5, a
    // payment of 21 gives 21 - (30 - 10) = 1. With balance 3 the comparison is with the full 30.
    p.paid = money::proposePaid(due, balance, rules.oddment, rules.minusAdv);
    // A debt counts whatever the threshold: the posting takes it from the payment.
    p.thisAdv = balanceUsed || balance < Decimal() ? p.paid - (due - balance) : p.paid - due;
    return p;
}

// Acceptance is tested against counterLeast whatever the oddment rule; that rule shapes only the
// minimum quoted in the refusal.
QString checkTyped(Decimal due, Decimal balance, Decimal typed, const Rules& rules, const QString& typedText) {
    if (typed >= money::counterLeast(due, balance))
        return QString();
    // The least the posting accepts (the balance always counts), rounded
    // the company's way.
    const Decimal least = rules.oddment == 0 ? money::counterLeast(due, balance)
                                             : money::proposePaid(due, balance, rules.oddment, Decimal());
    return QStringLiteral("实收金额:[") + typedText + QStringLiteral("],不能小于本次应收金额:[") + least.toString(2) +
           QStringLiteral("]！");
}

// Overwrites paiedTotail, so an amount typed by hand is lost when this runs again.
void Queue::recalc(int index, const Rules& rules, int payKind) {
    if (index < 0 || index >= customers.size())
        return;
    QueueRow& q = customers[index];
    Decimal due, vat;
    for (const MonthRow& m : months)
        if (m.custId == q.custId) {
            due += m.due();
            // due() is already zero for an unticked row, but vatTotail may not be, because
            // setAllVat fills it regardless of the tick.
            if (m.selected)
                vat += m.vatTotail;
        }
    q.dealTotail = due;
    q.sVat = vat;
    const Proposal p = propose(due, q.lastTotail, rules);
    q.paiedTotail = p.paid;
    // Otherwise the advance from an earlier calculation stays in place.
    if (!p.adviceUnchanged)
        q.thisAdv = p.thisAdv;
    q.cashToatil = payKind == 0 ? q.paiedTotail : Decimal();
    q.bankTotail = payKind == 0 ? Decimal() : q.paiedTotail;
}

QString Queue::recNoList(const QString& custId) const {
    QStringList out;
    for (const MonthRow& m : months)
        if (m.custId == custId && m.selected)
            out << QString::number(m.recNo);
    return out.join(u';');
}

// Flattens the rows' lists into one: "7;9" and "12" give "7;9;12".
QString Queue::sanitationList(const QString& custId) const {
    QStringList out;
    for (const MonthRow& m : months)
        if (m.custId == custId && m.selected && !m.wsRecNos.isEmpty())
            out << splitList(m.wsRecNos);
    for (QString& s : out)
        s = s.trimmed();
    return out.join(u';');
}

QString Queue::vatShares(const QString& custId) const {
    QStringList out;
    for (const MonthRow& m : months)
        if (m.custId == custId && m.selected && m.isVat)
            out << QStringLiteral("%1:%2").arg(m.recNo).arg(m.vatTotail.toString());
    return out.join(u';');
}

// Three ticked rows, two on one meter and one on another, need 3 bills in mode 0, 2 in mode 1 and
// 1 in any other mode. For sewage, rows with a zero prTotail are left out first, so their meters
// do not count either.
int Queue::billsNeeded(const QString& custId, int mode, bool sewage) const {
    QSet<QString> meters;
    int rows = 0;
    for (const MonthRow& m : months) {
        if (m.custId != custId || !m.selected)
            continue;
        if (sewage && m.prTotail.isZero())
            continue;
        ++rows;
        meters.insert(m.meterNo);
    }
    if (rows == 0)
        return sewage ? 0 : 1; // a water bill carries the advance even without rows
    return mode == 0 ? rows : mode == 1 ? int(meters.size()) : 1;
}

Decimal Queue::payedSum() const {
    Decimal s;
    for (const QueueRow& q : customers)
        s += q.paiedTotail;
    return s;
}

Decimal Queue::bankSum() const {
    Decimal s;
    for (const QueueRow& q : customers)
        s += q.bankTotail;
    return s;
}

// Ticking a row again does not bring its VAT back; that takes setVat or setVatAmount.
QString Queue::setSelected(int i, bool on) {
    if (i < 0 || i >= months.size())
        return QString();
    MonthRow& m = months[i];
    m.selected = on;
    if (!on) {
        m.isVat = false;
        m.vatTotail = Decimal();
    }
    return QString();
}

// A refusal comes before any change. Switching a row on also marks its customer, while switching
// it off leaves the customer's mark alone.
QString Queue::setVat(int i, bool on) {
    if (i < 0 || i >= months.size())
        return QString();
    MonthRow& m = months[i];
    if (on && !m.selected)
        return QStringLiteral("请选择要收取的记录！");
    m.isVat = on;
    m.vatTotail = on ? money::vatShare(std::nullopt, m.wrTotail) : Decimal();
    if (on) {
        const int q = indexOf(m.custId);
        if (q >= 0)
            customers[q].isVat = true;
    }
    return QString();
}

// A message does not stop the change: the result of vatShare is stored either way. Rows with a
// negative water amount skip both range messages.
QString Queue::setVatAmount(int i, Decimal amount) {
    if (i < 0 || i >= months.size())
        return QString();
    MonthRow& m = months[i];
    QString message;
    if (m.wrTotail >= Decimal() && amount < Decimal())
        message = QStringLiteral("增值税金额不能小于0!");
    else if (m.wrTotail >= Decimal() && amount > m.wrTotail)
        message = QStringLiteral("增值税金额不能大于水费金额!");
    m.vatTotail = money::vatShare(amount, m.wrTotail);
    if (!m.vatTotail.isZero())
        m.isVat = true;
    return message;
}

// An empty custId addresses every customer. Unticked rows are marked too, but recalc and vatShares
// pass over them; the customers' own VAT marks stay as they are.
void Queue::setAllVat(const QString& custId, bool on) {
    for (MonthRow& m : months) {
        if (!custId.isEmpty() && m.custId != custId)
            continue;
        m.isVat = on;
        m.vatTotail = on ? money::vatShare(std::nullopt, m.wrTotail) : Decimal();
    }
}

} // namespace aq::counter
