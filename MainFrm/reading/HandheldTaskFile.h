#pragma once
// The handheld task file: one dBASE table of reading tasks that the
// download writes (copied from a template holding the empty table, filled
// by column name) and the upload reads back once the handheld has filled
// it. Text columns are GBK, cut to their width on a whole character;
// numbers are written as exact decimal text. Reading a file checks its
// header against its size and its columns against the task layout, so a
// damaged or foreign table is refused with a reason before anything is
// used.

#include "platform/common/Decimal.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

namespace aq::handheld {

/// One reading task: a reading row as RE_DatasDwon answers it.
struct Task {
    qint64 recNo = 0;
    QString meterNo, custId, fullName, address, phone, wrName, caliberCode;
    Decimal avgTon, lastTon, addTon, wrPrice, prPrice, arPrice1, maxTon, minusLastTon, minusThisTon;
    QDate lastDate, thisDate;
    bool isBig = false;
    QString productNo, recordNo;
};

/// A column of the task table: name, dBASE type ('C' or 'N'), width, decimals.
struct Column {
    const char* name;
    char type;
    int width;
    int decimals;
};
/// The thirty columns in the order of our templates.
const std::vector<Column>& taskColumns();

/// `luseqty`: the comparison quantity as a whole number, halves to even.
qint64 comparisonQuantity(const Decimal& avgTon);

/// Writes the empty task table (our template) to @p path; an error text or empty.
QString createTemplate(const QString& path);

/// The template the download copies for a maker setting ([HT] mType): 0
/// Beltmoor <AppPath>HT/recordda.dbf, else Norvale <AppPath>Q6/recordda.dbf.
QString templatePath(const QString& appPath, int maker);
/** Puts the program's task-file templates into the program folder where
 *  they are missing (both makers' folders), so that a new installation
 *  downloads at once; a template that is there is the utility's and stays.
 *  @return an error text, empty when both are there */
QString installTemplates(const QString& appPath);

/// Copies @p templatePath to @p target (replacing it) and appends one record
/// per task; @p progress gets (row, count) after each. An error text or empty.
QString writeTaskFile(const QString& templatePath, const QString& target, const QList<Task>& tasks,
                      const std::function<void(int, int)>& progress = {});

/// One row of a filled task file, texts as they stand (trimmed).
struct Reading {
    QString recordedOn, meterId, custCode, custName, custAddr, custTel, custKind, meterCalib;
    QString states, lastQty, currQty, addQty, waterPrice, pollPrice, qty, flag, lastDate, thisDate, irecNo,
        mLast, mThis;
};

/// The rows of a task file (deleted records left out), or the reason the
/// file is not one: a table that does not hold together, or lacks a column.
struct ReadResult {
    QList<Reading> rows;
    QString error;
    bool ok() const { return error.isEmpty(); }
};
ReadResult readTaskFile(const QString& path);

/// The rows as RE_DatasUpload takes them: one line per row, values by tab.
QString uploadText(const QList<Reading>& rows);

/// A name built from display text fit for a file name: separators, control
/// characters and the characters other systems refuse become "_".
QString safeFileName(const QString& text);

} // namespace aq::handheld
