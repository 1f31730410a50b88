/*
 * Puts messages, questions and file choices to the operator in one of two ways. QtMessageSeam
 * opens real Qt boxes and dialogs and waits; ScriptedMessageSeam opens none itself, records each
 * call in m_shown and answers from what was prepared. Its questions draw on m_answers, while the
 * save, open and folder calls share m_fileNames, with m_filters beside it entry for entry. The
 * queues are used up from the front, so answers must be queued in the order of the calls.
 */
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
    // Reached for None; leaving out a default label lets the compiler warn when an icon is added
    // but not mapped.
    return QMessageBox::NoIcon;
}

/// The first extension a filter entry names ("EXCEL文件 (*.xls)" → "xls"); empty for "*".
QString suffixOf(const QString& filterEntry)
{
    // For "EXCEL文件 (*.xls *.xlsx)" the text after the last "(" loses its final character, leaving
    // "*.xls *.xlsx", and the first pattern gives "xls". The closing parenthesis must therefore
    // end the entry.
    const qsizetype open = filterEntry.lastIndexOf(u'(');
    const QString patterns = open < 0 ? filterEntry : filterEntry.mid(open + 1).chopped(1);
    const QString first = patterns.section(u' ', 0, 0, QString::SectionSkipEmpty);
    // A second asterisk means no fixed extension: "*.*" has one at index 2, so it gives an empty
    // suffix.
    return first.startsWith(QLatin1String("*.")) && first.indexOf(u'*', 1) < 0 ? first.mid(2) : QString();
}

} // namespace

QWidget* QtMessageSeam::anchor() const
{
    // The active modal dialog comes first, so that a box raised from it opens over it and not over
    // the window it blocks. Hidden widgets are passed over.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible())
        return modal;
    if (m_parent && m_parent->isVisible())
        return m_parent;
    QWidget* active = QApplication::activeWindow();
    // With null the box opens without a parent.
    return active && active->isVisible() ? active : nullptr;
}

void QtMessageSeam::showMessage(const QString& caption, const QString& text, MsgIcon icon)
{
    // Only this call replaces an empty caption; ask passes its caption on as it is.
    QMessageBox box(qtIcon(icon), caption.isEmpty() ? QApplication::applicationDisplayName() : caption, text,
                    QMessageBox::Ok, anchor());
    box.exec();
}

MsgAnswer QtMessageSeam::ask(const QString& caption, const QString& text, MsgButtons buttons, MsgIcon icon)
{
    // Yes and No stay for any button set not named below.
    QMessageBox::StandardButtons std = QMessageBox::Yes | QMessageBox::No;
    if (buttons == MsgButtons::OkCancel)
        std = QMessageBox::Ok | QMessageBox::Cancel;
    else if (buttons == MsgButtons::YesOnly)
        std = QMessageBox::Yes;
    else if (buttons == MsgButtons::YesNoCancel)
        std = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    QMessageBox box(qtIcon(icon), caption, text, std, anchor());
    // Closing the box counts as its escape button: Cancel where there is one, No for Yes/No, and
    // Yes when Yes is the only button.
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
    // Recorded before the hook runs, so the hook already finds the box in m_shown.
    m_shown.append({ShownMessage::Box, caption, text, icon});
    if (m_boxHook)
        m_boxHook(m_shown.last());
}

MsgAnswer ScriptedMessageSeam::ask(const QString& caption, const QString& text, MsgButtons, MsgIcon icon)
{
    m_shown.append({ShownMessage::Question, caption, text, icon});
    // An unprepared question is declined. The buttons are ignored, so a queued answer need not be
    // one the box would offer.
    if (m_answers.isEmpty())
        return MsgAnswer::No;
    return m_answers.takeFirst();
}

int ScriptedMessageSeam::execDialog(QDialog& dialog)
{
    // The text joins class and object name, as in "aq::TMDTabComFromFrm:MDTabComFromFrm".
    m_shown.append({ShownMessage::Dialog, QString(),
                    QString::fromLatin1(dialog.metaObject()->className()) + u':' + dialog.objectName(),
                    MsgIcon::None});
    // Without a handler the dialog counts as cancelled.
    if (!m_dialogHandler)
        return QDialog::Rejected;
    return m_dialogHandler(dialog);
}

QString QtMessageSeam::getSaveFileName(const QString& title, const QString& folder, const QString& suggested,
                                       const QString& filter, QString* chosenFilter)
{
    QFileDialog dlg(anchor(), title, folder, filter);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.selectFile(suggested);
    // The type chosen gives a bare name its extension; the dialog then asks
    // before that name replaces a file, as for a name typed whole.
    dlg.setDefaultSuffix(suffixOf(dlg.selectedNameFilter()));
    // The signal comes only when the type changes, so the suffix of the type selected at the start
    // is set separately above.
    QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg,
                     [&dlg](const QString& f) { dlg.setDefaultSuffix(suffixOf(f)); });
    // On cancel chosenFilter keeps its former value.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    if (chosenFilter)
        *chosenFilter = dlg.selectedNameFilter();
    return dlg.selectedFiles().first();
}

QString ScriptedMessageSeam::getSaveFileName(const QString& title, const QString& folder, const QString&,
                                             const QString& filter, QString* chosenFilter)
{
    m_shown.append({ShownMessage::Dialog, title, QStringLiteral("save:") + folder, MsgIcon::None});
    // An empty queue plays the operator cancelling; chosenFilter is left alone then.
    if (m_fileNames.isEmpty())
        return QString();
    // Each queued name needs its entry in m_filters, an empty one when no type matters, because
    // takeFirst requires a list that is not empty.
    const QString wanted = m_filters.takeFirst();
    if (chosenFilter) {
        // With "A (*.xls);;B (*.txt)" and the wanted text "TXT", the second entry is chosen. An
        // empty or unmatched text leaves the first.
        const QStringList entries = filter.split(QStringLiteral(";;"));
        *chosenFilter = entries.value(0);
        for (const QString& e : entries)
            if (!wanted.isEmpty() && e.contains(wanted, Qt::CaseInsensitive)) {
                *chosenFilter = e;
                break;
            }
    }
    return m_fileNames.takeFirst();
}

QString QtMessageSeam::getOpenFileName(const QString& title, const QString& folder, const QString& filter)
{
    // Cancelling gives an empty string, as the scripted version does when its queue is empty.
    return QFileDialog::getOpenFileName(m_parent, title, folder, filter);
}

QString ScriptedMessageSeam::getOpenFileName(const QString& title, const QString& folder, const QString&)
{
    // The prefix tells this call from the save and folder ones in the record.
    m_shown.append({ShownMessage::Dialog, title, QStringLiteral("open:") + folder, MsgIcon::None});
    if (m_fileNames.isEmpty())
        return QString();
    m_filters.removeFirst(); // the queue's file-type choices run beside its names
    return m_fileNames.takeFirst();
}

QString QtMessageSeam::getExistingDirectory(const QString& title, const QString& folder)
{
    return QFileDialog::getExistingDirectory(m_parent, title, folder);
}

QString ScriptedMessageSeam::getExistingDirectory(const QString& title, const QString& folder)
{
    m_shown.append({ShownMessage::Dialog, title, QStringLiteral("folder:") + folder, MsgIcon::None});
    if (m_fileNames.isEmpty())
        return QString();
    m_filters.removeFirst(); // the queue's file-type choices run beside its names
    return m_fileNames.takeFirst();
}

QStringList ScriptedMessageSeam::texts() const
{
    QStringList out;
    // Dialog entries are left out, since their text is a class name or a folder and not a message.
    for (const auto& m : m_shown)
        if (m.kind != ShownMessage::Dialog)
            out << m.text;
    return out;
}

} // namespace aq
