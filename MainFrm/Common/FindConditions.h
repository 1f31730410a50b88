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
    /** Rows read from a file anyone at the workstation may edit: an index
     *  outside its list (field, operator, AND/OR) becomes "nothing chosen",
     *  so only texts of the fixed lists ever reach a condition. */
    static QList<FindRow> sanitized(QList<FindRow> rows, int fieldCount);
};

/// The rows of the find dialog while the operator edits them: at most
/// FindConditions::kMaxRows, the row whose box has the focus, and what the
/// buttons and the AND/OR box do to them.
class FindRowList {
public:
    /// The dialog's rows as loaded (none: one default row).
    explicit FindRowList(QList<FindRow> rows = {});

    const QList<FindRow>& rows() const { return m_rows; }
    int count() const { return int(m_rows.size()); }
    const FindRow& row(int i) const { return m_rows.at(i); }
    FindRow& row(int i) { return m_rows[i]; }
    /// The row of the focused box (0-based).
    int focused() const { return m_focused; }
    void setFocused(int row);

    /// "增加" and "插入" are possible below kMaxRows rows; "删除" with two or more.
    bool canAdd() const { return count() < FindConditions::kMaxRows; }
    bool canDelete() const { return count() > 1; }

    /** "增加": a row at the end (the first field when there are fields,
     *  " = ", no value, no AND/OR), which gets the focus.
     *  @return its index; -1 at kMaxRows rows */
    int append(int fieldCount);
    /** "插入": a row at the end, then the rows from the focused one moved one
     *  down and the focused row emptied (it keeps the focus).
     *  @return the emptied row; -1 at kMaxRows rows */
    int insert(int fieldCount);
    /** "删除" (nothing with one row): the rows after the focused one move
     *  up, the last goes, the last row's AND/OR is emptied, and the focus
     *  stays on the focused row (the last row when that one went).
     *  @return the focused row; -1 when nothing was deleted */
    int remove();

    /// A choice in a row's AND/OR box; in the last row it appends a row. True when it did.
    bool chooseLogic(int row, int logic, int fieldCount);
    /** A key in a row's AND/OR box, which takes every key: A or a choose
     *  AND, O or o choose OR, Backspace empties the box; any key but
     *  Backspace appends a row when the box is in the last row.
     *  @return true when a row was appended */
    bool logicKey(int row, QChar key, bool backspace, int fieldCount);

private:
    QList<FindRow> m_rows;
    int m_focused = 0;
};

} // namespace aq
