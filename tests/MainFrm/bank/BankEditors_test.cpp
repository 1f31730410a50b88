// The bank editors against the in-process server on both backends: the
// company tabs, the copy of ticked rows to another bank's shared rows, the
// layout dialog's checks and new-row defaults, and codes made in the dialog
// being shared.

#include "../customers/CustFilesFixture.h"
#include "MainFrm/bank/BK_BankDlgFrm.h"
#include "MainFrm/bank/BK_BanksFrm.h"
#include "MainFrm/bank/BK_CopyBackCodeDlgFrm.h"
#include "MainFrm/bank/BK_FlagsDlgFrm.h"
#include "MainFrm/bank/BK_FlagsFrm.h"
#include "MainFrm/bank/BK_FormatOutDlgFrm.h"
#include "MainFrm/bank/BK_FormatInFrm.h"
#include "MainFrm/bank/BK_FormatOutFrm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabBar>

using namespace aq;

namespace {

// Shows the bank windows and dialogs on the fixture's test server, works them through their
// handlers and widgets, and counts the stored rows afterwards. A list window combines the bank
// chosen in the tree with the company tab to fill cdsDetail, and the dialogs take their statement
// and parameters from the same choice. Dialogs opened by a window are answered by a handler given
// to onDialogs, which has to be set before the action that opens them. SetUp adds a second bank
// and three layout rows of bank B1 to the customer fixture's data.
class BankEditors : public test::CustFiles {
protected:
    // A skip or fatal failure in the base SetUp returns from that function alone, so it has to be
    // asked for here before more rows are inserted.
    void SetUp() override {
        CustFiles::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        run("INSERT INTO BK_Banks (RecNo, BankCode, BankName) VALUES (2, 'B2', '建设银行')");
        // Each text fills company, column number and description. The first two rows are shared,
        // once through NULL and once through an empty company; the third belongs to 01.
        for (const char* row : {"NULL, 1, '[用户编号]'", "'', 2, '[应扣金额]'", "'01', 1, '[银行帐号]'"})
            run(QStringLiteral("INSERT INTO BK_FormatOut (BankCode, CompCode, ColSeq, ColDesc, DataType, ColLength, "
                               "Decimal, ColAlign, SpaceFill, DecimalPoint, DateFormat, EndStr) VALUES ('B1', %1, "
                               "'字符型', 10, 0, '左对齐', '无', 0, 'YYYYMMDD', '|')")
                    .arg(QString::fromUtf8(row))
                    .toUtf8()
                    .constData());
    }

    // Locating the bank just moves the cursor, so the click handler is called directly to make the
    // window load that bank's rows.
    template <class W> void clickBank(W& w, const char* bank) {
        ASSERT_TRUE(w.cdsMaster->locate(QStringLiteral("BankCode"), {QString::fromLatin1(bank)}));
        w.dxDBTreeMasterClick();
    }
    // Tabs are found by the company code kept as tab data, since their captions may differ from
    // it. -1 means no such tab, and 0 is the shared one.
    static int tabOf(bankwin::TBankTreeListFrm& w, const char* company) {
        for (int i = 0; i < w.tabCompany->count(); ++i)
            if (w.tabCompany->tabData(i).toString() == QLatin1String(company))
                return i;
        return -1;
    }
    // Trims each value, so padded codes compare equal to the plain text in the tests.
    static QStringList column(ClientDataSet& ds, const char* field) {
        QStringList out;
        for (int r = 0; r < ds.recordCount(); ++r)
            out << ds.valueAt(r, ds.fieldIndex(QString::fromLatin1(field))).toString().trimmed();
        return out;
    }
};

TEST_F(BankEditors, CompanyTabsAndCopyToTheSharedRowsOfAnotherBank) {
    TBK_FormatOutFrm w(*dm, msg);
    show(&w);
    ASSERT_EQ(w.tabCompany->tabText(0), QString::fromUtf8("共用"));
    clickBank(w, "B1");
    EXPECT_EQ(column(*w.cdsDetail, "ColDesc"), (QStringList{QString::fromUtf8("[用户编号]"), QString::fromUtf8("[应扣金额]")}));
    const int tab01 = tabOf(w, "01");
    // Fatal, and above 0 rather than above -1, because the first tab holds the shared rows and
    // cannot be the one of 01.
    ASSERT_GT(tab01, 0);
    w.tabCompany->setCurrentIndex(tab01);
    EXPECT_EQ(column(*w.cdsDetail, "ColDesc"), QStringList{QString::fromUtf8("[银行帐号]")});
    w.tabCompany->setCurrentIndex(0);
    // The loop below ticks rows 0 and 1, so both shared rows must be back first.
    ASSERT_EQ(w.cdsDetail->recordCount(), 2);

    // Nothing ticked: the notice, nothing copied.
    w.actCopyExecute();
    EXPECT_TRUE(msg.sawText(QString::fromUtf8("请选择要复制的记录!")));
    for (int r = 0; r < 2; ++r)
        w.cdsDetail->setValueAt(r, w.cdsDetail->fieldIndex(QStringLiteral("Selected")), true);
    // Cancel copies nothing; OK with bank B2 and "共用" copies both rows.
    onDialogs([](QDialog& d) { d.reject(); });
    // The rejected dialog must leave the ticks alone: the second copy below runs without ticking
    // the rows again.
    w.actCopyExecute();
    EXPECT_EQ(count("SELECT COUNT(*) FROM BK_FormatOut WHERE BankCode = 'B2'"), 0);
    // Takes the place of the rejecting handler, so the next copy is answered with OK.
    onDialogs([](QDialog& d) {
        auto& copy = dynamic_cast<TBK_CopyBackCodeDlgFrm&>(d);
        EXPECT_EQ(copy.company(), QStringLiteral("null")); // preselected on the current tab
        copy.selectBank(QStringLiteral("B2"));
        d.accept();
    });
    w.actCopyExecute();
    EXPECT_EQ(count("SELECT COUNT(*) FROM BK_FormatOut WHERE BankCode = 'B2' AND CompCode IS NULL"), 2)
        << msg.texts().join(u'|').toStdString();
}

TEST_F(BankEditors, LayoutDialogDefaultsAndChecks) {
    TBK_FormatOutDlgFrm dlg(*dm, msg);
    // Mode, statement and parameters are set before the dialog is shown; the bank preselected
    // below is the B1 of the parameter.
    dlg.EditMode = QStringLiteral("A");
    dlg.setStatement(QStringLiteral("BK_FormatOut.shared"));
    dlg.logic().setParams({{QStringLiteral("bank"), QStringLiteral("B1")}});
    show(&dlg);
    EXPECT_EQ(dlg.cmbBank->currentData().toString(), QStringLiteral("B1"));
    EXPECT_FALSE(dlg.chkDecimalPoint->isChecked());
    EXPECT_EQ(dlg.cmbDataType->currentText(), QString::fromUtf8("字符型"));
    EXPECT_EQ(dlg.cmbAlign->currentText(), QString::fromUtf8("左对齐"));
    EXPECT_EQ(dlg.cmbFill->currentText(), QString::fromUtf8("无"));
    EXPECT_EQ(dlg.edtColLength->value(), 10);
    EXPECT_EQ(dlg.edtDecimal->value(), 0);
    EXPECT_EQ(dlg.cmbDateFormat->currentText(), QStringLiteral("YYYYMMDD"));
    EXPECT_EQ(dlg.cmbEndStr->currentText(), QStringLiteral("|"));

    // A date pattern longer than the column is refused; so is no end string.
    dlg.edtColSeq->setValue(3);
    dlg.cmbDataType->setCurrentIndex(dlg.cmbDataType->findData(QString::fromUtf8("日期型")));
    dlg.cmbDateFormat->setCurrentIndex(dlg.cmbDateFormat->findData(QStringLiteral("YYYY-MM-DD")));
    // YYYY-MM-DD has 10 characters, so a length of 8 is refused. With 10 the pattern just fits and
    // the same entry is saved.
    dlg.edtColLength->setValue(8);
    dlg.CheckBox1->setChecked(false);
    dlg.actPostExecute();
    EXPECT_TRUE(msg.sawText(QString::fromUtf8("您选择的日期格式长度大于\"字段长度\"!")));
    EXPECT_EQ(count("SELECT COUNT(*) FROM BK_FormatOut WHERE ColSeq = 3"), 0);
    dlg.edtColLength->setValue(10);
    dlg.actPostExecute();
    EXPECT_EQ(count("SELECT COUNT(*) FROM BK_FormatOut WHERE ColSeq = 3 AND BankCode = 'B1' AND CompCode IS NULL "
                    "AND ColLength = 10"),
              1)
        << msg.texts().join(u'|').toStdString();
}

TEST_F(BankEditors, CodesMadeInTheDialogAreSharedAndUnique) {
    TBK_FlagsFrm w(*dm, msg);
    show(&w);
    clickBank(w, "B1");
    // Company 02 is chosen on purpose: the code made from this tab must still be stored with a
    // NULL company.
    w.tabCompany->setCurrentIndex(tabOf(w, "02"));
    // Opens a fresh dialog each time with the statement and parameters of the window's list, and
    // returns the dialog result.
    const auto addCode = [&](const char* code) {
        TBK_FlagsDlgFrm dlg(*dm, msg);
        dlg.EditMode = QStringLiteral("A");
        dlg.setStatement(w.cdsDetail->statement());
        dlg.logic().setParams(w.cdsDetail->params());
        show(&dlg);
        EXPECT_EQ(dlg.cmbBank->currentData().toString(), QStringLiteral("B1"));
        dlg.findChild<QLineEdit*>(QStringLiteral("BankFlag"))->setText(QString::fromLatin1(code));
        dlg.CheckBox1->setChecked(false);
        dlg.actPostExecute();
        return dlg.result();
    };
    EXPECT_EQ(addCode("0000"), QDialog::Accepted);
    EXPECT_EQ(count("SELECT COUNT(*) FROM BK_Flags WHERE BankFlag = '0000' AND CompCode IS NULL"), 1);
    msg.clear();
    addCode("0000");
    // Counts 0000 under any company, so a second row could not hide behind another value.
    EXPECT_EQ(count("SELECT COUNT(*) FROM BK_Flags WHERE BankFlag = '0000'"), 1);
    // The unique index's refusal, readable.
    EXPECT_TRUE(msg.texts().join(u'|').contains(QString::fromUtf8("已有相同的记录"))) << msg.texts().join(u'|').toStdString();
    // Copying is offered by the tool bar, the grid's menu and the bank tree's menu.
    EXPECT_EQ(w.actCopy->text(), QStringLiteral("另存为..."));
    EXPECT_EQ(w.actCopy->property("Tag").toInt(), 5206002);
    EXPECT_TRUE(w.pmLeft->actions().contains(w.actCopy));
    EXPECT_TRUE(w.PopupMenu1->actions().contains(w.actCopy));
}

TEST_F(BankEditors, OnTheTreesRootOnlyTheCollectionLayoutRefusesANewRow) {
    int opened = 0;
    // Counts each opened dialog and rejects it at once, so that a modal one cannot hold up the
    // test.
    onDialogs([&opened](QDialog& d) {
        ++opened;
        d.reject();
    });
    TBK_FormatOutFrm out(*dm, msg);
    show(&out);
    ASSERT_TRUE(out.cdsMaster->locate(QStringLiteral("parentID"), {0}));
    out.dxDBTreeMasterClick();
    out.actNewExecute();
    EXPECT_EQ(opened, 0);
    TBK_FormatInFrm in(*dm, msg);
    show(&in);
    // The same root position in the other layout window. The counter was still 0 before, so the 1
    // expected below comes from this window.
    ASSERT_TRUE(in.cdsMaster->locate(QStringLiteral("parentID"), {0}));
    in.actNewExecute();
    EXPECT_EQ(opened, 1);
}

} // namespace

// Stands after the unnamed namespace, whose names stay visible in the rest of this source file, so
// the fixture can still be used.
TEST_F(BankEditors, ANewBankTakesTheNextNumberAndItsDefaults) {
    TBK_BankDlgFrm dlg(*dm, msg);
    dlg.EditMode = QStringLiteral("A");
    show(&dlg);
    dlg.findChild<QLineEdit*>(QStringLiteral("BankCode"))->setText(QStringLiteral("B3"));
    dlg.findChild<QLineEdit*>(QStringLiteral("BankName"))->setText(QStringLiteral("农业银行"));
    // Read before saving and without touching the boxes, so these are the values a new bank starts
    // with.
    EXPECT_TRUE(dlg.findChild<QCheckBox*>(QStringLiteral("IsDeduct"))->isChecked());
    EXPECT_FALSE(dlg.findChild<QCheckBox*>(QStringLiteral("IsConsign"))->isChecked());
    dlg.CheckBox1->setChecked(false);
    dlg.actPostExecute();
    EXPECT_EQ(dlg.result(), QDialog::Accepted) << msg.texts().join(u'|').toStdString();
    // B2 was inserted with number 2, so the new bank gets 3 although the test never enters a
    // number.
    EXPECT_EQ(count("SELECT RecNo FROM BK_Banks WHERE BankCode = 'B3'"), 3);
    // The list shows it among the others.
    TBK_BanksFrm w(*dm, msg);
    show(&w);
    EXPECT_EQ(column(*w.cdsDetail, "BankCode"), (QStringList{"B1", "B2", "B3"}));
}
