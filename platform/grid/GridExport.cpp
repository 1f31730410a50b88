/*
 * Turns the rows of a DBGrid into a text, HTML, XML or xlsx file. exportGrid picks one writer per
 * format; each takes its columns from exportedColumns and walks the rows by dataset row number,
 * with column i of the export standing at index i of its lists. The text, HTML and XML writers
 * build the whole document in memory first and hand it to commit, so a refused value ends the
 * export before a file is opened. The workbook writer calls libxlsxwriter through XlsxApi, fills a
 * .part file by way of Workbook and renames it once closing has succeeded.
 */
#include "platform/grid/GridExport.h"

#include "platform/common/PlainText.h"
#include "platform/dataset/FieldValue.h"
#include "platform/grid/DBGrid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <xlsxwriter.h>

#include <cstdio>
#include <dlfcn.h>

namespace aq::gridexport {

namespace {

struct Columns {
    QList<int> columns;
    QStringList captions;
};

Columns exportedColumns(const DBGrid& grid)
{
    Columns c;
    for (int col : grid.visibleColumns()) {
        // The tick column is how rows are chosen, not data.
        const GridColumn& gc = grid.column(col);
        // Hidden columns and the one bound to the field Selected, in whatever letter case, are
        // left out; the rest keep the order visibleColumns gives.
        if (!gc.visible || gc.fieldName.compare(QLatin1String("Selected"), Qt::CaseInsensitive) == 0)
            continue;
        c.columns << col;
        c.captions << grid.columnCaption(col);
    }
    return c;
}

/// A Boolean the grid shows as a tick box, without a display format of its own.
bool tickBox(const DBGrid& grid, int col)
{
    const GridColumn& c = grid.column(col);
    const ClientDataSet* ds = grid.dataSet();
    // The field index is tested before fieldInfo is asked for it. A display format on either the
    // column or the field makes shownText take the text from cellText instead.
    return ds && c.fieldIndex >= 0 && c.displayFormat.isEmpty()
           && ds->fieldInfo(c.fieldIndex).def.type == FieldType::Boolean
           && ds->fieldInfo(c.fieldIndex).displayFormat.isEmpty();
}

/// A cell as the grid shows it; a tick box as "是" or "否" (empty when null).
QString shownText(const DBGrid& grid, int row, int col)
{
    const GridModel* m = grid.model();
    if (!tickBox(grid, col))
        return m->cellText(row, col);
    // The null test comes first because toBool on a null value gives false, which would turn an
    // unknown answer into "否".
    const QVariant v = m->cellValue(row, col);
    return v.isNull() ? QString() : v.toBool() ? QStringLiteral("是") : QStringLiteral("否");
}

/// Whether the column's cells are texts (not numbers, dates or tick boxes).
bool textColumn(const DBGrid& grid, int col)
{
    // Decides which cells go through asSpreadsheetText: "-5" in a String column becomes "'-5",
    // while in a Decimal column it stays as shown.
    const FieldType t = grid.model()->columnType(col);
    return (t == FieldType::String || t == FieldType::WideString || t == FieldType::Memo) && !tickBox(grid, col);
}

/// A text cell as a spreadsheet must read it: a text beginning with "=",
/// "+", "-", "@" (or a TAB or CR) would be taken for a formula when the file
/// is opened in a spreadsheet program, so it gets a leading apostrophe, which
/// spreadsheets read as "this is text". Number columns keep their minus sign.
QString asSpreadsheetText(const QString& text)
{
    // Only the first character counts: "=A1" becomes "'=A1", while "A=1" comes back unchanged. The
    // emptiness test has to stand first, as text[0] needs at least one character.
    if (!text.isEmpty() && (text[0] == u'=' || text[0] == u'+' || text[0] == u'-' || text[0] == u'@' ||
                            text[0] == u'\t' || text[0] == u'\r'))
        return u'\'' + text;
    return text;
}

/// The row as a message names it: its customer number when the export shows
/// one, else its number.
QString rowName(const DBGrid& grid, const Columns& cols, int row)
{
    // Only exported columns are searched, so a hidden CustID column leads to the row number. Rows
    // count from 0 here and from 1 in the message: row 4 is named "第5行".
    for (int col : cols.columns)
        if (grid.column(col).fieldName.compare(QLatin1String("CustID"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("用户编号[%1]").arg(grid.model()->cellText(row, col).trimmed());
    return QStringLiteral("第%1行").arg(row + 1);
}

// Shared last step of the text, HTML and XML writers. QSaveFile writes to a temporary file and
// replaces the target only in its commit, so a failure to open, write or commit leaves an existing
// file as it was. A write shorter than the data counts as a failure too.
bool commit(QSaveFile& f, const QByteArray& data, QString* error)
{
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit()) {
        if (error)
            *error = f.errorString();
        f.cancelWriting();
        return false;
    }
    return true;
}

bool exportText(const DBGrid& grid, const QString& path, QString* error)
{
    const GridModel* m = grid.model();
    const Columns cols = exportedColumns(grid);
    // Every value is one field of one line: a line break would start another
    // row, a "|" another column. Such a value is refused, naming where it is.
    const auto refused = [&](const QString& text, const QString& where, const QString& caption) {
        // fileFieldProblem gives an empty text for a value that may be written and otherwise the
        // reason, which goes into the message after the place and the caption. The caller stops on
        // true even when error is null.
        const QString why = fileFieldProblem(text, u"|", false);
        if (!why.isEmpty() && error)
            *error = QStringLiteral("%1的[%2]%3,不能导出为文本文件").arg(where, caption, why);
        return !why.isEmpty();
    };
    for (const QString& caption : cols.captions)
        if (refused(caption, QStringLiteral("标题"), caption))
            return false;
    QString out;
    out += cols.captions.join(u'|') + u'\n';
    QStringList cells;
    for (int r = 0; r < m->datasetRowCount(); ++r) {
        cells.clear();
        for (int i = 0; i < cols.columns.size(); ++i) {
            const int col = cols.columns[i];
            const QString text = shownText(grid, r, col);
            // One refused cell ends the whole export; since the file is opened only after the
            // loop, nothing has been written by then.
            if (refused(text, rowName(grid, cols, r), cols.captions[i]))
                return false;
            cells << (textColumn(grid, col) ? asSpreadsheetText(text) : text);
        }
        out += cells.join(u'|') + u'\n';
    }
    QSaveFile f(path);
    return commit(f, out.toUtf8(), error);
}

bool exportHtml(const DBGrid& grid, const QString& path, QString* error)
{
    const GridModel* m = grid.model();
    const Columns cols = exportedColumns(grid);
    QString out;
    // The title is the file name without its last suffix, so "a.b.html" gives "a.b"; it is escaped
    // because a file name may hold "&" or "<".
    out += QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>")
           + QFileInfo(path).completeBaseName().toHtmlEscaped() + QStringLiteral("</title>\n</head>\n<body>\n")
           + QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n<tr>");
    for (const QString& caption : cols.captions)
        out += QStringLiteral("<th>") + caption.toHtmlEscaped() + QStringLiteral("</th>");
    out += QStringLiteral("</tr>\n");
    QList<bool> right;
    for (int col : cols.columns)
        right << bool(m->effectiveAlignment(col) & Qt::AlignRight);
    for (int r = 0; r < m->datasetRowCount(); ++r) {
        out += QStringLiteral("<tr>");
        for (int i = 0; i < cols.columns.size(); ++i) {
            out += right[i] ? QStringLiteral("<td align=\"right\">") : QStringLiteral("<td>");
            // Spreadsheets open HTML tables too, and read "=..." as a formula.
            const QString text = shownText(grid, r, cols.columns[i]);
            // The apostrophe is decided on the raw text and the escaping comes last, so the test
            // sees the characters a spreadsheet will see once it has decoded the HTML.
            out += (textColumn(grid, cols.columns[i]) ? asSpreadsheetText(text) : text).toHtmlEscaped();
            out += QStringLiteral("</td>");
        }
        out += QStringLiteral("</tr>\n");
    }
    out += QStringLiteral("</table>\n</body>\n</html>\n");
    QSaveFile f(path);
    return commit(f, out.toUtf8(), error);
}

QString typeName(FieldType t)
{
    switch (t) {
    case FieldType::String:
    case FieldType::WideString:
        return QStringLiteral("string");
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::AutoInc:
        return QStringLiteral("integer");
    case FieldType::Boolean:
        return QStringLiteral("boolean");
    case FieldType::Float:
        return QStringLiteral("float");
    case FieldType::Decimal:
        return QStringLiteral("decimal");
    case FieldType::Date:
        return QStringLiteral("date");
    case FieldType::Time:
        return QStringLiteral("time");
    case FieldType::DateTime:
        return QStringLiteral("datetime");
    case FieldType::Blob:
        return QStringLiteral("binary");
    case FieldType::Memo:
        return QStringLiteral("memo");
    }
    return QStringLiteral("string");
}

bool exportXml(const DBGrid& grid, const QString& path, QString* error)
{
    const GridModel* m = grid.model();
    const Columns cols = exportedColumns(grid);
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("GridData"));
    w.writeStartElement(QStringLiteral("Columns"));
    QStringList names;
    QList<FieldType> types;
    for (int i = 0; i < cols.columns.size(); ++i) {
        const GridColumn& c = grid.column(cols.columns[i]);
        names << c.fieldName;
        types << m->columnType(cols.columns[i]);
        // An empty element stays open for attributes until the next element is written, so its
        // attributes must follow at once.
        w.writeEmptyElement(QStringLiteral("Column"));
        w.writeAttribute(QStringLiteral("name"), c.fieldName);
        w.writeAttribute(QStringLiteral("caption"), cols.captions[i]);
        w.writeAttribute(QStringLiteral("type"), typeName(types.last()));
    }
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("Rows"));
    for (int r = 0; r < m->datasetRowCount(); ++r) {
        w.writeStartElement(QStringLiteral("Row"));
        for (int i = 0; i < cols.columns.size(); ++i) {
            const QVariant v = m->cellValue(r, cols.columns[i]);
            if (v.isNull()) {
                w.writeEmptyElement(QStringLiteral("Cell"));
                w.writeAttribute(QStringLiteral("name"), names[i]);
                continue;
            }
            // XML would lose a control character without a word: the value
            // is refused, naming where it is.
            const QString text = fieldvalue::toText(types[i], v);
            // A result of 0 or more is the position of an unfit character, which describeCharacter
            // puts into words; a negative one lets the text through.
            if (const qsizetype at = xmlUnfitAt(text); at >= 0) {
                if (error)
                    *error = QStringLiteral("%1的[%2]含有%3,不能导出为XML文件")
                                 .arg(rowName(grid, cols, r), cols.captions[i], describeCharacter(text, at));
                return false;
            }
            w.writeStartElement(QStringLiteral("Cell"));
            w.writeAttribute(QStringLiteral("name"), names[i]);
            w.writeCharacters(text);
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    QSaveFile f(path);
    return commit(f, bytes, error);
}

/// A display format Excel understands as it stands: only digits, '#', ',', '.'.
bool plainNumberFormat(const QString& fmt)
{
    // An empty format has to be turned away here, because the loop would accept it. "#,##0.00"
    // passes; "0.00%" and "0 kg" do not, and of the digits only 0 is allowed.
    if (fmt.isEmpty())
        return false;
    for (QChar ch : fmt) {
        if (ch != u'#' && ch != u'0' && ch != u',' && ch != u'.')
            return false;
    }
    return true;
}

// libxlsxwriter writes its zip container through the system's minizip.
// QuaZip (which the program uses to read workbooks) exports minizip's names
// too, with its own meaning; linked normally, libxlsxwriter's calls would
// land in QuaZip's copy and crash. So the library is loaded with its own
// symbols bound first (RTLD_DEEPBIND), and called through this table.
struct XlsxApi {
    decltype(&workbook_new_opt) newBook = nullptr;
    decltype(&workbook_add_worksheet) addSheet = nullptr;
    decltype(&workbook_add_format) addFormat = nullptr;
    decltype(&workbook_close) close = nullptr;
    decltype(&format_set_bold) setBold = nullptr;
    decltype(&format_set_num_format) setNumFormat = nullptr;
    decltype(&worksheet_set_column) setColumn = nullptr;
    decltype(&worksheet_write_string) writeString = nullptr;
    decltype(&worksheet_write_number) writeNumber = nullptr;
    decltype(&worksheet_write_boolean) writeBoolean = nullptr;
    decltype(&worksheet_write_datetime) writeDatetime = nullptr;
    decltype(&lxw_strerror) strerror = nullptr;
    // Empty means that all the pointers above are bound; the caller has to look at it before using
    // any of them.
    QString loadError;

    static const XlsxApi& get()
    {
        // Loaded on first use, once for the process, and C++ makes this initialisation
        // thread-safe. A failed load is kept as well, so later exports report the same error
        // without trying again.
        static const XlsxApi api = load();
        return api;
    }

private:
    static XlsxApi load()
    {
        XlsxApi a;
        void* lib = nullptr;
        for (const char* name : {AQ_XLSXWRITER_SONAME, AQ_XLSXWRITER_PATH}) {
            // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of an export,
            // and RTLD_LOCAL keeps the library's names from serving libraries loaded later.
            lib = dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
            if (lib)
                break;
        }
        if (!lib) {
            a.loadError = QStringLiteral("cannot load libxlsxwriter: %1").arg(QString::fromLocal8Bit(dlerror()));
            return a;
        }
        bool ok = true;
        auto bind = [&](auto& fn, const char* symbol) {
            // fn is a reference to a member, so the reference is stripped to get the pointer type.
            // ok stays false once one symbol is missing.
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, symbol));
            ok = ok && fn;
        };
        bind(a.newBook, "workbook_new_opt");
        bind(a.addSheet, "workbook_add_worksheet");
        bind(a.addFormat, "workbook_add_format");
        bind(a.close, "workbook_close");
        bind(a.setBold, "format_set_bold");
        bind(a.setNumFormat, "format_set_num_format");
        bind(a.setColumn, "worksheet_set_column");
        bind(a.writeString, "worksheet_write_string");
        bind(a.writeNumber, "worksheet_write_number");
        bind(a.writeBoolean, "worksheet_write_boolean");
        bind(a.writeDatetime, "worksheet_write_datetime");
        bind(a.strerror, "lxw_strerror");
        if (!ok)
            a.loadError = QStringLiteral("libxlsxwriter lacks a function the export needs");
        return a;
    }
};

// Owns one open libxlsxwriter workbook, which workbook_close both writes out and frees. Normal use
// ends with close(), whose result tells whether the file was written; the destructor closes a book
// still open on some other way out. The api passed in must outlive the object.
class Workbook {
public:
    Workbook(const XlsxApi& api, const QByteArray& file) : m_api(api)
    {
        lxw_workbook_options options{};
        // Constant memory mode flushes a row to disk as soon as a later one is begun, so cells
        // must be written row by row from the top; exportExcel does this with the captions in row
        // 0 and the data below.
        options.constant_memory = 1;
        m_book = m_api.newBook(file.constData(), &options);
    }
    ~Workbook()
    {
        if (m_book)
            m_api.close(m_book);
    }
    lxw_workbook* book() const { return m_book; }
    /// Closes and writes the file; the error code of the close.
    lxw_error close()
    {
        lxw_workbook* b = m_book;
        // Cleared before the library call so that the destructor does not close, and so free, the
        // same book twice. A second close() reports an error code.
        m_book = nullptr;
        return b ? m_api.close(b) : LXW_ERROR_CREATING_XLSX_FILE;
    }
    lxw_format* numberFormat(const QString& fmt)
    {
        // One format object per pattern: all Date columns share the "yyyy-mm-dd" one. The formats
        // belong to the workbook and are freed with it, so they must not be used after close().
        auto it = m_formats.constFind(fmt);
        if (it != m_formats.constEnd())
            return *it;
        lxw_format* f = m_api.addFormat(m_book);
        m_api.setNumFormat(f, fmt.toUtf8().constData());
        m_formats.insert(fmt, f);
        return f;
    }

private:
    const XlsxApi& m_api;
    lxw_workbook* m_book = nullptr;
    QHash<QString, lxw_format*> m_formats;
};

bool exportExcel(const DBGrid& grid, const QString& path, QString* error)
{
    const XlsxApi& x = XlsxApi::get();
    if (!x.loadError.isEmpty()) {
        if (error)
            *error = x.loadError;
        return false;
    }
    const GridModel* m = grid.model();
    const Columns cols = exportedColumns(grid);
    // 2 to the power of 20, the most rows an xlsx sheet can hold. The captions take one, so
    // 1048575 data rows still fit and 1048576 are refused.
    constexpr int kMaxRows = 1048576;
    if (m->datasetRowCount() + 1 > kMaxRows) {
        if (error)
            *error = QStringLiteral("too many rows for one worksheet");
        return false;
    }
    // Written beside the target and renamed over it, so a failed export
    // leaves an older file of that name as it was.
    const QString part = path + QStringLiteral(".part");
    QFile::remove(part);
    lxw_error rc = LXW_NO_ERROR;
    {
        Workbook wb(x, QFile::encodeName(part));
        if (!wb.book()) {
            if (error)
                *error = QStringLiteral("cannot create %1").arg(part);
            return false;
        }
        lxw_worksheet* ws = x.addSheet(wb.book(), "Sheet1");
        lxw_format* bold = x.addFormat(wb.book());
        x.setBold(bold);
        QList<FieldType> types;
        QList<lxw_format*> formats;
        for (int i = 0; i < cols.columns.size(); ++i) {
            const int col = cols.columns[i];
            const FieldType t = m->columnType(col);
            types << t;
            // The column's own display format wins over the field's. It matters only for numeric
            // columns, and only when plainNumberFormat accepts it.
            QString fmt = grid.column(col).displayFormat;
            if (fmt.isEmpty() && grid.dataSet() && grid.column(col).fieldIndex >= 0)
                fmt = grid.dataSet()->fieldInfo(grid.column(col).fieldIndex).displayFormat;
            lxw_format* f = nullptr;
            if (t == FieldType::Date)
                f = wb.numberFormat(QStringLiteral("yyyy-mm-dd"));
            else if (t == FieldType::Time)
                f = wb.numberFormat(QStringLiteral("hh:mm:ss"));
            else if (t == FieldType::DateTime)
                f = wb.numberFormat(QStringLiteral("yyyy-mm-dd hh:mm:ss"));
            else if (fieldvalue::isNumeric(t) && plainNumberFormat(fmt))
                f = wb.numberFormat(fmt);
            formats << f;
            // Divides the grid width by 7 to get Excel's character units, with 4 as the least: 70
            // gives 10, while 20 would give about 2.9 and so becomes 4.
            x.setColumn(ws, lxw_col_t(i), lxw_col_t(i), std::max(grid.column(col).width / 7.0, 4.0), nullptr);
            x.writeString(ws, 0, lxw_col_t(i), cols.captions[i].toUtf8().constData(), bold);
        }
        for (int r = 0; r < m->datasetRowCount() && rc == LXW_NO_ERROR; ++r) {
            const lxw_row_t row = lxw_row_t(r + 1);
            for (int i = 0; i < cols.columns.size() && rc == LXW_NO_ERROR; ++i) {
                const lxw_col_t c = lxw_col_t(i);
                const QVariant v = m->cellValue(r, cols.columns[i]);
                if (v.isNull())
                    continue;
                switch (types[i]) {
                case FieldType::SmallInt:
                case FieldType::Integer:
                case FieldType::LargeInt:
                case FieldType::AutoInc:
                    rc = x.writeNumber(ws, row, c, double(v.toLongLong()), formats[i]);
                    break;
                case FieldType::Float:
                    rc = x.writeNumber(ws, row, c, v.toDouble(), formats[i]);
                    break;
                case FieldType::Decimal:
                    rc = x.writeNumber(ws, row, c, v.value<Decimal>().toDouble(), formats[i]);
                    break;
                case FieldType::Boolean:
                    rc = x.writeString(ws, row, c, shownText(grid, r, cols.columns[i]).toUtf8().constData(), nullptr);
                    break;
                case FieldType::Date:
                case FieldType::Time:
                case FieldType::DateTime: {
                    // dt is built for all three types so that the time of day is read in one way;
                    // the fixed day given to a Time is not written.
                    QDateTime dt;
                    if (types[i] == FieldType::Date)
                        dt = QDateTime(v.toDate(), QTime(0, 0));
                    else if (types[i] == FieldType::Time)
                        dt = QDateTime(QDate(1899, 12, 31), v.toTime());
                    else
                        dt = v.toDateTime();
                    lxw_datetime when{};
                    // libxlsxwriter takes year 0 as a time without a date, so 06:00 becomes the
                    // serial 0.25 rather than a day count with a fraction.
                    when.year = types[i] == FieldType::Time ? 0 : dt.date().year();
                    when.month = types[i] == FieldType::Time ? 0 : dt.date().month();
                    when.day = types[i] == FieldType::Time ? 0 : dt.date().day();
                    when.hour = dt.time().hour();
                    when.min = dt.time().minute();
                    when.sec = dt.time().second() + dt.time().msec() / 1000.0;
                    rc = x.writeDatetime(ws, row, c, &when, formats[i]);
                    break;
                }
                default: {
                    // A cell holds at most 32767 characters.
                    QString text = m->cellText(r, cols.columns[i]);
                    if (text.size() > 32767)
                        text.truncate(32767);
                    QByteArray utf8 = text.toUtf8();
                    rc = x.writeString(ws, row, c, utf8.constData(), nullptr);
                    break;
                }
                }
            }
        }
        // Runs even after a failed cell, because closing is what frees the book. The zip file is
        // written here too, so a full disk may show up only now; an earlier error is kept in
        // preference.
        const lxw_error closed = wb.close();
        if (rc == LXW_NO_ERROR)
            rc = closed;
    }
    if (rc != LXW_NO_ERROR) {
        if (error)
            *error = QString::fromUtf8(x.strerror(rc));
        QFile::remove(part);
        return false;
    }
    // rename replaces the target in one step on POSIX, and it can do so because the part file lies
    // in the same directory as the target.
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0) {
        if (error)
            *error = QStringLiteral("cannot write %1").arg(path);
        QFile::remove(part);
        return false;
    }
    return true;
}

} // namespace

bool exportGrid(const DBGrid& grid, Format format, const QString& path, QString* error)
{
    switch (format) {
    case Format::Text:
        return exportText(grid, path, error);
    case Format::Excel:
        return exportExcel(grid, path, error);
    case Format::Html:
        return exportHtml(grid, path, error);
    case Format::Xml:
        return exportXml(grid, path, error);
    }
    return false;
}

} // namespace aq::gridexport
