/*
 * Builds the database state the stock tests start from and gives them helpers to write bills and
 * read results without going through a window. SetUp inserts its rows with SQL, addBill puts an
 * unaudited master row and its detail rows straight into the tables, and stockOf and audited read
 * the outcome back. addBill itself writes no stock row: a test audits the bill through a server
 * procedure and then looks at the stock. The bill kind is spliced into table and column names, so
 * the helpers depend on one spelling of it.
 */
#pragma once
// The stock tests' fixture: the project fixture (admin's data module, the
// operators li, zhang and liu) with the stock rights granted to the project
// group, one more operator "wang" of the head company, two warehouses of
// the head company ("W1", "W2") and one of company "01" ("W9"), a material
// type and the materials "M1", "M2".

#include "ProjectsFixture.h"
#include "platform/money/Exact.h"

namespace aq::test {

/// A stock bill's line: material, quantity (book on stocktaking), counted
/// quantity (stocktaking), price.
struct StockLine {
    const char* material;
    const char* quantity;
    // Null leaves AdvQuantity out of the insert altogether. A value adds the column and its
    // parameter, so the bill kind's detail table must have that column.
    const char* counted = nullptr;
    const char* price = "10";
};

class Stock : public Projects {
protected:
    void SetUp() override {
        Projects::SetUp();
        // A skip or fatal failure in the base SetUp merely returns from that function, so it has
        // to be checked here before the connection is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Hashed from kProjectPassword, the text the main window test answers the login prompt
        // with for wang.
        const QString hash = server::hashPassword(kProjectPassword, true);
        db.query(QStringLiteral("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, "
                                "suStates, suChangePSWSelf, suCompanyLists) VALUES ('wang', '王工', :p, '', '00', 0, 1, '')"),
                 {{QStringLiteral("p"), hash}});
        run("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
            "VALUES ('wang', 'pr', 'wang', '工程组')");
        // For c = 0 the function code itself is granted, for 1 to 5 the codes f * 1000 + c: 8010
        // gives 8010 and 8010001 to 8010005. Eight functions with six rows apiece make 48 grants.
        for (int f : {8001, 8002, 8003, 8010, 8011, 8012, 8013, 6003})
            for (int c = 0; c <= 5; ++c)
                db.query(QStringLiteral("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('pr', :c)"),
                         {{QStringLiteral("c"), c == 0 ? f : f * 1000 + c}});
        run("INSERT INTO PR_CKInfo (CKCode, CKName, CKAddress, CompCode) VALUES ('W1', '一号仓', '东路', '00')");
        run("INSERT INTO PR_CKInfo (CKCode, CKName, CKAddress, CompCode) VALUES ('W2', '二号仓', '西路', '00')");
        run("INSERT INTO PR_CKInfo (CKCode, CKName, CKAddress, CompCode) VALUES ('W9', '城东仓', '城东', '01')");
        // The next row names parent 1 and the materials name type 2, so these two inserts rely on
        // the type table numbering its rows 1 and 2 in this order.
        run("INSERT INTO PR_MaterialType (ParentID, TypeName, TypeDesc) VALUES (0, '管材', '')");
        run("INSERT INTO PR_MaterialType (ParentID, TypeName, TypeDesc) VALUES (1, 'PE管', '')");
        // The two prices differ, which lets a test tell which one a dialog took: stock-in expects
        // M1 at MenPrice 8, stock-out at MaterialPrice 12.
        run("INSERT INTO PR_Materials (MaterialNo, MaterialName, MaterialType, MaterialSpecification, MaterialUnit, "
            "MaterialPrice, MenPrice) VALUES ('M1', 'PE管', 2, 'DN20', '米', 12, 8)");
        run("INSERT INTO PR_Materials (MaterialNo, MaterialName, MaterialType, MaterialSpecification, MaterialUnit, "
            "MaterialPrice, MenPrice) VALUES ('M2', '水表', 2, 'DN15', '只', 150, 100)");
    }

    // Wrapped in QByteArray because == on two char pointers would compare addresses. A kind other
    // than In, Out or Move falls through to the stocktaking table.
    static const char* master(const char* kind) {
        return QByteArray(kind) == "In" ? "CK_InBillMaster" : QByteArray(kind) == "Out" ? "CK_OutBillMaster"
               : QByteArray(kind) == "Move"                                     ? "CK_MoveBillMaster"
                                                                                : "CK_AdvBillMaster";
    }

    /// A bill of a kind ("In", "Out", "Move", "Adv") written directly, unaudited.
    void addBill(const char* kind, const QString& number, const QString& warehouse, const QList<StockLine>& lines,
                 const QString& to = QString(), const QString& company = QStringLiteral("00")) {
        const QString k = QString::fromLatin1(kind);
        const QString m = QString::fromLatin1(master(kind));
        // The detail table differs from the master in its last word: CK_InBillMaster becomes
        // CK_InBillDetails.
        QString details = m;
        details.replace(QStringLiteral("Master"), QStringLiteral("Details"));
        const QVariantMap v{{QStringLiteral("n"), number},
                            {QStringLiteral("w"), warehouse},
                            {QStringLiteral("t"), to},
                            {QStringLiteral("c"), company},
                            {QStringLiteral("d"), QDate::currentDate().startOfDay()}};
        // A transfer has a from and a to warehouse in columns of its own. The other kinds share
        // one pattern with the kind as prefix, such as InBillCKCode, and ignore the "to" argument.
        if (k == QLatin1String("Move"))
            db.query(QStringLiteral("INSERT INTO %1 (MoveBillNo, MoveBillDate, CreateUser, MoveBillUser, "
                                    "MoveBillCompcode, MoveFromCKCode, MoveToCKCode, Audited) "
                                    "VALUES (:n, :d, 'admin', 'admin', :c, :w, :t, 0)")
                         .arg(m),
                     v);
        else
            db.query(QStringLiteral("INSERT INTO %1 (%2BillNo, %2BillDate, CreateUser, %2BillUser, %2BillCompcode, "
                                    "%2BillCKCode, Audited) VALUES (:n, :d, 'admin', 'admin', :c, :w, 0)")
                         .arg(m, k),
                     v);
        // With a counted quantity the statement ends in "Quantity, AdvQuantity) VALUES (:n, :m,
        // '', :p, :q, :a)", without one in ":q)". The material name is stored empty.
        for (const StockLine& l : lines)
            db.query(QStringLiteral("INSERT INTO %1 (%2BillNo, MaterialNo, MaterialName, MaterialPrice, Quantity%3) "
                                    "VALUES (:n, :m, '', :p, :q%4)")
                         .arg(details, k, l.counted ? QStringLiteral(", AdvQuantity") : QString(),
                              l.counted ? QStringLiteral(", :a") : QString()),
                     {{QStringLiteral("n"), number},
                      {QStringLiteral("m"), QString::fromLatin1(l.material)},
                      {QStringLiteral("p"), QString::fromLatin1(l.price)},
                      {QStringLiteral("q"), QString::fromLatin1(l.quantity)},
                      {QStringLiteral("a"), l.counted ? QString::fromLatin1(l.counted) : QString()}});
    }

    /// The stock of a warehouse and material as exact text ("" when there is no row).
    QString stockOf(const QString& warehouse, const QString& material, const char* column = "Quantity") {
        const QVariant v = scalar(QStringLiteral("SELECT %1 FROM CK_Quantity WHERE CKCode = :c AND MaterialNo = :m")
                                      .arg(QString::fromLatin1(column)),
                                  {{QStringLiteral("c"), warehouse}, {QStringLiteral("m"), material}});
        if (v.isNull())
            return QString();
        // Going through Exact gives the same text for equal amounts whatever number of decimals
        // the database returns, so tests compare with Exact::fromText(...).toString(). Text that
        // does not parse is returned untrimmed as it came.
        const auto e = Exact::parse(v.toString().trimmed());
        return e ? e->toString() : v.toString();
    }
    // A bill number that does not exist reads as unaudited, because an empty result converts to 0.
    bool audited(const char* kind, const QString& number) {
        const QString k = QString::fromLatin1(kind);
        return scalar(QStringLiteral("SELECT Audited FROM %1 WHERE %2BillNo = :n").arg(QString::fromLatin1(master(kind)), k),
                      {{QStringLiteral("n"), number}})
                   .toInt() != 0;
    }
};

} // namespace aq::test
