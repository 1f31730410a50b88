#pragma once
// Field definitions of a client dataset and the small handle through which
// callers read and write the current record's values.

#include "platform/common/DataPacket.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>

namespace aq {

class ClientDataSet;

/// Where a field's value comes from.
enum class FieldKind : quint8 {
    Data,         ///< a column of the data packet; travels in the delta
    InternalCalc, ///< stored per row but never sent to the server (the tick field "Selected")
    Calculated,   ///< computed from the other fields of the row on every read
    Lookup,       ///< looked up in another dataset by key fields of this row
};

/// Read access to one row, for calculated-field callbacks and filters.
class RecordRef {
public:
    RecordRef(const ClientDataSet* ds, const Row* values) : m_ds(ds), m_values(values) {}
    /// A row as the dataset stores it (the dataset's own record type, behind `record`).
    struct Stored {
        const void* record;
    };
    RecordRef(const ClientDataSet* ds, Stored stored) : m_ds(ds), m_record(stored.record) {}
    /// Value of the named field in this row; throws DataSetError for an unknown name.
    QVariant value(const QString& field) const;
    QVariant value(int fieldIndex) const;

private:
    const ClientDataSet* m_ds;
    const Row* m_values = nullptr;
    const void* m_record = nullptr;
};

using CalcFunction = std::function<QVariant(const RecordRef&)>;

struct FieldInfo {
    FieldDef def;               ///< name, type, size, required, not-written-back flag, key flag
    FieldKind kind = FieldKind::Data;
    QString displayLabel;       ///< empty: the field name
    QString displayFormat;      ///< "0.00", "#,##0.00", "共:#0 条", "yyyy-mm-dd"...; empty: plain text
    bool visible = true;
    bool readOnly = false;      ///< refuses writes through Field::setValue
    CalcFunction calc;          ///< Calculated fields
    // Lookup fields: keyFields of this row find lookupKeyFields in lookupDataSet; the
    // value is lookupResultField of the row found. Several fields are separated by ';'.
    QString keyFields;
    QPointer<ClientDataSet> lookupDataSet;
    QString lookupKeyFields;
    QString lookupResultField;

    int slot = -1;              ///< index into the stored row (Data, InternalCalc), else -1

    QString label() const { return displayLabel.isEmpty() ? def.name : displayLabel; }
    bool isStored() const { return kind == FieldKind::Data || kind == FieldKind::InternalCalc; }
};

/// A handle on one field of a dataset. Reads give the current record's value
/// (the edit buffer while the record is being edited); setValue needs the
/// dataset in edit or insert state. Cheap to copy; valid while the dataset's
/// field list is unchanged.
class Field {
public:
    Field(ClientDataSet* ds, int index) : m_ds(ds), m_index(index) {}

    int index() const { return m_index; }
    const FieldInfo& info() const;
    const QString& name() const { return info().def.name; }
    FieldType type() const { return info().def.type; }
    QString displayLabel() const { return info().label(); }

    QVariant value() const;
    /// The value as fetched from the server, before any pending change of
    /// this row (null for a new row); the edit dialogs log old and new values.
    QVariant oldValue() const;
    bool isNull() const;
    /// Text form: numbers plain, Boolean "True"/"False", dates yyyy-MM-dd, null "".
    QString asString() const;
    /// Throws DataSetError when the value is not a whole number.
    int asInteger() const;
    qlonglong asLargeInt() const;
    /// Exact for Decimal and integer fields; Float values are rounded to 4 places.
    Decimal asDecimal() const;
    double asFloat() const;
    bool asBoolean() const;
    QDateTime asDateTime() const;
    QDate asDate() const;
    QTime asTime() const;
    QByteArray asBytes() const;
    /// The value shown to the operator, with the field's display format applied.
    QString displayText() const;

    /// Converts `value` to the field's type (text is parsed) and stores it in
    /// the edit buffer. Throws DataSetError (State, ReadOnly, InvalidValue).
    void setValue(const QVariant& value);
    void clear() { setValue(QVariant()); }

private:
    ClientDataSet* m_ds;
    int m_index;
};

} // namespace aq
