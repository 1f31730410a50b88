/*
 * Sets up the shared name dialog with a Chinese or English title and its edit's number.
 */
#include "handbench/HcMakeDirDlg.h"

namespace hb {

CHcMakeDirDlg::CHcMakeDirDlg(bool chinese, QWidget* parent)
    : NameDlg(QStringLiteral("CHcMakeDirDlg"),
              chinese ? QStringLiteral("创建掌上电脑目录") : QStringLiteral("Create DIR in HC:"), 1039,
              parent) {}

} // namespace hb
