/*
 * Provides the dialog frame for running an operation over many items with progress and cancel. The
 * OK button calls run, which is to send its items through walk; walk handles events between items,
 * so a cancel click can set Stop during the run. After a run the OK button's caption changes, and
 * from then on both buttons accept and close.
 */
#include "MainFrm/customers/CustBatchRun.h"

#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace aq {

namespace {
const QString kDone = QStringLiteral("完成");
}

TBatchRunDlg::TBatchRunDlg(TMainDM& dm, MessageSeam& messages, const QString& caption, const QString& description,
                           QWidget* parent)
    : QDialog(parent), m_dm(dm), m_msg(messages) {
    setWindowTitle(caption);
    auto* outer = new QVBoxLayout(this);
    yuTitle = new QLabel(description, this);
    outer->addWidget(yuTitle);
    body = new QVBoxLayout;
    outer->addLayout(body, 1);
    auto* progress = new QHBoxLayout;
    Label13 = new QLabel(QStringLiteral("准备就绪......"), this);
    Label14 = new QLabel(this);
    progress->addWidget(Label13);
    progress->addWidget(Label14, 1);
    outer->addLayout(progress);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    outer->addWidget(ProgressBar1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = new QPushButton(QStringLiteral("确认"), this);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    outer->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

// The caption itself is the state, so any other code that changes the button's text also changes
// what both buttons do.
bool TBatchRunDlg::finished() const { return btnOK->text() == kDone; }

void TBatchRunDlg::btnOKClick() {
    if (finished()) {
        accept();
        return;
    }
    if (m_running)
        return; // the button is disabled while a run goes on
    run();
}

void TBatchRunDlg::btnCancelClick() {
    if (finished()) {
        accept();
        return;
    }
    if (m_msg.ask(QStringLiteral("系统提示"), QStringLiteral("确定要取消本次操作吗?"), MsgButtons::OkCancel,
                  MsgIcon::Information) != MsgAnswer::Ok)
        return;
    // Stop takes effect before the next item; items already run are not undone.
    Stop = true;
    btnOK->setEnabled(true);
    if (m_running)
        m_closeWhenDone = true; // the run ends at the next item, tells its end, then closes
    else
        reject();
}

// Returns how many items were run, which is less than count after a cancel. With nothing to do it
// returns 0 at once, without the closing message or the change of caption.
int TBatchRunDlg::walk(int count, const std::function<QString(int)>& label, const std::function<bool(int)>& item) {
    if (count <= 0)
        return 0;
    m_running = true;
    btnOK->setEnabled(false);
    ProgressBar1->setValue(0);
    int ran = 0;
    for (int i = 0; i < count; ++i) {
        QApplication::processEvents(); // lets "取消" in
        Label14->setText(label(i));
        if (Stop) {
            btnOK->setEnabled(true);
            break;
        }
        item(i);
        ++ran;
        // The share done is rounded to whole percent: with three items the bar goes to 33, 67 and
        // 100.
        ProgressBar1->setValue(int(std::lround(double(i + 1) / count * 100)));
        if (afterItem)
            afterItem(ran);
    }
    // Cleared before the closing message, so the dialog counts as idle from here on.
    m_running = false;
    btnOK->setEnabled(true);
    ShowHint(m_msg, QStringLiteral(" 本次操作完成 "));
    btnOK->setText(kDone);
    // A cancel during the run could not close the dialog while this loop was still using it, so
    // the close happens here.
    if (m_closeWhenDone)
        reject();
    return ran;
}

} // namespace aq
