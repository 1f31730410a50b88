#pragma once
// The road by which Handbench opens its modal dialogs: the name dialogs,
// the information views, the About box, the handheld folder chooser, the
// diagnostics and the system's file dialogs. Each returns what the caller
// applies (a name, a path, or nothing when cancelled). The program uses
// QtDialogSeam; tests use ScriptedDialogSeam, which answers from a script
// and records every call, so the commands run headless.

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace hb {

class HclinkApi;
class HandbenchSettings;
class MessageSeam;

/// A file dialog: its title, the folder it opens in, the proposed name, the
/// filter ("Map File(*.map)") and the suffix added to a name without one.
struct FileRequest {
    QString title;
    QString folder;
    QString name;
    QString filter;
    QString suffix;
    friend bool operator==(const FileRequest&, const FileRequest&) = default;
};

class DialogSeam {
public:
    virtual ~DialogSeam() = default;
    /// CHcMakeDirDlg: the new handheld folder's name.
    virtual std::optional<QString> hcFolderName() = 0;
    /// CPcNewDlg: the new PC folder's or file's name.
    virtual std::optional<QString> pcNewName() = 0;
    /// CMifInfoDlg showing a manifest's text.
    virtual void mifInfo(const QString& text) = 0;
    /// CSysInfoDlg showing the handheld's system information.
    virtual void sysInfo(const QString& text) = 0;
    /// CAboutBoxDlg.
    virtual void about() = 0;
    /// CHcFolderDlg: a handheld folder followed by the chosen entry's name.
    virtual std::optional<QString> hcPath() = 0;
    virtual std::optional<QString> openFile(const FileRequest& request) = 0;
    virtual std::optional<QString> saveFile(const FileRequest& request) = 0;
    /// The program to open @p file with.
    virtual std::optional<QString> program(const QString& file) = 0;
    /// CComTestDlg on the given port and rate.
    virtual void linkTest(quint32 port, quint32 rate) = 0;
    /// CSysTestDlg.
    virtual void systemTest() = 0;
};

/// The tool's dialogs, modal over @p parent.
class QtDialogSeam : public DialogSeam {
public:
    QtDialogSeam(QWidget* parent, const HclinkApi& api, MessageSeam& seam, HandbenchSettings& settings);
    void setParent(QWidget* parent) { m_parent = parent; }

    std::optional<QString> hcFolderName() override;
    std::optional<QString> pcNewName() override;
    void mifInfo(const QString& text) override;
    void sysInfo(const QString& text) override;
    void about() override;
    std::optional<QString> hcPath() override;
    std::optional<QString> openFile(const FileRequest& request) override;
    std::optional<QString> saveFile(const FileRequest& request) override;
    std::optional<QString> program(const QString& file) override;
    void linkTest(quint32 port, quint32 rate) override;
    void systemTest() override;

private:
    QWidget* m_parent;
    const HclinkApi& m_api;
    MessageSeam& m_seam;
    HandbenchSettings& m_settings;
};

/// One call a test saw: the dialog's kind ("hcFolderName", "saveFile", ...),
/// the text shown (information views) and the file request (file dialogs).
struct DialogCall {
    QString kind;
    QString text;
    FileRequest request;
};

/// Answers the dialogs that return something from one script, in order
/// (cancelled when the script is empty); the diagnostics run a hook when
/// one is set.
class ScriptedDialogSeam : public DialogSeam {
public:
    void queue(std::optional<QString> answer) { m_answers.append(std::move(answer)); }
    void setLinkTestHook(std::function<void(quint32, quint32)> hook) { m_linkTest = std::move(hook); }
    void setSystemTestHook(std::function<void()> hook) { m_systemTest = std::move(hook); }
    const QList<DialogCall>& calls() const { return m_calls; }
    QStringList kinds() const;
    void clear() { m_calls.clear(); }

    std::optional<QString> hcFolderName() override { return answer(QStringLiteral("hcFolderName")); }
    std::optional<QString> pcNewName() override { return answer(QStringLiteral("pcNewName")); }
    void mifInfo(const QString& text) override { m_calls.append({QStringLiteral("mifInfo"), text, {}}); }
    void sysInfo(const QString& text) override { m_calls.append({QStringLiteral("sysInfo"), text, {}}); }
    void about() override { m_calls.append({QStringLiteral("about"), {}, {}}); }
    std::optional<QString> hcPath() override { return answer(QStringLiteral("hcPath")); }
    std::optional<QString> openFile(const FileRequest& r) override { return answer(QStringLiteral("openFile"), r); }
    std::optional<QString> saveFile(const FileRequest& r) override { return answer(QStringLiteral("saveFile"), r); }
    std::optional<QString> program(const QString& file) override;
    void linkTest(quint32 port, quint32 rate) override;
    void systemTest() override;

private:
    std::optional<QString> answer(const QString& kind, const FileRequest& request = {});

    QList<std::optional<QString>> m_answers;
    QList<DialogCall> m_calls;
    std::function<void(quint32, quint32)> m_linkTest;
    std::function<void()> m_systemTest;
};

} // namespace hb
