/*
 * Provides two ways to put a message or question to the operator. QtMessageSeam builds a modal
 * box, labels its buttons in the language set at that moment and waits for it to close.
 * ScriptedMessageSeam opens nothing: it records each box, runs the hook and answers from a queue.
 */
#include "handbench/MessageSeam.h"

#include <QApplication>
#include <QAbstractButton>
#include <QMessageBox>

namespace hb {

namespace {

QMessageBox::Icon qtIcon(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::Information: return QMessageBox::Information;
    case BoxIcon::Warning: return QMessageBox::Warning;
    case BoxIcon::Error: return QMessageBox::Critical;
    case BoxIcon::Question: return QMessageBox::Question;
    case BoxIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

/// The buttons in the tool's language, whatever Qt's own texts are.
void labelButtons(QMessageBox& box, bool english)
{
    const struct {
        QMessageBox::StandardButton button;
        const char16_t* chinese;
        const char* english;
    } texts[] = {{QMessageBox::Ok, u"确定", "OK"},
                 {QMessageBox::Cancel, u"取消", "Cancel"},
                 {QMessageBox::Yes, u"是", "Yes"},
                 {QMessageBox::No, u"否", "No"}};
    for (const auto& t : texts)
        if (QAbstractButton* b = box.button(t.button))
            b->setText(english ? QString::fromLatin1(t.english) : QString::fromUtf16(t.chinese));
}

} // namespace

void QtMessageSeam::showMessage(const QString& caption, const QString& text, BoxIcon icon)
{
    QMessageBox box(qtIcon(icon), caption.isEmpty() ? QApplication::applicationDisplayName() : caption, text,
                    QMessageBox::Ok, m_parent);
    labelButtons(box, english());
    box.exec();
}

BoxAnswer QtMessageSeam::ask(const QString& caption, const QString& text, BoxButtons buttons, BoxIcon icon)
{
    QMessageBox::StandardButtons std = QMessageBox::Yes | QMessageBox::No;
    if (buttons == BoxButtons::OkCancel)
        std = QMessageBox::Ok | QMessageBox::Cancel;
    else if (buttons == BoxButtons::Ok)
        std = QMessageBox::Ok;
    QMessageBox box(qtIcon(icon), caption.isEmpty() ? QApplication::applicationDisplayName() : caption, text, std,
                    m_parent);
    labelButtons(box, english());
    switch (box.exec()) {
    case QMessageBox::Yes: return BoxAnswer::Yes;
    case QMessageBox::Ok: return BoxAnswer::Ok;
    case QMessageBox::Cancel: return BoxAnswer::Cancel;
    default: return BoxAnswer::No;
    }
}

void ScriptedMessageSeam::showMessage(const QString& caption, const QString& text, BoxIcon icon)
{
    m_shown.append({false, caption, text, icon});
    // The record is stored first, so the hook already finds this box in shown().
    if (m_hook)
        m_hook(m_shown.last());
}

BoxAnswer ScriptedMessageSeam::ask(const QString& caption, const QString& text, BoxButtons buttons, BoxIcon icon)
{
    m_shown.append({true, caption, text, icon});
    // The hook runs before the queue is read, so it can still queue the answer to this very
    // question.
    if (m_hook)
        m_hook(m_shown.last());
    // Answers are used up in the order queued and are not matched against the buttons, so the
    // script has to fit the questions.
    if (!m_answers.isEmpty())
        return m_answers.takeFirst();
    // A box with only OK has no refusing answer to fall back on.
    if (buttons == BoxButtons::Ok)
        return BoxAnswer::Ok;
    return buttons == BoxButtons::YesNo ? BoxAnswer::No : BoxAnswer::Cancel;
}

QStringList ScriptedMessageSeam::texts() const
{
    // Messages and questions are both listed, in the order they came, and count() relies on this.
    QStringList out;
    for (const ShownBox& b : m_shown)
        out.append(b.text);
    return out;
}

} // namespace hb
