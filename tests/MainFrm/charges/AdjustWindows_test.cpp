// The adjustment-record family and its members end to end against the
// in-process server on both backends: the audit procedures apply their
// after-values and an unaudit restores the water-fee row exactly; refusals
// (collected, held, already in the state, closed period, another company)
// write nothing; the list's date tree, opening list, per-row audit of the
// ticked own rows, log lines after success only, and deletion. Money
// invariants hold at the end of every money test.

#include "AdjustFixture.h"
#include "MainFrm/charges/TCH_ForfeitFrm.h"
#include "MainFrm/charges/TCH_WRQueryDlgFrm.h"
#include "platform/dataset/ClientDataSet.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <memory>

using namespace aq;
using test::Adjust;

namespace {

class AdjustWindows : public Adjust {
protected:
    static void clickNode(TCH_AdjustFrm& list, const char* field, const QVariant& value) {
        ASSERT_TRUE(list.cdsMaster->locate(QString::fromLatin1(field), {value}));
        list.dxDBTreeMasterClick();
    }
    std::unique_ptr<TCH_ForfeitFrm> forfeitList() {
        vars.CurrPeriod = 202603;
        return std::unique_ptr<TCH_ForfeitFrm>(show(new TCH_ForfeitFrm(*dm, msg)));
    }
};

} // namespace

TEST_F(AdjustWindows, ForfeitAuditAppliesAndUnauditRestoresTheRowExactly) {
    struct Case {
        const char* name;
        const char* amount;
        int type;
        int ton;
        const char* forfeit; // the row's ForfeitTotail after audit
        const char* derate;  // its DerateTotail
        const char* sum;     // its SumTotail
    };
    const Case cases[] = {
        {"supplementary charge", "12.5", 1, 0, "12.5", "0", "112.5"},
        {"waiver", "-30", 1, 0, "0", "30", "70"},
        {"quantity at the row's price", "0", 0, 4, "10", "0", "110"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int row = addRow("C1", "00", "100");
        const QStringList before = rowValues(row);
        const int doc = addForfeit("C1", "00", row, c.amount, c.type, c.ton);
        ASSERT_EQ(call("spCH_Forfeit", doc, 1).toStdString(), "");
        EXPECT_EQ(amount("RE_DATA", "ForfeitTotail", row), QString::fromLatin1(c.forfeit));
        EXPECT_EQ(amount("RE_DATA", "DerateTotail", row), QString::fromLatin1(c.derate));
        EXPECT_EQ(amount("RE_DATA", "SumTotail", row), QString::fromLatin1(c.sum));
        EXPECT_EQ(intOf("RE_DATA", "ForfeitTon", row), c.ton);
        EXPECT_EQ(intOf("CH_Forfeit", "Audited", doc), 1);
        EXPECT_EQ(scalar(QStringLiteral("SELECT AuditUser FROM CH_Forfeit WHERE RecNo = :r"), {{QStringLiteral("r"), doc}})
                      .toString(),
                  QStringLiteral("admin"));
        expectInvariants();
        // The list's editing is refused on the server once audited.
        EXPECT_EQ(call("spCH_Forfeit", doc, 1).section(u':', 0, 0), QStringLiteral("proc"));
        ASSERT_EQ(call("spCH_Forfeit", doc, 0).toStdString(), "");
        EXPECT_EQ(rowValues(row), before);
        EXPECT_EQ(intOf("CH_Forfeit", "Audited", doc), 0);
        expectInvariants();
    }
}

TEST_F(AdjustWindows, ForfeitRefusalsWriteNothing) {
    const int collected = addRow("C1", "00", "100");
    ASSERT_EQ(collect("C1", QString::number(collected), "100").toStdString(), "");
    const int held = addRow("C1", "00", "100");
    hold(held);
    const int open = addRow("C1", "00", "100");
    const int foreignRow = addRow("C3", "01", "100");
    struct Case {
        const char* name;
        int doc;
        int flag;
        const char* kind;
        const char* text; // part of the refusal
    };
    const Case cases[] = {
        {"target collected", addForfeit("C1", "00", collected, "5"), 1, "proc", "已经收费"},
        {"target held", addForfeit("C1", "00", held, "5"), 1, "proc", "锁定"},
        {"unaudit of an unaudited record", addForfeit("C1", "00", open, "5"), 0, "proc", "尚未审核"},
        {"waiver above the due", addForfeit("C1", "00", open, "-100.01"), 1, "proc", "减免金额不能大于"},
        {"another company's record", addForfeit("C3", "01", foreignRow, "5"), 1, "auth", "不是本公司的"},
        {"a row of another customer", addForfeit("C2", "00", open, "5"), 1, "auth", "不是用户"},
    };
    const QStringList before = rowValues(open);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString r = call("spCH_Forfeit", c.doc, c.flag);
        EXPECT_EQ(r.section(u':', 0, 0), QString::fromLatin1(c.kind)) << r.toStdString();
        EXPECT_TRUE(r.contains(QString::fromUtf8(c.text))) << r.toStdString();
        EXPECT_EQ(intOf("CH_Forfeit", "Audited", c.doc), 0);
    }
    EXPECT_EQ(rowValues(open), before);
    // Audited in an open period, then the period closes: neither direction runs.
    const int doc = addForfeit("C1", "00", open, "5");
    ASSERT_EQ(call("spCH_Forfeit", doc, 1).toStdString(), "");
    closePeriod();
    EXPECT_TRUE(call("spCH_Forfeit", doc, 0).contains(QStringLiteral("月结")));
    EXPECT_TRUE(call("spCH_Forfeit", addForfeit("C1", "00", open, "5"), 1).contains(QStringLiteral("月结")));
    EXPECT_EQ(intOf("CH_Forfeit", "Audited", doc), 1);
    EXPECT_EQ(amount("RE_DATA", "ForfeitTotail", open), QStringLiteral("5"));
    openPeriod(); // the collection above is dated today
    expectInvariants();
}

TEST_F(AdjustWindows, TheFamilyListOpensOnOwnUnauditedRecordsAndWorksOnlyTickedOwnRows) {
    const int r1 = addRow("C1", "00", "100");
    const int r2 = addRow("C2", "00", "100");
    const int r3 = addRow("C3", "01", "100");
    const int r4 = addRow("C1", "00", "50");
    const int f1 = addForfeit("C1", "00", r1, "10", 1, 0, QDate(2026, 3, 2));
    const int f2 = addForfeit("C2", "00", r2, "10", 1, 0, QDate(2026, 3, 5));
    const int f3 = addForfeit("C3", "01", r3, "10", 1, 0, QDate(2026, 3, 7));
    const int f4 = addForfeit("C1", "00", r4, "-5", 1, 0, QDate(2026, 3, 5));
    ASSERT_EQ(call("spCH_Forfeit", f4, 1).toStdString(), "");
    // Another month: not in the tree of March.
    const int f5 = addForfeit("C1", "00", r1, "1", 1, 0, QDate(2026, 4, 1));

    auto list = forfeitList();
    EXPECT_EQ(list->dxSpinEdit1->value(), 2026);
    EXPECT_EQ(list->dxSpinEdit2->value(), 3);
    EXPECT_EQ(listed(*list->cdsDetail), (QList<int>{f1, f2, f5})); // own, unaudited, of any month
    // The tree: the month and the session company's days.
    ASSERT_EQ(list->cdsMaster->recordCount(), 3);
    clickNode(*list, "_date", QStringLiteral("2026-03-05"));
    EXPECT_EQ(listed(*list->cdsDetail), (QList<int>{f2, f4}));
    // The head company's month node lists every company's records of the month.
    clickNode(*list, "id", 1);
    EXPECT_EQ(listed(*list->cdsDetail), (QList<int>{f1, f2, f3, f4}));
    ASSERT_TRUE(list->cdsDetail->locate(QStringLiteral("RecNo"), {f4}));
    list->cdsDetailAfterScroll();
    EXPECT_TRUE(list->actNAudit->isVisible());
    EXPECT_FALSE(list->actEdit->isEnabled());
    ASSERT_TRUE(list->cdsDetail->locate(QStringLiteral("RecNo"), {f1}));
    list->cdsDetailAfterScroll();
    EXPECT_TRUE(list->actAudit->isVisible());
    EXPECT_TRUE(list->actEdit->isEnabled());

    // 审核 on all four: f1 and f2 are called, f3 (another company) and f4
    // (audited) are passed over; f2's row was collected meanwhile, so its
    // refusal is shown and not logged.
    ASSERT_EQ(collect("C2", QString::number(r2), "100").toStdString(), "");
    tick(*list->cdsDetail, {f1, f2, f3, f4});
    list->actAuditExecute();
    EXPECT_EQ(intOf("CH_Forfeit", "Audited", f1), 1);
    EXPECT_EQ(intOf("CH_Forfeit", "Audited", f2), 0);
    EXPECT_EQ(intOf("CH_Forfeit", "Audited", f3), 0);
    EXPECT_TRUE(msg.texts().join(u'|').contains(QStringLiteral("已经收费"))) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(logs(QStringLiteral("审核[补缴减免水费处理] 用户编号:%")), 1);
    EXPECT_EQ(logs(QStringLiteral("审核[补缴减免水费处理] 用户编号:C1")), 1);

    // 反审 on the same ticks takes back f1 and f4 only.
    tick(*list->cdsDetail, {f1, f2, f3, f4});
    list->actNAuditExecute();
    EXPECT_EQ(intOf("CH_Forfeit", "Audited", f1), 0);
    EXPECT_EQ(intOf("CH_Forfeit", "Audited", f4), 0);
    EXPECT_EQ(logs(QStringLiteral("反审[补缴减免水费处理] 用户编号:%")), 2);
    EXPECT_EQ(amount("RE_DATA", "SumTotail", r1), QStringLiteral("100"));
    EXPECT_EQ(amount("RE_DATA", "SumTotail", r4), QStringLiteral("50"));

    // 删除: another company's ticked row stays; Cancel deletes nothing.
    tick(*list->cdsDetail, {f2, f3});
    list->actDelExecute();
    EXPECT_EQ(count("SELECT COUNT(*) FROM CH_Forfeit"), 5);
    msg.queueAnswer(MsgAnswer::Ok);
    tick(*list->cdsDetail, {f2, f3});
    list->actDelExecute();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CH_Forfeit WHERE RecNo = :r"), {{QStringLiteral("r"), f2}}).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CH_Forfeit WHERE RecNo = :r"), {{QStringLiteral("r"), f3}}).toInt(), 1);
    EXPECT_EQ(logs(QStringLiteral("删除[补缴减免水费处理] 用户编号:C2")), 1);
    // Nothing ticked: told, nothing done.
    tick(*list->cdsDetail, {});
    list->actAuditExecute();
    EXPECT_TRUE(msg.sawText(QStringLiteral("数据集为空，不能进行此操作。")));
    expectInvariants();
}

TEST_F(AdjustWindows, TheSearchBindsItsTextsAndKeepsToTheMonth) {
    const int r1 = addRow("C1", "00", "100");
    const int f1 = addForfeit("C1", "00", r1, "10");
    addForfeit("C2", "00", addRow("C2", "00", "100"), "10");
    auto list = forfeitList();
    list->dxEdit1->setText(QStringLiteral("C1-"));
    list->ActFastExecute();
    EXPECT_EQ(listed(*list->cdsDetail), (QList<int>{f1}));
    list->dxEdit1->clear();
    list->dxEdit2->setText(QStringLiteral("x' OR '1'='1"));
    list->ActFastExecute();
    EXPECT_TRUE(listed(*list->cdsDetail).isEmpty());
    list->dxSpinEdit2->setValue(4);
    list->dxEdit2->clear();
    list->dxEdit3->setText(QStringLiteral("中山路"));
    list->ActFastExecute();
    EXPECT_TRUE(listed(*list->cdsDetail).isEmpty());
}

TEST_F(AdjustWindows, TheForfeitDialogChecksCompanyRowAndAmount) {
    const int row = addRow("C1", "00", "100");
    TCH_ForfeitDlgFrm dlg(*dm, msg);
    dlg.EditMode = QStringLiteral("A");
    show(&dlg);
    EXPECT_EQ(dlg.cbType->currentIndex(), 1);
    EXPECT_FALSE(dlg.edTon->isEnabled());
    dlg.edMeterNo->setText(QStringLiteral("C3-01"));
    dlg.MeterKeyPress();
    EXPECT_TRUE(msg.sawText(QStringLiteral("水表编号为：C3-01的用户不是本公司的，您没有权限编辑,请核对后重新输入!")));
    EXPECT_TRUE(dlg.FDataSet->fieldByName(QStringLiteral("CustID")).asString().isEmpty());
    dlg.edMeterNo->setText(QStringLiteral("X'1"));
    dlg.MeterKeyPress();
    EXPECT_TRUE(msg.sawText(QStringLiteral("未找到编号为：X'1的用户资料，请核对后重新输入!")));
    dlg.edMeterNo->setText(QStringLiteral("C1-01"));
    dlg.MeterKeyPress();
    EXPECT_EQ(dlg.FDataSet->fieldByName(QStringLiteral("CustID")).asString().trimmed(), QStringLiteral("C1"));
    EXPECT_EQ(dlg.FDataSet->fieldByName(QStringLiteral("CustAddr")).asString(), QStringLiteral("中山路C1号"));
    dlg.CheckBox1->setChecked(false);
    dlg.actPostExecute();
    EXPECT_TRUE(msg.sawText(QStringLiteral("请选择要补缴或减免的用水数据!")));
    // The arrears picker in single-pick mode gives the row.
    onDialogs([](QDialog& d) {
        if (auto* picker = qobject_cast<TCH_WRQueryDlgFrm*>(&d))
            picker->BitBtn1Click();
    });
    dlg.PickClick();
    EXPECT_EQ(dlg.edRecNos->text().toInt(), row);
    dlg.actPostExecute();
    EXPECT_TRUE(msg.sawText(QStringLiteral("补缴或减免的金额不能为0，请输入数值!")));
    // A quantity record is priced at the row's water price.
    dlg.cbType->setCurrentIndex(0);
    EXPECT_TRUE(dlg.edTon->isEnabled());
    EXPECT_FALSE(dlg.edTotail->isEnabled());
    dlg.edTon->setText(QStringLiteral("4"));
    dlg.PriceTon();
    EXPECT_EQ(dlg.edTotail->text(), QStringLiteral("10"));
    dlg.cbType->setCurrentIndex(1);
    EXPECT_EQ(dlg.edTon->text(), QStringLiteral("0"));
    dlg.edTotail->setText(QStringLiteral("-8"));
    dlg.edDesc->setText(QStringLiteral("表坏"));
    dlg.actPostExecute();
    ASSERT_EQ(dlg.result(), QDialog::Accepted) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM CH_Forfeit WHERE CustID = 'C1' AND CompCode = '00' AND Audited = 0 "
                    "AND ForfeitType = 1 AND MeterNo = 'C1-01'"),
              1);
}

TEST_F(AdjustWindows, EditOpensTheTickedOwnUnauditedRecordsOneByOne) {
    const int r1 = addRow("C1", "00", "100");
    const int f1 = addForfeit("C1", "00", r1, "10");
    const int f2 = addForfeit("C2", "00", addRow("C2", "00", "100"), "10");
    const int f3 = addForfeit("C3", "01", addRow("C3", "01", "100"), "10");
    auto list = forfeitList();
    ASSERT_TRUE(list->cdsMaster->locate(QStringLiteral("id"), {1}));
    list->dxDBTreeMasterClick();
    tick(*list->cdsDetail, {});
    list->actEditExecute();
    EXPECT_TRUE(msg.sawText(QStringLiteral("请选择要修改的记录！")));
    QList<int> opened;
    onDialogs([&](QDialog& d) {
        auto* dlg = qobject_cast<TCH_ForfeitDlgFrm*>(&d);
        if (!dlg)
            return;
        opened << dlg->FDataSet->fieldByName(QStringLiteral("RecNo")).value().toInt();
        EXPECT_FALSE(dlg->edMeterNo->isEnabled()); // the meter of a saved record stays
        dlg->edDesc->setText(QStringLiteral("改: ") + dlg->edDesc->text());
        dlg->actPostExecute();
    });
    tick(*list->cdsDetail, {f1, f2, f3});
    list->actEditExecute();
    EXPECT_EQ(opened, (QList<int>{f1, f2})); // another company's record is passed over
    EXPECT_EQ(count("SELECT COUNT(*) FROM CH_Forfeit WHERE DerateDesc = '改: 抄错'"), 2);
    EXPECT_EQ(logs(QStringLiteral("修改[补缴减免水费处理] 之 序号:%")), 2);
    // A dialog left without saving ends the run.
    opened.clear();
    onDialogs([&](QDialog& d) {
        if (auto* dlg = qobject_cast<TCH_ForfeitDlgFrm*>(&d))
            opened << dlg->FDataSet->fieldByName(QStringLiteral("RecNo")).value().toInt();
    });
    tick(*list->cdsDetail, {f1, f2});
    list->actEditExecute();
    EXPECT_EQ(opened, (QList<int>{f1}));
}

// A quantity record opened to be modified shows its amount at the row's
// water price (read again, not only when the row is picked) and saves a
// changed quantity at that price; a dialog closed with OK, saved or left
// unchanged, goes on to the next ticked record.
TEST_F(AdjustWindows, AQuantityRecordIsModifiedAtItsRowsPrice) {
    const int r1 = addRow("C1", "00", "100");
    const int f1 = addForfeit("C1", "00", r1, "10", 0, 4);
    const int f2 = addForfeit("C2", "00", addRow("C2", "00", "100"), "10");
    const int f3 = addForfeit("C1", "00", r1, "-5");
    auto list = forfeitList();
    ASSERT_TRUE(list->cdsMaster->locate(QStringLiteral("id"), {1}));
    list->dxDBTreeMasterClick();
    QList<int> opened;
    QStringList shown;
    onDialogs([&](QDialog& d) {
        auto* dlg = qobject_cast<TCH_ForfeitDlgFrm*>(&d);
        if (!dlg)
            return;
        const int recNo = dlg->FDataSet->fieldByName(QStringLiteral("RecNo")).value().toInt();
        opened << recNo;
        shown << dlg->edTotail->text();
        if (recNo == f1) {
            dlg->edTon->setText(QStringLiteral("6"));
            dlg->PriceTon();
        }
        dlg->actPostExecute(); // f2, f3: OK without a change
    });
    tick(*list->cdsDetail, {f1, f2, f3});
    list->actEditExecute();
    EXPECT_EQ(opened, (QList<int>{f1, f2, f3})) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(shown.value(0), QStringLiteral("10"));
    EXPECT_EQ(intOf("CH_Forfeit", "ForfeitTon", f1), 6);
    EXPECT_EQ(amount("CH_Forfeit", "ForfeitTotail", f1), QStringLiteral("15"));
    // Audited, the server prices the quantity from the row itself.
    ASSERT_EQ(call("spCH_Forfeit", f1, 1).toStdString(), "");
    EXPECT_EQ(amount("RE_DATA", "ForfeitTotail", r1), QStringLiteral("15"));
    expectInvariants();
}

TEST_F(AdjustWindows, ADeleteRefusedByTheServerDeletesNothing) {
    const int f1 = addForfeit("C1", "00", addRow("C1", "00", "100"), "10");
    const int f2 = addForfeit("C2", "00", addRow("C2", "00", "100"), "10");
    auto list = forfeitList();
    tick(*list->cdsDetail, {f1, f2});
    // f2 was audited by another operator after the list was read.
    ASSERT_EQ(call("spCH_Forfeit", f2, 1).toStdString(), "");
    msg.queueAnswer(MsgAnswer::Ok);
    list->actDelExecute();
    EXPECT_TRUE(msg.sawText(QStringLiteral("  此记录已经被其它数据引用，不能删除!   "))) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM CH_Forfeit"), 2);
    EXPECT_EQ(logs(QStringLiteral("删除%")), 0);
    expectInvariants();
}

// A meter number typed into an adjustment and Enter: looked up (the
// dialog's Enter moves on, the box still does its own).
TEST_F(AdjustWindows, EnterInTheMeterBoxLooksTheMeterUp) {
    addRow("C1", "00", "100");
    TCH_ForfeitDlgFrm dlg(*dm, msg);
    dlg.EditMode = QStringLiteral("A");
    show(&dlg);
    dlg.activateWindow();
    struct Case {
        const char* typed;
        const char* cust;
    };
    for (const Case& c : {Case{"X9-01", ""}, Case{"C1-01", "C1"}}) {
        SCOPED_TRACE(c.typed);
        dlg.edMeterNo->clear();
        dlg.edMeterNo->setFocus();
        QCoreApplication::processEvents();
        QTest::keyClicks(dlg.edMeterNo, QString::fromLatin1(c.typed));
        QTest::keyClick(dlg.edMeterNo, Qt::Key_Return);
        EXPECT_EQ(dlg.FDataSet->fieldByName(QStringLiteral("CustID")).asString().trimmed(), QString::fromLatin1(c.cust))
            << msg.texts().join(u'|').toStdString();
    }
    EXPECT_TRUE(dlg.isVisible());
}
