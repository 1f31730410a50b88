#pragma once
// The prepared report: the pages a template made from its data, ready to
// paint, print and export. Every page is kept deflated with zlib as soon as
// it is finished, so a report of thousands of pages stays small in memory;
// page() inflates one page at a time. Pictures are kept once in a pool that
// the pages refer to by number.

#include "platform/report/ReportDocument.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSizeF>

namespace aq::report {

/// One object on a prepared page, positioned in millimetres on the page.
struct PreparedObject {
    ObjectKind kind = ObjectKind::Text; ///< Money is prepared as Text
    QRectF rect;
    QString text;           ///< Text: lines separated by '\n'; RichText: HTML; Barcode: the data
    ObjectStyle style;
    int picture = -1;       ///< Picture: index into the report's picture pool
    bool keepAspect = true;
    int barcodeType = 20;
    bool showText = true;
    bool checked = false;   ///< CheckBox
    bool diagonalUp = false;
    bool clip = false;      ///< the text does not fit its object: painted clipped
    bool hasNumber = false; ///< the text shows one number; exports write the number
    qint64 numberUnits = 0; ///< the number in units of 0.0001
    friend bool operator==(const PreparedObject&, const PreparedObject&) = default;
};

struct PreparedPage {
    QSizeF size; ///< mm
    QList<PreparedObject> objects;
    friend bool operator==(const PreparedPage&, const PreparedPage&) = default;
};

class PreparedReport {
public:
    int pageCount() const { return int(m_pages.size()); }
    QSizeF pageSize(int index) const { return m_sizes.at(index); }
    /** The page, inflated. @throw ReportError (Format) when its bytes are damaged. */
    PreparedPage page(int index) const;
    void appendPage(const PreparedPage& page);

    /// Adds an encoded picture (PNG, JPEG...) once; the number pages refer to it by.
    int addPicture(const QByteArray& encoded);
    /// The decoded picture (null for an unknown number or undecodable bytes).
    QImage picture(int id) const;
    int pictureCount() const { return int(m_pictures.size()); }

    /// The deflated bytes of all pages (what the report keeps in memory).
    qint64 storedBytes() const;

    /// The texts of a page's objects in reading order (top to bottom, left to right).
    QStringList pageTexts(int index) const;

    /// A text known only when all pages are made (the page count): pages
    /// keep the mark, and page() gives the value in its place.
    void setLateText(const QString& mark, const QString& value)
    {
        m_lateMark = mark;
        m_lateValue = value;
    }

private:
    QList<QByteArray> m_pages;
    QList<QSizeF> m_sizes;
    QList<QByteArray> m_pictures;
    QHash<QByteArray, int> m_pictureIndex;
    mutable QHash<int, QImage> m_decoded;
    QString m_lateMark;
    QString m_lateValue;
};

/// zlib deflate of a block, with its length in front (4 bytes, big-endian).
/// The fastest level by default: pages are deflated as they are made.
QByteArray deflateBlock(const QByteArray& data, int level = 1);
/** @throw ReportError (Format) for damaged input. */
QByteArray inflateBlock(const QByteArray& block);

} // namespace aq::report
