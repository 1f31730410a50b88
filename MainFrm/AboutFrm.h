#pragma once
// TAboutFrm: the about window, which also serves as the splash during
// start-up and works out the client version text.

#include <QDialog>

class QLabel;

namespace aq {

struct CommonVar;

class TAboutFrm : public QDialog {
    Q_OBJECT
public:
    TAboutFrm(CommonVar& vars, QWidget* parent = nullptr);

    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;

    /// The version text of the running program ("01.00.00.00").
    static QString versionText();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    CommonVar& m_vars;
};

} // namespace aq
