/*
 * Runs a batch copy or move of kinds to a chosen company, one call after another on the window's
 * own thread. The opener sets the mode, the kind type, the Tag and the list of kinds first. The
 * confirm button then has two stages: one click runs the batch, the next closes the dialog with
 * Accepted, which tells the opener to refresh. The source label is display only, since each kind
 * carries its own company.
 */
#include "MainFrm/tariffs/TCM_MoveWRDlgFrm.h"

#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/tariffs/TariffParts.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace aq {

TCM_MoveWRDlgFrm::TCM_MoveWRDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TDlgComFrm(dm.vars(), parent), m_dm(dm), m_msg(messages) {
    setObjectName(QStringLiteral("CM_MoveWRDlgFrm"));
    setWindowTitle(QStringLiteral("批量移动/复制"));
    auto* box = new QVBoxLayout(content);
    auto* form = new QFormLayout;
    lblSource = new QLabel(content);
    lblSource->setObjectName(QStringLiteral("lblSource"));
    form->addRow(QStringLiteral("源公司名称:"), lblSource);
    cbTarget = new QComboBox(content);
    cbTarget->setObjectName(QStringLiteral("cbTarget"));
    form->addRow(QStringLiteral("目标公司名称:"), cbTarget);
    box->addLayout(form);
    lblProgress = new QLabel(content);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    box->addWidget(lblProgress);
    ProgressBar1 = new QProgressBar(content);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    box->addWidget(ProgressBar1);
    box->addStretch(1);
    tariffs::fillCompanies(dm, cbTarget);
    // Without this the first click would close the dialog as well as start the batch.
    disconnect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    FormCreate();
}

void TCM_MoveWRDlgFrm::setSource(const QString& companyName) {
    lblSource->setText(companyName);
}

void TCM_MoveWRDlgFrm::BitBtn1Click() {
    // m_finished is never reset, so one dialog runs one batch.
    if (m_finished) {
        accept();
        return;
    }
    // processEvents in the loop below can deliver further clicks; this keeps a second batch from
    // starting inside the first.
    if (m_running)
        return;
    ProgressBar1->setValue(0);
    if (m_kinds.isEmpty())
        return;
    const QString target =
        cbTarget->currentIndex() < 0 ? QString() : cbTarget->currentData().toString().trimmed();
    // Nothing has started yet, so the user can pick a company and click again.
    if (target.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请选择目标公司!"));
        return;
    }
    const QString targetName = cbTarget->currentText();
    const bool sewage = KindType == QLatin1String("PR");
    const bool moving = MoveMode == QLatin1String("1");
    const QString verb = moving ? QStringLiteral("正在移动:") : QStringLiteral("正在复制:");
    const QString noun = sewage ? QStringLiteral("污水性质代码:") : QStringLiteral("用水性质代码:");
    m_running = true;
    m_done = 0;
    BitBtn1->setEnabled(false);
    const int tag = property("Tag").toInt();
    for (int i = 0; i < m_kinds.size(); ++i) {
        // Lets the window repaint between calls, which otherwise block it until the batch ends.
        QCoreApplication::processEvents();
        const auto& [company, code] = m_kinds[i];
        const QString text = verb + noun + code + QStringLiteral("到:") + targetName;
        lblProgress->setText(text);
        const bool ok = sewage ? MovePRKinds(m_dm, company, code, target, moving ? 1 : 0)
                               : MoveWRKinds(m_dm, company, code, target, moving ? 1 : 0);
        // A refused kind is neither counted nor logged, but the bar still advances.
        if (ok) {
            ++m_done;
            AddLog(m_dm, QString::number(tag), text);
        }
        // Dividing as double avoids integer division: three kinds give 33, 67 and 100. The list
        // cannot be empty here.
        ProgressBar1->setValue(int(std::lround(double(i + 1) / m_kinds.size() * 100)));
    }
    m_running = false;
    BitBtn1->setEnabled(true);
    ShowHint(m_msg, QStringLiteral(" 本次操作完成 "));
    BitBtn1->setText(QStringLiteral("完成"));
    m_finished = true;
}

} // namespace aq
