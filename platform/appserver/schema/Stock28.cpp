/*
 * Derives the stock schema from one list, stockBillKinds(): each entry yields a bill table, a line
 * table, a list view, triggers on the lines and five command rights. Column names are spelled from
 * the entry's infix, so tables, views and triggers agree only while infix and key match.
 * stockMigration() builds the table definitions at once through tables() and hands over seed(),
 * which needs those tables to exist because it puts triggers and an index on them. The trigger SQL
 * is written twice, for PostgreSQL and for SQLite, while the views use one portable SELECT.
 */
#include "platform/appserver/schema/Stock28.h"

#include "platform/appserver/db/Database.h"
#include "platform/appserver/schema/ColumnHelpers.h"
#include "platform/appserver/schema/Migrator.h"

namespace aq::server {
namespace {
namespace stock28_cpp {

using namespace columns;

ColumnDef qty(const char* n) { return numeric(n, 18, 4); }
// Nullable with a default of 0: an insert that leaves the price out stores 0, but an explicit null
// is still accepted.
ColumnDef price(const char* n) { return col(n, ColKind::Money, 0, 19, 4, false, "0"); }

// Makes a table definition and turns it into a view. The columns in cols describe what the SELECT
// returns, so callers list them under the same names and in the same order as the select list.
TableDef view(const char* name, const QString& sql, QList<ColumnDef> cols, QStringList primaryKey) {
    TableDef v = table(name, std::move(cols), std::move(primaryKey));
    v.isView = true;
    v.viewSql = sql;
    return v;
}

// Joins the two parts of a column name: "In" and "BillNo" give InBillNo.
QString n(const char* infix, const char* rest) { return QString::fromLatin1(infix) + QString::fromLatin1(rest); }
// Gives a column made by one of the helpers a name computed at run time. The "x" passed to the
// helper at the call sites is only a placeholder that this overwrites.
ColumnDef named(ColumnDef c, const QString& name) {
    c.name = name;
    return c;
}

// A bill's own columns; Audited, AuditDate and AuditUser belong to the
// audit procedures.
QList<ColumnDef> masterColumns(const StockBillKind& b) {
    // The first column must come out equal to b.key, because tables() declares b.key as the
    // primary key: for "Move" both are MoveBillNo.
    const char* i = b.infix;
    const QByteArray in(i);
    QList<ColumnDef> c{named(codeNN("x", 20), n(i, "BillNo")),
                       named(datetime("x"), n(i, "BillDate")),
                       datetime("CreateDate"),
                       code("CreateUser", 20),
                       named(text("x", 50), n(i, "BillUser")),
                       named(code("x", 50), n(i, "BillCompcode"))};
    // A transfer names two warehouses, so it has MoveFromCKCode and MoveToCKCode in place of the
    // single <infix>BillCKCode the other kinds carry. listView() makes the same distinction in its
    // joins and must change together with this.
    if (in == "Move")
        c << code("MoveFromCKCode", 50) << code("MoveToCKCode", 50);
    else
        c << named(code("x", 50), n(i, "BillCKCode"));
    c << named(text("x", 250), n(i, "BillDesc"));
    if (in == "In" || in == "Out")
        c << named(code("x", 20), n(i, "BillType")) << code("ProjectsNo", 20);
    if (in == "Out")
        c << text("CustName", 100) << text("CustAddrss", 100) << text("CustPhone", 100);
    c << boolean("Audited") << datetime("AuditDate") << code("AuditUser", 20);
    return c;
}

// A line keeps its own name, specification, unit and price beside the MaterialNo, so a later
// change in PR_Materials does not by itself alter lines already written.
QList<ColumnDef> detailColumns(const StockBillKind& b) {
    QList<ColumnDef> c{autoinc("RecNo"),
                       named(codeNN("x", 20), QString::fromLatin1(b.key)),
                       code("MaterialNo", 50),
                       text("MaterialName", 50),
                       text("MaterialSpecification", 50),
                       text("MaterialUnit", 50),
                       price("MaterialPrice"),
                       qty("Quantity")};
    // The counted quantity, and what the audit changed the stock by (the
    // audit procedure's, so its unaudit takes back exactly that).
    if (QByteArray(b.infix) == "Adv")
        c << qty("AdvQuantity") << qty("ApplyQuantity");
    return c;
}

// The list row of a kind: the bill with the names of its company,
// warehouse(s), handler and type.
TableDef listView(const StockBillKind& b) {
    // The list view starts from the same columns as the bill table, so a column added to
    // masterColumns() shows up in the view without a change here. From here on select and cols
    // grow in step: whatever is appended to one needs its counterpart in the other at the same
    // position.
    const QList<ColumnDef> own = masterColumns(b);
    QStringList select;
    QList<ColumnDef> cols = own;
    for (const ColumnDef& c : own)
        select << QStringLiteral("M.") + c.name;
    const QString i = QString::fromLatin1(b.infix);
    // Left joins keep a bill in the list when its company, handler, warehouse or type code matches
    // nothing; the name is then null.
    QString joins = QStringLiteral(" LEFT JOIN SY_Company CO ON CO.coCompanyCode = M.%1BillCompcode"
                                   " LEFT JOIN SY_Users U ON U.suUserCode = M.%1BillUser")
                        .arg(i);
    select << QStringLiteral("CO.coShortName AS %1BillCompName").arg(i)
           << QStringLiteral("U.suUserName AS %1BillUserName").arg(i);
    cols << named(text("x", 50), i + QStringLiteral("BillCompName"))
         << named(text("x", 50), i + QStringLiteral("BillUserName"));
    if (i == QLatin1String("Move")) {
        // PR_CKInfo is joined twice under different aliases, once for each end of the transfer.
        // CKCode is unique there, so neither join can multiply the bill's row.
        joins += QStringLiteral(" LEFT JOIN PR_CKInfo F ON F.CKCode = M.MoveFromCKCode"
                                " LEFT JOIN PR_CKInfo T ON T.CKCode = M.MoveToCKCode");
        select << QStringLiteral("F.CKName AS MoveFromCKName") << QStringLiteral("T.CKName AS MoveToCKName");
        cols << text("MoveFromCKName", 50) << text("MoveToCKName", 50);
    } else {
        joins += QStringLiteral(" LEFT JOIN PR_CKInfo W ON W.CKCode = M.%1BillCKCode").arg(i);
        select << QStringLiteral("W.CKName AS %1BillCKName").arg(i);
        cols << named(text("x", 50), i + QStringLiteral("BillCKName"));
    }
    if (i == QLatin1String("In") || i == QLatin1String("Out")) {
        joins += QStringLiteral(" LEFT JOIN V_%1BillType Y ON Y.TypeCode = M.%1BillType").arg(i);
        select << QStringLiteral("Y.sType");
        cols << text("sType", 8);
    }
    // For "In" this gives SELECT M.InBillNo, ... FROM CK_InBillMaster M, followed by the joins,
    // under the view name V_CK_InBillMaster. The aliases M, CO, U, F, T, W and Y must stay
    // distinct, since the select list refers to them.
    const QString sql = QStringLiteral("SELECT %1 FROM %2 M").arg(select.join(QStringLiteral(", ")),
                                                                 QString::fromLatin1(b.master)) +
                        joins;
    return view(QStringLiteral("V_%1").arg(QString::fromLatin1(b.master)).toLatin1().constData(), sql, cols,
                k({b.key}));
}

QList<TableDef> tables() {
    QList<TableDef> t;
    // The catalogue keeps no quantity of its own: a material's stock is the
    // sum of its stock rows, which only the audit procedures change.
    t << table("PR_Materials",
               {autoinc("RecNo"), codeNN("MaterialNo", 50), text("MaterialName", 50), integer("MaterialType"),
                text("MaterialSpecification", 50), col("MaterialUnit", ColKind::Text, 50, 0, 0, false, "'个'"),
                price("MaterialPrice"), price("MenPrice"), text("MaterialColor", 50), qty("MaxQuantity"),
                qty("MinQuantity"), text("Supplier", 100), datetime("CreateDate"), code("CreateUser", 50),
                text("MaterialDesc", 250)},
               k({"RecNo"}), {k({"MaterialNo"})});
    // RecNo is the row key, but bills, stock rows and views refer to a warehouse by CKCode, which
    // is why the code is unique as well.
    t << table("PR_CKInfo",
               {autoinc("RecNo"), codeNN("CKCode", 20), text("CKName", 50), text("CKAddress", 50),
                code("CompCode", 20)},
               k({"RecNo"}), {k({"CKCode"})});
    // Stock on hand: one row per warehouse and material. CK_Price is the
    // moving weighted average of what was received into the row.
    t << table("CK_Quantity",
               {autoinc("RecNo"), codeNN("CKCode", 20), codeNN("MaterialNo", 50),
                col("Quantity", ColKind::Numeric, 0, 18, 4, true, "0"), price("CK_Price")},
               k({"RecNo"}), {k({"CKCode", "MaterialNo"})});
    // Handed-out numbers of bills (per kind and day) and materials (per type).
    t << table("CK_NumberSeq", {codeNN("SeqKey", 30), integer("LastNo", "0")}, k({"SeqKey"}));
    // The unique key over bill number and MaterialNo lets a material stand on a bill only once; a
    // second line for it is refused, so its quantity has to go into the existing line.
    for (const StockBillKind& b : stockBillKinds()) {
        t << table(b.master, masterColumns(b), k({b.key}));
        t << table(b.details, detailColumns(b), k({"RecNo"}), {k({b.key, "MaterialNo"})});
    }
    // The bill types are constants in a view, not rows of a table, so adding one means changing
    // this SELECT. Both type views come ahead of the list views that join them by name.
    t << view("V_InBillType",
              QStringLiteral("SELECT '001' AS TypeCode, '采购入库' AS sType UNION ALL SELECT '002', '工程退料' "
                             "UNION ALL SELECT '003', '其它入库'"),
              {code("TypeCode", 3), text("sType", 8)}, k({"TypeCode"}));
    t << view("V_OutBillType",
              QStringLiteral("SELECT '001' AS TypeCode, '销售出库' AS sType UNION ALL SELECT '002', '工程领料' "
                             "UNION ALL SELECT '003', '其它出库'"),
              {code("TypeCode", 3), text("sType", 8)}, k({"TypeCode"}));
    for (const StockBillKind& b : stockBillKinds())
        t << listView(b);
    // MaterialNo leaves this view as MeterialsNo. The alias in the SELECT and the declared column
    // share that spelling, and one cannot be changed without the other.
    t << view("V_CKQuantity",
              QStringLiteral(
                  "SELECT Q.RecNo, Q.CKCode, Q.MaterialNo AS MeterialsNo, M.MaterialName, Q.Quantity, C.CKName, "
                  "M.MaterialSpecification, M.MaterialUnit, M.MaterialPrice, M.MenPrice, Q.CK_Price, C.CompCode "
                  "FROM CK_Quantity Q LEFT JOIN PR_CKInfo C ON C.CKCode = Q.CKCode "
                  "LEFT JOIN PR_Materials M ON M.MaterialNo = Q.MaterialNo"),
              {integer("RecNo"), code("CKCode", 20), code("MeterialsNo", 50), text("MaterialName", 50),
               qty("Quantity"), text("CKName", 50), text("MaterialSpecification", 50), text("MaterialUnit", 50),
               money("MaterialPrice"), money("MenPrice"), money("CK_Price"), code("CompCode", 20)},
              k({"RecNo"}));
    // MaterialType holds the RecNo of a PR_MaterialType row, a table this migration does not
    // create and which must therefore already exist.
    t << view("V_Materials",
              QStringLiteral("SELECT M.RecNo, M.MaterialNo, M.MaterialName, M.MaterialType, T.TypeName, "
                             "M.MaterialSpecification, M.MaterialUnit, M.MaterialPrice, M.MenPrice "
                             "FROM PR_Materials M LEFT JOIN PR_MaterialType T ON T.RecNo = M.MaterialType"),
              {integer("RecNo"), code("MaterialNo", 50), text("MaterialName", 50), integer("MaterialType"),
               text("TypeName", 50), text("MaterialSpecification", 50), text("MaterialUnit", 50),
               money("MaterialPrice"), money("MenPrice")},
              k({"RecNo"}));
    return t;
}

// Lines of an audited bill are as they were audited: no statement adds,
// changes or deletes them while the bill stays audited. On PostgreSQL the
// guard reads the bill under a share lock, so a line written while another
// session audits the bill waits for that audit and is then refused.
void createGuards(MigrationContext& ctx) {
    const bool pg = ctx.dialect().name().contains(QStringLiteral("postgres"), Qt::CaseInsensitive);
    // The text is pasted between single quotes in every trigger, and on PostgreSQL it is also a
    // RAISE format string, so it must contain neither a quote nor a percent sign.
    const QString msg = QStringLiteral("该单据已经审核,不能修改或删除!");
    for (const StockBillKind& b : stockBillKinds()) {
        const QString master = QString::fromLatin1(b.master);
        const QString details = QString::fromLatin1(b.details);
        const QString key = QString::fromLatin1(b.key);
        if (pg) {
            // An insert checks the new bill number, a delete the old one and an update both, so a
            // line can neither leave an audited bill nor be moved into one. With no bill row, or a
            // null Audited, the test is not true and the line passes. A delete must return OLD,
            // since NEW is null there and a null result would silently skip the row.
            runSql(ctx.db(),
                   QStringLiteral("CREATE FUNCTION aq_%1_locked() RETURNS trigger LANGUAGE plpgsql AS $$ "
                                  "DECLARE a SMALLINT; BEGIN "
                                  "IF TG_OP <> 'DELETE' THEN "
                                  "SELECT Audited INTO a FROM %2 WHERE %3 = NEW.%3 FOR SHARE; "
                                  "IF a = 1 THEN RAISE EXCEPTION '%4'; END IF; END IF; "
                                  "IF TG_OP <> 'INSERT' THEN "
                                  "SELECT Audited INTO a FROM %2 WHERE %3 = OLD.%3 FOR SHARE; "
                                  "IF a = 1 THEN RAISE EXCEPTION '%4'; END IF; END IF; "
                                  "IF TG_OP = 'DELETE' THEN RETURN OLD; END IF; RETURN NEW; END $$")
                       .arg(details.toLower(), master, key, msg));
            runSql(ctx.db(), QStringLiteral("CREATE TRIGGER TR_%1_Locked BEFORE INSERT OR UPDATE OR DELETE ON %1 "
                                            "FOR EACH ROW EXECUTE FUNCTION aq_%2_locked()")
                                 .arg(details, details.toLower()));
        } else {
            // The first arg call fills in table and key and leaves %3 open for NEW or OLD. For
            // receipts with NEW it reads (SELECT Audited FROM CK_InBillMaster WHERE InBillNo =
            // NEW.InBillNo) = 1.
            const QString audited = QStringLiteral("(SELECT Audited FROM %1 WHERE %2 = %3.%2) = 1").arg(master, key);
            // An SQLite trigger serves a single event, hence three of them. ABORT undoes the
            // failing statement and leaves the surrounding transaction open.
            runSql(ctx.db(), QStringLiteral("CREATE TRIGGER TR_%1_LockedIns BEFORE INSERT ON %1 WHEN %2 "
                                            "BEGIN SELECT RAISE(ABORT, '%3'); END")
                                 .arg(details, audited.arg(QStringLiteral("NEW")), msg));
            runSql(ctx.db(), QStringLiteral("CREATE TRIGGER TR_%1_LockedUpd BEFORE UPDATE ON %1 WHEN %2 OR %3 "
                                            "BEGIN SELECT RAISE(ABORT, '%4'); END")
                                 .arg(details, audited.arg(QStringLiteral("NEW")), audited.arg(QStringLiteral("OLD")),
                                      msg));
            runSql(ctx.db(), QStringLiteral("CREATE TRIGGER TR_%1_LockedDel BEFORE DELETE ON %1 WHEN %2 "
                                            "BEGIN SELECT RAISE(ABORT, '%3'); END")
                                 .arg(details, audited.arg(QStringLiteral("OLD")), msg));
        }
    }
    // The unique key of CK_Quantity begins with CKCode and is little help in finding a material
    // across all warehouses, which summing its stock requires.
    runSql(ctx.db(), QStringLiteral("CREATE INDEX IX_CK_Quantity_Material ON CK_Quantity (MaterialNo)"));
}

void seed(MigrationContext& ctx) {
    createGuards(ctx);
    seedAdminFunction(ctx, 8001001, u"新增仓库", 8001);
    seedAdminFunction(ctx, 8001002, u"修改仓库", 8001);
    seedAdminFunction(ctx, 8001003, u"删除仓库", 8001);
    // The materials window's commands, whichever of its two actions opened
    // it (6003001-6003004 exist already: the same codes serve the
    // application's attachments).
    seedAdminFunction(ctx, 6003005, u"修改分类", 6003);
    // Command codes are the window's code times 1000 plus 1 to 5: for receipts, 8010 gives 8010001
    // for adding up to 8010005 for taking an audit back.
    for (const StockBillKind& b : stockBillKinds()) {
        const int f = b.functionCode;
        seedAdminFunction(ctx, f * 1000 + 1, u"增加", f);
        seedAdminFunction(ctx, f * 1000 + 2, u"修改", f);
        seedAdminFunction(ctx, f * 1000 + 3, u"删除", f);
        seedAdminFunction(ctx, f * 1000 + 4, u"审核", f);
        seedAdminFunction(ctx, f * 1000 + 5, u"反审", f);
    }
}

} // namespace stock28_cpp
} // namespace

// Built on the first call and shared from then on, so the returned reference stays valid. The
// infix is compared exactly, including case, in masterColumns(), detailColumns() and listView(); a
// differently spelled one would silently lose its special columns.
const QList<StockBillKind>& stockBillKinds() {
    static const QList<StockBillKind> kinds = {
        {"In", "CK_InBillMaster", "CK_InBillDetails", "InBillNo", "InBillCompcode", "RK", 8010},
        {"Out", "CK_OutBillMaster", "CK_OutBillDetails", "OutBillNo", "OutBillCompcode", "CK", 8011},
        {"Move", "CK_MoveBillMaster", "CK_MoveBillDetails", "MoveBillNo", "MoveBillCompcode", "DB", 8012},
        {"Adv", "CK_AdvBillMaster", "CK_AdvBillDetails", "AdvBillNo", "AdvBillCompcode", "PD", 8013},
    };
    return kinds;
}

Migration stockMigration() {
    using namespace stock28_cpp;
    return Migration{28, QStringLiteral("stock: materials, warehouses, stock on hand, the four stock bills"),
                     tables(), seed};
}

} // namespace aq::server
