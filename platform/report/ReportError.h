#pragma once
// The one error type of the report engine: a template that cannot be read,
// an expression that cannot be parsed or evaluated, an export that cannot be
// written. The message is meant for the operator and names the object or
// band concerned where there is one.

#include <QString>
#include <stdexcept>

namespace aq::report {

class ReportError : public std::runtime_error {
public:
    enum class Kind {
        Format,     ///< a template body that is damaged, foreign or from a newer program
        Expression, ///< an expression of the template that cannot be parsed or evaluated
        Output,     ///< a file or device that cannot be written
    };

    ReportError(Kind kind, const QString& message)
        : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message) {}

    Kind kind() const { return m_kind; }
    const QString& message() const { return m_message; }

private:
    Kind m_kind;
    QString m_message;
};

} // namespace aq::report
