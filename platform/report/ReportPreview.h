#pragma once
// The preview of a prepared report: one page at a time at a zoom, page
// navigation, finding a text, printing and exports (PDF, Excel, text).
// ReportPreview is a widget (the bill viewer embeds it); ReportPreviewDialog
// is the modal window ("打印预览") the print host shows.

#include "platform/report/ReportPrinter.h"

#include <QDialog>
#include <QRectF>
#include <QWidget>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSpinBox;
class QToolBar;

namespace aq::report {

class PreparedReport;
class ReportUi;
class PreviewPage;

class ReportPreview : public QWidget {
    Q_OBJECT
public:
    enum class ExportFormat { Pdf, Xlsx, Text };

    explicit ReportPreview(ReportUi& ui, QWidget* parent = nullptr);
    ~ReportPreview() override;

    void setReport(std::shared_ptr<PreparedReport> report, const QString& title);
    const std::shared_ptr<PreparedReport>& report() const { return m_report; }
    /// Where the print button prints, and with which options; no printer: no printing.
    void setPrinter(ReportPrinter* printer, const PrintOptions& options);
    /// The folder the export dialogs open in.
    void setExportFolder(const QString& folder) { m_exportFolder = folder; }

    int pageCount() const;
    /// 0-based.
    int currentPage() const { return m_page; }
    void setCurrentPage(int page);

    /// Zoom factor: 1 shows the page at its size on the screen.
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    void zoomToWidth();
    void zoomToPage();

    /** Finds the next text (without regard to case) after the last match,
     *  going to its page and marking it; at the end starts over from the
     *  first page. False, with a notice, when no page holds it. */
    bool find(const QString& text);
    /// The mark of the last match on the current page (mm), null when none.
    QRectF foundRect() const { return m_found; }

    /// Prints through the printer; false when there is none or it failed.
    bool print();
    /** Exports through a save dialog; false on cancel or failure (told). */
    bool exportReport(ExportFormat format);
    /** Exports to a file without asking. @throw ReportError (Output) */
    void exportTo(ExportFormat format, const QString& path) const;

    QToolBar* toolBar() const { return m_toolBar; }
    QAction* actFirst = nullptr;
    QAction* actPrior = nullptr;
    QAction* actNext = nullptr;
    QAction* actLast = nullptr;
    QAction* actZoomIn = nullptr;
    QAction* actZoomOut = nullptr;
    QAction* actPrint = nullptr;
    QAction* actExportPdf = nullptr;
    QAction* actExportXlsx = nullptr;
    QAction* actExportText = nullptr;
    QAction* actFind = nullptr;
    QLineEdit* findEdit = nullptr;
    QComboBox* zoomBox = nullptr;
    QSpinBox* pageBox = nullptr;

signals:
    void printed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showPage();
    void updateControls();
    double basePxPerMm() const;

    ReportUi& m_ui;
    std::shared_ptr<PreparedReport> m_report;
    QString m_title;
    ReportPrinter* m_printer = nullptr;
    PrintOptions m_options;
    QString m_exportFolder;
    int m_page = 0;
    double m_zoom = 1.0;
    enum class Fit { None, Width, Page } m_fit = Fit::Width;
    QRectF m_found;
    int m_foundPage = -1;
    int m_foundObject = -1;
    QString m_lastFind;
    QToolBar* m_toolBar = nullptr;
    QScrollArea* m_scroll = nullptr;
    PreviewPage* m_view = nullptr;
    QLabel* m_pagesLabel = nullptr;
};

class ReportPreviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit ReportPreviewDialog(ReportUi& ui, QWidget* parent = nullptr);
    ReportPreview* preview = nullptr;
};

} // namespace aq::report
