#pragma once
// The key condition that selects the one row a record dialog opens: a key
// field and its value. Openers hand it over as text in the form
// `Field = 'value'` (quotes doubled inside) or `Field = 123`; the dialog
// parses that text back into a name and a value and never pastes it into a
// statement: it becomes a condition the server checks against the
// statement's columns and binds. A text that is not exactly one such
// comparison is refused.

#include "platform/common/Condition.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace aq {

struct KeyCondition {
    QString field;
    QVariant value;
    bool integer = false; ///< the value was written without quotes (an integer key)

    /** The text form an opener hands to a dialog: the field name, " = " and
     *  the value, quoted with inner quotes doubled unless integerKey. */
    static QString text(const QString& field, const QVariant& value, bool integerKey);

    /** Parses "Field = 'value'" or "Field = 123" (blanks around "=" free).
     *  @return nothing when the text is anything else (a second condition,
     *          an operator other than "=", an unterminated quote, a field
     *          name that is not a plain identifier). */
    static std::optional<KeyCondition> parse(const QString& text);

    /// The condition selecting the row: the field equal to the value.
    Condition condition() const { return Condition::eq(field, value); }
};

} // namespace aq
