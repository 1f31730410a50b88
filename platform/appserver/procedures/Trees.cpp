// Read-only procedures that answer the client's trees (companies, areas and
// books, sub-areas, operators, banks, days of a month, rights) and the
// to-do list. Trees are numbered here, a parent before its children, so
// their keys are the same on both backends. Rules: docs/server.md.

#include "platform/appserver/procedures/ProcHelpers.h"
#include "platform/appserver/procedures/Registry.h"
#include "platform/appserver/schema/Projects14.h"
#include "platform/appserver/schema/Schema.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QSqlRecord>
#include <algorithm>

namespace aq::server {
namespace {
namespace trees_cpp {

using namespace proc;

// Needed to see a group's rights tree, and to see another operator's; an operator's own tree does
// not ask for it.
constexpr int kRightsAdmin = 1004; // 权限管理

// Builds one column of an answer packet. The size is given for the string columns; the other types
// here leave it 0.
FieldDef field(const char* name, FieldType type, int size = 0) {
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    f.size = size;
    return f;
}

// Null becomes an empty string and blanks at both ends are dropped, so a code read here can be
// bound in a later query or joined into a longer code without padding.
QString text(const QVariant& v) {
    return v.isNull() ? QString() : v.toString().trimmed();
}

struct Company {
    QString code;
    QString name;
};

// The companies a tree shows: the head company with every other company
// below it, or one branch company alone. `parentIndex` is -1 for a root,
// else the index of the company's parent in the list.
QList<std::pair<Company, int>> treeCompanies(ProcContext& ctx, const QString& company) {
    // A company code with no row gives an empty list, and the callers then answer with the fields
    // and no rows instead of an error.
    const auto self = rows(ctx,
                           QStringLiteral("SELECT coCompanyCode, coCompanyName, coParentNo FROM SY_Company "
                                          "WHERE coCompanyCode = :c"),
                           p({{"c", company}}));
    if (self.isEmpty())
        return {};
    // The asked company sits at index 0, which is why the companies added below it carry 0 as
    // their parent index.
    QList<std::pair<Company, int>> out{{Company{text(self[0][0]), text(self[0][1])}, -1}};
    // A parent number other than 0 marks a branch, which is shown alone. A null reads as 0 and so
    // counts as the head company.
    if (self[0][2].toInt() != 0)
        return out;
    // Each other company hangs directly under the head, whatever its own coParentNo says, so the
    // company part of a tree is at most two levels deep. Companies with coDel set are left out
    // here, while the asked company itself is not tested for it.
    for (const QVariantList& o : rows(ctx,
                                      QStringLiteral("SELECT coCompanyCode, coCompanyName FROM SY_Company "
                                                     "WHERE coCompanyCode <> :c AND coDel = 0 "
                                                     "ORDER BY coCompanyCode"),
                                      p({{"c", company}})))
        out.append({Company{text(o[0]), text(o[1])}, 0});
    return out;
}

// Tree rows with the area tree's six fields.
class AreaTreeBuilder {
public:
    // The order of these fields is the order of the values in add(); change both together.
    AreaTreeBuilder() {
        m_packet.fields = {
            field("KeyID", FieldType::Integer),           field("CompanyCode", FieldType::String, 20),
            field("AreaBookCode", FieldType::String, 10), field("AreaOrBookName", FieldType::String, 50),
            field("AreaOrBook", FieldType::Integer),      field("ParentID", FieldType::Integer)};
    }
    // The key is the row's position counted from 1, so a parent has to be added before its
    // children for its key to be known. The caller passes 0 as the parent of a root.
    int add(const QString& company, const QString& code, const QString& name, int kind, int parent) {
        const int key = m_packet.rows.size() + 1;
        m_packet.rows.append(Row{key, company, code, name, kind, parent});
        return key;
    }
    // Moves the rows out, so call it once, after the last add().
    DataPacket take() { return std::move(m_packet); }

private:
    DataPacket m_packet;
};

// The mode sets the depth: 0 gives companies, 1 adds areas, 2 and 3 add books, 4 adds the two
// nodes 回收站 and 已销户 under each area, and 5 adds 已拆表 as well. The kind written to AreaOrBook is 0
// for a company, 1 for an area, 2 for a book and 3 to 5 for those extra nodes.
CallResult areaTree(ProcContext& ctx, const QString& company, int mode) {
    if (mode < 0 || mode > 5)
        throw Error(err::kArgs, QStringLiteral("区册树的级别 %1 无效").arg(mode));
    // The head company's tree holds every company: only for a session that
    // works in every company.
    ctx.requireCompany(company);
    AreaTreeBuilder tree;
    // Turns a company's index in the list into its KeyID. The two differ as soon as areas come
    // between companies: with mode 1 and two areas in the head company, the head has key 1, its
    // areas 2 and 3, and the second company, at index 1, has key 4.
    QList<int> companyKeys;
    for (const auto& [c, parent] : treeCompanies(ctx, company)) {
        // The parent is an index into the list, so it is looked up in companyKeys, which already
        // holds it because treeCompanies puts the head first. A root gets ParentID 0.
        const int key = tree.add(c.code, c.code, c.name, 0, parent < 0 ? 0 : companyKeys.value(parent));
        companyKeys << key;
        if (mode == 0)
            continue;
        for (const QVariantList& a : rows(ctx,
                                          QStringLiteral("SELECT AreaCode, AreaName FROM CM_Area "
                                                         "WHERE CompCode = :c ORDER BY AreaCode"),
                                          p({{"c", c.code}}))) {
            const QString area = text(a[0]);
            const int areaKey = tree.add(c.code, area, text(a[1]), 1, key);
            if (mode >= 2) {
                // A book's code is shown with its area's in front, so area 01 and book 003 give
                // 01-003.
                for (const QVariantList& b : rows(ctx,
                                                  QStringLiteral("SELECT BookCode, BookName FROM CM_Books "
                                                                 "WHERE AreaCode = :a ORDER BY BookCode"),
                                                  p({{"a", area}})))
                    tree.add(c.code, area + u'-' + text(b[0]), text(b[1]), 2, areaKey);
            }
            // These nodes repeat the area's own code; only the kind tells them apart from the area
            // and from each other.
            if (mode >= 4) {
                tree.add(c.code, area, QStringLiteral("回收站"), 3, areaKey);
                tree.add(c.code, area, QStringLiteral("已销户"), 4, areaKey);
            }
            if (mode == 5)
                tree.add(c.code, area, QStringLiteral("已拆表"), 5, areaKey);
        }
    }
    CallResult r;
    r.data = tree.take();
    return r;
}

// The form with three arguments takes the mode from the third; the second is not read.
CallResult areaTree3(ProcContext& ctx, const QVariantList& args) {
    return areaTree(ctx, argText(args, 0).trimmed(), argInt(args, 2));
}

// The form with two arguments has the mode in second place.
CallResult areaTree2(ProcContext& ctx, const QVariantList& args) {
    return areaTree(ctx, argText(args, 0).trimmed(), argInt(args, 1));
}

// Shows one company with its own sub-areas. Unlike areaTree it does not go through treeCompanies,
// so the head company's answer holds no other company. Only the first argument is read, which lets
// both registered forms share this function.
CallResult subAreaTree(ProcContext& ctx, const QVariantList& args) {
    const QString company = argText(args, 0).trimmed();
    ctx.requireCompany(company);
    AreaTreeBuilder tree;
    const auto self = rows(ctx,
                           QStringLiteral("SELECT coCompanyCode, coCompanyName FROM SY_Company "
                                          "WHERE coCompanyCode = :c"),
                           p({{"c", company}}));
    if (!self.isEmpty()) {
        // From here on the code as stored is used, not as the caller typed it.
        const QString code = text(self[0][0]);
        const int key = tree.add(code, code, text(self[0][1]), 0, 0);
        for (const QVariantList& a : rows(ctx,
                                          QStringLiteral("SELECT AreaCode, AreaName FROM CM_SubArea "
                                                         "WHERE CompCode = :c ORDER BY AreaCode"),
                                          p({{"c", code}})))
            tree.add(code, text(a[0]), text(a[1]), 1, key);
    }
    CallResult r;
    r.data = tree.take();
    return r;
}

// Companies come from treeCompanies as in the area tree, each followed at once by its operators.
// CompOrUser is 0 for a company and 1 for an operator.
CallResult companyUserTree(ProcContext& ctx, const QVariantList& args) {
    const QString company = argText(args, 0).trimmed();
    ctx.requireCompany(company);
    // Only the text 1 asks for cashiers; another value or a missing argument lists all operators
    // the plain query finds.
    const bool cashiers = args.size() > 1 && argText(args, 1).trimmed() == QLatin1String("1");
    DataPacket d;
    d.fields = {field("KeyID", FieldType::Integer),       field("CompanyCode", FieldType::String, 20),
                field("UserCode", FieldType::String, 20), field("CompOrUserName", FieldType::String, 50),
                field("CompOrUser", FieldType::Integer),  field("ParentID", FieldType::Integer)};
    // Holds the KeyID of each company by its list index, since operator rows come between the
    // companies.
    QList<int> companyKeys;
    for (const auto& [c, parent] : treeCompanies(ctx, company)) {
        const int key = d.rows.size() + 1;
        d.rows.append(Row{key, c.code, c.code, c.name, 0, parent < 0 ? 0 : companyKeys.value(parent)});
        companyKeys << key;
        // Both statements keep operators whose suStates is 0 and leave out the system account. The
        // cashier form joins the groups, where an operator in two groups of type 收费 would appear
        // twice; DISTINCT reduces that to one row.
        const QString sql =
            cashiers ? QStringLiteral("SELECT DISTINCT u.suUserCode, u.suUserName FROM SY_Users u "
                                      "JOIN SY_UserGroups ug ON ug.sugUserCode = u.suUserCode "
                                      "JOIN SY_Groups g ON g.sgGroupCode = ug.sugGroupCode "
                                      "WHERE u.suComanyCode = :c AND u.suStates = 0 AND u.suUserCode <> :sys "
                                      "AND g.sgGroupType = '收费' ORDER BY u.suUserCode")
                     : QStringLiteral("SELECT u.suUserCode, u.suUserName FROM SY_Users u "
                                      "WHERE u.suComanyCode = :c AND u.suStates = 0 AND u.suUserCode <> :sys "
                                      "ORDER BY u.suUserCode");
        for (const QVariantList& u :
             rows(ctx, sql, p({{"c", c.code}, {"sys", QString::fromLatin1(kSystemCode)}})))
            d.rows.append(Row{int(d.rows.size() + 1), c.code, text(u[0]), text(u[1]), 1, key});
    }
    CallResult r;
    r.data = std::move(d);
    return r;
}

// The argument is only checked against the one table that has such a tree; the statement below is
// fixed and does not use it.
CallResult banksTree(ProcContext& ctx, const QVariantList& args) {
    if (!sameCode(argText(args, 0), QStringLiteral("BK_Banks")))
        throw Error(err::kArgs, QStringLiteral("没有数据表 %1 的银行树").arg(argText(args, 0).trimmed()));
    DataPacket d;
    d.fields = {field("id", FieldType::Integer), field("BankCode", FieldType::String, 20),
                field("BankName", FieldType::String, 100), field("parentID", FieldType::Integer)};
    // The root always has id 1, and every bank names 1 as its parent. With no banks stored the
    // answer is this row alone.
    d.rows.append(Row{1, QString(), QStringLiteral("全部银行"), 0});
    for (const QVariantList& b :
         rows(ctx, QStringLiteral("SELECT BankCode, BankName FROM BK_Banks ORDER BY BankCode")))
        d.rows.append(Row{int(d.rows.size() + 1), text(b[0]), text(b[1]), 1});
    CallResult r;
    r.data = std::move(d);
    return r;
}

// The order tables that keep a date tree and the column each is dated by.
const QHash<QString, QString>& dateTreeTables() {
    // Built once, at the first call, and only read afterwards. The keys are in lower case, so a
    // lookup has to lower its name first, as comDateTree does.
    static const QHash<QString, QString> tables = [] {
        QHash<QString, QString> t;
        for (const char* n :
             {"AD_Cancel",      "AD_Requisition", "BK_BanksEdit",   "BK_Cancel",   "BK_Requisition",
              "CH_BadRecord",   "CH_Forfeit",     "CH_LFDerates",   "CH_Other",    "CH_WSDerates",
              "CM_BillChanges", "CM_EditInfo",    "CM_KindChanges", "CM_MeCancel", "CM_MeChange",
              "CM_MeReMove",    "CM_MeReSetup",   "CM_Transfers",   "PR_Projects", "TM_BillCancel",
              "TM_ReFound"})
            t.insert(QString::fromLatin1(n).toLower(), QStringLiteral("CreateDate"));
        t.insert(QStringLiteral("tm_balances"), QStringLiteral("CheckDate"));
        // These go in last because insert replaces an existing key: for a table also named above,
        // the date column of the project step wins.
        for (const ProjectStep& s : projectSteps())
            t.insert(QString::fromLatin1(s.table).toLower(), QString::fromLatin1(s.dateColumn));
        return t;
    }();
    return tables;
}

// Gives the days of one month on which a table has rows, under a root for the month. The checks
// run in order: the table must be in the fixed list, the year and month in range, and the table
// present in the catalog.
CallResult comDateTree(ProcContext& ctx, const QVariantList& args) {
    const QString name = argText(args, 0).trimmed();
    const int year = argInt(args, 1);
    const int month = argInt(args, 2);
    const auto it = dateTreeTables().constFind(name.toLower());
    if (it == dateTreeTables().cend())
        throw Error(err::kArgs, QStringLiteral("数据表 %1 没有日期树").arg(name));
    // Past this check the first day of the month is a valid date, which both bounds of the query
    // are built from.
    if (year < 1900 || year > 9999 || month < 1 || month > 12)
        throw Error(err::kArgs, QStringLiteral("年月 %1-%2 无效").arg(year).arg(month));
    // A listed table may still be absent from the current catalog; that, or a view of the same
    // name, is refused here before any statement is made.
    const TableDef* t = Catalog::current().table(name);
    if (!t || t->isView)
        throw Error(err::kProc, QStringLiteral("数据表 %1 尚未建立").arg(name));
    const QString dateCol = it.value();
    const QDate first(year, month, 1);
    // Names below come from the fixed list and the catalog, never from the call.
    QString sql =
        QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE %1 >= :b AND %1 < :e").arg(dateCol, t->name);
    // The range includes its start and excludes its end. For 2024 and 2 it runs from 2024-02-01
    // 00:00 up to but not including 2024-03-01 00:00, so an order late on 29 February still
    // counts.
    QVariantMap params = p({{"b", first.startOfDay()}, {"e", first.addMonths(1).startOfDay()}});
    if (args.size() > 3) {
        // Only the days of a company the session works in.
        const QString company = argText(args, 3).trimmed();
        ctx.requireCompany(company);
        sql += QStringLiteral(" AND CompCode = :c");
        params.insert(QStringLiteral("c"), company);
    }
    // DISTINCT in the statement compares whole timestamps, so two orders at 09:00 and 10:30 of one
    // day return two rows. The set reduces them to one date.
    QSet<QDate> days;
    for (const QVariantList& r : rows(ctx, sql, params)) {
        // The raw value is converted through the dialect before the date is taken; a value that
        // yields no valid time is skipped.
        const QDateTime dt = Dialect::fromDb(r[0], FieldType::DateTime).toDateTime();
        if (dt.isValid())
            days.insert(dt.date());
    }
    QList<QDate> sorted(days.cbegin(), days.cend());
    // A QSet has no fixed order, so the days are sorted before they are numbered; otherwise the
    // ids could differ between calls.
    std::sort(sorted.begin(), sorted.end());
    DataPacket d;
    d.fields = {field("id", FieldType::Integer), field("_date", FieldType::String, 10),
                field("parentID", FieldType::Integer)};
    // The month is row 1 and is there even when no day was found. Orders on 5 and 12 March 2024
    // give id 2 for 2024-03-05 and id 3 for 2024-03-12, both with parent 1.
    d.rows.append(Row{1, first.toString(QStringLiteral("yyyy-MM")), 0});
    for (const QDate& day : sorted)
        d.rows.append(Row{int(d.rows.size() + 1), day.toString(QStringLiteral("yyyy-MM-dd")), 1});
    CallResult r;
    r.data = std::move(d);
    return r;
}

// A module's rights tree: every function below the module, with HasFun from
// the given grant statement (:who binds the group or operator).
CallResult rightsTree(ProcContext& ctx, const char* ownerField, const QString& owner, int module,
                      const QString& grantsSql) {
    // One row of SY_Func; top is the code of the function directly above it.
    struct Func {
        int code;
        QString name;
        int top;
        QString desc;
        bool isFunction;
    };
    // The whole table is read once, so the search below can follow the parent codes in memory
    // without a query for each level.
    QList<Func> all;
    for (const QVariantList& f :
         rows(ctx, QStringLiteral("SELECT sfFunCode, sfFunName, sfTopFunCode, sfDesc, "
                                  "sfIsFunction FROM SY_Func ORDER BY sfFunCode")))
        all.append(Func{f[0].toInt(), text(f[1]), f[2].toInt(), text(f[3]), f[4].toInt() != 0});
    // The statement needs the function code as its first column. Codes granted but not in the
    // listed part of the tree have no effect.
    QSet<int> granted;
    for (const QVariantList& g : rows(ctx, grantsSql, p({{"who", owner}})))
        granted.insert(g[0].toInt());

    QSet<int> inTree;
    if (module > 0) {
        inTree.insert(module);
        // Passes repeat until one adds nothing, because the list is ordered by code and a child
        // can stand before its parent. With module 1000, function 1100 below it and 900 below
        // 1100, the first pass adds 1100, the second 900, and the third ends the loop. A code
        // enters the set once, so even a ring of parents ends.
        for (bool grew = true; grew;) {
            grew = false;
            for (const Func& f : all)
                if (!inTree.contains(f.code) && inTree.contains(f.top)) {
                    inTree.insert(f.code);
                    grew = true;
                }
        }
        // The module was only the starting point; its own row is not part of the answer, though
        // its direct children still name it in TopFunCode.
        inTree.remove(module);
    }
    DataPacket d;
    d.fields = {field(ownerField, FieldType::String, 20), field("FunCode", FieldType::Integer),
                field("FunName", FieldType::String, 50),  field("TopFunCode", FieldType::Integer),
                field("Desc", FieldType::String, 100),    field("IsFunction", FieldType::Boolean),
                field("HasFun", FieldType::Boolean)};
    // A module of 0 or less lists every function. Rows stay in code order, and the tree is linked
    // by the stored function codes, not by numbered keys.
    for (const Func& f : all)
        if (module <= 0 || inTree.contains(f.code))
            d.rows.append(Row{owner, f.code, f.name, f.top, f.desc, f.isFunction, granted.contains(f.code)});
    CallResult r;
    r.data = std::move(d);
    return r;
}

// The right is checked before anything is read, whichever group is asked for.
CallResult groupFuncAll(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(kRightsAdmin);
    return rightsTree(ctx, "GroupCode", argText(args, 0).trimmed(), argInt(args, 1),
                      QStringLiteral("SELECT sgfFunCode FROM SY_GroupFunc WHERE sgfGroupCode = :who"));
}

// An operator may read their own rights without further permission. HasFun comes from the rows of
// SY_UserFunc; the group grants in SY_GroupFunc are not consulted here.
CallResult userFuncs(ProcContext& ctx, const QVariantList& args) {
    const QString user = argText(args, 0).trimmed();
    if (!sameCode(user, ctx.operatorCode()))
        ctx.requireRight(kRightsAdmin);
    return rightsTree(ctx, "UserCode", user, argInt(args, 1),
                      QStringLiteral("SELECT sufFunCode FROM SY_UserFunc WHERE sufUserCode = :who"));
}

// Collects the orders with Audited = 0 from eight order tables into one list, oldest first. Only
// the first argument, the company, is read.
CallResult auditDetail(ProcContext& ctx, const QVariantList& args) {
    const QString company = argText(args, 0).trimmed();
    const auto self = rows(ctx, QStringLiteral("SELECT coParentNo FROM SY_Company WHERE coCompanyCode = :c"),
                           p({{"c", company}}));
    // True for an existing company without a parent. An unknown code gives false, so the orders
    // are then filtered by that code.
    const bool everyCompany = !self.isEmpty() && self[0][0].toInt() == 0;
    // The number beside each table is its function code: it finds the name shown as sType and is
    // passed on as FunCode. Since RecNo belongs to the order's own table, a row is told apart by
    // FunCode and RecNo together.
    static const QList<std::pair<const char*, int>> orders = {
        {"CM_EditInfo", 2011}, {"CM_KindChanges", 2012}, {"CM_BillChanges", 2013}, {"CM_MeCancel", 2014},
        {"CM_MeReMove", 2015}, {"CM_MeReSetup", 2016},   {"CM_MeChange", 2017},    {"CM_Transfers", 2018}};
    DataPacket d;
    d.fields = {field("RecNo", FieldType::Integer),         field("sType", FieldType::String, 50),
                field("FunCode", FieldType::Integer),       field("CreateDate", FieldType::DateTime),
                field("CreateUser", FieldType::String, 20), field("CustID", FieldType::String, 18),
                field("CustName", FieldType::String, 100),  field("CustAddr", FieldType::String, 100),
                field("CustPhone", FieldType::String, 50),  field("sDesc", FieldType::String, 200)};
    for (const auto& [name, funCode] : orders) {
        const TableDef* t = Catalog::current().table(QString::fromLatin1(name));
        if (!t || t->isView)
            continue;
        // Checks the columns of the order table that the statement below uses. A table lacking one
        // is passed over, so it cannot make the whole list fail.
        bool complete = true;
        for (const char* c : {"RecNo", "Audited", "CustID", "CreateDate", "CreateUser", "CompCode"})
            complete = complete && t->column(QString::fromLatin1(c));
        if (!complete)
            continue;
        // If the function has no row, its orders are still listed, with an empty type.
        const auto names = rows(ctx, QStringLiteral("SELECT sfFunName FROM SY_Func WHERE sfFunCode = :f"),
                                p({{"f", funCode}}));
        const QString kind = names.isEmpty() ? QString() : text(names[0][0]);
        // The left join keeps an order whose customer has no row in CM_Files; its name, address
        // and phone then come out empty. CompCode is read last for the check on each row and is
        // not sent to the client.
        QString sql =
            QStringLiteral("SELECT o.RecNo, o.CreateDate, o.CreateUser, o.CustID, f.CustName, f.Address, "
                           "f.Phone, o.CompCode FROM %1 o LEFT JOIN CM_Files f ON f.CustID = o.CustID "
                           "WHERE o.Audited = 0")
                .arg(t->name);
        QVariantMap params;
        if (!everyCompany) {
            sql += QStringLiteral(" AND o.CompCode = :c");
            params.insert(QStringLiteral("c"), company);
        }
        // The client asks for the fixed head company; a session that does
        // not work in every company sees its own companies' orders only.
        for (const QVariantList& o : rows(ctx, sql, params))
            if (ctx.companyAllowed(text(o[7])))
                d.rows.append(Row{o[0].toInt(), kind, funCode, Dialect::fromDb(o[1], FieldType::DateTime),
                                  text(o[2]), text(o[3]), text(o[4]), text(o[5]), text(o[6]), QString()});
    }
    // The rows arrive grouped by table, so they are merged here by creation time, which is value 3
    // of a row. The sort is stable: orders with equal times keep the order of the table list.
    // Moving the CreateDate field means changing this index too.
    std::stable_sort(d.rows.begin(), d.rows.end(),
                     [](const Row& a, const Row& b) { return a[3].toDateTime() < b[3].toDateTime(); });
    CallResult r;
    r.data = std::move(d);
    return r;
}

} // namespace trees_cpp
} // namespace

// The number beside a name is its count of arguments, and a name may be registered once for each
// count it accepts.
void registerTrees(Registry& r) {
    using namespace trees_cpp;
    // The two forms need separate functions because the mode stands at a different place in each.
    r.addReadProcedure(QStringLiteral("SY_AreaTree"), 3, areaTree3);
    r.addReadProcedure(QStringLiteral("SY_AreaTree"), 2, areaTree2);
    r.addReadProcedure(QStringLiteral("SY_SubAreaTree"), 2, subAreaTree);
    r.addReadProcedure(QStringLiteral("SY_SubAreaTree"), 1, subAreaTree);
    r.addReadProcedure(QStringLiteral("SY_CompanyUserTree"), 1, companyUserTree);
    r.addReadProcedure(QStringLiteral("SY_CompanyUserTree"), 2, companyUserTree);
    r.addReadProcedure(QStringLiteral("SY_GetBanksTree"), 1, banksTree);
    // The fourth argument, when given, is the company that limits the days.
    r.addReadProcedure(QStringLiteral("SY_GetComDateTree"), 3, comDateTree);
    r.addReadProcedure(QStringLiteral("SY_GetComDateTree"), 4, comDateTree);
    r.addReadProcedure(QStringLiteral("SY_GetGroupFuncAll"), 2, groupFuncAll);
    r.addReadProcedure(QStringLiteral("SY_GetUserFuncs"), 2, userFuncs);
    // The right is checked by the wrapper before auditDetail runs; the trees above that need a
    // right or a company check it inside their own functions.
    r.addReadProcedure(QStringLiteral("SY_GetAuditDetail"), 2, proc::needsRight({1015}, auditDetail));
}

} // namespace aq::server
