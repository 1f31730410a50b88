/*
 * Turns report text with bracketed expressions into trees and evaluates them against an
 * ExprContext. TextTemplate::parse cuts the text into literal and expression parts; each
 * expression passes through Lexer and the recursive-descent Parser, which returns an ExprNode tree
 * and lists the aggregate calls beside it. Evaluation walks the tree and asks the context for
 * names, fields and aggregate results, while the aggregates' arguments are evaluated separately
 * through evaluateAggregateArgument. Values travel as QVariant; a null counts as zero for the
 * arithmetic operators, as empty text and as false.
 */
#include "platform/report/Expression.h"

#include "platform/common/Decimal.h"
#include "platform/dataset/FieldValue.h"
#include "platform/report/BigCurrNum.h"
#include "platform/report/ReportError.h"

#include <QDateTime>
#include <QMetaType>

namespace aq::report {

// ---------------------------------------------------------------- values

namespace {

// The id is handed out at run time and cannot be a case label, so typeOf tests for Decimal before
// its switch.
const int kDecimalId = qMetaTypeId<Decimal>();

bool isDecimal(const QVariant& v) { return v.metaType().id() == kDecimalId; }

// A type not listed here counts as String, and so does an invalid variant. Callers for whom null
// matters must test for it themselves.
FieldType typeOf(const QVariant& v)
{
    if (isDecimal(v))
        return FieldType::Decimal;
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
        return FieldType::Integer;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return FieldType::LargeInt;
    case QMetaType::Double:
    case QMetaType::Float:
        return FieldType::Float;
    case QMetaType::Bool:
        return FieldType::Boolean;
    case QMetaType::QDate:
        return FieldType::Date;
    case QMetaType::QTime:
        return FieldType::Time;
    case QMetaType::QDateTime:
        return FieldType::DateTime;
    case QMetaType::QByteArray:
        return FieldType::Blob;
    default:
        return FieldType::String;
    }
}

bool isNumeric(const QVariant& v) { return fieldvalue::isNumeric(typeOf(v)); }

} // namespace

// An empty result means "not a number" and is distinct from zero. The text " 12.5 " gives 12.5 and
// true gives 1, while null and dates give nothing.
std::optional<Decimal> toNumber(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    if (isDecimal(v))
        return v.value<Decimal>();
    switch (typeOf(v)) {
    case FieldType::Integer:
    case FieldType::LargeInt:
        return Decimal(int64_t(v.toLongLong()));
    case FieldType::Float:
        return Decimal::fromDouble(v.toDouble());
    case FieldType::Boolean:
        return Decimal(v.toBool() ? 1 : 0);
    case FieldType::String:
        return Decimal::parse(v.toString().trimmed());
    default:
        return std::nullopt;
    }
}

// Decides conditions for IIF, And, Or and Not. The order matters: null is ruled out first, because
// typeOf would take an invalid variant for text.
bool isTrue(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return false;
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool();
    if (isNumeric(v))
        return !toNumber(v).value_or(Decimal()).isZero();
    if (typeOf(v) == FieldType::String) {
        // Text is false when it is blank, "0", "false" in any case, or 否; other text is true.
        const QString t = v.toString().trimmed();
        return !(t.isEmpty() || t == QLatin1String("0") || t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0
                 || t == QStringLiteral("否"));
    }
    // What is left, such as a date, is true simply because it is not null.
    return true;
}

QString valueText(const QVariant& v, const QString& format)
{
    if (!v.isValid() || v.isNull())
        return QString();
    const FieldType type = typeOf(v);
    if (!format.isEmpty() && type == FieldType::String) {
        // A number or date that arrived as text still takes a number format.
        if (const auto n = Decimal::parse(v.toString().trimmed()))
            return fieldvalue::formatNumber(format, *n);
        // Text that is not a number ignores the format and comes back untrimmed.
        return v.toString();
    }
    // Going through Decimal writes an unformatted double the way a Decimal is written, not in the
    // double's own notation.
    if (format.isEmpty() && type == FieldType::Float)
        return Decimal::fromDouble(v.toDouble()).toString();
    return fieldvalue::format(type, format, v);
}

// ---------------------------------------------------------------- nodes

enum class Op { Or, And, Not, Eq, Ne, Lt, Gt, Le, Ge, Add, Sub, Mul, Div, Neg };

// One node of the parsed tree; kind decides which other fields have a meaning. Unary has one
// argument and Binary two, and evalNode indexes args without checking. Nodes are shared as const
// once built, so evaluation cannot alter them.
struct ExprNode {
    enum class Kind { Literal, Name, Field, Unary, Binary, Call, Aggregate } kind = Kind::Literal;
    QVariant value;           // Literal
    QString dataSet;          // Field
    QString name;             // Name, Field (the field), Call (upper-case function)
    Op op = Op::Add;          // Unary, Binary
    std::vector<std::shared_ptr<const ExprNode>> args;
    int aggregate = -1;       // Aggregate: index into the expression's list
};

namespace {

using NodePtr = std::shared_ptr<const ExprNode>;

// Puts the whole expression into the message, so a fault can be found among many templates. It
// always throws, which is why callers need no return after it.
[[noreturn]] void exprError(const QString& text, const QString& detail)
{
    throw ReportError(ReportError::Kind::Expression, QStringLiteral("表达式 [%1] 有错误：%2").arg(text, detail));
}

// ---------------------------------------------------------------- tokens

struct Token {
    enum class Kind { End, Number, String, Name, Symbol } kind = Kind::End;
    QString text;
    bool quoted = false; // a name in double quotes: never a keyword or function
    int pos = 0;
};

// Letters are judged by Unicode, so Chinese names work without quotes. A name with a space or an
// operator sign must stand in double quotes.
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'#'; }

// Cuts the text into tokens, one per call of next(). It holds a reference to the text, not a copy,
// so the string must outlive the lexer.
class Lexer {
public:
    explicit Lexer(const QString& text) : m_text(text) {}

    Token next()
    {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
        Token t;
        // Positions count from 1, as they are shown to the user.
        t.pos = int(m_pos) + 1;
        // At the end the default token, kind End, is returned, and further calls return it again.
        if (m_pos >= m_text.size())
            return t;
        const QChar c = m_text[m_pos];
        // A dot starts a number only when a digit follows, so .5 is a number while the dot in A.B
        // stays a symbol between two names.
        if (c.isDigit() || (c == u'.' && m_pos + 1 < m_text.size() && m_text[m_pos + 1].isDigit())) {
            const qsizetype start = m_pos;
            // The loop takes digits and dots alike, so 1.2.3 becomes one token; whether it is a
            // valid number is left to Decimal::parse in primary.
            while (m_pos < m_text.size() && (m_text[m_pos].isDigit() || m_text[m_pos] == u'.'))
                ++m_pos;
            t.kind = Token::Kind::Number;
            t.text = m_text.mid(start, m_pos - start);
            return t;
        }
        if (c == u'\'' || c == u'"') {
            ++m_pos;
            QString s;
            for (;;) {
                if (m_pos >= m_text.size())
                    exprError(m_text, QStringLiteral("第 %1 个字符处的引号没有结束").arg(t.pos));
                if (m_text[m_pos] == c) {
                    // A doubled quote stands for one quote inside the text: 'it''s' gives it's.
                    if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == c) {
                        s += c;
                        m_pos += 2;
                        continue;
                    }
                    ++m_pos;
                    break;
                }
                s += m_text[m_pos++];
            }
            // Single quotes make a text value, double quotes a name; both allow the same doubling.
            t.kind = c == u'\'' ? Token::Kind::String : Token::Kind::Name;
            t.quoted = c == u'"';
            t.text = s;
            return t;
        }
        if (isNameChar(c)) {
            const qsizetype start = m_pos;
            while (m_pos < m_text.size() && isNameChar(m_text[m_pos]))
                ++m_pos;
            t.kind = Token::Kind::Name;
            t.text = m_text.mid(start, m_pos - start);
            return t;
        }
        // Two-character operators are tried first, otherwise <= would be read as < followed by =.
        for (const char* two : {"<>", "<=", ">=", "!="}) {
            if (m_text.mid(m_pos, 2) == QLatin1String(two)) {
                m_pos += 2;
                t.kind = Token::Kind::Symbol;
                // Both spellings of "not equal" become <>, so the parser needs to know only one.
                t.text = QLatin1String(two) == QLatin1String("!=") ? QStringLiteral("<>") : QLatin1String(two);
                return t;
            }
        }
        if (QStringLiteral("=<>+-*/(),.[]").contains(c)) {
            ++m_pos;
            t.kind = Token::Kind::Symbol;
            // Brackets inside an expression group like parentheses:
            // [SUM([RMDBDataSet1.Amount])].
            t.text = c == u'[' ? QChar(u'(') : (c == u']' ? QChar(u')') : c);
            return t;
        }
        exprError(m_text, QStringLiteral("第 %1 个字符 '%2' 无法识别").arg(t.pos).arg(c));
    }

private:
    const QString& m_text;
    qsizetype m_pos = 0;
};

// ---------------------------------------------------------------- parser

const QStringList kFunctions = {QStringLiteral("IIF"),    QStringLiteral("FORMATFLOAT"),
                                QStringLiteral("FORMATDATETIME"), QStringLiteral("BIGCURRNUM"),
                                QStringLiteral("ROUND"),  QStringLiteral("ABS"),
                                QStringLiteral("TRIM"),   QStringLiteral("UPPER"),
                                QStringLiteral("LOWER"),  QStringLiteral("LENGTH"),
                                QStringLiteral("COPY"),   QStringLiteral("STR")};

// Expects the name in upper case already; call() converts it before asking.
std::optional<AggregateKind> aggregateKind(const QString& upper)
{
    if (upper == QLatin1String("SUM"))
        return AggregateKind::Sum;
    if (upper == QLatin1String("COUNT"))
        return AggregateKind::Count;
    if (upper == QLatin1String("AVG"))
        return AggregateKind::Avg;
    if (upper == QLatin1String("MIN"))
        return AggregateKind::Min;
    if (upper == QLatin1String("MAX"))
        return AggregateKind::Max;
    return std::nullopt;
}

// Recursive descent with one method per level of precedence, from loosest to tightest: or, and,
// not, comparison, sum, product, sign, primary. Each method starts with m_tok on its first token
// and leaves it on the first token it did not use. Aggregates go into the caller's list, which
// must outlive the parser, as must the text.
class Parser {
public:
    Parser(const QString& text, std::vector<AggregateCall>& aggregates)
        : m_text(text), m_lexer(text), m_aggregates(aggregates)
    {
        // Loads the first token, since the methods look at m_tok before they advance.
        m_tok = m_lexer.next();
    }

    NodePtr parseAll()
    {
        if (m_tok.kind == Token::Kind::End)
            exprError(m_text, QStringLiteral("表达式为空"));
        NodePtr n = orExpr();
        // A complete expression must use up the text. In "1 2" the 2 is left over and is reported
        // here.
        if (m_tok.kind != Token::Kind::End)
            fail(QStringLiteral("多余的 '%1'").arg(m_tok.text));
        return n;
    }

private:
    [[noreturn]] void fail(const QString& detail) const
    {
        exprError(m_text, QStringLiteral("第 %1 个字符处%2").arg(m_tok.pos).arg(detail));
    }
    bool isSymbol(const char* s) const
    {
        return m_tok.kind == Token::Kind::Symbol && m_tok.text == QLatin1String(s);
    }
    bool isKeyword(const char* s) const
    {
        // A quoted name never matches, so a field that is really called "and" can still be reached
        // by quoting it.
        return m_tok.kind == Token::Kind::Name && !m_tok.quoted
            && m_tok.text.compare(QLatin1String(s), Qt::CaseInsensitive) == 0;
    }
    void advance() { m_tok = m_lexer.next(); }
    void expect(const char* s)
    {
        if (!isSymbol(s))
            fail(QStringLiteral("缺少 '%1'").arg(QLatin1String(s)));
        advance();
    }
    static NodePtr binary(Op op, NodePtr a, NodePtr b)
    {
        auto n = std::make_shared<ExprNode>();
        n->kind = ExprNode::Kind::Binary;
        n->op = op;
        n->args = {std::move(a), std::move(b)};
        return n;
    }
    static NodePtr unary(Op op, NodePtr a)
    {
        auto n = std::make_shared<ExprNode>();
        n->kind = ExprNode::Kind::Unary;
        n->op = op;
        n->args = {std::move(a)};
        return n;
    }

    NodePtr orExpr()
    {
        NodePtr n = andExpr();
        while (isKeyword("or")) {
            advance();
            n = binary(Op::Or, n, andExpr());
        }
        return n;
    }
    NodePtr andExpr()
    {
        NodePtr n = notExpr();
        while (isKeyword("and")) {
            advance();
            n = binary(Op::And, n, notExpr());
        }
        return n;
    }
    // Not binds looser than a comparison: "not a = 1" means not (a = 1). The recursion allows "not
    // not a".
    NodePtr notExpr()
    {
        if (isKeyword("not")) {
            advance();
            return unary(Op::Not, notExpr());
        }
        return compare();
    }
    NodePtr compare()
    {
        NodePtr n = sum();
        const std::pair<const char*, Op> ops[] = {{"=", Op::Eq}, {"<>", Op::Ne}, {"<=", Op::Le},
                                                  {">=", Op::Ge}, {"<", Op::Lt},  {">", Op::Gt}};
        for (const auto& [s, op] : ops) {
            if (isSymbol(s)) {
                advance();
                // There is no loop, so comparisons do not chain: in "a = b = c" the second = is
                // left for parseAll to refuse. Parentheses are needed to compare a comparison's
                // result.
                return binary(op, n, sum());
            }
        }
        return n;
    }
    NodePtr sum()
    {
        // The loop groups from the left: 10 - 4 - 3 becomes (10 - 4) - 3 = 3, where recursion on
        // the right side would give 9.
        NodePtr n = product();
        for (;;) {
            if (isSymbol("+")) {
                advance();
                n = binary(Op::Add, n, product());
            } else if (isSymbol("-")) {
                advance();
                n = binary(Op::Sub, n, product());
            } else {
                return n;
            }
        }
    }
    NodePtr product()
    {
        // Groups from the left as sum() does: 12 / 3 / 2 is (12 / 3) / 2 = 2.
        NodePtr n = unaryExpr();
        for (;;) {
            if (isSymbol("*")) {
                advance();
                n = binary(Op::Mul, n, unaryExpr());
            } else if (isSymbol("/")) {
                advance();
                n = binary(Op::Div, n, unaryExpr());
            } else {
                return n;
            }
        }
    }
    NodePtr unaryExpr()
    {
        if (isSymbol("-")) {
            advance();
            return unary(Op::Neg, unaryExpr());
        }
        // A plus sign leaves no node behind, so +A gives the same tree as A and does not turn text
        // into a number.
        if (isSymbol("+")) {
            advance();
            return unaryExpr();
        }
        return primary();
    }
    NodePtr literal(const QVariant& v)
    {
        auto n = std::make_shared<ExprNode>();
        n->kind = ExprNode::Kind::Literal;
        n->value = v;
        advance();
        return n;
    }
    NodePtr primary()
    {
        switch (m_tok.kind) {
        case Token::Kind::End:
            // fail() does not return, so control cannot run into the next case; the same holds for
            // the symbol case below.
            fail(QStringLiteral("表达式不完整"));
        case Token::Kind::Number: {
            const auto d = Decimal::parse(m_tok.text);
            if (!d)
                fail(QStringLiteral("数字 %1 无效").arg(m_tok.text));
            // Numbers become Decimal at once and never pass through a double, so 0.1 stays exact.
            return literal(QVariant::fromValue(*d));
        }
        case Token::Kind::String:
            return literal(m_tok.text);
        case Token::Kind::Symbol:
            if (isSymbol("(")) {
                advance();
                NodePtr n = orExpr();
                expect(")");
                return n;
            }
            fail(QStringLiteral("不应出现 '%1'").arg(m_tok.text));
        case Token::Kind::Name:
            break;
        }
        if (isKeyword("true"))
            return literal(true);
        if (isKeyword("false"))
            return literal(false);
        if (isKeyword("null"))
            return literal(QVariant());
        // Copied because advance() overwrites m_tok, and the next token decides whether this is a
        // function, a field or a plain name.
        const Token name = m_tok;
        advance();
        if (!name.quoted && isSymbol("("))
            return call(name);
        auto n = std::make_shared<ExprNode>();
        if (isSymbol(".")) {
            advance();
            if (m_tok.kind != Token::Kind::Name)
                fail(QStringLiteral("缺少字段名"));
            n->kind = ExprNode::Kind::Field;
            n->dataSet = name.text;
            n->name = m_tok.text;
            advance();
            return n;
        }
        n->kind = ExprNode::Kind::Name;
        n->name = name.text;
        return n;
    }
    // Handles aggregates and ordinary functions, with m_tok on the opening parenthesis. Aggregates
    // are tested first because they are recorded in a list and get their value from the context,
    // not from evalCall.
    NodePtr call(const Token& name)
    {
        const QString upper = name.text.toUpper();
        advance(); // "("
        if (const auto agg = aggregateKind(upper)) {
            // The flag stays set through the whole argument, so a nested aggregate is found at any
            // depth: SUM(ABS(SUM(x))) is refused as well.
            if (m_inAggregate)
                fail(QStringLiteral("汇总函数不能嵌套"));
            AggregateCall c;
            c.kind = *agg;
            if (!isSymbol(")")) {
                m_inAggregate = true;
                c.argument = orExpr();
                m_inAggregate = false;
                if (isSymbol(",")) {
                    advance();
                    if (m_tok.kind != Token::Kind::Name && m_tok.kind != Token::Kind::String)
                        fail(QStringLiteral("缺少数据栏名"));
                    // The optional second argument is a band name, taken as plain text and not
                    // evaluated; it may be written as a name or in single quotes.
                    c.band = m_tok.text;
                    advance();
                }
            }
            expect(")");
            // Only COUNT may stand without an argument. Its argument pointer then stays null,
            // which later code has to check.
            if (!c.argument && c.kind != AggregateKind::Count)
                fail(QStringLiteral("%1 需要一个参数").arg(upper));
            auto n = std::make_shared<ExprNode>();
            n->kind = ExprNode::Kind::Aggregate;
            // The index is read before the push, so it is the position the call is about to take.
            // Reordering the list afterwards would break the nodes that refer to it.
            n->aggregate = int(m_aggregates.size());
            m_aggregates.push_back(c);
            return n;
        }
        // Unknown functions are refused while parsing, so a misspelt name is reported even if its
        // branch would never be evaluated.
        if (!kFunctions.contains(upper))
            exprError(m_text, QStringLiteral("未知的函数 %1").arg(name.text));
        auto n = std::make_shared<ExprNode>();
        n->kind = ExprNode::Kind::Call;
        n->name = upper;
        if (!isSymbol(")")) {
            n->args.push_back(orExpr());
            while (isSymbol(",")) {
                advance();
                n->args.push_back(orExpr());
            }
        }
        expect(")");
        // evalCall reads arguments by index without checking, so this table is what guarantees
        // they exist. A new function needs an entry here as well as in kFunctions and evalCall.
        const std::pair<const char*, int> arity[] = {{"IIF", 3},   {"FORMATFLOAT", 2}, {"FORMATDATETIME", 2},
                                                     {"BIGCURRNUM", 1}, {"ROUND", 2}, {"ABS", 1},
                                                     {"TRIM", 1},  {"UPPER", 1},       {"LOWER", 1},
                                                     {"LENGTH", 1}, {"COPY", 3},       {"STR", 1}};
        for (const auto& [f, count] : arity)
            if (upper == QLatin1String(f) && int(n->args.size()) != count)
                exprError(m_text, QStringLiteral("%1 需要 %2 个参数").arg(upper).arg(count));
        return n;
    }

    const QString& m_text;
    Lexer m_lexer;
    Token m_tok;
    std::vector<AggregateCall>& m_aggregates;
    bool m_inAggregate = false;
};

// ---------------------------------------------------------------- evaluation

int compareImpl(const QVariant& a, const QVariant& b)
{
    // Two nulls are equal, and a null comes before a value that is not null.
    const bool an = !a.isValid() || a.isNull();
    const bool bn = !b.isValid() || b.isNull();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    // One numeric side is enough to try numbers: the text '10' against 9 compares as 10 > 9. If
    // the other side is no number, the comparison falls through to text.
    if (isNumeric(a) || isNumeric(b)) {
        const auto x = toNumber(a);
        const auto y = toNumber(b);
        if (x && y)
            return *x < *y ? -1 : (*x > *y ? 1 : 0);
    }
    const FieldType ta = typeOf(a);
    if (ta == typeOf(b) && (ta == FieldType::Date || ta == FieldType::DateTime || ta == FieldType::Time))
        return fieldvalue::compare(ta, a, b);
    // The rest compares as text, case-sensitively. Two texts stay texts, so '10' comes before '9',
    // and a date against a date with time is also compared this way.
    return QString::compare(valueText(a), valueText(b));
}

// For operators that need a value: null and text that is no number count as 0.
Decimal number(const QVariant& v)
{
    return toNumber(v).value_or(Decimal());
}

QVariant decimalVariant(const Decimal& d) { return QVariant::fromValue(d); }

QVariant evalNode(const ExprNode& n, ExprContext& ctx, const Expression& expr);

QVariant evalCall(const ExprNode& n, ExprContext& ctx, const Expression& expr)
{
    // Arguments are evaluated only when arg() is called. IIF relies on this: the branch not chosen
    // is not evaluated and cannot raise an error.
    auto arg = [&](size_t i) { return evalNode(*n.args[i], ctx, expr); };
    const QString& f = n.name;
    if (f == QLatin1String("IIF"))
        return isTrue(arg(0)) ? arg(1) : arg(2);
    if (f == QLatin1String("FORMATFLOAT")) {
        const auto v = toNumber(arg(1));
        // A value that is no number gives empty text, not a formatted zero.
        return v ? fieldvalue::formatNumber(valueText(arg(0)), *v) : QString();
    }
    if (f == QLatin1String("FORMATDATETIME")) {
        const QVariant d = arg(1);
        return valueText(d, valueText(arg(0)));
    }
    if (f == QLatin1String("BIGCURRNUM")) {
        const auto v = toNumber(arg(0));
        return v ? BigCurrNum(*v) : QString();
    }
    if (f == QLatin1String("ROUND")) {
        const auto v = toNumber(arg(0));
        // Null stays null here, unlike in the operators, so a missing value does not turn into a
        // printed 0.
        if (!v)
            return QVariant();
        const int places = int(number(arg(1)).toInt64());
        // The places are held between 0 and the scale of Decimal, so a negative count rounds to a
        // whole number.
        return decimalVariant(v->rounded(std::clamp(places, 0, Decimal::kScale)));
    }
    if (f == QLatin1String("ABS")) {
        const auto v = toNumber(arg(0));
        return v ? decimalVariant(v->abs()) : QVariant();
    }
    if (f == QLatin1String("TRIM"))
        return valueText(arg(0)).trimmed();
    if (f == QLatin1String("UPPER"))
        return valueText(arg(0)).toUpper();
    if (f == QLatin1String("LOWER"))
        return valueText(arg(0)).toLower();
    if (f == QLatin1String("LENGTH"))
        return decimalVariant(Decimal(int(valueText(arg(0)).size())));
    if (f == QLatin1String("COPY")) {
        const QString s = valueText(arg(0));
        // Positions count from 1: COPY('ABCDE', 2, 3) gives BCD. A start below 1 is raised to 1, a
        // negative count to 0, and a count past the end yields what is there.
        const qsizetype from = std::max<qsizetype>(1, number(arg(1)).toInt64());
        const qsizetype count = std::max<qsizetype>(0, number(arg(2)).toInt64());
        return s.mid(from - 1, count);
    }
    if (f == QLatin1String("STR"))
        return valueText(arg(0));
    return QVariant();
}

QVariant evalNode(const ExprNode& n, ExprContext& ctx, const Expression& expr)
{
    switch (n.kind) {
    case ExprNode::Kind::Literal:
        return n.value;
    case ExprNode::Kind::Name: {
        QVariant v;
        // The lookup's result is not tested; v stays null unless the context fills it in.
        ctx.nameValue(n.name, v);
        return v;
    }
    case ExprNode::Kind::Field: {
        QVariant v;
        ctx.fieldValue(n.dataSet, n.name, v);
        return v;
    }
    case ExprNode::Kind::Aggregate:
        // The node's index finds the call in the list, and the call's slot finds the result in the
        // context. The parser does not set slot, so it has to be assigned before evaluation.
        return ctx.aggregate(expr.aggregates().at(size_t(n.aggregate)).slot);
    case ExprNode::Kind::Call:
        return evalCall(n, ctx, expr);
    case ExprNode::Kind::Unary: {
        const QVariant a = evalNode(*n.args[0], ctx, expr);
        if (n.op == Op::Not)
            return !isTrue(a);
        // The sign always gives a number: minus null is 0, and minus the text '5' is -5.
        return decimalVariant(-number(a));
    }
    case ExprNode::Kind::Binary:
        break;
    }
    // The right side is evaluated only when the left has not settled the result. And and Or must
    // therefore be handled before both sides are evaluated below.
    if (n.op == Op::And)
        return isTrue(evalNode(*n.args[0], ctx, expr)) && isTrue(evalNode(*n.args[1], ctx, expr));
    if (n.op == Op::Or)
        return isTrue(evalNode(*n.args[0], ctx, expr)) || isTrue(evalNode(*n.args[1], ctx, expr));
    const QVariant a = evalNode(*n.args[0], ctx, expr);
    const QVariant b = evalNode(*n.args[1], ctx, expr);
    switch (n.op) {
    case Op::Eq: return compareImpl(a, b) == 0;
    case Op::Ne: return compareImpl(a, b) != 0;
    case Op::Lt: return compareImpl(a, b) < 0;
    case Op::Gt: return compareImpl(a, b) > 0;
    case Op::Le: return compareImpl(a, b) <= 0;
    case Op::Ge: return compareImpl(a, b) >= 0;
    case Op::Add: {
        // Plus joins text as soon as one side is a non-null value that is not numeric: '1' + 2
        // gives 12 as text, and a date plus 1 is joined too. Null does not force joining, so null
        // + 5 is 5 and null + 'a' is a.
        const bool aText = typeOf(a) == FieldType::String && a.isValid() && !a.isNull();
        const bool bText = typeOf(b) == FieldType::String && b.isValid() && !b.isNull();
        if (aText || bText || (!isNumeric(a) && a.isValid() && !a.isNull())
            || (!isNumeric(b) && b.isValid() && !b.isNull()))
            return valueText(a) + valueText(b);
        return decimalVariant(number(a) + number(b));
    }
    case Op::Sub: return decimalVariant(number(a) - number(b));
    case Op::Mul: return decimalVariant(number(a) * number(b));
    case Op::Div: {
        const Decimal d = number(b);
        // Division by zero, or by a null or a text that is no number, gives null, which prints as
        // empty text instead of stopping the report.
        if (d.isZero())
            return QVariant();
        return decimalVariant(number(a) / d);
    }
    default:
        return QVariant();
    }
}

// Finds a plain name anywhere in the tree, ignoring case. The field part of A.B and text in quotes
// do not count.
bool nodeMentions(const ExprNode& n, const QString& name, const Expression& expr)
{
    if (n.kind == ExprNode::Kind::Name && n.name.compare(name, Qt::CaseInsensitive) == 0)
        return true;
    // An aggregate keeps its argument in the list and not in args, so the loop below would miss
    // it.
    if (n.kind == ExprNode::Kind::Aggregate) {
        const auto& a = expr.aggregates().at(size_t(n.aggregate));
        return a.argument && nodeMentions(*a.argument, name, expr);
    }
    for (const auto& c : n.args)
        if (nodeMentions(*c, name, expr))
            return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------- Expression

Expression Expression::parse(const QString& text)
{
    Expression e;
    e.m_text = text.trimmed();
    // The parser refers to e's own text and list, so the text must be trimmed and stored first.
    // Reported positions count within the trimmed text.
    Parser p(e.m_text, *e.m_aggregates);
    e.m_root = p.parseAll();
    return e;
}

QVariant Expression::evaluate(ExprContext& context) const
{
    // A default-constructed Expression has no tree and evaluates to null.
    if (!m_root)
        return QVariant();
    try {
        return evalNode(*m_root, context, *this);
    } catch (const std::exception& e) {
        // Overflow of the money type and the like: the template's fault, named.
        if (dynamic_cast<const ReportError*>(&e))
            throw;
        // Other exceptions are rewrapped so that the message names the expression; a ReportError
        // passes through unchanged.
        exprError(m_text, QString::fromUtf8(e.what()));
    }
}

// Evaluates what is inside an aggregate for the context's current data, without adding anything
// up. The index is a position in aggregates(); one out of range throws from at() before the try
// block.
QVariant Expression::evaluateAggregateArgument(int index, ExprContext& context) const
{
    const AggregateCall& a = m_aggregates->at(size_t(index));
    // COUNT() has no argument, and null is returned for it, so the caller must tell this apart
    // from an argument that is null.
    if (!a.argument)
        return QVariant();
    try {
        return evalNode(*a.argument, context, *this);
    } catch (const std::exception& e) {
        if (dynamic_cast<const ReportError*>(&e))
            throw;
        exprError(m_text, QString::fromUtf8(e.what()));
    }
}

// True for a bare name or a data set field. Parentheses and a leading plus leave no node, so (A.B)
// counts as well. For a bare name dataSet is set to empty text, and either pointer may be null.
bool Expression::isSingleName(QString* dataSet, QString* name) const
{
    if (!m_root || (m_root->kind != ExprNode::Kind::Name && m_root->kind != ExprNode::Kind::Field))
        return false;
    if (dataSet)
        *dataSet = m_root->dataSet;
    if (name)
        *name = m_root->name;
    return true;
}

bool Expression::mentions(const QString& name) const
{
    return m_root && nodeMentions(*m_root, name, *this);
}

// ---------------------------------------------------------------- TextTemplate

TextTemplate TextTemplate::parse(const QString& text)
{
    // Splits the text into parts in their order. "Total [A.B] paid" gives the literal "Total ",
    // the expression A.B and the literal " paid".
    TextTemplate t;
    QString literal;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c != u'[') {
            literal += c;
            ++i;
            continue;
        }
        // A doubled bracket outside an expression stands for a literal [. A closing bracket
        // outside an expression is ordinary text and needs no doubling.
        if (i + 1 < text.size() && text[i + 1] == u'[') {
            literal += u'[';
            i += 2;
            continue;
        }
        // Find the matching "]", skipping quoted texts and nested brackets.
        qsizetype j = i + 1;
        // In [SUM([D.A])] the depth goes 1, 2, 1, 0, so the expression ends at the last bracket.
        int depth = 1;
        QChar quote;
        for (; j < text.size(); ++j) {
            const QChar d = text[j];
            // Inside quotes only the same quote character matters, so [IIF(a, ']', 'b')] ends at
            // the right place. A doubled quote closes and reopens at once, which has the same
            // effect.
            if (!quote.isNull()) {
                if (d == quote)
                    quote = QChar();
                continue;
            }
            if (d == u'\'' || d == u'"')
                quote = d;
            else if (d == u'[')
                ++depth;
            else if (d == u']' && --depth == 0)
                break;
        }
        // A quote left open inside the brackets ends up here too, because it hides the closing
        // bracket.
        if (j >= text.size())
            throw ReportError(ReportError::Kind::Expression,
                              QStringLiteral("文本 \"%1\" 中的 '[' 没有对应的 ']'").arg(text));
        // The collected text is stored before the expression to keep the order, and empty literals
        // are left out.
        if (!literal.isEmpty()) {
            t.parts.append({literal, Expression()});
            literal.clear();
        }
        // Cuts out what lies between the brackets: for [A+B] at i = 0, j is 4 and mid(1, 3) gives
        // A+B. Empty brackets fail in Expression::parse.
        t.parts.append({QString(), Expression::parse(text.mid(i + 1, j - i - 1))});
        i = j + 1;
    }
    if (!literal.isEmpty())
        t.parts.append({literal, Expression()});
    return t;
}

// Literal parts hold a null expression. Empty text has no parts and counts as constant.
bool TextTemplate::isConstant() const
{
    for (const Part& p : parts)
        if (!p.expr.isNull())
            return false;
    return true;
}

bool TextTemplate::mentions(const QString& name) const
{
    for (const Part& p : parts)
        if (!p.expr.isNull() && p.expr.mentions(name))
            return true;
    return false;
}

// Gives other code the same ordering the comparison operators use, nulls first.
int compareValues(const QVariant& a, const QVariant& b) { return compareImpl(a, b); }

} // namespace aq::report
