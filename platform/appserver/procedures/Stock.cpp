// The stock on the server: numbers of materials and stock bills, and the
// four audit procedures, the only code that changes the stock on hand
// (CK_Quantity). Each audit or unaudit is one transaction that locks the
// bill, then every stock row it touches in one fixed order (warehouse,
// material), computes the new quantities exactly and refuses the whole bill
// when any would fall below zero. Rules: docs/stock.md.

#include "platform/appserver/procedures/ProcHelpers.h"
#include "platform/appserver/procedures/Registry.h"
#include "platform/appserver/schema/Stock28.h"
#include "platform/common/Decimal.h"
#include "platform/money/Exact.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <map>
#include <optional>

namespace aq::server {
namespace {
namespace stock_cpp {

using namespace proc;

QString text(const QVariant& v) { return v.isNull() ? QString() : v.toString().trimmed(); }

Exact num(const QVariant& v) {
    const QString s = text(v);
    if (s.isEmpty())
        return Exact();
    const auto e = Exact::parse(s);
    if (!e)
        throw Error(err::kProc, QStringLiteral("数量 %1 无效").arg(s.left(30)));
    return *e;
}
std::optional<Exact> optionalNumber(const QVariant& v) {
    if (text(v).isEmpty())
        return std::nullopt;
    return num(v);
}
QVariant dec(const Exact& e) { return QVariant::fromValue(money::roundDecimal(e, Decimal::kScale)); }
QString shown(const Exact& e) { return money::round(e, 4).toString(); }

// ---------------------------------------------------------------- numbers

// The next number of a counter, handed out once also when two sessions ask
// at once (the second waits for the first's row).
int nextNumber(ProcContext& ctx, const QString& key) {
    ctx.exec(QStringLiteral("INSERT INTO CK_NumberSeq (SeqKey, LastNo) VALUES (:k, 1) "
                            "ON CONFLICT (SeqKey) DO UPDATE SET LastNo = CK_NumberSeq.LastNo + 1"),
             p({{"k", key}}));
    return ctx.scalar(QStringLiteral("SELECT LastNo FROM CK_NumberSeq WHERE SeqKey = :k"), p({{"k", key}})).toInt();
}

// A bill number: the kind's letters, the business date yyyyMMdd and the
// day's running number of the kind, four digits at least ("RK202612170001").
QVariant billNo(ProcContext& ctx, const StockBillKind& kind, const QVariantList& args) {
    ctx.requireRight(kind.functionCode * 1000 + 1);
    ctx.requireCompany(argText(args, 0).trimmed());
    const QString key =
        QString::fromLatin1(kind.prefix) + ctx.businessDate().toString(QStringLiteral("yyyyMMdd"));
    const QString masterKey = QString::fromLatin1(kind.key);
    for (;;) {
        const QString number = key + QStringLiteral("%1").arg(nextNumber(ctx, key), 4, 10, QChar(u'0'));
        if (rows(ctx, QStringLiteral("SELECT 1 FROM %1 WHERE %2 = :n").arg(QString::fromLatin1(kind.master), masterKey),
                 p({{"n", number}}))
                .isEmpty())
            return number;
    }
}

// A material number: the type's number, three digits at least, and the
// type's running number, five digits ("00300001"); numbers already taken
// (typed by hand) are skipped.
QVariant materialNo(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(6003001);
    const int type = argInt(args, 0);
    if (type <= 0 || rows(ctx, QStringLiteral("SELECT 1 FROM PR_MaterialType WHERE RecNo = :t"), p({{"t", type}}))
                         .isEmpty())
        refuse(QStringLiteral("材料分类[%1]不存在!").arg(type));
    const QString prefix = QStringLiteral("%1").arg(type, 3, 10, QChar(u'0'));
    for (;;) {
        const QString number =
            prefix + QStringLiteral("%1").arg(nextNumber(ctx, QStringLiteral("M:") + prefix), 5, 10, QChar(u'0'));
        if (rows(ctx, QStringLiteral("SELECT 1 FROM PR_Materials WHERE MaterialNo = :n"), p({{"n", number}}))
                .isEmpty())
            return number;
    }
}

// ---------------------------------------------------------------- stock rows

struct StockKey {
    QString warehouse;
    QString material;
    bool operator<(const StockKey& o) const {
        const int c = warehouse.compare(o.warehouse, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : material.compare(o.material, Qt::CaseInsensitive) < 0;
    }
};

struct StockRow {
    qint64 recNo = 0;
    Exact quantity;
    Exact price;
    Exact startQuantity;
    Exact startPrice;
};

// The stock rows one audit touches, each made when missing and locked before
// any is changed, in key order so two audits never wait for each other in a
// circle.
class StockRows {
public:
    explicit StockRows(ProcContext& ctx) : m_ctx(ctx) {}

    // Every stock row of the bill's lines in each of its warehouses, made
    // when missing (at the material's purchase price) and locked: warehouse
    // by warehouse in code order, by material within one.
    void lockBill(QStringList warehouses, const QString& details, const QString& key, const QString& number) {
        std::sort(warehouses.begin(), warehouses.end(),
                  [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        const QString lines = QStringLiteral("SELECT D.MaterialNo FROM %1 D WHERE D.%2 = :k").arg(details, key);
        for (const QString& w : warehouses) {
            const QVariantMap a = p({{"c", w}, {"k", number}});
            m_ctx.exec(QStringLiteral("INSERT INTO CK_Quantity (CKCode, MaterialNo, Quantity, CK_Price) "
                                      "SELECT :c, M.MaterialNo, 0, COALESCE(M.MenPrice, 0) FROM PR_Materials M "
                                      "WHERE M.MaterialNo IN (%1) ON CONFLICT (CKCode, MaterialNo) DO NOTHING")
                           .arg(lines),
                       a);
            const auto found = rows(m_ctx,
                                    QStringLiteral("SELECT RecNo, MaterialNo, Quantity, CK_Price FROM CK_Quantity "
                                                   "WHERE CKCode = :c AND MaterialNo IN (%1) ORDER BY MaterialNo")
                                            .arg(lines) +
                                        m_ctx.dialect().lockSql(Dialect::Lock::Update),
                                    a);
            for (const QVariantList& r : found) {
                StockRow& row = m_rows[{w, text(r[1])}];
                row.recNo = r[0].toLongLong();
                row.quantity = row.startQuantity = num(r[2]);
                row.price = row.startPrice = num(r[3]);
            }
        }
    }

    StockRow& at(const QString& warehouse, const QString& material) {
        const auto it = m_rows.find({warehouse, material});
        if (it == m_rows.end())
            refuse(QStringLiteral("仓库[%1]的品种[%2]没有库存记录!").arg(warehouse, material));
        return it->second;
    }

    // Goods received at a price: the stock price becomes the weighted
    // average of what was there and what came.
    void receive(const QString& w, const QString& m, const Exact& q, const Exact& price) {
        StockRow& r = at(w, m);
        const Exact total = r.quantity + q;
        if (r.quantity.sign() <= 0 || total.sign() <= 0)
            r.price = price;
        else
            r.price = money::round((r.quantity * r.price + q * price) / total, 4);
        r.quantity = total;
    }
    // A receipt taken back (its unaudit): its quantity and value leave the
    // average again while stock remains; an average that would turn
    // negative stays as it was.
    void takeBack(const QString& w, const QString& m, const Exact& q, const Exact& price) {
        StockRow& r = at(w, m);
        const Exact total = r.quantity - q;
        if (total.sign() > 0) {
            const Exact avg = money::round((r.quantity * r.price - q * price) / total, 4);
            if (!avg.isNegative())
                r.price = avg;
        }
        r.quantity = total;
    }
    void add(const QString& w, const QString& m, const Exact& q) { at(w, m).quantity += q; }

    // Refuses the bill when any row would fall below zero; else writes the
    // rows that changed.
    void write() {
        for (auto& [key, row] : m_rows)
            if (row.quantity.isNegative())
                refuse(QStringLiteral("仓库[%1]的品种[%2]库存不足: 现有 %3, 审核后将为 %4, 不能为负数!")
                           .arg(key.warehouse, key.material, shown(row.startQuantity), shown(row.quantity)));
        for (auto& [key, row] : m_rows)
            if (row.quantity != row.startQuantity || row.price != row.startPrice)
                m_ctx.exec(QStringLiteral("UPDATE CK_Quantity SET Quantity = :q, CK_Price = :p WHERE RecNo = :r"),
                           p({{"q", dec(row.quantity)}, {"p", dec(row.price)}, {"r", row.recNo}}));
    }

private:
    ProcContext& m_ctx;
    std::map<StockKey, StockRow> m_rows;
};

// ---------------------------------------------------------------- audits

struct Line {
    qint64 recNo;
    QString material;
    Exact price;
    std::optional<Exact> quantity;
    std::optional<Exact> counted; // stocktaking
    std::optional<Exact> applied; // stocktaking, set by its audit
};

struct Bill {
    QString number;
    QString company;
    bool audited = false;
    QString warehouse; // In, Out, Adv
    QString from, to;  // Move
    QString type, project;
};

void requireWarehouse(ProcContext& ctx, const QString& code, const QString& what) {
    if (code.isEmpty())
        refuse(QStringLiteral("%1不能为空,请检查!").arg(what));
    const auto found = rows(ctx, QStringLiteral("SELECT CompCode FROM PR_CKInfo WHERE CKCode = :c"), p({{"c", code}}));
    if (found.isEmpty())
        refuse(QStringLiteral("%1[%2]不存在!").arg(what, code));
    // A warehouse of a company the session does not work in is not touched.
    if (!text(found[0][0]).isEmpty())
        ctx.requireCompany(text(found[0][0]));
}

// spCK_<kind>BillAudit(number, operator, date, flag): flag 1 audits, 0
// takes the audit back. The operator and date written are the session's
// and the server's; the arguments are not used.
CallResult audit(ProcContext& ctx, const StockBillKind& kind, const QVariantList& args) {
    const QString number = argText(args, 0).trimmed();
    const int flag = argInt(args, 3);
    if (flag != 0 && flag != 1)
        throw Error(err::kArgs, QStringLiteral("审核标志 %1 无效").arg(flag));
    const bool doAudit = flag == 1;
    ctx.requireRight(kind.functionCode * 1000 + (doAudit ? 4 : 5));
    const QByteArray infix(kind.infix);
    const bool in = infix == "In", out = infix == "Out", move = infix == "Move", adv = infix == "Adv";
    const QString i = QString::fromLatin1(kind.infix);
    const QString master = QString::fromLatin1(kind.master);
    const QString key = QString::fromLatin1(kind.key);

    // The bill, locked for the rest of the transaction.
    QStringList cols{QString::fromLatin1(kind.company), QStringLiteral("Audited")};
    if (move)
        cols << QStringLiteral("MoveFromCKCode") << QStringLiteral("MoveToCKCode");
    else
        cols << i + QStringLiteral("BillCKCode");
    if (in || out)
        cols << i + QStringLiteral("BillType") << QStringLiteral("ProjectsNo");
    const auto found = rows(ctx,
                            QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :k").arg(cols.join(u','), master, key) +
                                ctx.dialect().lockSql(Dialect::Lock::Update),
                            p({{"k", number}}));
    if (found.isEmpty())
        refuse(QStringLiteral("单据[%1]不存在!").arg(number));
    Bill bill;
    bill.number = number;
    bill.company = text(found[0][0]);
    bill.audited = found[0][1].toInt() != 0;
    if (move) {
        bill.from = text(found[0][2]);
        bill.to = text(found[0][3]);
    } else {
        bill.warehouse = text(found[0][2]);
    }
    if (in || out) {
        bill.type = text(found[0][3]);
        bill.project = text(found[0][4]);
    }
    ctx.requireCompany(bill.company);
    if (doAudit && bill.audited)
        refuse(QStringLiteral("单据[%1]已经审核,不能再审核!").arg(number));
    if (!doAudit && !bill.audited)
        refuse(QStringLiteral("单据[%1]尚未审核,不能反审!").arg(number));

    // Unaudit opens the bill first, so the stocktaking lines can take back
    // what their audit applied (lines of an audited bill are guarded).
    const auto flip = [&](bool to) {
        QSqlQuery q = ctx.exec(
            QStringLiteral("UPDATE %1 SET Audited = :a, AuditDate = :d, AuditUser = :u WHERE %2 = :k AND Audited = :was")
                .arg(master, key),
            p({{"a", to ? 1 : 0},
               {"d", to ? QVariant(QDateTime::currentDateTime()) : QVariant(QMetaType(QMetaType::QDateTime))},
               {"u", to ? QVariant(ctx.operatorCode()) : QVariant(QMetaType(QMetaType::QString))},
               {"k", number},
               {"was", to ? 0 : 1}}));
        if (q.numRowsAffected() != 1)
            refuse(QStringLiteral("单据[%1]已被其他操作员%2,请刷新后重试!").arg(number, to ? QStringLiteral("审核") : QStringLiteral("反审")));
    };
    if (!doAudit)
        flip(false);

    // The lines.
    const QString details = QString::fromLatin1(kind.details);
    const auto lineRows =
        rows(ctx,
             QStringLiteral("SELECT RecNo, MaterialNo, MaterialPrice, Quantity%1 FROM %2 WHERE %3 = :k ORDER BY MaterialNo")
                 .arg(adv ? QStringLiteral(", AdvQuantity, ApplyQuantity") : QString(), details, key),
             p({{"k", number}}));
    QList<Line> lines;
    for (const QVariantList& r : lineRows) {
        Line l{r[0].toLongLong(), text(r[1]), num(r[2]), optionalNumber(r[3]), std::nullopt, std::nullopt};
        if (adv) {
            l.counted = optionalNumber(r[4]);
            l.applied = optionalNumber(r[5]);
        }
        lines << l;
    }

    if (doAudit) {
        // What a bill must be to change the stock.
        if (move) {
            requireWarehouse(ctx, bill.from, QStringLiteral("调出仓库"));
            requireWarehouse(ctx, bill.to, QStringLiteral("调入仓库"));
            if (sameCode(bill.from, bill.to))
                refuse(QStringLiteral("调出仓库和调入仓库不能相同!"));
        } else {
            requireWarehouse(ctx, bill.warehouse, adv ? QStringLiteral("盘点仓库") : QStringLiteral("仓库"));
        }
        if ((in || out) && bill.type == QLatin1String("002")) {
            if (bill.project.isEmpty())
                refuse(in ? QStringLiteral("入库类型为工程退料时,工程编号不能为空，请检查!")
                          : QStringLiteral("出库类型为工程领料时,工程编号不能为空，请检查!"));
            const auto project = rows(ctx, QStringLiteral("SELECT CompCode FROM PR_Projects WHERE ProjectsNo = :p"),
                                      p({{"p", bill.project}}));
            if (project.isEmpty())
                refuse(QStringLiteral("工程编号[%1]不存在,请检查!").arg(bill.project));
            ctx.requireCompany(text(project[0][0]));
        }
        const auto unknown = rows(ctx,
                                  QStringLiteral("SELECT D.MaterialNo FROM %1 D WHERE D.%2 = :k AND NOT EXISTS "
                                                 "(SELECT 1 FROM PR_Materials M WHERE M.MaterialNo = D.MaterialNo) "
                                                 "ORDER BY D.MaterialNo")
                                      .arg(details, key),
                                  p({{"k", number}}));
        if (!unknown.isEmpty())
            refuse(QStringLiteral("品种代码[%1]不存在,请检查!").arg(text(unknown[0][0])));
        for (const Line& l : lines) {
            if (l.material.isEmpty())
                refuse(QStringLiteral("单据[%1]有品种代码为空的明细,请检查!").arg(number));
            if (adv) {
                if (!l.counted || l.counted->isNegative())
                    refuse(QStringLiteral("品种[%1]的盘点数量必须大于或等于0!").arg(l.material));
            } else if (!l.quantity || l.quantity->sign() <= 0) {
                refuse(QStringLiteral("品种[%1]的数量必须大于0!").arg(l.material));
            }
        }
    }

    StockRows stock(ctx);
    stock.lockBill(move ? QStringList{bill.from, bill.to} : QStringList{bill.warehouse}, details, key, number);
    const Exact zero;
    for (const Line& l : lines) {
        const Exact q = l.quantity.value_or(zero);
        if (in) {
            if (doAudit)
                stock.receive(bill.warehouse, l.material, q, l.price);
            else
                stock.takeBack(bill.warehouse, l.material, q, l.price);
        } else if (out) {
            stock.add(bill.warehouse, l.material, doAudit ? -q : q);
        } else if (move) {
            const Exact price = stock.at(bill.from, l.material).price;
            stock.add(bill.from, l.material, doAudit ? -q : q);
            if (doAudit)
                stock.receive(bill.to, l.material, q, price);
            else
                stock.takeBack(bill.to, l.material, q, price);
        } else if (adv) {
            // Stocktaking sets the stock to the counted quantity and keeps
            // the difference it applied; its unaudit takes back exactly that
            // difference, whatever moved since.
            StockRow& r = stock.at(bill.warehouse, l.material);
            if (doAudit) {
                const Exact applied = l.counted.value_or(zero) - r.quantity;
                r.quantity = l.counted.value_or(zero);
                ctx.exec(QStringLiteral("UPDATE %1 SET ApplyQuantity = :a WHERE RecNo = :r").arg(details),
                         p({{"a", dec(applied)}, {"r", l.recNo}}));
            } else {
                r.quantity -= l.applied.value_or(zero);
                ctx.exec(QStringLiteral("UPDATE %1 SET ApplyQuantity = NULL WHERE RecNo = :r").arg(details),
                         p({{"r", l.recNo}}));
            }
        }
    }
    stock.write();
    if (doAudit)
        flip(true);
    return done();
}

} // namespace stock_cpp
} // namespace

void registerStock(Registry& r) {
    using namespace stock_cpp;
    for (const StockBillKind& k : stockBillKinds()) {
        const QString infix = QString::fromLatin1(k.infix);
        r.addFunction(infix == QLatin1String("In") ? QStringLiteral("CK_GetBillMasterNo")
                                                   : QStringLiteral("CK_Get%1BillMasterNo").arg(infix),
                      1, [&k](ProcContext& ctx, const QVariantList& a) { return billNo(ctx, k, a); });
        r.addProcedure(QStringLiteral("spCK_%1BillAudit").arg(infix), 4,
                       [&k](ProcContext& ctx, const QVariantList& a) { return audit(ctx, k, a); });
    }
    r.addFunction(QStringLiteral("PR_GetMaterialNo"), 1, materialNo);
}

} // namespace aq::server
