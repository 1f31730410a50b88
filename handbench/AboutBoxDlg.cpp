/*
 * Builds a small dialog from one list of five strings, the caption followed by four lines, chosen
 * by language. The constructor tags each line's label with a number and names the button, and the
 * two readers find the widgets again by those marks, so marks and lookups must change together.
 */
#include "handbench/AboutBoxDlg.h"

#include "handbench/Icons.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace hb {

QStringList CAboutBoxDlg::texts(bool chinese)
{
    if (chinese)
        return {QStringLiteral("关于 Handbench"), QStringLiteral("关于 Handbench"),
                QStringLiteral("版本信息：1.0.3.0"), QStringLiteral("DLL版本： 3.0.0.1"),
                QStringLiteral("掌上电脑文件管理与通讯测试工具")};
    return {QStringLiteral("About Handbench"), QStringLiteral("About Handbench"),
            QStringLiteral("Version:       1.0.3.0"), QStringLiteral("DLL Version:   3.0.0.1"),
            QStringLiteral("Handheld file manager and link test tool")};
}

CAboutBoxDlg::CAboutBoxDlg(bool chinese, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CAboutBoxDlg"));
    const QStringList t = texts(chinese);
    setWindowTitle(t.at(0));
    auto* icon = new QLabel(this);
    icon->setPixmap(toolIcon(128, 32));
    auto* layout = new QGridLayout(this);
    layout->addWidget(icon, 0, 0, 4, 1, Qt::AlignTop);
    // Line i takes text i + 1, because text 0 is the caption: i = 2 shows the DLL version under id
    // 1070.
    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(t.at(i + 1), this);
        label->setTextFormat(Qt::PlainText);
        label->setProperty("controlId", 1068 + i);
        layout->addWidget(label, i, 1);
    }
    auto* ok = new QPushButton(chinese ? QStringLiteral("确定") : QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, 2, Qt::AlignTop);
}

QStringList CAboutBoxDlg::lines() const
{
    QStringList out;
    // Going through the ids in order gives the lines from top to bottom whatever order the
    // children come in. The icon's label has no id, reads as 0 and is passed over.
    for (int id = 1068; id <= 1071; ++id)
        for (QLabel* l : findChildren<QLabel*>())
            if (l->property("controlId").toInt() == id)
                out << l->text();
    return out;
}

QString CAboutBoxDlg::buttonText() const
{
    auto* ok = findChild<QPushButton*>(QStringLiteral("ok"));
    return ok ? ok->text() : QString();
}

} // namespace hb
