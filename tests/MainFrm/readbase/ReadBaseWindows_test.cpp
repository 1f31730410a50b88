// The meter reading base data windows against the in-process server on both
// backends: cycle months stored and ticked again, a cycle without a month
// refused, a new source's code from the server for the chosen company, and
// code and company fixed when a source is edited.

#include "../customers/CustFilesFixture.h"
#include "MainFrm/reading/RE_CycleFrm.h"
#include "MainFrm/reading/RE_SourcesFrm.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

using namespace aq;
using test::CustFiles;

namespace {

// Fills in the cycle and source dialogs as a clerk would, saves with actPostExecute() and reads
// the stored rows back; the last test works the source list window. EditMode is set before a
// dialog is shown, together with KeyWhere for a change or DefaultCompany for a new source, and the
// preset values and locked fields are checked after that. Changes are opened in a second dialog,
// so what it shows comes from the database and not from the widgets used for entry.
class ReadBaseWindows : public CustFiles {
protected:
    // Searches by object name, so the names used in the tests must match those the dialogs give
    // their line edits.
    QLineEdit* edit(QWidget* dlg, const char* name) { return dlg->findChild<QLineEdit*>(QString::fromLatin1(name)); }
    // Row i of the list stands for month i + 1. The result is ascending, whatever order the ticks
    // were set in.
    QList<int> ticks(TRE_CycleDlgFrm& d) {
        QList<int> out;
        for (int i = 0; i < d.MonthList->count(); ++i)
            if (d.MonthList->item(i)->checkState() == Qt::Checked)
                out << i + 1;
        return out;
    }
};

} // namespace

TEST_F(ReadBaseWindows, CycleMonthsAreStoredAndTickedAgain) {
    struct Case {
        const char* code;
        QList<int> months;
        const char* stored;
    };
    // The months of Q are ticked out of order on purpose: 12, 3, 9, 6 must be stored ascending,
    // with two digits and a semicolon after each month, the last one included.
    const Case cases[] = {{"Q", {12, 3, 9, 6}, "03;06;09;12;"},
                          {"J", {1}, "01;"},
                          {"Y", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, "01;02;03;04;05;06;07;08;09;10;11;12;"}};
    for (const Case& c : cases) {
        TRE_CycleDlgFrm add(*dm, msg);
        add.EditMode = QStringLiteral("A");
        show(&add);
        EXPECT_EQ(add.MonthList->item(0)->text(), QStringLiteral("1月份"));
        EXPECT_TRUE(add.codeEdit->isEnabled());
        edit(&add, "CycleCode")->setText(QString::fromLatin1(c.code));
        edit(&add, "CycleName")->setText(QStringLiteral("周期"));
        // Month m is in row m - 1.
        for (int m : c.months)
            add.MonthList->item(m - 1)->setCheckState(Qt::Checked);
        // Unticked, a successful save closes the dialog, which is what makes result() Accepted
        // below.
        add.CheckBox1->setChecked(false);
        add.actPostExecute();
        EXPECT_EQ(add.result(), QDialog::Accepted) << msg.texts().join(u'|').toStdString();
        EXPECT_EQ(scalar(QStringLiteral("SELECT CycleMonth FROM RE_Cycle WHERE CycleCode = :c"),
                         {{QStringLiteral("c"), QString::fromLatin1(c.code)}})
                      .toString(),
                  QString::fromLatin1(c.stored));

        TRE_CycleDlgFrm again(*dm, msg);
        again.EditMode = QStringLiteral("M");
        again.KeyWhere = QStringLiteral("CycleCode = '%1'").arg(QString::fromLatin1(c.code));
        show(&again);
        // ticks() returns ascending months, so the entered order of Q has to be sorted before the
        // comparison.
        QList<int> sorted = c.months;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(ticks(again), sorted) << c.code;
        // The code is the key of the record and cannot be edited in a change.
        EXPECT_FALSE(again.codeEdit->isEnabled());
    }
}

TEST_F(ReadBaseWindows, ACycleWithoutAMonthIsRefusedAndTicksStayForTheNext) {
    TRE_CycleDlgFrm add(*dm, msg);
    add.EditMode = QStringLiteral("A");
    show(&add);
    // Only the code is entered. The name stays blank to the end of the test, and the second save
    // still succeeds, so the first one is refused for the month alone.
    edit(&add, "CycleCode")->setText(QStringLiteral("N"));
    add.actPostExecute();
    EXPECT_TRUE(msg.sawText(QStringLiteral("   请选择抄表月份!  ")));
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_Cycle WHERE CycleCode = 'N'"), 0);
    // Saved with "保存并新增": the ticks are kept for the next cycle.
    add.MonthList->item(1)->setCheckState(Qt::Checked);
    add.CheckBox1->setChecked(true);
    add.actPostExecute();
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_Cycle WHERE CycleCode = 'N'"), 1);
    // Row 1, ticked above, is month 2.
    EXPECT_EQ(ticks(add), QList<int>{2});
    EXPECT_TRUE(add.codeEdit->isEnabled());
}

TEST_F(ReadBaseWindows, ANewSourceTakesItsCompanysNextCode) {
    // Company 01 gets one source while 00 has none, so the next codes differ: 02 for 01, and 01
    // for 00.
    run("INSERT INTO RE_Sources (SourceCode, SourceName, SourceDesc, CompCode) VALUES ('01', '东厂', '', '01')");
    TRE_SourcesDlgFrm add(*dm, msg);
    add.EditMode = QStringLiteral("A");
    add.DefaultCompany = QStringLiteral("01");
    show(&add);
    EXPECT_EQ(edit(&add, "SourceCode")->text(), QStringLiteral("02"));
    EXPECT_EQ(add.CompCode->currentData().toString(), QStringLiteral("01"));
    // Another company: that company's next code.
    add.CompCode->setCurrentIndex(add.CompCode->findData(QStringLiteral("00")));
    // Changing the company in the box alone fetches the new code; no other call is made.
    EXPECT_EQ(edit(&add, "SourceCode")->text(), QStringLiteral("01"));
    // A source without a name is refused.
    add.CheckBox1->setChecked(false);
    add.actPostExecute();
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_Sources WHERE CompCode = '00'"), 0);
    // The same dialog goes on after the refusal: with the name filled in, the second save stores
    // the company and code already chosen.
    edit(&add, "SourceName")->setText(QStringLiteral("一厂"));
    add.actPostExecute();
    EXPECT_EQ(add.result(), QDialog::Accepted) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_Sources WHERE CompCode = '00' AND SourceCode = '01'"), 1);

    TRE_SourcesDlgFrm change(*dm, msg);
    change.EditMode = QStringLiteral("M");
    // Company 00 has just the one source saved above, so the company is enough to find it.
    change.KeyWhere = QStringLiteral("CompCode = '00'");
    show(&change);
    EXPECT_FALSE(edit(&change, "SourceCode")->isEnabled());
    EXPECT_FALSE(change.CompCode->isEnabled());
    EXPECT_EQ(edit(&change, "SourceCode")->text(), QStringLiteral("01"));

    // The server keeps them too, whatever a client sends.
    ClientDataSet ds;
    // Goes past the dialog and its locked fields, straight to the table through a dataset of its
    // own.
    ds.setConnection(&dm->connection());
    ds.setStatement(QStringLiteral("RE_Sources"));
    ds.setWhere(Condition::eq(QStringLiteral("CompCode"), QStringLiteral("00")));
    ds.open();
    ds.edit();
    ds.fieldByName(QStringLiteral("SourceCode")).setValue(QStringLiteral("99"));
    ds.post();
    // The local edit() and post() go through; the refusal comes when the change is sent to the
    // server.
    EXPECT_THROW(ds.applyUpdates(0), std::exception);
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_Sources WHERE SourceCode = '99'"), 0);
    // A name still changes in the dialog.
    TRE_SourcesDlgFrm rename(*dm, msg);
    rename.EditMode = QStringLiteral("M");
    rename.KeyWhere = QStringLiteral("CompCode = '00'");
    show(&rename);
    edit(&rename, "SourceName")->setText(QStringLiteral("一厂新址"));
    rename.actPostExecute();
    EXPECT_EQ(rename.result(), QDialog::Accepted) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_Sources WHERE SourceName = '一厂新址'"), 1);
}

TEST_F(ReadBaseWindows, TheSourceListFollowsTheCompanyTree) {
    // Both companies use code 01, so the rows are told apart by name and company.
    run("INSERT INTO RE_Sources (SourceCode, SourceName, SourceDesc, CompCode) VALUES ('01', '东厂', '', '01')");
    run("INSERT INTO RE_Sources (SourceCode, SourceName, SourceDesc, CompCode) VALUES ('01', '总厂', '', '00')");
    auto* list = show(new TRE_SourcesFrm(*dm, msg));
    ASSERT_TRUE(list->cdsMaster->locate(QStringLiteral("CompanyCode"), {QStringLiteral("01")}));
    list->dxDBTreeMasterClick();
    ASSERT_EQ(list->cdsDetail->recordCount(), 1);
    EXPECT_EQ(list->cdsDetail->fieldByName(QStringLiteral("SourceName")).asString(), QStringLiteral("东厂"));
    list->dxEdit2->clear();
    // Search 2 goes by the source name; with an empty box it asks for one.
    list->fastSearch(2);
    EXPECT_TRUE(msg.sawText(QStringLiteral("请输入来源名称!")));
    list->dxEdit2->setText(QStringLiteral("总"));
    // The tree still stands on company 01, yet the match belongs to 00: the search is not limited
    // to the selected node.
    list->fastSearch(2);
    ASSERT_EQ(list->cdsDetail->recordCount(), 1);
    EXPECT_EQ(list->cdsDetail->fieldByName(QStringLiteral("CompCode")).asString().trimmed(), QStringLiteral("00"));
    delete list;
}
