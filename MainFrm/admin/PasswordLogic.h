#pragma once
// The password rules of the reset dialog and the own-password change,
// without their widgets. Passwords are checked and stored by the server
// only: a reset goes to SY_SetUserPassword (the administrator's right
// 1004007), the own change to the method ChangeOwnPassword, which checks
// the old password as a login checks it. Nothing here keeps or compares a
// stored form.

#include <QString>

namespace aq {

class TMainDM;

namespace passwords {

/// The dialogs' texts.
QString mismatchText(); ///< " 两次输入的密码不相同,请核对后重新输入。 "
QString wrongOldText(); ///< " 旧密码输入不正确,请核对后重新输入。 "
QString changedText();  ///< " 修改密码成功,请记住新密码。 "
QString emptyText();    ///< an empty new password (the server refuses it)

/** The checks made before anything is sent: the two typed texts must be
 *  equal (exactly, case-sensitive) and not empty.
 *  @return the refusal to show; empty when the new password may be sent */
QString checkNew(const QString& password, const QString& confirmation);

enum class ChangeResult { Changed, WrongOld, Refused };

/** The logged-in operator's own change through ChangeOwnPassword.
 *  @param[out] message the server's reason when Refused
 *  Connection loss passes to the caller. */
ChangeResult changeOwn(TMainDM& dm, const QString& oldPassword, const QString& newPassword, QString* message);
/** Whether the old password is the operator's (the server's CheckUser,
 *  counted like a login); asked when the new texts differ, so a wrong old
 *  password is still the first thing reported. Refusals count as wrong. */
bool oldPasswordRight(TMainDM& dm, const QString& userCode, const QString& oldPassword);

} // namespace passwords
} // namespace aq
