// Statements of the stock: the materials catalogue and its types, the
// warehouses, the stock on hand (read only: the stock bills' audit
// procedures alone change it) and the four stock bills with their lines.
// A bill and its lines are written only while the bill is unaudited; the
// audit state is the audit procedures' (spCK_InBillAudit, ...), and bills
// are deleted through SY_DelDATA.

#include "platform/catalog/StatementCatalog.h"

namespace aq::statements {

namespace {

void materials(Catalogue& c) {
    // Material types are never deleted from the client.
    select(c, "PR.materialTypes", "SELECT * FROM PR_MaterialType")
        .right(kAnyOperator)
        .order("RecNo")
        .writes("PR_MaterialType", "RecNo", "ParentID;TypeName;TypeDesc", 6003004, 6003005, kNobody);
    // The stock quantity shown is the sum of the material's stock rows; the
    // catalogue keeps none of its own.
    select(c, "PR.materials",
           "SELECT M.RecNo, M.MaterialNo, M.MaterialName, M.MaterialType, M.MaterialSpecification, M.MaterialUnit, "
           "M.MaterialPrice, M.MenPrice, M.MaterialColor, "
           "COALESCE((SELECT SUM(Q.Quantity) FROM CK_Quantity Q WHERE Q.MaterialNo = M.MaterialNo), 0) AS Quantity, "
           "M.MaxQuantity, M.MinQuantity, M.Supplier, M.CreateDate, M.CreateUser, M.MaterialDesc "
           "FROM PR_Materials M")
        .rights({6003, 8002})
        .order("MaterialNo")
        .writes("PR_Materials", "RecNo",
                "MaterialNo;MaterialName;MaterialType;MaterialSpecification;MaterialUnit;MaterialPrice;MenPrice;"
                "MaterialColor;MaxQuantity;MinQuantity;Supplier;CreateDate;CreateUser;MaterialDesc",
                6003001, 6003002, 6003003)
        .deleteGuard("CK_Quantity", "SELECT COUNT(*) FROM CK_Quantity WHERE MaterialNo = :MaterialNo",
                     "此材料已有库存记录(%1),不能删除!")
        .deleteGuard("CK_InBillDetails", "SELECT COUNT(*) FROM CK_InBillDetails WHERE MaterialNo = :MaterialNo",
                     "此材料已被入库单使用(%1),不能删除!")
        .deleteGuard("CK_OutBillDetails", "SELECT COUNT(*) FROM CK_OutBillDetails WHERE MaterialNo = :MaterialNo",
                     "此材料已被出库单使用(%1),不能删除!")
        .deleteGuard("CK_MoveBillDetails", "SELECT COUNT(*) FROM CK_MoveBillDetails WHERE MaterialNo = :MaterialNo",
                     "此材料已被调拨单使用(%1),不能删除!")
        .deleteGuard("CK_AdvBillDetails", "SELECT COUNT(*) FROM CK_AdvBillDetails WHERE MaterialNo = :MaterialNo",
                     "此材料已被盘点单使用(%1),不能删除!");
    select(c, "PR.materialByCode", "SELECT * FROM V_Materials").right(kAnyOperator).order("MaterialNo");
}

void warehouses(Catalogue& c) {
    // A warehouse belongs to the company that made it (the dialog sets the
    // session's company; the server checks it is one the session works in).
    select(c, "PR.ckInfo", "SELECT * FROM PR_CKInfo")
        .right(kAnyOperator)
        .order("CKCode")
        .companyScope("CompCode")
        .writes("PR_CKInfo", "RecNo", "CKCode;CKName;CKAddress;CompCode", 8001001, 8001002, 8001003, "CompCode")
        .deleteGuard("CK_Quantity", "SELECT COUNT(*) FROM CK_Quantity WHERE CKCode = :CKCode",
                     "此仓库已有库存记录(%1),不能删除!");
    select(c, "CK.quantity", "SELECT * FROM V_CKQuantity")
        .rights({6003, 8002, 8003, 8010, 8011, 8012, 8013})
        .order("MeterialsNo")
        .companyScope("CompCode");
}

struct KindNames {
    const char* infix;
    int code;
    const char* list;
    const char* bill;
    const char* lines;
    const char* listSql;
    const char* billSql;
    const char* linesSql;
    const char* masterTable;
    const char* detailTable;
    const char* key;
    const char* company;
    const char* masterColumns;
    const char* lineColumns;
};

void bills(Catalogue& c) {
    static const KindNames kinds[] = {
        {"In", 8010, "CK.inBillList", "CK.inBill", "CK.inBillLines", "SELECT * FROM V_CK_InBillMaster",
         "SELECT * FROM CK_InBillMaster", "SELECT * FROM CK_InBillDetails", "CK_InBillMaster", "CK_InBillDetails",
         "InBillNo", "InBillCompcode",
         "InBillNo;InBillDate;CreateDate;CreateUser;InBillUser;InBillCompcode;InBillCKCode;InBillDesc;InBillType;"
         "ProjectsNo",
         "InBillNo;MaterialNo;MaterialName;MaterialSpecification;MaterialUnit;MaterialPrice;Quantity"},
        {"Out", 8011, "CK.outBillList", "CK.outBill", "CK.outBillLines", "SELECT * FROM V_CK_OutBillMaster",
         "SELECT * FROM CK_OutBillMaster", "SELECT * FROM CK_OutBillDetails", "CK_OutBillMaster",
         "CK_OutBillDetails", "OutBillNo", "OutBillCompcode",
         "OutBillNo;OutBillDate;CreateDate;CreateUser;OutBillUser;OutBillCompcode;OutBillCKCode;OutBillDesc;"
         "OutBillType;ProjectsNo;CustName;CustAddrss;CustPhone",
         "OutBillNo;MaterialNo;MaterialName;MaterialSpecification;MaterialUnit;MaterialPrice;Quantity"},
        {"Move", 8012, "CK.moveBillList", "CK.moveBill", "CK.moveBillLines", "SELECT * FROM V_CK_MoveBillMaster",
         "SELECT * FROM CK_MoveBillMaster", "SELECT * FROM CK_MoveBillDetails", "CK_MoveBillMaster",
         "CK_MoveBillDetails", "MoveBillNo", "MoveBillCompcode",
         "MoveBillNo;MoveBillDate;CreateDate;CreateUser;MoveBillUser;MoveBillCompcode;MoveFromCKCode;MoveToCKCode;"
         "MoveBillDesc",
         "MoveBillNo;MaterialNo;MaterialName;MaterialSpecification;MaterialUnit;MaterialPrice;Quantity"},
        {"Adv", 8013, "CK.advBillList", "CK.advBill", "CK.advBillLines", "SELECT * FROM V_CK_AdvBillMaster",
         "SELECT * FROM CK_AdvBillMaster", "SELECT * FROM CK_AdvBillDetails", "CK_AdvBillMaster",
         "CK_AdvBillDetails", "AdvBillNo", "AdvBillCompcode",
         "AdvBillNo;AdvBillDate;CreateDate;CreateUser;AdvBillUser;AdvBillCompcode;AdvBillCKCode;AdvBillDesc",
         "AdvBillNo;MaterialNo;MaterialName;MaterialSpecification;MaterialUnit;MaterialPrice;Quantity;AdvQuantity"},
    };
    for (const KindNames& k : kinds) {
        select(c, k.list, k.listSql).right(k.code).order(k.key).companyScope(k.company);
        // Master and lines are applied together. The bill is written only
        // while unaudited (the lines likewise, by the database's guard);
        // bills are deleted through SY_DelDATA, never by an apply.
        select(c, k.bill, k.billSql)
            .right(k.code)
            .companyScope(k.company)
            .writes(k.masterTable, k.key, k.masterColumns, k.code * 1000 + 1, k.code * 1000 + 2, kNobody, k.company)
            .insertValue("Audited", "0")
            .lockedWhile("Audited", kAuditedLocked)
            .writes(k.detailTable, "RecNo", k.lineColumns, k.code, k.code, k.code)
            .ownedThrough(k.key, k.masterTable, k.key, k.company);
        select(c, k.lines, k.linesSql).right(k.code).order("MaterialNo");
    }
    select(c, "CK.inBillTypes", "SELECT * FROM V_InBillType").right(kAnyOperator).order("TypeCode");
    select(c, "CK.outBillTypes", "SELECT * FROM V_OutBillType").right(kAnyOperator).order("TypeCode");
    select(c, "CK.outBillCustNames", "SELECT DISTINCT CustName, OutBillCompcode FROM CK_OutBillMaster")
        .right(8011)
        .order("CustName")
        .companyScope("OutBillCompcode");
    // The project of a stock-in or stock-out bill of type "002", typed by
    // number: its customer for the bill (the audit checks it again).
    select(c, "CK.project", "SELECT ProjectsNo, CustName, CustAddr, Phone, CompCode FROM PR_Projects")
        .rights({8010, 8011, 8012, 8013})
        .companyScope("CompCode");
    // A project's budgeted materials, which a stock-out issues.
    select(c, "CK.projectBudget",
           "SELECT RecNo, MaterialNo, MaterialName, MaterialType, MaterialSpecification, MaterialUnit, MaterialPrice, Quantity, "
           "MaterialTotail, SumTotail, MaterialDesc, ProjectsNo, CompCode FROM PR_BudgetDetails")
        .right(8011)
        .order("RecNo")
        .companyScope("CompCode");
}

} // namespace

void defineStock(Catalogue& c) {
    materials(c);
    warehouses(c);
    bills(c);
}

} // namespace aq::statements
