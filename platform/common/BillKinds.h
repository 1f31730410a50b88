#pragma once
// The bill kinds (BillType of a bill row) as the program and the server both
// know them: which template each kind prints with. Template rows of bills
// belong to the form name kBillTemplateForm.

#include <QString>

namespace aq::bills {

/// The form name the bill templates are kept under (SY_Reports.FrmName).
inline QString templateForm() { return QStringLiteral("TM_PrintComDlgFrm"); }

/// The bill kinds 0..7.
inline constexpr int kKindCount = 8;
/// The VAT invoice: numbered from the company's VAT range, never printed here.
inline constexpr int kVatInvoice = 2;
/// The advance-payment receipt: printed without a number.
inline constexpr int kAdvanceReceipt = 3;

/// The title of the template a kind prints with; empty for the VAT invoice
/// and for an unknown kind.
inline QString templateTitle(int billType)
{
    switch (billType) {
    case 0: return QStringLiteral("水费发票");
    case 1: return QStringLiteral("水费收据");
    case 3: return QStringLiteral("预付款收据");
    case 4: return QStringLiteral("行政事业票据");
    case 5: return QStringLiteral("公用事业票据");
    case 6: return QStringLiteral("工程收费票据");
    case 7: return QStringLiteral("其它收费票据");
    default: return QString();
    }
}

/// The kind's name in lists and reports ("增值税发票" for kind 2).
inline QString kindName(int billType)
{
    return billType == kVatInvoice ? QStringLiteral("增值税发票") : templateTitle(billType);
}

} // namespace aq::bills
