#include "MainFrm/bank/BK_FormatInDlgFrm.h"

#include <QComboBox>

namespace aq {

TBK_FormatInDlgFrm::TBK_FormatInDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : bankwin::TBankLayoutDlg(dm, messages, QStringLiteral("InDesc"), parent) {
    setObjectName(QStringLiteral("BK_FormatInDlgFrm"));
    setWindowTitle(QStringLiteral("回盘格式"));
    setProperty("Tag", 5205);
    // A return file's columns may also be fixed width ("空") or cut at "┃".
    cmbEndStr->addItem(QStringLiteral("空"), QStringLiteral("空"));
    cmbEndStr->addItem(QStringLiteral("┃"), QStringLiteral("┃"));
    setFooter(QStringLiteral("    定义银行回盘格式..."));
}

} // namespace aq
