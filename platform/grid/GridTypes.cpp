/*
 * Translates summary kinds and alignments between their enum values and words, in two
 * vocabularies: Chinese texts for display and lower-case English names for storage. The lookups
 * from words to kinds run the forward functions over the kinds and compare, so a changed word
 * carries through to both directions by itself. Alignments are told apart by their horizontal
 * flags, and a recognised word gives vertical centring as well. Unknown words never fail; they end
 * in a default.
 */
#include "platform/grid/GridTypes.h"

namespace aq {

QString summaryKindText(SummaryKind kind)
{
    switch (kind) {
    case SummaryKind::Sum:
        return QStringLiteral("求和");
    case SummaryKind::Min:
        return QStringLiteral("最小值");
    case SummaryKind::Max:
        return QStringLiteral("最大值");
    case SummaryKind::Count:
        return QStringLiteral("计数");
    case SummaryKind::Avg:
        return QStringLiteral("平均值");
    case SummaryKind::None:
        break;
    }
    return QStringLiteral("无");
}

SummaryKind summaryKindFromText(const QString& text)
{
    // None is left out of the list because its own text and an unknown text end in the same
    // result. The match is exact, so "求和 " with a trailing blank gives None.
    for (SummaryKind k : {SummaryKind::Sum, SummaryKind::Min, SummaryKind::Max, SummaryKind::Count, SummaryKind::Avg}) {
        if (text == summaryKindText(k))
            return k;
    }
    return SummaryKind::None;
}

QString summaryDefaultFormat(SummaryKind kind)
{
    switch (kind) {
    case SummaryKind::Sum:
        return QStringLiteral("0.00");
    case SummaryKind::Min:
        return QStringLiteral("最小值:#0.00");
    case SummaryKind::Max:
        return QStringLiteral("最大值:#0.00");
    case SummaryKind::Count:
        return QStringLiteral("共:#0 条");
    case SummaryKind::Avg:
        return QStringLiteral("平均:#0");
    case SummaryKind::None:
        break;
    }
    return QString();
}

QString summaryKindName(SummaryKind kind)
{
    switch (kind) {
    case SummaryKind::Sum:
        return QStringLiteral("sum");
    case SummaryKind::Min:
        return QStringLiteral("min");
    case SummaryKind::Max:
        return QStringLiteral("max");
    case SummaryKind::Count:
        return QStringLiteral("count");
    case SummaryKind::Avg:
        return QStringLiteral("avg");
    case SummaryKind::None:
        break;
    }
    return QStringLiteral("none");
}

SummaryKind summaryKindFromName(const QString& name)
{
    // Letter case is ignored here, so "SUM" and "sum" both give Sum; "none", an empty name and a
    // misspelt one all reach the return below.
    for (SummaryKind k : {SummaryKind::Sum, SummaryKind::Min, SummaryKind::Max, SummaryKind::Count, SummaryKind::Avg}) {
        if (name.compare(summaryKindName(k), Qt::CaseInsensitive) == 0)
            return k;
    }
    return SummaryKind::None;
}

QString alignmentText(Qt::Alignment a)
{
    // Right is tested before centre, and a value with neither flag, an empty alignment included,
    // reads as left.
    if (a & Qt::AlignRight)
        return QStringLiteral("右对齐");
    if (a & Qt::AlignHCenter)
        return QStringLiteral("居  中");
    return QStringLiteral("左对齐");
}

Qt::Alignment alignmentFromText(const QString& text)
{
    if (text == QStringLiteral("左对齐"))
        return Qt::AlignLeft | Qt::AlignVCenter;
    if (text == QStringLiteral("右对齐"))
        return Qt::AlignRight | Qt::AlignVCenter;
    return Qt::AlignHCenter | Qt::AlignVCenter;
}

QString alignmentName(Qt::Alignment a)
{
    if (a & Qt::AlignRight)
        return QStringLiteral("right");
    if (a & Qt::AlignHCenter)
        return QStringLiteral("center");
    return QStringLiteral("left");
}

Qt::Alignment alignmentFromName(const QString& name, Qt::Alignment fallback)
{
    if (name.compare(QLatin1String("left"), Qt::CaseInsensitive) == 0)
        return Qt::AlignLeft | Qt::AlignVCenter;
    if (name.compare(QLatin1String("right"), Qt::CaseInsensitive) == 0)
        return Qt::AlignRight | Qt::AlignVCenter;
    if (name.compare(QLatin1String("center"), Qt::CaseInsensitive) == 0)
        return Qt::AlignHCenter | Qt::AlignVCenter;
    // The fallback comes back untouched, without the vertical centring that the three known names
    // add.
    return fallback;
}

} // namespace aq
