// The audit and unaudit of the change orders of a customer's basic data
// (spCM_EditInfo), bill kind (spCM_BillChanges) and a meter's water-use kinds
// (spCM_KindChanges). Each call works one order in one transaction:
//   right (kind * 1000 + 4 audit, + 5 unaudit) -> the order, of the session's
//   own company -> its state, flipped by a guarded update so that of two
//   sessions auditing one order only the first wins -> the customer or meter
//   row, locked and of the order's company -> the kind's checks -> writes.
// The audit first stores in the order's "old" columns what the file holds at
// that moment and then writes the "new" ones; the unaudit writes the stored
// "old" values back, and is refused when the file no longer holds what the
// audit wrote (a later change would be lost). Operator and date are the
// session's; the operator and date arguments are not used.
// Charges already computed are not touched: they keep the kinds and prices
// they were computed with, and the new kinds count from the next reading.

#include "platform/appserver/procedures/ProcHelpers.h"
#include "platform/appserver/procedures/Registry.h"
#include "platform/money/Exact.h"

#include <functional>

namespace aq::server {
namespace {
namespace cust_orders_cpp {

using namespace proc;

enum class V : quint8 { Text, Number, Int, Bool, BillKind };

// One column of the customer or meter file and the order's pair for it.
struct Map {
    const char* target;
    const char* oldColumn;
    const char* newColumn;
    V type;
    bool required = false;
};

using Values = QHash<QString, QVariant>;

struct OrderKind {
    int code;
    const char* table;
    const char* orderKey;  // the order's column naming the file row
    const char* target;    // CM_Files or CM_Meters
    const char* targetKey; // CustID or MeterNo
    QList<Map> maps;
    // Checks of an audit on the order as it will be applied ("old" columns
    // already the file's current values); throws to refuse.
    std::function<void(ProcContext&, const Values&)> auditCheck;
};

QString trimmedText(const QVariant& v) {
    QString s = v.isNull() ? QString() : v.toString();
    while (s.endsWith(u' '))
        s.chop(1);
    return s.trimmed();
}

std::optional<Exact> number(const QVariant& v) {
    const QString s = trimmedText(v);
    if (s.isEmpty())
        return std::nullopt;
    return Exact::parse(s);
}

// A value as compared: texts without trailing blanks, numbers exactly,
// flags and integers as integers (null counts as 0).
QString compared(V type, const QVariant& v) {
    switch (type) {
    case V::Text:
        return trimmedText(v);
    case V::Number: {
        const auto e = number(v);
        return e ? e->toString() : QString();
    }
    case V::Int:
    case V::Bool:
    case V::BillKind:
        return QString::number(trimmedText(v).toInt());
    }
    return QString();
}

// What the order's value writes into the file.
QVariant forTarget(const Map& m, const QVariant& v) {
    switch (m.type) {
    case V::Text: {
        const QString s = trimmedText(v);
        return s.isEmpty() && v.isNull() ? QVariant() : QVariant(s);
    }
    case V::Number: {
        const auto e = number(v);
        if (!e)
            return QVariant();
        return e->toString();
    }
    case V::Int:
    case V::Bool:
        return trimmedText(v).toInt();
    case V::BillKind: {
        // The order keeps the kind as text; the customer file as its integer.
        const QString s = trimmedText(v);
        if (s != QLatin1String("0") && s != QLatin1String("1"))
            refuse(QStringLiteral("票据类型[%1]无效,只能是 0 普通发票 或 1 收款收据!").arg(s.left(10)));
        return s.toInt();
    }
    }
    return v;
}

// What the file's value stores in the order's "old" column.
QVariant forOrder(const Map& m, const QVariant& v) {
    if (m.type == V::BillKind)
        return QString::number(trimmedText(v).toInt());
    if (m.type == V::Number) {
        const auto e = number(v);
        return e ? QVariant(e->toString()) : QVariant();
    }
    if (m.type == V::Int || m.type == V::Bool)
        return trimmedText(v).toInt();
    return v;
}

QString columnList(const QStringList& names) { return names.join(QStringLiteral(", ")); }

CallResult runOrder(ProcContext& ctx, const OrderKind& kind, const QVariantList& args) {
    const int recNo = argInt(args, 0);
    const int flag = argInt(args, 3);
    if (flag != 0 && flag != 1)
        throw Error(err::kArgs, QStringLiteral("审核标志只能是 1 或 0"));
    const bool audit = flag == 1;
    ctx.requireRight(kind.code * 1000 + (audit ? 4 : 5));

    const QString table = QString::fromLatin1(kind.table);
    QStringList orderColumns{QStringLiteral("CompCode"), QStringLiteral("Audited"), QString::fromLatin1(kind.orderKey)};
    for (const Map& m : kind.maps)
        orderColumns << QString::fromLatin1(m.oldColumn) << QString::fromLatin1(m.newColumn);
    const auto found = rows(ctx,
                            QStringLiteral("SELECT %1 FROM %2 WHERE RecNo = :r").arg(columnList(orderColumns), table),
                            p({{"r", recNo}}));
    if (found.isEmpty())
        refuse(QStringLiteral("单据[%1]不存在!").arg(recNo));
    Values order;
    for (int i = 0; i < orderColumns.size(); ++i)
        order.insert(orderColumns[i], found.first().value(i));

    // Orders are worked only by operators of their own company, the head
    // company's included.
    const QString company = trimmedText(order.value(QStringLiteral("CompCode")));
    if (!sameCode(company, ctx.sessionCompany()))
        throw Error(err::kAuth, QStringLiteral("单据[%1]不是本公司的,您没有权限审核!").arg(recNo));
    ctx.requireCompany(company);
    const bool audited = trimmedText(order.value(QStringLiteral("Audited"))).toInt() != 0;
    if (audit && audited)
        refuse(QStringLiteral("单据[%1]已经审核,不能再审核!").arg(recNo));
    if (!audit && !audited)
        refuse(QStringLiteral("单据[%1]尚未审核,不能反审!").arg(recNo));

    // The state flips first, guarded by the state read: a session that
    // audited the order meanwhile leaves this update nothing to change.
    const QDate day = ctx.businessDate();
    QSqlQuery flip = ctx.exec(
        QStringLiteral("UPDATE %1 SET Audited = :a, AuditDate = :d, AuditUser = :u, YearMonth = :ym "
                       "WHERE RecNo = :r AND %2")
            .arg(table, audit ? QStringLiteral("(Audited = 0 OR Audited IS NULL)") : QStringLiteral("Audited = 1")),
        p({{"a", audit ? 1 : 0},
           {"d", audit ? QVariant(day.startOfDay()) : QVariant(QMetaType(QMetaType::QDateTime))},
           {"u", audit ? QVariant(ctx.operatorCode()) : QVariant(QMetaType(QMetaType::QString))},
           {"ym", audit ? day.year() * 100 + day.month() : 0},
           {"r", recNo}}));
    if (flip.numRowsAffected() != 1)
        refuse(QStringLiteral("单据[%1]已被其他操作员%2,请刷新后重试!").arg(recNo).arg(audit ? QStringLiteral("审核")
                                                                                       : QStringLiteral("反审")));

    // The file row, locked for the rest of the transaction.
    const QString key = trimmedText(order.value(QString::fromLatin1(kind.orderKey)));
    QStringList targetColumns;
    for (const Map& m : kind.maps)
        targetColumns << QString::fromLatin1(m.target);
    const bool meter = QByteArray(kind.target) == "CM_Meters";
    const QString ownerSql =
        meter ? QStringLiteral("(SELECT F.CompCode FROM CM_Files F WHERE F.CustID = T.CustID)") : QStringLiteral("T.CompCode");
    QStringList qualified;
    for (const QString& c : targetColumns)
        qualified << QStringLiteral("T.") + c;
    const auto file = rows(ctx,
                           QStringLiteral("SELECT %1, %2 FROM %3 T WHERE T.%4 = :k")
                                   .arg(ownerSql, columnList(qualified), QString::fromLatin1(kind.target),
                                        QString::fromLatin1(kind.targetKey)) +
                               ctx.dialect().lockSql(Dialect::Lock::Update),
                           p({{"k", key}}));
    if (file.isEmpty())
        refuse(meter ? QStringLiteral("未找到编号为：%1的水表资料!").arg(key.left(30))
                     : QStringLiteral("未找到编号为：%1的用户资料!").arg(key.left(30)));
    if (!sameCode(trimmedText(file.first().value(0)), company))
        throw Error(err::kAuth, QStringLiteral("编号为：%1的用户不是本公司的,您没有权限审核!").arg(key.left(30)));

    QStringList sets;
    QVariantMap values{{QStringLiteral("k"), key}};
    if (audit) {
        // What the file holds now becomes the order's "old" side.
        QStringList oldSets;
        QVariantMap oldValues{{QStringLiteral("r"), recNo}};
        for (int i = 0; i < kind.maps.size(); ++i) {
            const Map& m = kind.maps[i];
            const QVariant current = forOrder(m, file.first().value(i + 1));
            order.insert(QString::fromLatin1(m.oldColumn), current);
            oldSets << QStringLiteral("%1 = :o%2").arg(QString::fromLatin1(m.oldColumn)).arg(i);
            oldValues.insert(QStringLiteral("o%1").arg(i), current);
        }
        if (kind.auditCheck)
            kind.auditCheck(ctx, order);
        ctx.exec(QStringLiteral("UPDATE %1 SET %2 WHERE RecNo = :r").arg(table, oldSets.join(QStringLiteral(", "))),
                 oldValues);
        for (int i = 0; i < kind.maps.size(); ++i) {
            const Map& m = kind.maps[i];
            const QVariant v = forTarget(m, order.value(QString::fromLatin1(m.newColumn)));
            if (m.required && trimmedText(v).isEmpty())
                refuse(QStringLiteral("单据[%1]的%2不能为空!").arg(recNo).arg(QString::fromLatin1(m.newColumn)));
            sets << QStringLiteral("%1 = :v%2").arg(QString::fromLatin1(m.target)).arg(i);
            values.insert(QStringLiteral("v%1").arg(i), v);
        }
    } else {
        // The file must still hold what the audit wrote.
        for (int i = 0; i < kind.maps.size(); ++i) {
            const Map& m = kind.maps[i];
            if (compared(m.type, file.first().value(i + 1)) !=
                compared(m.type, forTarget(m, order.value(QString::fromLatin1(m.newColumn)))))
                refuse(QStringLiteral("单据[%1]审核后%2已被修改,不能反审!").arg(recNo).arg(QString::fromLatin1(m.target)));
            sets << QStringLiteral("%1 = :v%2").arg(QString::fromLatin1(m.target)).arg(i);
            values.insert(QStringLiteral("v%1").arg(i), forTarget(m, order.value(QString::fromLatin1(m.oldColumn))));
        }
    }
    ctx.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = :k")
                 .arg(QString::fromLatin1(kind.target), sets.join(QStringLiteral(", ")),
                      QString::fromLatin1(kind.targetKey)),
             values);

    // The customer's short name follows the invoice name; the one it had is
    // kept in the order for the unaudit.
    if (kind.code == 2011) {
        if (audit) {
            ctx.exec(QStringLiteral("UPDATE CM_EditInfo SET OldCustName = (SELECT CustName FROM CM_Files WHERE CustID = "
                                    ":k) WHERE RecNo = :r"),
                     p({{"k", key}, {"r", recNo}}));
            ctx.exec(QStringLiteral("UPDATE CM_Files SET CustName = FullName WHERE CustID = :k"), p({{"k", key}}));
        } else {
            const auto names = rows(ctx,
                                    QStringLiteral("SELECT F.CustName, O.NewName FROM CM_Files F, CM_EditInfo O "
                                                   "WHERE F.CustID = :k AND O.RecNo = :r"),
                                    p({{"k", key}, {"r", recNo}}));
            if (names.isEmpty() || trimmedText(names.first().value(0)) != trimmedText(names.first().value(1)))
                refuse(QStringLiteral("单据[%1]审核后CustName已被修改,不能反审!").arg(recNo));
            ctx.exec(QStringLiteral("UPDATE CM_Files SET CustName = (SELECT OldCustName FROM CM_EditInfo WHERE RecNo = "
                                    ":r) WHERE CustID = :k"),
                     p({{"k", key}, {"r", recNo}}));
        }
    }
    return done();
}

// The checks of a water-use kind change at audit: the same the editor makes
// at save, so that an order saved by any client is sound, and the arrears
// rule.
void kindChangeCheck(ProcContext& ctx, const Values& o) {
    auto text = [&](const char* c) { return trimmedText(o.value(QString::fromLatin1(c))); };
    auto share = [&](const char* c) -> Exact {
        const QString t = text(c);
        if (t.isEmpty())
            return Exact();
        const auto e = Exact::parse(t);
        if (!e || e->isNegative())
            refuse(QStringLiteral("比率[%1]无效!").arg(t.left(20)));
        if (e->places() > 2)
            refuse(QStringLiteral("比率[%1]最多两位小数!").arg(e->toString()));
        return *e;
    };
    const Exact hundred = Exact::fromText(u"100");
    // Read in order, so the first malformed share is the one named.
    auto sum = [&](const char* a, const char* b, const char* c) {
        Exact total = share(a);
        total += share(b);
        total += share(c);
        return total;
    };
    if (sum("WRNewRate", "WRNewRate1", "WRNewRate2") > hundred)
        refuse(QStringLiteral("水费比率不能大于100%！"));
    if (sum("PRNewRate", "PRNewRate1", "PRNewRate2") > hundred)
        refuse(QStringLiteral("污水处理费比率不能大于100%！"));
    if (!text("WRNewKind1").isEmpty() && text("WRNewKind").isEmpty())
        refuse(QStringLiteral("存在第二种用水类型时，第一种类型不能为空！"));
    if (!text("WRNewKind2").isEmpty() && text("WRNewKind1").isEmpty())
        refuse(QStringLiteral("存在第三种用水类型时，第二种类型不能为空！"));
    if (!text("PRNewKind1").isEmpty() && text("PRNewKind").isEmpty())
        refuse(QStringLiteral("存在第二种污水类型时，第一种类型不能为空！"));
    if (!text("PRNewKind2").isEmpty() && text("PRNewKind1").isEmpty())
        refuse(QStringLiteral("存在第三种污水类型时，第二种类型不能为空！"));

    // All arrears paid first, unless the parameter allows a change with them.
    const QVariant rule = ctx.scalar(QStringLiteral("SELECT PriceRule FROM SY_Params WHERE RecNo = 1"));
    if (trimmedText(rule).toInt() == 0) {
        const int unpaid = ctx.scalar(QStringLiteral("SELECT COUNT(DISTINCT YearMonth) FROM RE_DATA WHERE MeterNo = :m "
                                                     "AND Audited = 1 AND Charged = 0"),
                                      p({{"m", text("MeterNo")}}))
                               .toInt();
        if (unpaid > 0)
            refuse(QStringLiteral("该用户还有 %1 笔欠费未缴,不能审核此记录!").arg(unpaid));
    }
}

const OrderKind& editInfoKind() {
    static const OrderKind k{2011,
                             "CM_EditInfo",
                             "CustID",
                             "CM_Files",
                             "CustID",
                             {{"FullName", "OldName", "NewName", V::Text, true},
                              {"Address", "OldAddr", "NewAddr", V::Text},
                              {"Phone", "OldPhone", "NewPhone", V::Text},
                              {"tMobile", "OldMobile", "NewMobile", V::Text},
                              {"Zip", "OldZip", "NewZip", V::Text},
                              {"DerateKind", "OldType", "NewType", V::Text}},
                             {}};
    return k;
}

const OrderKind& billKind() {
    static const OrderKind k{2013,       "CM_BillChanges",
                             "CustID",   "CM_Files",
                             "CustID",   {{"BillKind", "OldBillKind", "NewBillKind", V::BillKind}},
                             {}};
    return k;
}

const OrderKind& kindChangeKind() {
    static const OrderKind k{2012,
                             "CM_KindChanges",
                             "MeterNo",
                             "CM_Meters",
                             "MeterNo",
                             {{"WRKinds", "WROldKind", "WRNewKind", V::Text, true},
                              {"WRRate", "WROldRate", "WRNewRate", V::Number, true},
                              {"WRKinds1", "WROldKind1", "WRNewKind1", V::Text},
                              {"WRRate1", "WROldRate1", "WRNewRate1", V::Number},
                              {"WRKinds2", "WROldKind2", "WRNewKind2", V::Text},
                              {"WRRate2", "WROldRate2", "WRNewRate2", V::Number},
                              {"PRKinds", "PROldKind", "PRNewKind", V::Text, true},
                              {"PRRate", "PROldRate", "PRNewRate", V::Number, true},
                              {"PRKinds1", "PROldKind1", "PRNewKind1", V::Text},
                              {"PRRate1", "PROldRate1", "PRNewRate1", V::Number},
                              {"PRKinds2", "PROldKind2", "PRNewKind2", V::Text},
                              {"PRRate2", "PROldRate2", "PRNewRate2", V::Number},
                              {"WRToll", "WROldToll", "WRNewToll", V::Bool},
                              {"WRLFToll", "WROldLF", "WRNewLF", V::Bool},
                              {"PRToll", "PROldToll", "PRNewToll", V::Bool},
                              {"PRLFToll", "PROldLF", "PRNewLF", V::Bool},
                              {"Cycle", "OldCycle", "NewCycle", V::Text, true},
                              {"LevelCode", "OldLevelCode", "NewLevelCode", V::Text},
                              {"PNumber", "OldPNumber", "NewPNumber", V::Int},
                              {"Sources", "OldSources", "NewSources", V::Text},
                              {"ARToll1", "bARToll1", "aARToll1", V::Bool},
                              {"ARToll2", "bARToll2", "aARToll2", V::Bool},
                              {"ARToll3", "bARToll3", "aARToll3", V::Bool},
                              {"ARToll4", "bARToll4", "aARToll4", V::Bool}},
                             [](ProcContext& ctx, const Values& o) {
                                 // Nothing to apply: refused as the editor refuses it
                                 // (the other-charge flags count as a change).
                                 bool changed = false;
                                 for (const Map& m : kindChangeKind().maps)
                                     changed = changed ||
                                               compared(m.type, o.value(QString::fromLatin1(m.oldColumn))) !=
                                                   compared(m.type, o.value(QString::fromLatin1(m.newColumn)));
                                 if (!changed)
                                     refuse(QStringLiteral("未作任何修改，请输入新的用水性质！"));
                                 kindChangeCheck(ctx, o);
                             }};
    return k;
}

} // namespace cust_orders_cpp
} // namespace

void registerCustOrders(Registry& r) {
    using namespace cust_orders_cpp;
    // RecNo, operator, date ("yyyy-mm-dd"), flag (1 audit, 0 unaudit).
    r.addProcedure(QStringLiteral("spCM_EditInfo"), 4,
                   [](ProcContext& ctx, const QVariantList& a) { return runOrder(ctx, editInfoKind(), a); });
    r.addProcedure(QStringLiteral("spCM_BillChanges"), 4,
                   [](ProcContext& ctx, const QVariantList& a) { return runOrder(ctx, billKind(), a); });
    r.addProcedure(QStringLiteral("spCM_KindChanges"), 4,
                   [](ProcContext& ctx, const QVariantList& a) { return runOrder(ctx, kindChangeKind(), a); });
}

} // namespace aq::server
