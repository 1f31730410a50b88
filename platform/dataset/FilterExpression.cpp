/*
 * Parses the text of a record filter into a tree once and evaluates that tree for each row. The
 * Parser constructor splits the text into tokens, and its parse methods, one per level of
 * precedence, build Node objects while the resolver turns field names into an index and a type.
 * matches() walks the tree, fetches field values through the ValueSource callback, and wraps them
 * in Val, which carries the type rules for comparison and arithmetic. Syntax errors surface while
 * parsing; during evaluation, values that do not fit together make a condition false instead of
 * throwing.
 */
#include "platform/dataset/FilterExpression.h"

#include "platform/dataset/DataSetError.h"
#include "platform/dataset/FieldValue.h"

#include <QDateTime>
#include <QSet>
#include <vector>

namespace aq {

namespace {

// A value during evaluation. The kind says which member is meaningful, and a default-constructed
// Val is null, which is how the code below returns "no result".
struct Val {
    enum Kind { Null, Bool, Num, Dbl, Str, Date, Time, DateTime } kind = Null;
    bool b = false;
    Decimal num;
    double dbl = 0;
    QString str;
    QDateTime dt; // Date and DateTime; Time uses dt.time()
};

Val makeBool(bool b) { Val v; v.kind = Val::Bool; v.b = b; return v; }

constexpr int64_t kDecimalSafe = 900000000000000LL; // whole values beyond this go through double

// Wraps a stored field value or a coerced literal, choosing the kind by the field's type rather
// than by the type inside the variant. The value is therefore expected in the storage form of that
// type.
Val fromVariant(FieldType type, const QVariant& q)
{
    Val v;
    if (!q.isValid() || q.isNull())
        return v;
    switch (type) {
    case FieldType::String:
    case FieldType::WideString:
    case FieldType::Memo:
    case FieldType::Blob:
        v.kind = Val::Str;
        v.str = fieldvalue::toText(type, q);
        break;
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::AutoInc: {
        const qlonglong n = q.toLongLong();
        // Decimal is exact but has a smaller range than a 64-bit integer, so larger numbers are
        // compared as doubles, with the precision of a double.
        if (n > kDecimalSafe || n < -kDecimalSafe) {
            v.kind = Val::Dbl;
            v.dbl = double(n);
        } else {
            v.kind = Val::Num;
            v.num = Decimal(int64_t(n));
        }
        break;
    }
    case FieldType::Decimal:
        v.kind = Val::Num;
        v.num = q.value<Decimal>();
        break;
    case FieldType::Float:
        v.kind = Val::Dbl;
        v.dbl = q.toDouble();
        break;
    case FieldType::Boolean:
        v.kind = Val::Bool;
        v.b = q.toBool();
        break;
    case FieldType::Date:
        v.kind = Val::Date;
        // A date is held as midnight of that day, so it compares directly with a date and time.
        v.dt = QDateTime(q.toDate(), QTime(0, 0));
        break;
    case FieldType::Time:
        v.kind = Val::Time;
        // Times share one fixed day, so comparing the QDateTimes compares the time of day.
        // compareVals() builds times from text on the same day, and the two must agree.
        v.dt = QDateTime(QDate(2000, 1, 1), q.toTime());
        break;
    case FieldType::DateTime:
        v.kind = Val::DateTime;
        v.dt = q.toDateTime();
        break;
    }
    return v;
}

std::optional<double> asDouble(const Val& v)
{
    switch (v.kind) {
    case Val::Num: return v.num.toDouble();
    case Val::Dbl: return v.dbl;
    case Val::Bool: return v.b ? 1.0 : 0.0;
    case Val::Str: {
        bool ok = false;
        const double d = v.str.trimmed().toDouble(&ok);
        return ok ? std::optional<double>(d) : std::nullopt;
    }
    default: return std::nullopt;
    }
}

// A Dbl deliberately gives nullopt, as nulls and temporal values do; a double is handled by
// asDouble() and does not pass as exact.
std::optional<Decimal> asDecimal(const Val& v)
{
    switch (v.kind) {
    case Val::Num: return v.num;
    case Val::Bool: return Decimal(v.b ? 1 : 0);
    case Val::Str: return Decimal::parse(v.str.trimmed());
    default: return std::nullopt;
    }
}

// Text counts as a Boolean only for true, 1, false and 0. This is narrower than the coercion of a
// Boolean field, which also takes T and F.
std::optional<bool> asBool(const Val& v)
{
    switch (v.kind) {
    case Val::Bool: return v.b;
    case Val::Num: return !v.num.isZero();
    case Val::Dbl: return v.dbl != 0;
    case Val::Str: {
        const QString s = v.str.trimmed();
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1"))
            return true;
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || s == QLatin1String("0"))
            return false;
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

bool isTemporal(const Val& v) { return v.kind == Val::Date || v.kind == Val::Time || v.kind == Val::DateTime; }

template <typename T> int cmp3(const T& a, const T& b) { return a < b ? -1 : (b < a ? 1 : 0); }

/// Three-way comparison; nullopt when the two values cannot be compared.
std::optional<int> compareVals(const Val& a, const Val& b, bool ci)
{
    // A null has no order and equals nothing, another null included; "is null" is the way to find
    // it.
    if (a.kind == Val::Null || b.kind == Val::Null)
        return std::nullopt;
    // The order of the tests decides which type wins. Boolean comes first, so a true field equals
    // the text 'true' and any non-zero number.
    if (a.kind == Val::Bool || b.kind == Val::Bool) {
        const auto x = asBool(a);
        const auto y = asBool(b);
        if (!x || !y)
            return std::nullopt;
        return cmp3(int(*x), int(*y));
    }
    // Two texts compare as text even if both look like numbers: '10' sorts before '9'.
    if (a.kind == Val::Str && b.kind == Val::Str) {
        const int c = a.str.compare(b.str, ci ? Qt::CaseInsensitive : Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (isTemporal(a) || isTemporal(b)) {
        auto toDt = [](const Val& v, const Val& other) -> std::optional<QDateTime> {
            if (isTemporal(v))
                return v.dt;
            if (v.kind != Val::Str)
                return std::nullopt;
            try {
                // Text is read in the form of the other side: as a time against a time, otherwise
                // as a full date and time, so its time part still counts against a date. Literals
                // set against a date or time field were converted during parsing and do not come
                // this way.
                const FieldType t = other.kind == Val::Time ? FieldType::Time : FieldType::DateTime;
                const QVariant q = fieldvalue::coerce(t, 0, v.str, QString());
                if (t == FieldType::Time)
                    return QDateTime(QDate(2000, 1, 1), q.toTime());
                return q.toDateTime();
            } catch (const DataSetError&) {
                return std::nullopt;
            }
        };
        const auto x = toDt(a, b);
        const auto y = toDt(b, a);
        if (!x || !y)
            return std::nullopt;
        return cmp3(*x, *y);
    }
    // One inexact side makes the whole comparison inexact. Otherwise numbers go to the decimal
    // comparison below, where 0.1 is exactly 0.1.
    if (a.kind == Val::Dbl || b.kind == Val::Dbl) {
        const auto x = asDouble(a);
        const auto y = asDouble(b);
        if (!x || !y)
            return std::nullopt;
        return cmp3(*x, *y);
    }
    const auto x = asDecimal(a);
    const auto y = asDecimal(b);
    if (!x || !y) {
        // A text that is no number against a number: compare as doubles when possible.
        const auto dx = asDouble(a);
        const auto dy = asDouble(b);
        // Text such as 'abc' fails here as well, so it neither matches nor differs from a number.
        if (!dx || !dy)
            return std::nullopt;
        return cmp3(*dx, *dy);
    }
    return cmp3(*x, *y);
}

// The form of a value that a LIKE pattern is matched against. A date reads yyyy-MM-dd, so like
// '2024-03-%' finds one month.
QString asText(const Val& v)
{
    switch (v.kind) {
    case Val::Str: return v.str;
    case Val::Num: return v.num.toString();
    // Seventeen significant digits identify a double uniquely, but they also show its binary tail:
    // 0.1 reads as 0.10000000000000001 here.
    case Val::Dbl: return QString::number(v.dbl, 'g', 17);
    case Val::Bool: return v.b ? QStringLiteral("True") : QStringLiteral("False");
    case Val::Date: return v.dt.date().toString(QStringLiteral("yyyy-MM-dd"));
    case Val::Time: return v.dt.time().toString(QStringLiteral("hh:mm:ss"));
    case Val::DateTime: return v.dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    default: return QString();
    }
}

} // namespace

// One step of the expression. Operators keep their operands in kids: two for the binary ones, one
// for Not, Neg and the null tests, and for In and NotIn the tested value followed by the list.
// Kids are held as const, so a finished tree can be shared and evaluated repeatedly.
struct FilterExpression::Node {
    enum Op { Literal, Field, Or, And, Not, Eq, Ne, Lt, Gt, Le, Ge, Like, NotLike, IsNull, IsNotNull, In, NotIn,
              Add, Sub, Mul, Div, Neg } op = Literal;
    Val literal;
    int field = -1;
    FieldType fieldType = FieldType::String;
    std::vector<std::shared_ptr<const Node>> kids;

    // Evaluates recursively. Conditions yield a Bool and never a null, while fields, literals and
    // arithmetic may yield a null that the operator above has to deal with.
    Val eval(const ValueSource& src, bool ci) const
    {
        switch (op) {
        case Literal: return literal;
        case Field: return fromVariant(fieldType, src(field));
        // The C++ operators stop early, so the right side is not evaluated, and its fields are not
        // fetched, when the left side decides.
        case Or: return makeBool(truth(*kids[0], src, ci) || truth(*kids[1], src, ci));
        case And: return makeBool(truth(*kids[0], src, ci) && truth(*kids[1], src, ci));
        // An undecided comparison is false, and Not turns it into true. With a null Price, "not
        // (Price > 5)" holds while "Price <= 5" does not.
        case Not: return makeBool(!truth(*kids[0], src, ci));
        case Eq: case Ne: case Lt: case Gt: case Le: case Ge: {
            const auto c = compareVals(kids[0]->eval(src, ci), kids[1]->eval(src, ci), ci);
            // Values that cannot be compared fail every operator, <> included: a row with a null
            // Code does not satisfy Code <> 'A'.
            if (!c)
                return makeBool(false);
            switch (op) {
            case Eq: return makeBool(*c == 0);
            case Ne: return makeBool(*c != 0);
            case Lt: return makeBool(*c < 0);
            case Gt: return makeBool(*c > 0);
            case Le: return makeBool(*c <= 0);
            default: return makeBool(*c >= 0);
            }
        }
        case Like: case NotLike: {
            const Val a = kids[0]->eval(src, ci);
            const Val p = kids[1]->eval(src, ci);
            // A null satisfies neither LIKE nor NOT LIKE, so the negation is applied only after
            // this test.
            if (a.kind == Val::Null || p.kind == Val::Null)
                return makeBool(false);
            const bool m = likeMatch(asText(a), asText(p), ci);
            return makeBool(op == Like ? m : !m);
        }
        case IsNull: return makeBool(kids[0]->eval(src, ci).kind == Val::Null);
        case IsNotNull: return makeBool(kids[0]->eval(src, ci).kind != Val::Null);
        case In: case NotIn: {
            const Val a = kids[0]->eval(src, ci);
            if (a.kind == Val::Null)
                return makeBool(false);
            bool found = false;
            // A list item that is null or not comparable is skipped. With Code 2, "Code not in (1,
            // null)" is therefore true; a null Code was already refused above for both forms.
            for (size_t i = 1; i < kids.size() && !found; ++i) {
                const auto c = compareVals(a, kids[i]->eval(src, ci), ci);
                found = c && *c == 0;
            }
            return makeBool(op == In ? found : !found);
        }
        case Add: case Sub: case Mul: case Div: {
            const Val a = kids[0]->eval(src, ci);
            const Val b = kids[1]->eval(src, ci);
            Val r;
            // Null spreads through arithmetic, and the comparison that uses the result is then
            // false.
            if (a.kind == Val::Null || b.kind == Val::Null)
                return r;
            // Plus joins only when both sides are text: 'A' + 'B' gives AB and '5' + '6' gives 56.
            // With a number on one side, the text has to be numeric.
            if (op == Add && a.kind == Val::Str && b.kind == Val::Str) {
                r.kind = Val::Str;
                r.str = a.str + b.str;
                return r;
            }
            // The exact path is tried first, so 0.1 + 0.2 = 0.3 holds. It is left for doubles when
            // an operand is a double or the decimal operation throws.
            if (a.kind != Val::Dbl && b.kind != Val::Dbl) {
                const auto x = asDecimal(a);
                const auto y = asDecimal(b);
                if (x && y) {
                    try {
                        r.kind = Val::Num;
                        switch (op) {
                        case Add: r.num = *x + *y; break;
                        case Sub: r.num = *x - *y; break;
                        case Mul: r.num = *x * *y; break;
                        default:
                            // Division by zero gives null instead of an error, so one such row
                            // drops out of the filter and the others are still tested.
                            if (y->isZero())
                                return Val();
                            r.num = *x / *y;
                        }
                        return r;
                    } catch (const std::exception&) {
                        // Out of the exact range: fall through to doubles.
                    }
                }
            }
            const auto x = asDouble(a);
            const auto y = asDouble(b);
            // An operand that is not a number, such as a date or the text 'abc', makes the result
            // null.
            if (!x || !y)
                return Val();
            r.kind = Val::Dbl;
            switch (op) {
            case Add: r.dbl = *x + *y; break;
            case Sub: r.dbl = *x - *y; break;
            case Mul: r.dbl = *x * *y; break;
            default:
                if (*y == 0)
                    return Val();
                r.dbl = *x / *y;
            }
            return r;
        }
        // Only numbers can be negated. Text is not converted here, so -'5' is null although '5' *
        // 1 would be a number.
        case Neg: {
            Val a = kids[0]->eval(src, ci);
            if (a.kind == Val::Num)
                a.num = -a.num;
            else if (a.kind == Val::Dbl)
                a.dbl = -a.dbl;
            else
                return Val();
            return a;
        }
        }
        return Val();
    }

    static bool truth(const Node& n, const ValueSource& src, bool ci)
    {
        const Val v = n.eval(src, ci);
        // Only a Boolean that is true counts. A null in a Boolean field is thus the same as false.
        if (v.kind == Val::Bool)
            return v.b;
        return false;
    }
};

namespace {

using NodeP = std::shared_ptr<FilterExpression::Node>;
using Node = FilterExpression::Node;

// pos is the zero-based place in the filter text. It locates errors and also identifies bracketed
// names in m_bracketed.
struct Token {
    enum Kind { End, Ident, Number, String, Symbol } kind = End;
    QString text;
    qsizetype pos = 0;
};

// Recursive descent over the token list. From loosest to tightest the levels are or, and, not,
// comparison, plus and minus, times and divide, unary sign, and primary; each method leaves m_pos
// on the first token it did not use. The resolver is held by reference and has to outlive the
// parser.
class Parser {
public:
    Parser(const QString& text, const FilterExpression::Resolver& resolver) : m_text(text), m_resolver(resolver)
    {
        tokenize();
    }

    NodeP parseAll()
    {
        NodeP n = parseOr();
        // Tokens left over mean the text went on after a complete expression, as in "A = 1 B". The
        // whole must also be a condition, so "Price + 1" alone is refused.
        if (cur().kind != Token::End)
            fail(QStringLiteral("unexpected '%1'").arg(cur().text));
        requireBoolean(n);
        return n;
    }

private:
    [[noreturn]] void fail(const QString& what, qsizetype pos = -1) const
    {
        // Falls back to the current token, which exists only once tokenize() has finished. Calls
        // from inside tokenize() must therefore pass a position.
        if (pos < 0)
            pos = cur().pos;
        // The filter text goes in with the last arg() call, together with the message. Passed
        // earlier, a %2 inside a LIKE pattern would be taken for a placeholder.
        throw DataSetError(DataSetError::Kind::Filter,
                           QStringLiteral("Filter expression error at position %1: %2 in \"%3\"")
                               .arg(pos + 1)
                               .arg(what, m_text));
    }

    void tokenize()
    {
        qsizetype i = 0;
        const qsizetype n = m_text.size();
        while (i < n) {
            const QChar c = m_text[i];
            if (c.isSpace()) {
                ++i;
                continue;
            }
            Token t;
            t.pos = i;
            if (c == QLatin1Char('\'')) {
                QString s;
                ++i;
                bool closed = false;
                while (i < n) {
                    if (m_text[i] == QLatin1Char('\'')) {
                        // A doubled quote stands for one quote inside the text: 'it''s' gives
                        // it's.
                        if (i + 1 < n && m_text[i + 1] == QLatin1Char('\'')) {
                            s += QLatin1Char('\'');
                            i += 2;
                            continue;
                        }
                        closed = true;
                        ++i;
                        break;
                    }
                    s += m_text[i++];
                }
                if (!closed)
                    fail(QStringLiteral("unterminated quoted text"), t.pos);
                t.kind = Token::String;
                t.text = s;
            } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && m_text[i + 1].isDigit())) {
                qsizetype j = i;
                // Takes any run of digits and points, so "1.2.3" becomes one token that
                // parsePrimary() then refuses. A sign is not part of the number, and an exponent
                // as in 1e5 is a malformed number.
                while (j < n && (m_text[j].isDigit() || m_text[j] == QLatin1Char('.')))
                    ++j;
                if (j < n && (m_text[j].isLetter() || m_text[j] == QLatin1Char('_')))
                    fail(QStringLiteral("malformed number"), i);
                t.kind = Token::Number;
                t.text = m_text.mid(i, j - i);
                i = j;
            } else if (c.isLetter() || c == QLatin1Char('_')) {
                qsizetype j = i;
                while (j < n && (m_text[j].isLetterOrNumber() || m_text[j] == QLatin1Char('_')))
                    ++j;
                t.kind = Token::Ident;
                t.text = m_text.mid(i, j - i);
                i = j;
            } else if (c == QLatin1Char('[')) {
                // Brackets allow names with blanks or names equal to a keyword. The name runs to
                // the next closing bracket and cannot contain one.
                const qsizetype close = m_text.indexOf(QLatin1Char(']'), i + 1);
                if (close < 0)
                    fail(QStringLiteral("unterminated field name"), i);
                t.kind = Token::Ident;
                t.text = m_text.mid(i + 1, close - i - 1);
                i = close + 1;
                // Remembers where the bracket was so that isKeyword() treats [And] as a field name
                // and not as the operator.
                m_bracketed.insert(t.pos);
            } else {
                static const char* const kTwo[] = {"<>", "<=", ">=", "!="};
                t.kind = Token::Symbol;
                t.text = QString(c);
                // Two-character operators are tried before the single character stands; otherwise
                // "<=" would split into "<" and "=".
                for (const char* two : kTwo) {
                    if (m_text.mid(i, 2) == QLatin1String(two)) {
                        t.text = QLatin1String(two);
                        break;
                    }
                }
                // Checks the single characters. A lone "!" ends up here and is refused, because it
                // is valid only in "!=".
                if (!QStringLiteral("=<>()+-*/,").contains(c) && t.text.size() == 1)
                    fail(QStringLiteral("unexpected character '%1'").arg(c), i);
                i += t.text.size();
            }
            m_tokens.push_back(t);
        }
        // The closing End token is never consumed, so cur() stays valid, and looking one token
        // past a keyword is valid too.
        Token end;
        end.pos = n;
        end.text = QStringLiteral("end of text");
        m_tokens.push_back(end);
    }

    const Token& cur() const { return m_tokens[m_pos]; }
    bool isKeyword(const Token& t, const char* kw) const
    {
        return t.kind == Token::Ident && !m_bracketed.contains(t.pos)
               && t.text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0;
    }
    bool acceptKeyword(const char* kw)
    {
        if (isKeyword(cur(), kw)) {
            ++m_pos;
            return true;
        }
        return false;
    }
    bool acceptSymbol(const char* s)
    {
        if (cur().kind == Token::Symbol && cur().text == QLatin1String(s)) {
            ++m_pos;
            return true;
        }
        return false;
    }

    static NodeP make(Node::Op op, std::initializer_list<NodeP> kids)
    {
        auto n = std::make_shared<Node>();
        n->op = op;
        for (const auto& k : kids)
            n->kids.push_back(k);
        return n;
    }

    // Decides from the node alone, before any row is seen, whether it is a condition. Arithmetic,
    // the null literal and fields of other types are not.
    static bool isBooleanNode(const NodeP& n)
    {
        switch (n->op) {
        case Node::Or: case Node::And: case Node::Not: case Node::Eq: case Node::Ne: case Node::Lt: case Node::Gt:
        case Node::Le: case Node::Ge: case Node::Like: case Node::NotLike: case Node::IsNull: case Node::IsNotNull:
        case Node::In: case Node::NotIn:
            return true;
        case Node::Field: return n->fieldType == FieldType::Boolean;
        case Node::Literal: return n->literal.kind == Val::Bool;
        default: return false;
        }
    }
    void requireBoolean(const NodeP& n, qsizetype pos = -1) const
    {
        if (!isBooleanNode(n))
            fail(QStringLiteral("a condition is expected"), pos < 0 ? 0 : pos);
    }

    NodeP parseOr()
    {
        qsizetype pos = cur().pos;
        NodeP left = parseAnd();
        // Operands are checked only once an "or" is seen. A lone operand passes unchecked because
        // parentheses come through here as well, and in "(A + B) * 2 > 10" the inner part is
        // rightly no condition.
        while (isKeyword(cur(), "or")) {
            requireBoolean(left, pos);
            ++m_pos;
            pos = cur().pos;
            NodeP right = parseAnd();
            requireBoolean(right, pos);
            left = make(Node::Or, {left, right});
        }
        return left;
    }
    NodeP parseAnd()
    {
        qsizetype pos = cur().pos;
        NodeP left = parseNot();
        while (isKeyword(cur(), "and")) {
            requireBoolean(left, pos);
            ++m_pos;
            pos = cur().pos;
            NodeP right = parseNot();
            requireBoolean(right, pos);
            left = make(Node::And, {left, right});
        }
        return left;
    }
    NodeP parseNot()
    {
        if (acceptKeyword("not")) {
            const qsizetype pos = cur().pos;
            // Takes another "not" or a whole comparison, so "not A = 1" means not (A = 1), and
            // "not" binds tighter than "and".
            NodeP n = parseNot();
            requireBoolean(n, pos);
            return make(Node::Not, {n});
        }
        return parseComparison();
    }

    // Quoted text compared with a date or time field is checked here, so a
    // malformed date is reported when the filter is set, not silently unmatched.
    void checkTemporalLiteral(const NodeP& field, const NodeP& lit, qsizetype pos) const
    {
        // Applies to a field standing directly against a quoted text. Text from other fields or
        // from expressions is left to compareVals() for each row.
        if (field->op != Node::Field || lit->op != Node::Literal || lit->literal.kind != Val::Str)
            return;
        const FieldType t = field->fieldType;
        if (t != FieldType::Date && t != FieldType::Time && t != FieldType::DateTime)
            return;
        try {
            // Converts the literal to the field's own type once, so rows compare parsed values.
            // For a Date field '2024-03-05 10:00' becomes the plain date, and a blank text becomes
            // null, which matches no row.
            const QVariant q = fieldvalue::coerce(t, 0, lit->literal.str, QString());
            auto* l = const_cast<Node*>(lit.get());
            l->literal = fromVariant(t, q);
        } catch (const DataSetError&) {
            fail(QStringLiteral("'%1' is not a valid date or time").arg(lit->literal.str), pos);
        }
    }

    NodeP parseComparison()
    {
        const qsizetype leftPos = cur().pos;
        NodeP left = parseAdditive();
        static const std::pair<const char*, Node::Op> kOps[] = {
            {"=", Node::Eq}, {"<>", Node::Ne}, {"!=", Node::Ne}, {"<", Node::Lt},
            {">", Node::Gt}, {"<=", Node::Le}, {">=", Node::Ge}};
        // Takes at most one comparison operator. In "A = B = C" the second "=" stays unread and
        // parseAll() reports it.
        for (const auto& [sym, op] : kOps) {
            if (acceptSymbol(sym)) {
                const qsizetype pos = cur().pos;
                NodeP right = parseAdditive();
                // Checked in both directions because the literal may stand on either side, as in
                // '2024-01-01' <= OrderDate.
                checkTemporalLiteral(left, right, pos);
                checkTemporalLiteral(right, left, leftPos);
                return make(op, {left, right});
            }
        }
        if (acceptKeyword("is")) {
            const bool negate = acceptKeyword("not");
            if (!acceptKeyword("null"))
                fail(QStringLiteral("'null' expected after 'is'"));
            return make(negate ? Node::IsNotNull : Node::IsNull, {left});
        }
        bool negate = false;
        // Looks one token ahead before taking "not", which after an operand is valid only in "not
        // like" and "not in". In other places it stays unread and is reported as unexpected.
        if (isKeyword(cur(), "not") && (isKeyword(m_tokens[m_pos + 1], "like") || isKeyword(m_tokens[m_pos + 1], "in"))) {
            ++m_pos;
            negate = true;
        }
        if (acceptKeyword("like"))
            return make(negate ? Node::NotLike : Node::Like, {left, parseAdditive()});
        if (acceptKeyword("in")) {
            if (!acceptSymbol("("))
                fail(QStringLiteral("'(' expected after 'in'"));
            auto n = std::make_shared<Node>();
            n->op = negate ? Node::NotIn : Node::In;
            n->kids.push_back(left);
            // The loop runs at least once, so an empty list fails in parsePrimary(). Each item may
            // be an expression, and date texts are checked one by one.
            do {
                const qsizetype pos = cur().pos;
                NodeP item = parseAdditive();
                checkTemporalLiteral(left, item, pos);
                n->kids.push_back(item);
            } while (acceptSymbol(","));
            if (!acceptSymbol(")"))
                fail(QStringLiteral("')' expected"));
            return n;
        }
        return left;
    }

    NodeP parseAdditive()
    {
        NodeP left = parseMultiplicative();
        // Looping instead of recursing groups from the left: 10 - 3 - 2 is (10 - 3) - 2 = 5.
        // parseMultiplicative() does the same for division.
        for (;;) {
            if (acceptSymbol("+"))
                left = make(Node::Add, {left, parseMultiplicative()});
            else if (acceptSymbol("-"))
                left = make(Node::Sub, {left, parseMultiplicative()});
            else
                return left;
        }
    }
    NodeP parseMultiplicative()
    {
        NodeP left = parseUnary();
        for (;;) {
            if (acceptSymbol("*"))
                left = make(Node::Mul, {left, parseUnary()});
            else if (acceptSymbol("/"))
                left = make(Node::Div, {left, parseUnary()});
            else
                return left;
        }
    }
    NodeP parseUnary()
    {
        if (acceptSymbol("-"))
            return make(Node::Neg, {parseUnary()});
        // A leading plus leaves no node, so it neither converts nor checks its operand.
        if (acceptSymbol("+"))
            return parseUnary();
        return parsePrimary();
    }

    NodeP parsePrimary()
    {
        const Token t = cur();
        auto n = std::make_shared<Node>();
        switch (t.kind) {
        case Token::End:
            fail(QStringLiteral("unexpected end of text"));
        case Token::Number: {
            ++m_pos;
            n->op = Node::Literal;
            if (t.text.count(QLatin1Char('.')) > 1)
                fail(QStringLiteral("malformed number '%1'").arg(t.text), t.pos);
            const qsizetype dot = t.text.indexOf(QLatin1Char('.'));
            const qsizetype places = dot < 0 ? 0 : t.text.size() - dot - 1;
            // A number is kept exact if its places fit the scale of Decimal and its text has at
            // most 15 characters. A longer one, or one that Decimal cannot parse, becomes a
            // double, and comparisons with it are then inexact.
            const auto d = places <= Decimal::kScale && t.text.size() <= 15 ? Decimal::parse(t.text) : std::nullopt;
            if (d) {
                n->literal.kind = Val::Num;
                n->literal.num = *d;
            } else {
                n->literal.kind = Val::Dbl;
                n->literal.dbl = t.text.toDouble();
            }
            return n;
        }
        case Token::String:
            ++m_pos;
            n->op = Node::Literal;
            n->literal.kind = Val::Str;
            n->literal.str = t.text;
            return n;
        case Token::Symbol:
            if (acceptSymbol("(")) {
                // Starts again at the loosest level, so parentheses may hold a condition or a
                // plain value; the operator around them checks which one it needs.
                NodeP inner = parseOr();
                if (!acceptSymbol(")"))
                    fail(QStringLiteral("')' expected"));
                return inner;
            }
            fail(QStringLiteral("unexpected '%1'").arg(t.text), t.pos);
        case Token::Ident:
            break;
        }
        if (!m_bracketed.contains(t.pos)) {
            if (isKeyword(t, "true") || isKeyword(t, "false")) {
                ++m_pos;
                n->op = Node::Literal;
                n->literal = makeBool(isKeyword(t, "true"));
                return n;
            }
            // The node keeps its default null literal. "A = null" parses but is never true.
            if (isKeyword(t, "null")) {
                ++m_pos;
                n->op = Node::Literal;
                return n;
            }
            static const char* const kReserved[] = {"and", "or", "not", "like", "is", "in"};
            for (const char* kw : kReserved) {
                // A keyword in the place of a value gets this message instead of being looked up
                // and reported as an unknown field.
                if (isKeyword(t, kw))
                    fail(QStringLiteral("unexpected '%1'").arg(t.text), t.pos);
            }
        }
        // Names are resolved now and the tree keeps the index and type. If the numbering or the
        // types of the fields change, the text has to be parsed again. An empty resolver makes
        // every name unknown.
        const auto ref = m_resolver ? m_resolver(t.text) : std::nullopt;
        if (!ref)
            fail(QStringLiteral("unknown field '%1'").arg(t.text), t.pos);
        ++m_pos;
        n->op = Node::Field;
        n->field = ref->index;
        n->fieldType = ref->type;
        return n;
    }

    QString m_text;
    const FilterExpression::Resolver& m_resolver;
    std::vector<Token> m_tokens;
    QSet<qsizetype> m_bracketed;
    size_t m_pos = 0;
};

} // namespace

FilterExpression::FilterExpression() = default;
FilterExpression::~FilterExpression() = default;
FilterExpression::FilterExpression(const FilterExpression&) = default;
FilterExpression& FilterExpression::operator=(const FilterExpression&) = default;

FilterExpression FilterExpression::parse(const QString& text, const Resolver& resolver)
{
    FilterExpression e;
    // Blank text is no error: the expression stays without a root, and matches() then accepts
    // every row.
    if (text.trimmed().isEmpty())
        return e;
    Parser p(text, resolver);
    e.m_root = p.parseAll();
    return e;
}

bool FilterExpression::isEmpty() const { return !m_root; }

bool FilterExpression::matches(const ValueSource& values, bool caseInsensitive) const
{
    if (!m_root)
        return true;
    return Node::truth(*m_root, values, caseInsensitive);
}

// Matches the whole text, with % for any run of characters, an empty one included, and _ for
// exactly one. There is no escape, so neither can be asked for literally. For "abcb" and "%b", the
// b at index 1 fits but leaves text over, so the % is stretched until the last b ends both.
bool likeMatch(QStringView text, QStringView pattern, bool ci)
{
    // Iterative wildcard match with one back-track point for the last '%'.
    const auto cs = ci ? Qt::CaseInsensitive : Qt::CaseSensitive;
    qsizetype t = 0, p = 0, starP = -1, starT = 0;
    auto same = [cs](QChar a, QChar b) { return cs == Qt::CaseSensitive ? a == b : a.toCaseFolded() == b.toCaseFolded(); };
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == QLatin1Char('%')) {
            starP = p++;
            starT = t;
        } else if (p < pattern.size() && (pattern[p] == QLatin1Char('_') || same(pattern[p], text[t]))) {
            ++p;
            ++t;
        } else if (starP >= 0) {
            // Lets the latest % take one more character and retries the pattern after it. Earlier
            // % signs need no second try, because the latest one can absorb whatever they could
            // have.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // The text is used up, so only % signs, which also match nothing, may remain in the pattern.
    while (p < pattern.size() && pattern[p] == QLatin1Char('%'))
        ++p;
    return p == pattern.size();
}

} // namespace aq
