#include "MainFrm/AqApplication.h"

#include "platform/common/ProviderConnection.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace aq {

bool installChineseTexts(QCoreApplication& app)
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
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
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        deliver(e);
    }
    return false;
}

} // namespace aq
