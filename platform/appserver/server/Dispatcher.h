#pragma once
// Turns one request payload into one reply payload by calling the provider
// service. Every failure becomes an error reply; nothing throws.

#include "platform/appserver/core/ProviderService.h"

#include <QByteArray>

namespace aq::server {

/// Handles one request. `logContext` names the connection in log lines.
QByteArray dispatchRequest(ProviderService& service, const QByteArray& payload, const QString& logContext);

/// An error reply not tied to a request (id 0): malformed frames, limits.
QByteArray errorReply(qint64 id, const QString& code, const QString& message);

} // namespace aq::server
