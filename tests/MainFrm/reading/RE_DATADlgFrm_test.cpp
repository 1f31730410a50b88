// The reading entry dialog end to end, headless, against the in-process
// server on both databases: typed readings recompute every figure, a save
// stores only changed rows through RE_DatasRecord and logs them, each save
// check refuses with its text and stores nothing, view mode computes
// nothing, a refused store writes no log entry; and the states window's
// dialog.

#include "../customers/CustFilesFixture.h"
#include "MainFrm/reading/RE_DATADlgFrm.h"
#include "MainFrm/reading/RE_StatesDlgFrm.h"
#include "MainFrm/reading/RE_StatesFrm.h"
#include "MainFrm/pickers/MeterQueryDlg1Frm.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

namespace aq::test {
namespace {

QString u(const char* s) {
    return QString::fromUtf8(s);
}
// The running month as year times 100 plus month: March 2026 gives 2026 * 100 + 3 = 202603. The
// rows, the open period and the dates all follow the clock, so they stay in step.
int thisPeriod() {
    return QDate::currentDate().year() * 100 + QDate::currentDate().month();
}

// Two meters of one customer each get an unread row in an open period, and the tests open the
// dialog on chosen rows, type through the fields and save. Three things tell whether a save
// reached the server: the row's version, the number of log entries and the stored columns.
// Questions are answered from a queue filled beforehand, and the texts shown are searched
// afterwards.
class ReadingDlg : public CustFiles {
protected:
    void SetUp() override {
        CustFiles::SetUp();
        if (IsSkipped())
            return;
        // Fixes the switches and decimals the expected texts rest on. RE_Percent 30 around the
        // average of 30 makes the normal band 21 to 39 t, and the scales of 2 give texts such as
        // 20.00.
        run("UPDATE SY_Params SET RE_Audit = 1, RE_Except = 1, RE_Except1 = 1, RE_Except3 = 1, RE_Percent = "
            "30, "
            "ChangCycle = 2, pToll = 1, wQtyScale = 2, pQtyScale = 2, wTotalScale = 2, pTotalScale = 2");
        // The data set holds the row read before the update; reopening it brings the new
        // parameters in.
        dm->SY_Params->close();
        dm->SY_Params->open();
        db.query(u("DELETE FROM SY_MonthCheck WHERE CompCode = '00'"));
        db.query(u("INSERT INTO SY_MonthCheck (CompCode, Year, YearMonth, IsStart, IsCheck, BackDesc) "
                   "VALUES ('00', :y, :ym, 1, 0, '')"),
                 {{u("y"), thisPeriod() / 100}, {u("ym"), thisPeriod()}});
        vars.CurrPeriod = thisPeriod();
        openPeriod();
        db.query(u("INSERT INTO CM_Files (CustID, FullName, CompCode, Advance, Enabled, DelFlag) "
                   "VALUES ('C1', '王五', '00', 0, 1, 0)"));
        for (const char* m : {"M1", "M2"})
            db.query(u("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, Supplier, FixDate, FixAddr, "
                       "Cycle, WRKinds, "
                       "WRRate, PRKinds, PRRate, PNumber, ReMove, IsBig, CurrState, ProductNo, Sources, "
                       "LevelCode, "
                       "MeterName) VALUES (:m, 'C1', 'DN15', 'S1', :d, '', '1', 'W1', 100, 'P1', 0, 4, 0, 0, "
                       "'00', "
                       "'', '', '', '')"),
                     {{u("m"), QString::fromLatin1(m)}, {u("d"), QDateTime(QDate(2020, 1, 1), QTime())}});
        row1 = addRow("M1");
        row2 = addRow("M2");
    }

    // CurrYearMonth keeps what it read, so a test that changes SY_MonthCheck calls this again to
    // make the dialog see it.
    void openPeriod() {
        dm->CurrYearMonth->close();
        dm->CurrYearMonth->setStatement(u("SY_MonthCheck.current"));
        dm->CurrYearMonth->setParams({{u("company"), u("00")}, {u("period"), thisPeriod()}});
        dm->CurrYearMonth->open();
    }

    // Unread row whose last and present reading are both 100, so typing 140 means 40 t used. Water
    // is split 50/30/20 % at 2.50, 4.00 and 1.00, sewage is one kind at 0.80, and the average is
    // 30. An empty recorder gives the row without a reader that one save check needs.
    int addRow(const char* meter, const char* recorder = "admin") {
        db.query(
            u("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, FullName, Recorder, Multiple, "
              "MaxTon, "
              "AvgTon, LastDate, ThisDate, LastTon, ThisTon, MinusLastTon, MinusThisTon, AddTon, DerateTon, "
              "ForfeitTon, RecordTon, CountTon, REState, WRCode, WRRatio, WRPrice, WRCode4, WRRatio4, "
              "WRPrice4, "
              "WRCode5, WRRatio5, WRPrice5, PRCode, PRRatio, PRPrice, Audited, Charged, Banked) VALUES (:ym, "
              ":m, "
              "'C1', '00', '王五', :rec, 1, 9999, 30, :ld, :td, 100, 100, 0, 0, 0, 0, 0, 0, 0, '00', 'W1', "
              "50, "
              "2.5, 'W2', 30, 4, 'W3', 20, 1, 'P1', 100, 0.8, 0, 0, 0)"),
            {{u("ym"), thisPeriod()},
             {u("m"), QString::fromLatin1(meter)},
             {u("rec"), QString::fromLatin1(recorder)},
             {u("ld"), QDateTime(QDate::currentDate().addMonths(-1), QTime())},
             {u("td"), QDateTime(QDate::currentDate(), QTime())}});
        return scalar(u("SELECT MAX(RecNo) FROM RE_DATA")).toInt();
    }

    // Mode and condition are set before show(), because the dialog loads its rows from them. The
    // mode is "M" for editing and "Q" for viewing. key is SQL condition text and may carry its own
    // order by. The caller owns the dialog.
    std::unique_ptr<TRE_DATADlgFrm> open(const QString& mode, const QString& key) {
        auto d = std::make_unique<TRE_DATADlgFrm>(*dm, msg);
        d->EditMode = mode;
        d->KeyWhere = key;
        show(d.get());
        return d;
    }
    // setText() alone does not count as leaving the field, so the recalculation is set off by
    // fieldLeft(). Tests that want inconsistent figures call setText() alone.
    static void type(TRE_DATADlgFrm& d, QLineEdit* e, const QString& text) {
        e->setText(text);
        d.fieldLeft(e);
    }
    // Goes from 0 to 1 with the first store, while the direct SQL of these tests leaves it alone,
    // so an unchanged number shows that the dialog stored nothing.
    int version(int recNo) {
        return scalar(u("SELECT RowVersion FROM RE_DATA WHERE RecNo = :r"), {{u("r"), recNo}}).toInt();
    }
    int logs() { return scalar(u("SELECT COUNT(*) FROM SY_Logs WHERE slFunCode = 3013002")).toInt(); }

    int row1 = 0, row2 = 0;
};

TEST_F(ReadingDlg, TypedReadingsRecomputeAndOnlyChangedRowsAreStored) {
    auto d = open(u("M"), QStringLiteral("RecNo in (%1,%2) order by RecNo").arg(row1).arg(row2));
    ASSERT_EQ(d->rowCount(), 2);
    EXPECT_EQ(d->lblPosition->text(), u("现在抄到第：1 笔/共: 2 笔"));
    // 140 - 100 = 40 t, split 50/30/20 % into 20, 12 and 8. At 2.50, 4.00 and 1.00 that is 50 + 48
    // + 8 = 106.00 of water, and 40 * 0.80 = 32.00 of sewage.
    type(*d, d->edThisTon, u("140"));
    EXPECT_EQ(d->edRecordTon->text(), u("40"));
    EXPECT_EQ(d->edCountTon->text(), u("40.000"));
    EXPECT_EQ(d->wrTon[0]->text() + QStringLiteral("/") + d->wrTon[1]->text() + QStringLiteral("/") +
                  d->wrTon[2]->text(),
              u("20.00/12.00/8.00"));
    EXPECT_EQ(d->wrAmount[0]->text() + QStringLiteral("/") + d->wrAmount[1]->text() + QStringLiteral("/") +
                  d->wrAmount[2]->text(),
              u("50.00/48.00/8.00"));
    EXPECT_EQ(d->edWRTotail->text(), u("106.00"));
    EXPECT_EQ(d->prTon[0]->text() + QStringLiteral("/") + d->edPRTotail->text(), u("40.00/32.00"));
    // 40 is above the band of 30 +- 30 %: the question, then stored abnormal.
    msg.queueAnswer(MsgAnswer::Ok);
    d->actPostExecute();
    EXPECT_TRUE(msg.sawText(u(" 注意:抄表水量偏大,是否继续？ ")));
    EXPECT_EQ(version(row1), 1);
    EXPECT_EQ(scalar(u("SELECT ThisTon FROM RE_DATA WHERE RecNo = :r"), {{u("r"), row1}}).toInt(), 140);
    // 40 lies above the upper limit of 30 * 1.3 = 39, and the row is marked with 2 for it even
    // though the user confirmed.
    EXPECT_EQ(scalar(u("SELECT Novel FROM RE_DATA WHERE RecNo = :r"), {{u("r"), row1}}).toInt(), 2);
    EXPECT_EQ(scalar(u("SELECT slDesc FROM SY_Logs WHERE slFunCode = 3013002")).toString(),
              u("水表号：M1更改本期行度，由：[100]改为：[140]"));
    EXPECT_EQ(d->currentRow(), 1);
    // The second row was never read: saved as it stands (0 against 30,
    // below the band) it is a reading of nothing used, stored as read;
    // saving the last row closes.
    msg.queueAnswer(MsgAnswer::Ok);
    d->actPostExecute();
    // Nothing was typed, yet the row counts as changed because it turns from unread to read; that
    // is why version and log both move.
    EXPECT_EQ(version(row2), 1);
    EXPECT_EQ(scalar(u("SELECT Recorded FROM RE_DATA WHERE RecNo = :r"), {{u("r"), row2}}).toInt(), 1);
    EXPECT_EQ(logs(), 2);
    EXPECT_EQ(d->result(), int(QDialog::Accepted));
    // A row already read and saved unchanged is not sent again.
    auto again = open(u("M"), QStringLiteral("RecNo = %1").arg(row2));
    again->actPostExecute();
    EXPECT_EQ(version(row2), 1);
    EXPECT_EQ(logs(), 2);
}

TEST_F(ReadingDlg, RolloverAndHandSplit) {
    // With the register ending at 9999, going from 9990 to 5 is 10000 - 9990 + 5 = 15 t. The step
    // from 9999 to 0 counts as one.
    db.query(u("UPDATE RE_DATA SET LastTon = 9990 WHERE RecNo = :r"), {{u("r"), row1}});
    auto d = open(u("M"), QStringLiteral("RecNo = %1").arg(row1));
    msg.queueAnswer(MsgAnswer::Yes);
    type(*d, d->edThisTon, u("5"));
    EXPECT_EQ(d->currentRule().state, u("12"));
    EXPECT_EQ(d->edAddTon->text(), u("15"));
    EXPECT_EQ(d->edCountTon->text(), u("15.000"));
    EXPECT_EQ(d->edDesc->text(), u("本期小于上期，水表读数自动重置，自动追补：15吨"));
    // With CountTon 40: first share 50 and third share 20 give 20, 12, 8.
    type(*d, d->edAddTon, u("40"));
    // Set without leaving the field, so nothing is computed until the first share is left. The
    // second share then becomes 100 - 50 - 20 = 30.
    d->wrRatio[2]->setText(u("20"));
    type(*d, d->wrRatio[0], u("50"));
    EXPECT_EQ(d->wrTon[0]->text() + QStringLiteral("/") + d->wrTon[1]->text() + QStringLiteral("/") +
                  d->wrTon[2]->text(),
              u("20.00/12.00/8.00"));
    EXPECT_EQ(d->wrRatio[1]->text(), u("30"));
    // The third share takes the plain remainder of the quantity.
    type(*d, d->wrRatio[1], u("25"));
    // 25 % of 40 is 10; the third kind gets what is left, 40 - 20 - 10 = 10, and its share becomes
    // 100 - 50 - 25 = 25.
    EXPECT_EQ(d->wrTon[1]->text() + QStringLiteral("/") + d->wrTon[2]->text() + QStringLiteral("/") +
                  d->wrRatio[2]->text(),
              u("10.00/10.00/25"));
}

TEST_F(ReadingDlg, EachSaveCheckRefusesAndStoresNothing) {
    const int noReader = addRow("M2", "");
    struct Case {
        const char* name;
        int recNo;
        std::function<void(TRE_DATADlgFrm&)> act;
        const char* expected;
    };
    const QList<Case> cases = {
        {"previous reading changed without a note", row1,
         [](TRE_DATADlgFrm& d) { type(d, d.edLastTon, u("90")); },
         "此次操作修改了\"上期行度\"，必须在备注中输入修改原因!"},
        {"no reader", noReader, [](TRE_DATADlgFrm& d) { type(d, d.edThisTon, u("110")); },
         "抄表员不能为空，请输入抄表员!"},
        {"water parts do not add up", row1,
         [](TRE_DATADlgFrm& d) {
             // 10 t split into 5, 3 and 2. The first part is then overwritten without leaving the
             // field, so no recalculation repairs it and 1 + 3 + 2 = 6 stands against 10.
             type(d, d.edThisTon, u("110"));
             d.wrTon[0]->setText(u("1"));
         },
         "注意：几种水量相加不等于应收水量，是否确认！\r\n确认请点[是(Y)]，返回修改请点[否(N)]"},
        {"sewage shares not 100", row1,
         [](TRE_DATADlgFrm& d) {
             // The sewage has a single kind, so lowering its share to 90 leaves the sum at 90 %.
             // Again the field is not left, to keep the figure as set.
             type(d, d.edThisTon, u("110"));
             d.prRatio[0]->setText(u("90"));
         },
         "注意：几种污水费比率相加不等于100%，是否确认！\r\n确认请点[是(Y)]，返回修改请点[否(N)]"},
        {"supplement without a note", row1, [](TRE_DATADlgFrm& d) { type(d, d.edAddTon, u("5")); },
         "追补水量不等于0时，必须在备注中输入追补原因!"},
        {"reverse register without a note", row1,
         [](TRE_DATADlgFrm& d) { type(d, d.edMinusThisTon, u("3")); }, "逆向表未输入逆向原因，请检查!"},
        {"diverted without a note", row1, [](TRE_DATADlgFrm& d) { type(d, d.edDerateTon, u("2")); },
         "分流水量不等于0时，必须在备注中输入分流原因!"},
        {"forfeit without a note", row1, [](TRE_DATADlgFrm& d) { type(d, d.edForfeitTon, u("2")); },
         "水损水量不等于0时，必须在备注中输入水损原因!"},
    };
    for (const Case& c : cases) {
        // Texts are cleared for each case, so one shown by an earlier case cannot pass for this
        // one.
        msg.clear();
        auto d = open(u("M"), QStringLiteral("RecNo = %1").arg(c.recNo));
        c.act(*d);
        d->actPostExecute();
        EXPECT_TRUE(msg.sawText(u(c.expected))) << c.name << ": " << msg.texts().join(u'|').toStdString();
        EXPECT_EQ(version(c.recNo), 0) << c.name;
        EXPECT_EQ(logs(), 0) << c.name;
    }
    // The same dates, a later reading of the meter, a closed period.
    db.query(u("UPDATE RE_DATA SET LastDate = ThisDate WHERE RecNo = :r"), {{u("r"), row2}});
    auto same = open(u("M"), QStringLiteral("RecNo = %1").arg(row2));
    type(*same, same->edThisTon, u("110"));
    same->actPostExecute();
    EXPECT_TRUE(msg.sawText(u("上期抄表日期与本期抄表日期相同，不能保存,请检查!")));
    // A row of January 2099 for M1 stands for a later reading. It stays in place for the last
    // check, where the closed month has to be reported all the same.
    db.query(u("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, ThisDate) VALUES (209901, 'M1', "
               "'C1', '00', :d)"),
             {{u("d"), QDateTime(QDate(2099, 1, 1), QTime())}});
    auto later = open(u("M"), QStringLiteral("RecNo = %1").arg(row1));
    type(*later, later->edThisTon, u("110"));
    later->actPostExecute();
    EXPECT_TRUE(msg.sawText(u("存在此抄表日期以后的数据，不能保存,请检查!")));
    db.query(u("UPDATE SY_MonthCheck SET IsCheck = 1 WHERE CompCode = '00'"));
    openPeriod();
    auto closed = open(u("M"), QStringLiteral("RecNo = %1").arg(row1));
    type(*closed, closed->edThisTon, u("110"));
    closed->actPostExecute();
    EXPECT_TRUE(msg.sawText(u(" 所属年月已经月结，不能再修改抄表数据，请与管理员联系! ")));
    EXPECT_EQ(version(row1) + version(row2), 0);
}

TEST_F(ReadingDlg, TheKindBoxesNameEachKindWithItsPriceAtThePriceScales) {
    // Water prices get three decimals and sewage two, so the same row shows 2.500 and 0.80 and a
    // mix-up of the two scales is seen.
    setParams(u("wPriceScale = 3, pPriceScale = 2"));
    writeCache();
    auto d = open(u("Q"), QStringLiteral("RecNo = %1").arg(row1));
    ASSERT_EQ(d->rowCount(), 1);
    const auto shown = [](const std::array<QLineEdit*, 3>& kind, const std::array<QLineEdit*, 3>& price, int i) {
        return kind[i]->text() + u'|' + price[i]->text();
    };
    EXPECT_EQ(shown(d->wrKind, d->wrPrice, 0), u("居民 2.500|2.500"));
    EXPECT_EQ(shown(d->wrKind, d->wrPrice, 1), u("商业 4.000|4.000"));
    EXPECT_EQ(shown(d->wrKind, d->wrPrice, 2), u("W3|1.000")) << "a kind not on file shows its code";
    EXPECT_EQ(shown(d->prKind, d->prPrice, 0), u("生活污水 0.80|0.80"));
    EXPECT_EQ(shown(d->prKind, d->prPrice, 1), u("|")) << "no second sewage kind";
}

TEST_F(ReadingDlg, ViewModeComputesNothingAndStillChecksNotes) {
    db.query(u("UPDATE RE_DATA SET AddTon = 5 WHERE RecNo = :r"), {{u("r"), row1}});
    auto d = open(u("Q"), QStringLiteral("RecNo = %1").arg(row1));
    d->edThisTon->setText(u("150"));
    d->fieldLeft(d->edThisTon);
    // Editing would give 150 - 100 = 50 here; the stored 0 stays because leaving a field computes
    // nothing in this mode.
    EXPECT_EQ(d->edRecordTon->text(), u("0"));
    d->actPostExecute();
    EXPECT_TRUE(msg.sawText(u("追补水量不等于0时，必须在备注中输入追补原因!")));
    EXPECT_EQ(version(row1), 0);
}

TEST_F(ReadingDlg, ARefusedStoreWritesNoLogAndMovesOn) {
    auto d = open(u("M"), QStringLiteral("RecNo in (%1,%2) order by RecNo").arg(row1).arg(row2));
    // 25 t lies inside the band of 21 to 39, so the quantity raises no question before the row is
    // sent to the server.
    type(*d, d->edThisTon, u("125"));
    // Issued meanwhile: the server refuses the store.
    db.query(u("UPDATE RE_DATA SET Audited = 1 WHERE RecNo = :r"), {{u("r"), row1}});
    d->actPostExecute();
    EXPECT_TRUE(msg.texts().join(u'|').contains(u("此抄表数据已经签发")));
    EXPECT_EQ(logs(), 0);
    // The dialog goes on to the second row even though the first was refused, so the refusal shows
    // in the message and the missing log entry, not in the position.
    EXPECT_EQ(d->currentRow(), 1);
}

TEST_F(ReadingDlg, HistoryNeedsAMeterAndItsWindow) {
    auto d = open(u("M"), QStringLiteral("RecNo = %1").arg(row1));
    d->edIniMeter->clear();
    d->showHistory();
    EXPECT_TRUE(msg.sawText(u(" 水表编号不能为空，请输入水表编号! ")));
    QString opened;
    // The opener is static and so shared by all dialogs. It captures the local opened by reference
    // and has to be reset before this test ends, or a later call would write into a dead variable.
    TRE_DATADlgFrm::setHistoryOpener(
        [&](QWidget*, TMainDM&, MessageSeam&, const QString& meter) { opened = meter; });
    d->edIniMeter->setText(u(" M1 "));
    d->showHistory();
    TRE_DATADlgFrm::setHistoryOpener({});
    EXPECT_EQ(opened, u("M1"));
}

TEST_F(ReadingDlg, StatesDialog) {
    auto d = std::make_unique<TRE_StatesDlgFrm>(*dm, msg);
    d->EditMode = u("A");
    show(d.get());
    EXPECT_TRUE(d->codeEdit->isEnabled());
    d->codeEdit->setText(u("07"));
    d->findChild<QLineEdit*>(u("StateName"))->setText(u("停用"));
    d->htCodeEdit->setText(u("07"));
    d->actPostExecute();
    // The code typed as 07 is stored as 7: handheld codes lose their leading zeros, while
    // StateCode keeps them.
    EXPECT_EQ(scalar(u("SELECT HTCode FROM RE_States WHERE StateCode = '07'")).toString(), u("7"));
    EXPECT_EQ(scalar(u("SELECT FixFlag FROM RE_States WHERE StateCode = '07'")).toInt(), 0);
    const int recNo = scalar(u("SELECT RecNo FROM RE_States WHERE StateCode = '07'")).toInt();
    auto e = std::make_unique<TRE_StatesDlgFrm>(*dm, msg);
    e->EditMode = u("M");
    e->KeyWhere = QStringLiteral("RecNo = %1").arg(recNo);
    show(e.get());
    EXPECT_FALSE(e->codeEdit->isEnabled());
    EXPECT_EQ(normalizedHandheldCode(u(" 007 ")), u("7"));
    EXPECT_EQ(normalizedHandheldCode(u("A1")), u("A1"));
}

TEST_F(ReadingDlg, StatesAreDeletedOnlyWhenUnusedAndHandheldCodesAreUnique) {
    // The flag is 0 and, after the update below, no row uses the state; it is still refused, so
    // the refusal goes by the code 00.
    run("INSERT INTO RE_States (StateCode, StateName, StateDesc, HTCode, FixFlag) VALUES ('00', '正常', '', "
        "'0', 0)");
    run("INSERT INTO RE_States (StateCode, StateName, StateDesc, HTCode, FixFlag) VALUES ('05', '表坏', '', "
        "'5', 0)");
    run("INSERT INTO RE_States (StateCode, StateName, StateDesc, HTCode, FixFlag) VALUES ('06', '无人', '', "
        "'', 0)");
    run("UPDATE RE_DATA SET REState = '05'");
    // Deletes as a window would: remove() takes the row out of the client data only and
    // applyUpdates() sends it. Returns the server's refusal, an empty text when the row was
    // deleted, or "no row" so that a missing state is not mistaken for a deleted one.
    auto remove = [&](const QString& code) {
        ClientDataSet ds;
        ds.setConnection(&dm->connection());
        ds.setStatement(u("RE_States"));
        ds.setWhere(Condition::eq(u("StateCode"), code));
        ds.open();
        if (ds.isEmpty())
            return u("no row");
        ds.remove();
        QString refusal;
        ds.setReconcileHandler([&refusal](const ClientDataSet::ReconcileInfo& info, Row&) {
            refusal = info.message;
            return ClientDataSet::ReconcileAction::Skip;
        });
        ds.applyUpdates(0);
        return refusal;
    };
    EXPECT_EQ(remove(u("00")), u("此状态为抄表规则使用的固定状态，不能删除！"));
    EXPECT_EQ(remove(u("05")), u("此状态已被2条抄表数据使用，不能删除！"));
    EXPECT_EQ(remove(u("06")), QString());
    EXPECT_EQ(scalar(u("SELECT COUNT(*) FROM RE_States WHERE StateCode = '06'")).toInt(), 0);
    // "05" typed for another state is the handheld code 5, which "05" has.
    auto d = std::make_unique<TRE_StatesDlgFrm>(*dm, msg);
    d->EditMode = u("A");
    show(d.get());
    d->codeEdit->setText(u("08"));
    d->findChild<QLineEdit*>(u("StateName"))->setText(u("停水"));
    d->htCodeEdit->setText(u("05"));
    d->actPostExecute();
    EXPECT_EQ(scalar(u("SELECT COUNT(*) FROM RE_States WHERE StateCode = '08'")).toInt(), 0);
}

TEST_F(ReadingDlg, InitialisationChecksThenLoadsThePreparedRow) {
    run("INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) VALUES ('09', '001', '九区', "
        "'', 'admin')");
    run("UPDATE CM_Files SET AreaBook = '09-001' WHERE CustID = 'C1'");
    // M3 has no row in RE_DATA yet. Its ReadQty of 300 is to become the last reading of the
    // prepared row.
    db.query(u("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, Supplier, FixDate, FixAddr, Cycle, "
               "WRKinds, WRRate, "
               "PRKinds, PRRate, PNumber, ReMove, IsBig, CurrState, ProductNo, Sources, LevelCode, "
               "MeterName, ReadQty, "
               "MaxTon, Multiple) VALUES ('M3', 'C1', 'DN15', 'S1', :d, '', '1', 'W1', 100, 'P1', 100, 4, 0, "
               "0, '00', '', "
               "'', '', '', 300, 9999, 1)"),
             {{u("d"), QDateTime(QDate(2020, 1, 1), QTime())}});
    // M1's row has to be issued for the last step, where an existing but issued row must stop the
    // initialisation.
    run("UPDATE RE_DATA SET Audited = 1");
    auto d = open(u("Q"), QStringLiteral("RecNo = %1").arg(row1));
    d->edIniMeter->setText(u("M3"));
    // More than two months from the period is refused.
    d->edIniPeriod->setText(u("202401"));
    // October 2023 against January 2024 is three months across a year's end, where subtracting the
    // plain numbers 202401 - 202310 would give 91.
    d->deIniDate->setDate(QDate(2023, 10, 31));
    d->initialise();
    EXPECT_TRUE(msg.sawText(u(" 抄表日期不能与所属年月相差两个月! ")));
    // The current period: the row is prepared and loaded for editing.
    d->edIniPeriod->setText(QString::number(thisPeriod()));
    d->deIniDate->setDate(QDate::currentDate());
    d->initialise();
    ASSERT_EQ(d->rowCount(), 1);
    EXPECT_EQ(d->EditMode, u("M"));
    EXPECT_EQ(d->edMeterNo->text().trimmed(), u("M3"));
    EXPECT_EQ(d->edLastTon->text(), u("300"));
    EXPECT_EQ(d->cbRecorder->currentData().toString(), u("admin"));
    // The row of the period exists and is issued: none prepared.
    msg.clear();
    d->edIniMeter->setText(u("M1"));
    d->initialise();
    EXPECT_TRUE(msg.sawText(u(" 初始化不成功，请检查是否有未签发的用水数据，或已经存在此年月以后的数据! ")));
}

TEST_F(ReadingDlg, StatesListAddsThroughItsDialog) {
    auto* list = show(new TRE_StatesFrm(*dm, msg));
    EXPECT_EQ(list->cdsDetail->recordCount(), 1);
    onDialogs([](QDialog& d) {
        auto& dlg = static_cast<TRE_StatesDlgFrm&>(d);
        EXPECT_TRUE(dlg.codeEdit->isEnabled());
        dlg.codeEdit->setText(QStringLiteral("09"));
        dlg.findChild<QLineEdit*>(QStringLiteral("StateName"))->setText(QStringLiteral("拆表"));
        dlg.CheckBox1->setChecked(false);
        dlg.actPostExecute();
    });
    // Returns after the handler above has run the dialog, so table and list can be checked next.
    list->actNewExecute();
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_States WHERE StateCode = '09' AND FixFlag = 0"), 1);
    EXPECT_EQ(list->cdsDetail->recordCount(), 2);
    delete list;
}


TEST_F(ReadingDlg, TheHeadCompanyPicksSourcesOfTheRowsCompanyAndMetersByThePicker) {
    run("INSERT INTO RE_Sources (SourceCode, SourceName, SourceDesc, CompCode) VALUES ('S0', '本部水厂', '', '00')");
    run("INSERT INTO RE_Sources (SourceCode, SourceName, SourceDesc, CompCode) VALUES ('S1', '东区水厂', '', '01')");
    writeCache();
    // The cache is written once more as company 01 so that its water sources are cached too; then
    // the user goes back to 00, the head company, before the dialog opens.
    vars.CurCompCode = u("01");
    writeCache();
    vars.CurCompCode = u("00");
    db.query(u("UPDATE RE_DATA SET CompCode = '01' WHERE RecNo = :r"), {{u("r"), row1}});
    auto d = open(u("M"), QStringLiteral("RecNo = %1").arg(row1));
    auto names = [&] {
        QStringList out;
        for (int i = 0; i < d->cbSources->count(); ++i)
            out << d->cbSources->itemText(i);
        return out;
    };
    EXPECT_TRUE(names().contains(u("本部水厂")));
    // Moving the focus makes the dialog offer the sources of the row's company, 01, in place of
    // the user's own; processEvents() lets the focus change arrive.
    d->cbState->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(names().contains(u("东区水厂"))) << names().join(u',').toStdString();
    EXPECT_FALSE(names().contains(u("本部水厂")));

    // The 初始化 box's meter comes from the meter picker.
    msg.setDialogHandler([&](QDialog& dlg) {
        auto* picker = qobject_cast<TMeterQueryDlg1Frm*>(&dlg);
        // This handler returns the dialog's result, and ASSERT works only in a void function, so a
        // wrong dialog is rejected by hand.
        EXPECT_NE(picker, nullptr);
        if (!picker)
            return int(QDialog::Rejected);
        picker->show();
        picker->dxEdit2->setText(u("王五"));
        picker->ActFast->trigger();
        // Both meters belong to the customer searched for, so the wanted one has to be made
        // current before the picker is accepted.
        EXPECT_TRUE(picker->cdsDetail->locate(u("MeterNo"), {u("M2")}));
        return int(QDialog::Accepted);
    });
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // Sent straight to the box and handled before sendEvent() returns, so the picker is done when
    // the text is checked.
    QCoreApplication::sendEvent(d->edIniMeter, &click);
    EXPECT_EQ(d->edIniMeter->text(), u("M2"));
}

} // namespace
} // namespace aq::test
