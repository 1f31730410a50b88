#pragma once
// CLayoutResizer: moves and sizes a dialog's controls from a table of
// rules when the dialog changes size. For each control (a row), each of its
// four edges follows an edge of the dialog or of a control of an earlier
// row, at a fixed distance or in proportion; a visible control whose new
// place overlaps an earlier row's is shrunk to nothing (worked out afresh
// on every apply). Controls are found by their control id (the dynamic
// property "controlId"); id 0 is the dialog's client area. A control with
// the property "clipSiblings" set takes no part in the overlap test.

#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <optional>

namespace hb {

/// Edge codes.
enum LayoutEdge { EdgeLeft = 1, EdgeTop = 2, EdgeRight = 3, EdgeBottom = 4, EdgeHCentre = 5, EdgeVCentre = 6 };
/// Rule kinds.
enum LayoutKind { KeepDistance = 1, Proportional = 2, KeepWidth = 3, KeepHeight = 4 };

struct LayoutRule {
    int kind = 0;
    int refId = 0;   ///< 0: the dialog's client area
    int refEdge = 0;
};

/// One row: a control and the rules for its left, top, right and bottom edge.
struct LayoutRow {
    int id = 0;
    LayoutRule rules[4];
};

/// A rectangle with exclusive right and bottom edges (what the rules work on).
struct EdgeRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    static EdgeRect of(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
    QRect toQRect() const { return QRect(left, top, right - left, bottom - top); }
    bool empty() const { return right <= left || bottom <= top; }
    bool intersects(const EdgeRect& o) const;
    int edge(int code) const;
    /// Height for top, bottom and vertical centre; width otherwise.
    int extent(int code) const;
    friend bool operator==(const EdgeRect&, const EdgeRect&) = default;
};

/// The control of @p dialog with control id @p id (its "controlId" property).
QWidget* controlById(QWidget* dialog, int id);

class CLayoutResizer {
public:
    /// Stores the rows and takes the base rectangle (the dialog's client
    /// rectangle when none is given) and each control's current rectangle.
    bool SetupLayout(QWidget* dialog, std::optional<QRect> base, const QList<LayoutRow>& rows);
    /// Computes every row and moves the controls.
    void ApplyLayout();

    /// The rectangle a row got from the last apply (empty when shrunk).
    std::optional<QRect> resultOf(int id) const;
    bool overlapped(int id) const;

private:
    struct Result {
        int id = 0;
        EdgeRect rect;
        bool takesPart = false;
        bool overlaps = false;
    };
    EdgeRect setupRect(int id) const;
    EdgeRect newRect(int id) const;
    int rowIndex(int id) const;
    int edgeFor(const LayoutRule& rule, int e0, int side) const;

    QPointer<QWidget> m_dialog;
    EdgeRect m_base;
    QList<LayoutRow> m_rows;
    QList<EdgeRect> m_setup;
    QList<QPointer<QWidget>> m_controls;
    QList<Result> m_results;
};

} // namespace hb
