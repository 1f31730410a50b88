#pragma once
// Value rules shared by the dataset, its filter and its files: conversion to
// a field's type, comparison, text and display formats.

#include "platform/dataset/Field.h"

namespace aq::fieldvalue {

/// Converts a value to the storage type of `type` (see DataPacket.h). Text is
/// parsed; a null or, for non-text types, an empty text gives null. Throws
/// DataSetError::InvalidValue naming `label` when the value does not fit.
QVariant coerce(FieldType type, int size, const QVariant& value, const QString& label);

/// Brings a fetched value to its field's storage type in place when it
/// arrived as another type (a decimal as text, say); values of the right
/// type are left alone, so this is cheap on a well-formed packet. Throws as coerce().
void normalize(FieldType type, QVariant& value, const QString& label);

/// Equality of two stored values of one field (null equals only null).
bool equal(const QVariant& a, const QVariant& b);

/// Three-way comparison of two stored values of one field type; null sorts first.
int compare(FieldType type, const QVariant& a, const QVariant& b, bool caseInsensitive = false);

/// The plain text of a stored value (Field::asString).
QString toText(FieldType type, const QVariant& value);

/// Text with a display format applied (see FieldInfo::displayFormat).
QString format(FieldType type, const QString& displayFormat, const QVariant& value);

/// Numeric formats: "0.00", "#,##0.00", "#0", with literal text around them.
QString formatNumber(const QString& displayFormat, const Decimal& value);

bool isText(FieldType type);
bool isInteger(FieldType type);
bool isNumeric(FieldType type);

} // namespace aq::fieldvalue
