// Passwords against an in-process server: the administrator's reset and the
// operator's own change, whose old password the server checks. A refused
// change leaves the stored password, the session's password and the
// settings file as they were; a change makes the session and the
// remembered (sealed) login password follow.

#include "AdminFixture.h"
#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/admin/SY_SetPassDlg.h"
#include "MainFrm/admin/UpdatePassDlg.h"
#include "platform/common/IniFile.h"

#include <QLineEdit>
#include <QPushButton>

using namespace aq;
using test::AdminWindows;

namespace {

// Runs two sessions over one settings folder and one database: the fixture's administrator through
// dm, and zhang through a data module of its own. A test opens zhang's session with loginZhang
// where it needs one, then fills a real dialog and clicks its OK button. The outcome is read from
// the scripted messages, the dialog's state, the session's CommonVar, the ini file and the stored
// password. Baselines of the ini file are taken after the login is written, because writing it
// touches the same file.
class Passwords : public AdminWindows {
protected:
    /// A second session: zhang logged in, remembering the password or not.
    void loginZhang(bool remember) {
        // Both sessions share the fixture's folder, so the ini helpers below, which look under
        // vars.AppPath, see what zhang's session writes.
        zhangVars.AppPath = vars.AppPath;
        zhangVars.CurUserCode = QStringLiteral("zhang");
        zhangVars.CurUserName = QStringLiteral("张三");
        zhangVars.CurPassword = test::kUserPassword;
        zhangVars.LoginSavePSW = remember;
        zhangVars.CanChangePSW = true;
        zhangVars.IsConnected = true;
        zhang = std::make_unique<TMainDM>(zhangVars, zhangMsg, db.factory());
        zhang->CB_SY.setConnection(ConnectionBroker::Use::DCOM_SY);
        zhang->ConnectBroker();
        // A failed ASSERT leaves only this helper, which must return void for it; the login is
        // then not written to the settings file.
        ASSERT_EQ(
            zhang
                ->callMethod(QStringLiteral("UserLoginCheck"), {QStringLiteral("zhang"), test::kUserPassword,
                                                                QString(), QString(), QString(), QString()})
                .toString(),
            QStringLiteral("0"));
        AppSettings(zhangVars).writeLogin(QStringLiteral("城东分公司"), QStringLiteral("zhang"), remember,
                                          test::kUserPassword);
    }
    QString rememberedPassword() {
        // Reads into a fresh CommonVar, so the answer can only come from the file and not from the
        // password zhangVars still holds in memory.
        CommonVar read;
        read.AppPath = vars.AppPath;
        AppSettings(read).readLogin();
        return read.CurPassword;
    }
    QString storedIniPassword() {
        // Takes the text as it stands in the file, without unsealing it, so a test can compare it
        // unchanged or look at its prefix.
        return IniFile(vars.AppPath + QStringLiteral("Aquabill.ini"))
            .readString(u"Login", u"Password", QString());
    }
    /// Fills the change dialog and presses OK; answers whether it closed with OK.
    bool change(TUpdatePassDlg& d, const QString& old, const QString& password, const QString& confirmation) {
        // click() runs the connected handler before it returns, so the result can be read at once.
        // A refused change leaves the dialog open with a result other than Accepted.
        d.edtOldPass->setText(old);
        d.edtPass->setText(password);
        d.edtPass2->setText(confirmation);
        d.BitBtn1->click();
        return d.result() == QDialog::Accepted;
    }

    // Members are destroyed in reverse order, so the data module goes before the variables and the
    // message seam it was built with. Keep zhang declared last.
    CommonVar zhangVars;
    ScriptedMessageSeam zhangMsg;
    std::unique_ptr<TMainDM> zhang;
};

TEST_F(Passwords, AWrongOldPasswordIsReportedFirstAndNothingChanges) {
    loginZhang(true);
    const QString stored = storedPassword(QStringLiteral("zhang"));
    const QString ini = storedIniPassword();
    // The rows fix the order of the checks. With "nope" and n1/n2 both the old password and the
    // confirmation are wrong, yet only the old password is reported. "ZHANG-PW" and the pair n1/N1
    // show that both comparisons heed case. The empty pair matches itself, so it gets as far as
    // the check for an empty password.
    const struct {
        const char* name;
        const char* old;
        const char* password;
        const char* confirmation;
        QString text;
    } cases[] = {
        {"wrong old, differing new", "nope", "n1", "n2",
         QStringLiteral(" 旧密码输入不正确,请核对后重新输入。 ")},
        {"wrong old, the server refuses", "nope", "n1", "n1",
         QStringLiteral(" 旧密码输入不正确,请核对后重新输入。 ")},
        {"old in another case", "ZHANG-PW", "n1", "n1",
         QStringLiteral(" 旧密码输入不正确,请核对后重新输入。 ")},
        {"differing new", "zhang-pw", "n1", "N1",
         QStringLiteral(" 两次输入的密码不相同,请核对后重新输入。 ")},
        {"empty new", "zhang-pw", "", "", QStringLiteral(" 新密码不能为空,请输入新密码。 ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TUpdatePassDlg d(*zhang, zhangMsg);
        d.show();
        zhangMsg.clear();
        EXPECT_FALSE(change(d, QString::fromLatin1(c.old), QString::fromLatin1(c.password),
                            QString::fromLatin1(c.confirmation)));
        // Comparing the whole list also proves that no second message follows the first.
        EXPECT_EQ(zhangMsg.texts(), QStringList{c.text});
        EXPECT_TRUE(d.isVisible()) << "the dialog stays";
        EXPECT_EQ(storedPassword(QStringLiteral("zhang")), stored);
        EXPECT_EQ(zhangVars.CurPassword, test::kUserPassword);
        EXPECT_EQ(storedIniPassword(), ini);
        // The wrong tries count like logins; clear them so the next case is not locked out.
        db.query(QStringLiteral("DELETE FROM SY_LoginFails"));
    }
}

TEST_F(Passwords, TheOwnChangeMakesTheSessionAndTheRememberedLoginFollow) {
    for (bool remember : {true, false}) {
        SCOPED_TRACE(remember ? "remembered" : "not remembered");
        // The pass before ends with Zhang-New-2 stored, so the starting password is put back
        // first; otherwise the login in loginZhang would fail on the second pass.
        db.query(QStringLiteral("UPDATE SY_Users SET suPassword = :h WHERE suUserCode = 'zhang'"),
                 {{QStringLiteral("h"), server::hashPassword(test::kUserPassword, true)}});
        loginZhang(remember);
        TUpdatePassDlg d(*zhang, zhangMsg);
        d.show();
        EXPECT_EQ(d.windowTitle(), QStringLiteral("更改密码"));
        EXPECT_EQ(d.Label11->text(), QStringLiteral("请输入新密码,并再次确认密码..."));
        EXPECT_EQ(d.edtUserCode->text(), QStringLiteral("zhang"));
        EXPECT_EQ(d.edtUserName->text(), QStringLiteral("张三"));
        EXPECT_TRUE(d.edtUserCode->isReadOnly());
        zhangMsg.clear();
        ASSERT_TRUE(
            change(d, test::kUserPassword, QStringLiteral("Zhang-New-1"), QStringLiteral("Zhang-New-1")));
        EXPECT_EQ(zhangMsg.texts(), QStringList{QStringLiteral(" 修改密码成功,请记住新密码。 ")});
        EXPECT_EQ(zhangVars.CurPassword, QStringLiteral("Zhang-New-1"));
        if (remember) {
            EXPECT_EQ(rememberedPassword(), QStringLiteral("Zhang-New-1"));
            EXPECT_TRUE(storedIniPassword().startsWith(QStringLiteral("AQ1:")))
                << "sealed, never in the clear";
        } else {
            // The first pass left a sealed password in this same file, so an empty value here
            // shows that a session which does not remember also clears an older entry.
            EXPECT_TRUE(storedIniPassword().isEmpty());
        }
        EXPECT_TRUE(passwordWorks(QStringLiteral("zhang"), QStringLiteral("Zhang-New-1")));
        EXPECT_FALSE(passwordWorks(QStringLiteral("zhang"), test::kUserPassword));
        db.query(QStringLiteral("DELETE FROM SY_LoginFails"));

        // A second change in the same session needs the new password as the old one.
        TUpdatePassDlg again(*zhang, zhangMsg);
        again.show();
        zhangMsg.clear();
        // One dialog takes both tries: the refusal must leave it usable, and the second click then
        // succeeds with the password set a moment ago.
        EXPECT_FALSE(
            change(again, test::kUserPassword, QStringLiteral("Zhang-New-2"), QStringLiteral("Zhang-New-2")));
        EXPECT_EQ(zhangMsg.texts(), QStringList{QStringLiteral(" 旧密码输入不正确,请核对后重新输入。 ")});
        zhangMsg.clear();
        EXPECT_TRUE(change(again, QStringLiteral("Zhang-New-1"), QStringLiteral("Zhang-New-2"),
                           QStringLiteral("Zhang-New-2")));
        EXPECT_EQ(zhangVars.CurPassword, QStringLiteral("Zhang-New-2"));
        db.query(QStringLiteral("DELETE FROM SY_LoginFails"));
        zhang.reset();
    }
}

TEST_F(Passwords, TheResetStoresOnlyOnTheServerAndNeedsItsRight) {
    vars.CurPassword = test::kAdminPassword;
    vars.LoginSavePSW = true;
    AppSettings(vars).writeLogin(QStringLiteral("总公司"), QStringLiteral("admin"), true,
                                 test::kAdminPassword);
    const QString ini = storedIniPassword();
    TSY_SetPassDlg d(*dm, msg);
    // The administrator resets its own password, the one case where the session and the remembered
    // login could be expected to follow.
    d.TargetUserCode = QStringLiteral("admin");
    d.show();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("重设密码"));
    EXPECT_EQ(d.Label11->text(), QStringLiteral("请输入新密码,并确认密码..."));
    EXPECT_EQ(d.edtPass->maxLength(), kMaxPasswordLength);
    // The first pair differs only in case and still counts as different. The second pair is equal,
    // so it passes the comparison and is stopped for being empty.
    const struct {
        const char* password;
        const char* confirmation;
        QString text;
    } refused[] = {{"Admin-New", "admin-new", QStringLiteral(" 两次输入的密码不相同,请核对后重新输入。 ")},
                   {"", "", QStringLiteral(" 新密码不能为空,请输入新密码。 ")}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.password);
        d.edtPass->setText(QString::fromLatin1(c.password));
        d.edtPass2->setText(QString::fromLatin1(c.confirmation));
        msg.clear();
        d.BitBtn1->click();
        EXPECT_EQ(msg.texts(), QStringList{c.text});
        EXPECT_TRUE(d.isVisible());
    }
    // Without the reset right the server refuses; the data module shows why.
    withhold(1004007);
    // Removes the grant from every group in the database. Putting back the single row for group
    // admin further down lets the same click succeed.
    db.query(QStringLiteral("DELETE FROM SY_GroupFunc WHERE sgfFunCode = 1004007"));
    d.edtPass->setText(QStringLiteral("Admin-New-1"));
    d.edtPass2->setText(QStringLiteral("Admin-New-1"));
    msg.clear();
    d.BitBtn1->click();
    // Must be an ASSERT, since the next line indexes the first message.
    ASSERT_EQ(msg.shown().size(), 1);
    EXPECT_TRUE(msg.shown()[0].caption.isEmpty()) << "the data module's plain box";
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(passwordWorks(QStringLiteral("admin"), test::kAdminPassword));
    // With it, the own password too, and neither the session nor the settings file follows.
    db.query(QStringLiteral("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('admin', 1004007)"));
    msg.clear();
    // The fields still hold Admin-New-1 from the refused try, so clicking again repeats exactly
    // the same request.
    d.BitBtn1->click();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral(" 修改密码成功,请记住新密码。 ")});
    EXPECT_EQ(d.result(), int(QDialog::Accepted));
    EXPECT_EQ(vars.CurPassword, test::kAdminPassword);
    EXPECT_EQ(storedIniPassword(), ini);
    EXPECT_TRUE(passwordWorks(QStringLiteral("admin"), QStringLiteral("Admin-New-1")));
    EXPECT_FALSE(passwordWorks(QStringLiteral("admin"), test::kAdminPassword));
}

} // namespace
