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

/** Locks the company's period of the business date shared (first in the
 *  postings' lock order, so that no close runs meanwhile); refused ("营业日期
 *  [...]不在公司[...]已开始且未月结的期间内,不能" + `doing`) unless it is
 *  started and not closed. Remembered for the rest of the call: the rows of
 *  a page lock it once. */
void lockOpenPeriod(ProcContext& ctx, const QString& company, const QString& doing);

} // namespace aq::server
