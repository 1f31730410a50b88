#pragma once
// The one road by which the program talks to the operator: every message
// box, question and modal dialog goes through a MessageSeam. The program
// uses QtMessageSeam; tests use ScriptedMessageSeam, which answers the
// prompts from a script and records every text, so windows run headless.

#include <QList>
#include <QStringList>
#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace aq {

enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgAnswer { Ok, Cancel, Yes, No };

/// The question boxes the program asks.
enum class MsgButtons { YesNo, OkCancel, YesOnly, YesNoCancel };

class MessageSeam {
public:
    virtual ~MessageSeam() = default;

    /// Shows a box and waits until the operator closes it. An empty caption
    /// is the plain box (the application's own title).
    virtual void showMessage(const QString& caption, const QString& text, MsgIcon icon) = 0;
    /// Asks a question; answers the button the operator chose.
    virtual MsgAnswer ask(const QString& caption, const QString& text, MsgButtons buttons,
                          MsgIcon icon = MsgIcon::Question) = 0;
    /// Shows a dialog modally and answers its result (QDialog::Accepted or
    /// Rejected, or the value it was done() with).
    virtual int execDialog(QDialog& dialog) = 0;
    /// A save-file dialog; answers the chosen path, empty on cancel. A name
    /// typed without an extension takes the chosen file type's (and the
    /// dialog asks before such a name replaces a file). `chosenFilter`, when
    /// given, receives the file type chosen (one entry of `filter`).
    virtual QString getSaveFileName(const QString& title, const QString& folder, const QString& suggested,
                                    const QString& filter, QString* chosenFilter = nullptr) = 0;
    /// An open-file dialog; answers the chosen path, empty on cancel.
    virtual QString getOpenFileName(const QString& title, const QString& folder, const QString& filter) = 0;
    /// A folder chooser; answers the chosen folder, empty on cancel (the
    /// default answers empty).
    virtual QString getExistingDirectory(const QString& title, const QString& folder) {
        Q_UNUSED(title);
        Q_UNUSED(folder);
        return QString();
    }
};

/// Message boxes of Qt, parented to the given window (may be null).
class QtMessageSeam : public MessageSeam {
public:
    explicit QtMessageSeam(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }
    void showMessage(const QString& caption, const QString& text, MsgIcon icon) override;
    MsgAnswer ask(const QString& caption, const QString& text, MsgButtons buttons, MsgIcon icon) override;
    int execDialog(QDialog& dialog) override;
    QString getSaveFileName(const QString& title, const QString& folder, const QString& suggested,
                            const QString& filter, QString* chosenFilter = nullptr) override;
    QString getOpenFileName(const QString& title, const QString& folder, const QString& filter) override;
    QString getExistingDirectory(const QString& title, const QString& folder) override;

private:
    /// The window a box or dialog belongs to: the open modal dialog, else the
    /// seam's window when it is on show, else none (the screen's centre).
    QWidget* anchor() const;

    QWidget* m_parent;
};

/// What a test sees: every box, question and dialog in order.
struct ShownMessage {
    enum Kind { Box, Question, Dialog } kind = Box;
    QString caption;
    QString text; ///< for a dialog: its class name (metaObject) and object name
    MsgIcon icon = MsgIcon::None;
    friend bool operator==(const ShownMessage&, const ShownMessage&) = default;
};

/// Answers prompts from a script and records texts. Questions take the next
/// scripted answer (No when the script is empty, so an unexpected question
/// never confirms anything); dialogs go to the dialog handler (Rejected
/// without one). A box hook lets a test act while a box is "open".
class ScriptedMessageSeam : public MessageSeam {
public:
    void showMessage(const QString& caption, const QString& text, MsgIcon icon) override;
    MsgAnswer ask(const QString& caption, const QString& text, MsgButtons buttons, MsgIcon icon) override;
    int execDialog(QDialog& dialog) override;
    /// Answers the next queued file name (empty, i.e. cancel, when none).
    QString getSaveFileName(const QString& title, const QString& folder, const QString& suggested,
                            const QString& filter, QString* chosenFilter = nullptr) override;
    /// The same queue of file names.
    QString getOpenFileName(const QString& title, const QString& folder, const QString& filter) override;
    /// The same queue of file names.
    QString getExistingDirectory(const QString& title, const QString& folder) override;
    void queueFileName(const QString& path) { queueSaveChoice(path, QString()); }
    /// A save dialog's answer: the name and the file type chosen (text that
    /// one entry of the dialog's filter contains, as "*.txt"; empty: the first).
    void queueSaveChoice(const QString& path, const QString& filter)
    {
        m_fileNames.append(path);
        m_filters.append(filter);
    }

    void queueAnswer(MsgAnswer answer) { m_answers.append(answer); }
    void setDialogHandler(std::function<int(QDialog&)> handler) { m_dialogHandler = std::move(handler); }
    void setBoxHook(std::function<void(const ShownMessage&)> hook) { m_boxHook = std::move(hook); }

    const QList<ShownMessage>& shown() const { return m_shown; }
    /// The texts of every box and question, in order.
    QStringList texts() const;
    bool sawText(const QString& text) const { return texts().contains(text); }
    void clear() { m_shown.clear(); }
    int pendingAnswers() const { return int(m_answers.size()); }

private:
    QList<ShownMessage> m_shown;
    QList<MsgAnswer> m_answers;
    QStringList m_fileNames;
    QStringList m_filters;
    std::function<int(QDialog&)> m_dialogHandler;
    std::function<void(const ShownMessage&)> m_boxHook;
};

} // namespace aq
