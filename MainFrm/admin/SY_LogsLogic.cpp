/*
 * Works out the values behind the log window's find, backup and clearing without touching a widget
 * or the server. The find and the clearing each get a date range as statement parameters. For a
 * clearing, the dataset's rows are condensed into a summary and can be turned into a packet, and a
 * backup file is loaded into a temporary dataset, checked for the log's columns and handed back
 * through that same packet conversion. The functions share no state beyond the constant column
 * list, so they need no order of calls.
 */
#include "MainFrm/admin/SY_LogsLogic.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetError.h"
#include "platform/common/RowDigest.h"

#include <algorithm>

namespace aq::logs {

// The end day is moved on by one so that its whole day falls within the range: 1 to 3 March gives
// 1 March 00:00 and 4 March 00:00.
QVariantMap dateParams(const QDate& start, const QDate& end) {
    return {{QStringLiteral("dateFrom"), start.startOfDay()},
            {QStringLiteral("dateTo"), end.addDays(1).startOfDay()}};
}

Condition findCondition(const QString& desc, const QString& funCode, const QString& user) {
    QList<Condition> parts;
    // Trimming here just decides whether the text counts as empty; the search itself keeps the
    // blanks, unlike the two codes below.
    if (!desc.trimmed().isEmpty())
        parts << Condition::compare(QStringLiteral("slDesc"), CondOp::Contains, desc);
    if (!funCode.trimmed().isEmpty())
        parts << Condition::eq(QStringLiteral("slFunCode"), funCode.trimmed());
    if (!user.trimmed().isEmpty())
        parts << Condition::eq(QStringLiteral("slUserCode"), user.trimmed());
    return Condition::all(parts);
}

// December 2024 gives 2024-12-01 and 2025-01-01, as addMonths carries into the next year.
QVariantMap monthParams(int year, int month) {
    const QDate first(year, month, 1);
    return {{QStringLiteral("dateFrom"), first.startOfDay()},
            {QStringLiteral("dateTo"), first.addMonths(1).startOfDay()}};
}

// March 2024 saved on 2024-04-01 at 09:05:07 gives "20243-20240401090507.log"; year and month are
// ignored when `all` is set.
QString backupFileName(bool all, int year, int month, const QDateTime& when) {
    const QString time = when.toString(QStringLiteral("yyyyMMddhhmmss"));
    if (all)
        return QStringLiteral("LogsAll-") + time + QStringLiteral(".log");
    return QString::number(year) + QString::number(month) + u'-' + time + QStringLiteral(".log");
}

RowsSummary summarize(const ClientDataSet& rows) {
    RowsSummary s;
    const int f = rows.fieldIndex(QStringLiteral("slLogID"));
    // Without an id column the summary stays at zero rows with an empty digest.
    if (f < 0)
        return s;
    // The columns in the order the server reads them for its digest.
    QList<int> columns;
    for (const char* name : kLogColumns)
        columns << rows.fieldIndex(QString::fromLatin1(name));
    QList<std::pair<qint64, QVariantList>> values;
    for (int r = 0; r < rows.recordCount(); ++r) {
        const qint64 id = rows.valueAt(r, f).toLongLong();
        ++s.count;
        s.idSum += id;
        s.maxId = qMax(s.maxId, id);
        QVariantList row;
        // A missing column contributes a null value, so the later values keep their places in the
        // digest.
        for (int c : std::as_const(columns))
            row << (c < 0 ? QVariant() : rows.valueAt(r, c));
        values.append({id, row});
    }
    // The digest depends on row order, so the rows are put in id order however the dataset shows
    // them. Ids 7, 3, 5 give count 3, maxId 7, idSum 15 and a digest over 3, 5, 7.
    std::sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QVariantList> ordered;
    for (const auto& v : std::as_const(values))
        ordered << v.second;
    s.digest = rowsDigest(ordered);
    return s;
}

DataPacket packetOf(const ClientDataSet& rows) {
    DataPacket p;
    // Holds the dataset's index of each packet column, since positions shift once a field that is
    // not a data field is skipped.
    QList<int> data;
    for (int i = 0; i < rows.fieldCount(); ++i) {
        if (rows.fieldInfo(i).kind != FieldKind::Data)
            continue;
        p.fields << rows.fieldInfo(i).def;
        data << i;
    }
    for (int r = 0; r < rows.recordCount(); ++r) {
        Row row;
        for (int i : std::as_const(data))
            row << rows.valueAt(r, i);
        p.rows << row;
    }
    return p;
}

DataPacket readBackup(const QString& path) {
    ClientDataSet file;
    file.loadFromFile(path);
    // Extra columns are accepted; one missing log column rejects the file.
    for (const char* name : kLogColumns)
        if (file.fieldIndex(QString::fromLatin1(name)) < 0)
            throw DataSetError(DataSetError::Kind::File,
                               QStringLiteral("文件 %1 不是系统日志的备份文件").arg(path));
    return packetOf(file);
}

QDate defaultClearMonth(const QDate& loginDate) {
    const QDate d = loginDate.isValid() ? loginDate : QDate::currentDate();
    // The first of the month is built before stepping back: 2025-01-15 gives 2024-12-01.
    return QDate(d.year(), d.month(), 1).addMonths(-1);
}

} // namespace aq::logs
