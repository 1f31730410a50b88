#pragma once
// What the report windows ask of their host: modal dialogs, file names and
// messages. The main program answers through its message seam, so tests
// drive the preview and the designer headless; QtReportUi uses plain Qt
// dialogs.

#include <QString>

class QDialog;
class QWidget;

namespace aq::report {

class ReportUi {
public:
    enum class Answer { Yes, No, Cancel };

    virtual ~ReportUi() = default;
    /// Shows a dialog modally; its result (QDialog::Accepted or Rejected).
    virtual int execDialog(QDialog& dialog) = 0;
    /// A save-file dialog; empty on cancel. The filter is Qt's ("PDF (*.pdf)").
    virtual QString getSaveFileName(const QString& title, const QString& folder, const QString& suggested,
                                    const QString& filter) = 0;
    /// An open-file dialog; empty on cancel.
    virtual QString getOpenFileName(const QString& title, const QString& folder, const QString& filter) = 0;
    virtual void showInfo(const QString& text) = 0;
    virtual void showError(const QString& text) = 0;
    virtual Answer askYesNoCancel(const QString& text) = 0;
};

class QtReportUi : public ReportUi {
public:
    explicit QtReportUi(QWidget* parent = nullptr) : m_parent(parent) {}
    int execDialog(QDialog& dialog) override;
    QString getSaveFileName(const QString& title, const QString& folder, const QString& suggested,
                            const QString& filter) override;
    QString getOpenFileName(const QString& title, const QString& folder, const QString& filter) override;
    void showInfo(const QString& text) override;
    void showError(const QString& text) override;
    Answer askYesNoCancel(const QString& text) override;

private:
    QWidget* m_parent;
};

} // namespace aq::report
