#pragma once
// The one road by which Handbench talks to the operator: every message box
// and question of the tool (and those the link library asks through its
// hook) goes through a MessageSeam. The program uses QtMessageSeam; tests
// use ScriptedMessageSeam, which answers from a script and records every
// text, so the window runs headless.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace hb {

enum class BoxIcon { None, Information, Warning, Error, Question };
enum class BoxButtons { Ok, OkCancel, YesNo };
enum class BoxAnswer { Ok, Cancel, Yes, No };

class MessageSeam {
public:
    virtual ~MessageSeam() = default;
    /// Shows a box with an OK button and waits until it is closed. An empty
    /// caption is the plain box (the program's own title).
    virtual void showMessage(const QString& caption, const QString& text, BoxIcon icon) = 0;
    /// Asks a question and answers the button chosen.
    virtual BoxAnswer ask(const QString& caption, const QString& text, BoxButtons buttons, BoxIcon icon) = 0;

    /// The language the boxes' buttons speak (the tool's language choice).
    void setEnglish(bool english) { m_english = english; }
    bool english() const { return m_english; }

private:
    bool m_english = false;
};

/// Qt's message boxes, parented to the given window (may be null).
class QtMessageSeam : public MessageSeam {
public:
    explicit QtMessageSeam(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }
    void showMessage(const QString& caption, const QString& text, BoxIcon icon) override;
    BoxAnswer ask(const QString& caption, const QString& text, BoxButtons buttons, BoxIcon icon) override;

private:
    QWidget* m_parent;
};

/// What a test sees: one record per box or question, in order.
struct ShownBox {
    bool question = false;
    QString caption;
    QString text;
    BoxIcon icon = BoxIcon::None;
    friend bool operator==(const ShownBox&, const ShownBox&) = default;
};

/// Answers questions from a script (No, or Cancel, when the script is empty,
/// so an unexpected question never confirms anything) and records texts. A
/// hook lets a test act while a box is "open".
class ScriptedMessageSeam : public MessageSeam {
public:
    void showMessage(const QString& caption, const QString& text, BoxIcon icon) override;
    BoxAnswer ask(const QString& caption, const QString& text, BoxButtons buttons, BoxIcon icon) override;

    void queueAnswer(BoxAnswer answer) { m_answers.append(answer); }
    void setBoxHook(std::function<void(const ShownBox&)> hook) { m_hook = std::move(hook); }
    const QList<ShownBox>& shown() const { return m_shown; }
    QStringList texts() const;
    int count(const QString& text) const { return int(texts().count(text)); }
    void clear() { m_shown.clear(); }

private:
    QList<ShownBox> m_shown;
    QList<BoxAnswer> m_answers;
    std::function<void(const ShownBox&)> m_hook;
};

} // namespace hb
