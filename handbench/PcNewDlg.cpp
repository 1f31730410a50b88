/*
 * Gives NameDlg its fixed object name, title and edit id.
 */
#include "handbench/PcNewDlg.h"

namespace hb {

CPcNewDlg::CPcNewDlg(QWidget* parent)
    : NameDlg(QStringLiteral("CPcNewDlg"), QStringLiteral("PC\u3000NEW"), 1067, parent) {}

} // namespace hb
