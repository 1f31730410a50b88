/*
 * Checks and carries out the change of the logged-in operator's password. The constructor builds
 * the form and takes BitBtn1 away from its inherited closing, so the dialog accepts only at the
 * end of BitBtn1Click. That method checks the typed values, lets passwords::changeOwn make the
 * change, and then updates the session and the settings file.
 */
#include "MainFrm/admin/UpdatePassDlg.h"

#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/admin/PasswordLogic.h"
#include "platform/common/Secrets.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace aq {

TUpdatePassDlg::TUpdatePassDlg(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TDlgComFrm(dm.vars(), parent), m_dm(dm), m_msg(messages) {
    setObjectName(QStringLiteral("UpdatePassDlg"));
    setWindowTitle(QStringLiteral("更改密码"));
    FormCreate();
    Label11->setText(QStringLiteral("请输入新密码,并再次确认密码..."));
    auto* form = new QFormLayout(content);
    // The password flag hides the typing and limits the length; the two identity fields are made
    // without it.
    const auto edit = [this, form](const char* name, const QString& label, bool password) {
        auto* e = new QLineEdit(content);
        e->setObjectName(QString::fromLatin1(name));
        if (password) {
            e->setEchoMode(QLineEdit::Password);
            e->setMaxLength(kMaxPasswordLength);
        }
        form->addRow(label, e);
        return e;
    };
    edtUserCode = edit("edtUserCode", QStringLiteral("用户代码"), false);
    edtUserName = edit("edtUserName", QStringLiteral("全    名"), false);
    edtOldPass = edit("edtOldPass", QStringLiteral("旧 密 码"), true);
    edtPass = edit("edtPass", QStringLiteral("新 密 码 "), true);
    edtPass2 = edit("edtPass2", QStringLiteral("确认密码"), true);
    for (QLineEdit* e : {edtUserCode, edtUserName}) {
        e->setReadOnly(true);
        // Without focus the code and name are skipped by Tab, which goes through the three
        // password fields only.
        e->setFocusPolicy(Qt::NoFocus);
    }
    edtUserCode->setText(dm.vars().CurUserCode);
    edtUserName->setText(dm.vars().CurUserName);
    resize(340, 280);
    // "确认" does not close the dialog by itself.
    QObject::disconnect(BitBtn1, &QPushButton::clicked, this, nullptr);
    connect(BitBtn1, &QPushButton::clicked, this, &TUpdatePassDlg::BitBtn1Click);
}

// Each refusal shows one message and returns with the dialog open and the typed values kept.
void TUpdatePassDlg::BitBtn1Click() {
    CommonVar& v = m_dm.vars();
    const QString oldPassword = edtOldPass->text();
    const QString password = edtPass->text();
    const QString refusal = passwords::checkNew(password, edtPass2->text());
    // The refusal is recognised by its text, so checkNew and mismatchText must go on giving the
    // same string.
    if (refusal == passwords::mismatchText()) {
        // A wrong old password is what the operator hears first.
        ShowHint(m_msg, passwords::oldPasswordRight(m_dm, v.CurUserCode, oldPassword)
                            ? refusal
                            : passwords::wrongOldText());
        return;
    }
    if (!refusal.isEmpty()) {
        ShowHint(m_msg, refusal);
        edtPass->setFocus();
        return;
    }
    // Filled by changeOwn and shown when the result is Refused; a wrong old password has its own
    // fixed text.
    QString reason;
    switch (passwords::changeOwn(m_dm, oldPassword, password, &reason)) {
    case passwords::ChangeResult::WrongOld:
        ShowHint(m_msg, passwords::wrongOldText());
        edtOldPass->setFocus();
        return;
    case passwords::ChangeResult::Refused:
        ShowHint(m_msg, reason);
        return;
    case passwords::ChangeResult::Changed:
        break;
    }
    // Reached only after Changed, so the session never holds a password the server turned down.
    v.CurPassword = password;
    try {
        AppSettings(v).writeLoginPassword(password);
    } catch (const SettingsError& e) {
        // The password is changed on the server; only the remembered one could not follow.
        ShowHintError(m_msg, QStringLiteral("错误原因：") + e.message());
    }
    // A failed write to the settings file does not get in the way: the success message follows and
    // the dialog still closes with OK.
    ShowHint(m_msg, passwords::changedText());
    accept();
}

} // namespace aq
