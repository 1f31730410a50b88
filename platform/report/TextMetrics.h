#pragma once
// Fonts and text measurement shared by the engine and the painter, so that
// a text breaks into the same lines in the preview, on paper and in a PDF:
// the engine breaks lines once, at a fixed reference resolution with hinting
// off, and stores them; painting only draws the stored lines.

#include "platform/report/ReportDocument.h"

#include <QFont>
#include <QStringList>
#include <memory>

class QColor;
class QPaintDevice;
class QPainter;
class QTextDocument;

namespace aq::report {

/// Space between an object's edge and its text, in mm.
constexpr double kTextPadX = 0.5;
constexpr double kTextPadY = 0.3;

class TextMetrics {
public:
    struct Layout {
        QStringList lines;
        double height = 0; ///< mm, lines only (without padding)
    };

    /// The font of a FontSpec at its point size, hinting off.
    static QFont font(const FontSpec& spec);
    /** The font for drawing without a world transform on a device whose
     *  pixels are `pxPerMm` a millimetre: the FontSpec's point size on paper.
     *  (Fonts are never drawn scaled: a font of a few pixels enlarged by the
     *  painter comes out coarse and heavy.) Kept in a small cache. */
    static QFont fontForScale(const FontSpec& spec, const QPaintDevice* device, double pxPerMm);
    /** Draws text into a rectangle given in the painter's current (scaled,
     *  millimetre) coordinates, mapped to device pixels and drawn with
     *  fontForScale. */
    static void drawText(QPainter& painter, const QRectF& rect, int flags, const QString& text, const FontSpec& spec,
                         const QColor& color);
    /// Device pixels per unit of the painter's current coordinates.
    static double scaleOf(const QPainter& painter);

    /// Breaks text into lines that fit `width` mm (at word boundaries, or
    /// anywhere in a word longer than the width); without wrapping only at '\n'.
    Layout layout(const QString& text, const FontSpec& spec, double width, bool wordWrap);
    /// Height of one line in mm.
    double lineHeight(const FontSpec& spec);
    /// Width of a one-line text in mm.
    double textWidth(const QString& text, const FontSpec& spec);

    /** Rich text laid out for a width in mm. The document's unit is the
     *  point (it is laid out on a 72 dpi device): paint it under a painter
     *  scaled to millimetres with a further scale of 25.4/72. */
    static std::unique_ptr<QTextDocument> richText(const QString& html, const FontSpec& spec, double width);
    /// The laid-out height of such a document in mm.
    static double richTextHeight(const QTextDocument& document);
};

} // namespace aq::report
