// The customer file editor against the in-process server on both backends:
// numbering under each rule, the share and required checks, the one apply
// of a customer with its meters (a refused meter leaves nothing), field
// rights, the meter actions' refusals, the cashier rule, the copy and a
// customer number typed by hand, and two clerks numbering in one book.

#include "CustFilesFixture.h"
#include "tests/support/MoneyFixture.h"
#include "MainFrm/customers/CM_FilesMngDlgFrm.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QComboBox>
#include <QLineEdit>

using namespace aq;
using test::CustFiles;

namespace {

// Gives null for a widget of another class, and callers use the result at once, so it is meant for
// fields whose editor is a line edit.
QLineEdit* line(QWidget* w) { return qobject_cast<QLineEdit*>(w); }

// Chooses by the item's key and not by its caption; an empty key picks the entry that stands for
// no choice. A failed assertion returns from this helper alone: the test is marked failed but goes
// on with the old choice.
void choose(QWidget* w, const QString& key) {
    auto* c = qobject_cast<QComboBox*>(w);
    ASSERT_TRUE(c);
    const int i = c->findData(key);
    ASSERT_GE(i, 0) << key.toStdString();
    c->setCurrentIndex(i);
}

// Works on the session, message box and database of CustFiles. Some tests store customers and
// meters by plain SQL and then open the editor on them; others let the editor number and save
// them.
class FilesEditor : public CustFiles {
protected:
    // Mode A adds, M changes and C copies. The key is the condition that finds the customer, and
    // first is the book a new one goes to. All three are set before the dialog is shown, since
    // opening it loads or numbers the customer. The last two arguments run it in another clerk's
    // session with that clerk's own message box.
    std::unique_ptr<TCM_FilesMngDlgFrm> open(const QString& mode, const QString& key = QString(),
                                             const QString& first = QStringLiteral("03-001"), TMainDM* on = nullptr,
                                             MessageSeam* seam = nullptr) {
        auto d = std::make_unique<TCM_FilesMngDlgFrm>(on ? *on : *dm, seam ? *seam : msg);
        d->EditMode = mode;
        d->KeyWhere = key;
        d->FirstFieldValue = first;
        show(d.get());
        return d;
    }
    /// A new customer of the book named and saved; answers its number.
    QString addCustomer(const QString& name) {
        auto d = open(QStringLiteral("A"));
        // Each test that saves in mode A and expects Accepted clears this box first.
        d->CheckBox1->setChecked(false);
        line(d->custEditor(QStringLiteral("CustName")))->setText(name);
        line(d->custEditor(QStringLiteral("FullName")))->setText(name);
        d->actPostExecute();
        // EXPECT and not ASSERT, because an ASSERT needs a function that returns void. After a
        // failure the number is still answered and the caller's checks fail too.
        EXPECT_EQ(d->result(), QDialog::Accepted) << msg.texts().join(u'|').toStdString();
        return d->FDataSet->fieldByName(QStringLiteral("CustID")).asString().trimmed();
    }
    // The stored meter numbers in text order, read from the database and not from the dialog, so
    // they show what was really saved.
    QStringList meters(const QString& cust) {
        QStringList out;
        for (const QVariantList& r : db.query(QStringLiteral("SELECT MeterNo FROM CM_Meters WHERE CustID = :c ORDER BY MeterNo"),
                                              {{QStringLiteral("c"), cust}}))
            out << r.value(0).toString();
        return out;
    }
    // Writes the row directly, past the editor's and the server's checks, so that a test can set
    // states such as a balance or a deletion mark. The customer belongs to company 00, and the
    // creation date of 2010 lets the copy test tell an old date from a new one.
    void storeCustomer(const char* id, const char* book, int advance, int enabled, int del) {
        db.query(QStringLiteral("INSERT INTO CM_Files (CustID, FullName, CustName, CompCode, AreaBook, BookPage, Advance, "
                                "Enabled, DelFlag, CreateDate, PayKind, Address) VALUES (:id, '老王', '老王', '00', :b, 1, :a, "
                                ":e, :d, :cd, '001', '中山路1号')"),
                 {{QStringLiteral("id"), QString::fromLatin1(id)},
                  {QStringLiteral("b"), QString::fromLatin1(book)},
                  {QStringLiteral("a"), advance},
                  {QStringLiteral("e"), enabled},
                  {QStringLiteral("d"), del},
                  {QStringLiteral("cd"), QDateTime(QDate(2010, 1, 1), QTime(0, 0))}});
    }
    // Also written directly: the caller chooses number, owner and default mark freely, including a
    // number that another customer's next meter would be given.
    void storeMeter(const char* meter, const char* cust, bool isDefault) {
        db.query(QStringLiteral("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, FixDate, Cycle, WRKinds, WRRate, "
                                "PRKinds, PRRate, PNumber, IsDefault, ReMove) VALUES (:m, :c, 'DN15', :d, '1', 'W1', 100, "
                                "'P1', 100, 4, :def, 0)"),
                 {{QStringLiteral("m"), QString::fromLatin1(meter)},
                  {QStringLiteral("c"), QString::fromLatin1(cust)},
                  {QStringLiteral("d"), QDateTime(QDate(2020, 1, 1), QTime(0, 0))},
                  {QStringLiteral("def"), isDefault ? 1 : 0}});
    }
};

} // namespace

TEST_F(FilesEditor, EachNumberingRuleNumbersTheNewCustomerAndItsFirstMeter) {
    // The parameters go into the SET list of setParams. verType changes the length of the number:
    // the same rule CustNoFmt 3 gives eight digits under 1 and ten under 9.
    struct Case {
        const char* params;
        int verType;
        const char* customer;
        QStringList meters;
    };
    // In this order: the highest-number rule before the book rules fill
    // eight-digit numbers.
    const Case cases[] = {
        {"CustNoFmt = 3, MeterIDFmt = 2", 1, "00000001", {QStringLiteral("0000000101")}},
        {"CustNoFmt = 3, MeterIDFmt = 3", 9, "0000000001", {QStringLiteral("0000000001")}},
        {"CustNoFmt = 1, MeterIDFmt = 2", 1, "03001001", {QStringLiteral("0300100101")}},
        {"CustNoFmt = 1, MeterIDFmt = 2", 1, "03001002", {QStringLiteral("0300100201")}},
        {"CustNoFmt = 2, MeterIDFmt = 1", 1, "001001", {QStringLiteral("001001")}},
    };
    // The cases build on each other, as no customer is removed in between. CustNoFmt 1 joins the
    // book without its hyphen and a three-digit count: 03-001 gives 03001001 and, the next time,
    // 03001002. MeterIDFmt 2 adds two digits to the customer's number, so the first meter of
    // 03001002 is 0300100201.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.customer);
        db.query(QStringLiteral("UPDATE SY_Versions SET VerType = :v"), {{QStringLiteral("v"), c.verType}});
        // Rules are set before the editor opens, since the customer and its first meter are
        // numbered at that moment.
        setParams(QString::fromLatin1(c.params));
        const QString id = addCustomer(QStringLiteral("新用户"));
        EXPECT_EQ(id, QString::fromLatin1(c.customer));
        EXPECT_EQ(meters(id), c.meters);
        // Card number and reading order come with it; the balance starts at 0.
        const auto row = db.query(QStringLiteral("SELECT CardNo, BookPage, Advance, AreaBook, Enabled, DelFlag FROM CM_Files "
                                                 "WHERE CustID = :c"),
                                  {{QStringLiteral("c"), id}});
        ASSERT_EQ(row.size(), 1);
        EXPECT_EQ(row[0][0].toString(), id);
        EXPECT_EQ(row[0][3].toString(), QStringLiteral("03-001"));
        EXPECT_EQ(row[0][2].toDouble(), 0.0);
        // Neither mark can be negative here, so a sum of 0 means that both are 0.
        EXPECT_EQ(row[0][4].toInt() + row[0][5].toInt(), 0);
    }
    // The reading order counts up within the book whatever the numbering rule: five customers were
    // added to 03-001, so the highest page is 5.
    EXPECT_EQ(count("SELECT MAX(BookPage) FROM CM_Files"), 5);
    // Rule 0: the number is proposed and may be typed; rule 1 refuses a second meter.
    setParams(QStringLiteral("CustNoFmt = 0"));
    auto d = open(QStringLiteral("A"));
    EXPECT_FALSE(TCM_FilesMngDlgFrm::isLocked(d->custEditor(QStringLiteral("CustID"))));
    setParams(QStringLiteral("CustNoFmt = 1, MeterIDFmt = 1"));
    auto one = open(QStringLiteral("A"));
    // Under a rule that numbers by itself the editor of the number is locked, unlike under rule 0
    // just before.
    EXPECT_TRUE(TCM_FilesMngDlgFrm::isLocked(one->custEditor(QStringLiteral("CustID"))));
    one->actNew->trigger();
    EXPECT_TRUE(msg.sawText(QStringLiteral("系统不允许一户多表,请与管理员联系！")));
    // The one meter is the first one, made when the editor opened; the refused action has added
    // none.
    EXPECT_EQ(one->CM_Meters->recordCount(), 1);
}

TEST_F(FilesEditor, SharesAboveAHundredAndMetersWithoutACycleSaveNothing) {
    auto d = open(QStringLiteral("A"));
    line(d->custEditor(QStringLiteral("FullName")))->setText(QStringLiteral("甲"));
    choose(d->meterEditor(QStringLiteral("WRKinds1")), QStringLiteral("W2"));
    // 70 + 40 = 110, above 100, which is refused outright. A sum below 100 is merely asked about,
    // as the next step shows.
    line(d->meterEditor(QStringLiteral("WRRate")))->setText(QStringLiteral("70"));
    line(d->meterEditor(QStringLiteral("WRRate1")))->setText(QStringLiteral("40"));
    d->actPostExecute();
    EXPECT_TRUE(msg.sawText(QStringLiteral("水费比率不能大于100%！")));
    EXPECT_EQ(count("SELECT COUNT(*) FROM CM_Files"), 0);
    EXPECT_NE(d->result(), QDialog::Accepted);

    // 60 + 30: the question; No keeps everything unsent.
    msg.clear();
    // The shares now make 30 + 60 = 90.
    line(d->meterEditor(QStringLiteral("WRRate1")))->setText(QStringLiteral("30"));
    line(d->meterEditor(QStringLiteral("WRRate")))->setText(QStringLiteral("60"));
    // The answer is queued before the save, because the question comes up while actPostExecute is
    // running.
    msg.queueAnswer(MsgAnswer::No);
    d->actPostExecute();
    EXPECT_TRUE(msg.texts().join(u'|').contains(QStringLiteral("注意：几种水费比率相加不等式于100%，是否确认！")));
    EXPECT_EQ(count("SELECT COUNT(*) FROM CM_Files"), 0);

    // Two meters without a cycle: one box each, nothing saved.
    msg.clear();
    // One kind at 100 and the second cleared, so the share checks pass and the cycle check is what
    // stops the save.
    line(d->meterEditor(QStringLiteral("WRRate")))->setText(QStringLiteral("100"));
    choose(d->meterEditor(QStringLiteral("WRKinds1")), QString());
    line(d->meterEditor(QStringLiteral("WRRate1")))->setText(QStringLiteral("0"));
    choose(d->meterEditor(QStringLiteral("Cycle")), QString());
    d->actNew->trigger();
    ASSERT_EQ(d->CM_Meters->recordCount(), 2);
    // The meter editors show the current meter, which is now the new one, so its cycle has to be
    // cleared separately from the first meter's.
    choose(d->meterEditor(QStringLiteral("Cycle")), QString());
    d->actPostExecute();
    // The text comes twice, once for each meter: the check goes through all meters and does not
    // stop at the first.
    EXPECT_EQ(msg.texts().count(QStringLiteral("抄表周期不能为空，请重新输入。")), 2) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM CM_Files"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CM_Meters"), 0);
}

TEST_F(FilesEditor, AMeterTheServerRefusesLeavesNeitherCustomerNorMeters) {
    // The second meter's number is taken already (by a meter of no customer of ours).
    storeCustomer("99999999", "03-001", 0, 0, 0);
    // This is the number that the second meter of the new customer 03001001 will be given:
    // 03001001 followed by 02.
    storeMeter("0300100102", "99999999", true);
    auto d = open(QStringLiteral("A"));
    line(d->custEditor(QStringLiteral("FullName")))->setText(QStringLiteral("乙"));
    d->actNew->trigger();
    // Makes sure that the clash is really there; with another number the save would go through and
    // the test would show nothing.
    ASSERT_EQ(d->CM_Meters->fieldByName(QStringLiteral("MeterNo")).asString(), QStringLiteral("0300100102"));
    d->CheckBox1->setChecked(false);
    d->actPostExecute();
    EXPECT_NE(d->result(), QDialog::Accepted);
    EXPECT_TRUE(msg.texts().join(u'|').contains(QStringLiteral("错误原因：")));
    // The customer and its first meter, 0300100101, clash with nothing, yet they must be gone as
    // well, since all of it goes to the server as one apply.
    EXPECT_EQ(count("SELECT COUNT(*) FROM CM_Files WHERE CustID = '03001001'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CM_Meters WHERE CustID = '03001001'"), 0);
}

TEST_F(FilesEditor, FieldRightsLockTheirEditorsAndTheServerHoldsThem) {
    storeCustomer("03001001", "03-001", 0, 0, 0);
    storeMeter("0300100101", "03001001", true);
    const QString key = QStringLiteral("CustID = '03001001'");
    {
        // A branch clerk of the same company without the name's and the cycle's rights.
        db.query(QStringLiteral("UPDATE CM_Files SET CompCode = '01' WHERE CustID = '03001001'"));
        // The clerk's login gets its own copy of vars and its own message box, so the
        // administrator's session stays as it was. Both are declared before zhang and so outlive
        // that session.
        CommonVar v2 = vars;
        ScriptedMessageSeam m2;
        auto zhang = loginZhang(v2, m2);
        ASSERT_TRUE(zhang);
        auto d = open(QStringLiteral("M"), key, QStringLiteral("0"), zhang.get(), &m2);
        ASSERT_EQ(d->FDataSet->recordCount(), 1);
        EXPECT_TRUE(TCM_FilesMngDlgFrm::isLocked(d->custEditor(QStringLiteral("CustName"))));
        EXPECT_TRUE(TCM_FilesMngDlgFrm::isLocked(d->meterEditor(QStringLiteral("Cycle"))));
        EXPECT_FALSE(TCM_FilesMngDlgFrm::isLocked(d->custEditor(QStringLiteral("Address"))));
        // The balance is locked as well: it is not among the rights the clerk lacks on purpose,
        // but it is not typed in this editor.
        EXPECT_TRUE(TCM_FilesMngDlgFrm::isLocked(d->custEditor(QStringLiteral("Advance"))));
        // A name typed past the lock is refused by the server.
        line(d->custEditor(QStringLiteral("CustName")))->setText(QStringLiteral("改名"));
        d->actPostExecute();
        EXPECT_NE(d->result(), QDialog::Accepted);
        // The lock in the dialog is passed by setting the text from code, so the unchanged name
        // shows that the server checks the right itself.
        EXPECT_EQ(scalar(QStringLiteral("SELECT CustName FROM CM_Files WHERE CustID = '03001001'")).toString(),
                  QStringLiteral("老王"));
        // Back to company 00, for the administrator's part that follows.
        db.query(QStringLiteral("UPDATE CM_Files SET CompCode = '00' WHERE CustID = '03001001'"));
    }
    auto d = open(QStringLiteral("M"), key);
    EXPECT_FALSE(TCM_FilesMngDlgFrm::isLocked(d->custEditor(QStringLiteral("CustName"))));
    line(d->custEditor(QStringLiteral("Address")))->setText(QStringLiteral("中山路2号"));
    d->actPostExecute();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    // Sorted newest first, so the first row is the log line of this save.
    const QString log = scalar(QStringLiteral("SELECT slDesc FROM SY_Logs WHERE slFunCode = 2010001 ORDER BY slLogID DESC")).toString();
    EXPECT_TRUE(log.startsWith(QStringLiteral("修改用户：[03001001]"))) << log.toStdString();
    // The log names the field by its caption, 用户地址, with the old and the new value, so the texts
    // here depend on that caption.
    EXPECT_TRUE(log.contains(QStringLiteral("修改字段[用户地址]原字段值：[中山路1号],改为新值:[中山路2号]"))) << log.toStdString();
}

TEST_F(FilesEditor, TheExtensionGroupIsHeldByTheServerWithTheKindsRight) {
    storeCustomer("03001001", "03-001", 0, 0, 0);
    storeMeter("0300100101", "03001001", true);
    db.query(QStringLiteral("UPDATE CM_Files SET CompCode = '01' WHERE CustID = '03001001'"));
    const QString key = QStringLiteral("CustID = '03001001'");
    // A branch clerk without 2010007: the group is locked, and what is
    // changed past the lock is refused by the server.
    CommonVar v2 = vars;
    ScriptedMessageSeam m2;
    auto zhang = loginZhang(v2, m2);
    ASSERT_TRUE(zhang);
    // One field of the group with a value that differs from the stored one, so that a save the
    // server let through would show in stored().
    struct Case {
        const char* field;
        QVariant value;
    };
    const Case cases[] = {{"ARToll1", true},
                          {"ARToll4", true},
                          {"WRLFToll", false},
                          {"PRLFToll", true},
                          {"ARPrice5", QVariant::fromValue(Decimal::fromString(QStringLiteral("1.5")))},
                          {"ARPrice10", QVariant::fromValue(Decimal::fromString(QStringLiteral("2.25")))}};
    // The order is that of the columns in the SELECT below: ARToll1, ARToll4, WRLFToll, PRLFToll,
    // ARPrice5, ARPrice10. WRLFToll is the one that starts at 1, because its case tries to switch
    // it off.
    const QString before = QStringLiteral("0|0|1|0|0|0");
    // Brings both backends to one form: numbers lose their trailing zeros through Exact, true and
    // false become 1 and 0, and other text stays as it is. A price stored as 1.5000 therefore
    // reads 1.5.
    const auto stored = [&] {
        const QVariantList r = db.query(QStringLiteral("SELECT ARToll1, ARToll4, WRLFToll, PRLFToll, ARPrice5, ARPrice10 "
                                                       "FROM CM_Meters WHERE MeterNo = '0300100101'"))
                                   .value(0);
        QStringList out;
        for (const QVariant& x : r) {
            const QString t = x.toString().trimmed();
            const auto e = Exact::parse(t);
            out << (e ? e->toString() : (t == QStringLiteral("true") ? QStringLiteral("1")
                                                                      : t == QStringLiteral("false") ? QStringLiteral("0")
                                                                                                     : t));
        }
        return out.join(u'|');
    };
    db.query(QStringLiteral("UPDATE CM_Meters SET ARToll1 = 0, ARToll4 = 0, WRLFToll = 1, PRLFToll = 0, ARPrice5 = 0, "
                            "ARPrice10 = 0 WHERE MeterNo = '0300100101'"));
    // Confirms the starting values; without it a later match with before could not be told from an
    // update that never took hold.
    ASSERT_EQ(stored(), before);
    // A fresh editor for each field, so a refusal can be put down to that single field and not to
    // one left over from the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        auto d = open(QStringLiteral("M"), key, QStringLiteral("0"), zhang.get(), &m2);
        ASSERT_EQ(d->CM_Meters->recordCount(), 1);
        EXPECT_FALSE(d->GroupBox3->isEnabled());
        d->CM_Meters->first();
        // The dataset has to be in edit state before a field is set. The value is then written
        // past the locked group, straight into the dataset.
        d->actEdit->trigger();
        d->CM_Meters->fieldByName(QString::fromLatin1(c.field)).setValue(c.value);
        d->actPostExecute();
        EXPECT_NE(d->result(), QDialog::Accepted);
        EXPECT_EQ(stored(), before);
    }
    // The administrator holds the right: the price typed in the group goes through.
    auto d = open(QStringLiteral("M"), key, QStringLiteral("0"));
    EXPECT_TRUE(d->GroupBox3->isEnabled());
    d->CM_Meters->first();
    d->actEdit->trigger();
    line(d->meterEditor(QStringLiteral("ARPrice5")))->setText(QStringLiteral("1.5"));
    d->actPostExecute();
    EXPECT_EQ(d->result(), QDialog::Accepted) << msg.texts().join(u'|').toStdString();
    // Just the fifth place changes, from 0 to 1.5: saving as the administrator sends the typed
    // price and leaves the other five as they were.
    EXPECT_EQ(stored(), QStringLiteral("0|0|1|0|1.5|0")) << stored().toStdString();
}

TEST_F(FilesEditor, TheDefaultMeterIsNotDeletedAnotherIsWithTheNextSave) {
    storeCustomer("03001001", "03-001", 0, 0, 0);
    storeMeter("0300100101", "03001001", true);
    storeMeter("0300100102", "03001001", false);
    auto d = open(QStringLiteral("M"), QStringLiteral("CustID = '03001001'"));
    ASSERT_EQ(d->CM_Meters->recordCount(), 2);
    d->CM_Meters->first();
    d->actDel->trigger();
    // The refusal comes before the question, so no answer is queued for it.
    EXPECT_TRUE(msg.sawText(QStringLiteral(" 不允许删除默认水表。 ")));
    EXPECT_EQ(d->CM_Meters->recordCount(), 2);
    d->CM_Meters->last();
    // The other meter is asked about first; the queued Ok answers that question inside actDel.
    msg.queueAnswer(MsgAnswer::Ok);
    d->actDel->trigger();
    // So far the meter is gone from the dialog's dataset alone. The database loses it with the
    // save below.
    EXPECT_EQ(d->CM_Meters->recordCount(), 1);
    d->actPostExecute();
    EXPECT_EQ(d->result(), QDialog::Accepted) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(meters(QStringLiteral("03001001")), QStringList{QStringLiteral("0300100101")});
    // A new meter numbers above every meter the customer has, not after the cursor.
    storeMeter("0300100105", "03001001", false);
    auto e = open(QStringLiteral("M"), QStringLiteral("CustID = '03001001'"));
    e->CM_Meters->first();
    e->actNew->trigger();
    // The cursor stands on 0300100101, but the new number follows the highest one, 0300100105, and
    // so becomes 0300100106. Counting on from the cursor would give 02 and, after more additions,
    // run into a number in use.
    EXPECT_EQ(e->CM_Meters->fieldByName(QStringLiteral("MeterNo")).asString(), QStringLiteral("0300100106"));
}

TEST_F(FilesEditor, PayKindDoorToDoorNeedsACashier) {
    auto d = open(QStringLiteral("A"));
    line(d->custEditor(QStringLiteral("FullName")))->setText(QStringLiteral("丙"));
    // With payment kind 006 the cashier is required. The same empty cashier is accepted further
    // down, once the kind is 001.
    choose(d->custEditor(QStringLiteral("PayKind")), QStringLiteral("006"));
    choose(d->custEditor(QStringLiteral("Toller")), QString());
    d->actPostExecute();
    EXPECT_TRUE(msg.sawText(QStringLiteral("收费员不能为空，请重新输入。"))) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM CM_Files"), 0);
    msg.clear();
    choose(d->custEditor(QStringLiteral("PayKind")), QStringLiteral("001"));
    d->CheckBox1->setChecked(false);
    d->actPostExecute();
    EXPECT_EQ(d->result(), QDialog::Accepted) << msg.texts().join(u'|').toStdString();
}

TEST_F(FilesEditor, ACopyStartsWithoutBalanceStateOrOldDate) {
    // The source has a balance of 50, both marks set and a creation date in 2010, so each value
    // that must not be copied differs from what the copy should hold.
    storeCustomer("03001001", "03-001", 50, 1, 1);
    storeMeter("0300100101", "03001001", true);
    auto d = open(QStringLiteral("C"), QStringLiteral("CustID = '03001001'"));
    d->actPostExecute();
    ASSERT_EQ(d->result(), QDialog::Accepted) << msg.texts().join(u'|').toStdString();
    // The copy gets the book's next number: 03001001 is taken, so it is 03001002.
    const auto row = db.query(QStringLiteral("SELECT Advance, Enabled, DelFlag, CreateDate, Address FROM CM_Files "
                                             "WHERE CustID = '03001002'"));
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row[0][0].toDouble(), 0.0);
    EXPECT_EQ(row[0][1].toInt(), 0);
    EXPECT_EQ(row[0][2].toInt(), 0);
    // The date is that of the login, not the source's, while the address on the next line is
    // carried over.
    EXPECT_EQ(row[0][3].toDate(), vars.LoginDate);
    EXPECT_EQ(row[0][4].toString(), QStringLiteral("中山路1号"));
    // The meter is copied under a number made from the new customer's, 03001002 and 01, as the
    // source's number is still in use.
    EXPECT_EQ(meters(QStringLiteral("03001002")), QStringList{QStringLiteral("0300100201")});
}

TEST_F(FilesEditor, ATypedCustomerNumberReachesTheNewMeters) {
    setParams(QStringLiteral("CustNoFmt = 0"));
    auto d = open(QStringLiteral("A"));
    d->CheckBox1->setChecked(false);
    auto* id = line(d->custEditor(QStringLiteral("CustID")));
    id->setText(QStringLiteral("77770001"));
    // setText alone does not emit editingFinished, which in use comes with Enter or on leaving the
    // field. The meters are numbered again on that signal, so it is sent by hand.
    emit id->editingFinished();
    // The existing meter is renumbered in place and no second one is added: 77770001 and 01 give
    // 7777000101.
    EXPECT_EQ(d->CM_Meters->recordCount(), 1);
    EXPECT_EQ(d->CM_Meters->fieldByName(QStringLiteral("MeterNo")).asString(), QStringLiteral("7777000101"));
    // The editor has to follow the dataset, or the old number on screen could be written back at
    // the save.
    EXPECT_EQ(line(d->meterEditor(QStringLiteral("MeterNo")))->text(), QStringLiteral("7777000101"));
    line(d->custEditor(QStringLiteral("FullName")))->setText(QStringLiteral("丁"));
    // A meter added after the change counts on from the typed number and becomes 7777000102.
    d->actNew->trigger();
    d->actPostExecute();
    ASSERT_EQ(d->result(), QDialog::Accepted) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(meters(QStringLiteral("77770001")),
              (QStringList{QStringLiteral("7777000101"), QStringLiteral("7777000102")}));
}

TEST_F(FilesEditor, TwoClerksAddingToOneBookAtOnceGetTwoNumbers) {
    // The head company's administrator and a branch clerk, each in a session
    // of its own, open a new customer of the branch's book at once.
    CommonVar vars2 = vars;
    ScriptedMessageSeam msg2;
    auto zhang = loginZhang(vars2, msg2);
    ASSERT_TRUE(zhang);
    auto first = open(QStringLiteral("A"), QString(), QStringLiteral("01-01"));
    // Opened while the first dialog is still unsaved. The number 0101001 is therefore held from
    // the moment it was proposed, and the second clerk gets 0101002.
    auto second = open(QStringLiteral("A"), QString(), QStringLiteral("01-01"), zhang.get(), &msg2);
    const QString a = first->FDataSet->fieldByName(QStringLiteral("CustID")).asString();
    const QString b = second->FDataSet->fieldByName(QStringLiteral("CustID")).asString();
    EXPECT_EQ(a, QStringLiteral("0101001"));
    EXPECT_EQ(b, QStringLiteral("0101002"));
    // Saved in the opposite order of opening: each customer keeps the number it was given when its
    // dialog opened, whoever saves first.
    for (auto* d : {second.get(), first.get()}) {
        d->CheckBox1->setChecked(false);
        line(d->custEditor(QStringLiteral("FullName")))->setText(QStringLiteral("戊"));
        d->actPostExecute();
        // Both message boxes are printed on failure, as the two dialogs belong to different
        // sessions.
        EXPECT_EQ(d->result(), QDialog::Accepted) << msg.texts().join(u'|').toStdString()
                                                  << msg2.texts().join(u'|').toStdString();
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM CM_Files WHERE AreaBook = '01-01'"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CM_Meters"), 2);
    // The branch clerk cannot open the head company's customers.
    auto other = open(QStringLiteral("M"), QStringLiteral("CustID = '0101001'"), QStringLiteral("0"), zhang.get(), &msg2);
    // The administrator added this customer, but to the branch's book, and the clerk can open it:
    // what counts is the customer's company and not who created it.
    EXPECT_EQ(other->FDataSet->recordCount(), 1);
    // The clerk's own customer is moved to the head company, which takes it out of the clerk's
    // reach.
    db.query(QStringLiteral("UPDATE CM_Files SET CompCode = '00' WHERE CustID = '0101002'"));
    auto hidden = open(QStringLiteral("M"), QStringLiteral("CustID = '0101002'"), QStringLiteral("0"), zhang.get(), &msg2);
    // The dialog closes itself as Rejected on opening when the customer is not found for this
    // clerk; it does not stay open empty.
    EXPECT_EQ(hidden->result(), QDialog::Rejected);
}

TEST_F(FilesEditor, TheDefaultMeterChangesAtOnceAndAProjectFillsANewCustomer) {
    storeCustomer("03001001", "03-001", 0, 0, 0);
    storeMeter("0300100101", "03001001", true);
    storeMeter("0300100102", "03001001", false);
    {
        auto d = open(QStringLiteral("M"), QStringLiteral("CustID = '03001001'"));
        d->CM_Meters->last();
        // The change is stored at once, without actPostExecute, which is why the database is asked
        // right after it.
        d->actDefault->trigger();
        EXPECT_EQ(count("SELECT COUNT(*) FROM CM_Meters WHERE IsDefault = 1 AND MeterNo = '0300100102'"), 1);
        // The mark has moved and was not added: the former default has lost it, so the customer
        // keeps exactly one.
        EXPECT_EQ(count("SELECT COUNT(*) FROM CM_Meters WHERE IsDefault = 1"), 1);
        EXPECT_TRUE(d->CM_Meters->fieldByName(QStringLiteral("IsDefault")).asBoolean());
    }
    // Without a projects' picker nothing is offered; with one its project fills the file.
    auto none = open(QStringLiteral("A"));
    none->ActLookup->trigger();
    EXPECT_TRUE(line(none->custEditor(QStringLiteral("CustName")))->text().isEmpty());
    // The picker is set on the class and not on a dialog, so it holds for all editors opened
    // afterwards until it is replaced.
    TCM_FilesMngDlgFrm::setProjectPicker([](TCM_FilesMngDlgFrm&) -> std::optional<QVariantMap> {
        return QVariantMap{{QStringLiteral("CustName"), QStringLiteral("新华书店")},
                           {QStringLiteral("CustAddr"), QStringLiteral("新华路8号")},
                           {QStringLiteral("FullName"), QString()},
                           {QStringLiteral("TollType"), QStringLiteral("001")},
                           {QStringLiteral("MeterCaliber"), QStringLiteral("DN50")},
                           {QStringLiteral("WRCode"), QStringLiteral("W2")},
                           {QStringLiteral("FixAddress"), QStringLiteral("新华路8号后院")},
                           {QStringLiteral("Number"), 0}};
    });
    auto d = open(QStringLiteral("A"));
    d->ActLookup->trigger();
    // The picker is replaced by one that picks nothing as soon as it has been used, before the
    // first ASSERT, so that an early return cannot leave the project to later tests.
    TCM_FilesMngDlgFrm::setProjectPicker([](TCM_FilesMngDlgFrm&) { return std::optional<QVariantMap>(); });
    d->CheckBox1->setChecked(false);
    d->actPostExecute();
    ASSERT_EQ(d->result(), QDialog::Accepted) << msg.texts().join(u'|').toStdString();
    const auto row = db.query(QStringLiteral("SELECT F.CustName, F.FullName, F.AccName, F.Address, M.CaliberCode, "
                                             "M.WRKinds, M.FixAddr FROM CM_Files F JOIN CM_Meters M ON M.CustID = F.CustID "
                                             "WHERE F.CustID = :c"),
                              {{QStringLiteral("c"), d->FDataSet->fieldByName(QStringLiteral("CustID")).asString()}});
    ASSERT_EQ(row.size(), 1);
    // In the order of the SELECT. The project's FullName is empty, so the full name and the
    // account name are both filled from CustName, while the kind W2, the caliber and the fixing
    // address go to the new customer's meter.
    const QStringList expected{QStringLiteral("新华书店"), QStringLiteral("新华书店"), QStringLiteral("新华书店"),
                               QStringLiteral("新华路8号"), QStringLiteral("DN50"), QStringLiteral("W2"),
                               QStringLiteral("新华路8号后院")};
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(row[0][i].toString(), expected[i]) << i;
}

TEST_F(FilesEditor, OnlyANewMetersNumberIsTypedAndAStoredOneNeverChanges) {
    storeCustomer("03001001", "03-001", 0, 0, 0);
    storeMeter("0300100101", "03001001", true);
    setParams(QStringLiteral("MeterIDFmt = 0"));
    auto d = open(QStringLiteral("M"), QStringLiteral("CustID = '03001001'"));
    // Even under rule 0, where meter numbers are typed, the number of a stored meter is locked.
    // The one added next is open until it has been saved.
    EXPECT_TRUE(TCM_FilesMngDlgFrm::isLocked(d->meterEditor(QStringLiteral("MeterNo"))));
    d->actNew->trigger();
    EXPECT_FALSE(TCM_FilesMngDlgFrm::isLocked(d->meterEditor(QStringLiteral("MeterNo"))));
    line(d->meterEditor(QStringLiteral("MeterNo")))->setText(QStringLiteral("SB-7"));
    d->actPostExecute();
    ASSERT_EQ(d->result(), QDialog::Accepted) << msg.texts().join(u'|').toStdString();
    // Digits sort before letters, so the typed SB-7 comes last.
    EXPECT_EQ(meters(QStringLiteral("03001001")), (QStringList{QStringLiteral("0300100101"), QStringLiteral("SB-7")}));
    // A stored meter's number changed past the editor is refused by the server.
    auto e = open(QStringLiteral("M"), QStringLiteral("CustID = '03001001'"));
    e->CM_Meters->first();
    e->actEdit->trigger();
    // Set from code, past the lock, so that the refusal has to come from the server.
    line(e->meterEditor(QStringLiteral("MeterNo")))->setText(QStringLiteral("0300100199"));
    e->actPostExecute();
    EXPECT_NE(e->result(), QDialog::Accepted);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CM_Meters WHERE MeterNo = '0300100101'"), 1);
}

TEST_F(FilesEditor, AnUnpaidChargesLookupThatFailsRefusesTheDelete) {
    storeCustomer("03001001", "03-001", 0, 0, 0);
    storeMeter("0300100101", "03001001", true);
    storeMeter("0300100102", "03001001", false);
    auto d = open(QStringLiteral("M"), QStringLiteral("CustID = '03001001'"));
    // The second meter is not the default, so the delete gets past that check and on to the
    // question of unpaid charges.
    d->CM_Meters->last();
    // Meanwhile the customer is gone: the server cannot answer for the meter.
    db.query(QStringLiteral("DELETE FROM CM_Files WHERE CustID = '03001001'"));
    d->actDel->trigger();
    EXPECT_TRUE(msg.texts().join(u'|').contains(QStringLiteral("错误原因："))) << msg.texts().join(u'|').toStdString();
    // The question is never reached: a lookup that fails must not be taken for a meter that owes
    // nothing.
    EXPECT_FALSE(msg.sawText(QStringLiteral(" 确定要删除此记录吗？ ")));
    EXPECT_EQ(d->CM_Meters->recordCount(), 2);
}

TEST_F(FilesEditor, AMeterWithUnpaidChargesOrHistoryIsNotDeleted) {
    storeCustomer("03001001", "03-001", 0, 0, 0);
    storeMeter("0300100101", "03001001", true);
    storeMeter("0300100102", "03001001", false);
    storeMeter("0300100103", "03001001", false);
    // An issued, unpaid reading row of the second meter; a reading not issued
    // yet (history, nothing owed) of the third.
    for (const auto& [meter, issued] : {std::pair{"0300100102", 1}, std::pair{"0300100103", 0}})
        db.query(QStringLiteral("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, Audited, Charged) "
                                "VALUES (202603, :m, '03001001', '00', :a, 0)"),
                 {{QStringLiteral("m"), QString::fromLatin1(meter)}, {QStringLiteral("a"), issued}});
    auto d = open(QStringLiteral("M"), QStringLiteral("CustID = '03001001'"));
    ASSERT_EQ(d->CM_Meters->recordCount(), 3);
    // The meter is found by its number, so the test does not rest on the order of the rows.
    ASSERT_TRUE(d->CM_Meters->locate(QStringLiteral("MeterNo"), {QStringLiteral("0300100102")}));
    d->actDel->trigger();
    // Only the issued row counts as owed, and it blocks the delete at once, before any question
    // and without a save.
    EXPECT_TRUE(msg.sawText(QStringLiteral(" 此水表存在1笔欠费未缴,不允许删除此水表。 "))) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(d->CM_Meters->recordCount(), 3);
    // The third owes nothing and passes the client's check; the server keeps its history.
    ASSERT_TRUE(d->CM_Meters->locate(QStringLiteral("MeterNo"), {QStringLiteral("0300100103")}));
    msg.queueAnswer(MsgAnswer::Ok);
    d->actDel->trigger();
    // The client lets the third meter go, because its one row is not issued and nothing is owed on
    // it.
    EXPECT_EQ(d->CM_Meters->recordCount(), 2);
    d->actPostExecute();
    EXPECT_NE(d->result(), QDialog::Accepted);
    EXPECT_TRUE(msg.texts().join(u'|').contains(QStringLiteral("此水表存在1条抄表或收费记录,不允许删除此水表。")))
        << msg.texts().join(u'|').toStdString();
    // The refused save leaves all three meters stored, although the dialog's dataset holds two.
    EXPECT_EQ(meters(QStringLiteral("03001001")).size(), 3);
    EXPECT_MONEY_INVARIANTS(db.testDb());
}
