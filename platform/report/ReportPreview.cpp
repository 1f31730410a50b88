/*
 * Shows a prepared report one page at a time, with paging, zoom, search, printing and export from
 * a tool bar. ReportPreview holds the current page, zoom, fit mode and last match; a change to
 * them goes through showPage, which hands page, scale and mark to PreviewPage and then lets
 * updateControls bring the tool bar in line. PreviewPage keeps the painted page as an image. Pages
 * count from 0 in the code and from 1 in the page box. Printing goes through the ReportPrinter set
 * by setPrinter, file prompts and messages through ReportUi.
 */
#include "platform/report/ReportPreview.h"

#include "platform/report/PageRenderer.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportError.h"
#include "platform/report/ReportExport.h"
#include "platform/report/ReportUi.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

namespace aq::report {

/// The page being shown, painted at the preview's zoom.
class PreviewPage : public QWidget {
public:
    // The attribute promises Qt that paintEvent covers the whole widget, so Qt does not clear it
    // first.
    explicit PreviewPage(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

    // Takes over what is to be shown and drops the cached image; the painting itself waits for
    // paintEvent. The mark is in page millimetres, and a null rectangle means no mark.
    void show(const PreparedReport* report, int page, double pxPerMm, const QRectF& mark)
    {
        m_report = report;
        m_pxPerMm = pxPerMm;
        m_mark = mark;
        m_image = QImage();
        if (report && page >= 0 && page < report->pageCount()) {
            m_page = report->page(page);
            const QSizeF mm = m_page.size;
            // The border is added on both sides, so the widget is 24 pixels larger than the page
            // each way.
            resize(QSize(int(mm.width() * pxPerMm) + 2 * kBorder, int(mm.height() * pxPerMm) + 2 * kBorder));
        } else {
            // Without a report, or with a page out of range, the previous page is dropped and the
            // view shrinks.
            m_page = PreparedPage{};
            resize(QSize(100, 100));
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Comes before the early return because the widget has to fill its whole area even with no
        // page to show.
        p.fillRect(rect(), palette().color(QPalette::Dark));
        if (!m_report || m_page.size.isEmpty())
            return;
        if (m_image.isNull()) {
            // The page is painted once per page and zoom; scrolling reuses it.
            const QSize size(int(m_page.size.width() * m_pxPerMm), int(m_page.size.height() * m_pxPerMm));
            // Allocated in device pixels but drawn in logical ones: at a ratio of 2, a page 793
            // pixels wide gets an image 1586 wide and stays sharp.
            m_image = QImage(size * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
            m_image.setDevicePixelRatio(devicePixelRatioF());
            // Gives the image the screen's logical resolution, so that fonts sized in points come
            // out on it as they would on the widget.
            m_image.setDotsPerMeterX(int(logicalDpiX() / 0.0254));
            m_image.setDotsPerMeterY(int(logicalDpiY() / 0.0254));
            m_image.fill(Qt::white);
            QPainter ip(&m_image);
            PageRenderer(*m_report).paint(ip, m_page, m_pxPerMm, true);
        }
        p.drawImage(QPoint(kBorder, kBorder), m_image);
        if (!m_mark.isNull()) {
            // The mark is drawn over the image, not into it, so a new mark never alters the cached
            // page. It is scaled from millimetres and shifted by the border like the page.
            const QRectF r(kBorder + m_mark.left() * m_pxPerMm, kBorder + m_mark.top() * m_pxPerMm,
                           m_mark.width() * m_pxPerMm, m_mark.height() * m_pxPerMm);
            p.fillRect(r, QColor(255, 200, 0, 90));
            p.setPen(QPen(QColor(230, 120, 0), 1.5));
            p.drawRect(r);
        }
    }

private:
    static constexpr int kBorder = 12;
    // Not owned. ReportPreview holds the report and must call show() again when it replaces it,
    // since paintEvent still reads through this pointer.
    const PreparedReport* m_report = nullptr;
    PreparedPage m_page;
    double m_pxPerMm = 1;
    QRectF m_mark;
    // Null means the page has to be painted again; show() resets it.
    QImage m_image;
};

// Builds the tool bar and the scroll area, then connects them. The handlers rely on the methods
// they call for range checks, so they pass plain values such as the page plus one.
ReportPreview::ReportPreview(ReportUi& ui, QWidget* parent) : QWidget(parent), m_ui(ui)
{
    setObjectName(QStringLiteral("RMPreview"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolBar = new QToolBar(this);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(m_toolBar);

    // Adds a tool bar action; the object name lets it be found from outside, and an empty key
    // means no shortcut.
    auto action = [this](const char* name, const QString& text, const QKeySequence& key = {}) {
        auto* a = m_toolBar->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        return a;
    };
    actPrint = action("actPrint", QStringLiteral("打印"), QKeySequence(Qt::CTRL | Qt::Key_P));
    m_toolBar->addSeparator();
    actFirst = action("actFirst", QStringLiteral("首页"), QKeySequence(Qt::Key_Home));
    actPrior = action("actPrior", QStringLiteral("上一页"), QKeySequence(Qt::Key_PageUp));
    pageBox = new QSpinBox(m_toolBar);
    pageBox->setObjectName(QStringLiteral("pageBox"));
    pageBox->setMinimum(1);
    m_toolBar->addWidget(pageBox);
    m_pagesLabel = new QLabel(m_toolBar);
    m_toolBar->addWidget(m_pagesLabel);
    actNext = action("actNext", QStringLiteral("下一页"), QKeySequence(Qt::Key_PageDown));
    actLast = action("actLast", QStringLiteral("末页"), QKeySequence(Qt::Key_End));
    m_toolBar->addSeparator();
    actZoomOut = action("actZoomOut", QStringLiteral("缩小"), QKeySequence(Qt::CTRL | Qt::Key_Minus));
    zoomBox = new QComboBox(m_toolBar);
    zoomBox->setObjectName(QStringLiteral("zoomBox"));
    // Each entry carries its factor as data, so the handler does not have to parse the label: 75%
    // holds 0.75.
    for (int z : {50, 75, 100, 150, 200})
        zoomBox->addItem(QStringLiteral("%1%").arg(z), z / 100.0);
    // Real factors are positive, which leaves negative data free for the two fit modes. The
    // handler below and updateControls look for these same values.
    zoomBox->addItem(QStringLiteral("页宽"), -1.0);
    zoomBox->addItem(QStringLiteral("整页"), -2.0);
    m_toolBar->addWidget(zoomBox);
    actZoomIn = action("actZoomIn", QStringLiteral("放大"), QKeySequence(Qt::CTRL | Qt::Key_Plus));
    m_toolBar->addSeparator();
    findEdit = new QLineEdit(m_toolBar);
    findEdit->setObjectName(QStringLiteral("findEdit"));
    findEdit->setPlaceholderText(QStringLiteral("查找内容"));
    findEdit->setMaximumWidth(160);
    m_toolBar->addWidget(findEdit);
    actFind = action("actFind", QStringLiteral("查找"), QKeySequence(Qt::Key_F3));
    m_toolBar->addSeparator();
    actExportPdf = action("actExportPdf", QStringLiteral("导出PDF"));
    actExportXlsx = action("actExportXlsx", QStringLiteral("导出Excel"));
    actExportText = action("actExportText", QStringLiteral("导出文本"));

    m_scroll = new QScrollArea(this);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_view = new PreviewPage(m_scroll);
    m_scroll->setWidget(m_view);
    // Resizes are watched on the viewport because the fit modes measure it, and it also changes
    // when a scroll bar comes or goes.
    m_scroll->viewport()->installEventFilter(this);
    layout->addWidget(m_scroll, 1);

    connect(actFirst, &QAction::triggered, this, [this] { setCurrentPage(0); });
    connect(actPrior, &QAction::triggered, this, [this] { setCurrentPage(m_page - 1); });
    connect(actNext, &QAction::triggered, this, [this] { setCurrentPage(m_page + 1); });
    connect(actLast, &QAction::triggered, this, [this] { setCurrentPage(pageCount() - 1); });
    // The box counts from 1. updateControls blocks its signals while setting it, so only the
    // user's changes arrive here.
    connect(pageBox, &QSpinBox::valueChanged, this, [this](int v) { setCurrentPage(v - 1); });
    // Zooming in and out use the same factor, so one undoes the other as long as the limits in
    // setZoom are not reached.
    connect(actZoomIn, &QAction::triggered, this, [this] { setZoom(m_zoom * 1.25); });
    connect(actZoomOut, &QAction::triggered, this, [this] { setZoom(m_zoom / 1.25); });
    // The activated signal comes only from a choice by the user, not from updateControls selecting
    // an entry.
    connect(zoomBox, &QComboBox::activated, this, [this](int i) {
        const double z = zoomBox->itemData(i).toDouble();
        if (z == -1.0)
            zoomToWidth();
        else if (z == -2.0)
            zoomToPage();
        else
            setZoom(z);
    });
    connect(actFind, &QAction::triggered, this, [this] { find(findEdit->text()); });
    connect(findEdit, &QLineEdit::returnPressed, this, [this] { find(findEdit->text()); });
    connect(actPrint, &QAction::triggered, this, [this] { print(); });
    connect(actExportPdf, &QAction::triggered, this, [this] { exportReport(ExportFormat::Pdf); });
    connect(actExportXlsx, &QAction::triggered, this, [this] { exportReport(ExportFormat::Xlsx); });
    connect(actExportText, &QAction::triggered, this, [this] { exportReport(ExportFormat::Text); });
    // Needs every control above to exist. With no report yet, it disables paging, printing and
    // export.
    updateControls();
}

ReportPreview::~ReportPreview() = default;

// Starts the new report on its first page and forgets the last match, while a chosen fit mode
// stays and is worked out anew for the new page size.
void ReportPreview::setReport(std::shared_ptr<PreparedReport> report, const QString& title)
{
    m_report = std::move(report);
    m_title = title;
    m_page = 0;
    m_found = QRectF();
    // With no found page, the next search starts at the top of the page even for the same text, as
    // positions from the old report mean nothing here.
    m_foundPage = m_foundObject = -1;
    if (m_fit == Fit::Width)
        zoomToWidth();
    else if (m_fit == Fit::Page)
        zoomToPage();
    // Needed even after a fit: both fit methods return early for a missing or empty report, and
    // the view would keep its pointer to the old one.
    showPage();
}

// A null printer leaves the print action disabled. The options are the starting point for each
// later print().
void ReportPreview::setPrinter(ReportPrinter* printer, const PrintOptions& options)
{
    m_printer = printer;
    m_options = options;
    updateControls();
}

int ReportPreview::pageCount() const { return m_report ? m_report->pageCount() : 0; }

void ReportPreview::setCurrentPage(int page)
{
    // Takes any number: -1 becomes the first page, a number past the end the last one. The inner
    // max keeps the upper limit at 0 when there are no pages.
    m_page = std::clamp(page, 0, std::max(0, pageCount() - 1));
    showPage();
}

// Pixels per millimetre at zoom 1: about 3.78 on a screen of 96 logical dpi.
double ReportPreview::basePxPerMm() const { return logicalDpiX() / 25.4; }

void ReportPreview::setZoom(double zoom)
{
    // An explicit zoom ends the fit mode; otherwise the next resize would overwrite it.
    m_fit = Fit::None;
    m_zoom = std::clamp(zoom, 0.1, 8.0);
    showPage();
}

// Fits the width of the current page. Without pages there is nothing to measure, so zoom and mode
// stay as they are.
void ReportPreview::zoomToWidth()
{
    if (!m_report || m_report->pageCount() == 0)
        return;
    const double w = m_report->pageSize(m_page).width() * basePxPerMm();
    // The 40 pixels cover the 24 of the view's border and leave some room. At 96 dpi an A4 page is
    // 793.7 pixels wide, so a viewport of 834 gives a zoom of about 1.
    m_zoom = std::clamp((m_scroll->viewport()->width() - 40) / w, 0.1, 8.0);
    m_fit = Fit::Width;
    showPage();
}

void ReportPreview::zoomToPage()
{
    if (!m_report || m_report->pageCount() == 0)
        return;
    const QSizeF mm = m_report->pageSize(m_page);
    const double zw = (m_scroll->viewport()->width() - 40) / (mm.width() * basePxPerMm());
    const double zh = (m_scroll->viewport()->height() - 40) / (mm.height() * basePxPerMm());
    // The tighter direction decides. A4 at 96 dpi in a viewport of 840 x 640 gives 1.01 by width
    // and 0.53 by height, so 0.53 is used.
    m_zoom = std::clamp(std::min(zw, zh), 0.1, 8.0);
    m_fit = Fit::Page;
    showPage();
}

bool ReportPreview::eventFilter(QObject* watched, QEvent* event)
{
    // A fitted zoom follows the visible area (its size is known only once shown).
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize) {
        if (m_fit == Fit::Width)
            zoomToWidth();
        else if (m_fit == Fit::Page)
            zoomToPage();
    }
    // The resize is only observed; passing it on lets the scroll area handle it as usual.
    return QWidget::eventFilter(watched, event);
}

// Brings view and tool bar in line with the current state. Code that changes page, zoom or match
// calls this afterwards.
void ReportPreview::showPage()
{
    const double pxPerMm = basePxPerMm() * m_zoom;
    // The match belongs to one page: paging away hides the mark, paging back shows it again.
    const bool marked = m_foundPage == m_page && !m_found.isNull();
    m_view->show(m_report.get(), m_page, pxPerMm, marked ? m_found : QRectF());
    if (marked)
        m_scroll->ensureVisible(int(m_found.center().x() * pxPerMm), int(m_found.center().y() * pxPerMm), 80, 120);
    updateControls();
}

void ReportPreview::updateControls()
{
    const int n = pageCount();
    // Changing the maximum can change the value too. Without the blocker either would call
    // setCurrentPage, and through showPage this method again.
    const QSignalBlocker block(pageBox);
    // At least 1, so that the box keeps a valid range without pages.
    pageBox->setMaximum(std::max(1, n));
    pageBox->setValue(m_page + 1);
    m_pagesLabel->setText(QStringLiteral(" 共 %1 页 ").arg(n));
    actFirst->setEnabled(m_page > 0);
    actPrior->setEnabled(m_page > 0);
    actNext->setEnabled(m_page + 1 < n);
    actLast->setEnabled(m_page + 1 < n);
    // Printing needs a printer as well as pages, while export needs only pages.
    actPrint->setEnabled(m_printer && n > 0);
    for (QAction* a : {actExportPdf, actExportXlsx, actExportText})
        a->setEnabled(n > 0);
    const QSignalBlocker zb(zoomBox);
    if (m_fit == Fit::Width)
        zoomBox->setCurrentIndex(zoomBox->findData(-1.0));
    else if (m_fit == Fit::Page)
        zoomBox->setCurrentIndex(zoomBox->findData(-2.0));
    else
        zoomBox->setEditText(QStringLiteral("%1%").arg(qRound(m_zoom * 100)));
}

// Searches without regard to case and moves to the page of the next match. An empty text or a
// missing report returns false without a message; a search without a match clears the mark and
// tells the user.
bool ReportPreview::find(const QString& text)
{
    const QString needle = text.trimmed();
    if (needle.isEmpty() || !m_report)
        return false;
    const int n = m_report->pageCount();
    // From just after the last match of the same text on this page, else
    // from the top of this page; once round all pages.
    const bool goOn = m_foundPage == m_page && needle.compare(m_lastFind, Qt::CaseInsensitive) == 0;
    m_lastFind = needle;
    const int startPage = m_page;
    // Repeating a search moves on to the next object, so several hits within one object count as
    // one. After paging away, or with another text, it starts at the page's first object.
    const int startObject = goOn ? m_foundObject + 1 : 0;
    // Runs one step more than there are pages, to come back to the start page for the objects
    // skipped at first. With 3 pages, starting on page 1, the order is 1, 2, 0, 1. A single match
    // is thus found again.
    for (int step = 0; step <= n; ++step) {
        const int p = (startPage + step) % n;
        const PreparedPage page = m_report->page(p);
        for (int i = step == 0 ? startObject : 0; i < page.objects.size(); ++i) {
            const PreparedObject& o = page.objects[i];
            QString t = o.text;
            // Tags are removed so that the search sees the text alone: "b" does not match the tag
            // in "<b>Total</b>", and a word split by a tag is still found.
            if (o.kind == ObjectKind::RichText)
                t.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
            if (t.contains(needle, Qt::CaseInsensitive)) {
                m_foundPage = p;
                m_foundObject = i;
                // Marks the whole object, not just the words found in it.
                m_found = o.rect;
                m_page = p;
                showPage();
                return true;
            }
        }
    }
    m_foundPage = m_foundObject = -1;
    m_found = QRectF();
    showPage();
    m_ui.showInfo(QStringLiteral("没有找到“%1”。").arg(needle));
    return false;
}

bool ReportPreview::print()
{
    if (!m_printer || !m_report)
        return false;
    // A copy, so that the title used as a job name does not stay in the options and reach a later
    // report.
    PrintOptions o = m_options;
    if (o.jobName.isEmpty())
        o.jobName = m_title;
    if (!m_printer->print(*m_report, o, m_ui))
        return false;
    // Emitted only when the printer reported success, so a listener can take it as done.
    emit printed();
    return true;
}

// Writes without asking and lets ReportError pass to the caller; exportReport is the form that
// prompts and shows the message. The title becomes the PDF title or the sheet name. Without a
// report no file is written.
void ReportPreview::exportTo(ExportFormat format, const QString& path) const
{
    if (!m_report)
        return;
    switch (format) {
    case ExportFormat::Pdf: exportPdf(*m_report, path, m_title); break;
    case ExportFormat::Xlsx: exportXlsx(*m_report, path, m_title); break;
    case ExportFormat::Text: exportText(*m_report, path); break;
    }
}

// Returns true only when a file was written; a cancelled prompt and a reported error both give
// false.
bool ReportPreview::exportReport(ExportFormat format)
{
    if (!m_report)
        return false;
    struct Kind {
        const char* ext;
        QString filter;
    };
    // Indexed by the value of ExportFormat, so the entries must stay in the order of that enum.
    const Kind kinds[] = {{"pdf", QStringLiteral("PDF文件 (*.pdf)")},
                          {"xlsx", QStringLiteral("Excel文件 (*.xlsx)")},
                          {"txt", QStringLiteral("文本文件 (*.txt)")}};
    const Kind& k = kinds[int(format)];
    const QString base = m_title.isEmpty() ? QStringLiteral("report") : m_title;
    // Created before the prompt, so that the dialog can open in it.
    if (!m_exportFolder.isEmpty())
        QDir().mkpath(m_exportFolder);
    QString path = m_ui.getSaveFileName(QStringLiteral("导出"), m_exportFolder,
                                        base + u'.' + QLatin1String(k.ext), k.filter);
    if (path.isEmpty())
        return false;
    // Adds the ending only where it is missing, whatever its case: "bill" becomes "bill.pdf",
    // "bill.PDF" stays, and "bill.txt" becomes "bill.txt.pdf".
    if (!path.endsWith(u'.' + QLatin1String(k.ext), Qt::CaseInsensitive))
        path += u'.' + QLatin1String(k.ext);
    try {
        exportTo(format, path);
    } catch (const ReportError& e) {
        m_ui.showError(e.message());
        return false;
    }
    return true;
}

// Wraps a ReportPreview in a window of its own. The caller fills it through the preview member,
// since the constructor sets neither report nor printer.
ReportPreviewDialog::ReportPreviewDialog(ReportUi& ui, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ReportPreviewDialog"));
    setWindowTitle(QStringLiteral("打印预览"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    preview = new ReportPreview(ui, this);
    layout->addWidget(preview);
    // Added to the preview's own tool bar, after the actions made in its constructor.
    auto* close = preview->toolBar()->addAction(QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("actClose"));
    // Closing by this action ends the dialog as accepted, whether or not anything was printed.
    connect(close, &QAction::triggered, this, &QDialog::accept);
    resize(900, 700);
}

} // namespace aq::report
