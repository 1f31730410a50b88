#pragma once
// Paints prepared pages: the one painting path of the preview, the printer,
// PDF and PNG exports.

#include "platform/report/PreparedReport.h"

class QPainter;
class QTransform;

namespace aq::report {

class PageRenderer {
public:
    explicit PageRenderer(const PreparedReport& report) : m_report(report) {}

    /** Paints a page with its top-left corner at the painter's origin.
     *  @param[in] pxPerMm device pixels (of the painter's current
     *             coordinates) per millimetre
     *  @param[in] paper   also fill the page white (preview and images) */
    void paint(QPainter& painter, const PreparedPage& page, double pxPerMm, bool paper = false) const;

    /// Paints one object in millimetre coordinates (the painter already scaled).
    void paintObject(QPainter& painter, const PreparedObject& object) const;

private:
    /// Draws a text with the painter untransformed; toDevice maps millimetres to its pixels.
    void paintText(QPainter& painter, const PreparedObject& object, const QTransform& toDevice) const;
    /// Everything of an object but its fill, its text and its frame.
    void paintContent(QPainter& painter, const PreparedObject& object) const;

public:
private:
    const PreparedReport& m_report;
};

} // namespace aq::report
