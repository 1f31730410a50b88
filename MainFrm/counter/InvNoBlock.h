#pragma once
// The bill-number block of the cashier windows: which print switches the
// company's parameters allow, what the water boxes show for the operator's
// bill type, and the checks of a current number typed into the block. Plain
// rules over the operator's counters (CommonVar), free of widgets; the
// windows show them and save the section afterwards (AppSettings).

#include <QString>
#include <optional>

namespace aq {

struct CommonVar;

namespace invno {

/// A print switch: enabled when `TM_InvMng` and its kind's parameter
/// (`TM_InvWR`, `TM_InvPR`, `TM_InvWS`) are on, then preset from the stored
/// switch (`printWR`, `printPR`, `printWS`); otherwise disabled and off.
struct Switch {
    bool enabled = false;
    bool checked = false;
};
Switch printSwitch(bool invMng, bool kindParam, bool stored);

/// What the water boxes show: with `Billtype` 0 the water invoices
/// ("水费发票"), with 1 the water receipts ("水费收据"); any other type keeps
/// what they showed (nullopt).
struct Shown {
    QString label;
    int current = 0;
    int left = 0;
};
std::optional<Shown> waterShown(const CommonVar& v);

/// A count of 10 or less is shown in red.
inline bool lowCount(int left) { return left <= 10; }

/// Current numbers typed into the block; a kind not given, or whose switch
/// is off, is not checked.
struct Typed {
    std::optional<int> water, administrative, publicUtility;
    bool printWater = false, printAdministrative = false, printPublicUtility = false;
};

/// Checks the typed numbers in the order water (as `Billtype` says: the
/// invoice range, the receipt range with the receipts' texts, the VAT range;
/// other types no water number), administrative, public utility; stops
/// at the first failure and answers its message, changing nothing. On
/// success the accepted numbers become the current numbers and their
/// remaining counts are recomputed (the caller saves the section).
QString setInvNo(CommonVar& v, const Typed& typed);

} // namespace invno
} // namespace aq
