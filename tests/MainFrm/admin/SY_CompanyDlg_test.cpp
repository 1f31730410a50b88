// The company editor against an in-process server: the head company adds a
// branch (logged once it is saved) that the next login offers, a branch
// operator sees and edits only its own company and cannot add one (the
// server refuses it too), codes keep to CompLen, the remark keeps its full
// width, and without the group version nothing can be added.

#include "AdminFixture.h"
#include "MainFrm/LookupCache.h"
#include "MainFrm/admin/SY_CompanyDlg.h"
#include "platform/common/AppPaths.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>

using namespace aq;
using test::AdminWindows;

namespace {

// Exercises the company dialog and the server procedures behind it with two logins: the
// administrator's on dm, and zhang's on a separate connection. What the dialog may do depends on
// vars, while the server goes by its own tables and the login of the connection, so tests set up
// both sides and check both. Values are set before show(), which creates the dialog and lets it
// load. Results are read back from the database with company() and logs(), not from the dialog's
// dataset alone.
class CompanyEditor : public AdminWindows {
protected:
    void SetUp() override {
        AdminWindows::SetUp();
        // A skip inside the base SetUp only returns from that function, so without this check the
        // statements below would run on a fixture that was not set up.
        if (IsSkipped())
            return;
        // The server reads the version from the table and the window reads it from vars, so the
        // two are changed together.
        db.query(QStringLiteral("UPDATE SY_Versions SET VerType = 9 WHERE RecNo = 1"));
        vars.DBVerType = 9;
    }
    std::unique_ptr<TSY_CompanyDlg> show() {
        auto d = std::make_unique<TSY_CompanyDlg>(*dm, msg);
        d->show();
        // Lets events queued by showing the dialog run before a test looks at its controls.
        QCoreApplication::processEvents();
        return d;
    }
    QString company(const QString& code, const char* column) {
        // A column name cannot be a bound parameter, so it is put into the text, while the code is
        // bound. A missing company gives an empty string, which the tests use to show that no row
        // was written.
        return db
            .query(QStringLiteral("SELECT %1 FROM SY_Company WHERE coCompanyCode = :c")
                       .arg(QString::fromLatin1(column)),
                   {{QStringLiteral("c"), code}})
            .value(0)
            .value(0)
            .toString();
    }
    /// A session of zhang (company 01) on a connection of its own.
    std::unique_ptr<test::TestServerConnection> zhang() {
        auto c = std::make_unique<test::TestServerConnection>(db.config, db.settings, db.registry);
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. The caller owns the connection, and the session lasts as long as it
        // does.
        EXPECT_EQ(c->callMethod(QStringLiteral("UserLoginCheck"),
                                {QStringLiteral("zhang"), test::kUserPassword, QString(), QString(),
                                 QString(), QString()},
                                nullptr)
                      .toString(),
                  QStringLiteral("0"));
        return c;
    }
    // Builds the 13 arguments passed to SY_AddCompany: code, name and short name, then ten empty
    // strings.
    static QVariantList branch(const QString& code) {
        QVariantList a{code, QStringLiteral("城南分公司"), QStringLiteral("城南")};
        while (a.size() < 13)
            a << QString();
        return a;
    }
    // The codes go to the group rd, from which zhang has its rights.
    void grantZhang(std::initializer_list<int> codes) {
        for (int c : codes)
            db.query(QStringLiteral("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('rd', :c)"),
                     {{QStringLiteral("c"), c}});
    }
};

TEST_F(CompanyEditor, TheHeadCompanyAddsABranchThatTheNextLoginOffers) {
    auto d = show();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("公司资料"));
    EXPECT_TRUE(d->pnlTree->isVisible());
    EXPECT_EQ(values(*d->FDataSet, "coCompanyCode"),
              (QStringList{QStringLiteral("00"), QStringLiteral("01"), QStringLiteral("02")}));
    EXPECT_EQ(d->edCode->maxLength(), 2) << "CompLen";
    // The code can be typed only while adding; for a saved company it stays fixed.
    EXPECT_FALSE(d->edCode->isEnabled());
    EXPECT_TRUE(d->actAddCompany->isEnabled());

    d->addCompany();
    EXPECT_EQ(d->EditMode, QStringLiteral("A"));
    EXPECT_TRUE(d->edCode->isEnabled());
    EXPECT_TRUE(d->CheckBox1->isVisible());
    EXPECT_TRUE(d->CheckBox1->isChecked());
    EXPECT_TRUE(logs(1001001).isEmpty()) << "nothing is logged before the save";
    // setText cuts at maxLength, so with a CompLen of 2 the four characters 0345 become 03.
    d->edCode->setText(QStringLiteral("0345"));
    EXPECT_EQ(d->edCode->text(), QStringLiteral("03")) << "no more than CompLen characters";
    d->edName->setText(QStringLiteral("城南分公司"));
    d->edShortName->setText(QStringLiteral("城南"));
    // With the box cleared, the save ends in mode M on the new row instead of starting another
    // add, as the checks below expect.
    d->CheckBox1->setChecked(false);
    ASSERT_TRUE(d->saveCompany()) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(company(QStringLiteral("03"), "coParentNo"), QStringLiteral("1"));
    EXPECT_EQ(company(QStringLiteral("03"), "coShortName"), QStringLiteral("城南"));
    EXPECT_EQ(logs(1001001), QStringList{QStringLiteral("增加子公司:03")});
    EXPECT_EQ(d->EditMode, QStringLiteral("M"));
    EXPECT_FALSE(d->edCode->isEnabled());
    EXPECT_EQ(d->FDataSet->fieldByName(QStringLiteral("coCompanyCode")).asString().trimmed(),
              QStringLiteral("03"));
    // The tree has a dataset of its own, so finding the branch in FDataSet does not yet prove that
    // the tree shows it.
    EXPECT_TRUE(go(*d->cdsTree, "CompanyCode", QStringLiteral("03")));
    // The session's caches are written again.
    const LookupCache cache(vars.AppPath, vars.CurUserCode);
    EXPECT_TRUE(QFileInfo::exists(cache.path(LookupCache::companyFileName())));
    EXPECT_TRUE(QFileInfo::exists(cache.path(LookupCache::areaBookFileName(QStringLiteral("00")))));
    // Loads the written file into an empty dataset, since its mere existence would not show that
    // the new branch is in it.
    ClientDataSet cached;
    cache.load(cached, LookupCache::companyFileName());
    EXPECT_TRUE(values(cached, "coCompanyCode").contains(QStringLiteral("03")));

    // The next login's company chooser offers it.
    auto next = zhang();
    // Read over a login made after the save, with the code in column 0; it is trimmed before
    // comparing in case it comes padded.
    const DataPacket choices = next->open(QStringLiteral("SY_Company.choices"), {}, -1, RowQuery{});
    QStringList codes;
    for (const Row& r : choices.rows)
        codes << r.value(0).toString().trimmed();
    EXPECT_TRUE(codes.contains(QStringLiteral("03")));

    // A code that exists is refused and nothing is logged.
    d->addCompany();
    d->edCode->setText(QStringLiteral("01"));
    d->edName->setText(QStringLiteral("重复"));
    d->edShortName->setText(QStringLiteral("重复"));
    msg.clear();
    EXPECT_FALSE(d->saveCompany());
    EXPECT_EQ(msg.texts().size(), 1);
    // Still the one entry from adding 03, so the refused add left no trace.
    EXPECT_EQ(logs(1001001).size(), 1);
    EXPECT_EQ(company(QStringLiteral("01"), "coCompanyName"), QStringLiteral("城东分公司"));
}

TEST_F(CompanyEditor, ABranchOperatorSeesOnlyItsCompanyAndCannotAddOne) {
    // zhang gets the code for adding as well, so the refusal that follows comes from belonging to
    // a branch and not from a missing right.
    grantZhang({1001, 1001001, 1001002});
    auto other = zhang();
    // The server: no branch from a branch operator, and no other company's row.
    try {
        other->callProcedure(QStringLiteral("SY_AddCompany"), branch(QStringLiteral("09")));
        ADD_FAILURE() << "refused";
    } catch (const ServerError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("auth"));
    }
    EXPECT_TRUE(company(QStringLiteral("09"), "coCompanyCode").isEmpty());
    const DataPacket seen = other->open(QStringLiteral("SY_Company.edit"), {}, -1, RowQuery{});
    QStringList codes;
    // The company code is the third column of this statement; the altered packet further down
    // relies on the same position.
    for (const Row& r : seen.rows)
        codes << r.value(2).toString().trimmed();
    EXPECT_FALSE(codes.contains(QStringLiteral("00")));
    // True only if the row is found and written without an error. Company 00 is not among zhang's
    // rows, so for it the helper already stops at locate and sends nothing.
    auto changeName = [&](const QString& code, const QString& name) {
        ClientDataSet ds;
        ds.setConnection(other.get());
        ds.setStatement(QStringLiteral("SY_Company.edit"));
        ds.open();
        if (!ds.locate(QStringLiteral("coCompanyCode"), {code}))
            return false;
        ds.edit();
        ds.fieldByName(QStringLiteral("coCompanyName")).setValue(name);
        ds.post();
        try {
            // A refusal can come back as an error count above zero or as an exception; either one
            // counts as not changed.
            return ds.applyUpdates(0) == 0;
        } catch (const ServerError&) {
            return false;
        }
    };
    EXPECT_TRUE(changeName(QStringLiteral("01"), QStringLiteral("城东")));
    EXPECT_EQ(company(QStringLiteral("01"), "coCompanyName"), QStringLiteral("城东"));
    EXPECT_FALSE(changeName(QStringLiteral("00"), QStringLiteral("改掉总公司")));
    // A row of the head company sent under the code of an own company is
    // not written either.
    DataPacket forged = dm->connection().open(
        QStringLiteral("SY_Company.edit"), {}, -1,
        RowQuery{Condition::eq(QStringLiteral("coCompanyCode"), QStringLiteral("00")), {}});
    ASSERT_EQ(forged.rows.size(), 1);
    // Only the code is replaced; the other fields still come from company 00.
    forged.rows[0][2] = QStringLiteral("01");
    ClientDataSet ds;
    ds.setConnection(other.get());
    ds.setStatement(QStringLiteral("SY_Company.edit"));
    ds.openFromPacket(forged);
    ds.edit();
    ds.fieldByName(QStringLiteral("coCompanyName")).setValue(QStringLiteral("改掉总公司"));
    ds.post();
    // Starts at 0, so a write that is quietly accepted fails the check below. An error count or an
    // exception makes it nonzero.
    int refused = 0;
    try {
        refused = ds.applyUpdates(0);
    } catch (const ServerError&) {
        refused = 1;
    }
    EXPECT_NE(refused, 0);
    EXPECT_EQ(company(QStringLiteral("00"), "coCompanyName"), QStringLiteral("总公司"));

    // The window of a branch session.
    vars.CurCompCode = QStringLiteral("01");
    // Only the session variables change, and before the dialog is made; dm stays logged in as the
    // administrator. The single row therefore shows that the window itself narrows the list to
    // CurCompCode.
    vars.CompParentNo = 1;
    auto d = show();
    EXPECT_EQ(values(*d->FDataSet, "coCompanyCode"), QStringList{QStringLiteral("01")});
    EXPECT_FALSE(d->actAddCompany->isEnabled());
    // Called directly, past the disabled action, so the method has to refuse by itself: no row is
    // added and the mode stays M.
    d->addCompany();
    EXPECT_EQ(d->FDataSet->recordCount(), 1);
    EXPECT_EQ(d->EditMode, QStringLiteral("M"));
}

TEST_F(CompanyEditor, TheRemarkKeepsItsWidthAndNoLeavesTheDatabaseAsItWas) {
    auto d = show();
    ASSERT_TRUE(go(*d->cdsTree, "CompanyCode", QStringLiteral("01")));
    // Moving the dataset's cursor alone does not fill the fields; this call stands in for the
    // user's click and loads the chosen company.
    d->treeClicked();
    EXPECT_EQ(d->edName->text(), QStringLiteral("城东分公司"));
    const QString remark(800, QChar(u'备'));
    d->edDesc->setText(remark);
    ASSERT_TRUE(d->saveCompany()) << msg.texts().join(u'|').toStdString();
    // Compares all 800 characters, so a cut anywhere between the field and the column would show.
    EXPECT_EQ(company(QStringLiteral("01"), "coDesc"), remark);
    EXPECT_EQ(logs(1001).size(), 1) << "the change is logged";

    // Closing with a change and answering No writes nothing.
    d->edName->setText(QStringLiteral("不要保存"));
    msg.queueAnswer(MsgAnswer::No);
    d->okClicked();
    // Answering No still closes the dialog with OK; only the change is dropped.
    EXPECT_EQ(d->result(), int(QDialog::Accepted));
    EXPECT_EQ(msg.texts().last(), QStringLiteral("数据集已经修改，是否保存？"));
    EXPECT_EQ(company(QStringLiteral("01"), "coCompanyName"), QStringLiteral("城东分公司"));

    // A dropped add leaves no row and no log entry.
    auto again = show();
    again->addCompany();
    again->edCode->setText(QStringLiteral("07"));
    again->cancelClicked();
    EXPECT_TRUE(company(QStringLiteral("07"), "coCompanyCode").isEmpty());
    EXPECT_TRUE(logs(1001001).isEmpty());
}

TEST_F(CompanyEditor, WithoutTheGroupVersionNoCompanyIsAdded) {
    // Undoes on both sides the version that SetUp put in place, before the dialog is made.
    db.query(QStringLiteral("UPDATE SY_Versions SET VerType = 1 WHERE RecNo = 1"));
    vars.DBVerType = 1;
    auto d = show();
    EXPECT_FALSE(d->pnlTree->isVisible());
    EXPECT_FALSE(d->actAddCompany->isVisible());
    EXPECT_EQ(d->width(), 480);
    // The action is hidden, so the method is called directly; the three companies must stay three.
    d->addCompany();
    EXPECT_EQ(d->FDataSet->recordCount(), 3);
    try {
        dm->connection().callProcedure(QStringLiteral("SY_AddCompany"), branch(QStringLiteral("05")));
        ADD_FAILURE() << "refused";
    } catch (const ServerError& e) {
        // The code is "proc" and not "auth": the administrator has the right, and it is the
        // procedure that declines because of the version.
        EXPECT_EQ(e.code(), QStringLiteral("proc"));
    }
    // Existing companies can still be edited.
    ASSERT_TRUE(go(*d->FDataSet, "coCompanyCode", QStringLiteral("00")));
    // With the tree hidden there is no click to follow the cursor, so the fields are loaded from
    // the current row by hand before editing.
    d->loadControls();
    d->edName->setText(QStringLiteral("自来水总公司"));
    ASSERT_TRUE(d->saveCompany());
    EXPECT_EQ(company(QStringLiteral("00"), "coCompanyName"), QStringLiteral("自来水总公司"));
}

} // namespace
