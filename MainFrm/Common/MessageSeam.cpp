#include "MainFrm/Common/MessageSeam.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace aq {

namespace {

QMessageBox::Icon qtIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Warning: return QMessageBox::Warning;
    case MsgIcon::Error: return QMessageBox::Critical;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

void QtMessageSeam::showMessage(const QString& caption, const QString& text, MsgIcon icon)
{
    QMessageBox box(qtIcon(icon), caption.isEmpty() ? QApplication::applicationDisplayName() : caption, text,
                    QMessageBox::Ok, m_parent);
    box.exec();
}

MsgAnswer QtMessageSeam::ask(const QString& caption, const QString& text, MsgButtons buttons, MsgIcon icon)
{
    QMessageBox::StandardButtons std = QMessageBox::Yes | QMessageBox::No;
    if (buttons == MsgButtons::OkCancel)
        std = QMessageBox::Ok | QMessageBox::Cancel;
    else if (buttons == MsgButtons::YesOnly)
        std = QMessageBox::Yes;
    else if (buttons == MsgButtons::YesNoCancel)
        std = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    QMessageBox box(qtIcon(icon), caption, text, std, m_parent);
    switch (box.exec()) {
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::Ok: return MsgAnswer::Ok;
    case QMessageBox::Cancel: return MsgAnswer::Cancel;
    default: return MsgAnswer::No;
    }
}

int QtMessageSeam::execDialog(QDialog& dialog)
{
    return dialog.exec();
}

void ScriptedMessageSeam::showMessage(const QString& caption, const QString& text, MsgIcon icon)
{
    m_shown.append({ShownMessage::Box, caption, text, icon});
    if (m_boxHook)
        m_boxHook(m_shown.last());
}

MsgAnswer ScriptedMessageSeam::ask(const QString& caption, const QString& text, MsgButtons, MsgIcon icon)
{
    m_shown.append({ShownMessage::Question, caption, text, icon});
    if (m_answers.isEmpty())
        return MsgAnswer::No;
    return m_answers.takeFirst();
}

int ScriptedMessageSeam::execDialog(QDialog& dialog)
{
    m_shown.append({ShownMessage::Dialog, QString(),
                    QString::fromLatin1(dialog.metaObject()->className()) + u':' + dialog.objectName(),
                    MsgIcon::None});
    if (!m_dialogHandler)
        return QDialog::Rejected;
    return m_dialogHandler(dialog);
}

QString QtMessageSeam::getSaveFileName(const QString& title, const QString& folder, const QString& suggested,
                                       const QString& filter)
{
    return QFileDialog::getSaveFileName(m_parent, title, QDir(folder).filePath(suggested), filter);
}

QString ScriptedMessageSeam::getSaveFileName(const QString& title, const QString& folder, const QString&,
                                             const QString&)
{
    m_shown.append({ShownMessage::Dialog, title, QStringLiteral("save:") + folder, MsgIcon::None});
    return m_fileNames.isEmpty() ? QString() : m_fileNames.takeFirst();
}

QString QtMessageSeam::getOpenFileName(const QString& title, const QString& folder, const QString& filter)
{
    return QFileDialog::getOpenFileName(m_parent, title, folder, filter);
}

QString ScriptedMessageSeam::getOpenFileName(const QString& title, const QString& folder, const QString&)
{
    m_shown.append({ShownMessage::Dialog, title, QStringLiteral("open:") + folder, MsgIcon::None});
    return m_fileNames.isEmpty() ? QString() : m_fileNames.takeFirst();
}

QString QtMessageSeam::getExistingDirectory(const QString& title, const QString& folder)
{
    return QFileDialog::getExistingDirectory(m_parent, title, folder);
}

QString ScriptedMessageSeam::getExistingDirectory(const QString& title, const QString& folder)
{
    m_shown.append({ShownMessage::Dialog, title, QStringLiteral("folder:") + folder, MsgIcon::None});
    return m_fileNames.isEmpty() ? QString() : m_fileNames.takeFirst();
}

QStringList ScriptedMessageSeam::texts() const
{
    QStringList out;
    for (const auto& m : m_shown)
        if (m.kind != ShownMessage::Dialog)
            out << m.text;
    return out;
}

} // namespace aq
