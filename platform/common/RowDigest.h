#pragma once
// A digest of rows of values, so that two sides can tell that they hold the
// same rows value for value: the log clearing compares what its backup file
// holds with what the database would delete.

#include <QList>
#include <QString>
#include <QVariant>

namespace aq {

/** @return the SHA-256 (hex) of the rows in the order given. Each value is
 *  written in one form, whatever type carries it: null; whole numbers (any
 *  integer type, Booleans as 0/1); texts exactly as they stand (length
 *  first, so no text can pass for two); dates as yyyy-MM-dd; date-times as
 *  yyyy-MM-ddTHH:mm:ss.zzz; anything else as its text. */
QString rowsDigest(const QList<QVariantList>& rows);

} // namespace aq
