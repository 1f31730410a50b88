// The stock windows offscreen against the in-process server: the bill
// lists' audit, unaudit and delete over ticked bills with one log line per
// bill the server accepted, and the bill dialogs' rules (the project type,
// picking, typed codes, the stocktaking fill, transfers).

#include "StockFixture.h"
#include "../WindowTestSupport.h"

#include "MainFrm/projects/CK_BillDlgFrm.h"
#include "MainFrm/projects/PR_QueryDlgFrm.h"
#include "MainFrm/projects/CK_BillFrm.h"
#include "MainFrm/projects/MDlgQueryFrm.h"
#include "MainFrm/projects/RP_MaterialsFrm.h"
#include "platform/grid/DBGrid.h"

#include "MainFrm/MainFrm.h"
#include "MainFrm/projects/ProjectsWindows.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace aq::test {
namespace {

// Adds helpers that drive the windows through their handlers, with no mouse or keyboard. Ticks go
// straight into the data sets, auditDirect plays another operator on a session of its own, and
// dialogs opened by a window are answered by a handler set on the message seam beforehand.
class StockWindows : public Stock {
protected:
    // Writes Selected on every row, false as well as true, so a call replaces the earlier ticks
    // and an empty list clears them all. Values are trimmed before comparing, so padded keys still
    // match.
    static void tick(ClientDataSet& ds, const QString& key, const QStringList& which) {
        const int f = ds.fieldIndex(key);
        const int sel = ds.fieldIndex(QStringLiteral("Selected"));
        for (int r = 0; r < ds.recordCount(); ++r)
            ds.setValueAt(r, sel, which.contains(ds.valueAt(r, f).toString().trimmed()));
    }
    static void focus(ClientDataSet& ds, const QString& key, const QString& number) {
        ASSERT_TRUE(ds.locate(key, {number}));
    }
    // Audits past the window under test, which therefore knows nothing of it until it queries
    // again. The procedure's empty result means success. A failing ASSERT leaves only this helper,
    // and the test carries on after it.
    void auditDirect(const char* kind, const QString& number) {
        OperatorSession s(db, QStringLiteral("li"));
        ASSERT_EQ(s.call(QStringLiteral("spCK_%1BillAudit").arg(QString::fromLatin1(kind)),
                         {number, QString(), QString(), 1}),
                  QString())
            << s.lastMessage().toStdString();
    }
    // Matches the whole description, so a log line with different wording or another bill number
    // is not counted.
    int logs(const QString& text) {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM SY_Logs WHERE slDesc = :t"), {{QStringLiteral("t"), text}})
            .toInt();
    }
    // Every picker the seam shows ticks the rows of these materials and is confirmed.
    void pickerTicks(const QStringList& materials) {
        // The list is captured by value because the handler runs after this function has returned.
        // It stays in place for later dialogs until another handler is set, and it rejects a
        // dialog of a different type.
        msg.setDialogHandler([materials](QDialog& d) {
            auto* picker = dynamic_cast<TMDlgQueryFrm*>(&d);
            if (!picker)
                return int(QDialog::Rejected);
            // The picker shows either the catalogue or a warehouse's stock, and the two data sets
            // spell the material column differently.
            const QString key = picker->Catalogue ? QStringLiteral("MaterialNo") : QStringLiteral("MeterialsNo");
            tick(*picker->cdsDetail, key, materials);
            return int(QDialog::Accepted);
        });
    }
    // EditMode is set before showing, so the dialog comes up as a new bill with its number and
    // defaults filled in. The caller owns it.
    std::unique_ptr<TCK_BillDlgFrm> newBill(StockBill kind) {
        auto d = std::make_unique<TCK_BillDlgFrm>(*dm, msg, kind);
        d->EditMode = QStringLiteral("A");
        showSettled(d.get());
        return d;
    }
    QStringList lineMaterials(TCK_BillDlgFrm& d) {
        QStringList out;
        const int f = d.cdsDetail->fieldIndex(QStringLiteral("MaterialNo"));
        for (int r = 0; r < d.cdsDetail->recordCount(); ++r)
            out << d.cdsDetail->valueAt(r, f).toString().trimmed();
        return out;
    }
    // Returns the first line's value for the material as decimal text. "none" stands for a missing
    // line and cannot be mistaken for a number.
    QString lineValue(TCK_BillDlgFrm& d, const QString& material, const char* field) {
        const int f = d.cdsDetail->fieldIndex(QStringLiteral("MaterialNo"));
        for (int r = 0; r < d.cdsDetail->recordCount(); ++r)
            if (d.cdsDetail->valueAt(r, f).toString().trimmed() == material)
                return decimalOf(d.cdsDetail->valueAt(r, d.cdsDetail->fieldIndex(QString::fromLatin1(field)))).toString();
        return QStringLiteral("none");
    }
    // An unknown code makes findData return -1, which leaves the box with nothing selected.
    static void choose(QComboBox* box, const QString& code) { box->setCurrentIndex(box->findData(code)); }
};

TEST_F(StockWindows, AuditUnauditAndDeleteTouchTheRightTickedBillsWithOneLogLineEach) {
    addBill("In", QStringLiteral("RK1"), QStringLiteral("W1"), {{"M1", "5"}});
    addBill("In", QStringLiteral("RK2"), QStringLiteral("W1"), {{"M2", "1"}});
    auditDirect("In", QStringLiteral("RK1"));
    TCK_InBillFrm w(*dm, msg);
    w.setProperty("Tag", 8010);
    showSettled(&w);
    // Opened on the unaudited bills; the query lists both.
    EXPECT_EQ(w.cdsDetail->recordCount(), 1);
    w.actQueryExecute();
    ASSERT_EQ(w.cdsDetail->recordCount(), 2);

    // 反审 with both ticked: only the audited one, one log line.
    tick(*w.cdsDetail, QStringLiteral("InBillNo"), {QStringLiteral("RK1"), QStringLiteral("RK2")});
    w.actNAuditExecute();
    EXPECT_FALSE(audited("In", QStringLiteral("RK1")));
    EXPECT_FALSE(audited("In", QStringLiteral("RK2")));
    // RK2 was ticked too but had not been audited, so it is passed over without a log line.
    EXPECT_EQ(logs(QStringLiteral("反审[入库单] 单号:RK1")), 1);
    EXPECT_EQ(logs(QStringLiteral("反审[入库单] 单号:RK2")), 0);

    // 审核 with RK1 audited again and both ticked: only RK2.
    auditDirect("In", QStringLiteral("RK1"));
    // RK1 was audited outside the window, so the list must be queried again to learn of it. The
    // ticks are set after that, on the rows just loaded.
    w.actQueryExecute();
    tick(*w.cdsDetail, QStringLiteral("InBillNo"), {QStringLiteral("RK1"), QStringLiteral("RK2")});
    w.actAuditExecute();
    EXPECT_TRUE(audited("In", QStringLiteral("RK2")));
    EXPECT_EQ(logs(QStringLiteral("审核[入库单] 单号:RK2")), 1);
    // RK1 has been audited twice by direct call and still has no such line: the procedure alone
    // does not write this log text, the window's action does.
    EXPECT_EQ(logs(QStringLiteral("审核[入库单] 单号:RK1")), 0);
    // RK2 is the bill with one M2, so the stock row shows that its audit really booked the line.
    EXPECT_EQ(stockOf(QStringLiteral("W1"), QStringLiteral("M2")), Exact::fromText(u"1").toString());

    // The focused bill audited: edit and delete refuse.
    w.actQueryExecute();
    // Edit and delete are judged here by the current row, so RK1 has to be made current first.
    focus(*w.cdsDetail, QStringLiteral("InBillNo"), QStringLiteral("RK1"));
    EXPECT_FALSE(w.actEdit->isEnabled());
    w.actDelExecute();
    EXPECT_EQ(msg.texts().last(), QStringLiteral(" 此记录已经审核,不能删除! "));
}

TEST_F(StockWindows, ARefusedAuditShowsWhyAndIsNotLoggedAndDeleteGoesThroughTheServer) {
    addBill("Out", QStringLiteral("CK1"), QStringLiteral("W1"), {{"M1", "3"}});
    addBill("Out", QStringLiteral("CK2"), QStringLiteral("W1"), {{"M1", "3"}});
    TCK_OutBillFrm w(*dm, msg);
    w.setProperty("Tag", 8011);
    showSettled(&w);
    // No stock-in bill has been audited in this test, so W1 holds no M1 and cannot cover the 3
    // asked for.
    tick(*w.cdsDetail, QStringLiteral("OutBillNo"), {QStringLiteral("CK1")});
    w.actAuditExecute();
    EXPECT_FALSE(audited("Out", QStringLiteral("CK1")));
    EXPECT_TRUE(msg.texts().last().contains(QStringLiteral("库存不足"))) << msg.texts().last().toStdString();
    EXPECT_EQ(logs(QStringLiteral("审核[出库单] 单号:CK1")), 0);

    // Nothing ticked, then CK2 ticked and the question answered.
    w.actQueryExecute();
    // The empty list takes all ticks off. Delete then stops at its message, before any question is
    // asked.
    tick(*w.cdsDetail, QStringLiteral("OutBillNo"), {});
    w.actDelExecute();
    EXPECT_EQ(msg.texts().last(), QStringLiteral("  数据为空，不能进行删除操作。 "));
    tick(*w.cdsDetail, QStringLiteral("OutBillNo"), {QStringLiteral("CK2")});
    // The answer has to be queued before the action, which asks its question while it runs.
    msg.queueAnswer(MsgAnswer::Ok);
    w.actDelExecute();
    // One row left in each table: CK2 lost its detail line along with its master, and CK1 was not
    // touched.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CK_OutBillMaster")).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CK_OutBillDetails")).toInt(), 1);
    EXPECT_EQ(logs(QStringLiteral("删除[出库单] 之 出库单号:CK2")), 1);
    // No query is run in between, so the window itself brings its list up to date after deleting.
    EXPECT_EQ(w.cdsDetail->recordCount(), 1);
}

TEST_F(StockWindows, StockInDialogDefaultsProjectTypeAndPicking) {
    auto d = newBill(StockBill::In);
    const QString day = vars.LoginDate.toString(QStringLiteral("yyyyMMdd"));
    // The number is built from the prefix RK, the login date as eight digits and a four-digit
    // serial, which starts at 0001 as there is no other bill.
    EXPECT_EQ(d->edtNo->text(), QStringLiteral("RK") + day + QStringLiteral("0001"));
    EXPECT_FALSE(d->edtNo->isEnabled());
    EXPECT_EQ(d->cbCK->currentData().toString(), QStringLiteral("W1"));
    // Unlike the warehouse, the type is not preselected, so the user has to choose it. The project
    // box stays disabled until the type calls for it.
    EXPECT_EQ(d->cbType->currentIndex(), -1);
    EXPECT_FALSE(d->edtProject->isEnabled());

    // A picked material twice stays one line, at the purchase price, quantity 1.
    pickerTicks({QStringLiteral("M1")});
    d->dxDBGrid1MaterialNoButtonClick();
    d->dxDBGrid1MaterialNoButtonClick();
    EXPECT_EQ(lineMaterials(*d), QStringList{QStringLiteral("M1")});
    EXPECT_EQ(lineValue(*d, QStringLiteral("M1"), "MaterialPrice"), QStringLiteral("8"));
    EXPECT_EQ(lineValue(*d, QStringLiteral("M1"), "Quantity"), QStringLiteral("1"));
    // A typed code takes the purchase price too; an unknown one is told.
    d->actNewExecute();
    // Typing is imitated in three steps: set the code, post the row, then call the grid's edited
    // handler, which looks the material up. 100 is M2's MenPrice from the fixture.
    d->cdsDetail->fieldByName(QStringLiteral("MaterialNo")).setValue(QStringLiteral("M2"));
    d->cdsDetail->post();
    d->dxDBGrid1Edited();
    EXPECT_EQ(lineValue(*d, QStringLiteral("M2"), "MaterialPrice"), QStringLiteral("100"));
    d->actNewExecute();
    d->cdsDetail->fieldByName(QStringLiteral("MaterialNo")).setValue(QStringLiteral("NOPE"));
    d->cdsDetail->post();
    d->dxDBGrid1Edited();
    EXPECT_EQ(msg.texts().last(), QStringLiteral("  不存在此品种代码，请重新录入。 "));
    // The message does not remove the line with the unknown code. It is deleted by hand here,
    // which asks for confirmation and leaves M1 and M2.
    msg.queueAnswer(MsgAnswer::Ok);
    ASSERT_TRUE(d->cdsDetail->locate(QStringLiteral("MaterialNo"), {QStringLiteral("NOPE")}));
    d->actDelExecute();
    EXPECT_EQ(lineMaterials(*d).size(), 2);

    // The type is required; "002" needs a project.
    d->BitBtn1Click();
    EXPECT_EQ(msg.texts().last(), QStringLiteral("入库类型不能为空，请重新输入。"));
    choose(d->cbType, QStringLiteral("002"));
    EXPECT_TRUE(d->edtProject->isEnabled());
    d->BitBtn1Click();
    EXPECT_EQ(msg.texts().last(), QStringLiteral("入库类型为工程退料时,工程编号不能为空，请检查!"));
    // Neither refused save has written anything: no type at first, then type "002" without a
    // project.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CK_InBillMaster")).toInt(), 0);
    d->edtProject->setText(QStringLiteral("P1"));
    d->BitBtn1Click();
    // Company and user are not entered in the dialog but come from the session, here 00 and admin.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CK_InBillMaster WHERE ProjectsNo = 'P1' AND "
                                    "InBillCompcode = '00' AND InBillUser = 'admin'"))
                  .toInt(),
              1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CK_InBillDetails")).toInt(), 2);
}

TEST_F(StockWindows, StockOutProjectIsTypedAndReadAndQuantitiesMustBePositive) {
    addProject(QStringLiteral("P1"), QStringLiteral("00"), QStringLiteral("张家"));
    // The stock-out picker offers what the warehouse holds, so M1 must be booked in before it can
    // be picked.
    addBill("In", QStringLiteral("RK1"), QStringLiteral("W1"), {{"M1", "5"}});
    auditDirect("In", QStringLiteral("RK1"));
    auto d = newBill(StockBill::Out);
    // Picked from the warehouse's stock at the sales price.
    pickerTicks({QStringLiteral("M1")});
    d->dxDBGrid1MaterialNoButtonClick();
    EXPECT_EQ(lineValue(*d, QStringLiteral("M1"), "MaterialPrice"), QStringLiteral("12"));
    choose(d->cbType, QStringLiteral("002"));
    d->BitBtn1Click();
    EXPECT_EQ(msg.texts().last(), QStringLiteral("出库类型为工程领料时,工程编号不能为空，请检查!"));
    d->edtProject->setText(QStringLiteral("P9"));
    // With a number typed in, the button looks the project up instead of opening a picker: P9 is
    // reported as missing, P1 brings its customer name.
    d->dxDBButtonEdit1ButtonClick();
    EXPECT_EQ(msg.texts().last(), QStringLiteral("工程编号[P9]不存在,请检查!"));
    d->edtProject->setText(QStringLiteral("P1"));
    d->dxDBButtonEdit1ButtonClick();
    EXPECT_EQ(d->edtCustName->text(), QStringLiteral("张家"));
    // The line is edited through the data set rather than the grid, so its read-only state has to
    // be lifted first.
    d->cdsDetail->setReadOnly(false);
    d->cdsDetail->edit();
    // A default Decimal is zero, the largest value the rule "greater than 0" must still refuse.
    d->cdsDetail->fieldByName(QStringLiteral("Quantity")).setValue(QVariant::fromValue(Decimal()));
    d->cdsDetail->post();
    d->BitBtn1Click();
    EXPECT_EQ(msg.texts().last(), QStringLiteral("品种[M1]的数量必须大于0!"));
    // The refused save left the dialog usable with M1 as the current line, so the same row can be
    // corrected and saved.
    d->cdsDetail->edit();
    d->cdsDetail->fieldByName(QStringLiteral("Quantity")).setValue(QVariant::fromValue(Decimal(2)));
    d->cdsDetail->post();
    d->BitBtn1Click();
    // The customer name stored with the bill is the one the project lookup filled in.
    EXPECT_EQ(scalar(QStringLiteral("SELECT CustName FROM CK_OutBillMaster")).toString(), QStringLiteral("张家"));
}

TEST_F(StockWindows, StockOutPicksTheProjectAndIssuesItsBudget) {
    addProject(QStringLiteral("P2"), QStringLiteral("00"), QStringLiteral("李家"));
    // The budget asks for 3 of M1 and 2.5 of M2, both at price 4, which matches neither catalogue
    // price.
    for (const auto& [material, qty] : {std::pair{"M1", "3"}, std::pair{"M2", "2.5"}})
        db.query(QStringLiteral("INSERT INTO PR_BudgetDetails (BudgetNo, ProjectsNo, CompCode, MaterialNo, MaterialName, "
                                "MaterialSpecification, MaterialUnit, MaterialPrice, Quantity) "
                                "VALUES ('YS1', 'P2', '00', :m, :m, '', '米', 4, :q)"),
                 {{QStringLiteral("m"), QString::fromLatin1(material)}, {QStringLiteral("q"), QString::fromLatin1(qty)}});
    addBill("In", QStringLiteral("RK1"), QStringLiteral("W1"), {{"M1", "5"}});
    auditDirect("In", QStringLiteral("RK1"));
    auto d = newBill(StockBill::Out);
    // A line of M1 already there is replaced by the budget's, not doubled.
    pickerTicks({QStringLiteral("M1")});
    d->dxDBGrid1MaterialNoButtonClick();
    choose(d->cbType, QStringLiteral("002"));
    // Replaces the material picker's handler, which would reject this dialog. The picker's query
    // has to run before a row can be located in it.
    msg.setDialogHandler([](QDialog& dlg) {
        auto* picker = dynamic_cast<TPR_QueryDlgFrm*>(&dlg);
        if (!picker)
            return int(QDialog::Rejected);
        picker->actQueryExecute();
        EXPECT_TRUE(picker->cdsDetail->locate(QStringLiteral("ProjectsNo"), {QStringLiteral("P2")}));
        return int(QDialog::Accepted);
    });
    // Nothing has been typed as project number this time, so the button opens the picker.
    // Accepting it fills in the project, its customer and the budget's lines.
    d->dxDBButtonEdit1ButtonClick();
    EXPECT_EQ(d->edtProject->text().trimmed(), QStringLiteral("P2"));
    EXPECT_EQ(d->edtCustName->text(), QStringLiteral("李家"));
    // M2 is listed although W1 has none: the budget's lines are not limited to what the warehouse
    // holds.
    EXPECT_EQ(lineMaterials(*d), (QStringList{QStringLiteral("M1"), QStringLiteral("M2")}));
    EXPECT_EQ(lineValue(*d, QStringLiteral("M1"), "Quantity"), QStringLiteral("3"));
    // The line total is quantity times the budget price: 2.5 * 4 = 10.
    EXPECT_EQ(lineValue(*d, QStringLiteral("M2"), "MaterialTotail"), QStringLiteral("10"));
}

TEST_F(StockWindows, StocktakingFillAndTransferWarehouses) {
    addBill("In", QStringLiteral("RK1"), QStringLiteral("W1"), {{"M1", "2"}, {"M2", "3"}});
    auditDirect("In", QStringLiteral("RK1"));
    auto d = newBill(StockBill::Adv);
    // Only the session company's warehouses are counted.
    EXPECT_EQ(d->cbCK->findData(QStringLiteral("W9")), -1);
    // A warehouse is preselected in a new bill, so the choice is cleared to reach the first
    // refusal. W2 then gives the second, because nothing was booked into it.
    d->cbCK->setCurrentIndex(-1);
    d->ActAutoAddExecute();
    EXPECT_EQ(msg.texts().last(), QStringLiteral("  盘点仓库不能为空，请选择盘点仓库。 "));
    choose(d->cbCK, QStringLiteral("W2"));
    d->ActAutoAddExecute();
    EXPECT_EQ(msg.texts().last(), QStringLiteral("  盘点仓库中没任何商品，请先入库。 "));
    EXPECT_TRUE(lineMaterials(*d).isEmpty());
    choose(d->cbCK, QStringLiteral("W1"));
    d->ActAutoAddExecute();
    EXPECT_EQ(lineMaterials(*d), (QStringList{QStringLiteral("M1"), QStringLiteral("M2")}));
    EXPECT_EQ(lineValue(*d, QStringLiteral("M1"), "Quantity"), QStringLiteral("2"));
    // The fill sets the counted quantity equal to the book quantity, so the difference starts at 0
    // until someone enters a count.
    EXPECT_EQ(lineValue(*d, QStringLiteral("M1"), "ChaQuantity"), QStringLiteral("0"));
    ASSERT_TRUE(d->cdsDetail->locate(QStringLiteral("MaterialNo"), {QStringLiteral("M1")}));
    d->cdsDetail->edit();
    d->cdsDetail->fieldByName(QStringLiteral("AdvQuantity")).setValue(QVariant::fromValue(Decimal::fromString(u"1.5")));
    d->cdsDetail->post();
    // The difference is counted minus book, recalculated when the row is posted: 1.5 - 2 = -0.5. A
    // shortage is negative.
    EXPECT_EQ(lineValue(*d, QStringLiteral("M1"), "ChaQuantity"), QStringLiteral("-0.5"));
    // The bill number is kept here so that the audit after the save can name the bill.
    const QString number = d->edtNo->text();
    d->BitBtn1Click();
    auditDirect("Adv", number);
    // Auditing the stocktaking brings the stock from the book's 2 to the counted 1.5.
    EXPECT_EQ(stockOf(QStringLiteral("W1"), QStringLiteral("M1")), Exact::fromText(u"1.5").toString());

    // A new transfer starts with both warehouses empty and asks for the from-warehouse.
    auto m = newBill(StockBill::Move);
    EXPECT_EQ(m->cbCK->currentIndex(), -1);
    EXPECT_EQ(m->cbToCK->currentIndex(), -1);
    m->dxDBGrid1MaterialNoButtonClick();
    EXPECT_EQ(msg.texts().last(), QStringLiteral("请选择调出仓库!"));
    choose(m->cbCK, QStringLiteral("W1"));
    // Choosing the same warehouse on both sides does not hinder picking. It is refused when the
    // bill is saved.
    choose(m->cbToCK, QStringLiteral("W1"));
    pickerTicks({QStringLiteral("M2")});
    m->dxDBGrid1MaterialNoButtonClick();
    EXPECT_EQ(lineMaterials(*m), QStringList{QStringLiteral("M2")});
    m->BitBtn1Click();
    EXPECT_EQ(msg.texts().last(), QStringLiteral("调出仓库和调入仓库不能为空,也不能相同,请检查!"));
    choose(m->cbToCK, QStringLiteral("W2"));
    m->BitBtn1Click();
    // The one detail row comes from the second save, so the refused one left nothing behind. The
    // messages are printed on failure because a refusal would be explained there.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CK_MoveBillDetails")).toInt(), 1) << msg.texts().join(u"|").toStdString();
}

TEST_F(StockWindows, MaterialsWarehousesAndStockOnHand) {
    TRP_MaterialsFrm w(*dm, msg);
    w.setProperty("Tag", 8002);
    showSettled(&w);
    ASSERT_TRUE(w.cdsMaster->locate(QStringLiteral("RecNo"), {2}));
    w.dxDBTreeMasterClick();
    EXPECT_EQ(w.cdsDetail->recordCount(), 2);
    // A new material: the selected type's number, unit 个; the number follows a type change.
    TRP_MaterialsDlgFrm d(*dm, msg, &w);
    // The dialog was given the materials window, so it starts from the type selected there.
    d.EditMode = QStringLiteral("A");
    showSettled(&d);
    // The number is the type as three digits and a serial of five: type 2 gives 002 and 00001. M1
    // and M2 already belong to that type but do not raise the serial.
    EXPECT_EQ(d.edtNo->text(), QStringLiteral("00200001"));
    EXPECT_EQ(d.FDataSet->fieldByName(QStringLiteral("MaterialUnit")).asString(), QStringLiteral("个"));
    // Type 1 has no materials, so its numbering starts at 00100001. The row saved below must carry
    // both the new number and the new type.
    d.cbType->setCurrentIndex(d.cbType->findData(QStringLiteral("1")));
    EXPECT_EQ(d.edtNo->text(), QStringLiteral("00100001"));
    d.findChild<QLineEdit*>(QStringLiteral("edtMaterialName"))->setText(QStringLiteral("阀门"));
    d.CheckBox1->setChecked(false);
    d.actPostExecute();
    EXPECT_EQ(scalar(QStringLiteral("SELECT MaterialType FROM PR_Materials WHERE MaterialNo = '00100001'")).toInt(), 1);

    // A new warehouse belongs to the session's company.
    TPR_CKInfoDlgFrm c(*dm, msg);
    c.EditMode = QStringLiteral("A");
    showSettled(&c);
    c.edtCode->setText(QStringLiteral("W5"));
    c.CheckBox1->setChecked(false);
    c.actPostExecute();
    EXPECT_EQ(scalar(QStringLiteral("SELECT CompCode FROM PR_CKInfo WHERE CKCode = 'W5'")).toString().trimmed(),
              QStringLiteral("00"));

    // Stock on hand: read only, the stock of the clicked warehouse.
    addBill("In", QStringLiteral("RK1"), QStringLiteral("W1"), {{"M1", "2", nullptr, "10"}, {"M2", "3", nullptr, "5"}});
    auditDirect("In", QStringLiteral("RK1"));
    TPR_CKQuantityFrm q(*dm, msg);
    q.setProperty("Tag", 8003);
    showSettled(&q);
    EXPECT_FALSE(q.actNew->isEnabled());
    EXPECT_FALSE(q.actEdit->isEnabled());
    EXPECT_FALSE(q.actDel->isEnabled());
    ASSERT_TRUE(q.cdsMaster->locate(QStringLiteral("CKCode"), {QStringLiteral("W1")}));
    q.dxDBTreeMasterClick();
    EXPECT_EQ(q.cdsDetail->recordCount(), 2);
    // Stock is valued at the prices of the audited bill, not those of the catalogue: 2 * 10 + 3 *
    // 5 = 35.
    EXPECT_EQ(decimalOf(q.cdsDetail->aggregate(ClientDataSet::Aggregate::Sum, QStringLiteral("Totail"))).toString(),
              QStringLiteral("35"));
}

// A clerk has a bill open in its dialog while another audits it: the
// clerk's save is refused by the server and nothing changes.
TEST_F(StockWindows, ASaveOfABillAuditedMeanwhileIsRefused) {
    addBill("In", QStringLiteral("RK1"), QStringLiteral("W1"), {{"M1", "5"}});
    // addBill sets no type, and the dialog refuses a stock-in bill without one. Without this line
    // the save would stop at that check and never reach the server's refusal.
    run("UPDATE CK_InBillMaster SET InBillType = '001' WHERE InBillNo = 'RK1'");
    TCK_InBillDlgFrm d(*dm, msg);
    d.EditMode = QStringLiteral("M");
    d.KeyWhere = QStringLiteral("InBillNo = 'RK1'");
    showSettled(&d);
    ASSERT_EQ(lineMaterials(d), QStringList{QStringLiteral("M1")});
    // The audit must come after the dialog has loaded the bill, so that the dialog still holds it
    // as unaudited and lets the user save.
    auditDirect("In", QStringLiteral("RK1"));
    d.edtDesc->setText(QStringLiteral("改"));
    d.cdsDetail->setReadOnly(false);
    d.cdsDetail->edit();
    d.cdsDetail->fieldByName(QStringLiteral("Quantity")).setValue(QVariant::fromValue(Decimal(50)));
    d.cdsDetail->post();
    d.BitBtn1Click();
    EXPECT_TRUE(msg.texts().last().startsWith(QStringLiteral("错误原因："))) << msg.texts().last().toStdString();
    // The header text, the stock and the line are checked separately, so a save that got through
    // in part would show. The quantity remains 5, not the 50 entered.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CK_InBillMaster WHERE InBillDesc = '改'")).toInt(), 0);
    EXPECT_EQ(stockOf(QStringLiteral("W1"), QStringLiteral("M1")), Exact::fromText(u"5").toString());
    EXPECT_EQ(decimalOf(scalar(QStringLiteral("SELECT Quantity FROM CK_InBillDetails"))).toString(), QStringLiteral("5"));
}

TEST_F(StockWindows, TheMainWindowOpensTheStockWindowsThroughTheirActions) {
    QTemporaryDir frameDir;
    CommonVar frameVars;
    // The frame gets its own variables and message seam, so its login as wang does not disturb the
    // session of the fixture.
    frameVars.AppPath = frameDir.path() + u'/';
    frameVars.ClientVersion = QStringLiteral("01.00.00.00");
    ScriptedMessageSeam frameMsg;
    // Must be set up before FormCreate, which shows the login prompt and returns false if the
    // login fails.
    answerLoginPrompt(frameMsg, QStringLiteral("wang"), kProjectPassword);
    TMainFrm frame(frameVars, frameMsg, db.factory());
    // The hook does nothing, so a request by the frame to end the program does not take the test
    // process with it.
    frame.setTerminateHook([] {});
    ASSERT_TRUE(frame.FormCreate(nullptr)) << frameMsg.texts().join(u'|').toStdString();
    frame.show();
    QCoreApplication::processEvents();
    // The actions can open the project windows only once these are registered with the frame.
    registerProjectWindows(frame);
    // In order: action name, the window's object name, its Tag and its title. The tags are
    // function codes that SetUp granted to wang's group.
    const std::tuple<const char*, const char*, int, const char*> actions[] = {
        {"CK_InCKBill", "CK_InBillFrm", 8010, "入库单"},       {"CK_OutCKBill", "CK_OutBillFrm", 8011, "出库单"},
        {"CK_MoveCKBill", "CK_MoveBillFrm", 8012, "调拨单"},   {"CK_AdvCKBill", "CK_AdvBillFrm", 8013, "盘点单"},
        {"CK_Materials", "RP_MaterialsFrm", 8002, "工程材料管理"}, {"CK_Info", "PR_CKInfoFrm", 8001, "仓库管理"},
        {"CK_Quantity", "PR_CKQuantityFrm", 8003, "分仓库存明细"}};
    for (const auto& [action, name, tag, caption] : actions) {
        SCOPED_TRACE(action);
        frameMsg.clear();
        frame.ExecActionByName(QString::fromLatin1(action));
        QDialog* found = nullptr;
        // Windows opened in earlier rounds are not closed, so the new one is found by its object
        // name and not by its position.
        for (QMdiSubWindow* sub : frame.mdiArea()->subWindowList())
            if (sub->widget() && sub->widget()->objectName() == QLatin1String(name))
                found = qobject_cast<QDialog*>(sub->widget());
        // An ASSERT because found is dereferenced next. The messages show why a window did not
        // open, and the trace names the action.
        ASSERT_NE(found, nullptr) << frameMsg.texts().join(u'|').toStdString();
        EXPECT_EQ(found->property("Tag").toInt(), tag);
        EXPECT_EQ(found->windowTitle(), QString::fromUtf8(caption));
    }
}

} // namespace
} // namespace aq::test
