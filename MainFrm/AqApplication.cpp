/*
 * Catches what event handlers throw and passes it as text to one handler, gives read-only text
 * boxes the window's colour, and sets up Chinese texts. notify wraps event delivery and hands a
 * std::exception to deliver, which has exceptionMessage pick the text and then calls the handler.
 * An application-wide event filter feeds boxes to applyReadOnlyLook, which keeps its state in
 * dynamic properties on the box itself.
 */
#include "MainFrm/AqApplication.h"

#include "platform/common/ProviderConnection.h"

#include <QEvent>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTranslator>

namespace aq {

namespace {

class ReadOnlyLook : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ReadOnlyChange || event->type() == QEvent::Polish)
            if (watched->isWidgetType())
                applyReadOnlyLook(static_cast<QWidget*>(watched));
        return false;
    }
};

} // namespace

void applyReadOnlyLook(QWidget* box)
{
    bool readOnly = false;
    if (const auto* e = qobject_cast<const QLineEdit*>(box))
        readOnly = e->isReadOnly();
    else if (const auto* p = qobject_cast<const QPlainTextEdit*>(box))
        readOnly = p->isReadOnly();
    else if (const auto* t = qobject_cast<const QTextEdit*>(box))
        readOnly = t->isReadOnly();
    else
        return;
    // An unset property reads false, so an untouched editable box is left alone; on a repeated
    // Polish this also stops the window colour from being saved as the editable one.
    if (box->property("aqReadOnlyLook").toBool() == readOnly)
        return;
    QPalette pal = box->palette();
    if (readOnly) {
        box->setProperty("aqEditableBase", pal.color(QPalette::Base));
        pal.setColor(QPalette::Base, pal.color(QPalette::Window));
    } else {
        pal.setColor(QPalette::Base, box->property("aqEditableBase").value<QColor>());
    }
    box->setProperty("aqReadOnlyLook", readOnly);
    box->setPalette(pal);
}

QObject* installReadOnlyLook(QCoreApplication& app)
{
    auto* look = new ReadOnlyLook(&app);
    app.installEventFilter(look);
    return look;
}

bool installChineseTexts(QCoreApplication& app)
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    // Set before the load, so the locale stays Chinese even when the answer is false.
    QLocale::setDefault(chinese);
    auto* qt = new QTranslator(&app);
    if (!qt->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qt;
        return false;
    }
    QCoreApplication::installTranslator(qt);
    return true;
}

QString exceptionMessage(const std::exception& e, bool* lost)
{
    if (lost)
        *lost = false;
    if (const auto* l = dynamic_cast<const ConnectionLost*>(&e)) {
        if (lost)
            *lost = true;
        return l->message();
    }
    if (const auto* s = dynamic_cast<const ServerError*>(&e))
        return s->message();
    // what() is read as UTF-8, the encoding SettingsError gives it through toStdString().
    return QString::fromUtf8(e.what());
}

void AqApplication::deliver(const std::exception& e)
{
    bool lost = false;
    const QString message = exceptionMessage(e, &lost);
    if (m_handler)
        m_handler(message, lost);
}

bool AqApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        // Events sent from inside a handler pass through here too, so an exception stops at the
        // innermost delivery and the sender carries on.
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        deliver(e);
    }
    return false;
}

} // namespace aq
