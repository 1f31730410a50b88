#pragma once
// A row condition as data: what a find dialog, a quick search or a key
// condition asks for, sent to the server beside a statement's name. The
// server checks every field against the statement's result columns, takes
// the operator from this fixed list and binds every value; nothing here is
// ever pasted into SQL.

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace aq {

/// Numeric values travel on the wire: append, never renumber.
enum class CondOp : quint8 {
    Eq = 1,
    Ne = 2,
    Lt = 3,
    Le = 4,
    Gt = 5,
    Ge = 6,
    Like = 7,       ///< a pattern with the operator's own % and _ wildcards
    NotLike = 8,
    Contains = 9,   ///< plain text anywhere in the value; % and _ in it are literal
    StartsWith = 10,
    EndsWith = 11,
    IsNull = 12,
    NotNull = 13,
    In = 14,        ///< one of `values`
    Between = 15,   ///< values[0] <= field <= values[1]
    And = 64,       ///< all children; with none: every row
    Or = 65,        ///< any child; with none: no row
    Not = 66,       ///< the one child does not hold
    None = 67,      ///< no row: opens a statement's fields without data
};

struct Condition {
    CondOp op = CondOp::And;
    QString field;
    QVariantList values;
    QList<Condition> children;

    /// True for the condition that keeps every row.
    bool isEmpty() const { return op == CondOp::And && children.isEmpty(); }
    bool isGroup() const { return op == CondOp::And || op == CondOp::Or || op == CondOp::Not; }

    static Condition compare(const QString& field, CondOp op, const QVariant& value = QVariant()) {
        Condition c;
        c.op = op;
        c.field = field;
        if (op != CondOp::IsNull && op != CondOp::NotNull)
            c.values = {value};
        return c;
    }
    static Condition eq(const QString& field, const QVariant& value) { return compare(field, CondOp::Eq, value); }
    static Condition in(const QString& field, const QVariantList& values) {
        Condition c;
        c.op = CondOp::In;
        c.field = field;
        c.values = values;
        return c;
    }
    static Condition between(const QString& field, const QVariant& low, const QVariant& high) {
        Condition c;
        c.op = CondOp::Between;
        c.field = field;
        c.values = {low, high};
        return c;
    }
    static Condition all(const QList<Condition>& parts) {
        Condition c;
        c.op = CondOp::And;
        c.children = parts;
        return c;
    }
    static Condition any(const QList<Condition>& parts) {
        Condition c;
        c.op = CondOp::Or;
        c.children = parts;
        return c;
    }
    static Condition negate(const Condition& part) {
        Condition c;
        c.op = CondOp::Not;
        c.children = {part};
        return c;
    }
    static Condition none() {
        Condition c;
        c.op = CondOp::None;
        return c;
    }

    friend bool operator==(const Condition&, const Condition&) = default;
};

struct OrderBy {
    QString field;
    bool descending = false;
    friend bool operator==(const OrderBy&, const OrderBy&) = default;
};

/// What a client may add to a declared select: a condition and an order.
struct RowQuery {
    Condition where;
    QList<OrderBy> order;
    bool isEmpty() const { return where.isEmpty() && order.isEmpty(); }
    friend bool operator==(const RowQuery&, const RowQuery&) = default;
};

} // namespace aq
