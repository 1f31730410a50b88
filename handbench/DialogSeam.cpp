/*
 * Opens the modal dialogs on behalf of the command code and hands back what the operator chose,
 * with nullopt standing for a cancel. The Qt version builds each dialog on the stack, blocks in
 * exec() and reads the result before the dialog goes out of scope. The scripted version shows
 * nothing: it records each call and takes answers from a queue or runs a hook.
 */
#include "handbench/DialogSeam.h"

#include "handbench/AboutBoxDlg.h"
#include "handbench/ComTestDlg.h"
#include "handbench/HcFolderDlg.h"
#include "handbench/HcMakeDirDlg.h"
#include "handbench/MifInfoDlg.h"
#include "handbench/PcNewDlg.h"
#include "handbench/Settings.h"
#include "handbench/SysInfoDlg.h"
#include "handbench/SysTestDlg.h"

#include <QDir>
#include <QFileDialog>

namespace hb {

QtDialogSeam::QtDialogSeam(QWidget* parent, const HclinkApi& api, MessageSeam& seam, HandbenchSettings& settings)
    : m_parent(parent), m_api(api), m_seam(seam), m_settings(settings)
{
}

std::optional<QString> QtDialogSeam::hcFolderName()
{
    // The language is read from the settings at each opening, so a change applies to the next
    // dialog.
    CHcMakeDirDlg dlg(m_settings.dialogsChinese(), m_parent);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.name();
}

std::optional<QString> QtDialogSeam::pcNewName()
{
    CPcNewDlg dlg(m_parent);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.name();
}

void QtDialogSeam::mifInfo(const QString& text)
{
    CMifInfoDlg dlg(text, m_parent);
    dlg.exec();
}

void QtDialogSeam::sysInfo(const QString& text)
{
    CSysInfoDlg dlg(text, m_settings.dialogsChinese(), m_parent);
    dlg.exec();
}

void QtDialogSeam::about()
{
    CAboutBoxDlg dlg(m_settings.dialogsChinese(), m_parent);
    dlg.exec();
}

std::optional<QString> QtDialogSeam::hcPath()
{
    CHcFolderDlg dlg(m_api, m_parent);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.result();
}

namespace {

// Shared by openFile and saveFile; save switches both the accept mode and whether the file must
// already exist.
std::optional<QString> runFileDialog(QWidget* parent, const FileRequest& r, bool save)
{
    // With a proposed name the start path is folder plus name, for example "/data" and "a.map"
    // give "/data/a.map"; without one it is the folder alone.
    QFileDialog dialog(parent, r.title, r.name.isEmpty() ? r.folder : QDir(r.folder).filePath(r.name), r.filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!r.suffix.isEmpty())
        dialog.setDefaultSuffix(r.suffix);
    // An accepted dialog with no selection is treated like a cancel, which also keeps first() off
    // an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

} // namespace

std::optional<QString> QtDialogSeam::openFile(const FileRequest& request)
{
    return runFileDialog(m_parent, request, false);
}

std::optional<QString> QtDialogSeam::saveFile(const FileRequest& request)
{
    return runFileDialog(m_parent, request, true);
}

std::optional<QString> QtDialogSeam::program(const QString& file)
{
    QFileDialog dialog(m_parent, QFileInfo(file).fileName(), QStringLiteral("/usr/bin"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // AllDirs keeps folders visible whatever the filter, so the operator can browse away from the
    // start folder to another executable.
    dialog.setFilter(QDir::Executable | QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

void QtDialogSeam::linkTest(quint32 port, quint32 rate)
{
    // The port is narrowed to 16 bits here because CComTestDlg takes a quint16.
    CComTestDlg dlg(m_api, quint16(port), rate, m_settings.dialogsChinese(), m_parent);
    dlg.exec();
}

void QtDialogSeam::systemTest()
{
    // Passes this seam on, so dialogs the system test opens take the same road.
    CSysTestDlg dlg(m_api, m_seam, *this, m_settings.folder(), m_parent);
    dlg.exec();
}

QStringList ScriptedDialogSeam::kinds() const
{
    QStringList out;
    for (const DialogCall& c : m_calls)
        out << c.kind;
    return out;
}

// The call is recorded before the queue is looked at, so a cancelled dialog shows up in calls()
// too. A queued nullopt is used up as one cancel, while an empty queue cancels without using
// anything.
std::optional<QString> ScriptedDialogSeam::answer(const QString& kind, const FileRequest& request)
{
    m_calls.append({kind, {}, request});
    if (m_answers.isEmpty())
        return std::nullopt;
    return m_answers.takeFirst();
}

std::optional<QString> ScriptedDialogSeam::program(const QString& file)
{
    // Not routed through answer(), because the file belongs in the text field of the record; the
    // answer comes from the same queue.
    m_calls.append({QStringLiteral("program"), file, {}});
    if (m_answers.isEmpty())
        return std::nullopt;
    return m_answers.takeFirst();
}

void ScriptedDialogSeam::linkTest(quint32 port, quint32 rate)
{
    // Port 1 at rate 9600 is recorded as "1/9600".
    m_calls.append({QStringLiteral("linkTest"), QStringLiteral("%1/%2").arg(port).arg(rate), {}});
    if (m_linkTest)
        m_linkTest(port, rate);
}

void ScriptedDialogSeam::systemTest()
{
    m_calls.append({QStringLiteral("systemTest"), {}, {}});
    if (m_systemTest)
        m_systemTest();
}

} // namespace hb
