#pragma once
// CHcMakeDirDlg: asks for the name of a new handheld folder (edit 1039).
// The name is not limited here; the handheld refuses long ones.

#include "handbench/NameDlg.h"

namespace hb {

class CHcMakeDirDlg : public NameDlg {
    Q_OBJECT
public:
    explicit CHcMakeDirDlg(bool chinese, QWidget* parent = nullptr);
};

} // namespace hb
