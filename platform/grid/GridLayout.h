#pragma once
// A grid's layout in a settings file: one section per grid holding the
// display options, colours and fonts, the columns in the order the operator
// sees them with their captions, widths, visibility, fonts, alignments,
// formats, summaries, bands, sorting and grouping, and the bands' captions,
// visibility and alignment.
//
// Columns are found by their name (GridColumn::name, the field name unless
// the window named the column). Reading is forgiving, because a file
// outlives the window version that wrote it: a column the grid no longer has
// is skipped, a column the file does not know keeps its design settings and
// its design place, a key that is missing or unreadable leaves the setting
// as it is.
//
// Section format (keys compare without case):
//   Version=1
//   ShowGroupPanel ShowHeader ShowFooter ShowGrid ShowGroupFooter ShowPreview ShowBands = 0|1
//   TextColor PanelColor BandColor HeaderColor GridLineColor = #aarrggbb
//   BandFont HeaderFont = QFont::toString()
//   ColumnCount=n, Column0..Column<n-1> = column names in visual order
//   <name>.Caption .Width .Visible .Font .FontColor .Align .HeaderAlign .DisplayFormat
//   <name>.FooterKind .FooterField .FooterFormat .GroupKind .GroupFormat
//   <name>.Band .Sort .SortIndex .GroupIndex
//   BandCount=n, Band<i>.Caption .Visible .Align

#include "platform/common/IniFile.h"

#include <QString>

namespace aq {

class DBGrid;

namespace gridlayout {

/** Writes the grid's layout as the section (replacing it whole).
 *  @return false with errorString set when the file cannot be written. */
bool save(const DBGrid& grid, IniFile& file, const QString& section, QString* errorString = nullptr);

/** Reads the section into the grid. A missing file or section changes
 *  nothing and answers false. A sorting the dataset refuses (a pending edit
 *  that cannot be posted) is left out; the rest is applied. */
bool restore(DBGrid& grid, const IniFile& file, const QString& section);

} // namespace gridlayout
} // namespace aq
