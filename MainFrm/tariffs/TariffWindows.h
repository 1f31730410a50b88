#pragma once
// Opens the tariff windows from the main window's actions (water-use kinds
// 4001, sewage kinds 4002, late-fee types 4003, tiered price levels 4004).

namespace aq {

class TMainFrm;

void registerTariffWindows(TMainFrm& frame);

} // namespace aq
