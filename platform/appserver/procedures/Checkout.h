#pragma once
// The cashier's checkout and the counter's detail lists (Checkout.cpp).

namespace aq::server::rights {
inline constexpr int kCheckoutWindow = 5013;  ///< 结帐处理: the checkout history
inline constexpr int kCheckout = 5013001;     ///< 结账
inline constexpr int kUndo = 5013002;         ///< 反结
inline constexpr int kAudit = 5013003;        ///< 审核 (and every cashier's records)
inline constexpr int kUnaudit = 5013004;      ///< 反审
inline constexpr int kCounter = 5010;         ///< 营业收费: the counter's detail lists
inline constexpr int kCheckoutSummary = 5010002; ///< 查看结账汇总表 at the counter
inline constexpr int kVatNumbers = 5017;      ///< 补增值税票号
} // namespace aq::server::rights
