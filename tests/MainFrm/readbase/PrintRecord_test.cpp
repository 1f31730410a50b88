// The reading list of a reader and period against the in-process server on
// both backends: the year box reaches the year after the current one, a
// query without a reader is refused, an empty book lists every book of the
// reader, and the printed list holds the ticked rows only.

#include "../customers/CustFilesFixture.h"
#include "tests/platform/report/ReportTestUtil.h"
#include "MainFrm/reading/RE_PrintRecordDlgFrm.h"
#include "platform/report/ReportPrinter.h"

#include <QComboBox>
#include <QSpinBox>

using namespace aq;
using test::CustFiles;

namespace {

// Runs the reading list dialog from seeded books and readings to a printed PDF. seedReadings()
// fills the database before the dialog is created, query() loads cdsDetail according to the boxes,
// and the print action puts out the rows marked in the Selected field. Results are checked twice:
// in the dataset through meters(), and in the text read back from the PDF.
class PrintRecord : public CustFiles {
protected:
    // Gives reader li two books and three readings of period 202603: one recorded (M-READ) and one
    // open (M-OPEN) in 03-001, one open (M-TWO) in 03-002. The counts and lists expected in the
    // test follow from this mix.
    void seedReadings() {
        db.query(QStringLiteral("INSERT INTO SY_Users (suUserCode, suUserName, suDesc, suComanyCode, suStates, "
                                "suChangePSWSelf, suCompanyLists) VALUES ('li', '李四', '', '00', 0, 1, '')"));
        run("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) VALUES ('li', 'rd', '李四', '抄表组')");
        run("INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) VALUES ('03', '002', '中区二册', '', 'li')");
        // Book 03-001 is not inserted here, so it must already exist; without it this changes
        // nothing and li would have one book.
        run("UPDATE CM_Books SET EmpCode = 'li' WHERE AreaCode = '03' AND BookCode = '001'");
        for (const char* sql : {
                 "INSERT INTO RE_DATA (YearMonth, MeterNo, AreaBook, CompCode, FullName, Recorded) VALUES (202603, 'M-READ', '03-001', '00', '甲', 1)",
                 "INSERT INTO RE_DATA (YearMonth, MeterNo, AreaBook, CompCode, FullName, Recorded) VALUES (202603, 'M-OPEN', '03-001', '00', '乙', 0)",
                 "INSERT INTO RE_DATA (YearMonth, MeterNo, AreaBook, CompCode, FullName, Recorded) VALUES (202603, 'M-TWO', '03-002', '00', '丙', 0)",
             })
            run(sql);
        writeCache();
    }
    // Returns the meter numbers in dataset order, so a comparison with a list checks the sorting
    // as well as the content.
    QStringList meters(const ClientDataSet& ds) {
        QStringList out;
        const int f = ds.fieldIndex(QStringLiteral("MeterNo"));
        for (int r = 0; r < ds.recordCount(); ++r)
            out << ds.valueAt(r, f).toString().trimmed();
        return out;
    }
    // Selects by the entry's data, not its visible text. A failed ASSERT leaves only this helper;
    // the test goes on with the old selection.
    void choose(QComboBox* box, const char* key) {
        const int i = box->findData(QString::fromLatin1(key));
        ASSERT_GE(i, 0) << key;
        box->setCurrentIndex(i);
    }
};

} // namespace

TEST_F(PrintRecord, AReadersRowsAreListedAndTheTickedOnesPrinted) {
    vars.CurrPeriod = 202603;
    seedReadings();
    TRE_PrintRecordDlgFrm dlg(*dm, msg);
    show(&dlg);
    // The period is year * 100 + month, so 202603 presets 2026 and 3.
    EXPECT_EQ(dlg.seYear->value(), 2026);
    EXPECT_EQ(dlg.seMonth->value(), 3);
    EXPECT_EQ(dlg.seYear->maximum(), 2027);
    dlg.query();
    EXPECT_TRUE(msg.sawText(QStringLiteral("请选择抄表员。")));
    choose(dlg.cbReader, "li");
    EXPECT_EQ(dlg.cbBook->count(), 3); // blank, 03-001, 03-002
    // No book, state 0: every row of the reader's books.
    dlg.query();
    // M-READ was inserted before M-OPEN but is expected after it.
    EXPECT_EQ(meters(*dlg.cdsDetail), (QStringList{"M-OPEN", "M-READ", "M-TWO"}));
    choose(dlg.cbBook, "03-001");
    dlg.cbState->setCurrentIndex(1);
    dlg.query();
    // State 1 keeps unrecorded readings: M-READ drops out as recorded, M-TWO because of its book.
    EXPECT_EQ(meters(*dlg.cdsDetail), QStringList{"M-OPEN"});
    // An unknown state text gives -1, not 0, which would mean every row.
    EXPECT_EQ(TRE_PrintRecordDlgFrm::stateIndex(QStringLiteral("别的")), -1);

    // Print the ticked rows.
    choose(dlg.cbBook, "");
    dlg.cbState->setCurrentIndex(0);
    dlg.query();
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    // The printer has to be replaced before the print action runs, so that the output lands in the
    // file read below.
    dm->reportPrinter = std::make_shared<report::QtReportPrinter>(pdf);
    ASSERT_TRUE(NewReports(*dm, QStringLiteral("00"), QStringLiteral("RE_PrintRecordDlgFrm"), QStringLiteral("抄表清单"),
                           true, false, false, false));
    ClientDataSet& ds = *dlg.cdsDetail;
    const int tick = ds.fieldIndex(QStringLiteral("Selected"));
    const int meter = ds.fieldIndex(QStringLiteral("MeterNo"));
    // Writes the tick of every row, so the result does not depend on what the query left in
    // Selected.
    for (int r = 0; r < ds.recordCount(); ++r)
        ds.setValueAt(r, tick, ds.valueAt(r, meter).toString().trimmed() != QLatin1String("M-READ"));
    dlg.actPrint->trigger();
    // value(0) yields an empty page when nothing was printed, so the checks below fail instead of
    // reading out of range.
    const QString text = report::test::pdfPageTexts(pdf).value(0).join(u'\n');
    EXPECT_TRUE(text.contains(QStringLiteral("M-OPEN"))) << text.toStdString() << msg.texts().join(u'|').toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("M-TWO")));
    EXPECT_FALSE(text.contains(QStringLiteral("M-READ")));
    EXPECT_EQ(ds.recordCount(), 3); // the filter is off again
}
