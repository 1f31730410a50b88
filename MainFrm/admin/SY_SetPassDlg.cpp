/*
 * Asks for a new password twice and has the data module set it for the operator in TargetUserCode.
 * That code must be set before the user confirms. A local check comes first, then the server call,
 * and the dialog closes with OK only when both succeed.
 */
#include "MainFrm/admin/SY_SetPassDlg.h"

#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/admin/PasswordLogic.h"
#include "platform/common/Secrets.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace aq {

TSY_SetPassDlg::TSY_SetPassDlg(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TDlgComFrm(dm.vars(), parent), m_dm(dm), m_msg(messages) {
    setObjectName(QStringLiteral("SY_SetPassDlg"));
    setWindowTitle(QStringLiteral("重设密码"));
    FormCreate();
    Label11->setText(QStringLiteral("请输入新密码,并确认密码..."));
    auto* form = new QFormLayout(content);
    const auto passwordEdit = [this, form](const char* name, const QString& label) {
        auto* e = new QLineEdit(content);
        e->setObjectName(QString::fromLatin1(name));
        e->setEchoMode(QLineEdit::Password);
        // The field itself stops longer input, so typing cannot exceed the limit.
        e->setMaxLength(kMaxPasswordLength);
        form->addRow(label, e);
        return e;
    };
    edtPass = passwordEdit("edtPass", QStringLiteral("新 密 码 "));
    edtPass2 = passwordEdit("edtPass2", QStringLiteral("确认密码"));
    resize(340, 220);
    QObject::disconnect(BitBtn1, &QPushButton::clicked, this, nullptr);
    connect(BitBtn1, &QPushButton::clicked, this, &TSY_SetPassDlg::BitBtn1Click);
}

// Code "007" with name " ops " gives "[007] ops"; a blank name leaves just "[007]".
void TSY_SetPassDlg::setTarget(const QString& code, const QString& name) {
    TargetUserCode = code;
    const QString who = u'[' + code + u']' + (name.trimmed().isEmpty() ? QString() : u' ' + name.trimmed());
    setWindowTitle(QStringLiteral("重设密码 - ") + who);
    yuTitle->setText(windowTitle());
    Label11->setText(QStringLiteral("请输入操作员%1的新密码,并确认密码...").arg(who));
}

// An empty text from checkNew means the pair is acceptable; otherwise the text is the message to
// show. Either kind of refusal returns before accept, so the user can correct the entry and try
// again.
void TSY_SetPassDlg::BitBtn1Click() {
    const QString refusal = passwords::checkNew(edtPass->text(), edtPass2->text());
    if (!refusal.isEmpty()) {
        ShowHint(m_msg, refusal);
        edtPass->setFocus();
        return;
    }
    // The data module shows the server's refusal; the dialog stays open.
    if (!m_dm.SetUserPassword(TargetUserCode, edtPass->text()))
        return;
    ShowHint(m_msg, passwords::changedText());
    accept();
}

} // namespace aq
