#pragma once
// TUpdatePassDlg: the logged-in operator changes the own password ("更改
// 密码"), opened by the main window's action SY_EditPass (1006) for an
// operator allowed to. The server checks the old password (counted like a
// login) and stores the new one's hash; afterwards the session's password
// and, while the login remembers it, the sealed password of the settings
// file follow.

#include "MainFrm/Common/DlgComFrm.h"

class QLineEdit;

namespace aq {

class MessageSeam;
class TMainDM;

class TUpdatePassDlg : public TDlgComFrm {
    Q_OBJECT
public:
    TUpdatePassDlg(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QLineEdit* edtUserCode = nullptr; ///< "用户代码", read-only
    QLineEdit* edtUserName = nullptr; ///< "全    名", read-only
    QLineEdit* edtOldPass = nullptr;  ///< "旧 密 码"
    QLineEdit* edtPass = nullptr;     ///< "新 密 码 "
    QLineEdit* edtPass2 = nullptr;    ///< "确认密码"

    /// "确认": the checks and the change; closes with OK once changed.
    void BitBtn1Click();

private:
    TMainDM& m_dm;
    MessageSeam& m_msg;
};

} // namespace aq
