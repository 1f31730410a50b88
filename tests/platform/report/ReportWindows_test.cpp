// The preview (navigation, zoom, find, print, exports) and the designer
// (bands and objects added, moved with the mouse and the keys, resized,
// deleted; fields and variables inserted; page setup; save and save as).
#include "ReportTestUtil.h"
#include "ScriptedReportUi.h"
#include "platform/report/PageSetupDialog.h"
#include "platform/report/Report.h"
#include "platform/report/ReportDesigner.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/ReportPrinter.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QRadioButton>
#include <QDoubleSpinBox>
#include <QGraphicsView>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace aq;
using namespace aq::report;
using namespace aq::report::test;

namespace {

// Fills the caller's data set and prepares the list template against it. The data set is passed on
// by address, so it stays the caller's and must exist before this is called. The tests rely on the
// resulting sizes: 70 rows give 2 pages, 100 rows give 3.
std::shared_ptr<PreparedReport> list(ClientDataSet& data, int rows)
{
    fillArrears(data, rows, 30);
    Report r;
    r.document = ReportDocument::fromBytes(readFile(sourceDir() + QStringLiteral("/cases/list.rmf")));
    // The name is the one that field references use, as in [RMDBDataSet1.CustName]; the binding
    // has to be set before prepare() runs.
    r.sources = {{QStringLiteral("RMDBDataSet1"), &data}};
    return r.prepare();
}

} // namespace

// Walks one preview through page changes, zoom and search. currentPage() counts from 0 while
// pageBox counts from 1, so the same page appears as 1 in one check and 2 in the next.
TEST(ReportPreview, NavigatesZoomsAndFinds)
{
    ScriptedReportUi ui;
    ClientDataSet data;
    ReportPreviewDialog dlg(ui);
    ReportPreview& p = *dlg.preview;
    p.setReport(list(data, 100), QStringLiteral("清单"));
    dlg.show();
    // Asserted, not just expected, because the steps below take page index 2 as the last one.
    ASSERT_EQ(p.pageCount(), 3);
    EXPECT_FALSE(p.actPrior->isEnabled());
    p.actNext->trigger();
    EXPECT_EQ(p.currentPage(), 1);
    EXPECT_EQ(p.pageBox->value(), 2);
    p.actLast->trigger();
    EXPECT_EQ(p.currentPage(), 2);
    EXPECT_FALSE(p.actNext->isEnabled());
    // Writing into the box has to move the view too: value 1 is page index 0.
    p.pageBox->setValue(1);
    EXPECT_EQ(p.currentPage(), 0);
    // The zoom gets a known value first, so the steps can be checked exactly: 1.0 up to 1.25 and
    // back to 1.0.
    p.setZoom(1.0);
    p.actZoomIn->trigger();
    EXPECT_DOUBLE_EQ(p.zoom(), 1.25);
    p.actZoomOut->trigger();
    EXPECT_DOUBLE_EQ(p.zoom(), 1.0);

    // Adds the page index once per matching text, not once per page, so a page with two hits is
    // listed twice. That makes the list the sequence of pages that repeated finds should show. The
    // comparison is case-sensitive.
    auto pagesHolding = [&](const QString& text) {
        QList<int> out;
        for (int i = 0; i < p.pageCount(); ++i)
            for (const QString& t : p.report()->pageTexts(i))
                if (t.contains(text))
                    out << i;
        return out;
    };
    // Finding runs on through the pages and wraps round.
    const QList<int> row = pagesHolding(QStringLiteral("C00041"));
    ASSERT_EQ(row.size(), 1);
    // The lower-case search must still hit the upper-case C00041, so finding ignores case.
    p.findEdit->setText(QStringLiteral("c00041"));
    p.actFind->trigger();
    EXPECT_EQ(p.currentPage(), row.first());
    EXPECT_FALSE(p.foundRect().isNull());
    // Back to the first page, so that the first subtotal found is also the first of the expected
    // list.
    p.setCurrentPage(0);
    const QList<int> subtotals = pagesHolding(QStringLiteral("小计"));
    // Four hits on three pages mean that at least one page holds two, so finding must also step
    // within a page.
    ASSERT_EQ(subtotals.size(), 4);
    p.findEdit->setText(QStringLiteral("小计"));
    // Two rounds make eight finds; the fifth must land on the page of the first hit again.
    for (int round = 0; round < 2; ++round) {
        for (int expected : subtotals) {
            p.actFind->trigger();
            EXPECT_EQ(p.currentPage(), expected);
        }
    }
    EXPECT_FALSE(p.find(QStringLiteral("不存在的内容")));
    // The single message also shows that none of the finds above, the wrap included, told the user
    // anything.
    EXPECT_EQ(ui.infos, QStringList{QStringLiteral("没有找到“不存在的内容”。")});
}

// Prints 70 rows through a printer that writes to a PDF file, then exports the same report three
// ways. The texts read back from the printed file serve as the reference for the exported PDF.
TEST(ReportPreview, PrintsAndExports)
{
    ScriptedReportUi ui;
    QTemporaryDir tmp;
    ClientDataSet data;
    ReportPreview p(ui);
    p.setReport(list(data, 70), QStringLiteral("清单"));
    EXPECT_FALSE(p.actPrint->isEnabled()); // no printer yet

    // With the print dialog: cancelled prints nothing; accepted prints all pages.
    QtReportPrinter printer(tmp.filePath(QStringLiteral("printed.pdf")));
    p.setPrinter(&printer, PrintOptions{true, true, QString()});
    // No dialogHandler is set yet, so the scripted host answers Rejected and print() returns
    // false.
    EXPECT_FALSE(p.print());
    EXPECT_EQ(ui.dialogs, QStringList{QStringLiteral("QPrintDialog")});
    // From here on each dialog is accepted at once, without changing its settings.
    ui.dialogHandler = [](QDialog&) { return int(QDialog::Accepted); };
    int printed = 0;
    QObject::connect(&p, &ReportPreview::printed, [&] { ++printed; });
    p.actPrint->trigger();
    EXPECT_EQ(printed, 1);
    // One job after two attempts: the cancelled one was not counted.
    EXPECT_EQ(printer.jobs(), 1);
    const auto pages = pdfPageTexts(printer.outputFile());
    // Asserted because pages[1] is read next.
    ASSERT_EQ(pages.size(), 2);
    // Row 70 is the last one, so it must stand on the second page.
    EXPECT_TRUE(pages[1].contains(QStringLiteral("C00070 用户70 03 87.50")));
    EXPECT_EQ(pages[0].first(), QStringLiteral("客户欠费清单"));

    // Exports through the save dialog; a name without its extension gets one.
    ui.fileNames = {tmp.filePath(QStringLiteral("a")), tmp.filePath(QStringLiteral("b.xlsx")),
                    tmp.filePath(QStringLiteral("c.txt"))};
    // The host hands out its file names from the front, so these three triggers must keep the
    // order of the list: a, b.xlsx, c.txt.
    p.actExportPdf->trigger();
    p.actExportXlsx->trigger();
    p.actExportText->trigger();
    // The name "a" became a.pdf, and its page texts equal those of the printed file.
    EXPECT_EQ(pdfPageTexts(tmp.filePath(QStringLiteral("a.pdf"))), pages);
    // An xlsx file is a zip archive, and those begin with the letters PK.
    EXPECT_TRUE(readFile(tmp.filePath(QStringLiteral("b.xlsx"))).startsWith("PK"));
    EXPECT_TRUE(QString::fromUtf8(readFile(tmp.filePath(QStringLiteral("c.txt")))).contains(QStringLiteral("小计：30 户")));
    // The three exports have used up the scripted names, so the host returns an empty string here.
    EXPECT_FALSE(p.exportReport(ReportPreview::ExportFormat::Pdf)); // cancelled: no name
    EXPECT_TRUE(ui.errors.isEmpty());
}

// Printing straight to a printer on a machine without one (here: a printer
// that does not exist) offers the print dialog instead of failing: cancelled
// it prints nothing and tells no error; there "print to file" prints the PDF.
TEST(ReportPrinter, WithoutAPrinterThePrintDialogIsOffered)
{
    ScriptedReportUi ui;
    QTemporaryDir tmp;
    ClientDataSet data;
    const auto pages = list(data, 70);
    QtReportPrinter printer;
    printer.printerName = QStringLiteral("no-such-printer-here");
    // Both print calls below use these same options; only the host's answer to the dialog differs.
    const PrintOptions straight{false, false, QStringLiteral("清单")};
    EXPECT_FALSE(printer.print(*pages, straight, ui));
    EXPECT_EQ(ui.dialogs, QStringList{QStringLiteral("QPrintDialog")});
    EXPECT_TRUE(ui.errors.isEmpty());
    const QString pdf = tmp.filePath(QStringLiteral("to-file.pdf"));
    // The cast is unchecked: it relies on the print dialog being the one dialog opened here, which
    // the check of ui.dialogs above has shown. The path is captured by reference and outlives the
    // call.
    ui.dialogHandler = [&](QDialog& d) {
        // The dialog works on the printer object it was given, so the settings made here reach the
        // code that prints after it closes.
        QPrinter* chosen = static_cast<QPrintDialog&>(d).printer();
        chosen->setOutputFormat(QPrinter::PdfFormat);
        chosen->setOutputFileName(pdf);
        return int(QDialog::Accepted);
    };
    EXPECT_TRUE(printer.print(*pages, straight, ui));
    EXPECT_TRUE(ui.errors.isEmpty());
    EXPECT_EQ(pdfPageTexts(pdf).size(), 2);
}

// Gives each designer test a shown designer with one data source of three rows, two variables and
// no bands yet. Tests act through the designer's public actions, menus and editors and then read
// document() to see what changed.
class Designer : public ::testing::Test {
protected:
    void SetUp() override
    {
        fillArrears(data, 3);
        d = std::make_unique<ReportDesigner>(ui);
        d->setSources({{QStringLiteral("RMDBDataSet1"), &data}});
        d->setVariables({QStringLiteral("操作员"), QStringLiteral("公司名称")});
        d->setTitle(QStringLiteral("清单"));
        // The window has to be shown for the canvas to have a geometry to map mouse positions
        // with, and for the closing test to see it disappear.
        d->show();
    }
    // Presses, drags and releases the mouse on the canvas between two scene points (mm).
    void drag(QPointF from, QPointF to)
    {
        QGraphicsView* v = d->canvas();
        // Scene points are rounded to whole viewport pixels here, so the distance dragged may
        // differ by a fraction of a millimetre from the one asked for.
        const QPoint a = v->mapFromScene(from);
        const QPoint b = v->mapFromScene(to);
        QTest::mousePress(v->viewport(), Qt::LeftButton, Qt::NoModifier, a);
        // Built by hand to carry the held button: button() is NoButton because none changes during
        // a move, while buttons() holds the left one. Without it the move would look like
        // hovering, not dragging.
        QMouseEvent move(QEvent::MouseMove, b, v->viewport()->mapToGlobal(b), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(v->viewport(), &move);
        QTest::mouseRelease(v->viewport(), Qt::LeftButton, Qt::NoModifier, b);
        // Lets queued updates run before the caller reads positions or areas again.
        QCoreApplication::processEvents();
    }

    ScriptedReportUi ui;
    ClientDataSet data;
    // Declared last and so destroyed first: the designer was given ui and the address of data,
    // which must still exist while it is torn down.
    std::unique_ptr<ReportDesigner> d;
};

// Builds a layout from nothing and changes it by action, key and mouse. The expected numbers build
// on one another, so a step added in between shifts those after it.
TEST_F(Designer, AddsMovesResizesAndDeletes)
{
    // Without a band there is nowhere to put an object: the call returns -1 and tells the user.
    EXPECT_EQ(d->addObject(ObjectKind::Text), -1);
    EXPECT_EQ(ui.infos, QStringList{QStringLiteral("请先添加一个栏。")});
    d->bandMenu->findChild<QAction*>(QStringLiteral("actBandMasterData"))->trigger();
    d->addBand(BandKind::PageHeader);
    d->addBand(BandKind::ReportTitle);
    QStringList kinds;
    for (const Band& b : d->document().bands)
        kinds << ReportDocument::kindKey(b.kind);
    // The bands were added as MasterData, PageHeader, ReportTitle; the document keeps them in
    // report order, so the master data band is index 2 from here on.
    EXPECT_EQ(kinds, QStringList({"ReportTitle", "PageHeader", "MasterData"}));
    // The new data band took the one available source by itself.
    EXPECT_EQ(d->document().bands[2].dataSet, QStringLiteral("RMDBDataSet1"));

    // New objects go into the selected band, so it is selected before the actions are triggered.
    d->select(2);
    d->objectActions.value(ObjectKind::Text)->trigger();
    d->objectActions.value(ObjectKind::Barcode)->trigger();
    ASSERT_EQ(d->document().bands[2].objects.size(), 2);
    // The text object starts at 0 and is 30 mm wide, so the next one begins at 30.
    EXPECT_EQ(d->document().bands[2].objects[1].rect.left(), 30.0); // next to the first
    EXPECT_EQ(d->document().bands[2].height, 12.0);                  // grown for the bar code

    // Keys move the selected object by half a millimetre, Shift resizes it.
    d->select(2, 0);
    d->canvas()->setFocus();
    QTest::keyClick(d->canvas(), Qt::Key_Down);
    QTest::keyClick(d->canvas(), Qt::Key_Right);
    QTest::keyClick(d->canvas(), Qt::Key_Right, Qt::ShiftModifier);
    // Down and Right each add 0.5 to the position, giving (0.5, 0.5); Shift+Right widens 30 to
    // 30.5 and leaves the height at 6.
    EXPECT_EQ(d->document().bands[2].objects[0].rect, QRectF(0.5, 0.5, 30.5, 6));

    // The mouse: drag the object, then its corner, then the band's bottom edge.
    QCoreApplication::processEvents();
    const QRectF r = d->objectArea(2, 0);
    drag(r.center(), r.center() + QPointF(80, 2));
    // Moved by (80, 2) from (0.5, 0.5).
    EXPECT_EQ(d->document().bands[2].objects[0].rect.topLeft(), QPointF(80.5, 2.5));
    // The area is read again, because the move has put the corner somewhere else.
    const QRectF r2 = d->objectArea(2, 0);
    // Grabs the object 0.4 mm inside its corner and moves 10 mm right and 3 mm down: 30.5 + 10 =
    // 40.5 and 6 + 3 = 9.
    drag(r2.bottomRight() - QPointF(0.4, 0.4), r2.bottomRight() + QPointF(9.6, 2.6));
    EXPECT_EQ(d->document().bands[2].objects[0].rect.size(), QSizeF(40.5, 9));
    const QRectF band = d->bandArea(2);
    // Pulls the lower edge from 0.3 mm above to 7.7 mm below, 8 mm in all. The object now ends at
    // 2.5 + 9 = 11.5, within the band's 12, so the result is 12 + 8 = 20.
    drag(QPointF(band.right() - 5, band.bottom() - 0.3), QPointF(band.right() - 5, band.bottom() + 7.7));
    EXPECT_EQ(d->document().bands[2].height, 20.0);
    // Taking hold of a band's edge leaves no object selected.
    EXPECT_EQ(d->selectedObject(), -1);

    // Delete: the selected object, then the band.
    d->select(2, 1);
    d->actDelete->trigger();
    EXPECT_EQ(d->document().bands[2].objects.size(), 1);
    // With a band selected and no object, the Delete key removes the whole band: 3 become 2.
    d->select(0);
    QTest::keyClick(d->canvas(), Qt::Key_Delete);
    EXPECT_EQ(d->document().bands.size(), 2);
    EXPECT_TRUE(d->isModified());
}

// Double clicks in the lists build an object's text, then the property editors change it. Where a
// widget does not send the signal for a change made by code, the test emits it.
TEST_F(Designer, InsertsFieldsAndVariablesAndEditsProperties)
{
    d->addBand(BandKind::MasterData);
    ASSERT_EQ(d->fieldTree->topLevelItemCount(), 1);
    QTreeWidgetItem* name = d->fieldTree->topLevelItem(0)->child(1);
    ASSERT_EQ(name->text(0), QStringLiteral("CustName"));
    EXPECT_EQ(name->text(1), QStringLiteral("户名"));
    // Emitting the signal runs the same connected code as a real double click, without needing the
    // item's position on screen.
    emit d->fieldTree->itemDoubleClicked(name, 0);
    ASSERT_EQ(d->document().bands[0].objects.size(), 1);
    EXPECT_EQ(d->document().bands[0].objects[0].text, QStringLiteral("[RMDBDataSet1.CustName]"));
    // With the text selected, a variable goes into it.
    QListWidgetItem* op = d->variableList->item(0);
    // The object just inserted is still selected, so [操作员] is appended to its text and no second
    // object appears.
    emit d->variableList->itemDoubleClicked(op);
    EXPECT_EQ(d->document().bands[0].objects[0].text, QStringLiteral("[RMDBDataSet1.CustName][操作员]"));
    ASSERT_EQ(d->variableList->count(), 7);
    // The two variables from SetUp come first, so index 2 is the first of the designer's own. The
    // key is read from the user role, not from the label.
    EXPECT_EQ(d->variableList->item(2)->data(Qt::UserRole).toString(), QStringLiteral("PAGE#"));

    // The property editors write through.
    auto* text = d->properties->findChild<QPlainTextEdit*>(QStringLiteral("propText"));
    ASSERT_TRUE(text);
    text->setPlainText(QStringLiteral("户名:[CustName]"));
    d->properties->findChild<QDoubleSpinBox*>(QStringLiteral("propWidth"))->setValue(55);
    auto* format = d->properties->findChild<QLineEdit*>(QStringLiteral("propFormat"));
    format->setText(QStringLiteral("0.00"));
    // QLineEdit sends editingFinished for user input and not for setText(), so it is emitted by
    // hand; the text box and the spin box report changes made by code themselves.
    emit format->editingFinished();
    const ReportObject& o = d->document().bands[0].objects[0];
    EXPECT_EQ(o.text, QStringLiteral("户名:[CustName]"));
    EXPECT_EQ(o.rect.width(), 55.0);
    EXPECT_EQ(o.format, QStringLiteral("0.00"));

    // Selecting the band itself exchanges the object's editors for the band's.
    d->select(0);
    auto* condition = d->properties->findChild<QLineEdit*>(QStringLiteral("propCondition"));
    EXPECT_FALSE(condition); // not a group header
    // The band holds a text object 6 mm high at its top, so asking for 2 ends at 6.
    d->properties->findChild<QDoubleSpinBox*>(QStringLiteral("propHeight"))->setValue(2);
    EXPECT_EQ(d->document().bands[0].height, 6.0); // not lower than its object
}

// Follows one document through page setup, save, save as and closing; the list of saved bytes
// shows which of these went through onSave.
TEST_F(Designer, PageSetupSaveAndSaveAs)
{
    d->addBand(BandKind::MasterData);
    ui.dialogHandler = [](QDialog& dlg) {
        // A cast to a reference throws if some other dialog turns up, so a wrong dialog cannot
        // pass unnoticed.
        auto& ps = dynamic_cast<PageSetupDialog&>(dlg);
        ps.paper->setCurrentIndex(1);
        // The combo box sends activated for a choice by the user and not for setCurrentIndex(), so
        // the signal is sent by hand.
        emit ps.paper->activated(1);
        ps.landscape->setChecked(true);
        ps.marginLeft->setValue(20);
        return int(QDialog::Accepted);
    };
    // Triggering a disabled action does nothing; this check would then name the cause before the
    // page values fail.
    EXPECT_TRUE(d->actPageSetup->isEnabled());
    d->actPageSetup->trigger();
    const PageSetup s = d->document().page;
    // Landscape is kept as a flag of its own: width and height stay at the upright 148 x 210 and
    // are not swapped.
    EXPECT_EQ(QSizeF(s.width, s.height), QSizeF(148, 210));
    EXPECT_TRUE(s.landscape);
    EXPECT_EQ(s.margins.left(), 20.0);

    QList<QByteArray> saved;
    // Returning true reports a successful save, after which the designer counts as unmodified.
    d->onSave = [&](const ReportDocument& doc) {
        saved << doc.toBytes();
        return true;
    };
    d->actSave->trigger();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(ReportDocument::fromBytes(saved.first()), d->document());
    EXPECT_FALSE(d->isModified());

    QTemporaryDir tmp;
    ui.fileNames = {tmp.filePath(QStringLiteral("副本"))};
    // The name has no extension and gets .rmf. The file is written without calling onSave, so the
    // count of saved documents stays at 1 to the end.
    EXPECT_TRUE(d->saveAs());
    EXPECT_EQ(ReportDocument::fromBytes(readFile(tmp.filePath(QStringLiteral("副本.rmf")))), d->document());

    // Closing with changes asks; Cancel stays, No closes without saving.
    d->addObject(ObjectKind::Line);
    // Taken from the front: the first close is answered Cancel, the second No.
    ui.answers = {ReportUi::Answer::Cancel, ReportUi::Answer::No};
    d->actClose->trigger();
    EXPECT_TRUE(d->isVisible());
    d->actClose->trigger();
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(saved.size(), 1);
    // The scripted host records questions among the infos, which is why they can be counted here.
    EXPECT_EQ(ui.infos.count(QStringLiteral("样式已修改，是否保存？")), 2);
}
