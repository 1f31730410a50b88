#pragma once
// The rows of the find dialog turned into a condition the server applies
// (platform/common/Condition.h), and the rows kept per operator and window
// under Query/. Rows are checked as the dialog checks them; values are
// typed by their field and travel as values, never as statement text.
// Rows joined by AND and OR keep SQL's precedence: AND binds first.

#include "platform/common/Condition.h"
#include "platform/common/DataPacket.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace aq {

class ClientDataSet;

/// A field the operator can search on.
struct FindField {
    QString name;
    QString label;
    FieldType type = FieldType::String;
};

/// One row of the dialog. Indexes into the field, operator and AND/OR lists;
/// -1 where nothing is chosen.
struct FindRow {
    int field = -1;
    int op = 0;
    QString value;
    int logic = -1;
    friend bool operator==(const FindRow&, const FindRow&) = default;
};

/// Why OK was refused: the row (0-based), the box to focus and the message.
struct FindRefusal {
    enum class Box { Operator, Value, Logic };
    int row = 0;
    Box box = Box::Value;
    QString message;
};

class FindConditions {
public:
    static constexpr int kMaxRows = 25;
    enum Op { Eq, Gt, Lt, Ge, Le, Ne, Like, NotLike };

    /// " = ", " > ", " < ", " >= ", " <= ", " <> ", "Like", "Not Like".
    static const QStringList& operatorTexts();
    /// " AND ", "  OR ".
    static const QStringList& logicTexts();

    /// The searchable fields of a dataset, in its order: visible data
    /// fields that are not binary, memo-like blobs or Boolean.
    static QList<FindField> fieldsOf(const ClientDataSet& dataSet);

    /** The condition of the rows, or the first refusal. Rows without a field
     *  are skipped. When `companyField` is not empty the result is that field
     *  equal to `company` AND the rows' condition (also when the rows give
     *  none), so that no OR reaches past the company.
     *  @param[in] businessDate not used for checking; only for presets. */
    static std::optional<FindRefusal> build(const QList<FindRow>& rows, const QList<FindField>& fields,
                                            const QString& companyField, const QString& company,
                                            Condition& result);

    /// The preset of a row when its field is chosen: operator and value.
    static void preset(FindRow& row, const FindField& field, const QDate& businessDate);
    /// The warning shown when a value box is left with LIKE on a non-text field.
    static bool likeMisused(const FindRow& row, const QList<FindField>& fields);

    /// The saved rows of a window (at most kMaxRows; none: one default row).
    static QList<FindRow> load(const QString& file);
    /// Replaces the saved rows of a window; false when the file cannot be written.
    static bool save(const QString& file, const QList<FindRow>& rows);
};

} // namespace aq
