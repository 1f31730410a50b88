#pragma once
// The one error type thrown inside the server. It carries a code family (the
// client sees it as aq::ServerError::code()), the text for the operator and
// where it was raised, for the server log. Request handlers turn it into the
// error reply; nothing else leaves a handler.

#include <QString>
#include <source_location>
#include <stdexcept>

namespace aq::server {

/// Code families of error replies.
namespace err {
inline constexpr auto kDb = "db";           ///< the database refused a statement
inline constexpr auto kAuth = "auth";       ///< credentials or rights refused
inline constexpr auto kSession = "session"; ///< no live session on this connection
inline constexpr auto kArgs = "args";       ///< wrong arguments, unknown names
inline constexpr auto kProc = "proc";       ///< a procedure's own refusal
inline constexpr auto kProtocol = "protocol"; ///< malformed request or frame
inline constexpr auto kLimit = "limit";     ///< a configured limit was hit
inline constexpr auto kInternal = "internal";
} // namespace err

class Error : public std::runtime_error {
public:
    Error(QString code, QString message, std::source_location where = std::source_location::current())
        : std::runtime_error(message.toStdString()), m_code(std::move(code)), m_message(std::move(message)),
          m_where(where) {}
    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }
    const std::source_location& where() const { return m_where; }
    /// "file:line" of the throw, for the log.
    QString location() const {
        return QString::fromUtf8(m_where.file_name()) + u':' + QString::number(m_where.line());
    }

private:
    QString m_code;
    QString m_message;
    std::source_location m_where;
};

} // namespace aq::server
