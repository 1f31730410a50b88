/*
 * Builds the test page and connects it to the RepeatTest it owns. Clicks and typed text go
 * straight to m_test; its changed signal leads to showValues(), which copies the file, count and
 * status back into the edits, while progress goes directly to the bar.
 */
#include "handbench/RepeatTestDlg.h"

#include "handbench/PercentProgress.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace hb {

// m_test is a member and is destroyed with the page, so it gets no QObject parent, which would try
// to delete it as well.
CRepeatTestDlg::CRepeatTestDlg(const HclinkApi& api, MessageSeam& seam, DialogSeam& dialogs, QWidget* parent)
    : QWidget(parent), m_test(api, seam, dialogs)
{
    setObjectName(QStringLiteral("CRepeatTestDlg"));
    m_file = new QLineEdit(this);
    m_file->setProperty("controlId", 1077);
    auto* fileButton = new QPushButton(QStringLiteral("..."), this);
    fileButton->setProperty("controlId", 1064);
    auto* folderButton = new QPushButton(QStringLiteral("选择HC路径"), this);
    folderButton->setProperty("controlId", 1081);
    auto* start = new QPushButton(QStringLiteral("开始测试"), this);
    start->setProperty("controlId", 1075);
    auto* cancel = new QPushButton(QStringLiteral("取 消"), this);
    cancel->setProperty("controlId", 1082);
    m_sent = new QLineEdit(this);
    m_sent->setProperty("controlId", 1076);
    m_sent->setReadOnly(true);
    m_status = new QLineEdit(this);
    m_status->setProperty("controlId", 1080);
    m_status->setReadOnly(true);
    m_progress = new CPercentProgress(this);
    m_progress->setProperty("controlId", 1074);
    m_progress->setMinimumHeight(20);
    auto* note = new QLabel(QStringLiteral("所选文件须带扩展名; 取消在本次收发结束后生效。"), this);
    note->setWordWrap(true);
    auto* layout = new QGridLayout(this);
    layout->addWidget(m_file, 0, 0, 1, 2);
    layout->addWidget(fileButton, 0, 2);
    layout->addWidget(folderButton, 1, 0);
    layout->addWidget(start, 1, 1);
    layout->addWidget(cancel, 1, 2);
    layout->addWidget(m_sent, 2, 0);
    layout->addWidget(m_status, 2, 1, 1, 2);
    layout->addWidget(m_progress, 3, 0, 1, 3);
    layout->addWidget(note, 4, 0, 1, 3);
    // Row 5 holds no widget and takes the spare height, which keeps the rows above together at the
    // top.
    layout->setRowStretch(5, 1);

    connect(fileButton, &QPushButton::clicked, &m_test, &RepeatTest::chooseFile);
    // textEdited is sent for the user's typing but not for setText(), so showValues() does not
    // feed back into setFile().
    connect(m_file, &QLineEdit::textEdited, &m_test, &RepeatTest::setFile);
    connect(folderButton, &QPushButton::clicked, &m_test, &RepeatTest::chooseHcFolder);
    connect(start, &QPushButton::clicked, &m_test, &RepeatTest::start);
    connect(cancel, &QPushButton::clicked, &m_test, &RepeatTest::cancel);
    connect(&m_test, &RepeatTest::changed, this, &CRepeatTestDlg::showValues);
    // The bar keeps its default range of 0 to 100, so percentages fit without conversion.
    connect(&m_test, &RepeatTest::progressChanged, m_progress, &CPercentProgress::SetPercent);
    // No changed signal has arrived yet, so the starting texts are filled in by hand.
    showValues();
}

void CRepeatTestDlg::showValues()
{
    m_file->setText(m_test.file());
    m_sent->setText(QString::number(m_test.sent()));
    m_status->setText(m_test.status());
}

} // namespace hb
