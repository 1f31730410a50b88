#pragma once
// What the headless window tests do alike: show a window and let its
// creation and show handlers run, and answer the modal dialogs a window
// opens through the scripted message seam.

#include "MainFrm/Common/MessageSeam.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QString>
#include <functional>

namespace aq::test {

/// Shows a window (its creation and show handlers run) and lets it settle.
template <class W> W* showSettled(W* w) {
    w->show();
    QCoreApplication::processEvents();
    return w;
}

/// Every dialog the seam is asked to run is shown, handed to `act`, and
/// answers the result `act` left it with.
inline void answerDialogs(ScriptedMessageSeam& msg, std::function<void(QDialog&)> act) {
    msg.setDialogHandler([act = std::move(act)](QDialog& d) {
        d.show();
        QCoreApplication::processEvents();
        act(d);
        QCoreApplication::processEvents();
        const int r = d.result();
        d.hide();
        return r;
    });
}

/// The seam fills the main window's login prompt with `user` and `password`
/// and accepts it, and turns down any other dialog: a main window made in
/// a test logs in as that operator.
inline void answerLoginPrompt(ScriptedMessageSeam& msg, QString user, QString password) {
    msg.setDialogHandler([user = std::move(user), password = std::move(password)](QDialog& d) {
        if (d.objectName() != QLatin1String("LoginPrompt"))
            return int(QDialog::Rejected);
        d.findChild<QLineEdit*>(QStringLiteral("edtUserCode"))->setText(user);
        d.findChild<QLineEdit*>(QStringLiteral("edtPass"))->setText(password);
        return int(QDialog::Accepted);
    });
}

} // namespace aq::test
