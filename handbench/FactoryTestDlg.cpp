/*
 * Puts the factory test on a page: buttons drive the FactoryTest member, and its signals fill the
 * report box and the progress bar. The page holds no test state of its own. Building it also
 * prepares the test files, so they are in place before the first start.
 */
#include "handbench/FactoryTestDlg.h"

#include "handbench/PercentProgress.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>

namespace hb {

CFactoryTestDlg::CFactoryTestDlg(const HclinkApi& api, MessageSeam& seam, const QString& programFolder,
                                 QWidget* parent)
    : QWidget(parent), m_test(api, seam, programFolder)
{
    setObjectName(QStringLiteral("CFactoryTestDlg"));
    m_report = new QPlainTextEdit(this);
    m_report->setProperty("controlId", 1047);
    m_report->setReadOnly(true);
    m_start = new QPushButton(QStringLiteral("开始"), this);
    m_start->setProperty("controlId", 1064);
    m_stop = new QPushButton(QStringLiteral("停止"), this);
    m_stop->setProperty("controlId", 1084);
    m_progress = new CPercentProgress(this);
    m_progress->setProperty("controlId", 1074);
    m_progress->setMinimumHeight(20);
    auto* layout = new QGridLayout(this);
    layout->addWidget(m_report, 0, 0, 3, 1);
    layout->addWidget(m_start, 0, 1);
    layout->addWidget(m_stop, 1, 1);
    layout->addWidget(m_progress, 3, 0, 1, 2);
    // The report spans rows 0 to 2; giving spare height to row 2 keeps the buttons together at the
    // top.
    layout->setRowStretch(2, 1);

    connect(m_start, &QPushButton::clicked, &m_test, &FactoryTest::start);
    connect(m_stop, &QPushButton::clicked, &m_test, &FactoryTest::stop);
    connect(&m_test, &FactoryTest::reportChanged, this, [this](const QString& text) {
        // The report uses CR LF while the text box works with plain line feeds; the copy is needed
        // because replace() changes its string in place.
        m_report->setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        // Paints at once, so a new line is visible even if the test code then blocks the event
        // loop.
        m_report->repaint();
    });
    connect(&m_test, &FactoryTest::progressChanged, m_progress, &CPercentProgress::SetPercent);
    m_test.prepareFiles();
}

void CFactoryTestDlg::keyPressEvent(QKeyEvent* event)
{
    // Escape ends the test and is consumed here, so it does not travel on to the parent widget.
    if (event->key() == Qt::Key_Escape) {
        m_test.escape();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace hb
