// The tariff windows end to end against the in-process server on both
// backends: the mixed price of a water-use kind and its share checks, bad
// prices and shares refused with nothing saved, the batch copy and clear of
// the listed kinds with their log lines, the sewage kind's defaults, the
// price level's tiers, and the late-fee type's checks and waived days.

#include "../customers/CustFilesFixture.h"
#include "MainFrm/tariffs/TCH_LateFeesDlgFrm.h"
#include "MainFrm/tariffs/TCH_PRKindsDlgFrm.h"
#include "MainFrm/tariffs/TCH_WRKindsDlgFrm.h"
#include "MainFrm/tariffs/TCH_WRKindsFrm.h"
#include "MainFrm/tariffs/TCH_WRLevelsDlgFrm.h"
#include "MainFrm/tariffs/TCH_WRLevelsFrm.h"
#include "MainFrm/MainDM.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/GridModel.h"
#include "platform/money/Exact.h"
#include "MainFrm/tariffs/TCM_MoveWRDlgFrm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

using namespace aq;
using test::CustFiles;

namespace {

// Drives the tariff dialogs and lists as a user would and checks the messages, the stored rows and
// the log lines they leave. The fixture adds three mixable kinds, K1 to K3, to company 00 on top
// of the base data, and its helpers set widgets while raising the signals that a change from code
// leaves out. Tests share the data module, the message recorder and the session variables
// inherited from the base fixture. A dialog gets its mode, and its company or key, before it is
// shown; a save is then judged by the dialog's result and by counting rows.
class TariffWindows : public CustFiles {
protected:
    void SetUp() override {
        CustFiles::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so control
        // still arrives here. Without this check the statements below would run on a fixture that
        // was not fully set up.
        if (IsSkipped() || HasFatalFailure())
            return;
        run("UPDATE SY_Params SET ChangCycle = 1, wPriceScale = 2, pPriceScale = 2");
        // The prices are picked for easy checking by hand: half of 3.3 is 1.65, half of 3.32 is
        // 1.66, and a fifth of 5 is 1.
        run("INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice) VALUES ('00', 'K1', '混合甲', 3.3)");
        run("INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice) VALUES ('00', 'K2', '混合乙', 3.32)");
        run("INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice) VALUES ('00', 'K3', '混合丙', 5)");
        // An open dataset keeps the rows it has fetched, so it is reopened to pick up the scales
        // just written by SQL.
        dm->SY_Params->close();
        dm->SY_Params->open();
    }
    // Looks a box up by its object name. findChild gives null when there is none, and the callers
    // use the result at once, so the name must exist in the dialog.
    static QLineEdit* edit(QWidget* w, const char* name) {
        return w->findChild<QLineEdit*>(QString::fromLatin1(name));
    }
    // Selects by the stored code, not by the shown text. setCurrentIndex does not emit activated,
    // which Qt keeps for the user's own choice, so it is emitted here. An unknown code gives index
    // -1, which clears the selection.
    static void choose(QComboBox* box, const char* code) {
        box->setCurrentIndex(box->findData(QString::fromLatin1(code)));
        emit box->activated(box->currentIndex());
    }
    // setText emits textChanged but not textEdited, so handlers that wait for typing would not run
    // without the explicit emit.
    static void type(QLineEdit* e, const char* text) {
        e->setText(QString::fromUtf8(text));
        emit e->textEdited(e->text());
    }
    // The condition is pasted into the statement as it stands, so it must be complete SQL; "1 = 1"
    // counts every kind.
    int kinds(const char* where) {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM CH_WRKinds WHERE ") + QString::fromUtf8(where))
            .toInt();
    }
    // The pattern is bound as a parameter. Without a % it has to match the whole description; with
    // one at the end it matches a prefix.
    int logs(const char* like) {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM SY_Logs WHERE slDesc LIKE :p"),
                      {{QStringLiteral("p"), QString::fromUtf8(like)}})
            .toInt();
    }
    // Returns a shown dialog in add mode for company 00, with a name but no price or shares filled
    // in. The caller owns it, so each test can fill in only what it is about.
    std::unique_ptr<TCH_WRKindsDlgFrm> newKind(const char* name) {
        auto dlg = std::make_unique<TCH_WRKindsDlgFrm>(*dm, msg);
        dlg->EditMode = QStringLiteral("A");
        dlg->DefaultCompany = QStringLiteral("00");
        show(dlg.get());
        edit(dlg.get(), "WRName")->setText(QString::fromUtf8(name));
        dlg->CheckBox1->setChecked(false);
        return dlg;
    }
};

} // namespace

TEST_F(TariffWindows, MixedPriceIsTheRoundedSumOfRoundedSharesAndSharesAreChecked) {
    auto dlg = newKind("混合用水");
    EXPECT_EQ(edit(dlg.get(), "WRCode")->text(), QStringLiteral("01")); // drawn for company 00
    EXPECT_TRUE(dlg->gbMixed->isEnabled());
    choose(dlg->cbParts[0], "K1");
    type(dlg->edRatios[0], "50");
    // The component's own price is shown with two places, and the share's price beside it: 3.30 x
    // 50% = 1.65. With one component that is also the price of the whole kind.
    EXPECT_EQ(dlg->lbPartPrices[0]->text(), QStringLiteral("3.30"));
    EXPECT_EQ(dlg->edPartPrices[0]->text(), QStringLiteral("1.65"));
    EXPECT_EQ(dlg->edPrice->text(), QStringLiteral("1.65"));
    choose(dlg->cbParts[1], "K2");
    type(dlg->edRatios[1], "50");
    // 3.32 x 50% = 1.66, and the kind's price becomes 1.65 + 1.66 = 3.31.
    EXPECT_EQ(dlg->edPartPrices[1]->text(), QStringLiteral("1.66"));
    EXPECT_EQ(dlg->edPrice->text(), QStringLiteral("3.31"));
    // The third share recomputes too.
    choose(dlg->cbParts[2], "K3");
    type(dlg->edRatios[0], "50");
    type(dlg->edRatios[1], "30");
    // 5 x 21% = 1.05. The shares now add up to 50 + 30 + 21 = 101, one over the limit, which sets
    // up the refused save below.
    type(dlg->edRatios[2], "21");
    EXPECT_EQ(dlg->edPartPrices[2]->text(), QStringLiteral("1.05"));
    // Counting before and after shows that nothing was saved, without the test having to know how
    // many kinds the base fixture holds.
    const int before = kinds("CompCode = '00'");
    dlg->actPostExecute();
    EXPECT_TRUE(msg.sawText(QStringLiteral(" 各种用水性质相加不能大于100%! ")));
    EXPECT_EQ(kinds("CompCode = '00'"), before);
    // Brings the sum to exactly 100, which is allowed. The refused dialog is still open and can be
    // saved again after the correction.
    type(dlg->edRatios[2], "20");
    dlg->actPostExecute();
    EXPECT_EQ(dlg->result(), QDialog::Accepted) << msg.texts().join(u'|').toStdString();
    const auto row = db.query(
        QStringLiteral("SELECT WRCode1, WRRatio3, WRPrice FROM CH_WRKinds WHERE WRName = '混合用水'"));
    // Stops the test here if the row is missing, because the lines below index into it.
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row[0][0].toString(), QStringLiteral("K1"));
    EXPECT_EQ(row[0][1].toDouble(), 20.0);
    EXPECT_EQ(row[0][2].toDouble(), 3.65); // 1.65 + round(0.996) 1.00 + 1.00
}

TEST_F(TariffWindows, SharesWithoutComponentsAndBadInput) {
    {
        auto dlg = newKind("无混合");
        // 60 + 60 is 120, yet the save goes through: with no component chosen, the shares do not
        // count against the limit of 100. The price is entered by hand, as there is nothing to
        // work it out from.
        type(dlg->edRatios[0], "60");
        type(dlg->edRatios[1], "60");
        dlg->edPrice->setText(QStringLiteral("2.8"));
        dlg->actPostExecute();
        EXPECT_EQ(dlg->result(), QDialog::Accepted) << msg.texts().join(u'|').toStdString();
        EXPECT_EQ(kinds("WRName = '无混合'"), 1);
    }
    const struct {
        const char* box;
        const char* text;
        const char* message;
    } bad[] = {{"WRRatio1", "101", "比率必须在0到100之间!"}, {"WRPrice", "-1", "单价不能为负数!"}};
    for (const auto& b : bad) {
        // Messages pile up in the recorder, so it is emptied on each pass; otherwise one from an
        // earlier pass could satisfy the check.
        msg.clear();
        auto dlg = newKind("坏数据");
        type(edit(dlg.get(), b.box), b.text);
        dlg->actPostExecute();
        EXPECT_TRUE(msg.sawText(QString::fromUtf8(b.message))) << b.box;
        EXPECT_EQ(kinds("WRName = '坏数据'"), 0);
    }
    // A duplicate code: the server's refusal, nothing saved.
    msg.clear();
    auto dlg = newKind("重复代码");
    // Replaces the code that was drawn for the dialog with K1, which SetUp already stored for the
    // same company.
    edit(dlg.get(), "WRCode")->setText(QStringLiteral("K1"));
    dlg->actPostExecute();
    EXPECT_NE(dlg->result(), QDialog::Accepted);
    // Only the presence of a message is checked, since its wording comes from the server.
    EXPECT_FALSE(msg.texts().isEmpty());
    EXPECT_EQ(kinds("WRName = '重复代码'"), 0);
}

TEST_F(TariffWindows, CopyAndClearWorkOnTheListedKindsOfTheirOwnCompany) {
    // Company 02 already has K2: the server refuses that one, the others go.
    run("INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice) VALUES ('02', 'K2', '已有', 1)");
    auto* list = show(new TCH_WRKindsFrm(*dm, msg));
    EXPECT_FALSE(list->Panel4->isVisible()); // one company: no tree, every kind
    EXPECT_EQ(list->cdsDetail->recordCount(), kinds("1 = 1"));
    // The search text matches the names of K1, K2 and K3 but not the kind that company 02 already
    // owns, so the batch actions below work on exactly three rows.
    list->dxEdit2->setText(QStringLiteral("混合"));
    list->fastSearch(2);
    ASSERT_EQ(list->cdsDetail->recordCount(), 3);
    // The handler is registered before the action is triggered, because the copy dialog is
    // answered while trigger is still running. The first click copies and turns the button's
    // caption to the finished one; the second click on the same button ends the dialog. The
    // reference cast throws if some other dialog turns up.
    test::answerDialogs(msg, [](QDialog& d) {
        auto& move = dynamic_cast<TCM_MoveWRDlgFrm&>(d);
        move.cbTarget->setCurrentIndex(move.cbTarget->findData(QStringLiteral("02")));
        move.BitBtn1Click();
        EXPECT_EQ(move.BitBtn1->text(), QStringLiteral("完成"));
        move.BitBtn1Click();
    });
    list->actCopyTo->trigger();
    // Company 02 had one kind and gains K1 and K3, which makes three. Only the two copies that
    // went through are logged one by one, and the batch as a whole gets one more line.
    EXPECT_EQ(kinds("CompCode = '02'"), 3);
    EXPECT_EQ(logs("正在复制:用水性质代码:%"), 2);
    EXPECT_EQ(logs("批量复制用水性质"), 1);
    const QStringList shown = msg.texts();
    EXPECT_TRUE(
        std::any_of(shown.begin(), shown.end(), [](const QString& t) { return t.contains(u"已有"); }));
    // The refreshed search lists the copies too. Clear: only the listed
    // kinds go, each from its own company.
    ASSERT_EQ(list->cdsDetail->recordCount(), 5);
    // The answer is queued first because the confirmation is asked for inside trigger.
    msg.queueAnswer(MsgAnswer::Ok);
    list->ActClear->trigger();
    EXPECT_EQ(kinds("CompCode = '00' AND WRCode LIKE 'K%'"), 0);
    // The W kinds belong to the same company but were not matched by the search, so the clear must
    // leave them alone.
    EXPECT_EQ(kinds("CompCode = '00' AND WRCode LIKE 'W%'"), 2);
    EXPECT_EQ(kinds("CompCode = '02'"), 1); // its own K2, not listed
    // One log line for each deleted kind: the three originals and the two copies.
    EXPECT_EQ(logs("批量删除用水性质[用水性质] 之性质代码:%"), 5);
    delete list;
}

TEST_F(TariffWindows, ANewSewageKindStartsAtNinetyPercent) {
    TCH_PRKindsDlgFrm dlg(*dm, msg);
    dlg.EditMode = QStringLiteral("A");
    dlg.DefaultCompany = QStringLiteral("00");
    show(&dlg);
    EXPECT_EQ(dlg.edRatio->text().toDouble(), 90.0);
    EXPECT_EQ(dlg.codeEdit->text(), QStringLiteral("01"));
    // A new kind's code follows the company chosen for it.
    choose(dlg.cbCompany, "01");
    EXPECT_EQ(dlg.codeEdit->text(), QStringLiteral("01"));
    edit(&dlg, "PRName")->setText(QStringLiteral("工业污水"));
    dlg.CheckBox1->setChecked(false);
    // Zero lies just outside the accepted range, which excludes 0 and includes 100. The same
    // dialog is then corrected to 80 and saved.
    dlg.edRatio->setText(QStringLiteral("0"));
    dlg.actPostExecute();
    EXPECT_TRUE(msg.sawText(QStringLiteral("比率必须大于0且不能大于100!")));
    dlg.edRatio->setText(QStringLiteral("80"));
    dlg.actPostExecute();
    EXPECT_EQ(dlg.result(), QDialog::Accepted) << msg.texts().join(u'|').toStdString();
    // The row must be stored under company 01, picked in the box, and not under the default
    // company 00 the dialog was opened with.
    EXPECT_EQ(count("SELECT COUNT(*) FROM CH_PRKinds WHERE CompCode = '01' AND PRName = '工业污水'"), 1);
}

TEST_F(TariffWindows, ALevelHasTwoEditableTiersAndNeverAFourth) {
    TCH_WRLevelsDlgFrm dlg(*dm, msg);
    dlg.EditMode = QStringLiteral("A");
    dlg.DefaultCompany = QStringLiteral("00");
    show(&dlg);
    EXPECT_EQ(dlg.codeEdit->text(), QStringLiteral("01"));
    // The arrays count from zero: index 1 is the second tier, index 2 the third and index 3 the
    // fourth.
    EXPECT_TRUE(dlg.edQty[1]->isEnabled());
    EXPECT_FALSE(dlg.edQty[2]->isEnabled());
    EXPECT_FALSE(dlg.edPrice[3]->isEnabled());
    EXPECT_FALSE(dlg.cbBaseType->isEnabled());
    EXPECT_FALSE(dlg.edBaseNumber->isEnabled());
    edit(&dlg, "LevelName")->setText(QStringLiteral("居民阶梯"));
    dlg.edQty[0]->setText(QStringLiteral("10"));
    dlg.edPrice[0]->setText(QStringLiteral("1.5"));
    dlg.CheckBox1->setChecked(false);
    dlg.actPostExecute();
    EXPECT_EQ(dlg.result(), QDialog::Accepted) << msg.texts().join(u'|').toStdString();
    // Both types are stored as 0, the values a new level gets when they are left untouched.
    EXPECT_EQ(count("SELECT COUNT(*) FROM CH_WRLevels WHERE CompCode = '00' AND LevelName = '居民阶梯' "
                    "AND LeveType = 0 AND BaseType = 0"),
              1);
    // A level written with a fourth threshold and population rule.
    run("INSERT INTO CH_WRLevels (RecNo, LevelsCode, LevelName, Qty1, Price1, Qty4, Price4, BaseType, "
        "BaseNumber, "
        "BaseRatio, LeveType, CompCode) VALUES (9, '09', '四级', 10, 3, 40, 6, 1, 3, 2, 1, '00')");
    TCH_WRLevelsDlgFrm old(*dm, msg);
    old.EditMode = QStringLiteral("M");
    old.KeyWhere = QStringLiteral("RecNo=9");
    // Has to name the same record as KeyWhere.
    old.FirstFieldValue = 9;
    show(&old);
    // This level has BaseType 1, so the base number can be edited, unlike in the new level above.
    EXPECT_TRUE(old.edBaseNumber->isEnabled());
    EXPECT_EQ(old.edQty[3]->text().toDouble(), 40.0);
    // Saves without touching a field. The stored fourth tier, 40 at price 6, is enough for the
    // refusal.
    old.actPostExecute();
    EXPECT_TRUE(msg.sawText(QStringLiteral("阶梯水价最多三级,第四级基数和单价必须为0!")));
}

TEST_F(TariffWindows, ANewLevelRoundsItsTierPricesToNothingShorterThanThePricesOwnPlaces) {
    TCH_WRLevelsDlgFrm dlg(*dm, msg);
    dlg.EditMode = QStringLiteral("A");
    dlg.DefaultCompany = QStringLiteral("00");
    show(&dlg);
    // Empty boxes would mean "not rounded": the boxes start at the places the
    // quantities and prices are kept with.
    EXPECT_EQ(dlg.seQtyScale->value(), 2);
    EXPECT_EQ(dlg.sePriceScale->value(), 4);
    edit(&dlg, "LevelName")->setText(QStringLiteral("居民阶梯"));
    // 1.5 shows up any rounding to whole numbers, for the threshold as well as for the price.
    dlg.edQty[0]->setText(QStringLiteral("1.5"));
    dlg.edPrice[0]->setText(QStringLiteral("1.5"));
    dlg.CheckBox1->setChecked(false);
    dlg.actPostExecute();
    ASSERT_EQ(dlg.result(), QDialog::Accepted) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM CH_WRLevels WHERE LevelsCode = '01' AND QtyScale = 2 AND PriceScale = 4"), 1);
    // The list shows the threshold and the multiple as typed.
    TCH_WRLevelsFrm list(*dm, msg);
    show(&list);
    list.cdsDetail->close();
    // An empty condition makes the reopened list fetch the levels without a filter, so the new one
    // can be located.
    list.cdsDetail->setWhere(Condition());
    list.cdsDetail->open();
    ASSERT_TRUE(list.cdsDetail->locate(QStringLiteral("LevelsCode"), {QStringLiteral("01")}));
    for (const char* field : {"Qty1", "Price1"}) {
        // recNo counts from one while the grid's dataset rows count from zero, hence the
        // subtraction.
        const QModelIndex cell = list.dxDBGrid1->model()->indexForDatasetRow(
            list.cdsDetail->recNo() - 1, list.dxDBGrid1->columnByField(QString::fromLatin1(field)));
        EXPECT_EQ(cell.data(Qt::DisplayRole).toString(), QStringLiteral("1.5")) << field;
    }
    // 31 tons on the level over the kind's 2.5: the tier's 29.5 tons above
    // 1.5 at 1.5 x 2.5 = 3.75, neither rounded to whole tons nor to 4 yuan.
    db.query(QStringLiteral("INSERT INTO SY_MonthCheck (CompCode, Year, YearMonth, IsStart, IsCheck, BackDesc) VALUES "
                            "('00', 2026, 202603, 1, 0, '')"));
    run("INSERT INTO CM_Files (CustID, FullName, CompCode, AreaBook, Advance, Enabled, DelFlag) VALUES ('C1', '王五', "
        "'00', '03-001', 0, 0, 0)");
    // The reading is tied to the level saved above through LevelCode 01, and its kind price of 2.5
    // is what the level's multiple applies to. It starts with equal readings of 100, so the whole
    // use comes from the update below.
    run("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, AreaBook, Multiple, MaxTon, AvgTon, LastTon, "
        "ThisTon, RecordTon, CountTon, DerateTon, MinusLastTon, MinusThisTon, REState, WRCode, WRRatio, WRPrice, "
        "LevelCode, Recorded, Novel, Audited, Charged, Banked, IsChange, WRTotail, SumTotail) VALUES (202603, 'M1', "
        "'C1', '00', '03-001', 1, 9999, 0, 100, 100, 0, 0, 0, 0, 0, '00', 'W1', 100, 2.5, '01', 0, 0, 0, 0, 0, 0, 0, "
        "0)");
    ReadingValues v;
    // The insert gave no record number, so the highest one is taken as the row just added.
    v.RecNo = count("SELECT MAX(RecNo) FROM RE_DATA");
    v.LastDate = QStringLiteral("2026-02-10");
    v.ThisDate = QStringLiteral("2026-03-10");
    v.LastTon = Decimal(100);
    // 131 - 100 gives the 31 tons that are split at the threshold of 1.5.
    v.ThisTon = Decimal(131);
    v.REState = QStringLiteral("00");
    ASSERT_TRUE(dm->DatasUpdate(v)) << msg.texts().join(u'|').toStdString();
    // Reads one column of the updated reading as a decimal and compares its text, which avoids
    // comparing doubles. The column name is put into the statement because a name cannot be bound
    // as a parameter; the record number is bound.
    const auto exact = [&](const char* column) {
        return Exact::parse(scalar(QStringLiteral("SELECT %1 FROM RE_DATA WHERE RecNo = :r").arg(QLatin1String(column)),
                                   {{QStringLiteral("r"), v.RecNo}})
                                .toString()
                                .trimmed())
            ->toString();
    };
    EXPECT_EQ(exact("WRPrice1") + u' ' + exact("WRTon1"), QStringLiteral("3.75 29.5"));
}

TEST_F(TariffWindows, LateFeeTypeChecksAndWaivedDaysTakeTheSavedCode) {
    TCH_LateFeesDlgFrm dlg(*dm, msg);
    dlg.EditMode = QStringLiteral("A");
    show(&dlg);
    EXPECT_EQ(dlg.cbCalcType->currentIndex(), 0);
    EXPECT_FALSE(dlg.cbCalcType->isEnabled());
    EXPECT_EQ(dlg.seBeginDay->value(), 1);
    EXPECT_EQ(dlg.seScale->value(), 2);
    // Waived days added before the code is typed.
    dlg.addFreeDays(202601, 5);
    dlg.addFreeDays(202602, 3);
    edit(&dlg, "LFCode")->setText(QStringLiteral("LF1"));
    edit(&dlg, "LFName")->setText(QStringLiteral("居民滞纳金"));
    dlg.CheckBox1->setChecked(false);
    // The ratio has not been filled in, so this save must be refused and leave no late-fee row
    // behind.
    dlg.actPostExecute();
    EXPECT_TRUE(msg.sawText(QStringLiteral("滞纳金比率必须大于0!")));
    EXPECT_EQ(count("SELECT COUNT(*) FROM CH_LateFees"), 0);
    dlg.edRatio->setText(QStringLiteral("0.1"));
    dlg.actPostExecute();
    EXPECT_EQ(dlg.result(), QDialog::Accepted) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM CH_LateFees WHERE LFCode = 'LF1' AND EndType = 0"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CH_LateFrees WHERE LFCode = 'LF1'"), 2);
    // Deleting the type through its list statement takes its waived days along.
    {
        // A separate dataset on the data module's connection runs the list's named statement, so
        // the deletion is tested without the list window.
        ClientDataSet ds;
        ds.setConnection(&dm->connection());
        ds.setStatement(QStringLiteral("Tariffs.LateFees"));
        ds.open();
        ASSERT_TRUE(ds.locate(QStringLiteral("LFCode"), {QStringLiteral("LF1")}));
        // The removal stays in the dataset until applyUpdates sends it to the server; a return of
        // 0 means that no row failed.
        ds.remove();
        EXPECT_EQ(ds.applyUpdates(0), 0);
        // Counts without a condition, because LF1's two rows were the only waived days in the
        // table.
        EXPECT_EQ(count("SELECT COUNT(*) FROM CH_LateFrees"), 0);
    }
    // A stored fixed-value type with no value refuses to save.
    run("INSERT INTO CH_LateFees (LFCode, LFName, CalcType, CalcRatio, CalcPrice, BeginType, BeginDay, "
        "EndType, "
        "LFScale) VALUES ('LF2', '固定', 1, 0, 0, 0, 1, 0, 2)");
    // The record number is not part of the insert, so it is looked up to open the dialog on this
    // row.
    const int rec = count("SELECT RecNo FROM CH_LateFees WHERE LFCode = 'LF2'");
    TCH_LateFeesDlgFrm fixed(*dm, msg);
    fixed.EditMode = QStringLiteral("M");
    fixed.KeyWhere = QStringLiteral("RecNo=%1").arg(rec);
    fixed.FirstFieldValue = rec;
    show(&fixed);
    EXPECT_EQ(fixed.cbCalcType->currentIndex(), 1);
    fixed.actPostExecute();
    EXPECT_TRUE(msg.sawText(QStringLiteral("滞纳金固定值必须大于0!")));
}

TEST_F(TariffWindows, NewKindsTakeTheTreeNodesCompanyOrTheSessionsWhenTheTreeIsHidden) {
    {
        auto* list = show(new TCH_WRKindsFrm(*dm, msg));
        EXPECT_FALSE(list->Panel4->isVisible());
        EXPECT_EQ(list->currentCompany(), QStringLiteral("00"));
        delete list;
    }
    // Set before the second list is created; the first one, under the fixture's own value, kept
    // its tree hidden.
    vars.DBVerType = 9;
    auto* list = show(new TCH_WRKindsFrm(*dm, msg));
    EXPECT_TRUE(list->Panel4->isVisible());
    EXPECT_EQ(list->cdsDetail->recordCount(), 0); // fills on a click
    // Moving the master record alone does not fill the kinds, so the click handler is called after
    // it, as a click on the tree would do.
    ASSERT_TRUE(list->cdsMaster->locate(QStringLiteral("CompanyCode"), {QStringLiteral("01")}));
    list->dxDBTreeMasterClick();
    EXPECT_EQ(list->cdsDetail->recordCount(), kinds("CompCode = '01'"));
    EXPECT_EQ(list->currentCompany(), QStringLiteral("01"));
    delete list;
}

TEST_F(TariffWindows, TheLevelsListNamesItsTypesAndTheWaivedDaysTakeAnInsertedRow) {
    run("INSERT INTO CH_WRLevels (RecNo, LevelsCode, LevelName, Qty1, Price1, BaseType, BaseNumber, BaseRatio, LeveType, "
        "CompCode) VALUES (9, '09', '按户', 10, 3, 1, 3, 2, 1, '00')");
    TCH_WRLevelsFrm list(*dm, msg);
    show(&list);
    list.cdsDetail->close();
    list.cdsDetail->setWhere(Condition());
    list.cdsDetail->open();
    ASSERT_TRUE(list.cdsDetail->locate(QStringLiteral("LevelsCode"), {QStringLiteral("09")}));
    // Returns the text the grid displays for the current record, not the stored value, so the
    // checks below see the names given to the codes: both columns hold 1, yet each shows its own
    // wording.
    const auto shown = [&](const char* field) {
        return list.dxDBGrid1->model()
            ->indexForDatasetRow(list.cdsDetail->recNo() - 1, list.dxDBGrid1->columnByField(QString::fromLatin1(field)))
            .data(Qt::DisplayRole)
            .toString();
    };
    EXPECT_EQ(shown("BaseType"), QStringLiteral("按用户"));
    EXPECT_EQ(shown("LeveType"), QStringLiteral("单价"));

    TCH_LateFeesDlgFrm dlg(*dm, msg);
    dlg.EditMode = QStringLiteral("A");
    show(&dlg);
    dlg.addFreeDays(202601, 5);
    dlg.addFreeDays(202603, 3);
    // Places the cursor on the March row, so that the inserted February row lands in front of it.
    ASSERT_TRUE(dlg.cdsFrees->locate(QStringLiteral("YearMonth"), {202603}));
    dlg.insertFreeDays(202602, 4);
    QList<int> months;
    // Reads the rows by position without sorting them. Had February been appended instead of
    // inserted, the months would come out as 202601, 202603, 202602.
    for (int r = 0; r < dlg.cdsFrees->recordCount(); ++r)
        months << dlg.cdsFrees->valueAt(r, dlg.cdsFrees->fieldIndex(QStringLiteral("YearMonth"))).toInt();
    EXPECT_EQ(months, (QList<int>{202601, 202602, 202603}));
    EXPECT_TRUE(dlg.btnInsFree->isEnabled());
}
