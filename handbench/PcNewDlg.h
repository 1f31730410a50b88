#pragma once
// CPcNewDlg: asks for the name of a new PC folder or file (edit 1067).

#include "handbench/NameDlg.h"

namespace hb {

class CPcNewDlg : public NameDlg {
    Q_OBJECT
public:
    explicit CPcNewDlg(QWidget* parent = nullptr);
};

} // namespace hb
