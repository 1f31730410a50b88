#pragma once
// Footer and group-footer summaries: the six kinds computed over a range of
// a dataset's visible rows, exactly (aq::Decimal for money and measurements,
// 64-bit integers for integer fields), and their footer texts.

#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/GridTypes.h"

namespace aq::gridsummary {

/** The summary of field `field` over the visible rows first..last (0-based,
 *  inclusive) of the dataset.
 *  - Sum: qlonglong for integer fields, aq::Decimal for Decimal and Float
 *    fields (each Float value taken to four places), null for other types;
 *    0 over no values. An overflowing sum is null.
 *  - Avg: aq::Decimal (four places) over the non-null values; null when none.
 *  - Min / Max: the smallest / largest non-null value in the field's own
 *    type (text compares as the dataset sorts it); null when none.
 *  - Count: the number of rows (qlonglong).
 *  - None: null. */
QVariant compute(const ClientDataSet& ds, int field, SummaryKind kind, int first, int last);

/** The footer text of a summary value.
 *  Count and numeric values go through the numeric format ("共:#0 条",
 *  "0.00"); with no format the field's display format applies, and without
 *  either the plain number. Dates, times and text have no numbers to format:
 *  the number pattern of the format ("#0.00" in "最小值:#0.00") is replaced by
 *  the value's display text, so the words around it stay. A null value
 *  gives an empty text. */
QString format(SummaryKind kind, const QString& summaryFormat, FieldType type, const QString& fieldFormat,
               const QVariant& value);

/// Sum and average make sense: small integer, integer, float, decimal (the
/// currency and BCD fields of old), auto-increment.
bool sumAllowed(FieldType type);
/// Minimum and maximum: the types of sumAllowed, dates, times and date-times.
bool minMaxAllowed(FieldType type);

} // namespace aq::gridsummary
