/*
 * Turns the rows of a search dialog into one Condition and keeps those rows between uses. fieldsOf
 * lists the searchable fields; a row refers to field, operator and joint by their positions in
 * that list, operatorTexts and logicTexts. build checks the rows in order and either returns the
 * first refusal or fills the result. load and save keep the same positions in an ini file, so
 * sanitized is needed when the field list may have changed. FindRowList edits the rows and tracks
 * the focused one.
 */
#include "MainFrm/Common/FindConditions.h"

#include "platform/common/Decimal.h"
#include "platform/common/IniFile.h"
#include "platform/dataset/ClientDataSet.h"

#include <QDate>
#include <QFile>
#include <limits>

namespace aq {

namespace {

bool isText(FieldType t) { return t == FieldType::String || t == FieldType::WideString; }

// Rows count from 0 and sections from 1: row 0 is "Group1". load and save both rely on this name.
QString groupName(int row) { return QStringLiteral("Group%1").arg(row + 1); }

// Holds either a value or a refusal; an empty refusal means that the value can be used.
struct Typed {
    QVariant value;
    QString refusal;
};

// A typed value of the row, or the refusal text for it.
Typed typedValue(const FindField& f, const QString& text) {
    const QString t = text.trimmed();
    // Tells text that is no number from a number out of range: for a small integer "12a" gets the
    // first message and "40000" the second.
    auto whole = [&](qlonglong lo, qlonglong hi) -> Typed {
        bool ok = false;
        const qlonglong n = t.toLongLong(&ok);
        if (!ok)
            return {{}, QStringLiteral("非法的整型值！")};
        if (n < lo || n > hi)
            return {{}, QStringLiteral("当前值域必须介于 %1 和 %2 之间！").arg(lo).arg(hi)};
        return {n, {}};
    };
    switch (f.type) {
    case FieldType::SmallInt:
        return whole(-32768, 32767);
    case FieldType::Integer:
    case FieldType::AutoInc:
    case FieldType::LargeInt:
        return whole(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    case FieldType::Float: {
        bool ok = false;
        const double d = t.toDouble(&ok);
        return ok ? Typed{d, {}} : Typed{{}, QStringLiteral("非法的浮点值！")};
    }
    case FieldType::Decimal: {
        const auto d = Decimal::parse(t);
        return d ? Typed{QVariant::fromValue(*d), {}} : Typed{{}, QStringLiteral("非法的金额值！")};
    }
    case FieldType::Date: {
        const QDate d = QDate::fromString(t, Qt::ISODate);
        return d.isValid() ? Typed{d, {}} : Typed{{}, QStringLiteral("非法的日期值！")};
    }
    case FieldType::Time: {
        // Seconds may be left out: "9:05" fails this format, matches the next one and means
        // 9:05:00.
        QTime v = QTime::fromString(t, QStringLiteral("H:mm:ss"));
        if (!v.isValid())
            v = QTime::fromString(t, QStringLiteral("H:mm"));
        return v.isValid() ? Typed{v, {}} : Typed{{}, QStringLiteral("非法的日期值！")};
    }
    case FieldType::DateTime: {
        // The formats go from the most to the least detailed, and the first that fits wins.
        QDateTime v = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd H:mm:ss"));
        if (!v.isValid())
            v = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd H:mm"));
        if (!v.isValid()) {
            // A bare date means midnight of that day. It has to be accepted because preset fills
            // date and time fields with just such a text.
            const QDate d = QDate::fromString(t, Qt::ISODate);
            if (d.isValid())
                v = QDateTime(d, QTime(0, 0));
        }
        return v.isValid() ? Typed{v, {}} : Typed{{}, QStringLiteral("非法的日期值！")};
    }
    default:
        // Text is passed on as typed, blanks included; the trimmed copy serves the other types.
        return {text, {}};
    }
}

CondOp condOp(int op) {
    switch (op) {
    case FindConditions::Gt:
        return CondOp::Gt;
    case FindConditions::Lt:
        return CondOp::Lt;
    case FindConditions::Ge:
        return CondOp::Ge;
    case FindConditions::Le:
        return CondOp::Le;
    case FindConditions::Ne:
        return CondOp::Ne;
    case FindConditions::Like:
        return CondOp::Like;
    case FindConditions::NotLike:
        return CondOp::NotLike;
    default:
        return CondOp::Eq;
    }
}

// A single part is returned without a wrapper. An empty list is not expected: build calls this
// with at least one comparison.
Condition andOf(const QList<Condition>& parts) { return parts.size() == 1 ? parts.first() : Condition::all(parts); }

} // namespace

// A row stores its operator as a position in this list, and save writes that number to the file.
// Changing the order would change the meaning of saved searches, and the operator constants have
// to follow the same order.
const QStringList& FindConditions::operatorTexts() {
    static const QStringList texts{QStringLiteral(" = "),  QStringLiteral(" > "),  QStringLiteral(" < "),
                                   QStringLiteral(" >= "), QStringLiteral(" <= "), QStringLiteral(" <> "),
                                   QStringLiteral("Like"), QStringLiteral("Not Like")};
    return texts;
}

// Position 0 is AND and 1 is OR. build and logicKey use these numbers directly.
const QStringList& FindConditions::logicTexts() {
    static const QStringList texts{QStringLiteral(" AND "), QStringLiteral("  OR ")};
    return texts;
}

// Rows keep positions in this list, so hiding a field shifts the later ones and an old row may
// then point to another field.
QList<FindField> FindConditions::fieldsOf(const ClientDataSet& ds) {
    QList<FindField> out;
    for (int i = 0; i < ds.fieldCount(); ++i) {
        const FieldInfo& f = ds.fieldInfo(i);
        const FieldType t = f.def.type;
        if (f.kind != FieldKind::Data || !f.visible || t == FieldType::Blob || t == FieldType::Memo ||
            t == FieldType::Boolean)
            continue;
        out.append(FindField{f.def.name, f.label(), t});
    }
    return out;
}

// Suggests an operator, and for some types a value, for a newly chosen field. Text fields keep the
// value already in the row; whole number and time fields keep the entire row.
void FindConditions::preset(FindRow& row, const FindField& f, const QDate& businessDate) {
    if (isText(f.type)) {
        row.op = f.label.contains(QStringLiteral("用户名称")) || f.label.contains(QStringLiteral("地址")) ? Like : Eq;
    } else if (f.type == FieldType::Float || f.type == FieldType::Decimal) {
        row.op = Eq;
        row.value = QStringLiteral("0");
    } else if (f.type == FieldType::Date || f.type == FieldType::DateTime) {
        row.op = Eq;
        row.value = businessDate.toString(QStringLiteral("yyyy-MM-dd"));
    }
}

// The same rule by which build refuses Like, available for a single row before building. An
// unselected field is not misuse.
bool FindConditions::likeMisused(const FindRow& row, const QList<FindField>& fields) {
    return row.field >= 0 && row.field < fields.size() && row.op == Like && !isText(fields[row.field].type);
}

std::optional<FindRefusal> FindConditions::build(const QList<FindRow>& rows, const QList<FindField>& fields,
                                                 const QString& companyField, const QString& company,
                                                 Condition& result) {
    // OR-groups of AND-ed comparisons: SQL's precedence of the joined rows.
    QList<Condition> groups;
    QList<Condition> current;
    int lastLogic = 0;
    for (int i = 0; i < rows.size() && i < kMaxRows; ++i) {
        const FindRow& r = rows[i];
        // A row without a field is passed over before its other boxes are checked, and its joint
        // is ignored too: in "a OR", blank row "AND", "b", the result is a OR b.
        if (r.field < 0 || r.field >= fields.size())
            continue;
        const FindField& f = fields[r.field];
        if (r.op < 0 || r.op >= operatorTexts().size())
            return FindRefusal{i, FindRefusal::Box::Operator, QStringLiteral("必须选择一个运算符！")};
        // result is assigned at the very end, so this and the other refusals leave the caller's
        // condition as it was.
        if (r.value.isEmpty())
            return FindRefusal{i, FindRefusal::Box::Value, QStringLiteral("必须输入一个值！")};
        QVariant value;
        if (r.op == Like) {
            if (!isText(f.type))
                return FindRefusal{i, FindRefusal::Box::Value, QStringLiteral("不能使用 LIKE ！")};
            // The operator's own % and _ stay wildcards.
            value = u'%' + r.value.trimmed() + u'%';
        } else {
            const Typed t = typedValue(f, r.value);
            if (!t.refusal.isEmpty())
                return FindRefusal{i, FindRefusal::Box::Value, t.refusal};
            // "Not Like" takes the pattern as typed, with the operator's own
            // wildcards and nothing added, on a field of any type (its value
            // checked by the type's rule first): the rows whose text does
            // not match it.
            value = r.op == NotLike ? QVariant(r.value) : t.value;
        }
        const bool lastRow = i == rows.size() - 1;
        // Each row with a field, except the last, needs a joint, even when just blank rows follow.
        if (!lastRow && (r.logic < 0 || r.logic >= logicTexts().size()))
            return FindRefusal{i, FindRefusal::Box::Logic, QStringLiteral("必须输入一个值！")};
        // The joint before this comparison is the one the previous row chose.
        if (!current.isEmpty() && lastLogic == 1) {
            // OR closes the running AND group. For a AND b OR c AND d, the groups become (a, b)
            // and (c, d), the first one closed when c is reached.
            groups << andOf(current);
            current.clear();
        }
        current << Condition::compare(f.name, condOp(r.op), value);
        lastLogic = lastRow ? 0 : r.logic;
    }
    // The last group is not closed by an OR, so it is added here. When no row had a field, groups
    // stays empty and so does found.
    if (!current.isEmpty())
        groups << andOf(current);
    Condition found;
    if (groups.size() == 1)
        found = groups.first();
    else if (groups.size() > 1)
        found = Condition::any(groups);
    if (!companyField.isEmpty()) {
        const Condition own = Condition::eq(companyField, company);
        // The company comparison is joined outside the whole search: company AND (a OR b). Placed
        // inside a single group it would not limit the other groups.
        result = found.isEmpty() ? own : Condition::all({own, found});
    } else {
        // Without a company field and without a usable row this is an empty condition, which also
        // replaces whatever result held before.
        result = found;
    }
    return std::nullopt;
}

QList<FindRow> FindConditions::load(const QString& file) {
    QList<FindRow> rows;
    if (!file.isEmpty() && QFile::exists(file)) {
        const IniFile ini(file);
        // The number of rows is the number of sections, up to kMaxRows, and the rows are then read
        // by name from Group1 on. This works because save writes a section for each row without
        // gaps.
        const qsizetype n = qMin<qsizetype>(ini.sections().size(), kMaxRows);
        for (int i = 0; i < n; ++i) {
            const QString g = groupName(i);
            FindRow r;
            // Positions are taken as the file has them; sanitized checks them against the current
            // lists.
            r.field = ini.readInteger(g, u"FilterFields", 0);
            r.op = ini.readInteger(g, u"FilterROP", 0);
            r.value = ini.readString(g, u"FilterValues");
            r.logic = ini.readInteger(g, u"FilterLOP", -1);
            rows << r;
        }
    }
    // There is at least one row to show, also for a missing or empty file.
    if (rows.isEmpty())
        rows << FindRow{0, 0, QString(), -1};
    return rows;
}

bool FindConditions::save(const QString& file, const QList<FindRow>& rows) {
    IniFile ini(file);
    bool ok = true;
    // Old groups are removed first. If five rows were saved before and two now, the three left
    // over would otherwise be loaded again.
    for (const QString& s : ini.sections())
        if (s.startsWith(QStringLiteral("Group"), Qt::CaseInsensitive))
            ok &= ini.eraseSection(s);
    for (int i = 0; i < rows.size() && i < kMaxRows; ++i) {
        // A failed write does not stop the loop; ok collects the results, and the answer is false
        // if one of them failed.
        const FindRow& r = rows[i];
        const QString g = groupName(i);
        if (r.field >= 0)
            ok &= ini.writeInteger(g, u"FilterFields", r.field);
        if (r.op >= 0)
            ok &= ini.writeInteger(g, u"FilterROP", r.op);
        if (!r.value.isEmpty())
            ok &= ini.writeString(g, u"FilterValues", r.value);
        // The last row joins nothing, so its joint is not written and load gives it -1.
        if (r.logic >= 0 && i < rows.size() - 1)
            ok &= ini.writeInteger(g, u"FilterLOP", r.logic);
        // Without this, rows 1, blank and 3 would give two sections; load would then read Group1
        // and Group2 and lose Group3.
        if (r.field < 0 && r.op < 0 && r.value.isEmpty())
            ok &= ini.writeString(g, u"FilterValues", QString()); // keep the row's section
    }
    return ok;
}

// Works on its own copy of the rows. -1 stands for nothing chosen and is kept; other positions
// outside the lists become -1.
QList<FindRow> FindConditions::sanitized(QList<FindRow> rows, int fieldCount) {
    for (FindRow& r : rows) {
        if (r.field < -1 || r.field >= fieldCount)
            r.field = -1;
        if (r.op < -1 || r.op >= operatorTexts().size())
            r.op = -1;
        if (r.logic < -1 || r.logic >= logicTexts().size())
            r.logic = -1;
    }
    return rows;
}

// Sets the bounds the other methods rely on: at least one row and at most kMaxRows, with surplus
// rows cut from the end.
FindRowList::FindRowList(QList<FindRow> rows) : m_rows(std::move(rows)) {
    while (m_rows.size() > FindConditions::kMaxRows)
        m_rows.removeLast();
    if (m_rows.isEmpty())
        m_rows << FindRow{0, 0, QString(), -1};
}

void FindRowList::setFocused(int row) {
    // A position outside the list is ignored, so m_focused stays a valid index for insert and
    // remove.
    if (row >= 0 && row < count())
        m_focused = row;
}

int FindRowList::append(int fieldCount) {
    if (!canAdd())
        return -1;
    // The new row starts with the first field and "=", or with no field when there is none to
    // choose.
    m_rows << FindRow{fieldCount > 0 ? 0 : -1, 0, QString(), -1};
    m_focused = count() - 1;
    return m_focused;
}

int FindRowList::insert(int fieldCount) {
    // Remembered because append moves the focus to the new last row.
    const int at = m_focused;
    if (append(fieldCount) < 0)
        return -1;
    // Runs from the end so that no row is overwritten before it is moved. With A, B, C and the
    // focus on B, append gives A, B, C, new; the shift gives A, B, B, C; the blank row then
    // replaces the first B.
    for (int i = count() - 1; i > at; --i)
        m_rows[i] = m_rows[i - 1];
    // With no field chosen, build passes over this row until the operator selects one.
    m_rows[at] = FindRow{-1, -1, QString(), -1};
    m_focused = at;
    return at;
}

int FindRowList::remove() {
    if (!canDelete())
        return -1;
    m_rows.removeAt(m_focused);
    // Removing the last row would leave the focus past the end: with three rows and focus 2, two
    // remain and the focus becomes 1.
    if (m_focused >= count())
        m_focused = count() - 1;
    // The row that is now last has nothing after it to join. This needs at least one remaining
    // row.
    m_rows.last().logic = -1;
    return m_focused;
}

bool FindRowList::chooseLogic(int row, int logic, int fieldCount) {
    if (row < 0 || row >= count())
        return false;
    m_rows[row].logic = logic;
    // A joint chosen on the last row calls for another row, so one is added. True tells the caller
    // that it was; at the limit the joint is kept and the answer is false.
    if (row == count() - 1 && logic >= 0)
        return append(fieldCount) >= 0;
    return false;
}

bool FindRowList::logicKey(int row, QChar key, bool backspace, int fieldCount) {
    if (row < 0 || row >= count())
        return false;
    // Clearing the joint does not add a row, even on the last one.
    if (backspace) {
        m_rows[row].logic = -1;
        return false;
    }
    // A and O, in either case, select positions 0 and 1 of logicTexts.
    if (key == u'A' || key == u'a')
        m_rows[row].logic = 0;
    else if (key == u'O' || key == u'o')
        m_rows[row].logic = 1;
    if (row == count() - 1)
        return append(fieldCount) >= 0;
    return false;
}

} // namespace aq
