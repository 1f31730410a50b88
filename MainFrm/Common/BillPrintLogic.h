#pragma once
// The rules of bill printing without the bill dialog's widgets: which bill
// rows print, the number each takes from the operator's bill-number
// counters, the template each kind prints with, recording a printed bill on
// the server, the log entries, and reprinting. TTM_PrintComDlgFrm binds it
// to its dataset and its print host; tests drive it with a printer of their
// own.
//
// A counter's number is reserved on the bill row on the server
// (TM_ReserveBillNo) before the paper prints: a number another bill of the
// company, kind and invoice code holds, also one another cashier reserved a
// moment before, is refused then, and so is one past the end of the
// operator's range. A bill is recorded as printed (TM_SetPrinted) only after
// it printed, with the number on its paper, and the counter moves only
// then; a paper that did not print gives its number back
// (TM_ReleaseBillNo). With bill-number management off (TM_InvMng) a kind
// whose counter was never set is numbered by the system: the next free
// number of the company, kind and invoice code, reserved the same way.

#include "MainFrm/Common/PrintTemplateLogic.h"

#include <QString>
#include <functional>

namespace aq {

class AppSettings;
class ClientDataSet;
class TMainDM;
struct CommonVar;

/// How a bill kind prints: its template title, the status hint, where its
/// number comes from and which invoice code goes with it.
struct BillKindRule {
    int type = -1;
    QString title;          ///< template title; empty: the kind is not printed
    QString hint;           ///< "正在打印水费发票......"
    int CommonVar::* current = nullptr; ///< the counter; null: printed without a number
    int CommonVar::* begin = nullptr;
    int CommonVar::* end = nullptr;
    QString CommonVar::* code = nullptr; ///< the invoice code sent; null: none
    /// The log text's start ("打印水费发票").
    QString logName;

    bool numbered() const { return current != nullptr; }
};

class BillPrintLogic {
public:
    /// Prints the bill dataset's current row with a template row; false when
    /// nothing was printed.
    using Printer = std::function<bool(const TemplateRow& row)>;

    BillPrintLogic(TMainDM& dm, ClientDataSet& bills, AppSettings& settings);

    void setPrinter(Printer printer) { m_printer = std::move(printer); }
    /// Shows the status hint while a bill prints.
    void setStatusHint(std::function<void(const QString&)> hint) { m_hint = std::move(hint); }

    /// The rule of a bill type; null for the VAT invoice (never printed
    /// here) and unknown types.
    static const BillKindRule* rule(int billType);

    /// The log text of a printed bill ("打印水费发票,流水号:[id],票号:[n],金额:[a]";
    /// the advance receipt has no number).
    static QString logText(const BillKindRule& kind, const QString& chargeId, int number, const QString& amount);

    /** Prints the unprinted bill rows of a charge and/or one bill row (either
     *  may be empty; a charge id is trimmed). Each prints with its kind's
     *  template and number and is recorded and logged; the counters are
     *  stored after every row.
     *  @return false only when the bill rows could not be read */
    bool PrintBillRows(const QString& chargeId, const QString& recNo);
    /** Prints one bill row again with its own number; the server marks it
     *  as reprinted.
     *  @return false only when the bill row could not be read */
    bool RePrintBillRow(const QString& recNo);

    /** The template a kind prints with: remembered for the session once
     *  found (the session company's, else the shared one).
     *  @return false with " 未定义票据打印样式! " shown when there is none */
    bool templateFor(const QString& title, TemplateRow& row);

private:
    /// Opens the bill rows of the condition; false (message shown) on failure.
    bool openRows(const QString& chargeId, const QString& recNo, bool unprintedOnly);
    bool amountIsZero();
    /// Bill-number management (SY_Params' TM_InvMng): without it a bill
    /// whose counter was never set is numbered by the system.
    bool numbersManaged();
    /// The next free number of the bill's company, kind and code, reserved
    /// on the bill (TM_ReserveBillNo with number 0); 0 when refused (shown).
    int reserveNextNumber(const QString& charge, int recNo, const QString& code);
    /// A counter's number past the end of the operator's range is refused (message shown).
    bool numberInRange(const BillKindRule& kind, int number);
    /** Prints the current, never printed row: its own number, or the
     *  counter's reserved on the server first; recorded once it printed,
     *  the reservation given back when it did not.
     *  @return true when the bill printed and was recorded */
    bool printFirst(const BillKindRule& kind, const QString& charge, int rowNumber);
    bool printCurrent(const BillKindRule& kind);
    void setLocalBillNo(int number, const QString& code);
    QString text(const char* field);
    int integer(const char* field);
    QString amountText();
    void storeCounters();

    TMainDM& m_dm;
    ClientDataSet& m_bills;
    AppSettings& m_settings;
    Printer m_printer;
    std::function<void(const QString&)> m_hint;
};

} // namespace aq
