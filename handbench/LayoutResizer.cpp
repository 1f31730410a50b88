/*
 * Recomputes the rectangles of a dialog's controls from a table of rules. SetupLayout has to run
 * first: it records the base rectangle and each control's starting place, and ApplyLayout derives
 * the new edges from those records and the dialog's present size. Rows, starting rectangles,
 * controls and results are parallel lists that share one index. ApplyLayout works in three passes:
 * compute all rows, shrink the overlapping ones, then move the widgets.
 */
#include "handbench/LayoutResizer.h"

#include <QVariant>

namespace hb {

bool EdgeRect::intersects(const EdgeRect& o) const
{
    if (empty() || o.empty())
        return false;
    // The strict comparisons go with the exclusive edges: a rectangle ending at 50 and one
    // starting at 50 only touch and do not intersect.
    return std::max(left, o.left) < std::min(right, o.right) && std::max(top, o.top) < std::min(bottom, o.bottom);
}

int EdgeRect::edge(int code) const
{
    switch (code) {
    case EdgeLeft: return left;
    case EdgeTop: return top;
    case EdgeRight: return right;
    case EdgeBottom: return bottom;
    case EdgeHCentre: return (left + right) / 2;
    case EdgeVCentre: return (top + bottom) / 2;
    default: return 0;
    }
}

int EdgeRect::extent(int code) const
{
    return code == EdgeTop || code == EdgeBottom || code == EdgeVCentre ? bottom - top : right - left;
}

QWidget* controlById(QWidget* dialog, int id)
{
    if (!dialog)
        return nullptr;
    const QList<QWidget*> all = dialog->findChildren<QWidget*>();
    for (QWidget* w : all) {
        // The isValid test matters for id 0, since a widget without the property would otherwise
        // convert to 0 and match.
        const QVariant v = w->property("controlId");
        if (v.isValid() && v.toInt() == id)
            return w;
    }
    return nullptr;
}

bool CLayoutResizer::SetupLayout(QWidget* dialog, std::optional<QRect> base, const QList<LayoutRow>& rows)
{
    m_dialog = dialog;
    m_rows = rows;
    m_setup.clear();
    m_controls.clear();
    // With no results, resultOf answers nullopt until the next ApplyLayout.
    m_results.clear();
    m_base = EdgeRect::of(base ? *base : dialog->rect());
    for (const LayoutRow& row : rows) {
        QWidget* w = controlById(dialog, row.id);
        // A control that is not found still takes a slot, null with an empty rectangle, so that
        // the indexes of the lists stay in step.
        m_controls.append(w);
        m_setup.append(w ? EdgeRect::of(w->geometry()) : EdgeRect{});
    }
    return true;
}

int CLayoutResizer::rowIndex(int id) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).id == id)
            return i;
    return -1;
}

EdgeRect CLayoutResizer::setupRect(int id) const
{
    if (id == 0)
        return m_base;
    const int i = rowIndex(id);
    return i >= 0 ? m_setup.at(i) : EdgeRect{};
}

// While ApplyLayout runs, this holds the current pass only for rows already computed. A reference
// to a later row would read the previous apply's rectangle, or an empty one on the first, which is
// why rows must refer to earlier ones.
EdgeRect CLayoutResizer::newRect(int id) const
{
    if (id == 0)
        return m_dialog ? EdgeRect::of(m_dialog->rect()) : EdgeRect{};
    const int i = rowIndex(id);
    return i >= 0 && i < m_results.size() ? m_results.at(i).rect : EdgeRect{};
}

int CLayoutResizer::edgeFor(const LayoutRule& rule, int e0, int side) const
{
    switch (rule.kind) {
    case KeepDistance: {
        const int refNow = newRect(rule.refId).edge(rule.refEdge);
        const int refThen = setupRect(rule.refId).edge(rule.refEdge);
        // An edge at 80 beside a reference edge at 100 stays 20 before it: when the reference
        // moves to 300, the edge goes to 280.
        return refNow + (e0 - refThen);
    }
    case Proportional: {
        const EdgeRect now = newRect(rule.refId);
        const EdgeRect then = setupRect(rule.refId);
        // The extent along the control's own edge: height for top and bottom, width otherwise.
        const int extentNow = now.extent(side);
        int extentThen = then.extent(side);
        // Keeps the division below from dividing by zero when the reference was empty or not found
        // at setup.
        if (extentThen <= 0)
            extentThen = 1;
        // With a reference at left 0 growing from 200 to 300 wide, an edge at 50 goes to 0 + 300 *
        // 50 / 200 = 75. The product is taken in 64 bits so that it cannot overflow an int.
        return now.edge(rule.refEdge) + int(qint64(extentNow) * (e0 - then.edge(rule.refEdge)) / extentThen);
    }
    default:
        return 0;
    }
}

void CLayoutResizer::ApplyLayout()
{
    if (!m_dialog)
        return;
    if (m_results.size() != m_rows.size())
        m_results = QList<Result>(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i) {
        const LayoutRow& row = m_rows.at(i);
        const EdgeRect s = m_setup.at(i);
        EdgeRect r;
        // Left and top must come before right and bottom, because KeepWidth and KeepHeight add to
        // them. A control set up from 10 to 60 whose left is now 40 gets its right edge at 90.
        const int sides[4] = {EdgeLeft, EdgeTop, EdgeRight, EdgeBottom};
        const int starts[4] = {s.left, s.top, s.right, s.bottom};
        for (int k = 0; k < 4; ++k) {
            const LayoutRule& rule = row.rules[k];
            // Kinds 3 and 4 use the left and top just computed; others follow their reference.
            int v;
            if (rule.kind == KeepWidth)
                v = r.left + (s.right - s.left);
            else if (rule.kind == KeepHeight)
                v = r.top + (s.bottom - s.top);
            else
                v = edgeFor(rule, starts[k], sides[k]);
            switch (k) {
            case 0: r.left = v; break;
            case 1: r.top = v; break;
            case 2: r.right = v; break;
            default: r.bottom = v; break;
            }
        }
        QWidget* w = m_controls.at(i);
        // Stored at once, so that the following rows can refer to this one through newRect.
        Result& res = m_results[i];
        res.id = row.id;
        res.rect = r;
        res.overlaps = false;
        // isVisibleTo disregards whether the dialog itself is shown, so the overlap test also
        // works before it opens.
        res.takesPart = w && w->isVisibleTo(m_dialog) && !w->property("clipSiblings").toBool();
    }
    // A later row that overlaps an earlier one is shrunk to nothing.
    for (int i = 0; i < m_results.size(); ++i) {
        Result& ri = m_results[i];
        // Runs after all rows are computed, so a row that refers to a shrunk one still used its
        // full rectangle. A shrunk row is empty and intersects nothing: if B overlaps A and C
        // overlaps only B, B vanishes and C stays.
        for (int j = 0; j < i && !ri.overlaps; ++j) {
            const Result& rj = m_results.at(j);
            if (ri.takesPart && rj.takesPart && ri.rect.intersects(rj.rect)) {
                ri.overlaps = true;
                ri.rect = EdgeRect{};
            }
        }
    }
    for (int i = 0; i < m_results.size(); ++i) {
        // The pointer is null when no control was found at setup or the widget has since been
        // destroyed.
        if (QWidget* w = m_controls.at(i))
            w->setGeometry(m_results.at(i).rect.toQRect());
    }
}

std::optional<QRect> CLayoutResizer::resultOf(int id) const
{
    const int i = rowIndex(id);
    if (i < 0 || i >= m_results.size())
        return std::nullopt;
    return m_results.at(i).rect.toQRect();
}

bool CLayoutResizer::overlapped(int id) const
{
    const int i = rowIndex(id);
    return i >= 0 && i < m_results.size() && m_results.at(i).overlaps;
}

} // namespace hb
