/*
 * Edits the settings for the automatic update check: whether to check, by which transport, and
 * from which two addresses. The constructor reads the stored settings into the shared variables
 * and fills the controls from them. Confirming writes the controls back, reads the settings again
 * and closes.
 */
#include "MainFrm/admin/SY_UpdateSetDlgFrm.h"

#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace aq {

TSY_UpdateSetDlgFrm::TSY_UpdateSetDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TDlgComFrm(dm.vars(), parent), m_dm(dm), m_msg(messages) {
    setObjectName(QStringLiteral("SY_UpdateSetDlgFrm"));
    setWindowTitle(QStringLiteral("自动更新设置"));
    FormCreate();
    yuTitle->setText(QStringLiteral("请选择类型的传输类型、下载地址..."));
    auto* form = new QFormLayout(content);
    cbAutoUpdate = new QCheckBox(QStringLiteral("系统启动时，自动检查新版本"), content);
    form->addRow(cbAutoUpdate);
    // Radio buttons with the same parent exclude each other. The share is stored as 1 and HTTP as
    // 0; on loading, any value other than 1 selects HTTP.
    auto* kind = new QGroupBox(QStringLiteral("更新类型："), content);
    auto* kinds = new QHBoxLayout(kind);
    rbHttp = new QRadioButton(QStringLiteral("通过HTTP协议"), kind);
    rbShare = new QRadioButton(QStringLiteral("通过共享网络"), kind);
    kinds->addWidget(rbHttp);
    kinds->addWidget(rbShare);
    form->addRow(kind);
    edURL = new QLineEdit(content);
    form->addRow(QStringLiteral("下载地址："), edURL);
    edURL2 = new QLineEdit(content);
    form->addRow(QStringLiteral("备用地址："), edURL2);
    resize(440, 260);

    CommonVar& v = dm.vars();
    // Must come before the controls are filled, as they take their values from these variables.
    AppSettings(v).readUpdate();
    cbAutoUpdate->setChecked(v.UpdAutoCheck);
    (v.UpdKind == 1 ? rbShare : rbHttp)->setChecked(true);
    edURL->setText(v.UpdURL);
    edURL2->setText(v.UpdURL2);

    // "确认" closes only after the settings were written.
    QObject::disconnect(BitBtn1, &QPushButton::clicked, this, nullptr);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { okClicked(); });
}

// The main address is required only while the automatic check is on; with it off, an empty one is
// saved. The spare address is not checked at all.
void TSY_UpdateSetDlgFrm::okClicked() {
    // An address of blanks counts as given: it is written as typed.
    if (cbAutoUpdate->isChecked() && edURL->text().isEmpty()) {
        ShowHint(m_msg, QStringLiteral("下载地址不能为空。"));
        edURL->setFocus();
        return;
    }
    CommonVar& v = m_dm.vars();
    try {
        AppSettings settings(v);
        settings.writeUpdate(cbAutoUpdate->isChecked(), rbShare->isChecked() ? 1 : 0, edURL->text(),
                             edURL2->text());
        // Brings the shared variables in line with what was just stored, so the running program
        // sees the new values.
        settings.readUpdate();
    } catch (const SettingsError& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + e.message());
        // Leaves the dialog open with the entries intact, so the user can retry or cancel.
        return;
    }
    accept();
}

} // namespace aq
