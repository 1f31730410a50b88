#pragma once
// CAboutBoxDlg: the tool's icon, its name, its version, the link library's
// version and a notice line, in the dialogs' language.

#include <QDialog>
#include <QStringList>

namespace hb {

class CAboutBoxDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutBoxDlg(bool chinese, QWidget* parent = nullptr);
    /// The caption and the four lines (labels 1068 to 1071) in one language.
    static QStringList texts(bool chinese);
    /// The four lines as shown.
    QStringList lines() const;
    QString buttonText() const;
};

} // namespace hb
