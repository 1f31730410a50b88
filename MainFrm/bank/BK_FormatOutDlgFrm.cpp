/*
 * Sets up the shared bank layout dialog for one collection file column, with outDesc as its note
 * field and its own title, tag and footer.
 */
#include "MainFrm/bank/BK_FormatOutDlgFrm.h"

#include <QComboBox>

namespace aq {

TBK_FormatOutDlgFrm::TBK_FormatOutDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : bankwin::TBankLayoutDlg(dm, messages, QStringLiteral("outDesc"), parent) {
    setObjectName(QStringLiteral("BK_FormatOutDlgFrm"));
    setWindowTitle(QStringLiteral("出盘格式"));
    setProperty("Tag", 5204);
    setFooter(QStringLiteral("    定义银行出盘格式..."));
}

} // namespace aq
