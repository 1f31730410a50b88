#pragma once
// The tool's icons by their resource numbers, drawn by the program itself:
// 128 the window, 132 clock, 134 stop, 137 delete, 141 PC to handheld,
// 142 handheld to PC, 143 refresh, 144 new folder, 145 folder, 146 file,
// 147 system test. Unknown numbers give a null pixmap.

#include <QPixmap>

namespace hb {

/// The icon @p id at @p size pixels (tool bar icons are 20, list icons 16).
QPixmap toolIcon(int id, int size = 20);

} // namespace hb
