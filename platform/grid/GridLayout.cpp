/*
 * Saves the look of a DBGrid into one section of an ini file and puts it back. save gathers the
 * options, the columns in visual order and the bands as key and value pairs and writes them in a
 * single call. restore reads the section through Section and overlays it on the grid's present
 * settings, so an absent key falls back on the value already there. It sets the columns first,
 * then their visual order, then bands and options. Columns are matched by name, not by index, so a
 * layout outlives added, removed or reordered columns.
 */
#include "platform/grid/GridLayout.h"

#include "platform/grid/DBGrid.h"

#include <QHash>

#include <utility>

namespace aq::gridlayout {

namespace {

constexpr int kVersion = 1;

QString b(bool v) { return v ? QStringLiteral("1") : QStringLiteral("0"); }

// An unset colour is saved as an empty text; a set one carries its alpha, as in "#ff0000ff" for
// opaque blue.
QString colorText(const QColor& c) { return c.isValid() ? c.name(QColor::HexArgb) : QString(); }

QString sortName(ColumnSort s)
{
    switch (s) {
    case ColumnSort::Ascending:
        return QStringLiteral("asc");
    case ColumnSort::Descending:
        return QStringLiteral("desc");
    case ColumnSort::None:
        break;
    }
    return QStringLiteral("none");
}

// Reads back what sortName writes, ignoring case; an empty or unknown word gives the fallback, so
// a missing key keeps the column's sort.
ColumnSort sortFromName(const QString& n, ColumnSort fallback)
{
    if (n.compare(QLatin1String("asc"), Qt::CaseInsensitive) == 0)
        return ColumnSort::Ascending;
    if (n.compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0)
        return ColumnSort::Descending;
    if (n.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        return ColumnSort::None;
    return fallback;
}

/// Reads one section's keys once, so each lookup does not re-check the file.
class Section {
public:
    Section(const IniFile& file, const QString& name)
    {
        // Keys are stored in lower case and the lookups lower theirs too, so "showgrid" in the
        // file answers to "ShowGrid".
        for (const QString& k : file.keys(name))
            m_values.insert(k.toLower(), file.readString(name, k));
    }
    bool has(const QString& key) const { return m_values.contains(key.toLower()); }
    QString text(const QString& key, const QString& def = QString()) const
    {
        auto it = m_values.constFind(key.toLower());
        return it == m_values.constEnd() ? def : *it;
    }
    // Only "1" and "0" count, the two texts b() writes; "true", an empty text or a missing key
    // gives def.
    bool flag(const QString& key, bool def) const
    {
        const QString v = text(key).trimmed();
        if (v == QLatin1String("1"))
            return true;
        if (v == QLatin1String("0"))
            return false;
        return def;
    }
    int number(const QString& key, int def) const
    {
        bool ok = false;
        const int v = text(key).trimmed().toInt(&ok);
        return ok ? v : def;
    }
    QColor color(const QString& key, const QColor& def) const
    {
        const QColor c = QColor::fromString(text(key).trimmed());
        return c.isValid() ? c : def;
    }
    // Returns true only when out was set; an empty or unreadable text leaves out untouched, which
    // lets callers reuse one QFont.
    bool font(const QString& key, QFont& out) const
    {
        const QString v = text(key).trimmed();
        if (v.isEmpty())
            return false;
        QFont f;
        if (!f.fromString(v))
            return false;
        out = f;
        return true;
    }

private:
    QHash<QString, QString> m_values;
};

} // namespace

bool save(const DBGrid& grid, IniFile& file, const QString& section, QString* errorString)
{
    // A list of pairs rather than a map keeps the keys in the order they are put, which is the
    // order handed to writeSection.
    QList<std::pair<QString, QString>> v;
    auto put = [&v](const QString& k, const QString& value) { v.append({k, value}); };
    put(QStringLiteral("Version"), QString::number(kVersion));
    put(QStringLiteral("ShowGroupPanel"), b(grid.showGroupPanel()));
    put(QStringLiteral("ShowHeader"), b(grid.showHeader()));
    put(QStringLiteral("ShowFooter"), b(grid.showFooter()));
    put(QStringLiteral("ShowGrid"), b(grid.showGrid()));
    put(QStringLiteral("ShowGroupFooter"), b(grid.showGroupFooter()));
    put(QStringLiteral("ShowPreview"), b(grid.showPreview()));
    put(QStringLiteral("ShowBands"), b(grid.showBands()));
    put(QStringLiteral("TextColor"), colorText(grid.textColor()));
    put(QStringLiteral("PanelColor"), colorText(grid.panelColor()));
    put(QStringLiteral("BandColor"), colorText(grid.bandColor()));
    put(QStringLiteral("HeaderColor"), colorText(grid.headerColor()));
    put(QStringLiteral("GridLineColor"), colorText(grid.gridLineColor()));
    put(QStringLiteral("BandFont"), grid.bandFont().toString());
    put(QStringLiteral("HeaderFont"), grid.headerFont().toString());

    // Positions are saved as names: with the visual order 2, 0, 1 the key Column0 holds the name
    // of column 2. ColumnCount tells restore how many of these keys to read.
    const QList<int> order = grid.visualOrder();
    put(QStringLiteral("ColumnCount"), QString::number(order.size()));
    for (int i = 0; i < order.size(); ++i)
        put(QStringLiteral("Column%1").arg(i), grid.column(order[i]).name);
    for (int col : order) {
        const GridColumn& c = grid.column(col);
        const QString p = c.name + u'.';
        put(p + QStringLiteral("Caption"), c.caption);
        put(p + QStringLiteral("Width"), QString::number(c.width));
        put(p + QStringLiteral("Visible"), b(c.visible));
        // An empty text records that the column has no font of its own, which restore tells apart
        // from a missing key.
        put(p + QStringLiteral("Font"), c.hasFont ? c.font.toString() : QString());
        put(p + QStringLiteral("FontColor"), colorText(c.fontColor));
        put(p + QStringLiteral("Align"), c.alignment ? alignmentName(c.alignment) : QString());
        put(p + QStringLiteral("HeaderAlign"), alignmentName(c.headerAlignment));
        put(p + QStringLiteral("DisplayFormat"), c.displayFormat);
        put(p + QStringLiteral("FooterKind"), summaryKindName(c.footerKind));
        put(p + QStringLiteral("FooterField"), c.footerField);
        put(p + QStringLiteral("FooterFormat"), c.footerFormat);
        put(p + QStringLiteral("GroupKind"), summaryKindName(c.groupKind));
        put(p + QStringLiteral("GroupFormat"), c.groupFormat);
        put(p + QStringLiteral("Band"), QString::number(c.band));
        put(p + QStringLiteral("Sort"), sortName(c.sort));
        put(p + QStringLiteral("SortIndex"), QString::number(c.sortIndex));
        put(p + QStringLiteral("GroupIndex"), QString::number(c.groupIndex));
    }
    put(QStringLiteral("BandCount"), QString::number(grid.bandCount()));
    for (int i = 0; i < grid.bandCount(); ++i) {
        const GridBand& band = grid.band(i);
        const QString p = QStringLiteral("Band%1.").arg(i);
        put(p + QStringLiteral("Caption"), band.caption);
        put(p + QStringLiteral("Visible"), b(band.visible));
        put(p + QStringLiteral("Align"), alignmentName(band.alignment));
    }
    const bool ok = file.writeSection(section, v);
    if (!ok && errorString)
        *errorString = file.errorString();
    return ok;
}

bool restore(DBGrid& grid, const IniFile& file, const QString& sectionName)
{
    // The one case that gives false; the grid has not been touched yet.
    if (!file.sectionExists(sectionName))
        return false;
    const Section s(file, sectionName);

    // Columns first: the options below may depend on them (bands).
    std::vector<GridColumn> columns;
    // The changes are made on copies, so the grid takes all of them in one setColumns call.
    for (int i = 0; i < grid.columnCount(); ++i)
        columns.push_back(grid.column(i));
    QList<int> fileOrder;
    const int count = std::max(s.number(QStringLiteral("ColumnCount"), 0), 0);
    for (int i = 0; i < count; ++i) {
        const QString name = s.text(QStringLiteral("Column%1").arg(i)).trimmed();
        const int col = name.isEmpty() ? -1 : grid.columnByName(name);
        // A name listed twice counts once, at its first place, since the visual order must hold
        // each column only once.
        if (col < 0 || fileOrder.contains(col))
            continue; // a column this window no longer has
        fileOrder << col;
        GridColumn& c = columns[size_t(col)];
        const QString p = c.name + u'.';
        c.caption = s.text(p + QStringLiteral("Caption"), c.caption);
        // A saved width of 3 becomes 8, and so does one that low already in the grid; hiding a
        // column is left to Visible.
        c.width = std::max(s.number(p + QStringLiteral("Width"), c.width), 8);
        c.visible = s.flag(p + QStringLiteral("Visible"), c.visible);
        // With the key present but empty or unreadable, hasFont turns false; without the key the
        // present font stays.
        if (s.has(p + QStringLiteral("Font"))) {
            QFont f;
            c.hasFont = s.font(p + QStringLiteral("Font"), f);
            if (c.hasFont)
                c.font = f;
        }
        // An empty text gives an invalid QColor, which colorText treats as unset, so a saved lack
        // of colour is restored; Section::color would have kept the present one.
        if (s.has(p + QStringLiteral("FontColor")))
            c.fontColor = QColor::fromString(s.text(p + QStringLiteral("FontColor")).trimmed());
        if (s.has(p + QStringLiteral("Align"))) {
            const QString a = s.text(p + QStringLiteral("Align")).trimmed();
            c.alignment = a.isEmpty() ? Qt::Alignment() : alignmentFromName(a, c.alignment);
        }
        c.headerAlignment = alignmentFromName(s.text(p + QStringLiteral("HeaderAlign")), c.headerAlignment);
        c.displayFormat = s.text(p + QStringLiteral("DisplayFormat"), c.displayFormat);
        // summaryKindFromName takes no fallback, so the key has to be there before it may replace
        // the present kind.
        if (s.has(p + QStringLiteral("FooterKind")))
            c.footerKind = summaryKindFromName(s.text(p + QStringLiteral("FooterKind")).trimmed());
        c.footerField = s.text(p + QStringLiteral("FooterField"), c.footerField);
        c.footerFormat = s.text(p + QStringLiteral("FooterFormat"), c.footerFormat);
        if (s.has(p + QStringLiteral("GroupKind")))
            c.groupKind = summaryKindFromName(s.text(p + QStringLiteral("GroupKind")).trimmed());
        c.groupFormat = s.text(p + QStringLiteral("GroupFormat"), c.groupFormat);
        c.band = std::max(s.number(p + QStringLiteral("Band"), c.band), 0);
        c.sort = sortFromName(s.text(p + QStringLiteral("Sort")).trimmed(), c.sort);
        c.sortIndex = s.number(p + QStringLiteral("SortIndex"), c.sortIndex);
        c.groupIndex = s.number(p + QStringLiteral("GroupIndex"), c.groupIndex);
        // -1 stands for not grouped, and any lower number is brought to it.
        if (c.groupIndex < -1)
            c.groupIndex = -1;
        if (c.sort == ColumnSort::None)
            c.sortIndex = -1;
    }
    // Grouping on a column the grid cannot group by, or on a field that is
    // gone, is dropped rather than failing the window.
    for (size_t i = 0; i < columns.size(); ++i) {
        // Runs over all columns, also those the file does not name, so a grid with grouping off
        // ends up with none grouped.
        if (columns[i].groupIndex >= 0 && (columns[i].disableGrouping || !grid.groupingEnabled()))
            columns[i].groupIndex = -1;
    }
    // A throw from setColumns does not end the restore: visual order, bands and options below are
    // still applied.
    try {
        grid.setColumns(columns);
    } catch (const std::exception&) {
        // The dataset could not be sorted now; the columns keep what they were.
    }

    // Visual order: the file's order for the columns it knows; a column it
    // does not know keeps its design place among them.
    const QList<int> design = grid.visualOrder();
    // Starts from the file's order and inserts each unknown column at its present position. With
    // design 0, 1, 2, 3 and file order 3, 0, 1, column 2 goes in at position 2 and gives 3, 0, 2,
    // 1.
    QList<int> order = fileOrder;
    for (int v = 0; v < design.size(); ++v) {
        if (!fileOrder.contains(design[v]))
            order.insert(std::min<qsizetype>(v, order.size()), design[v]);
    }
    grid.setVisualOrder(order);

    // Bands are matched by number, so only those that both the file and the grid have are touched;
    // a negative count is read as 0.
    const int bands = std::min(std::max(s.number(QStringLiteral("BandCount"), 0), 0), grid.bandCount());
    for (int i = 0; i < bands; ++i) {
        GridBand band = grid.band(i);
        const QString p = QStringLiteral("Band%1.").arg(i);
        band.caption = s.text(p + QStringLiteral("Caption"), band.caption);
        band.visible = s.flag(p + QStringLiteral("Visible"), band.visible);
        band.alignment = alignmentFromName(s.text(p + QStringLiteral("Align")), band.alignment);
        grid.setBand(i, band);
    }

    // The options are read with the grid's own present value as default, so a missing or
    // unreadable key sets one to what it already was.
    grid.setShowGroupPanel(s.flag(QStringLiteral("ShowGroupPanel"), grid.showGroupPanel()));
    grid.setShowHeader(s.flag(QStringLiteral("ShowHeader"), grid.showHeader()));
    grid.setShowFooter(s.flag(QStringLiteral("ShowFooter"), grid.showFooter()));
    grid.setShowGrid(s.flag(QStringLiteral("ShowGrid"), grid.showGrid()));
    grid.setShowGroupFooter(s.flag(QStringLiteral("ShowGroupFooter"), grid.showGroupFooter()));
    grid.setShowPreview(s.flag(QStringLiteral("ShowPreview"), grid.showPreview()));
    grid.setShowBands(s.flag(QStringLiteral("ShowBands"), grid.showBands()));
    grid.setTextColor(s.color(QStringLiteral("TextColor"), grid.textColor()));
    grid.setPanelColor(s.color(QStringLiteral("PanelColor"), grid.panelColor()));
    grid.setBandColor(s.color(QStringLiteral("BandColor"), grid.bandColor()));
    grid.setHeaderColor(s.color(QStringLiteral("HeaderColor"), grid.headerColor()));
    grid.setGridLineColor(s.color(QStringLiteral("GridLineColor"), grid.gridLineColor()));
    QFont f;
    if (s.font(QStringLiteral("BandFont"), f))
        grid.setBandFont(f);
    if (s.font(QStringLiteral("HeaderFont"), f))
        grid.setHeaderFont(f);
    return true;
}

} // namespace aq::gridlayout
