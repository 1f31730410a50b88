#pragma once
// The expressions of templates: what stands between square brackets in a
// text ("[RMDBDataSet1.CustName]", "[SUM(RMDBDataSet1.Amount)]") and the
// conditions of group headers.
//
// Grammar (keywords and function names without regard to case):
//   or-expr   := and-expr { "or" and-expr }
//   and-expr  := not-expr { "and" not-expr }
//   not-expr  := "not" not-expr | compare
//   compare   := sum [ ("=" | "<>" | "<" | ">" | "<=" | ">=") sum ]
//   sum       := product { ("+" | "-") product }
//   product   := unary { ("*" | "/") unary }
//   unary     := "-" unary | primary
//   primary   := number | 'text' | true | false | null | "(" or-expr ")"
//              | name [ "." name ] | function "(" [ or-expr { "," or-expr } ] ")"
//   name      := letters, digits, "_" and "#" (CJK letters included), or
//                any text in double quotes
//
// "DataSet.Field" reads a field of a bound dataset; a plain name is a system
// variable (PAGE#, TOTALPAGES, LINE#, DATE, TIME), else a field of the
// band's dataset or of a bound dataset, else a report variable answered by
// the caller; a name nobody answers is empty.
//
// Numbers are exact (aq::Decimal); null counts as 0 in arithmetic and as
// "" in "+" with text; "+" with a text operand joins texts; a division by
// zero is empty. Square brackets inside an expression group like
// parentheses ("[SUM([RMDBDataSet1.Amount])]"). Functions: SUM, COUNT, AVG, MIN, MAX (aggregates over the
// rows of a data band: the master data band, or the band named by a second
// argument), IIF(c, a, b), FORMATFLOAT(format, x), FORMATDATETIME(format, d),
// BIGCURRNUM(x), ROUND(x, places), ABS(x), TRIM(s), UPPER(s), LOWER(s),
// LENGTH(s), COPY(s, from, count) (from 1), STR(x).

#include <QList>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

namespace aq {
class Decimal;
}

namespace aq::report {

enum class AggregateKind { Sum, Count, Avg, Min, Max };

struct ExprNode;

struct AggregateCall {
    AggregateKind kind = AggregateKind::Sum;
    std::shared_ptr<const ExprNode> argument; ///< null for COUNT()
    QString band;                             ///< the data band; empty: the master data band
    int slot = -1;                            ///< the engine's accumulator
};

/// What evaluation reads: fields, names and aggregate results.
class ExprContext {
public:
    virtual ~ExprContext() = default;
    /// A field of the named dataset; false when there is no such field or dataset.
    virtual bool fieldValue(const QString& dataSet, const QString& field, QVariant& value) = 0;
    /// A plain name (system variable, field, report variable); false when nobody answers it.
    virtual bool nameValue(const QString& name, QVariant& value) = 0;
    virtual QVariant aggregate(int slot) = 0;
};

class Expression {
public:
    Expression() = default;
    /** @throw ReportError (Expression) naming the position of the fault. */
    static Expression parse(const QString& text);

    bool isNull() const { return !m_root; }
    const QString& text() const { return m_text; }
    /** @throw ReportError (Expression) for a value a function cannot take. */
    QVariant evaluate(ExprContext& context) const;

    /// The aggregate calls in the expression, in order; the engine assigns their slots.
    std::vector<AggregateCall>& aggregates() { return *m_aggregates; }
    const std::vector<AggregateCall>& aggregates() const { return *m_aggregates; }
    /// Evaluates the argument of one aggregate call on the current row.
    QVariant evaluateAggregateArgument(int index, ExprContext& context) const;

    /// True when the whole expression is one field or name; gives its parts.
    bool isSingleName(QString* dataSet, QString* name) const;
    /// True when the expression reads the name anywhere (TOTALPAGES, PAGE#).
    bool mentions(const QString& name) const;

private:
    std::shared_ptr<const ExprNode> m_root;
    std::shared_ptr<std::vector<AggregateCall>> m_aggregates = std::make_shared<std::vector<AggregateCall>>();
    QString m_text;
};

/// A text with bracketed expressions: "客户:[RMDBDataSet1.CustName]". A "["
/// without a matching "]" is an error; "[[" stands for a literal "[".
struct TextTemplate {
    struct Part {
        QString literal;
        Expression expr; ///< null for a literal part
    };
    QList<Part> parts;

    /** @throw ReportError (Expression) */
    static TextTemplate parse(const QString& text);
    bool isConstant() const;
    bool mentions(const QString& name) const;
};

// ---------------------------------------------------------------- values

/// The number a value stands for (numbers, numeric text, Booleans); nullopt otherwise.
std::optional<Decimal> toNumber(const QVariant& value);
/// Truth of a value: Booleans, numbers other than 0, texts other than "", "0", "false", "否".
bool isTrue(const QVariant& value);
/// Orders two values: numbers as numbers, dates as dates, else as texts; null first.
int compareValues(const QVariant& a, const QVariant& b);
/// The text of a value with a display format ("0.00", "#,##0.00", "yyyy-mm-dd", "是;否"); empty for null.
QString valueText(const QVariant& value, const QString& format = QString());

} // namespace aq::report
