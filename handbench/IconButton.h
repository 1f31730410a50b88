#pragma once
// CIconButton: the push button of Handbench's tool bar. It draws itself
// flat with an icon beside its caption, lights up while the mouse is over
// it, keeps six colours for its states and can open a drop-down menu whose
// chosen command goes to its owner, or act as a check box.
//
// Colours are given as the tool has always stored them, 0x00BBGGRR.

#include <QColor>
#include <QPixmap>
#include <QPushButton>

#include <functional>

class QMenu;

namespace hb {

class CIconButton : public QPushButton {
    Q_OBJECT
public:
    /// Results of the setters.
    enum Result { Ok = 0, ImageNotRead = 1, MaskNotMade = 2, BadColorIndex = 3, BadAlignment = 4,
                  OutOfRange = 5, BadPressedStyle = 6 };
    /// Colour slots.
    enum ColorSlot { BackOver = 0, TextOver = 1, BackNormal = 2, TextNormal = 3, BackFocus = 4, TextFocus = 5 };
    /// SetIcons: the second icon is a grey copy of the first.
    static constexpr int kGreyCopy = -2;

    explicit CIconButton(QWidget* parent = nullptr);
    ~CIconButton() override;

    /// Icons by the tool's resource ids (0: none; kGreyCopy for the second).
    /// The first shows while the mouse is over the button or it is pressed,
    /// the second otherwise (the first when there is none).
    int SetIcons(int icon1, int icon2);
    int SetIconHandles(const QPixmap& icon1, const QPixmap& icon2);
    int SetFlat(bool flat);
    int SetAlignment(int alignment);
    int SetPressedStyle(int style);
    /// Check box mode only.
    int SetChecked(bool checked);
    bool IsChecked() const { return m_checkBox && m_checked; }
    /// Check box mode: a click toggles the check state.
    void SetCheckBoxMode(bool on) { m_checkBox = on; }
    bool IsDefaultButton() const { return isDefault(); }
    int SetColor(int index, quint32 colorRef, bool repaint = true);
    int GetColor(int index, quint32* colorRef) const;
    int SetDefaultColors(bool repaint = true);
    /// Adds @p shade to all three channels of slot @p index, made smaller in
    /// size where needed so that no channel leaves 0 to 255.
    int ShadeColor(int index, int shade, bool repaint = true);
    int SetDrawBorder(bool on);
    int SetDrawFlatFocus(bool on);
    int SetAlwaysTrack(bool on);
    int SetTooltipText(const QString& text, bool activate = true);
    /// A drop-down menu (the button takes it; null removes it). Its chosen
    /// command (the action's data, an int) is posted as menuCommand().
    int SetMenu(QMenu* menu, QObject* owner);
    QMenu* GetMenu() const { return m_menu; }
    /// Called with the menu just before it opens.
    void SetMenuCallback(std::function<void(QMenu*)> callback) { m_menuCallback = std::move(callback); }
    /// Makes the button exactly the size of the first icon; margins 0.
    int SizeToContent();

    bool mouseOver() const { return m_mouseOver; }
    bool menuShowing() const { return m_menuShowing; }
    /// The icon drawn in the current state (for tests).
    QPixmap currentIcon() const;
    /// The background colour of the current state.
    QColor currentBackground() const;

    /// 0x00BBGGRR to QColor and back.
    static QColor fromColorRef(quint32 ref) { return QColor(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF)); }
    static quint32 toColorRef(const QColor& c) { return quint32(c.red()) | quint32(c.green()) << 8 | quint32(c.blue()) << 16; }
    /// A grey copy: every non-black pixel becomes its luminance grey.
    static QPixmap greyCopy(const QPixmap& icon);

signals:
    /// A command chosen in the drop-down menu (posted, after the menu closed).
    void menuCommand(int id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void onClicked();
    bool pressedLook() const;
    void clearHover();

    QPixmap m_icon1;
    QPixmap m_icon2;
    QColor m_colors[6];
    QMenu* m_menu = nullptr;
    QObject* m_menuOwner = nullptr;
    std::function<void(QMenu*)> m_menuCallback;
    int m_marginX = 3;
    int m_marginY = 3;
    int m_pressedX = 1;
    int m_pressedY = 1;
    int m_alignment = 0;
    bool m_flat = true;
    bool m_mouseOver = false;
    bool m_drawBorder = true;
    bool m_drawFlatFocus = false;
    bool m_alwaysTrack = true;
    bool m_checkBox = false;
    bool m_checked = false;
    bool m_menuShowing = false;
};

} // namespace hb
