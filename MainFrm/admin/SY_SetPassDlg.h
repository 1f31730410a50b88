#pragma once
// TSY_SetPassDlg: the administrator's reset of an operator's password
// ("重设密码"), opened by the rights window's password command for the
// operator in TargetUserCode. The new password goes to the server, which
// checks the right (1004007), refuses an empty or too long one and stores
// only its hash. Neither the session's password nor the settings file is
// touched, even for the administrator's own code.

#include "MainFrm/Common/DlgComFrm.h"

class QLineEdit;

namespace aq {

class MessageSeam;
class TMainDM;

class TSY_SetPassDlg : public TDlgComFrm {
    Q_OBJECT
public:
    TSY_SetPassDlg(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    /// The operator whose password is reset; set before showing.
    QString TargetUserCode;
    /// Sets TargetUserCode and names the operator in the dialog, so the
    /// administrator sees whose password is reset.
    void setTarget(const QString& code, const QString& name);

    QLineEdit* edtPass = nullptr;  ///< "新 密 码 "
    QLineEdit* edtPass2 = nullptr; ///< "确认密码"

    /// "确认": the checks, the reset; closes with OK when the server took it.
    void BitBtn1Click();

private:
    TMainDM& m_dm;
    MessageSeam& m_msg;
};

} // namespace aq
