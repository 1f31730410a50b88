#pragma once
// What the month periods decide for other procedures (procedures/MonthEnd.cpp).

#include "platform/appserver/procedures/Registry.h"

#include <QString>

namespace aq::server {

/// Why a fee row of the company's period `yearMonth`, collected by the charge
/// `chargeId` (empty for none), may not move to history yet: its period is
/// not closed, or its charge is neither of a closed period nor history
/// itself (it could still be returned to unpaid). Empty when it may move.
QString notReadyForHistory(ProcContext& ctx, const QString& company, int yearMonth, const QString& chargeId);

} // namespace aq::server
