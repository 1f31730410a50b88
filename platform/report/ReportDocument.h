#pragma once
// The print template: page setup and a list of bands, each holding its
// objects. Positions and sizes are millimetres; an object's rectangle is
// relative to its band (x from the left margin, y from the band's top).
//
// Bands and what they print:
//   ReportTitle    once, at the top of the first page
//   PageHeader     at the top of every page (below the title on page one)
//   GroupHeader    when its condition's value changes between rows of the
//                  master data band; GroupHeaders before the MasterData band
//                  nest outer to inner
//   MasterData     once per row of its dataset (RMDBDataSet1 by default;
//                  once in all when it names no dataset)
//   DetailData     once per row of its dataset (RMDBDataSet2 by default)
//                  after each master row
//   GroupFooter    when its group ends; footers after the data band pair
//                  with the headers inner to outer
//   PageFooter     at the bottom of every page
//   ReportSummary  once, after the last row
//
// Texts hold expressions in square brackets: "客户:[RMDBDataSet1.CustName]",
// "[SUM(RMDBDataSet1.Amount)]", "第[PAGE#]页 共[TOTALPAGES]页" (Expression.h).
//
// The file format is ours: UTF-8 JSON whose top object carries
// "format": "aquabill-report" and "version". A body written by any earlier
// version loads in this one (fromBytes upgrades it); a body of a newer
// version, or anything else, is refused with a clear error.

#include <QColor>
#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace aq::report {

enum class BandKind { ReportTitle, PageHeader, MasterData, DetailData, GroupHeader, GroupFooter, PageFooter, ReportSummary };

enum class ObjectKind {
    Text,     ///< memo text with expressions
    Line,     ///< from the rectangle's top-left to its bottom-right (height 0: horizontal)
    Rect,     ///< a frame with an optional fill
    Picture,  ///< an embedded picture, or the picture in a field named by the text
    Barcode,  ///< the text's value as a bar code (libzint symbology)
    CheckBox, ///< a box, ticked when the text's value is true
    Diagonal, ///< a cell crossed by a diagonal line (table corner headings)
    Money,    ///< the text's value in Chinese capital money numerals
    RichText, ///< HTML with expressions, laid out by Qt's text engine
};

/// The default font of templates: a CJK font, embedded in exported PDFs.
QString defaultFontFamily();

struct FontSpec {
    QString family = defaultFontFamily();
    double size = 10; ///< points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

struct FrameSpec {
    bool left = false, top = false, right = false, bottom = false;
    double width = 0.2; ///< mm
    QColor color = Qt::black;
    bool any() const { return left || top || right || bottom; }
    static FrameSpec all()
    {
        FrameSpec f;
        f.left = f.top = f.right = f.bottom = true;
        return f;
    }
    friend bool operator==(const FrameSpec&, const FrameSpec&) = default;
};

/// How an object looks; shared by the template's objects and the prepared pages.
struct ObjectStyle {
    FontSpec font;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    bool wordWrap = true;
    FrameSpec frame;
    QColor textColor = Qt::black;
    QColor fill = Qt::transparent;
    double lineWidth = 0.2; ///< mm, for lines, rectangles, diagonals and check boxes
    QColor lineColor = Qt::black;
    friend bool operator==(const ObjectStyle&, const ObjectStyle&) = default;
};

struct ReportObject {
    ObjectKind kind = ObjectKind::Text;
    QString name;
    QRectF rect;            ///< mm, relative to the band
    QString text;           ///< memo, bar code data, check box or money expression, picture field
    QString format;         ///< display format of the values: "0.00", "#,##0.00", "yyyy-mm-dd", "是;否"
    bool stretch = false;   ///< grows with its text; the band grows with it
    ObjectStyle style;
    QByteArray picture;     ///< Picture: the embedded image (PNG)
    bool keepAspect = true; ///< Picture, Barcode
    int barcodeType = 20;   ///< libzint symbology (20 Code 128, 58 QR Code, 13 EAN)
    bool showText = true;   ///< Barcode: the human-readable line
    bool diagonalUp = false;///< Diagonal: bottom-left to top-right instead of top-left to bottom-right
    friend bool operator==(const ReportObject&, const ReportObject&) = default;
};

struct Band {
    BandKind kind = BandKind::MasterData;
    QString name;
    double height = 8;             ///< mm
    QString dataSet;               ///< MasterData, DetailData: the dataset's name
    QString condition;             ///< GroupHeader: the expression whose change starts a group
    bool keepTogether = false;     ///< GroupHeader: the whole group on one page when it fits;
                                   ///< MasterData: the row with its detail rows
    bool startNewPage = false;     ///< GroupHeader: each group on a new page
    bool repeatOnEveryPage = false;///< GroupHeader: printed again at the top of a page the group runs on to
    bool printOnFirstPage = true;  ///< PageHeader, PageFooter
    bool printOnLastPage = true;   ///< PageHeader, PageFooter
    QList<ReportObject> objects;
    friend bool operator==(const Band&, const Band&) = default;
};

struct PageSetup {
    double width = 210;  ///< mm, of the paper held upright
    double height = 297;
    bool landscape = false;
    QMarginsF margins{10, 10, 10, 10}; ///< mm
    /// The page as printed (landscape swaps width and height).
    QSizeF size() const { return landscape ? QSizeF(height, width) : QSizeF(width, height); }
    /// The area inside the margins, in page coordinates.
    QRectF printable() const;
    friend bool operator==(const PageSetup&, const PageSetup&) = default;
};

class ReportDocument {
public:
    static constexpr int kFormatVersion = 1;

    PageSetup page;
    QList<Band> bands;

    bool isEmpty() const { return bands.isEmpty(); }

    /** Reads a template body.
     *  @throw ReportError (Format) for an empty, damaged, foreign or newer body;
     *         the message says which. */
    static ReportDocument fromBytes(const QByteArray& bytes);
    QByteArray toBytes() const;

    /// The band of that name, or -1.
    int bandIndex(const QString& name) const;
    /// Index of the first band of a kind, or -1.
    int firstBand(BandKind kind) const;
    /// A name no band uses yet ("MasterData1", "MasterData2", ...).
    QString uniqueBandName(BandKind kind) const;
    /// A name no object of any band uses yet ("Memo1", "Line2", ...).
    QString uniqueObjectName(ObjectKind kind) const;
    /// Where a new band of the kind goes so the order of the list keeps its meaning.
    int insertPosition(BandKind kind) const;

    static QString kindKey(BandKind kind);
    static QString kindKey(ObjectKind kind);
    /// The operator's name of a band or object kind (the designer's menus).
    static QString caption(BandKind kind);
    static QString caption(ObjectKind kind);

    friend bool operator==(const ReportDocument&, const ReportDocument&) = default;
};

} // namespace aq::report
