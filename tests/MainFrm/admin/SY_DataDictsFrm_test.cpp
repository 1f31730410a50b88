// The data dictionary against an in-process server: "同步" lists a table a
// later schema step added and keeps the descriptions, the tree's nodes list
// their columns, and the editors write the description columns only.

#include "AdminFixture.h"
#include "MainFrm/admin/SY_DataDictsDlgFrm.h"
#include "MainFrm/admin/SY_DataDictsFrm.h"
#include "MainFrm/admin/SY_TableEditDlgFrm.h"
#include "platform/appserver/schema/Schema.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>

using namespace aq;
using test::AdminWindows;

namespace {

// The window is built on first use and kept in w for the rest of the test. The tests run its
// commands or open the editors on single rows. They then compare the datasets on screen with the
// stored rows, which scalar() and columnId() read straight from the database.
class Dictionary : public AdminWindows {
protected:
    void TearDown() override {
        // The window was built on *dm and msg, so it goes before the base class tears its state
        // down. A test that never called window() leaves w null, and deleting null does nothing.
        delete w;
        AdminWindows::TearDown();
    }
    TSY_DataDictsFrm& window() {
        if (!w) {
            w = new TSY_DataDictsFrm(*dm, msg);
            // TearDown() deletes the window itself. With delete-on-close set, closing it would
            // leave w dangling and the delete there would hit freed memory.
            w->setAttribute(Qt::WA_DeleteOnClose, false);
            // The codes withheld in EveryCommandChecksItsRight, 1002001 and 1002004, both begin
            // with these digits.
            w->setProperty("Tag", 1002);
            w->show();
            QCoreApplication::processEvents();
        }
        return *w;
    }
    void clickTable(const QString& table) {
        // ASSERT_TRUE returns from this helper only, so the calling test still goes on after a
        // missing table, with the failure recorded.
        ASSERT_TRUE(go(*window().cdsMaster, "stTableName", table)) << table.toStdString();
        // The handler takes no argument, so the master's cursor has to stand on the table before
        // it is called.
        window().dxDBTreeMasterClick();
    }
    // Takes the first column of the first row. A query without rows gives an empty string, because
    // value(0) of an empty list is a default value, so a missing row and an empty text look the
    // same here.
    QString scalar(const QString& sql) { return db.query(sql).value(0).value(0).toString().trimmed(); }
    // Gives 0 when the dictionary has no such column, for the same reason as scalar().
    int columnId(const char* table, const char* column) {
        return db
            .query(QStringLiteral(
                       "SELECT stcID FROM SY_TableColumns WHERE stcTableName = :t AND stcColumnName = :c"),
                   {{QStringLiteral("t"), QString::fromLatin1(table)},
                    {QStringLiteral("c"), QString::fromLatin1(column)}})
            .value(0)
            .value(0)
            .toInt();
    }

    TSY_DataDictsFrm* w = nullptr;
};

TEST_F(Dictionary, SynchronisingListsANewTableAndKeepsTheDescriptions) {
    TSY_DataDictsFrm& f = window();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("数据字典"));
    f.actSyncExecute();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("   同步数据字典成功!  ")});
    ASSERT_TRUE(go(*f.cdsMaster, "stTableName", QStringLiteral("AllTable")));
    // The id is copied before the cursor moves on, because fieldByName() reads the current row.
    // Below, CM_Files must name this row as its parent.
    const int root = f.cdsMaster->fieldByName(QStringLiteral("stID")).value().toInt();
    ASSERT_TRUE(go(*f.cdsMaster, "stTableName", QStringLiteral("CM_Files")));
    EXPECT_EQ(f.cdsMaster->fieldByName(QStringLiteral("stParentID")).value().toInt(), root);

    // Descriptions given in the editors.
    auto table = open<TSY_TableEditDlgFrm>(QStringLiteral("M"), QStringLiteral("stTableName = 'CM_Files'"));
    EXPECT_FALSE(table->edTableName->isEnabled());
    EXPECT_EQ(table->edTableName->text(), QStringLiteral("CM_Files"));
    table->edTableDesc->setText(QStringLiteral("用户档案"));
    table->edDesc->setText(QStringLiteral("每户一行"));
    table->actPostExecute();
    EXPECT_EQ(table->result(), int(QDialog::Accepted));
    // Kept so that the checks after the second synchronisation can ask for the very same row
    // again.
    const int custId = columnId("CM_Files", "CustID");
    auto column = open<TSY_DataDictsDlgFrm>(QStringLiteral("M"), QStringLiteral("stcID = %1").arg(custId));
    column->edColumnDesc->setText(QStringLiteral("用户编号"));
    column->actPostExecute();
    EXPECT_EQ(column->result(), int(QDialog::Accepted));

    // A table the database got after the last synchronisation (a later
    // schema step) is not in the dictionary yet.
    db.query(QStringLiteral("DELETE FROM SY_TableColumns WHERE stcTableName = 'V_MeterFiles'"));
    // Both the table's row and its column rows are gone now, so the next synchronisation has to
    // bring back both. The tree check covers the first and the column list of V_MeterFiles the
    // second.
    db.query(QStringLiteral("DELETE FROM SY_Tables WHERE stTableName = 'V_MeterFiles'"));
    f.actSyncExecute();
    EXPECT_TRUE(go(*f.cdsMaster, "stTableName", QStringLiteral("V_MeterFiles")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT stTableDesc FROM SY_Tables WHERE stTableName = 'CM_Files'")),
              QStringLiteral("用户档案"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT stDesc FROM SY_Tables WHERE stTableName = 'CM_Files'")),
              QStringLiteral("每户一行"));
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT stcColumnDesc FROM SY_TableColumns WHERE stcID = %1").arg(custId)),
        QStringLiteral("用户编号"));
    // The column is looked up by name again. An equal id means that the synchronisation did not
    // give the existing row a new identity.
    EXPECT_EQ(columnId("CM_Files", "CustID"), custId) << "kept its id";

    // A node lists its table's columns in their order; "AllTable" all of them.
    clickTable(QStringLiteral("V_MeterFiles"));
    // The expected names come from the schema catalogue and not from the dictionary tables, so the
    // list is compared with an independent source.
    const server::TableDef* def = server::Catalog::current().table(QStringLiteral("V_MeterFiles"));
    // def is dereferenced in the loop below, so the test must stop here if the table is unknown.
    ASSERT_NE(def, nullptr);
    QStringList expected;
    for (const server::ColumnDef& c : def->columns)
        expected << c.name;
    EXPECT_EQ(values(*f.cdsDetail, "stcColumnName"), expected);
    clickTable(QStringLiteral("AllTable"));
    f.cdsDetail->fetchAll(); // the list reads in packets
    EXPECT_EQ(f.cdsDetail->recordCount(),
              scalar(QStringLiteral("SELECT COUNT(*) FROM SY_TableColumns")).toInt());
}

TEST_F(Dictionary, TheEditorsWriteOnlyTheDescriptionColumns) {
    // No window is opened in this test, so the procedure is called directly to fill the
    // dictionary. Without it columnId() would give 0 and the editor would have no row to open.
    dm->connection().callProcedure(QStringLiteral("SY_GetTables"), {});
    const int custId = columnId("CM_Files", "CustID");
    // Four columns are joined with slashes so that one comparison at the end covers them together.
    const QString before =
        scalar(QStringLiteral("SELECT stcType || '/' || stcLength || '/' || stcPK || '/' || "
                              "stcColumnName FROM SY_TableColumns WHERE stcID = %1")
                   .arg(custId));
    auto column = open<TSY_DataDictsDlgFrm>(QStringLiteral("M"), QStringLiteral("stcID = %1").arg(custId));
    EXPECT_TRUE(column->edColumnName->isReadOnly());
    EXPECT_TRUE(column->edDefault->isReadOnly());
    EXPECT_FALSE(column->cbPK->isEnabled());
    column->edDesc->setText(QStringLiteral("注解"));
    column->actPostExecute();
    EXPECT_EQ(scalar(QStringLiteral("SELECT stcDesc FROM SY_TableColumns WHERE stcID = %1").arg(custId)),
              QStringLiteral("注解"));

    // An apply that writes any other column is refused whole.
    const struct {
        // Each case opens the one row where key equals keyValue through the named statement, then
        // overwrites field with "x".
        const char* statement;
        const char* key;
        QVariant keyValue;
        const char* field;
    } refused[] = {{"SY_TableColumns.edit", "stcID", custId, "stcType"},
                   {"SY_TableColumns.edit", "stcID", custId, "stcColumnName"},
                   {"SY_Tables.edit", "stTableName", QStringLiteral("CM_Files"), "stTableName"}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.field);
        ClientDataSet ds;
        ds.setConnection(&dm->connection());
        ds.setStatement(QString::fromLatin1(r.statement));
        ds.setWhere(Condition::eq(QString::fromLatin1(r.key), r.keyValue));
        ds.open();
        ASSERT_EQ(ds.recordCount(), 1);
        ds.edit();
        ds.fieldByName(QString::fromLatin1(r.field)).setValue(QStringLiteral("x"));
        // A permitted description column is changed in the same apply, stDesc for SY_Tables.edit
        // and stcDesc for the other statement. This way the test can tell a refusal of the whole
        // apply from one that drops only the forbidden column.
        ds.fieldByName(QString::fromLatin1(r.statement) == QLatin1String("SY_Tables.edit")
                           ? QStringLiteral("stDesc")
                           : QStringLiteral("stcDesc"))
            .setValue(QStringLiteral("与其他列一起"));
        ds.post();
        // post() has to succeed, as it stands outside the expectation; the refusal must come from
        // the server when the change is sent.
        EXPECT_THROW(ds.applyUpdates(0), ServerError);
    }
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT stcType || '/' || stcLength || '/' || stcPK || '/' || stcColumnName "
                              "FROM SY_TableColumns WHERE stcID = %1")
                   .arg(custId)),
        before);
    // This is still the text of the accepted edit, not the one sent along with the forbidden
    // columns.
    EXPECT_EQ(scalar(QStringLiteral("SELECT stcDesc FROM SY_TableColumns WHERE stcID = %1").arg(custId)),
              QStringLiteral("注解"));
    // Had the rename to "x" gone through, this count would be 0.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SY_Tables WHERE stTableName = 'CM_Files'")),
              QStringLiteral("1"));
}

TEST_F(Dictionary, EveryCommandChecksItsRight) {
    TSY_DataDictsFrm& f = window();
    // The rights are taken away after the window is open, so a check made only when it was created
    // would not pass.
    for (int code : {1002001, 1002004})
        withhold(code);
    f.actAllExecute();
    f.actSyncExecute();
    EXPECT_EQ(msg.texts(), (QStringList{test::kNoRightText, test::kNoRightText}));
    // The dictionary starts empty in this test, so a count of 0 shows that the refused
    // synchronisation did not run behind its message.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SY_Tables")), QStringLiteral("0"));
    loadRights();
    // The two refusals are dropped so that the last check sees only what actAllExecute() reports
    // with the rights back.
    msg.clear();
    f.actAllExecute();
    EXPECT_TRUE(msg.texts().isEmpty());
}

} // namespace
