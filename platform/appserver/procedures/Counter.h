#pragma once
// What the counter's lookup and the posting share: the customer's unpaid
// month rows with the sanitation rows folded into them.

#include "platform/appserver/procedures/Registry.h"
#include "platform/money/SanitationFold.h"

#include <QList>
#include <utility>

namespace aq::server {

/// The customer's month rows as the counter lists them (issued, not
/// collected, not held, of a company of the session; by meter, month and
/// row number), each with the sanitation rows folded into it. The
/// sanitation rows are the receivable ones in the same order; `unfolded`
/// receives those after the last match.
QList<std::pair<int, money::FoldShare>> counterFold(ProcContext& ctx, const QString& custId,
                                                    QList<int>* unfolded = nullptr);

/// Function codes of the counter's own procedures.
namespace rights {
inline constexpr int kCompanyVatRange = 5003005; ///< 登记公司增值税票号: the company's VAT invoice range
} // namespace rights

} // namespace aq::server
