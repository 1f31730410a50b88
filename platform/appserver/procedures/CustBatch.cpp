// Procedures of the meter files manager: the recycle bin (delete, restore,
// empty), moving customers to another book, batch edits of whole books,
// cashiers, a meter's reading history and the customer counts.
//
// Every procedure checks the right of its action and the company of every
// row it touches, runs in one transaction (one item of the client's walk)
// and answers the number of rows it changed. Rules: docs/customers.md.

#include "platform/appserver/procedures/CustFiles.h"
#include "platform/appserver/procedures/ProcHelpers.h"
#include "platform/appserver/procedures/Registry.h"
#include "platform/appserver/schema/Schema.h"

namespace aq::server {
namespace {
namespace cust_batch_cpp {

using namespace proc;

constexpr int kDelete = 2010003;      // 删除用户档案
constexpr int kDeleteAll = 2010024;   // 删除到回收站
constexpr int kClear = 2010025;       // 清空回收站
constexpr int kRestore = 2010026;     // 还原
constexpr int kMove = 2010027;        // 批量移动区册
constexpr int kEditLevel = 2010029;   // 批量修改阶梯
constexpr int kEditCycle = 2010030;   // 批量修改周期
constexpr int kEditCaliber = 2010031; // 批量修改口径
constexpr int kToller = 2010032;      // 分配收费员
constexpr int kSwapToller = 2010033;  // 调换收费员

QString code(const QVariantList& args, int i) { return argText(args, i).trimmed(); }

CallResult changed(qlonglong n) {
    CallResult r;
    r.returnValue = n;
    return r;
}

qlonglong affected(const QSqlQuery& q) { return std::max(0, q.numRowsAffected()); }

struct Customer {
    QString id, company, areaBook;
    int delFlag = 0;
};

// A stored customer of a company the session works in.
Customer requireCustomer(ProcContext& ctx, const QString& id) {
    const QList<QVariantList> r =
        rows(ctx, QStringLiteral("SELECT CustID, CompCode, AreaBook, DelFlag FROM CM_Files WHERE CustID = :c"),
             p({{"c", id}}));
    if (r.isEmpty())
        throw Error(err::kProc, QStringLiteral("用户[%1]不存在!").arg(id.left(30)));
    Customer c{r.first()[0].toString().trimmed(), r.first()[1].toString().trimmed(),
               r.first()[2].toString().trimmed(), r.first()[3].toInt()};
    ctx.requireCompany(c.company);
    return c;
}

// A book of a company the session works in; answers its company.
QString requireBook(ProcContext& ctx, const QString& areaBook) {
    const QList<QVariantList> r = rows(
        ctx, QStringLiteral("SELECT CompanyCode FROM V_AreaBooks WHERE AreaBook = :b"), p({{"b", areaBook}}));
    if (r.isEmpty())
        throw Error(err::kProc, QStringLiteral("区册[%1]不存在!").arg(areaBook.left(30)));
    const QString company = r.first().value(0).toString().trimmed();
    ctx.requireCompany(company);
    return company;
}

// An area of a company the session works in; answers its company.
QString requireArea(ProcContext& ctx, const QString& area) {
    const QList<QVariantList> r =
        rows(ctx, QStringLiteral("SELECT CompCode FROM CM_Area WHERE AreaCode = :a"), p({{"a", area}}));
    if (r.isEmpty())
        throw Error(err::kProc, QStringLiteral("片区[%1]不存在!").arg(area.left(30)));
    const QString company = r.first().value(0).toString().trimmed();
    ctx.requireCompany(company);
    return company;
}

// The condition selecting the customers of a tree node: a book (kind 2) or
// an area (any other kind), always within the node's company.
struct Scope {
    QString where; // over CM_Files, with :scope and :co
    QVariantMap params;
};
Scope nodeScope(ProcContext& ctx, const QString& nodeCode, bool isBook) {
    if (isBook)
        return {QStringLiteral("AreaBook = :scope AND CompCode = :co"),
                p({{"scope", nodeCode}, {"co", requireBook(ctx, nodeCode)}})};
    return {QStringLiteral("AreaBook IN (SELECT AreaBook FROM V_AreaBooks WHERE AreaCode = :scope) AND CompCode = :co"),
            p({{"scope", nodeCode}, {"co", requireArea(ctx, nodeCode)}})};
}

QString unpaidText(int n) { return QStringLiteral(" 此用户存在%1笔历史数据,不允许删除此用户。 ").arg(n); }

// Moves one customer to the recycle bin; refuses while it has unpaid charges.
CallResult delCustFile(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(kDelete);
    const Customer c = requireCustomer(ctx, code(args, 0));
    const int unpaid = unpaidChargeRows(ctx, "CustID", c.id);
    if (unpaid > 0)
        throw Error(err::kProc, unpaidText(unpaid));
    return changed(affected(ctx.exec(
        QStringLiteral("UPDATE CM_Files SET DelFlag = 1 WHERE CustID = :c AND DelFlag = 0"), p({{"c", c.id}}))));
}

// Moves a whole book (kind 2) or area (kind 1) to the recycle bin in reading
// order, checking each customer as the single delete does. The walk stops
// at the first customer with unpaid charges: the customers before it stay in
// the recycle bin (the answer's outputs name the customer and its count).
CallResult delCustFiles(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(kDeleteAll);
    const QString node = code(args, 0);
    const int kind = argInt(args, 1);
    if (kind != 1 && kind != 2)
        throw Error(err::kProc, QStringLiteral("只能删除片区或抄表册到回收站!"));
    const Scope s = nodeScope(ctx, node, kind == 2);
    const QList<QVariantList> customers =
        rows(ctx,
             QStringLiteral("SELECT CustID FROM CM_Files WHERE DelFlag = 0 AND %1 ORDER BY BookPage, CustID").arg(s.where),
             s.params);
    qlonglong moved = 0;
    CallResult r;
    for (const QVariantList& row : customers) {
        const QString id = row.value(0).toString().trimmed();
        const int unpaid = unpaidChargeRows(ctx, "CustID", id);
        if (unpaid > 0) {
            r.outputs = {id, unpaid, unpaidText(unpaid)};
            break;
        }
        moved += affected(
            ctx.exec(QStringLiteral("UPDATE CM_Files SET DelFlag = 1 WHERE CustID = :c AND DelFlag = 0"), p({{"c", id}})));
    }
    r.returnValue = moved;
    return r;
}

CallResult resumeFile(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(kRestore);
    const Customer c = requireCustomer(ctx, code(args, 0));
    return changed(affected(ctx.exec(
        QStringLiteral("UPDATE CM_Files SET DelFlag = 0 WHERE CustID = :c AND DelFlag = 1"), p({{"c", c.id}}))));
}

// Restores the recycle bin of an area, or of one book when the code names one.
CallResult resumeFiles(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(kRestore);
    const QString node = code(args, 0);
    const bool isBook =
        !rows(ctx, QStringLiteral("SELECT 1 FROM V_AreaBooks WHERE AreaBook = :b"), p({{"b", node}})).isEmpty();
    const Scope s = nodeScope(ctx, node, isBook);
    return changed(
        affected(ctx.exec(QStringLiteral("UPDATE CM_Files SET DelFlag = 0 WHERE DelFlag = 1 AND %1").arg(s.where), s.params)));
}

// Whether the table has all the columns.
const TableDef* tableWith(const char* name, std::initializer_list<const char*> columns) {
    const TableDef* t = Catalog::current().table(QString::fromLatin1(name));
    if (!t || t->isView)
        return nullptr;
    for (const char* c : columns)
        if (!t->column(QString::fromLatin1(c)))
            return nullptr;
    return t;
}

// Deletes a customer of the recycle bin for good. Refused while it has
// unpaid charges. Whatever the option, the rows of the customer and its
// meters that never became money (not issued or audited, not charged, not
// held, linked to no charge) go with it from the working tables: a reading
// taken but not issued could otherwise still be issued into a debt of a
// customer no longer on file. Option 1 clears such rows from the reading
// history too. Rows that were charged or issued are kept whatever the
// option: the charges and their log refer to them.
CallResult clearFile(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(kClear);
    const Customer c = requireCustomer(ctx, code(args, 0));
    const int option = argInt(args, 1);
    if (option != 0 && option != 1)
        throw Error(err::kArgs, QStringLiteral("清除选项只能是0或1"));
    if (c.delFlag != 1)
        throw Error(err::kProc, QStringLiteral("用户[%1]不在回收站中,不能清除!").arg(c.id.left(30)));
    const int unpaid = unpaidChargeRows(ctx, "CustID", c.id);
    if (unpaid > 0)
        throw Error(err::kProc, QStringLiteral("用户[%1]存在%2笔未缴费用,不能清除!").arg(c.id.left(30)).arg(unpaid));
    qlonglong n = 0;
    QList<const char*> tables{"RE_DATA", "CH_WSTotail", "CH_Other"};
    if (option == 1)
        tables << "RE_DATA_BAK";
    for (const char* name : tables) {
        const TableDef* t = tableWith(name, {"CustID", "MeterNo", "Audited", "Charged"});
        if (!t)
            continue;
        QString sql = QStringLiteral("DELETE FROM %1 WHERE (CustID = :c OR MeterNo IN (SELECT MeterNo FROM CM_Meters "
                                     "WHERE CustID = :c)) AND COALESCE(Audited, 0) <> 1 AND Charged = 0")
                          .arg(t->name);
        if (t->column(QStringLiteral("ChargeID")))
            sql += QStringLiteral(" AND (ChargeID IS NULL OR ChargeID = '')");
        if (t->column(QStringLiteral("HoldRef")))
            sql += QStringLiteral(" AND (HoldRef IS NULL OR HoldRef = '')");
        if (t->column(QStringLiteral("Banked")))
            sql += QStringLiteral(" AND (Banked IS NULL OR Banked = 0)");
        n += affected(ctx.exec(sql, p({{"c", c.id}})));
    }
    n += affected(ctx.exec(QStringLiteral("DELETE FROM CM_Meters WHERE CustID = :c"), p({{"c", c.id}})));
    n += affected(ctx.exec(QStringLiteral("DELETE FROM CM_Files WHERE CustID = :c"), p({{"c", c.id}})));
    return changed(n);
}

// Moves a customer into another book of a company the session works in, at
// the end of that book's reading order. Option 1 moves the book of the
// customer's reading and charge rows too.
CallResult moveFiles(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(kMove);
    const Customer c = requireCustomer(ctx, code(args, 0));
    const QString target = code(args, 1);
    const int option = argInt(args, 2);
    if (option != 0 && option != 1)
        throw Error(err::kArgs, QStringLiteral("移动选项只能是0或1"));
    const QString targetCompany = requireBook(ctx, target);
    if (targetCompany != c.company)
        throw Error(err::kProc, QStringLiteral("不能将用户[%1]移动到其他公司的区册[%2]!").arg(c.id.left(30), target.left(30)));
    if (c.areaBook == target)
        return changed(0);
    int step = ctx.scalar(QStringLiteral("SELECT RecInc FROM SY_Params WHERE RecNo = 1")).toInt();
    if (step <= 0)
        step = 1;
    const qlonglong page =
        ctx.scalar(QStringLiteral("SELECT COALESCE(MAX(BookPage), 0) FROM CM_Files WHERE AreaBook = :b"), p({{"b", target}}))
            .toLongLong() +
        step;
    qlonglong n = affected(ctx.exec(QStringLiteral("UPDATE CM_Files SET AreaBook = :b, BookPage = :pg WHERE CustID = :c"),
                                    p({{"b", target}, {"pg", page}, {"c", c.id}})));
    if (option == 1) {
        for (const char* name : {"RE_DATA", "RE_DATA_BAK", "CH_WSTotail"}) {
            const TableDef* t = tableWith(name, {"CustID", "AreaBook"});
            if (t)
                n += affected(ctx.exec(QStringLiteral("UPDATE %1 SET AreaBook = :b WHERE CustID = :c").arg(t->name),
                                       p({{"b", target}, {"c", c.id}})));
        }
    }
    return changed(n);
}

void requireCode(ProcContext& ctx, const QString& sql, const QString& value, const QString& message) {
    QVariantMap params = p({{"v", value}});
    if (sql.contains(QStringLiteral(":co")))
        params.insert(QStringLiteral("co"), ctx.sessionCompany());
    if (rows(ctx, sql, params).isEmpty())
        throw Error(err::kProc, message.arg(value.left(30)));
}

// Gives every meter of a book a new reading cycle (kind 0), caliber (1,
// with the caliber's maximum reading and multiplier) or tiered-price type
// (2), or replaces the cashier `old` of its customers by `new` (3; an empty
// old one replaces every cashier, an empty new one clears them).
CallResult batEditFiles(ProcContext& ctx, const QVariantList& args) {
    const QString book = code(args, 0);
    const QString oldValue = code(args, 1);
    const QString newValue = code(args, 2);
    const int kind = argInt(args, 3);
    static const int rights[] = {kEditCycle, kEditCaliber, kEditLevel, kSwapToller};
    if (kind < 0 || kind > 3)
        throw Error(err::kArgs, QStringLiteral("修改类型只能是0到3"));
    ctx.requireRight(rights[kind]);
    const QString company = requireBook(ctx, book);
    const QVariantMap bp = p({{"b", book}, {"co", company}, {"v", newValue}});
    const QString meters =
        QStringLiteral(" WHERE CustID IN (SELECT CustID FROM CM_Files WHERE AreaBook = :b AND CompCode = :co)");
    switch (kind) {
    case 0:
        requireCode(ctx, QStringLiteral("SELECT 1 FROM RE_Cycle WHERE CycleCode = :v"), newValue,
                    QStringLiteral("抄表周期[%1]不存在!"));
        return changed(affected(ctx.exec(QStringLiteral("UPDATE CM_Meters SET Cycle = :v") + meters, bp)));
    case 1: {
        const QList<QVariantList> cal =
            rows(ctx, QStringLiteral("SELECT MaxTon, Multiple FROM CM_Caliber WHERE CaliberCode = :v"), p({{"v", newValue}}));
        if (cal.isEmpty())
            throw Error(err::kProc, QStringLiteral("水表口径[%1]不存在!").arg(newValue.left(30)));
        QVariantMap cp = bp;
        cp.insert(QStringLiteral("mx"), cal.first().value(0).toLongLong());
        cp.insert(QStringLiteral("mu"), cal.first().value(1).toString());
        return changed(affected(ctx.exec(
            QStringLiteral("UPDATE CM_Meters SET CaliberCode = :v, MaxTon = :mx, Multiple = CAST(:mu AS NUMERIC(18,4))") +
                meters,
            cp)));
    }
    case 2:
        requireCode(ctx, QStringLiteral("SELECT 1 FROM CH_WRLevels WHERE LevelsCode = :v AND CompCode = :co"), newValue,
                    QStringLiteral("阶梯类型[%1]不存在!"));
        return changed(affected(ctx.exec(QStringLiteral("UPDATE CM_Meters SET LevelCode = :v") + meters, bp)));
    default: {
        if (!newValue.isEmpty())
            requireCode(ctx, QStringLiteral("SELECT 1 FROM V_Toller WHERE suUserCode = :v"), newValue,
                        QStringLiteral("收费员[%1]不存在!"));
        QVariantMap tp = bp;
        QString sql = QStringLiteral("UPDATE CM_Files SET Toller = :v WHERE AreaBook = :b AND CompCode = :co");
        if (!oldValue.isEmpty()) {
            sql += QStringLiteral(" AND Toller = :old");
            tp.insert(QStringLiteral("old"), oldValue);
        }
        return changed(affected(ctx.exec(sql, tp)));
    }
    }
}

// Gives one customer a door-to-door cashier (empty: none).
CallResult editFilesToller(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(kToller);
    const Customer c = requireCustomer(ctx, code(args, 0));
    const QString toller = code(args, 1);
    if (!toller.isEmpty())
        requireCode(ctx, QStringLiteral("SELECT 1 FROM V_Toller WHERE suUserCode = :v"), toller,
                    QStringLiteral("收费员[%1]不存在!"));
    return changed(affected(
        ctx.exec(QStringLiteral("UPDATE CM_Files SET Toller = :t WHERE CustID = :c"), p({{"t", toller}, {"c", c.id}}))));
}

// The reading rows of a meter in one year, current and moved to history,
// with the names of their water and sewage kinds; columns a table lacks come
// back empty.
CallResult datasHistory(ProcContext& ctx, const QVariantList& args) {
    const QString meter = code(args, 0);
    const int year = argInt(args, 1);
    const QList<QVariantList> owner =
        rows(ctx, QStringLiteral("SELECT CustID FROM CM_Meters WHERE MeterNo = :m"), p({{"m", meter}}));
    // A meter no longer filed shows only the session company's rows.
    QString company;
    if (!owner.isEmpty())
        requireCustomer(ctx, owner.first().value(0).toString().trimmed());
    else
        company = ctx.sessionCompany().trimmed();
    static const char* const names[] = {
        "RecNo", "MeterNo", "CustID", "YearMonth", "FullName", "Address", "Phone", "AreaBook", "Recorder",
        "CaliberCode", "LastTon", "ThisTon", "RecordTon", "LastDate", "ThisDate", "AddTon", "DerateTon", "CountTon",
        "REState", "ForfeitTon", "WRCode", "WRTon", "WRPrice", "WRTotail", "WRLFTotail", "PRCode", "PRTon", "PRPrice",
        "PRTotail", "PRLFTotail", "ARTon1", "ARTon2", "ARTon3", "ARTon4", "ARQty5", "ARQty6", "ARQty7", "ARQty8",
        "ARQty9", "ARQty10", "ARPrice1", "ARPrice2", "ARPrice3", "ARPrice4", "ARPrice5", "ARPrice6", "ARPrice7",
        "ARPrice8", "ARPrice9", "ARPrice10", "ARTotail1", "ARTotail2", "ARTotail3", "ARTotail4", "ARTotail5",
        "ARTotail6", "ARTotail7", "ARTotail8", "ARTotail9", "ARTotail10", "ForfeitTotail", "DerateTotail",
        "WSCharged", "WSTotail", "WSDesc", "Charged", "Banked", "SumTotail", "MinusLastTon", "MinusThisTon"};
    QStringList parts;
    for (const char* table : {"RE_DATA", "RE_DATA_BAK"}) {
        const TableDef* t = tableWith(table, {"MeterNo", "YearMonth"});
        if (!t)
            continue;
        QStringList cols;
        for (const char* n : names) {
            const QString name = QString::fromLatin1(n);
            cols << (t->column(name) ? QStringLiteral("d.") + name : QStringLiteral("NULL AS ") + name);
        }
        cols << QStringLiteral("w.WRName") << QStringLiteral("pr.PRName");
        parts << QStringLiteral("SELECT %1 FROM %2 d LEFT JOIN CH_WRKinds w ON w.WRCode = d.WRCode AND w.CompCode = "
                                "d.CompCode LEFT JOIN CH_PRKinds pr ON pr.PRCode = d.PRCode AND pr.CompCode = d.CompCode "
                                "WHERE d.MeterNo = :m AND d.YearMonth BETWEEN :y1 AND :y2%3")
                     .arg(cols.join(QStringLiteral(", ")), t->name,
                          owner.isEmpty() ? QStringLiteral(" AND d.CompCode = :co") : QString());
    }
    CallResult r;
    QVariantMap params = p({{"m", meter}, {"y1", year * 100 + 1}, {"y2", year * 100 + 12}});
    if (owner.isEmpty())
        params.insert(QStringLiteral("co"), company);
    r.data = ctx.select(parts.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(" ORDER BY 4, 1"), params);
    r.returnValue = 0;
    return r;
}

// The customers (not in the recycle bin) of a company, or of every company
// for '' (a head-company session only), grouped by one of ten criteria.
CallResult custCount(ProcContext& ctx, const QVariantList& args) {
    const QString company = code(args, 0);
    const int grouping = argInt(args, 1);
    QString scope;
    if (company.isEmpty()) {
        for (const QVariantList& r : rows(ctx, QStringLiteral("SELECT coCompanyCode FROM SY_Company WHERE coDel = 0")))
            ctx.requireCompany(r.value(0).toString().trimmed());
        scope = QStringLiteral("f.DelFlag = 0");
    } else {
        ctx.requireCompany(company);
        scope = QStringLiteral("f.DelFlag = 0 AND f.CompCode = :co");
    }
    // Per customer: its company, book, pay kind, sub-area, bill kind; per
    // meter in use (customers counted once per group): caliber, kind,
    // supplier, state; the book's reader.
    const QString meters =
        QStringLiteral(" JOIN CM_Meters m ON m.CustID = f.CustID AND m.ReMove = 0");
    QString from, key, name;
    switch (grouping) {
    case 0:
        from = QStringLiteral(" LEFT JOIN SY_Company g ON g.coCompanyCode = f.CompCode");
        key = QStringLiteral("f.CompCode");
        name = QStringLiteral("g.coCompanyName");
        break;
    case 1:
        from = QStringLiteral(" LEFT JOIN V_AreaBooks g ON g.AreaBook = f.AreaBook");
        key = QStringLiteral("f.AreaBook");
        name = QStringLiteral("g.BookName");
        break;
    case 2:
        from = meters + QStringLiteral(" LEFT JOIN CM_Caliber g ON g.CaliberCode = m.CaliberCode");
        key = QStringLiteral("m.CaliberCode");
        name = QStringLiteral("g.CaliberName");
        break;
    case 3:
        from = meters + QStringLiteral(" LEFT JOIN CH_WRKinds g ON g.WRCode = m.WRKinds AND g.CompCode = f.CompCode");
        key = QStringLiteral("m.WRKinds");
        name = QStringLiteral("g.WRName");
        break;
    case 4:
        from = QStringLiteral(" LEFT JOIN TM_Toll g ON g.TollCode = f.PayKind");
        key = QStringLiteral("f.PayKind");
        name = QStringLiteral("g.TollKinds");
        break;
    case 5:
        from = QStringLiteral(" LEFT JOIN CM_SubArea g ON g.AreaCode = f.SubArea AND g.CompCode = f.CompCode");
        key = QStringLiteral("f.SubArea");
        name = QStringLiteral("g.AreaName");
        break;
    case 6:
        key = QStringLiteral("CAST(f.BillKind AS VARCHAR(10))");
        name = QStringLiteral("CAST(NULL AS VARCHAR(10))");
        break;
    case 7:
        from = meters + QStringLiteral(" LEFT JOIN CM_Suppliers g ON g.SupplierCode = m.Supplier");
        key = QStringLiteral("m.Supplier");
        name = QStringLiteral("g.SuppliersName");
        break;
    case 8:
        from = meters + QStringLiteral(" LEFT JOIN RE_States g ON g.StateCode = m.CurrState");
        key = QStringLiteral("m.CurrState");
        name = QStringLiteral("g.StateName");
        break;
    case 9:
        from = QStringLiteral(" LEFT JOIN V_AreaBooks b ON b.AreaBook = f.AreaBook LEFT JOIN SY_Users g ON "
                              "g.suUserCode = b.EmpCode");
        key = QStringLiteral("b.EmpCode");
        name = QStringLiteral("g.suUserName");
        break;
    default:
        throw Error(err::kArgs, QStringLiteral("统计类型只能是0到9"));
    }
    const QString sql =
        QStringLiteral("SELECT COALESCE(MAX(%2), %1, '未定义') AS sItem, COUNT(DISTINCT f.CustID) AS iCount "
                       "FROM CM_Files f%3 WHERE %4 GROUP BY %1 ORDER BY %1")
            .arg(key, name, from, scope);
    CallResult r;
    r.data = ctx.select(sql, company.isEmpty() ? QVariantMap() : p({{"co", company}}));
    r.returnValue = 0;
    return r;
}

} // namespace cust_batch_cpp
} // namespace

void registerCustBatch(Registry& r) {
    using namespace cust_batch_cpp;
    r.addProcedure(QStringLiteral("CM_DelCustFile"), 1, delCustFile);
    r.addProcedure(QStringLiteral("CM_DelCustFiles"), 2, delCustFiles);
    r.addProcedure(QStringLiteral("CM_ResumeFile"), 1, resumeFile);
    r.addProcedure(QStringLiteral("CM_ResumeFiles"), 1, resumeFiles);
    r.addProcedure(QStringLiteral("CM_ClearFile"), 2, clearFile);
    r.addProcedure(QStringLiteral("CM_MoveFiles"), 3, moveFiles);
    r.addProcedure(QStringLiteral("CM_BatEditFiles"), 4, batEditFiles);
    r.addProcedure(QStringLiteral("CM_EditFiles_Toller"), 2, editFilesToller);
    r.addReadProcedure(QStringLiteral("RE_DatasHistory"), 2, proc::needsRight({2010004, 3012, 3014, 3015, 3023, 5015}, datasHistory));
    r.addReadProcedure(QStringLiteral("CM_CustCount"), 2, proc::needsRight({2008}, custCount));
}

} // namespace aq::server
