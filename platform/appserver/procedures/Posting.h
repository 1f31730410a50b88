#pragma once
// The one posting routine: every procedure that collects money, takes a
// deposit or writes an advance off posts through it. One call is one charge
// in the caller's transaction, in a fixed order: right, company of the
// customer, open period, locks (period, customer, fee rows by RecNo), request
// id, guarded row updates, due recomputed from the stored rows, the charge,
// its row links, the rows marked, the advance moved under a compare-and-set
// and the money log. Any refusal throws before the transaction commits, so a
// refused posting writes nothing.

#include "platform/appserver/procedures/Registry.h"
#include "platform/common/Decimal.h"

#include <QList>
#include <QString>
#include <optional>

namespace aq::server {

/// A project payment: the PR_Charging row the charge collects, linked as
/// kind "P" with the amount paid as its due. It belongs to no customer
/// account: the charge has no customer, its balance is 0 before and after,
/// and the caller has checked and locked the project.
struct ProjectPayment {
    int chargingRow = 0; ///< PR_Charging.RecNo
    QString company;     ///< the project's company
    QString name, address;
    QString projectsNo;
};

struct PostingRequest {
    QString custId;
    QList<int> waterRows;      ///< RE_DATA rows to collect
    QList<int> sanitationRows; ///< CH_WSTotail rows
    QList<int> otherRows;      ///< CH_Other rows
    Decimal paid;              ///< P: collected (> 0 deposit, < 0 write-off without rows)
    int payKind = 0;           ///< 0 cash, 1 transfer voucher, 2 bank card
    std::optional<Decimal> cash; ///< cash part; default: all of P for pay kind 0, else 0
    QString tollType = QStringLiteral("001");
    QString desc;
    QString requestId;         ///< optional: a repeat answers the first charge
    std::optional<Decimal> expectedDue; ///< optional: refused when the stored rows owe otherwise
    /// VAT shares of water rows among `waterRows`, written with the posting
    /// (clamped to [0, WRTotail]); rows not named keep theirs.
    QList<std::pair<int, Decimal>> vatShares;
    /// The counter's rule: sanitation rows, when sent, must be exactly those
    /// folded into the water rows (money::foldSanitation over the
    /// customer's open rows).
    bool foldSanitation = false;
    std::optional<ProjectPayment> project; ///< a project payment (no customer, no fee rows)
    /// A bank run's settlement: the rows must be held by this holder (and
    /// only by it); the claim releases the hold with the collection.
    QString holdRef;
    /// A fee the charge collects besides its rows (a bank's fee per debit):
    /// part of the due, kept as FeeTotail.
    Decimal fee;
    /// The right the caller stands for (a bank settlement checks the bank
    /// run's code); 0: the posting's own by what is posted.
    int right = 0;
    /// A pay-out of the advance (a cancelled advance account paid back): no
    /// rows, paid < 0, due 0; never more than the balance nor than the
    /// customer's net paid in. Needs `right`.
    bool payout = false;
};

struct PostingResult {
    QString chargeId;
    bool repeated = false; ///< the request id was known: nothing was written
};

/// Function codes the posting checks.
namespace rights {
inline constexpr int kCounterPost = 5010001;   ///< 确认收费: collect rows
inline constexpr int kAdvanceDeduct = 5303;    ///< 批量扣款: toll 005
inline constexpr int kDeposit = 5304;          ///< 预存款
inline constexpr int kWriteOff = 5311002;      ///< 冲减
inline constexpr int kOtherCollector = 5011003; ///< another collector's charges
inline constexpr int kProjectCharge = 6015001;  ///< 工程收费
inline constexpr int kBatchCharge = 5012;       ///< 批量收费: the batch wizard collects rows
inline constexpr int kHandInvoice = 5015;       ///< 冲补水量: hand invoicing collects its row
} // namespace rights

class Posting {
public:
    explicit Posting(ProcContext& ctx) : m_ctx(ctx) {}
    PostingResult post(const PostingRequest& request);

    /// The next charge number: 16 zero-padded digits of one sequence.
    static QString nextChargeId(ProcContext& ctx);

    /// The charge a request id was already posted with, when it is of the
    /// same customer (for a project payment, the same project) and company.
    /// A request id of another customer's or company's charge is refused,
    /// never answered: that customer would still owe. Empty: not posted yet.
    static QString repeatedCharge(ProcContext& ctx, const QString& requestId, const QString& custId,
                                  const QString& company, const QString& projectsNo = QString());

    /// What the customer has paid in and not been paid back: the opening
    /// balance when it was a credit, plus the paid amounts of all its
    /// charges, working and carried forward (refunds, negations, write-offs
    /// and pay-outs count negative). Never allowed below 0.
    static Decimal netPaidIn(ProcContext& ctx, const QString& custId);
    /// Refuses paying `out` back to the customer when it would take the net
    /// paid in below 0 (money paid back twice: a refund and a return of the
    /// same payment, say).
    static void requireNetPaidIn(ProcContext& ctx, const QString& custId, Decimal out);

private:
    ProcContext& m_ctx;
};

/// The refusal when a row was collected or held by someone else meanwhile.
inline constexpr auto kRowsTakenMessage = u"部分欠费已被收取,请重新查询";
/// The counter's refusal of sanitation rows that are not those folded into the month rows.
inline constexpr auto kFoldMismatchMessage = u"公用事业费与所收水费月份不对应,请重新查询";
/// The counter's refusal of a payment that does not cover the due.
inline constexpr auto kCounterShortMessage = u" 前台收费不允许\"上期结余\"+\"实收金额\"小于\"应收金额\",请核对！  ";

/// The write-off's refusals, in the order they are checked.
inline constexpr auto kWrittenOffMessage = u"该笔收费已经冲减,不能再冲减!";
inline constexpr auto kWriteOffCollectorMessage = u"收费员与当前操作员不同,不能冲减操作!";
inline constexpr auto kWriteOffNotDueMessage = u"实收金额不等于应收金额时,不能冲减操作!";
inline constexpr auto kWriteOffNotPositiveMessage = u"实收金额小于等于0时,不能冲减操作!";
inline constexpr auto kWriteOffNotLastMessage = u"不是最后一笔收费记录,不能冲减操作!";

/// An amount as a client sends it, in any value type the protocol carries
/// for one: the money type, a whole number or text ("12.5"). At most four
/// decimals and within what the money type holds, else Error(args) naming
/// `what`; a floating-point number or any other type is refused too. A
/// missing value is refused.
Decimal moneyArgument(const QVariantList& args, int index, const char* what);
/// The same for an optional amount: nullopt when it is absent (no such
/// argument, null, or blank text). A zero is an amount, not absent.
std::optional<Decimal> optionalMoneyArgument(const QVariantList& args, int index, const char* what);

/// The refusal of an amount, or a sum of amounts, beyond what the money
/// columns hold.
inline constexpr auto kAmountRangeMessage = u"金额超出系统允许的范围,请核对!";
/// A procedure whose arithmetic on amounts may leave the money type's range
/// (huge amounts sent, a balance near the limit): such an overflow is the
/// money refusal above, never an internal error.
Procedure moneyGuarded(Procedure body);

} // namespace aq::server
