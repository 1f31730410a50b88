#pragma once
// The one error type of the dataset engine. Server and connection failures
// (aq::ServerError, aq::ConnectionLost) are never wrapped in it: they reach
// the caller unchanged.

#include <QString>
#include <stdexcept>

namespace aq {

class DataSetError : public std::runtime_error {
public:
    enum class Kind {
        State,          ///< the dataset is not in a state that allows the call
        FieldNotFound,  ///< no field of that name
        RequiredField,  ///< post with a required field empty
        ReadOnly,       ///< a read-only dataset or field was written
        InvalidValue,   ///< a value that does not fit the field's type or size
        Filter,         ///< malformed filter text
        File,           ///< a file that cannot be read or written
    };

    DataSetError(Kind kind, const QString& message, const QString& field = QString())
        : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message), m_field(field) {}

    Kind kind() const { return m_kind; }
    /// Operator-readable text; names the field by its display label where one is involved.
    const QString& message() const { return m_message; }
    /// The field's name, when the error concerns one field.
    const QString& field() const { return m_field; }

private:
    Kind m_kind;
    QString m_message;
    QString m_field;
};

} // namespace aq
