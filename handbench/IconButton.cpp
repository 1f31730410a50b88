/*
 * Draws and runs a push button with up to two icons, a caption, six colours and an optional check
 * state or popup menu. The setters store a value, mostly request a repaint, and return Ok or an
 * error code; paintEvent() then derives the look from the hover, pressed, focus and checked state.
 * Mouse moves set the hover flag on flat buttons, and leaving, losing focus, disabling or
 * deactivating the window clears it. onClicked() toggles the check state or shows the menu, whose
 * choice goes out later as menuCommand.
 */
#include "handbench/IconButton.h"

#include "handbench/Icons.h"

#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

namespace hb {

CIconButton::CIconButton(QWidget* parent) : QPushButton(parent)
{
    // The dialog's Enter key belongs to its edits, not to the first button.
    setAutoDefault(false);
    // Moves must arrive with no button held, or mouseMoveEvent() could not notice the pointer
    // hovering.
    setMouseTracking(true);
    SetDefaultColors(false);
    // Connected first, so slots added later to clicked already see the toggled check state.
    connect(this, &QAbstractButton::clicked, this, &CIconButton::onClicked);
}

CIconButton::~CIconButton()
{
    delete m_menu;
}

int CIconButton::SetIcons(int icon1, int icon2)
{
    const QPixmap first = icon1 ? toolIcon(icon1) : QPixmap();
    QPixmap second;
    if (icon2 == kGreyCopy)
        second = greyCopy(first);
    else if (icon2)
        second = toolIcon(icon2);
    // An identifier of 0 means no icon. If a requested one cannot be read, both icons are cleared,
    // so a failed call does not leave the old pair showing.
    if ((icon1 && first.isNull()) || (icon2 > 0 && second.isNull())) {
        SetIconHandles({}, {});
        return ImageNotRead;
    }
    return SetIconHandles(first, second);
}

int CIconButton::SetIconHandles(const QPixmap& icon1, const QPixmap& icon2)
{
    m_icon1 = icon1;
    m_icon2 = icon2;
    update();
    return Ok;
}

int CIconButton::SetFlat(bool flat)
{
    m_flat = flat;
    update();
    return Ok;
}

int CIconButton::SetAlignment(int alignment)
{
    // 0 puts the icon left of the caption, 1 above it, 2 right of it; 3 puts it in the top left
    // corner and leaves the caption the whole area.
    if (alignment < 0 || alignment > 3)
        return BadAlignment;
    m_alignment = alignment;
    update();
    return Ok;
}

int CIconButton::SetPressedStyle(int style)
{
    // The style is the shift of the pressed content: 0 moves it one pixel right and down, 1 two
    // pixels straight down.
    if (style == 0) {
        m_pressedX = 1;
        m_pressedY = 1;
    } else if (style == 1) {
        m_pressedX = 0;
        m_pressedY = 2;
    } else {
        return BadPressedStyle;
    }
    update();
    return Ok;
}

int CIconButton::SetChecked(bool checked)
{
    if (m_checkBox) {
        m_checked = checked;
        update();
    }
    return Ok;
}

int CIconButton::SetColor(int index, quint32 colorRef, bool repaint)
{
    if (index < 0 || index > 5)
        return BadColorIndex;
    m_colors[index] = fromColorRef(colorRef);
    if (repaint)
        update();
    return Ok;
}

int CIconButton::GetColor(int index, quint32* colorRef) const
{
    if (index < 0 || index > 5 || !colorRef)
        return BadColorIndex;
    *colorRef = toColorRef(m_colors[index]);
    return Ok;
}

int CIconButton::SetDefaultColors(bool repaint)
{
    const QPalette p = QApplication::palette(this);
    m_colors[BackOver] = m_colors[BackNormal] = m_colors[BackFocus] = p.color(QPalette::Button);
    m_colors[TextOver] = m_colors[TextNormal] = m_colors[TextFocus] = p.color(QPalette::ButtonText);
    if (repaint)
        update();
    return Ok;
}

// Adds one amount to red, green and blue. The amount shrinks until no channel leaves 0 to 255,
// which keeps the differences between channels: (250, 100, 20) with shade 10 is limited to 5 and
// becomes (255, 105, 25).
int CIconButton::ShadeColor(int index, int shade, bool repaint)
{
    if (index < 0 || index > 5)
        return BadColorIndex;
    if (shade < -255 || shade > 255)
        return OutOfRange;
    const QColor c = m_colors[index];
    const int channels[3] = {c.red(), c.green(), c.blue()};
    int amount = shade;
    for (int v : channels) {
        if (v + amount > 255)
            amount = 255 - v;
        if (v + amount < 0)
            amount = -v;
    }
    m_colors[index] = QColor(channels[0] + amount, channels[1] + amount, channels[2] + amount);
    if (repaint)
        update();
    return Ok;
}

int CIconButton::SetDrawBorder(bool on)
{
    m_drawBorder = on;
    update();
    return Ok;
}

int CIconButton::SetDrawFlatFocus(bool on)
{
    m_drawFlatFocus = on;
    update();
    return Ok;
}

int CIconButton::SetAlwaysTrack(bool on)
{
    m_alwaysTrack = on;
    return Ok;
}

int CIconButton::SetTooltipText(const QString& text, bool activate)
{
    setToolTip(activate ? text : QString());
    return Ok;
}

int CIconButton::SetMenu(QMenu* menu, QObject* owner)
{
    // The button owns its menu: a different one deletes the old, while passing the same pointer
    // again keeps it.
    if (m_menu != menu)
        delete m_menu;
    m_menu = menu;
    m_menuOwner = owner;
    return Ok;
}

int CIconButton::SizeToContent()
{
    // Needs the first icon set beforehand; without one the size and margins stay as they are.
    if (!m_icon1.isNull()) {
        m_marginX = 0;
        m_marginY = 0;
        setFixedSize(m_icon1.deviceIndependentSize().toSize());
    }
    return Ok;
}

QPixmap CIconButton::greyCopy(const QPixmap& icon)
{
    if (icon.isNull())
        return {};
    QImage image = icon.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            if ((p & 0x00FFFFFF) == 0)
                continue;  // black stays black
            // The weights add up to 1, so grey stays within 0 to 255; pure red (255, 0, 0) gives
            // 76. Alpha is kept.
            const int grey = int(0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p));
            line[x] = qRgba(grey, grey, grey, qAlpha(p));
        }
    }
    QPixmap out = QPixmap::fromImage(image);
    out.setDevicePixelRatio(icon.devicePixelRatio());
    return out;
}

bool CIconButton::pressedLook() const
{
    if (m_checkBox)
        return isDown() || m_checked;
    // isDown() ends with the click, so m_menuShowing keeps the button sunken while its menu is
    // open.
    return isDown() || m_menuShowing;
}

QPixmap CIconButton::currentIcon() const
{
    // The first icon is the lit one and the second the resting one. Hovering lights a plain button
    // but not a check box, whose icon follows the press and the check state.
    const bool lit = m_checkBox ? (isDown() || m_checked) : (m_mouseOver || pressedLook());
    if (lit || m_icon2.isNull())
        return m_icon1;
    return m_icon2;
}

QColor CIconButton::currentBackground() const
{
    // Hover and pressed win over focus.
    if (m_mouseOver || pressedLook())
        return m_colors[BackOver];
    if (hasFocus())
        return m_colors[BackFocus];
    return m_colors[BackNormal];
}

void CIconButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QRect r = rect();
    const bool pressed = pressedLook();
    const bool focused = hasFocus();
    const QPalette pal = palette();
    if (!m_flat && (focused || isDefault())) {
        p.setPen(Qt::black);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        // The outline takes one pixel on each side, so the background, border and content laid out
        // in r stay inside it.
        r.adjust(1, 1, -1, -1);
    }
    p.fillRect(r, currentBackground());

    // Border: sunken while pressed, raised while flat and hovered (or always when not flat).
    auto frame = [&](const QColor& topLeft, const QColor& bottomRight) {
        p.setPen(topLeft);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(bottomRight);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    };
    if (pressed) {
        if (!m_flat) {
            p.setPen(pal.color(QPalette::Dark));
            p.drawRect(r.adjusted(0, 0, -1, -1));
        } else if (m_drawBorder) {
            frame(pal.color(QPalette::Dark), pal.color(QPalette::Light));
        }
    } else if (!m_flat || (m_mouseOver && m_drawBorder)) {
        frame(pal.color(QPalette::Light), pal.color(QPalette::Dark));
    }

    // Icon and caption areas by the alignment.
    const QString caption = text();
    const bool hasCaption = !caption.isEmpty();
    const QPixmap icon = currentIcon();
    QRect captionRect = r;
    const QSize is = icon.isNull() ? QSize() : icon.deviceIndependentSize().toSize();
    if (!icon.isNull()) {
        QRect ir(QPoint(), is);
        switch (m_alignment) {
        case 0:
            if (hasCaption) {
                ir.moveTo(r.left() + m_marginX, r.center().y() - is.height() / 2);
                captionRect.setLeft(ir.right() + 1 + m_marginX);
            } else {
                ir.moveCenter(r.center());
            }
            break;
        case 1:
            if (hasCaption) {
                ir.moveTo(r.center().x() - is.width() / 2, r.top() + m_marginY);
                captionRect.setTop(ir.bottom() + 1 + m_marginY);
            } else {
                ir.moveCenter(r.center());
            }
            break;
        case 2:
            if (hasCaption) {
                // QRect::right() is the last pixel inside, hence the + 1: for r from 0 to 99,
                // margin 4 and a 16-pixel icon, the icon covers 80 to 95 and the caption ends at
                // 75.
                ir.moveTo(r.right() - m_marginX - is.width() + 1, r.center().y() - is.height() / 2);
                captionRect.setRight(ir.left() - 1 - m_marginX);
            } else {
                ir.moveCenter(r.center());
            }
            break;
        default:
            ir.moveTo(r.topLeft());
            break;
        }
        // A check box keeps its icon in place when pressed; only its caption shifts.
        if (pressed && !m_checkBox)
            ir.translate(m_pressedX, m_pressedY);
        if (isEnabled()) {
            p.drawPixmap(ir, icon);
        } else {
            const QIcon disabled(icon);
            p.drawPixmap(ir, disabled.pixmap(is, QIcon::Disabled));
        }
    }

    if (hasCaption) {
        if (pressed)
            captionRect.translate(m_pressedX, m_pressedY);
        const int flags = Qt::AlignCenter | Qt::TextWordWrap;
        if (!isEnabled()) {
            // The light copy one pixel off goes first, so the dark text lies over it and looks
            // engraved.
            p.setPen(pal.color(QPalette::Light));
            p.drawText(captionRect.translated(1, 1), flags, caption);
            p.setPen(pal.color(QPalette::Dark));
            p.drawText(captionRect, flags, caption);
        } else {
            p.setPen(m_mouseOver || pressed ? m_colors[TextOver] : m_colors[TextNormal]);
            p.drawText(captionRect, flags, caption);
        }
    }

    if (focused && (!m_flat || m_drawFlatFocus)) {
        QStyleOptionFocusRect opt;
        opt.initFrom(this);
        opt.rect = rect().adjusted(3, 3, -3, -3);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &opt, &p, this);
    }
}

void CIconButton::mouseMoveEvent(QMouseEvent* event)
{
    QPushButton::mouseMoveEvent(event);
    if (!m_flat)
        return;
    const bool inside = rect().contains(event->position().toPoint());
    // Unless always tracking, hover needs an active window in this application. With the left
    // button held inside, neither branch below runs and the hover flag stays as it was.
    const bool active = m_alwaysTrack || QApplication::activeWindow() != nullptr;
    if (inside && active && !(event->buttons() & Qt::LeftButton)) {
        if (!m_mouseOver) {
            m_mouseOver = true;
            update();
        }
    } else if (!inside) {
        clearHover();
    }
}

void CIconButton::clearHover()
{
    if (m_mouseOver) {
        m_mouseOver = false;
        update();
    }
}

void CIconButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    clearHover();
}

void CIconButton::focusOutEvent(QFocusEvent* event)
{
    QPushButton::focusOutEvent(event);
    clearHover();
}

void CIconButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        clearHover();
        if (hasFocus())
            focusNextChild();
    } else if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        clearHover();
    } else if (event->type() == QEvent::PaletteChange) {
        // All six colours are reloaded, so those set by SetColor() or ShadeColor() have to be set
        // again after a palette change.
        SetDefaultColors();
    }
}

void CIconButton::onClicked()
{
    setFocus(Qt::MouseFocusReason);
    if (m_checkBox) {
        m_checked = !m_checked;
        update();
        return;
    }
    if (!m_menu)
        return;
    m_menuShowing = true;
    // repaint() draws the sunken look at once, before the callback and the menu's own event loop
    // run.
    repaint();
    if (m_menuCallback)
        m_menuCallback(m_menu);
    QAction* chosen = m_menu->exec(mapToGlobal(rect().bottomLeft()));
    m_menuShowing = false;
    repaint();
    // A dismissed menu returns null, and an action without data sends nothing.
    if (chosen && chosen->data().isValid()) {
        const int id = chosen->data().toInt();
        // Queued, so menuCommand goes out after this slot has returned; the call is dropped if the
        // button is deleted first.
        QMetaObject::invokeMethod(this, [this, id] { emit menuCommand(id); }, Qt::QueuedConnection);
    }
}

} // namespace hb
