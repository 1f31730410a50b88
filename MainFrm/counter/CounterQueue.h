#pragma once
// The counter's queue without widgets: the queued customers, their unpaid
// month rows (with the sanitation rows the server folded into them), the
// sanitation rows, and the amounts the window proposes. The amounts come
// from the money core's functions, so the window proposes what the posting
// will accept: the due includes the folded sanitation fee of the ticked
// rows, and the amount proposed is never below due - balance.

#include "platform/common/DataPacket.h"
#include "platform/common/Decimal.h"

#include <QList>
#include <QString>
#include <QVariantMap>

namespace aq::counter {

struct MonthRow {
    int recNo = 0;
    QString custId, meterNo;
    int yearMonth = 0;
    Decimal wrTotail, prTotail, lateFee, sumTotail, wsTotail; ///< wsTotail: the folded sanitation due
    QString wsRecNos, wsDesc;
    bool selected = true; ///< "收取"
    bool isVat = false;   ///< "增值税"
    Decimal vatTotail;    ///< "已开增值税"
    QVariantMap fields;   ///< the row as the lookup answered it (the tier detail shows it)
    Decimal due() const { return selected ? sumTotail + wsTotail : Decimal(); }
};

struct SanitationRow {
    int recNo = 0;
    QString custId, meterNo;
    int yearMonth = 0;
    Decimal wsTotail; ///< with its late fee
    bool included = false; ///< folded into a month row; else not collected now
};

struct QueueRow {
    QString custId, custName, custAddress, compCode, cycleName, payKindCode;
    int billKind = 0;
    bool isVat = false;
    Decimal lastTotail;  ///< "上期结余": the advance balance
    Decimal dealTotail;  ///< "本期欠费": due of the ticked rows
    Decimal paiedTotail; ///< "本期实收"
    Decimal thisAdv;     ///< "本期预存"
    Decimal sVat, cashToatil, bankTotail;
};

/// The company's rules for the proposal (`SY_Params`).
struct Rules {
    int oddment = 0;   ///< Adv_Oddment
    Decimal minusAdv;  ///< TM_MinusAdv
};

class Queue {
public:
    QList<QueueRow> customers;
    QList<MonthRow> months;
    QList<SanitationRow> sanitation;

    int indexOf(const QString& custId) const;
    /// Adds a looked-up customer with its packets (customer row read by
    /// position, month rows, sanitation rows); ticks every month row and
    /// presets VAT from the customer.
    void add(const DataPacket& customer, const DataPacket& monthRows, const DataPacket& sanitationRows);
    void remove(const QString& custId);
    void clear();

    /// Recomputes a customer's due, VAT sum, proposal, advance and cash
    /// split (`payKind` 0 cash: all cash).
    void recalc(int index, const Rules& rules, int payKind);
    /// The customer's ticked month rows' RecNo list and the folded
    /// sanitation rows' list ("a;b;c").
    QString recNoList(const QString& custId) const;
    QString sanitationList(const QString& custId) const;
    /// The VAT shares of the ticked VAT rows: "row:amount;...".
    QString vatShares(const QString& custId) const;
    /// Bills of a kind a customer's posting needs: by mode (0 per month row
    /// with an amount of the kind, 1 per meter, 2 one).
    int billsNeeded(const QString& custId, int mode, bool sewage) const;

    Decimal payedSum() const; ///< "票面总计"
    Decimal bankSum() const;  ///< "非现金总计"

    /// Ticking: "收取" off clears the VAT; "增值税" on a row not collected is
    /// refused (answers the message); a VAT amount is clamped to [0, water].
    QString setSelected(int monthIndex, bool on);
    QString setVat(int monthIndex, bool on);
    QString setVatAmount(int monthIndex, Decimal amount);
    void setAllVat(const QString& custId, bool on);
};

/// The amount proposed (step 1 of RecalcPayAmounts) and this payment's
/// advance, for a due, a balance and the rules.
struct Proposal {
    Decimal paid, thisAdv;
    bool adviceUnchanged = false; ///< mode 0 or balance covering the due: ThisAdv stays
};
Proposal propose(Decimal due, Decimal balance, const Rules& rules);

/// A typed amount to collect: empty when accepted, else the refusal
/// "实收金额:[typed],不能小于本次应收金额:[minimum]！" (the posting refuses
/// balance + paid below the due).
QString checkTyped(Decimal due, Decimal balance, Decimal typed, const Rules& rules, const QString& typedText);

} // namespace aq::counter
