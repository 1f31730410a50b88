#pragma once
// The key condition that selects the one row a record dialog opens: a key
// field and its value. Openers hand it over as text in the form
// `Field = 'value'` (quotes doubled inside) or `Field = 123`; the dialog
// parses that text back into a name and a value and never pastes it into a
// statement: the statement gets " where <Field> = :<param>" and the value is
// bound. A text that is not exactly one such comparison is refused.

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

    /// The bound parameter's name in the statement.
    static QString paramName() { return QStringLiteral("aq_key"); }

    /** The text form an opener hands to a dialog: the field name, " = " and
     *  the value, quoted with inner quotes doubled unless integerKey. */
    static QString text(const QString& field, const QVariant& value, bool integerKey);

    /** Parses "Field = 'value'" or "Field = 123" (blanks around "=" free).
     *  @return nothing when the text is anything else (a second condition,
     *          an operator other than "=", an unterminated quote, a field
     *          name that is not a plain identifier). */
    static std::optional<KeyCondition> parse(const QString& text);

    /** The design statement cut before its first "where" (any case), then
     *  " where ", the field and the bound parameter; the value goes into
     *  params. Everything after the first "where" (its condition and any
     *  ORDER BY) is dropped, as the dialog opens a single row.
     *  @param[in] allowedFields when not empty, the field must be one of
     *             them (case-insensitively); else the statement is refused
     *  @return the statement, or an empty text when the field is refused. */
    QString applyTo(const QString& designSql, QVariantMap& params,
                    const QStringList& allowedFields = {}) const;
};

} // namespace aq
