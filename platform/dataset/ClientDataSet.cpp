/*
 * Keeps the rows of one query in memory with a cursor, an edit buffer, a change log, filter, sort
 * and master/detail links. Packets are first built aside as a Loaded and then swapped in by
 * installPacket(); from then on m_records owns the order of all records, and m_view lists those
 * that pass deletion, link and filter. Edits run through edit() or insert(), setCurrentValue() on
 * m_buffer, then post() or cancel(); applyUpdates() sends the recorded changes and merges the
 * answer. Changes of the view are bracketed by notify calls, which also raise m_version, on which
 * the lookup index depends. Moving the cursor rebuilds the views of the details.
 */
#include "platform/dataset/ClientDataSet.h"

#include "platform/catalog/StatementCatalog.h"

#include "platform/dataset/DataPacketFile.h"
#include "platform/dataset/FieldValue.h"
#include "platform/dataset/RowStore.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <optional>
#include <set>

namespace aq {

// A record keeps its fetched data values packed (RowStore.h), and the first
// eight internal-calc fields, when Boolean, as two bits each in `calcBits`
// (0 null, 1 false, 2 true): ticking "Selected" changes nothing else. A record
// whose data values are edited, that is inserted, loaded with a change, holds
// another internal-calc value or whose values could not be packed gets its own
// Row of every slot, which from then on holds all its values.
struct ClientDataSet::Record {
    struct Own {
        Row values;                    // data slots, then internal-calc slots
        std::unique_ptr<Row> original; // Modified, and Deleted after a modification: the fetched values
    };
    // Can stay set after `own` is made. Readers therefore ask for `own` first and turn to the
    // packed values only without it.
    const char* packed = nullptr;      // the fetched data values; null when `own` holds them
    std::unique_ptr<Own> own;
    // Given when the record joins the dataset, counting up from m_nextId. bookmark() hands it out
    // and uses 0 for "no record".
    quint64 id = 0;
    RowState state = RowState::Unchanged;
    bool pending = false;              // being inserted, not posted yet
    quint16 calcBits = 0;              // without `own`: the internal-calc Booleans

    Row* original() const { return own ? own->original.get() : nullptr; }
};

// The records of one open dataset, in blocks that never move, and the blocks
// of their packed values. A removed record's place is reused; packed values
// stay until the store goes (close, reopen, refresh, load).
struct ClientDataSet::Store {
    rowstore::RowCodec codec;
    rowstore::Arena arena;
    std::vector<std::unique_ptr<Record[]>> blocks; // of 16, 32, ... 1024 records
    // Number of records in the newest block. It doubles from 16 up to 1024, so small datasets stay
    // small and large ones need few allocations.
    size_t lastBlockSize = 0;
    size_t usedInLast = 0;
    std::vector<Record*> freed;
    static constexpr size_t kFirstRecordBlock = 16;
    static constexpr size_t kRecordBlock = 1024;

    // Hands out a blank record: either a fresh array element or one that release() has reset. The
    // pointer stays good while the store lives, because a growing `blocks` moves the block
    // pointers and not the blocks.
    Record* make()
    {
        if (!freed.empty()) {
            Record* r = freed.back();
            freed.pop_back();
            return r;
        }
        if (usedInLast == lastBlockSize) {
            lastBlockSize = lastBlockSize == 0 ? kFirstRecordBlock : std::min(kRecordBlock, lastBlockSize * 2);
            blocks.push_back(std::make_unique<Record[]>(lastBlockSize));
            usedInLast = 0;
        }
        return &blocks.back()[usedInLast++];
    }
    // The caller must have taken the record out of m_records and m_view before, since the next
    // make() may hand the same address out as another row.
    void release(Record* r)
    {
        *r = Record();
        freed.push_back(r);
    }
};

// A dataset prepared beside the open one. Building it may throw on a missing field, a bad filter
// or a bad value; the open dataset is touched only when installPacket() moves this in.
struct ClientDataSet::Loaded {
    std::vector<FieldInfo> fields;
    int slotCount = 0;
    int dataCount = 0;
    std::unique_ptr<Store> store;
    std::vector<Record*> records;
    FilterExpression filter;
    QList<int> sortFields;
};

namespace {

[[noreturn]] void stateError(const QString& what) { throw DataSetError(DataSetError::Kind::State, what); }

// Splits at semicolons, trims, and drops empty parts: "A; B;;" gives "A" and "B".
QStringList splitNames(const QString& names)
{
    QStringList out;
    for (const QString& n : names.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString t = n.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

// Field names match without regard to case, the first match winning; -1 when there is none.
int indexIn(const std::vector<FieldInfo>& fields, const QString& name)
{
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].def.name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

[[noreturn]] void fieldNotFound(const QString& name)
{
    throw DataSetError(DataSetError::Kind::FieldNotFound, QStringLiteral("Field '%1' not found").arg(name), name);
}

/// Checks the width of every row and brings stray value types to the field
/// types, before anything of the dataset is touched.
void normalizeRows(QList<Row>& rows, const QList<FieldDef>& fields)
{
    for (Row& row : rows) {
        if (row.size() != fields.size())
            throw DataSetError(DataSetError::Kind::InvalidValue,
                               QStringLiteral("The server sent a row with %1 values for %2 fields")
                                   .arg(row.size())
                                   .arg(fields.size()));
        for (qsizetype i = 0; i < row.size(); ++i)
            fieldvalue::normalize(fields[i].type, row[i], fields[i].name);
    }
}

} // namespace

// --- RecordRef and Field --------------------------------------------------------

QVariant RecordRef::value(const QString& field) const
{
    const int i = m_ds->fieldIndex(field);
    if (i < 0)
        fieldNotFound(field);
    return value(i);
}

// A reference stands either on a stored record or on a loose Row such as the edit buffer.
// Calculated fields thus see the same source as the value being asked for.
QVariant RecordRef::value(int fieldIndex) const
{
    if (m_record)
        return m_ds->recordValue(static_cast<const ClientDataSet::Record*>(m_record), fieldIndex);
    return m_ds->rowValue(*m_values, fieldIndex);
}

const FieldInfo& Field::info() const { return m_ds->fieldInfo(m_index); }
QVariant Field::value() const { return m_ds->currentValue(m_index); }
QVariant Field::oldValue() const { return m_ds->currentOldValue(m_index); }
bool Field::isNull() const
{
    const QVariant v = value();
    return !v.isValid() || v.isNull();
}
QString Field::asString() const { return fieldvalue::toText(type(), value()); }
QString Field::displayText() const { return fieldvalue::format(type(), info().displayFormat, value()); }

// Null reads as 0 here and in the other numeric getters; a caller who must tell them apart asks
// isNull(). Other values are converted by the same coerce() that setCurrentValue() uses.
int Field::asInteger() const
{
    const QVariant v = value();
    if (!v.isValid() || v.isNull())
        return 0;
    return fieldvalue::coerce(FieldType::Integer, 0, v, displayLabel()).toInt();
}
qlonglong Field::asLargeInt() const
{
    const QVariant v = value();
    if (!v.isValid() || v.isNull())
        return 0;
    return fieldvalue::coerce(FieldType::LargeInt, 0, v, displayLabel()).toLongLong();
}
Decimal Field::asDecimal() const
{
    const QVariant v = value();
    if (!v.isValid() || v.isNull())
        return Decimal();
    return fieldvalue::coerce(FieldType::Decimal, 0, v, displayLabel()).value<Decimal>();
}
double Field::asFloat() const
{
    const QVariant v = value();
    if (!v.isValid() || v.isNull())
        return 0;
    return fieldvalue::coerce(FieldType::Float, 0, v, displayLabel()).toDouble();
}
bool Field::asBoolean() const
{
    const QVariant v = value();
    if (!v.isValid() || v.isNull())
        return false;
    return fieldvalue::coerce(FieldType::Boolean, 0, v, displayLabel()).toBool();
}
QDateTime Field::asDateTime() const
{
    const QVariant v = value();
    if (!v.isValid() || v.isNull())
        return QDateTime();
    // A pure time has no date, so it is put on 30 December 1899, the zero day of Delphi's
    // date-times; asTime() takes the time part from it again.
    if (type() == FieldType::Time)
        return QDateTime(QDate(1899, 12, 30), v.toTime());
    return fieldvalue::coerce(FieldType::DateTime, 0, v, displayLabel()).toDateTime();
}
QDate Field::asDate() const { return asDateTime().date(); }
QTime Field::asTime() const { return asDateTime().time(); }
QByteArray Field::asBytes() const
{
    const QVariant v = value();
    // Binary values come out untouched. Others are given as the UTF-8 of their text.
    if (v.metaType().id() == QMetaType::QByteArray)
        return v.toByteArray();
    return asString().toUtf8();
}
void Field::setValue(const QVariant& value) { m_ds->setCurrentValue(m_index, value); }

// --- Construction and fields -------------------------------------------------------

ClientDataSet::ClientDataSet(QObject* parent) : QObject(parent) {}

ClientDataSet::~ClientDataSet()
{
    // Both directions of the link are undone, so neither a master nor a detail that lives longer
    // keeps a pointer to this dataset.
    if (m_master) {
        auto& d = m_master->m_details;
        d.erase(std::remove(d.begin(), d.end(), this), d.end());
    }
    for (ClientDataSet* d : m_details)
        d->m_master = nullptr;
    if (m_serverCursor != 0 && m_connection) {
        // An exception must not leave a destructor, as it would end the program.
        try {
            m_connection->closeCursor(m_serverCursor);
        } catch (const std::exception&) {
            // The server drops the cursor with the session; nothing to report from a destructor.
        }
    }
}

void ClientDataSet::addField(const FieldInfo& info)
{
    if (isActive())
        stateError(QStringLiteral("Fields can only be defined while the dataset is closed"));
    // Uniqueness is checked without regard to case, as lookups by name work the same way.
    if (info.def.name.isEmpty() || indexIn(m_persistent, info.def.name) >= 0)
        stateError(QStringLiteral("Field name '%1' is empty or already defined").arg(info.def.name));
    FieldInfo f = info;
    // A slot is known only when a packet's columns are, so buildLoaded() assigns it at opening.
    f.slot = -1;
    m_persistent.push_back(f);
    // While the dataset is closed m_fields is a copy of the persistent list, which lets
    // fieldByName() and the setters work before opening.
    m_fields = m_persistent;
}

void ClientDataSet::addField(const QString& name, FieldType type, int size, const QString& label, bool required)
{
    FieldInfo f;
    f.def.name = name;
    f.def.type = type;
    f.def.size = size;
    f.def.required = required;
    f.displayLabel = label;
    addField(f);
}

// Opens the dataset empty, without a server, by making a packet of no rows from the persistent
// data fields. Internal-calc, calculated and lookup fields join in buildLoaded().
void ClientDataSet::createDataSet()
{
    DataPacket p;
    for (const FieldInfo& f : m_persistent) {
        if (f.kind == FieldKind::Data)
            p.fields.append(f.def);
    }
    if (p.fields.isEmpty())
        stateError(QStringLiteral("A dataset without data fields cannot be created"));
    openFromPacket(p);
}

// An internal-calc field has a slot in each record like a column, but it lies behind the data
// slots and so stays out of the delta and of saved files.
void ClientDataSet::addInternalCalcField(const QString& name, FieldType type, const QString& label)
{
    FieldInfo f;
    f.def.name = name;
    f.def.type = type;
    f.kind = FieldKind::InternalCalc;
    f.displayLabel = label;
    addField(f);
}

void ClientDataSet::addCalculatedField(const QString& name, FieldType type, CalcFunction calc, const QString& label)
{
    FieldInfo f;
    f.def.name = name;
    f.def.type = type;
    // Its value comes from calc at each reading, and buildLoaded() leaves it without a slot.
    f.def.readOnly = true;
    f.kind = FieldKind::Calculated;
    f.calc = std::move(calc);
    f.displayLabel = label;
    addField(f);
}

void ClientDataSet::addLookupField(const QString& name, FieldType type, const QString& keyFields,
                                   ClientDataSet* lookup, const QString& lookupKeyFields, const QString& resultField,
                                   const QString& label)
{
    FieldInfo f;
    f.def.name = name;
    f.def.type = type;
    f.def.readOnly = true;
    f.kind = FieldKind::Lookup;
    // keyFields names fields of this dataset and lookupKeyFields those of the other; they pair up
    // by position.
    f.keyFields = keyFields;
    f.lookupDataSet = lookup;
    f.lookupKeyFields = lookupKeyFields;
    f.lookupResultField = resultField;
    f.displayLabel = label;
    addField(f);
}

void ClientDataSet::clearFields()
{
    if (isActive())
        stateError(QStringLiteral("Fields can only be cleared while the dataset is closed"));
    m_persistent.clear();
    m_fields.clear();
}

int ClientDataSet::fieldIndex(const QString& name) const { return indexIn(m_fields, name); }

Field ClientDataSet::fieldByName(const QString& name)
{
    const int i = fieldIndex(name);
    if (i < 0)
        fieldNotFound(name);
    return Field(this, i);
}

Field ClientDataSet::field(int index)
{
    if (index < 0 || index >= fieldCount())
        fieldNotFound(QString::number(index));
    return Field(this, index);
}

namespace {
// Changes the open field list and the persistent one together. close() copies the persistent list
// back, so a setting made only in m_fields would be gone at the next opening. A column that came
// with the packet but was not declared stands in the open list alone and does lose its setting at
// close.
template <typename F> void changeField(std::vector<FieldInfo>& a, std::vector<FieldInfo>& b, const QString& name, F f)
{
    const int i = indexIn(a, name);
    const int j = indexIn(b, name);
    if (i < 0 && j < 0)
        fieldNotFound(name);
    if (i >= 0)
        f(a[size_t(i)]);
    if (j >= 0)
        f(b[size_t(j)]);
}
} // namespace

void ClientDataSet::setDisplayLabel(const QString& field, const QString& label)
{
    changeField(m_fields, m_persistent, field, [&](FieldInfo& f) { f.displayLabel = label; });
}
void ClientDataSet::setDisplayFormat(const QString& field, const QString& format)
{
    changeField(m_fields, m_persistent, field, [&](FieldInfo& f) { f.displayFormat = format; });
}
void ClientDataSet::setFieldVisible(const QString& field, bool visible)
{
    changeField(m_fields, m_persistent, field, [&](FieldInfo& f) { f.visible = visible; });
}
void ClientDataSet::setFieldRequired(const QString& field, bool required)
{
    changeField(m_fields, m_persistent, field, [&](FieldInfo& f) { f.def.required = required; });
}
void ClientDataSet::setFieldReadOnly(const QString& field, bool readOnly)
{
    changeField(m_fields, m_persistent, field, [&](FieldInfo& f) { f.readOnly = readOnly; });
}

// --- Values ----------------------------------------------------------------------

namespace {
/// A field's value from a source of stored slots: calculated fields get a
/// RecordRef on the same row, lookup fields their key values from it.
template <typename SlotValue>
QVariant fieldValueOf(const ClientDataSet& ds, const FieldInfo& f, SlotValue slotValue, const RecordRef& ref)
{
    // Stored kinds read their slot. The other two are computed at each reading, from the same row
    // that slotValue reads.
    switch (f.kind) {
    case FieldKind::Data:
    case FieldKind::InternalCalc:
        return f.slot >= 0 ? slotValue(f.slot) : QVariant();
    case FieldKind::Calculated:
        return f.calc ? f.calc(ref) : QVariant();
    case FieldKind::Lookup: {
        // With the other dataset closed the field is null rather than an error, so the datasets
        // can be opened in either order.
        if (!f.lookupDataSet || !f.lookupDataSet->isActive())
            return QVariant();
        QVariantList keys;
        for (const QString& k : splitNames(f.keyFields)) {
            const int i = ds.fieldIndex(k);
            if (i < 0)
                return QVariant();
            // ref reads the key from the same source, so while a row is edited the lookup follows
            // the unposted key.
            keys << ref.value(i);
        }
        return f.lookupDataSet->lookup(f.lookupKeyFields, keys, f.lookupResultField);
    }
    }
    return QVariant();
}
} // namespace

QVariant ClientDataSet::rowValue(const Row& row, int field) const
{
    // The bound check makes a slot beyond the end of a short row read as null.
    return fieldValueOf(
        *this, m_fields[size_t(field)], [&row](int slot) { return slot < row.size() ? row[slot] : QVariant(); },
        RecordRef(this, &row));
}

namespace {
// Two bits for each field fill the 16 bits of calcBits exactly; raising this needs a wider type.
constexpr int kCalcBitFields = 8;

// Field k sits at bits 2k and 2k+1. With bits = 9 (binary 1001) field 0 gives 1, false; field 1
// gives 9 >> 2 = 2, true; field 2 gives 0, null.
QVariant calcBitValue(quint16 bits, int k)
{
    if (k >= kCalcBitFields)
        return QVariant();
    switch ((bits >> (2 * k)) & 3) {
    case 1: return QVariant(false);
    case 2: return QVariant(true);
    default: return QVariant();
    }
}

/// The internal-calc slots of `values` (from `dataCount` on) as bits; nullopt when one does not fit.
std::optional<quint16> calcBitsOf(const Row& values, int dataCount)
{
    quint16 bits = 0;
    for (qsizetype slot = dataCount; slot < values.size(); ++slot) {
        const QVariant& v = values[slot];
        // Leaves the two bits at 0, which reads back as null.
        if (!v.isValid())
            continue;
        const qsizetype k = slot - dataCount;
        // A ninth internal-calc field or a value that is not Boolean cannot be held in the bits;
        // the caller then gives the record a Row of its own.
        if (k >= kCalcBitFields || v.metaType().id() != QMetaType::Bool)
            return std::nullopt;
        // True in field 1 adds 2 << 2 = 8, false in field 0 adds 1, together 9.
        bits |= quint16((v.toBool() ? 2 : 1) << (2 * k));
    }
    return bits;
}
} // namespace

// The order of the tests matters: `own` overrules both the packed values and the bits, which may
// be out of date once it exists.
QVariant ClientDataSet::slotValue(const Record* r, int slot) const
{
    if (r->own)
        return slot < r->own->values.size() ? r->own->values[slot] : QVariant();
    if (slot >= m_dataCount)
        return calcBitValue(r->calcBits, slot - m_dataCount);
    if (r->packed)
        return m_store->codec.decode(r->packed, slot);
    return QVariant();
}

QVariant ClientDataSet::recordValue(const Record* r, int field) const
{
    return fieldValueOf(
        *this, m_fields[size_t(field)], [this, r](int slot) { return slotValue(r, slot); },
        RecordRef(this, RecordRef::Stored{r}));
}

// What the user sees: the edit buffer for the row being edited, the stored values for the others.
// recordValue() by contrast ignores an edit in progress.
QVariant ClientDataSet::displayedValue(const Record* r, int field) const
{
    return r == m_editing ? rowValue(m_buffer, field) : recordValue(r, field);
}

// A full copy of every slot, whichever way the record is kept; edit() fills its buffer from it.
Row ClientDataSet::recordRow(const Record* r) const
{
    if (r->own)
        return r->own->values;
    Row row(m_slotCount);
    if (r->packed)
        m_store->codec.decodeAll(r->packed, row);
    if (r->calcBits) {
        for (int slot = m_dataCount; slot < m_slotCount; ++slot)
            row[slot] = calcBitValue(r->calcBits, slot - m_dataCount);
    }
    return row;
}

// The data slots only, as the delta, the reconcile handler and the saved file want them.
Row ClientDataSet::dataRow(const Record* r) const
{
    if (r->own)
        return dataSlots(r->own->values);
    Row row(m_dataCount);
    if (r->packed)
        m_store->codec.decodeAll(r->packed, row);
    return row;
}

Row& ClientDataSet::ownRow(Record* r) const
{
    if (!r->own) {
        auto own = std::make_unique<Record::Own>();
        // Filled before it is attached to the record: recordRow() looks at r->own first and would
        // otherwise copy the new, empty Row.
        own->values = recordRow(r);
        r->own = std::move(own);
    }
    return r->own->values;
}

ClientDataSet::Record* ClientDataSet::currentRecord() const
{
    // m_pos is -1 on an empty view and -2 for a moment while a scroll is being forced; both give
    // null here.
    return m_pos >= 0 && m_pos < int(m_view.size()) ? m_view[size_t(m_pos)] : nullptr;
}

QVariant ClientDataSet::currentValue(int field) const
{
    if (field < 0 || field >= fieldCount())
        fieldNotFound(QString::number(field));
    // m_editing is set in both edit and insert state, so the unposted value is what readers get.
    if (m_editing)
        return rowValue(m_buffer, field);
    const Record* r = currentRecord();
    return r ? recordValue(r, field) : QVariant();
}

QVariant ClientDataSet::currentOldValue(int field) const
{
    if (field < 0 || field >= fieldCount())
        fieldNotFound(QString::number(field));
    const Record* r = m_editing ? m_editing : currentRecord();
    // A row the server has not seen has no old value.
    if (!r || r->pending || r->state == RowState::Inserted)
        return QVariant();
    const FieldInfo& f = m_fields[size_t(field)];
    // The original holds data slots only. For other fields, and for rows without a changed value,
    // the stored record is still the old state, as the edit buffer has not been written to it yet.
    if (const Row* original = r->original(); original && f.kind == FieldKind::Data)
        return f.slot < original->size() ? (*original)[f.slot] : QVariant();
    return recordValue(r, field);
}

void ClientDataSet::setCurrentValue(int field, const QVariant& value)
{
    if (field < 0 || field >= fieldCount())
        fieldNotFound(QString::number(field));
    const FieldInfo& f = m_fields[size_t(field)];
    if (m_state != State::Edit && m_state != State::Insert)
        stateError(QStringLiteral("Dataset not in edit or insert mode"));
    if (!f.isStored() || f.readOnly)
        throw DataSetError(DataSetError::Kind::ReadOnly,
                           QStringLiteral("Field '%1' cannot be modified").arg(f.label()), f.def.name);
    // May throw on a value the field cannot take; the buffer is still untouched then and the edit
    // goes on.
    QVariant v = fieldvalue::coerce(f.def.type, f.def.size, value, f.label());
    // Setting the same value again does not count as a change, so checkBrowseMode() can still drop
    // an untouched new row. The type is compared as well, so a value that is equal but carried by
    // another type is still replaced.
    if (!fieldvalue::equal(m_buffer[f.slot], v) || m_buffer[f.slot].metaType() != v.metaType()) {
        m_buffer[f.slot] = std::move(v);
        m_bufferModified = true;
        notifyRowChanged(m_pos);
        // The changed field may be a link key, so the details follow already before the post.
        if (!m_details.empty())
            refreshDetails();
    }
}

// Positions out of range give null instead of an error, unlike currentValue().
QVariant ClientDataSet::valueAt(int row, int field) const
{
    if (row < 0 || row >= int(m_view.size()) || field < 0 || field >= fieldCount())
        return QVariant();
    return displayedValue(m_view[size_t(row)], field);
}

QString ClientDataSet::displayTextAt(int row, int field) const
{
    if (field < 0 || field >= fieldCount())
        return QString();
    const FieldInfo& f = m_fields[size_t(field)];
    if (row >= 0 && row < int(m_view.size()) && f.kind == FieldKind::Data && f.displayFormat.isEmpty()
        && fieldvalue::isText(f.def.type)) {
        // A plain text straight from its packed form (the grid's most frequent read).
        const Record* r = m_view[size_t(row)];
        // Edited rows and rows with their own values go the general way below, as the packed form
        // does not show their current text.
        if (r != m_editing && !r->own && r->packed)
            return m_store->codec.decodeText(r->packed, f.slot);
    }
    return fieldvalue::format(f.def.type, f.displayFormat, valueAt(row, field));
}

void ClientDataSet::setValueAt(int row, int field, const QVariant& value)
{
    requireActive("edit");
    // Going to another row first settles the edit in progress, which may post it and so may throw.
    if (row != m_pos || (m_state != State::Edit && m_state != State::Insert)) {
        checkBrowseMode();
        setRecNo(row + 1);
    }
    // Tells whether this call opens the edit itself. If it does, it also posts or cancels; if the
    // row was already being edited, the value just joins that edit.
    const bool wasEditing = m_state != State::Browse;
    edit();
    try {
        setCurrentValue(field, value);
        if (!wasEditing)
            post();
    } catch (...) {
        // Takes back only an edit that began here; the caller's own edit stays open with its other
        // values.
        if (!wasEditing)
            cancel();
        throw;
    }
}

// --- Opening and loading ------------------------------------------------------------

QString ClientDataSet::updateTable() const
{
    if (!m_updateTable.isEmpty())
        return m_updateTable;
    // Without a table set by hand, the first table the declared statement writes is used; the name
    // is empty when it writes none.
    const statements::Statement* s = statements::Catalogue::instance().find(m_statement);
    return s && !s->writes.isEmpty() ? s->writes.first().table : QString();
}

void ClientDataSet::requireActive(const char* what) const
{
    if (!isActive())
        stateError(QStringLiteral("Cannot %1: the dataset is closed").arg(QLatin1String(what)));
}

void ClientDataSet::requireBrowse(const char* what)
{
    // Settles a pending edit, so methods starting with this may post, and may throw when the row
    // is not acceptable.
    requireActive(what);
    checkBrowseMode();
}

// Pairs the packet's columns with the persistent fields and hands out slots. Data slots follow the
// packet's column order and internal-calc slots come after them: 5 columns and 2 internal fields
// give slots 0 to 4, then 5 and 6, with dataCount 5 and slotCount 7. Nothing of the dataset
// changes here.
ClientDataSet::Loaded ClientDataSet::buildLoaded(const QList<FieldDef>& defs) const
{
    Loaded l;
    std::vector<bool> used(size_t(defs.size()), false);
    int extra = int(defs.size());
    auto findDef = [&defs](const QString& name) {
        for (qsizetype i = 0; i < defs.size(); ++i) {
            if (defs[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        }
        return -1;
    };
    // Persistent fields come first and in their own order, which gives the field order; the slots
    // still follow the packet.
    for (const FieldInfo& p : m_persistent) {
        FieldInfo f = p;
        if (p.kind == FieldKind::Data) {
            const int i = findDef(p.def.name);
            if (i < 0)
                fieldNotFound(p.def.name);
            if (used[size_t(i)])
                stateError(QStringLiteral("Field '%1' is defined twice").arg(p.def.name));
            used[size_t(i)] = true;
            const bool required = p.def.required;
            f.def = defs[i];
            // The definition is the server's, but a field the program declared required stays so
            // even if the column allows null.
            f.def.required = f.def.required || required;
            f.slot = i;
        } else if (p.kind == FieldKind::InternalCalc) {
            if (findDef(p.def.name) >= 0)
                stateError(QStringLiteral("Field '%1' is both a column and an internal field").arg(p.def.name));
            f.slot = extra++;
        } else {
            // Calculated and lookup fields keep nothing and therefore have no slot.
            f.slot = -1;
        }
        l.fields.push_back(std::move(f));
    }
    for (qsizetype i = 0; i < defs.size(); ++i) {
        if (used[size_t(i)])
            continue;
        // A column may share its name neither with another column nor with a computed field, as a
        // name must lead to one field.
        if (indexIn(l.fields, defs[i].name) >= 0)
            stateError(QStringLiteral("Field '%1' appears twice").arg(defs[i].name));
        FieldInfo f;
        f.def = defs[i];
        f.slot = int(i);
        l.fields.push_back(std::move(f));
    }
    l.dataCount = int(defs.size());
    l.slotCount = extra;
    QList<FieldType> types;
    types.reserve(defs.size());
    for (const FieldDef& d : defs)
        types << d.type;
    l.store = std::make_unique<Store>();
    l.store->codec = rowstore::RowCodec(types);
    // Done while still building, so a filter or sort naming an unknown field fails before the old
    // rows are given up.
    prepareView(l.fields, l.filter, l.sortFields);
    return l;
}

void ClientDataSet::prepareView(const std::vector<FieldInfo>& fields, FilterExpression& filter,
                                QList<int>& sortFields) const
{
    // The parser resolves names through this function to an index and a type, so passes() later
    // needs no search by name. The indices hold for this field list only.
    filter = FilterExpression::parse(m_filterText, [&fields](const QString& name)
                                                       -> std::optional<FilterExpression::FieldRef> {
        const int i = indexIn(fields, name);
        if (i < 0)
            return std::nullopt;
        return FilterExpression::FieldRef{i, fields[size_t(i)].def.type};
    });
    // Stays in step with m_sort, entry by entry; keyLess() reads both by the same index.
    sortFields.clear();
    for (const SortKey& k : m_sort) {
        const int i = indexIn(fields, k.field);
        if (i < 0)
            fieldNotFound(k.field);
        sortFields << i;
    }
}

// Packs the values if it can. An empty Row, as a new record brings, is not packed and gets its own
// Row of slotCount nulls, which addPendingRecord() relies on.
ClientDataSet::Record* ClientDataSet::makeRecord(Store& store, Row&& dataValues, int slotCount)
{
    Record* r = store.make();
    if (!dataValues.isEmpty())
        r->packed = store.codec.encode(dataValues, store.arena);
    // Reached as well when the codec could not pack the row; the values are still whole then and
    // move into `own`.
    if (!r->packed) {
        r->own = std::make_unique<Record::Own>();
        r->own->values = std::move(dataValues);
        if (r->own->values.size() < slotCount)
            r->own->values.resize(slotCount);
    }
    return r;
}

// Swaps the prepared data in and puts the cursor on the first row. The caller takes care of the
// server cursor, and has dealt with any edit still open.
void ClientDataSet::installPacket(Loaded&& l)
{
    notifyAboutReset();
    m_fields = std::move(l.fields);
    m_slotCount = l.slotCount;
    m_dataCount = l.dataCount;
    m_records = std::move(l.records);
    m_store = std::move(l.store);
    // Numbering goes on from earlier loads, so a bookmark taken before a refresh does not match an
    // unrelated new row.
    for (Record* r : m_records)
        r->id = m_nextId++;
    m_filterExpr = std::move(l.filter);
    m_sortFields = std::move(l.sortFields);
    // Needed before the rows are tested, because passes() compares the link fields by index and
    // the fields have just changed.
    resolveLink();
    // Must be null before the loop below, as passes() lets the record being edited through without
    // a test.
    m_editing = nullptr;
    m_buffer.clear();
    m_editBase.clear();
    m_bufferModified = false;
    m_state = State::Browse;
    m_view.clear();
    m_view.reserve(m_records.size());
    for (Record* r : m_records) {
        // Deleted rows stay in m_records for the delta but do not show.
        if (r->state != RowState::Deleted && passes(r))
            m_view.push_back(r);
    }
    if (!m_sortFields.isEmpty())
        sortView(m_view);
    m_pos = m_view.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_view.empty();
    notifyResetDone();
    emit stateChanged(m_state);
    afterScroll();
}

void ClientDataSet::open()
{
    if (isActive())
        return;
    if (!m_connection || m_statement.isEmpty())
        stateError(QStringLiteral("Missing connection or statement"));
    DataPacket p = m_connection->open(m_statement, m_params, m_packetRecords, m_query);
    try {
        // From here on a failure has to give the server cursor back, which the catch does.
        Loaded l = buildLoaded(p.fields);
        normalizeRows(p.rows, p.fields);
        l.records.reserve(size_t(p.rows.size()));
        for (Row& row : p.rows)
            l.records.push_back(makeRecord(*l.store, std::move(row), l.slotCount));
        // The values are packed by now; the packet's copy is let go before the view is built, to
        // keep the peak of memory low.
        p.rows = QList<Row>();
        installPacket(std::move(l));
        // Taken over last: until then a cursor belongs to the packet and is closed by the catch.
        m_serverCursor = p.cursor;
    } catch (...) {
        if (p.cursor != 0)
            m_connection->closeCursor(p.cursor);
        throw;
    }
}

void ClientDataSet::openFromPacket(const DataPacket& packet)
{
    Loaded l = buildLoaded(packet.fields);
    l.records.reserve(size_t(packet.rows.size()));
    // Values are brought to the field types, so a packet built by hand behaves like a fetched one.
    QList<Row> rows = packet.rows;
    normalizeRows(rows, packet.fields);
    for (Row& row : rows)
        l.records.push_back(makeRecord(*l.store, std::move(row), l.slotCount));
    // The new rows have nothing to do with the old server cursor. It is set to 0 before the
    // signals of installPacket() go out, so that no listener fetches old rows into the new data,
    // and closed afterwards.
    const qint64 oldCursor = m_serverCursor;
    m_serverCursor = 0;
    installPacket(std::move(l));
    if (oldCursor != 0 && m_connection)
        m_connection->closeCursor(oldCursor);
}

void ClientDataSet::close()
{
    if (!isActive())
        return;
    // Remembered and zeroed first; the server is told last, when the dataset is already closed, so
    // a failing call cannot leave it half open.
    const qint64 cursor = m_serverCursor;
    m_serverCursor = 0;
    notifyAboutReset();
    // The view and the records are bare pointers into the store, so they go before it.
    m_view.clear();
    m_records.clear();
    m_store.reset();
    m_editing = nullptr;
    m_buffer.clear();
    m_editBase.clear();
    m_bufferModified = false;
    // Columns that came with the packet vanish, and the slots of the persistent fields fall back
    // to -1.
    m_fields = m_persistent;
    m_pos = -1;
    m_bof = m_eof = true;
    m_state = State::Inactive;
    notifyResetDone();
    emit stateChanged(m_state);
    // The details now find their master inactive and show no rows.
    refreshDetails();
    if (cursor != 0 && m_connection)
        m_connection->closeCursor(cursor);
}

// Adds a fetched packet to the end of m_records while the cursor keeps its row.
void ClientDataSet::appendPacketRows(QList<Row>&& rows)
{
    QList<FieldDef> defs(m_dataCount);
    for (const FieldInfo& f : m_fields) {
        // Puts the definitions in slot order, which is the order of the values in a row; m_fields
        // may be ordered otherwise.
        if (f.kind == FieldKind::Data)
            defs[f.slot] = f.def;
    }
    normalizeRows(rows, defs);
    const size_t firstNew = m_records.size();
    for (Row& row : rows) {
        Record* r = makeRecord(*m_store, std::move(row), m_slotCount);
        r->id = m_nextId++;
        m_records.push_back(r);
    }
    rows = QList<Row>();
    // New rows may belong anywhere in a sorted view, so it is built anew instead of extended.
    if (!m_sortFields.isEmpty()) {
        rebuildView(true);
        return;
    }
    std::vector<Record*> added;
    for (size_t i = firstNew; i < m_records.size(); ++i) {
        if (passes(m_records[i]))
            added.push_back(m_records[i]);
    }
    if (added.empty())
        return;
    // With 20 rows in view and 5 that pass, rows 20 to 24 are announced.
    const int first = int(m_view.size());
    const int last = first + int(added.size()) - 1;
    notifyAboutInsert(first, last);
    m_view.insert(m_view.end(), added.begin(), added.end());
    notifyInserted(first, last);
    // The view was empty until now, so the first new row becomes the current one.
    if (m_pos < 0) {
        m_pos = 0;
        m_bof = true;
        m_eof = false;
        afterScroll();
    } else {
        // There are rows behind the cursor again.
        m_eof = false;
    }
}

void ClientDataSet::doFetch(int count)
{
    DataPacket p = m_connection->fetchMore(m_serverCursor, count);
    // Read before the rows are moved away below.
    const bool gotRows = !p.rows.isEmpty();
    // Set before the rows are added, since that sends signals and a listener may look at the
    // cursor or fetch again.
    m_serverCursor = p.cursor;
    appendPacketRows(std::move(p.rows));
    if (!gotRows && m_serverCursor != 0) {
        // A cursor that answers no rows yet claims more would loop forever.
        m_connection->closeCursor(m_serverCursor);
        m_serverCursor = 0;
    }
}

// True means that a packet was asked for, not that rows came into view.
bool ClientDataSet::getNextPacket()
{
    requireActive("fetch");
    if (m_serverCursor == 0)
        return false;
    doFetch(m_packetRecords > 0 ? m_packetRecords : -1);
    return true;
}

void ClientDataSet::fetchAll()
{
    requireActive("fetch");
    // Ends because the server closes the cursor with its last packet or doFetch() drops one that
    // yields nothing.
    while (m_serverCursor != 0)
        doFetch(-1);
}

// Asks the server again and tries to keep the cursor on the same row, first by key, then by
// number. The old rows stay until the new ones are complete.
void ClientDataSet::refresh()
{
    requireBrowse("refresh");
    // Loading would throw the change log away, so pending changes are a reason to stop. The count
    // includes the details.
    if (changeCount() > 0)
        stateError(QStringLiteral("Must apply updates before refreshing data"));
    if (!m_connection || m_statement.isEmpty())
        stateError(QStringLiteral("Missing connection or statement"));
    QList<int> keyFields;
    for (int i = 0; i < fieldCount(); ++i) {
        if (m_fields[size_t(i)].def.inKey && m_fields[size_t(i)].kind == FieldKind::Data)
            keyFields << i;
    }
    // Copied out now, because the records go with the old store in installPacket().
    QVariantList keyValues;
    const Record* cur = currentRecord();
    if (cur) {
        for (int f : keyFields)
            keyValues << recordValue(cur, f);
    }
    const int oldRecNo = recNo();
    const qint64 oldCursor = m_serverCursor;
    DataPacket p = m_connection->open(m_statement, m_params, m_packetRecords, m_query);
    Loaded l;
    try {
        l = buildLoaded(p.fields);
        normalizeRows(p.rows, p.fields);
        l.records.reserve(size_t(p.rows.size()));
        for (Row& row : p.rows)
            l.records.push_back(makeRecord(*l.store, std::move(row), l.slotCount));
        p.rows = QList<Row>();
    } catch (...) {
        if (p.cursor != 0)
            m_connection->closeCursor(p.cursor);
        throw;
    }
    installPacket(std::move(l));
    m_serverCursor = p.cursor;
    if (oldCursor != 0)
        m_connection->closeCursor(oldCursor);
    // The record behind `cur` is gone by now; only the fact that there was one is still used.
    if (!cur || isEmpty())
        return;
    int pos = -1;
    if (!keyFields.isEmpty())
        pos = findRow(keyFields, keyValues, {}, 0);
    // The key was not found or there is none. Having stood on row 12 with 8 rows now, the cursor
    // goes to min(12, 8) - 1 = 7, the last row.
    if (pos < 0)
        pos = std::min(oldRecNo, recordCount()) - 1;
    if (pos >= 0 && pos != m_pos)
        moveTo(pos, false, false);
}

// --- Cursor ------------------------------------------------------------------------

void ClientDataSet::moveTo(int pos, bool bof, bool eof)
{
    // Listeners and details hear of a move only when the position differs. Where another row has
    // come to the same position, callers set m_pos to -2 first.
    const bool moved = pos != m_pos;
    m_pos = pos;
    m_bof = bof;
    m_eof = eof;
    if (moved)
        afterScroll();
}

void ClientDataSet::afterScroll()
{
    // Listeners are told before the details are rebuilt, so a slot on currentChanged may still see
    // the details of the previous row.
    notifyCurrent();
    refreshDetails();
}

void ClientDataSet::first()
{
    requireBrowse("move");
    if (m_view.empty())
        moveTo(-1, true, true);
    else
        moveTo(0, true, false);
}

void ClientDataSet::last()
{
    requireBrowse("move");
    // The last row is known only when everything has been fetched.
    if (m_fetchOnDemand && m_serverCursor != 0)
        fetchAll();
    if (m_view.empty())
        moveTo(-1, true, true);
    else
        moveTo(int(m_view.size()) - 1, false, true);
}

void ClientDataSet::next()
{
    requireBrowse("move");
    if (m_view.empty()) {
        m_bof = m_eof = true;
        return;
    }
    // At the last fetched row one more packet is loaded, so walking down with next() brings in the
    // whole result bit by bit.
    if (m_pos + 1 >= int(m_view.size()) && m_fetchOnDemand && m_serverCursor != 0)
        doFetch(m_packetRecords > 0 ? m_packetRecords : -1);
    if (m_pos + 1 < int(m_view.size()))
        moveTo(m_pos + 1, false, false);
    else
        m_eof = true;
}

void ClientDataSet::prior()
{
    requireBrowse("move");
    if (m_view.empty()) {
        m_bof = m_eof = true;
        return;
    }
    // On the first row the position stays and m_bof is set, the mirror image of next().
    if (m_pos > 0)
        moveTo(m_pos - 1, false, false);
    else
        m_bof = true;
}

void ClientDataSet::setRecNo(int recNo)
{
    requireBrowse("move");
    if (m_view.empty())
        return;
    // Numbers count from 1 and are pulled into range: 0 goes to the first row, and 99 of 10 rows
    // to the last.
    const int pos = std::clamp(recNo, 1, int(m_view.size())) - 1;
    moveTo(pos, false, false);
}

ClientDataSet::Bookmark ClientDataSet::bookmark() const
{
    const Record* r = currentRecord();
    return r ? r->id : 0;
}

bool ClientDataSet::bookmarkValid(Bookmark b) const
{
    // Searches the view, so a bookmark on a row that is now filtered out is not valid, though the
    // record still exists.
    return b != 0 && std::any_of(m_view.begin(), m_view.end(), [b](const Record* r) { return r->id == b; });
}

bool ClientDataSet::gotoBookmark(Bookmark b)
{
    requireBrowse("move");
    // Settling the edit above may have moved rows, so the position is searched by id and not
    // remembered.
    for (size_t i = 0; i < m_view.size(); ++i) {
        if (m_view[i]->id == b) {
            moveTo(int(i), false, false);
            return true;
        }
    }
    return false;
}

// --- Editing ----------------------------------------------------------------------

void ClientDataSet::setState(State s)
{
    if (m_state == s)
        return;
    m_state = s;
    emit stateChanged(s);
}

void ClientDataSet::edit()
{
    requireActive("edit");
    if (m_state == State::Edit || m_state == State::Insert)
        return;
    if (m_readOnly)
        throw DataSetError(DataSetError::Kind::ReadOnly, QStringLiteral("Cannot modify a read-only dataset"));
    // Editing an empty dataset starts a new row, so that typing into an empty grid works.
    if (m_view.empty()) {
        insert();
        return;
    }
    m_editing = currentRecord();
    m_buffer = recordRow(m_editing);
    // The state before the edit, which post() compares with to find out what changed.
    m_editBase = m_buffer;
    m_bufferModified = false;
    setState(State::Edit);
}

// Gives a new row the key of the master row it belongs to; otherwise it would fall outside the
// master's range when posted.
void ClientDataSet::fillLinkFields(Row& values) const
{
    if (!m_master || !m_master->isActive())
        return;
    for (qsizetype i = 0; i < m_linkFields.size(); ++i) {
        const FieldInfo& f = m_fields[size_t(m_linkFields[i])];
        // Reads the master's edit buffer if it is being edited, so the key may still be unposted.
        if (f.slot >= 0)
            values[f.slot] = m_master->currentValue(m_masterFields[i]);
    }
}

void ClientDataSet::insert()
{
    requireActive("insert");
    if (m_readOnly)
        throw DataSetError(DataSetError::Kind::ReadOnly, QStringLiteral("Cannot modify a read-only dataset"));
    // Posts or drops a row still being edited before another one starts; there is one buffer only.
    checkBrowseMode();
    addPendingRecord(false);
}

void ClientDataSet::append()
{
    requireActive("append");
    if (m_readOnly)
        throw DataSetError(DataSetError::Kind::ReadOnly, QStringLiteral("Cannot modify a read-only dataset"));
    checkBrowseMode();
    // The new row has to stand behind the last row of the whole result, not of the fetched part.
    if (m_fetchOnDemand && m_serverCursor != 0)
        fetchAll();
    addPendingRecord(true);
}

// A new record, not yet posted and filled from the master, goes before the current row (or at
// the end) and becomes the row being edited.
void ClientDataSet::addPendingRecord(bool atEnd)
{
    Record* r = makeRecord(*m_store, Row(), m_slotCount);
    r->id = m_nextId++;
    r->pending = true;
    // `own` is certain here, because makeRecord() does not pack an empty Row.
    fillLinkFields(r->own->values);
    auto at = m_records.end();
    int pos = int(m_view.size());
    if (!atEnd) {
        // The record goes before the current one in m_records too, so a rebuilt, unsorted view
        // shows it in the same place. Without a current record it goes to the end of the list.
        if (Record* cur = currentRecord())
            at = std::find(m_records.begin(), m_records.end(), cur);
        pos = m_pos < 0 ? 0 : m_pos;
    }
    m_records.insert(at, r);
    notifyAboutInsert(pos, pos);
    m_view.insert(m_view.begin() + pos, r);
    notifyInserted(pos, pos);
    m_editing = r;
    m_buffer = r->own->values;
    // The link keys do not count as input: a row in which nothing else was set is dropped by
    // checkBrowseMode().
    m_bufferModified = false;
    m_pos = pos;
    m_bof = m_eof = false;
    setState(State::Insert);
    afterScroll();
}

void ClientDataSet::checkRequired(const Row& values) const
{
    for (const FieldInfo& f : m_fields) {
        // Calculated fields hold nothing to check, and an auto-increment field may be empty when
        // the row is posted.
        if (!f.isStored() || !f.def.required || f.def.type == FieldType::AutoInc)
            continue;
        const QVariant& v = values[f.slot];
        // In a text field the empty text counts as missing just like null.
        const bool missing = !v.isValid() || v.isNull()
                             || (fieldvalue::isText(f.def.type) && v.toString().isEmpty());
        if (missing)
            throw DataSetError(DataSetError::Kind::RequiredField,
                               f.label() + QStringLiteral("不能为空，请重新输入。"), f.def.name);
    }
}

// Works because the data slots come first in a full row and the internal-calc slots follow.
Row ClientDataSet::dataSlots(const Row& values) const { return values.mid(0, m_dataCount); }

// Writes the buffer into the record, brings its change state up to date, and then moves the row to
// where filter and sort order want it. A change of internal-calc values alone does not mark the
// row as modified.
void ClientDataSet::post()
{
    if (m_state != State::Edit && m_state != State::Insert)
        stateError(QStringLiteral("Dataset not in edit or insert mode"));
    // Comes before any change, so after an exception the edit is still open and the input can be
    // corrected.
    checkRequired(m_buffer);
    Record* r = m_editing;
    // A new row finds its place in the sort order; an edited one only when a stored
    // sort key changed or a key is computed (the view is kept sorted otherwise).
    bool keysMayMove = m_state == State::Insert;
    if (m_state == State::Insert) {
        r->own->values = std::move(m_buffer);
        r->pending = false;
        r->state = RowState::Inserted;
    } else {
        // The row as edit() found it: nothing changes a record while it is being edited.
        const Row current = std::move(m_editBase);
        m_editBase.clear();
        bool dataChanged = false;
        // Data slots only; the internal-calc slots behind them are not part of the change log.
        for (int i = 0; i < m_dataCount && !dataChanged; ++i)
            dataChanged = !fieldvalue::equal(current[i], m_buffer[i]);
        for (int f : m_sortFields) {
            const FieldInfo& fi = m_fields[size_t(f)];
            // A computed key has no slot to compare, so it is taken as possibly changed.
            if (!fi.isStored() || fi.slot < 0 || !fieldvalue::equal(current[fi.slot], m_buffer[fi.slot])) {
                keysMayMove = true;
                break;
            }
        }
        // The bits are enough only while the record is still packed, its data are unchanged and
        // its internal-calc values are Booleans in the first eight fields.
        const std::optional<quint16> bits =
            dataChanged || r->own || !r->packed ? std::nullopt : calcBitsOf(m_buffer, m_dataCount);
        if (bits) {
            // Only internal-calc values changed (a tick): the packed values stay.
            r->calcBits = *bits;
            m_buffer.clear();
        } else {
            if (!r->own)
                r->own = std::make_unique<Record::Own>();
            // Replaces all values at once. If the record had none of its own, the packed ones are
            // no longer read from here on.
            r->own->values = std::move(m_buffer);
        }
        // The fetched values are saved at the first change only. A second edit finds the state
        // Modified and keeps them, so the delta compares with what the server sent: 5, then 6,
        // then 7 is recorded as 5 to 7.
        if (dataChanged && r->state == RowState::Unchanged) {
            r->own->original = std::make_unique<Row>(current.mid(0, m_dataCount));
            r->state = RowState::Modified;
        }
        // A row edited back to its fetched values is no change any more and drops out of the
        // delta.
        if (r->state == RowState::Modified) {
            bool same = true;
            for (int i = 0; i < m_dataCount && same; ++i)
                same = fieldvalue::equal((*r->own->original)[i], r->own->values[i]);
            if (same) {
                r->own->original.reset();
                r->state = RowState::Unchanged;
            }
        }
    }
    m_buffer.clear();
    m_editBase.clear();
    // Has to happen before passes() below, which lets the row being edited through untested.
    m_editing = nullptr;
    m_bufferModified = false;
    setState(State::Browse);

    // The posted row takes its place by the filter and the sort order.
    const int pos = m_pos;
    // The new values may have taken the row out of the filter or out of its master's range.
    if (!passes(r)) {
        notifyAboutRemove(pos, pos);
        m_view.erase(m_view.begin() + pos);
        notifyRemoved(pos, pos);
        const bool wasLast = pos >= int(m_view.size());
        // The next row takes the place. If row 4 of 0 to 4 goes, 4 rows remain, np becomes 3 and
        // m_eof is set; with no row left np is -1.
        const int np = std::min(pos, int(m_view.size()) - 1);
        m_pos = -2; // force the scroll notification
        moveTo(np, np < 0, np < 0 || wasLast);
        return;
    }
    if (!m_sortFields.isEmpty() && keysMayMove) {
        const int np = sortedPosition(r, pos);
        if (np != pos) {
            notifyAboutRemove(pos, pos);
            m_view.erase(m_view.begin() + pos);
            // The move is announced as a removal and an insertion, so np must be the position in
            // the view without the row, which is what sortedPosition() answers.
            notifyRemoved(pos, pos);
            notifyAboutInsert(np, np);
            m_view.insert(m_view.begin() + np, r);
            notifyInserted(np, np);
            // Forces currentChanged through moveTo(), since the row now stands at another place.
            m_pos = -2;
            moveTo(np, false, false);
            return;
        }
    }
    notifyRowChanged(pos);
    // The row stayed where it was, so there is no scroll to bring the details up to date.
    refreshDetails();
}

void ClientDataSet::cancel()
{
    if (m_state == State::Insert) {
        // The address is kept because m_editing is cleared before the row leaves the view.
        Record* r = m_editing;
        m_editing = nullptr;
        m_buffer.clear();
        m_editBase.clear();
        m_bufferModified = false;
        setState(State::Browse);
        const int pos = m_pos;
        notifyAboutRemove(pos, pos);
        m_view.erase(m_view.begin() + pos);
        notifyRemoved(pos, pos);
        // Freed after the view has let go of it; release() would otherwise blank a record still
        // listed there.
        eraseRecord(r);
        const int np = std::min(pos, int(m_view.size()) - 1);
        m_pos = -2;
        moveTo(np, np < 0, np < 0);
    } else if (m_state == State::Edit) {
        // Nothing has to be undone in the record, as the edit lived in the buffer alone.
        m_editing = nullptr;
        m_buffer.clear();
        m_editBase.clear();
        m_bufferModified = false;
        setState(State::Browse);
        // The grid showed the buffer and must read the stored values again; the details may have
        // followed an unposted key.
        notifyRowChanged(m_pos);
        refreshDetails();
    }
}

// Ends an edit in progress here and in the details below. Nearly every move, sort or filter passes
// through this, so it can throw when a row cannot be posted.
void ClientDataSet::checkBrowseMode()
{
    // The details come first, while the master row they belong to is still current; posting the
    // master rebuilds their views.
    for (ClientDataSet* d : m_details) {
        if (d->isActive())
            d->checkBrowseMode();
    }
    if (m_state == State::Edit || m_state == State::Insert) {
        // An untouched new row is dropped rather than posted, as the grids expect.
        if (!m_bufferModified)
            cancel();
        else
            post();
    }
}

void ClientDataSet::eraseRecords(const std::set<Record*>& doomed)
{
    if (doomed.empty())
        return;
    // Takes the pointers out of the list before the records are blanked for reuse. Callers see to
    // it that the view no longer shows them.
    std::erase_if(m_records, [&doomed](Record* r) { return doomed.count(r) != 0; });
    for (Record* r : doomed)
        m_store->release(r);
}

void ClientDataSet::eraseRecord(Record* r)
{
    auto it = std::find(m_records.begin(), m_records.end(), r);
    if (it != m_records.end()) {
        m_records.erase(it);
        m_store->release(r);
    }
}

// Deletes the detail rows of a master row about to be deleted, through every level below it. It
// walks m_records and not the view, so rows hidden by a filter go too.
void ClientDataSet::removeDetailRowsOf(const Record* master)
{
    for (ClientDataSet* d : m_details) {
        if (!d->isActive())
            continue;
        d->checkBrowseMode();
        QVariantList keys;
        // Taken from the stored master record, not from the edit buffer.
        for (int mf : d->m_masterFields)
            keys << recordValue(master, mf);
        // Gathered first and removed afterwards, because erasing from m_records would upset the
        // loop over it.
        std::vector<Record*> doomed;
        for (Record* r : d->m_records) {
            if (r->state == RowState::Deleted || r->pending)
                continue;
            bool match = true;
            for (qsizetype i = 0; i < d->m_linkFields.size() && match; ++i)
                match = fieldvalue::equal(d->recordValue(r, d->m_linkFields[i]), keys[i]);
            if (match)
                doomed.push_back(r);
        }
        for (Record* r : doomed) {
            // The rows one level down need this row's keys, so they go before it is freed or
            // marked.
            d->removeDetailRowsOf(r);
            // The server never saw an inserted row, so it simply disappears. A fetched one stays,
            // marked Deleted, and is sent with the next delta.
            if (r->state == RowState::Inserted) {
                auto vit = std::find(d->m_view.begin(), d->m_view.end(), r);
                if (vit != d->m_view.end())
                    d->m_view.erase(vit);
                d->eraseRecord(r);
            } else {
                r->state = RowState::Deleted;
            }
        }
        d->rebuildView(false);
    }
}

void ClientDataSet::remove()
{
    requireActive("delete");
    if (m_readOnly)
        throw DataSetError(DataSetError::Kind::ReadOnly, QStringLiteral("Cannot modify a read-only dataset"));
    // A row not yet posted has nothing to delete; dropping it is enough.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    // Changes typed but not posted are discarded, so the record goes with its posted values.
    if (m_state == State::Edit)
        cancel();
    Record* r = currentRecord();
    if (!r)
        stateError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    // While the record still exists, since the keys of its detail rows are read from it.
    removeDetailRowsOf(r);
    const int pos = m_pos;
    notifyAboutRemove(pos, pos);
    m_view.erase(m_view.begin() + pos);
    notifyRemoved(pos, pos);
    if (r->state == RowState::Inserted)
        eraseRecord(r);
    else
        r->state = RowState::Deleted;
    // The next row takes the place; past the last row the cursor stands on
    // the new last row with eof set, so "while not eof: delete" ends.
    const bool wasLast = pos >= int(m_view.size());
    const int np = std::min(pos, int(m_view.size()) - 1);
    // The number may be the same although another row now stands there; -2 makes moveTo() report
    // it.
    m_pos = -2;
    moveTo(np, np < 0, np < 0 || wasLast);
}

// --- Change log ------------------------------------------------------------------------

int ClientDataSet::changeCount() const
{
    int n = 0;
    for (const Record* r : m_records) {
        // A row being inserted counts only from its post on.
        if (r->state != RowState::Unchanged && !r->pending)
            ++n;
    }
    // The details count with the master, so refresh() refuses while any of them has pending
    // changes.
    for (const ClientDataSet* d : m_details)
        n += d->changeCount();
    return n;
}

RowState ClientDataSet::rowState() const
{
    const Record* r = currentRecord();
    if (!r)
        return RowState::Unchanged;
    return r->pending ? RowState::Inserted : r->state;
}

// Fills d and, beside it, a list of the records in the same order: d.rows[i] describes recs[i].
// applyUpdates() needs this pairing to find the record behind a refused row number.
void ClientDataSet::collectDelta(Delta& d, std::vector<std::pair<ClientDataSet*, std::vector<Record*>>>& map) const
{
    d.table = updateTable();
    d.fields.clear();
    d.fields.resize(m_dataCount);
    for (const FieldInfo& f : m_fields) {
        // In slot order, so definitions and values of the delta line up.
        if (f.kind == FieldKind::Data)
            d.fields[f.slot] = f.def;
    }
    std::vector<Record*> recs;
    for (Record* r : m_records) {
        if (r->state == RowState::Unchanged || r->pending)
            continue;
        DeltaRow row;
        row.state = r->state;
        switch (r->state) {
        case RowState::Inserted:
            row.newValues = dataRow(r);
            break;
        case RowState::Modified:
            row.oldValues = *r->original();
            row.newValues = dataRow(r);
            // One flag for each data slot: from (1, "a") to (1, "b") gives false, true.
            for (int i = 0; i < m_dataCount; ++i)
                row.changed << !fieldvalue::equal(row.oldValues[i], row.newValues[i]);
            break;
        case RowState::Deleted:
            // A row changed and then deleted is sent with its fetched values, since the server
            // does not know the changed ones.
            row.oldValues = r->original() ? *r->original() : dataRow(r);
            break;
        case RowState::Unchanged:
            break;
        }
        d.rows.append(std::move(row));
        recs.push_back(r);
    }
    // Entered before the details are visited, so a master stands before its details in the map.
    map.emplace_back(const_cast<ClientDataSet*>(this), std::move(recs));
    for (const ClientDataSet* det : m_details) {
        if (!det->isActive())
            continue;
        Delta dd;
        det->collectDelta(dd, map);
        // A detail without changes is left out of the delta, yet its empty list is in the map; the
        // two must not be walked by a common index.
        if (!dd.rows.isEmpty() || !dd.details.isEmpty())
            d.details.append(std::move(dd));
    }
}

Delta ClientDataSet::delta() const
{
    Delta d;
    std::vector<std::pair<ClientDataSet*, std::vector<Record*>>> map;
    if (isActive())
        collectDelta(d, map);
    return d;
}

namespace {
int deltaRows(const Delta& d)
{
    int n = int(d.rows.size());
    for (const Delta& x : d.details)
        n += deltaRows(x);
    return n;
}
} // namespace

// Makes the current values the fetched state. Answers true for a deleted record, which the caller
// must erase because it is looping over the records.
bool ClientDataSet::mergeRecord(Record* r)
{
    if (r->state == RowState::Deleted)
        return true; // the caller erases it
    r->state = RowState::Unchanged;
    if (r->own)
        r->own->original.reset();
    return false;
}

// Takes a record back to its fetched values. Answers true for an inserted one, which has none and
// has to be erased by the caller.
bool ClientDataSet::revertRecordData(Record* r)
{
    switch (r->state) {
    case RowState::Inserted:
        return true; // the caller erases it
    case RowState::Modified:
    case RowState::Deleted:
        // A record deleted without an earlier change has no original and needs none: its values
        // are still the fetched ones. Only data slots are put back, so a tick survives.
        if (const Row* original = r->original()) {
            for (int i = 0; i < m_dataCount; ++i)
                r->own->values[i] = (*original)[i];
            r->own->original.reset();
        }
        r->state = RowState::Unchanged;
        break;
    case RowState::Unchanged:
        break;
    }
    return false;
}

// Sends all changes of this dataset and its details in one call, lets the reconcile handlers
// decide on refused rows, and then merges what was written. Answers the number of refused rows, 0
// also when there was nothing to send.
int ClientDataSet::applyUpdates(int maxErrors)
{
    requireActive("apply updates");
    checkBrowseMode();
    if (!m_connection || m_statement.isEmpty())
        stateError(QStringLiteral("Missing connection or statement"));
    Delta d;
    std::vector<std::pair<ClientDataSet*, std::vector<Record*>>> map;
    collectDelta(d, map);
    if (deltaRows(d) == 0)
        return 0;
    const ApplyResult result = m_connection->applyUpdates(m_statement, d, maxErrors);
    // The client works out from the count whether the server committed: one error with maxErrors 0
    // means nothing was written, two errors with maxErrors 2 mean the other rows were.
    const bool committed = maxErrors < 0 || result.errors.size() <= maxErrors;

    std::set<Record*> refused;
    std::vector<std::pair<ClientDataSet*, Record*>> cancelled;
    bool aborted = false;
    for (const ReconcileError& err : result.errors) {
        // The master's entry comes first; details follow in delta order.
        std::pair<ClientDataSet*, std::vector<Record*>>* entry = nullptr;
        for (auto& e : map) {
            // An error without a table name is taken to concern this dataset itself; otherwise the
            // first entry with that table and a fitting row number is used.
            const bool tableMatches = err.table.isEmpty() ? e.first == this
                                                          : e.first->updateTable().compare(err.table, Qt::CaseInsensitive) == 0;
            if (tableMatches && err.row >= 0 && err.row < int(e.second.size())) {
                entry = &e;
                break;
            }
        }
        // Such an error concerns no known record, but it still counts in the result.
        if (!entry)
            continue;
        ClientDataSet* ds = entry->first;
        Record* r = entry->second[size_t(err.row)];
        // Noted whatever the handler decides, so that a refused row is not merged below as if it
        // had been written.
        refused.insert(r);
        ReconcileAction action = ReconcileAction::Skip;
        // A detail may have its own handler; without one, that of the dataset being applied is
        // asked.
        const ReconcileHandler& handler = ds->m_reconcile ? ds->m_reconcile : m_reconcile;
        // After an Abort the remaining errors are not shown to a handler and are treated as Skip.
        if (handler && !aborted) {
            ReconcileInfo info;
            info.dataSet = ds;
            info.state = r->state;
            info.oldValues = r->original() ? *r->original() : ds->dataRow(r);
            info.message = err.message;
            Row newValues = ds->dataRow(r);
            action = handler(info, newValues);
            if (action == ReconcileAction::Correct) {
                // Corrected values need a Row of their own, as packed ones cannot be changed. The
                // record keeps its change state and so goes out again with the next
                // applyUpdates().
                Row& values = ds->ownRow(r);
                for (const FieldInfo& f : ds->m_fields) {
                    if (f.kind == FieldKind::Data && f.slot < newValues.size())
                        values[f.slot] = fieldvalue::coerce(f.def.type, f.def.size, newValues[f.slot], f.label());
                }
            }
        }
        if (action == ReconcileAction::Abort)
            aborted = true;
        else if (action == ReconcileAction::Cancel)
            cancelled.emplace_back(ds, r);
    }
    // What the server committed is the new fetched state; refused rows stay pending.
    if (committed) {
        for (auto& [ds, recs] : map) {
            std::set<Record*> gone;
            for (Record* r : recs) {
                // Written records become Unchanged; written deletions are collected and erased
                // after the loop.
                if (!refused.count(r) && ds->mergeRecord(r))
                    gone.insert(r);
            }
            ds->eraseRecords(gone);
        }
    }
    std::set<ClientDataSet*> touched;
    for (auto& [ds, r] : cancelled) {
        // An inserted row that is given up leaves the view first and is freed second.
        if (ds->revertRecordData(r)) {
            auto vit = std::find(ds->m_view.begin(), ds->m_view.end(), r);
            if (vit != ds->m_view.end())
                ds->m_view.erase(vit);
            ds->eraseRecord(r);
        }
        touched.insert(ds);
    }
    // Each dataset is rebuilt once, however many of its rows were taken back.
    for (ClientDataSet* ds : touched)
        ds->rebuildView(true);
    for (auto& [ds, recs] : map) {
        if (ds->m_pos >= 0)
            ds->notifyRowChanged(ds->m_pos);
    }
    return int(result.errors.size());
}

void ClientDataSet::cancelUpdates()
{
    if (!isActive())
        return;
    // Details first, so their rows are restored before this dataset's rebuild refreshes them.
    for (ClientDataSet* d : m_details)
        d->cancelUpdates();
    if (m_state != State::Browse)
        cancel();
    std::set<Record*> gone;
    for (Record* r : m_records) {
        if (revertRecordData(r))
            gone.insert(r);
    }
    // The view still holds the rows about to go: rebuild it before they are freed.
    m_view.erase(std::remove_if(m_view.begin(), m_view.end(), [&gone](Record* r) { return gone.count(r) != 0; }),
                 m_view.end());
    // rebuildView() reads the current record to keep the cursor on it, so the position has to lie
    // within the shortened view.
    if (m_pos >= int(m_view.size()))
        m_pos = int(m_view.size()) - 1;
    eraseRecords(gone);
    rebuildView(true);
}

void ClientDataSet::revertRecord()
{
    requireActive("revert");
    if (m_state != State::Browse)
        cancel();
    Record* r = currentRecord();
    if (!r || r->state == RowState::Unchanged)
        return;
    // True means the row had been inserted here: it disappears instead of getting old values back.
    if (revertRecordData(r)) {
        m_view.erase(m_view.begin() + m_pos);
        m_pos = std::min(m_pos, int(m_view.size()) - 1);
        eraseRecord(r);
    }
    rebuildView(true);
}

// Declares all changes fetched without sending them anywhere; after this delta() no longer
// contains them.
void ClientDataSet::mergeChangeLog()
{
    if (!isActive())
        return;
    checkBrowseMode();
    for (ClientDataSet* d : m_details)
        d->mergeChangeLog();
    std::set<Record*> gone;
    for (Record* r : m_records) {
        if (mergeRecord(r))
            gone.insert(r);
    }
    // The view needs no rebuild, as rows marked Deleted were not in it.
    eraseRecords(gone);
}

// --- Master / detail -----------------------------------------------------------------------

QList<int> ClientDataSet::fieldList(const QString& names) const
{
    QList<int> out;
    for (const QString& n : splitNames(names)) {
        const int i = fieldIndex(n);
        if (i < 0)
            fieldNotFound(n);
        out << i;
    }
    return out;
}

void ClientDataSet::addDetail(ClientDataSet* detail, const QString& masterFields, const QString& detailFields)
{
    if (!detail || detail == this || detail->m_master)
        stateError(QStringLiteral("A dataset can be the detail of one master only"));
    // Names pair up by position: "Id;Year" with "BillId;BillYear" links Id to BillId and Year to
    // BillYear.
    const QStringList mf = splitNames(masterFields);
    const QStringList df = splitNames(detailFields);
    if (mf.isEmpty() || mf.size() != df.size())
        stateError(QStringLiteral("Master and detail fields must pair up"));
    detail->m_master = this;
    detail->m_masterFieldNames = mf;
    detail->m_linkFieldNames = df;
    m_details.push_back(detail);
    // Finds indices only as far as both sides know their fields; refreshDetails() and
    // installPacket() repeat it later.
    detail->resolveLink();
    if (detail->isActive())
        detail->rebuildView(false);
}

void ClientDataSet::resolveLink()
{
    m_masterFields.clear();
    m_linkFields.clear();
    if (!m_master)
        return;
    for (qsizetype i = 0; i < m_masterFieldNames.size(); ++i) {
        const int mi = m_master->fieldIndex(m_masterFieldNames[i]);
        const int di = fieldIndex(m_linkFieldNames[i]);
        // A link with some of its fields would show rows of other masters, so it is all or none.
        // Empty lists make inMasterRange() answer false.
        if (mi < 0 || di < 0) {
            // Resolved again when both sides are open.
            m_masterFields.clear();
            m_linkFields.clear();
            return;
        }
        m_masterFields << mi;
        m_linkFields << di;
    }
}

bool ClientDataSet::inMasterRange(const Record* r) const
{
    if (!m_master)
        return true;
    // Without an open master standing on a row there is nothing for the details to belong to.
    if (!m_master->isActive() || m_master->m_pos < 0 || m_masterFields.isEmpty())
        return false;
    for (qsizetype i = 0; i < m_masterFields.size(); ++i) {
        // currentValue() includes the master's edit buffer, so the details follow a key that is
        // only typed so far.
        const QVariant key = m_master->currentValue(m_masterFields[i]);
        // A master without a key, such as a new row, has no details, even where detail rows hold a
        // null as well.
        if (!key.isValid() || key.isNull())
            return false;
        if (!fieldvalue::equal(recordValue(r, m_linkFields[i]), key))
            return false;
    }
    return true;
}

void ClientDataSet::refreshDetails()
{
    for (ClientDataSet* d : m_details) {
        if (!d->isActive())
            continue;
        // The fields of either side may have changed since the last time, and with them the
        // indices.
        d->resolveLink();
        d->rebuildView(false);
    }
}

// --- View ------------------------------------------------------------------------------------

bool ClientDataSet::passes(const Record* r) const
{
    // The row being edited stays visible, even if its new values no longer fit; post() settles its
    // place.
    if (r == m_editing)
        return true;
    if (m_master && !inMasterRange(r))
        return false;
    // Tests the stored values, not the buffer.
    if (m_filtered && !m_filterExpr.isEmpty())
        return m_filterExpr.matches([this, r](int i) { return recordValue(r, i); }, m_filterCaseInsensitive);
    return true;
}

QVariantList ClientDataSet::sortKeys(const Record* r) const
{
    QVariantList keys;
    keys.reserve(m_sortFields.size());
    for (int f : m_sortFields)
        keys << displayedValue(r, f);
    return keys;
}

// Orders two lists of key values, each pointer leading to as many values as there are sort fields.
// Later keys count only when the earlier ones are equal. With all equal neither is less, as the
// sort algorithms require.
bool ClientDataSet::keyLess(const QVariant* a, const QVariant* b) const
{
    for (qsizetype k = 0; k < m_sortFields.size(); ++k) {
        const SortKey& key = m_sort[k];
        const int c = fieldvalue::compare(m_fields[size_t(m_sortFields[k])].def.type, a[k], b[k], key.caseInsensitive);
        // A descending key swaps the answer for itself alone; the others keep their direction.
        if (c != 0)
            return key.descending ? c > 0 : c < 0;
    }
    return false;
}

void ClientDataSet::sortView(std::vector<Record*>& view) const
{
    // Each key value is decoded once, not once per comparison.
    const size_t k = size_t(m_sortFields.size());
    const size_t n = view.size();
    // One flat array with k values for each row: with 2 keys, the second key of row 2 is at 2 * 2
    // + 1 = 5.
    std::vector<QVariant> keys(n * k);
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < k; ++j)
            keys[i * k + j] = displayedValue(view[i], m_sortFields[qsizetype(j)]);
    }
    // Row numbers are sorted instead of the rows, so the key values stay where they are.
    std::vector<quint32> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = quint32(i);
    // Stable, so rows with equal keys keep the order they have in m_records.
    std::stable_sort(order.begin(), order.end(),
                     [&](quint32 a, quint32 b) { return keyLess(&keys[a * k], &keys[b * k]); });
    std::vector<Record*> sorted(n);
    for (size_t i = 0; i < n; ++i)
        sorted[i] = view[order[i]];
    view.swap(sorted);
}

// Finds where the row now at excludePos belongs. The answer counts in the view without that row,
// ready for an erase followed by an insert.
int ClientDataSet::sortedPosition(const Record* r, int excludePos) const
{
    const int n = int(m_view.size());
    const QVariantList mine = sortKeys(r);
    auto less = [this](const QVariantList& a, const QVariantList& b) { return keyLess(a.constData(), b.constData()); };
    // Most posts (a tick, a name) leave the sort keys alone: the row stays.
    const bool afterPrev = excludePos == 0 || !less(mine, sortKeys(m_view[size_t(excludePos - 1)]));
    const bool beforeNext = excludePos == n - 1 || !less(sortKeys(m_view[size_t(excludePos + 1)]), mine);
    if (afterPrev && beforeNext)
        return excludePos;
    // Binary search over the view without the row itself; equal keys keep the
    // row after the equal rows before it.
    auto at = [&](int i) { return m_view[size_t(i < excludePos ? i : i + 1)]; };
    // Keys 35, 20, 30, 40 with the first row just changed: the others are 20, 30, 40 and the range
    // is 0 to 3. At 1, 35 is not less than 30, so lo = 2; at 2 it is less than 40, so hi = 2. The
    // row goes to 2, giving 20, 30, 35, 40.
    int lo = 0, hi = n - 1;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (less(mine, sortKeys(at(mid))))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// Works out the visible rows anew. With keepCurrent the cursor follows its record to its new
// place; if that has gone from the view, or without keepCurrent, it goes to the first row.
void ClientDataSet::rebuildView(bool keepCurrent)
{
    if (!isActive())
        return;
    // Taken from the old view, before it is swapped.
    Record* cur = keepCurrent ? currentRecord() : nullptr;
    notifyAboutReset();
    std::vector<Record*> v;
    v.reserve(m_records.size());
    for (Record* r : m_records) {
        if (r->state != RowState::Deleted && passes(r))
            v.push_back(r);
    }
    if (!m_sortFields.isEmpty())
        sortView(v);
    m_view.swap(v);
    int pos = m_view.empty() ? -1 : 0;
    if (cur) {
        auto it = std::find(m_view.begin(), m_view.end(), cur);
        if (it != m_view.end())
            pos = int(it - m_view.begin());
    }
    m_pos = pos;
    m_bof = pos <= 0;
    m_eof = m_view.empty();
    notifyResetDone();
    // Called even if the position is the same number, as another record may stand there.
    afterScroll();
}

void ClientDataSet::setFilter(const QString& text)
{
    if (isActive())
        checkBrowseMode();
    // Kept so that a filter that cannot be parsed leaves the previous text in force.
    const QString old = m_filterText;
    m_filterText = text;
    try {
        // While closed the text is only kept: the fields it names are known at open.
        if (isActive()) {
            FilterExpression e;
            // Only there because prepareView() resolves both; the sort order has not changed and
            // the list is dropped.
            QList<int> sortFields;
            prepareView(m_fields, e, sortFields);
            // Assigned after the parse succeeded, so text and expression stay a matching pair.
            m_filterExpr = e;
        }
    } catch (...) {
        m_filterText = old;
        throw;
    }
    if (m_filtered)
        rebuildView(false);
}

void ClientDataSet::setFiltered(bool on)
{
    if (m_filtered == on)
        return;
    // The pending row is settled first, because the filter may hide it.
    if (isActive())
        checkBrowseMode();
    m_filtered = on;
    // Does nothing while the dataset is closed; installPacket() takes the switch into account at
    // opening.
    rebuildView(false);
}

void ClientDataSet::setFilterCaseInsensitive(bool on)
{
    if (m_filterCaseInsensitive == on)
        return;
    m_filterCaseInsensitive = on;
    if (m_filtered)
        rebuildView(false);
}

// Reads entries such as "Name desc nocase; Id": first by Name descending without regard to case,
// then by Id ascending.
void ClientDataSet::setIndexFieldNames(const QString& names)
{
    QList<SortKey> keys;
    for (const QString& n : splitNames(names)) {
        SortKey k;
        const QStringList parts = n.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        k.field = parts.value(0);
        for (qsizetype i = 1; i < parts.size(); ++i) {
            if (parts[i].compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0)
                k.descending = true;
            else if (parts[i].compare(QLatin1String("nocase"), Qt::CaseInsensitive) == 0)
                k.caseInsensitive = true;
            else if (parts[i].compare(QLatin1String("asc"), Qt::CaseInsensitive) != 0)
                fieldNotFound(n);
        }
        keys << k;
    }
    setSort(keys);
}

void ClientDataSet::setSort(const QList<SortKey>& keys)
{
    if (isActive())
        checkBrowseMode();
    // Resolved into a local list first, so an unknown field leaves the old order in place. While
    // closed the list stays empty and buildLoaded() resolves the names.
    QList<int> idx;
    if (isActive()) {
        for (const SortKey& k : keys) {
            const int i = fieldIndex(k.field);
            if (i < 0)
                fieldNotFound(k.field);
            idx << i;
        }
    }
    m_sort = keys;
    m_sortFields = idx;
    rebuildView(true);
}

// Searches the view from row `from` on and answers the row's position or -1. It does not fetch, so
// callers that want the whole result call fetchAll() first.
int ClientDataSet::findRow(const QList<int>& fields, const QVariantList& values, LocateOptions options, int from) const
{
    if (fields.size() != values.size())
        stateError(QStringLiteral("Locate needs one value per field"));
    // The wanted values are converted once, before the loop, and not for every row.
    QVariantList targets;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const FieldInfo& f = m_fields[size_t(fields[i])];
        try {
            if (fieldvalue::isText(f.def.type))
                targets << (values[i].isNull() ? QVariant() : QVariant(fieldvalue::toText(FieldType::String, values[i])));
            else
                targets << fieldvalue::coerce(f.def.type, 0, values[i], f.label());
        } catch (const DataSetError&) {
            return -1; // a value that cannot be of the field's type matches nothing
        }
    }
    const bool ci = options.testFlag(CaseInsensitive);
    const bool partial = options.testFlag(PartialKey);
    for (int row = from; row < int(m_view.size()); ++row) {
        const Record* rec = m_view[size_t(row)];
        bool match = true;
        for (qsizetype i = 0; i < fields.size() && match; ++i) {
            const FieldInfo& f = m_fields[size_t(fields[i])];
            const QVariant v = displayedValue(rec, fields[i]);
            const QVariant& t = targets[i];
            // The options act on texts only; a number or a date has to be equal. With both options
            // "ab" finds "ABC".
            if (fieldvalue::isText(f.def.type) && !t.isNull() && !v.isNull() && (ci || partial)) {
                const QString a = v.toString();
                const QString b = t.toString();
                const auto cs = ci ? Qt::CaseInsensitive : Qt::CaseSensitive;
                match = partial ? a.startsWith(b, cs) : a.compare(b, cs) == 0;
            } else {
                match = fieldvalue::equal(v, t);
            }
        }
        if (match)
            return row;
    }
    return -1;
}

bool ClientDataSet::locate(const QString& fields, const QVariantList& values, LocateOptions options)
{
    requireBrowse("locate");
    const QList<int> idx = fieldList(fields);
    // The row sought may be among those not yet fetched.
    if (m_fetchOnDemand && m_serverCursor != 0)
        fetchAll();
    const int row = findRow(idx, values, options, 0);
    if (row < 0)
        return false;
    moveTo(row, false, false);
    return true;
}

// Answers the result field of the first visible row whose key fields match, or null. A hash index
// for each list of key fields, built at the first call, makes repeated lookups cheap, as lookup
// fields ask once for each displayed row.
QVariant ClientDataSet::lookup(const QString& keyFields, const QVariantList& values, const QString& resultField) const
{
    if (!isActive())
        return QVariant();
    const QList<int> idx = fieldList(keyFields);
    const int result = fieldIndex(resultField);
    if (result < 0)
        fieldNotFound(resultField);
    if (idx.size() != values.size())
        stateError(QStringLiteral("Lookup needs one value per key field"));
    // Keys are compared as typed values: bring the wanted values to the key fields' types first.
    auto keyText = [this, &idx](auto valueOf) -> std::optional<QString> {
        QString key;
        for (qsizetype i = 0; i < idx.size(); ++i) {
            const FieldInfo& f = m_fields[size_t(idx[i])];
            QVariant v;
            try {
                // Values from another dataset may be of a different type, such as text against an
                // integer key; converting both sides makes their texts comparable.
                v = fieldvalue::coerce(f.def.type, 0, valueOf(i), f.label());
            } catch (const DataSetError&) {
                return std::nullopt;
            }
            // Null gets a mark of its own, and every other value starts with "V", so null and the
            // empty text give different keys. The closing separator keeps "a", "bc" apart from
            // "ab", "c".
            if (v.isNull())
                key += QLatin1String("\x01N");
            else
                key += QLatin1Char('V') + fieldvalue::toText(f.def.type, v);
            key += QChar(0x1F);
        }
        return key;
    };
    // m_version rises with every announced change, also while controls are disabled, so an index
    // of older rows is thrown away here.
    if (m_lookupVersion != m_version) {
        m_lookupIndex.clear();
        m_lookupVersion = m_version;
    }
    auto it = m_lookupIndex.find(keyFields);
    if (it == m_lookupIndex.end()) {
        QHash<QString, int> index;
        index.reserve(qsizetype(m_view.size()));
        for (int row = 0; row < int(m_view.size()); ++row) {
            const Record* rec = m_view[size_t(row)];
            const auto k = keyText([&](qsizetype i) { return displayedValue(rec, idx[i]); });
            // Of several rows with the same key the first one in view order is kept.
            if (k && !index.contains(*k))
                index.insert(*k, row);
        }
        it = m_lookupIndex.insert(keyFields, index);
    }
    const auto wanted = keyText([&](qsizetype i) { return values[i]; });
    // A value that cannot become the key field's type matches no row.
    if (!wanted)
        return QVariant();
    const int row = it->value(*wanted, -1);
    return row < 0 ? QVariant() : valueAt(row, result);
}

// Works on the rows in the view, that is fetched, not deleted and passing the filter. Nulls are
// skipped: 10, null and 20 have the count 2 and the average 15.
QVariant ClientDataSet::aggregate(Aggregate kind, const QString& fieldName) const
{
    const int f = fieldIndex(fieldName);
    if (f < 0)
        fieldNotFound(fieldName);
    const FieldType type = m_fields[size_t(f)].def.type;
    if (kind == Aggregate::Sum || kind == Aggregate::Avg) {
        qint64 units = 0;
        qint64 n = 0;
        // The quick way reads the packed numbers directly. It declines floating-point fields,
        // computed fields and sums that overflow; those go through the loop below.
        if (sumRange(f, 0, int(m_view.size()) - 1, units, n)) {
            const bool decimal = type == FieldType::Decimal;
            if (kind == Aggregate::Sum)
                return decimal ? QVariant::fromValue(Decimal::fromUnits(units)) : QVariant(qlonglong(units));
            // Without a value the average is null, while the sum is 0.
            if (n == 0)
                return QVariant();
            const Decimal total = decimal ? Decimal::fromUnits(units) : Decimal(int64_t(units));
            return QVariant::fromValue(total / Decimal(int64_t(n)));
        }
    }
    int count = 0;
    Decimal decSum;
    qlonglong intSum = 0;
    double dblSum = 0;
    QVariant best;
    for (int row = 0; row < int(m_view.size()); ++row) {
        const QVariant v = valueAt(row, f);
        if (!v.isValid() || v.isNull())
            continue;
        ++count;
        if (kind == Aggregate::Min || kind == Aggregate::Max) {
            // The first value found becomes `best` without a comparison.
            const int c = best.isNull() ? 0 : fieldvalue::compare(type, v, best);
            if (best.isNull() || (kind == Aggregate::Min ? c < 0 : c > 0))
                best = v;
            continue;
        }
        // Needs no numeric type, so it leaves before the switch that refuses texts and dates.
        if (kind == Aggregate::Count)
            continue;
        switch (type) {
        case FieldType::Decimal: decSum += v.value<Decimal>(); break;
        case FieldType::Float: dblSum += v.toDouble(); break;
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::LargeInt:
        case FieldType::AutoInc: intSum += v.toLongLong(); break;
        default:
            throw DataSetError(DataSetError::Kind::InvalidValue,
                               QStringLiteral("Field '%1' is not numeric").arg(m_fields[size_t(f)].label()),
                               fieldName);
        }
    }
    switch (kind) {
    case Aggregate::Count: return count;
    case Aggregate::Min:
    case Aggregate::Max: return best;
    case Aggregate::Sum:
        if (type == FieldType::Decimal)
            return QVariant::fromValue(decSum);
        if (type == FieldType::Float)
            return dblSum;
        return intSum;
    case Aggregate::Avg:
        if (count == 0)
            return QVariant();
        if (type == FieldType::Decimal)
            return QVariant::fromValue(decSum / Decimal(count));
        if (type == FieldType::Float)
            return dblSum / count;
        // Divided as Decimal, so that the integers 1 and 2 average 1.5 and not 1.
        return QVariant::fromValue(Decimal(int64_t(intSum)) / Decimal(count));
    }
    return QVariant();
}

// Adds the field over the view rows first to last, both included, as whole units: Decimal units
// for a decimal field, the number itself for an integer one. False means that the caller must take
// another way; sum and count are then 0.
bool ClientDataSet::sumRange(int field, int first, int last, qint64& sum, qint64& count) const
{
    sum = 0;
    count = 0;
    // Without a store the dataset is closed.
    if (field < 0 || field >= fieldCount() || !m_store)
        return false;
    const FieldInfo& f = m_fields[size_t(field)];
    const FieldType type = f.def.type;
    const bool decimal = type == FieldType::Decimal;
    if (f.kind != FieldKind::Data || (!decimal && !fieldvalue::isInteger(type)))
        return false;
    // A range beyond the view is cut to it, and an empty one gives 0 with success.
    first = std::max(first, 0);
    last = std::min(last, int(m_view.size()) - 1);
    qint64 s = 0;
    qint64 n = 0;
    for (int row = first; row <= last; ++row) {
        const Record* r = m_view[size_t(row)];
        qint64 v = 0;
        // Same condition as in displayTextAt(): the packed form counts only for a row that is
        // neither edited nor has its own values.
        if (r != m_editing && !r->own && r->packed) {
            // A value that yields no units is left out of the sum and of the count.
            if (!m_store->codec.decodeUnits(r->packed, f.slot, v))
                continue;
        } else {
            const QVariant value = displayedValue(r, field);
            if (!value.isValid() || value.isNull())
                continue;
            v = decimal ? value.value<Decimal>().units() : value.toLongLong();
        }
        // The outputs are assigned after the loop, so an overflow half way does not hand out a
        // partial sum.
        if (__builtin_add_overflow(s, v, &s))
            return false;
        ++n;
    }
    sum = s;
    count = n;
    return true;
}

// --- Notifications -------------------------------------------------------------------------------

void ClientDataSet::disableControls() { ++m_disableCount; }

void ClientDataSet::enableControls()
{
    // A call without a matching disableControls() is ignored, so the count cannot become negative.
    if (m_disableCount == 0)
        return;
    // Calls nest, and only the outermost one reports. However many changes there were, listeners
    // get one reset and the current position.
    if (--m_disableCount == 0 && m_dirty) {
        m_dirty = false;
        emit aboutToReset();
        emit resetDone();
        emit currentChanged(m_pos);
    }
}

// True when a change may be signalled now. While controls are disabled the change only marks
// the set dirty, and enableControls() later sends one reset for all of them.
bool ClientDataSet::signalNow()
{
    if (m_disableCount == 0)
        return true;
    m_dirty = true;
    return false;
}

void ClientDataSet::notifyAboutReset()
{
    // Raised even while signals are held back, as lookup() relies on the version and not on the
    // signals.
    ++m_version;
    if (signalNow())
        emit aboutToReset();
}
void ClientDataSet::notifyResetDone()
{
    // Does not go through signalNow(): the "about to" call before it has already marked the set
    // dirty.
    if (m_disableCount == 0)
        emit resetDone();
}
void ClientDataSet::notifyAboutInsert(int first, int last)
{
    // The first half of a pair: it comes before m_view changes and notifyInserted() after it, so
    // that listeners know the rows to come while the old count still holds.
    ++m_version;
    if (signalNow())
        emit aboutToInsertRows(first, last);
}
void ClientDataSet::notifyInserted(int first, int last)
{
    if (m_disableCount == 0)
        emit rowsInserted(first, last);
}
void ClientDataSet::notifyAboutRemove(int first, int last)
{
    ++m_version;
    if (signalNow())
        emit aboutToRemoveRows(first, last);
}
void ClientDataSet::notifyRemoved(int first, int last)
{
    if (m_disableCount == 0)
        emit rowsRemoved(first, last);
}
void ClientDataSet::notifyRowChanged(int row)
{
    // Counted before the row is checked, so the lookup index is renewed even when no row is
    // current.
    ++m_version;
    if (row < 0)
        return;
    if (signalNow())
        emit rowChanged(row);
}
void ClientDataSet::notifyCurrent()
{
    // Moving the cursor alters no value, so the version stays and the lookup index survives.
    if (signalNow())
        emit currentChanged(m_pos);
}

// --- Files ------------------------------------------------------------------------------------------

QByteArray ClientDataSet::saveToBytes(FileFormat format) const
{
    // Saves what is in memory: the records in their own order with their change state, whether or
    // not the filter shows them. Rows not yet fetched are not included.
    requireActive("save");
    packetfile::StoredPacket p;
    p.fields.resize(m_dataCount);
    for (const FieldInfo& f : m_fields) {
        if (f.kind == FieldKind::Data)
            p.fields[f.slot] = f.def;
    }
    p.rows.reserve(qsizetype(m_records.size()));
    for (const Record* r : m_records) {
        if (r->pending)
            continue;
        packetfile::StoredRow row;
        row.state = r->state;
        // A deleted row is stored with its fetched values. Once loaded it has no original, and
        // then its values have to be the fetched ones for the delta and for taking the deletion
        // back.
        if (r->state == RowState::Deleted && r->original())
            row.values = *r->original();
        else
            row.values = dataRow(r);
        // Both sets of values are kept, so the change can still be sent or undone after loading.
        if (r->state == RowState::Modified)
            row.original = *r->original();
        p.rows.append(std::move(row));
    }
    return format == FileFormat::Xml ? packetfile::writeXml(p) : packetfile::writeBinary(p);
}

void ClientDataSet::saveToFile(const QString& path, FileFormat format) const
{
    const QByteArray bytes = saveToBytes(format);
    // QSaveFile writes to a temporary file and replaces the target at commit(), so a failed write
    // leaves the earlier file as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw DataSetError(DataSetError::Kind::File,
                           QStringLiteral("Cannot write %1: %2").arg(path, f.errorString()));
}

void ClientDataSet::loadFromBytes(const QByteArray& bytes)
{
    // Reading and building come before anything is given up: damaged content throws here and the
    // open dataset keeps its rows.
    const packetfile::StoredPacket p = packetfile::read(bytes);
    Loaded l = buildLoaded(p.fields);
    l.records.reserve(size_t(p.rows.size()));
    for (const packetfile::StoredRow& row : p.rows) {
        Record* r = nullptr;
        if (row.state == RowState::Modified) {
            // Kept as a Row: its values are not the fetched ones.
            r = l.store->make();
            r->own = std::make_unique<Record::Own>();
            r->own->values = row.values;
            // The file holds data slots only; the internal-calc slots are added as nulls.
            r->own->values.resize(l.slotCount);
            r->own->original = std::make_unique<Row>(row.original);
        } else {
            // Deleted and inserted rows can be packed too, as their state is kept beside the
            // values.
            r = makeRecord(*l.store, Row(row.values), l.slotCount);
        }
        r->state = row.state;
        l.records.push_back(r);
    }
    // A half-made edit is dropped, not posted, since its dataset is about to be replaced.
    if (isActive() && m_state != State::Browse)
        cancel();
    // The loaded rows have no server cursor; the old one is closed once they are in place.
    const qint64 oldCursor = m_serverCursor;
    m_serverCursor = 0;
    installPacket(std::move(l));
    if (oldCursor != 0 && m_connection)
        m_connection->closeCursor(oldCursor);
}

void ClientDataSet::loadFromFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw DataSetError(DataSetError::Kind::File, QStringLiteral("Cannot open %1: %2").arg(path, f.errorString()));
    loadFromBytes(f.readAll());
}

} // namespace aq
