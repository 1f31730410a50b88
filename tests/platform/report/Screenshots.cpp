// Renders the report designer, the preview and one prepared page into
// docs/screenshots/ (report-designer.png, report-preview.png,
// report-page.png), offscreen, with the list template of the tests' cases.
// Not a test: scripts/screenshots.sh runs it.
#include "ReportTestUtil.h"
#include "ScriptedReportUi.h"
#include "platform/report/Report.h"
#include "platform/report/ReportDesigner.h"
#include "platform/report/ReportExport.h"
#include "platform/report/ReportPreview.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QGraphicsView>
#include <QLineEdit>
#include <cstdio>

using namespace aq;
using namespace aq::report;

// Prepares the report once and uses the result for both the preview window and the single page.
// Returns 0 when all three pictures were written, otherwise 1.
int main(int argc, char** argv)
{
    // Has to be set before the QApplication is constructed, since that is when Qt chooses its
    // platform plugin. A value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("AQ_SOURCE_DIR"))
        qputenv("AQ_SOURCE_DIR", AQ_SOURCE);
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 10));
    // The default folder is relative to the working directory.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    QDir().mkpath(out);

    ClientDataSet data;
    test::fillArrears(data, 100, 30);
    Report report;
    report.loadFromFile(test::sourceDir() + QStringLiteral("/cases/list.rmf"));
    report.sources = {{QStringLiteral("RMDBDataSet1"), &data}};
    const auto pages = report.prepare();
    test::ScriptedReportUi ui;
    bool ok = true;

    ReportDesigner designer(ui);
    designer.setDocument(report.document);
    designer.setSources(report.sources);
    designer.setVariables({QStringLiteral("操作员"), QStringLiteral("报表标题"), QStringLiteral("公司名称")});
    designer.setTitle(QStringLiteral("客户欠费清单"));
    designer.resize(1280, 820);
    designer.show();
    designer.select(3, 3);
    QApplication::processEvents();
    designer.setZoom(1.15);
    // Grabbing takes the window as it stands, so pending layout and zoom changes are worked off
    // first.
    QApplication::processEvents();
    // save() stands before ok, so a picture is still written when an earlier one failed.
    ok = designer.grab().save(out + QStringLiteral("/report-designer.png")) && ok;

    ReportPreviewDialog preview(ui);
    preview.preview->setReport(pages, QStringLiteral("客户欠费清单"));
    preview.resize(1100, 820);
    preview.show();
    QApplication::processEvents();
    // Setting the edit only makes the term visible in the picture; the search itself is the next
    // call.
    preview.preview->findEdit->setText(QStringLiteral("小计"));
    preview.preview->find(QStringLiteral("小计"));
    QApplication::processEvents();
    ok = preview.grab().save(out + QStringLiteral("/report-preview.png")) && ok;

    ok = renderPage(*pages, 0, 110).save(out + QStringLiteral("/report-page.png")) && ok;
    std::printf("%s\n", ok ? "written" : "failed");
    return ok ? 0 : 1;
}
