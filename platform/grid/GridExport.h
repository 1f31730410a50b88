#pragma once
// Exports of a grid: every row of its dataset that passes the filter (not
// only the rows on screen, whatever groups are collapsed), in the order the
// grid shows them, with the columns the operator sees, in the order he sees
// them (never the tick column). The first row (line) holds the captions. A
// Boolean shown as a tick box is written "是" or "否" in text, HTML and the
// workbook.
//
// Encodings: every format is UTF-8 (the HTML page and the XML file say so;
// the workbook's texts are Unicode anyway); text files carry no byte-order
// mark. Exports are read by people and by office programs, which read UTF-8.
//
//   Text:  captions and rows as display texts joined by "|", "\n" after each
//          line. A value holding a line break, another control character or
//          a "|" is refused (the export names its row and column), so a row
//          stays one line of the same columns.
//   Excel: an Office Open XML workbook (libxlsxwriter) with one sheet; numbers
//          are numbers (money with its display format when it is a plain
//          number pattern), dates and times are dates, texts are
//          texts, nulls are empty cells.
//   HTML:  one table, captions as <th>, display texts as <td>, numbers right-aligned.
//   Text and HTML are opened by spreadsheet programs too: a text cell that
//   begins with "=", "+", "-" or "@" is written with a leading apostrophe, so
//   that it stays text and is never run as a formula (the workbook writes
//   texts as text cells, which are never formulas).
//   XML:   <GridData><Columns><Column name= caption= type=/>...</Columns>
//          <Rows><Row><Cell name=>plain value</Cell>...</Row>...</Rows></GridData>,
//          values in their plain form (numbers without grouping, dates yyyy-MM-dd).
//
// Files are written whole or not at all (a temporary file renamed into place).

#include <QString>

namespace aq {

class DBGrid;

namespace gridexport {

enum class Format { Text, Excel, Html, Xml };

/** Writes the grid's rows to `path`.
 *  @param[out] errorString why it failed (may be null)
 *  @return false when the file could not be written. */
bool exportGrid(const DBGrid& grid, Format format, const QString& path, QString* errorString = nullptr);

} // namespace gridexport
} // namespace aq
