#pragma once
// The rules of the system log window and its clearing, without widgets: the
// find's date range and bound conditions, the backup file's name, the
// summary of the rows one clearing removes (count, highest id, sum of ids)
// that the server checks before it deletes, and reading a backup back.

#include "platform/common/Condition.h"
#include "platform/common/DataPacket.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariantMap>

namespace aq {

class ClientDataSet;

namespace logs {

/// Date parameters of the find: from the start day's midnight to the
/// midnight after the end day (an end before the start finds nothing).
QVariantMap dateParams(const QDate& start, const QDate& end);
/// The find's conditions: "信息内容" anywhere in slDesc, "功能代码" equal to
/// slFunCode, "操作员" equal to slUserCode; empty texts add nothing. Values
/// are bound as they stand (quotes and wildcards are plain characters).
Condition findCondition(const QString& desc, const QString& funCode, const QString& user);

/// The date range of one month for the clearing's statement.
QVariantMap monthParams(int year, int month);
/// The backup's file name: "<year><month>-<yyyymmddhhmmss>.log" for one
/// month (the month without a leading zero), "LogsAll-<time>.log" for all.
QString backupFileName(bool all, int year, int month, const QDateTime& when);

/// The columns of a log row, in the order the clearing's digest takes them.
inline constexpr const char* kLogColumns[] = {"slLogID",   "slType",     "slDate",   "slUserCode",
                                              "slFunCode", "slSeteName", "slWorkIP", "slDesc"};

/// What identifies the rows of one clearing: their count, highest id, sum of
/// ids and the digest of their values (rowsDigest over kLogColumns, by id),
/// which the server compares with the rows it would delete.
struct RowsSummary {
    qint64 count = 0;
    qint64 maxId = 0;
    qint64 idSum = 0;
    QString digest;
    friend bool operator==(const RowsSummary&, const RowsSummary&) = default;
};
/// Summarises the rows the dataset shows (fields kLogColumns).
RowsSummary summarize(const ClientDataSet& rows);

/// The data fields and rows a dataset shows, as a packet.
DataPacket packetOf(const ClientDataSet& rows);
/** Reads a backup file: its rows when it is a log backup (it has every
 *  column of the log). Throws DataSetError (File) for a damaged, truncated
 *  or foreign file. */
DataPacket readBackup(const QString& path);

/// The default clearing month: the month before the login date.
QDate defaultClearMonth(const QDate& loginDate);

} // namespace logs
} // namespace aq
