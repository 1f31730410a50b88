/*
 * Builds the speed test page and ties its controls to the SpeedTest object it owns. Clicks, mode
 * choices and typed paths go straight to that object's slots. It answers with changed(), on which
 * showValues() copies the paths and the result back into the boxes, and with progressChanged(),
 * which drives the bar. The page itself keeps no copy of the values and takes no decision beyond
 * the Escape key.
 */
#include "handbench/SpeedTestDlg.h"

#include "handbench/PercentProgress.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace hb {

CSpeedTestDlg::CSpeedTestDlg(const HclinkApi& api, MessageSeam& seam, DialogSeam& dialogs, QWidget* parent)
    : QWidget(parent), m_test(api, seam, dialogs)
{
    setObjectName(QStringLiteral("CSpeedTestDlg"));
    m_mode = new QComboBox(this);
    m_mode->setProperty("controlId", 1074);
    m_mode->addItems({QStringLiteral("上传文件到PC"), QStringLiteral("下载文件到HC")});
    m_source = new QLineEdit(this);
    m_source->setProperty("controlId", 1075);
    auto* sourceButton = new QPushButton(QStringLiteral("..."), this);
    sourceButton->setProperty("controlId", 1064);
    m_target = new QLineEdit(this);
    m_target->setProperty("controlId", 1086);
    auto* targetButton = new QPushButton(QStringLiteral("..."), this);
    targetButton->setProperty("controlId", 1084);
    auto* start = new QPushButton(QStringLiteral("确定"), this);
    start->setProperty("controlId", 1079);
    m_progress = new CPercentProgress(this);
    m_progress->setProperty("controlId", 1033);
    m_progress->setMinimumHeight(20);
    m_result = new QLineEdit(this);
    m_result->setProperty("controlId", 1071);
    m_result->setReadOnly(true);
    auto* layout = new QGridLayout(this);
    layout->addWidget(m_mode, 0, 0, 1, 2);
    layout->addWidget(m_source, 1, 0);
    layout->addWidget(sourceButton, 1, 1);
    layout->addWidget(m_target, 2, 0);
    layout->addWidget(targetButton, 2, 1);
    layout->addWidget(start, 3, 1);
    layout->addWidget(m_progress, 4, 0, 1, 2);
    layout->addWidget(m_result, 5, 0, 1, 2);
    layout->setRowStretch(6, 1);

    // The signal activated comes from a user's choice, not from filling the list. No call is
    // needed at the start, because the first item and the object's initial mode 1 already agree.
    connect(m_mode, &QComboBox::activated, &m_test, &SpeedTest::chooseMode);
    connect(sourceButton, &QPushButton::clicked, &m_test, &SpeedTest::chooseSource);
    connect(targetButton, &QPushButton::clicked, &m_test, &SpeedTest::chooseTarget);
    // textEdited reports typing only. With textChanged, the setText() calls in showValues() would
    // be sent back to the object as if the user had entered them.
    connect(m_source, &QLineEdit::textEdited, &m_test, &SpeedTest::setSource);
    connect(m_target, &QLineEdit::textEdited, &m_test, &SpeedTest::setTarget);
    connect(start, &QPushButton::clicked, &m_test, &SpeedTest::start);
    connect(&m_test, &SpeedTest::changed, this, &CSpeedTestDlg::showValues);
    connect(&m_test, &SpeedTest::progressChanged, m_progress, &CPercentProgress::SetPercent);
    // No changed() has been emitted yet, so the initial texts have to be fetched once by hand.
    showValues();
}

void CSpeedTestDlg::showValues()
{
    // The setters behind the edit boxes don't emit changed(), so typing never leads here and the
    // cursor isn't moved while the user writes.
    m_source->setText(m_test.source());
    m_target->setText(m_test.target());
    m_result->setText(m_test.result());
}

void CSpeedTestDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        m_test.escape();
        // Accepting the event keeps Escape from travelling up to an enclosing dialog, which would
        // close on it. Other keys take the normal path.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace hb
