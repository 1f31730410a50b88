#pragma once
// The bill rows of a charge (TM_BillDetail), one bill kind at a time: what
// the counter, the print-bills dialog, batch charging, the reversal's
// negative bills and the bank runs create before printing. Rows are born
// unnumbered and unprinted; printing reserves and records their numbers
// (Bills.cpp). Rules: docs/counter.md, "Bill rows of a charge".

#include "platform/appserver/procedures/Registry.h"

#include <QList>
#include <QString>

namespace aq::server {

/// How a kind's amounts are cut into bills (`TM_WCount` for water bills,
/// `TM_PCount` for the others).
enum class BillMode {
    PerRow = 0,      ///< 0 明细: one bill per meter and month (sanitation: per row)
    PerMeter = 1,    ///< 1 按水表累计欠费: one bill per meter
    PerCustomer = 2, ///< 2 按用户汇总: one bill for the whole charge
};

struct InvDatasRequest {
    QString chargeId;
    BillMode mode = BillMode::PerRow;
    /// 0 water invoice, 1 water receipt, 2 VAT invoice, 3 advance receipt
    /// (the water kinds: the operator's `Billtype`), 4 administrative
    /// (sewage), 5 public utility (sanitation).
    int billType = 0;
    /// false: when the kind has bill rows already (voided ones too), they are
    /// answered and nothing is written. true: the same, unless every bill of
    /// the kind is voided; then the kind is billed again.
    bool isAdd = false;
    /// Water kinds only: the rows' VAT shares go onto VAT invoice rows (type
    /// 2), so that water bill + VAT share = the water amount.
    bool isVat = false;
};

struct InvDatasResult {
    QList<qint64> recNos; ///< the kind's bill rows (new or existing), by RecNo
    bool created = false; ///< rows were written by this call
};

/// Creates (or answers) the bill rows of one kind of a charge, inside the
/// caller's transaction: callable from any procedure that posts or reverses
/// a charge. It checks the charge exists, belongs to a company of the
/// session and is not a returned charge or its return record (states 1 and
/// 2, refused); it locks the charge row (PostgreSQL), so two sessions never
/// bill a kind twice. A reversal (state 4) gets its original's amounts
/// negated; a charge without fee rows (deposit, refund) gets one water-kind
/// bill of its due. The advance arising (`ThisAdv`) goes into `ATotail9` of
/// the first water-kind bill. Bills of a checked-out charge are born checked.
/// Rights are the caller's to check. Throws Error to refuse.
InvDatasResult setInvDatas(ProcContext& ctx, const InvDatasRequest& request);

/// How many bills of the request's type printing the charge takes: its
/// unprinted rows of that type when the kind is billed already, else the
/// rows setInvDatas would make. Writes and locks nothing.
int invBillsNeeded(ProcContext& ctx, const InvDatasRequest& request);

/// The state of a bill number within a company, kind and invoice code, over
/// the working and the history bills: 0 free, 1 held by an unprinted bill,
/// 2 printed, 3 voided.
int billNoState(ProcContext& ctx, const QString& company, int billType, const QString& invoiceCode, int billNo);

/// Whether the charge has bill rows of that type (voided ones too).
bool invIsCreated(ProcContext& ctx, const QString& chargeId, int billType);

/// The refusal for a charge in state 1 or 2.
inline constexpr auto kReturnedChargeBills = u"流水号[%1]的收费已退票,不能生成票据!";

} // namespace aq::server
