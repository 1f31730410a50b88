#pragma once
// CSplashWindow: the start-up picture, a popup without a caption centred on
// the screen, shown once per run while the main window initialises. It
// closes itself after 750 ms; a key press or a mouse button press anywhere
// in the program closes it at once and goes no further. The program enables
// it; a window that shows it while it is not enabled shows nothing.

#include <QPixmap>
#include <QTimer>
#include <QWidget>

namespace hb {

class CSplashWindow : public QWidget {
    Q_OBJECT
public:
    static void EnableSplashScreen(bool enable);
    /// Shows the splash (once per run, when enabled); @p mainWindow is
    /// repainted when it closes. Gives the splash, or null.
    static CSplashWindow* ShowSplashScreen(QWidget* mainWindow);
    /// The splash that is up, or null.
    static CSplashWindow* current();

    /// The picture the splash shows (its size is the window's).
    static QPixmap picture();

    ~CSplashWindow() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit CSplashWindow(QWidget* mainWindow);
    void HideSplashScreen();

    QWidget* m_mainWindow;
    QPixmap m_picture;
    QTimer m_timer;
};

} // namespace hb
