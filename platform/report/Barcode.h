#pragma once
// Bar codes through libzint: the symbol is encoded as vector shapes and
// painted into a rectangle, so it stays sharp on paper and in PDFs.

#include "platform/report/ReportDocument.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>

class QPainter;

namespace aq::report {

struct BarcodeSymbol {
    QSizeF size;          ///< in the library's units
    QList<QRectF> bars;   ///< dark rectangles (also the modules of 2D codes)
    struct Text {
        QPointF pos;      ///< baseline point, by the alignment
        double fontSize = 0;
        int align = 0;    ///< 0 centre, 1 left, 2 right
        QString text;
    };
    QList<Text> texts;
    QString error;        ///< non-empty when the data cannot be encoded
};

/** Encodes data in a libzint symbology (BARCODE_CODE128 = 20, QR 58, EAN 13...).
 *  Results are cached, so painting a page again costs nothing. */
BarcodeSymbol encodeBarcode(int symbology, const QString& data, bool showText);

/// The libzint name of a symbology ("Code 128"); empty for an unknown number.
QString barcodeName(int symbology);

/** Paints the symbol into the rectangle (millimetre coordinates), keeping
 *  its proportions when asked; an error is written in red instead. */
void paintBarcode(QPainter& painter, const QRectF& rect, int symbology, const QString& data, bool showText,
                  bool keepAspect, const FontSpec& font, const QColor& color);

} // namespace aq::report
