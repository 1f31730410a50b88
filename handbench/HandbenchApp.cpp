/*
 * Sets up the process and runs the main window until it closes, giving exit code 0, or 1 when
 * libhclink cannot be loaded. The order of the locals matters: the dialog is declared last, so it
 * is destroyed before the settings, the library binding and the message seam it was constructed
 * with.
 */
#include "handbench/HandbenchApp.h"

#include "handbench/HandbenchDlg.h"
#include "handbench/HclinkApi.h"
#include "handbench/IconButton.h"
#include "handbench/MessageSeam.h"
#include "handbench/Settings.h"
#include "handbench/SingleInstance.h"
#include "handbench/SplashWindow.h"

#include <QApplication>
#include <QPalette>

#include <cstdio>

namespace hb {

int CHandbenchApp::run()
{
    QApplication::setApplicationName(QStringLiteral("handbench"));
    QApplication::setApplicationDisplayName(QStringLiteral("Handbench"));

    SingleInstance instance;
    if (!instance.acquire()) {
        instance.handOver();
        return 0;
    }
    QObject::connect(&instance, &SingleInstance::handedOver,
                     [] { std::fprintf(stderr, "handbench: a second start handed over to this one\n"); });

    // Every dialog of the program: grey background, black text.
    QPalette pal = QApplication::palette();
    pal.setColor(QPalette::Window, CIconButton::fromColorRef(0xE2E2E2));
    pal.setColor(QPalette::WindowText, Qt::black);
    QApplication::setPalette(pal);

    QtMessageSeam seam;
    HclinkApi api;
    if (!api.load()) {
        // This box appears without a parent, since the seam gets one only after the dialog has
        // been built further down.
        seam.showMessage(QString(), QStringLiteral("libhclink: %1").arg(api.errorString()), BoxIcon::Error);
        return 1;
    }
    HandbenchSettings settings;
    CSplashWindow::EnableSplashScreen(true);
    CHandbenchDlg dialog(api, seam, settings);
    seam.setParent(&dialog);
    dialog.exec();
    return 0;
}

} // namespace hb
