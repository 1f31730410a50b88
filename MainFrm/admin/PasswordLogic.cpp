/*
 * Checks a new password locally and leaves judging the old one to the server, turning its answers
 * into results the dialogs can show.
 */
#include "MainFrm/admin/PasswordLogic.h"

#include "MainFrm/MainDM.h"

namespace aq::passwords {

QString mismatchText() {
    return QStringLiteral(" 两次输入的密码不相同,请核对后重新输入。 ");
}
QString wrongOldText() {
    return QStringLiteral(" 旧密码输入不正确,请核对后重新输入。 ");
}
QString changedText() {
    return QStringLiteral(" 修改密码成功,请记住新密码。 ");
}
QString emptyText() {
    return QStringLiteral(" 新密码不能为空,请输入新密码。 ");
}

// Difference is tested before emptiness: "a" against "" reports the mismatch, and only two empty
// texts report the empty password.
QString checkNew(const QString& password, const QString& confirmation) {
    if (password != confirmation)
        return mismatchText();
    if (password.isEmpty())
        return emptyText();
    return QString();
}

ChangeResult changeOwn(TMainDM& dm, const QString& oldPassword, const QString& newPassword,
                       QString* message) {
    try {
        dm.callMethod(QStringLiteral("ChangeOwnPassword"), {oldPassword, newPassword});
        return ChangeResult::Changed;
    } catch (const ServerError& e) {
        // The wrong old password is known only by this wording in the server's message, so the two
        // must stay in step.
        if (e.message().contains(QStringLiteral("旧密码输入不正确")))
            return ChangeResult::WrongOld;
        if (message)
            *message = e.message();
        return ChangeResult::Refused;
    }
}

bool oldPasswordRight(TMainDM& dm, const QString& userCode, const QString& oldPassword) {
    try {
        // A non-empty answer means the check succeeded.
        return !dm.callMethod(QStringLiteral("CheckUser"), {userCode, oldPassword}).toString().isEmpty();
    } catch (const ServerError&) {
        return false;
    }
}

} // namespace aq::passwords
