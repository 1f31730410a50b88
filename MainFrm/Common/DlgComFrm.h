#pragma once
// TDlgComFrm: the plain dialog every modal window of the program builds on:
// a title band with the logo, the content area ScrollBox1 and the bottom row
// with "确认" and "取消". Its keys: Enter moves to the next control (Shift+
// Enter to the previous one) and a line edit left that way still gets its
// own Enter afterwards (its lookup runs), Esc cancels, Ctrl+S presses "确认", F4 or
// Alt+Down on a picker field double-clicks it (which opens its picker).

#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace aq {

struct CommonVar;

class TDlgComFrm : public QDialog {
    Q_OBJECT
public:
    explicit TDlgComFrm(const CommonVar& vars, QWidget* parent = nullptr);

    /// The property a line edit carries when a double click opens a picker
    /// (F4 and Alt+Down reach it).
    static const char* pickerProperty() { return "aqPicker"; }

    QFrame* Panel1 = nullptr; ///< the bottom button row
    QScrollArea* ScrollBox1 = nullptr;
    QWidget* content = nullptr;     ///< the widget inside ScrollBox1; heirs lay out their controls on it
    QPushButton* BitBtn1 = nullptr; ///< "确认"
    QPushButton* BitBtn2 = nullptr; ///< "取消"
    QFrame* Panel11 = nullptr;      ///< the title band
    QLabel* yuTitle = nullptr;
    QLabel* Label11 = nullptr;
    QLabel* Image1 = nullptr;
    QFrame* Panel100 = nullptr;

    /// Copies the caption into the title label (the creation handler's step;
    /// heirs that set their caption later call it again).
    void FormCreate();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    /// The key handling; true when the key was used.
    virtual bool FormKeyDown(QKeyEvent* event);
    /// Whether a line edit left by Enter is given its own Enter afterwards.
    bool takesOwnEnter(const QLineEdit* box);

    const CommonVar& m_vars;

private:
    bool m_forwarding = false;
};

} // namespace aq
