/*
 * Moves the template between files and memory, finds data sources by name and sets up a new
 * ReportEngine for each prepare(). File failures leave as ReportError with the path and the
 * system's reason.
 */
#include "platform/report/Report.h"

#include "platform/report/ReportError.h"

#include <QFile>
#include <QSaveFile>

namespace aq::report {

void Report::loadFromFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ReportError(ReportError::Kind::Output, QStringLiteral("无法读取文件 %1：%2").arg(path, f.errorString()));
    loadFromBytes(f.readAll());
}

void Report::saveToFile(const QString& path) const
{
    QSaveFile f(path);
    const QByteArray bytes = saveToBytes();
    // The target is replaced at commit(), so a failed open or short write leaves the old file
    // intact.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw ReportError(ReportError::Kind::Output, QStringLiteral("无法写入文件 %1：%2").arg(path, f.errorString()));
}

DataSource* Report::source(const QString& name)
{
    // The pointer refers into sources and lasts only until that list changes.
    for (DataSource& s : sources)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

std::shared_ptr<PreparedReport> Report::prepare(const std::function<bool(int)>& progress) const
{
    ReportEngine engine(document);
    engine.setSources(sources);
    engine.setValueProvider(onGetValue);
    engine.setProgress(progress);
    return engine.prepare();
}

} // namespace aq::report
