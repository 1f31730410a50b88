/*
 * Turns chained declarations into a checked, process-wide registry of named SQL statements.
 * Catalogue::instance() runs the define functions once; each builds Def objects that gather a
 * Statement and pass it to Catalogue::add() when they are destroyed. add() refuses a malformed
 * entry by throwing, so a stored statement has passed its checks, and callers then look it up by
 * name through find(). The placeholder and table scanners work on the SQL text alone and serve
 * both these checks and callers. Company separation is a separate pass, checkCompanyRules(),
 * because it needs a callback that knows the tables' company columns.
 */
#include "platform/catalog/StatementCatalog.h"

#include <QRegularExpression>
#include <cstdio>
#include <exception>
#include <stdexcept>

namespace aq::statements {

namespace {

// Throws std::logic_error naming the statement. Being [[noreturn]], it lets callers go on without
// a return, as params() does before it reads the iterator.
[[noreturn]] void refuse(const Statement& s, const QString& why) {
    throw std::logic_error(QStringLiteral("statement %1: %2").arg(s.name, why).toStdString());
}

// Blank parts vanish and the rest are trimmed, so "A; B;;" gives A and B, and blank text gives an
// empty list. For writable columns an empty list means no restriction, see TableWrite::writes().
QStringList splitList(const char* text) {
    QStringList out;
    for (const QString& part : QString::fromUtf8(text).split(u';', Qt::SkipEmptyParts))
        if (!part.trimmed().isEmpty())
            out << part.trimmed();
    return out;
}

// Accepts one bare name only: empty text, a leading digit, a dot, a space or a quote fails, so
// "r.RecNo" is refused while "RecNo" passes.
bool isIdentifier(const QString& s) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(s).hasMatch();
}

} // namespace

namespace {

// Calls `found(position, length, name)` for each `:name` placeholder outside
// quoted texts, comments and `::` casts.
void scanPlaceholders(const QString& sql, const std::function<void(qsizetype, qsizetype, const QString&)>& found) {
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        // A quoted text is skipped whole, so a colon in it, as in '12:30', is not taken for a
        // placeholder. Double quotes are treated the same way.
        if (c == u'\'' || c == u'"') {
            const QChar quote = c;
            for (++i; i < n; ++i) {
                if (sql[i] == quote) {
                    // A doubled quote is an escaped one and stays inside the text: in 'it''s :x'
                    // the scan goes on to the last quote and reports nothing.
                    if (i + 1 < n && sql[i + 1] == quote)
                        ++i;
                    else
                        break;
                }
            }
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            // Stops on the newline itself; the loop's own increment steps over it.
            while (i < n && sql[i] != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            // Leaves i on the closing slash for the loop to step over. An unterminated comment
            // swallows the rest of the SQL.
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 1;
        } else if (c == u':') {
            // Steps over both colons of a cast, so in x::int the type name is read as ordinary
            // text.
            if (i + 1 < n && sql[i + 1] == u':') {
                ++i;
                continue;
            }
            // Reached for a third colon in a row, since the pair before it was consumed above;
            // ":::x" therefore yields no placeholder.
            if (i > 0 && sql[i - 1] == u':')
                continue;
            qsizetype j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == u'_'))
                ++j;
            // A colon with no name character after it is left alone.
            if (j > i + 1) {
                // The reported length counts the colon but the name does not: in "a = :id" the
                // call is position 4, length 3, name "id".
                found(i, j - i, sql.mid(i + 1, j - i - 1));
                // Puts i on the name's last character, so that the loop continues with the first
                // one after it.
                i = j - 1;
            }
        }
    }
}

} // namespace

// Names come in order of first use, one entry per spelling: a statement using :mode three times
// lists it once, but :Mode and :mode would be two entries. add() matches both to one declaration,
// as Statement::param() ignores case.
QStringList placeholderNames(const QString& sql) {
    QStringList names;
    scanPlaceholders(sql, [&names](qsizetype, qsizetype, const QString& name) {
        if (!names.contains(name))
            names << name;
    });
    return names;
}

// The callback runs once per occurrence, from left to right, repeats included, so a caller that
// binds by position can collect its values there. Quoted texts and comments are copied unchanged,
// and the inserted text is not scanned again.
QString replacePlaceholders(const QString& sql, const std::function<QString(const QString& name)>& replacement) {
    QString out;
    qsizetype done = 0;
    scanPlaceholders(sql, [&](qsizetype at, qsizetype length, const QString& name) {
        out += QStringView(sql).mid(done, at - done);
        out += replacement(name);
        // Moves past the colon and the name; the text up to the next placeholder is copied from
        // here.
        done = at + length;
    });
    out += QStringView(sql).mid(done);
    return out;
}

// Takes the name directly after FROM, JOIN, UPDATE or INTO, also within subqueries, and keeps the
// first spelling of each. "FROM PR_Appendixs A JOIN PR_Projects P" gives the two tables without
// their aliases.
QStringList tablesNamed(const QString& sql) {
    static const QRegularExpression re(QStringLiteral("\\b(?:from|join|update|into)\\s+([A-Za-z_][A-Za-z0-9_]*)"),
                                       QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    auto it = re.globalMatch(sql);
    while (it.hasNext()) {
        const QString t = it.next().captured(1);
        if (!out.contains(t, Qt::CaseInsensitive))
            out << t;
    }
    return out;
}

// Tables that add() refuses as the target of a writes(). The comparison ignores case.
bool isServerOwnedTable(const QString& table) {
    static const QStringList owned{QStringLiteral("SY_Online"), QStringLiteral("SY_LoginFails"),
                                   QStringLiteral("schema_version")};
    return owned.contains(table, Qt::CaseInsensitive);
}

// The column test comes first because it holds whatever the table is; otherwise the table decides
// for all its columns.
bool isServerOwned(const QString& table, const QString& column) {
    if (column.compare(QStringLiteral("suPassword"), Qt::CaseInsensitive) == 0)
        return true; // under any table or alias it stands for a password hash
    return isServerOwnedTable(table);
}

// The server-owned test must precede the list test: an empty list opens every other column, and
// would open the password column too.
bool TableWrite::writes(const QString& column) const {
    if (isServerOwned(table, column))
        return false;
    return columns.isEmpty() || columns.contains(column, Qt::CaseInsensitive);
}

// Returns null when the name is not declared. The pointer refers into params, so it holds only
// while that list is unchanged.
const Param* Statement::param(const QString& name) const {
    for (const Param& p : params)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

// The first entry for the table wins, so a second writes() for the same table would not be found
// here. Null means that the statement does not write the table.
const TableWrite* Statement::write(const QString& table) const {
    for (const TableWrite& w : writes)
        if (w.table.compare(table, Qt::CaseInsensitive) == 0)
            return &w;
    return nullptr;
}

// A statement passes if it declares a company scope or an exemption, binds a company parameter, or
// names no table for which the callback returns a column. RE_Cycle, for one, has none of the first
// three and passes only if the callback returns an empty name for its table.
void Catalogue::checkCompanyRules(const std::function<QString(const QString&)>& companyColumnOf) const {
    QStringList offenders;
    for (const auto& s : m_statements) {
        if (!s->companyScope.isEmpty() || !s->companyFree.isEmpty())
            continue;
        // The declared type is enough proof, since add() has already refused parameters that the
        // SQL does not use.
        bool binds = false;
        for (const Param& p : s->params)
            binds |= p.type == ParamType::Company;
        if (binds)
            continue;
        for (const QString& t : tablesNamed(s->sql)) {
            const QString column = companyColumnOf(t);
            if (!column.isEmpty()) {
                // One table per statement is reported, but the loop goes on over all statements so
                // that a single exception lists every offender.
                offenders << QStringLiteral("%1 (%2.%3)").arg(s->name, t, column);
                break;
            }
        }
    }
    if (!offenders.isEmpty())
        throw std::logic_error(QStringLiteral("statements over a table with a company column that neither bind the "
                                              "session's company, nor declare companyScope(), nor companyFree(\"why\"): ")
                                   .append(offenders.join(QStringLiteral(", ")))
                                   .toStdString());
}

// The static's initialisation runs once, even with concurrent first calls. If a definition throws,
// the exception reaches the caller and the next call starts over. The catalogue is not deleted, so
// statement pointers handed out stay valid. A define function must use the reference it gets,
// because calling instance() from within it would re-enter the initialisation.
Catalogue& Catalogue::instance() {
    static Catalogue* catalogue = [] {
        auto* c = new Catalogue;
        defineCore(*c);
        definePrinting(*c);
        defineCustomers(*c);
        defineCustBatch(*c);
        defineAdmin(*c);
        defineAdmin2(*c);
        defineProjects(*c);
        defineCustOrders(*c);
        defineMeterOrders(*c);
        defineTariffs(*c);
        defineReading(*c);
        defineReadingBase(*c);
        defineHandheld(*c);
        defineReadingPeriphery(*c);
        defineBank(*c);
        defineBankRuns(*c);
        defineMonthEnd(*c);
        defineCustEnquiry(*c);
        defineMasterMeters(*c);
        defineLateFees(*c);
        defineCounter(*c);
        defineFollowUps(*c);
        defineStock(*c);
        defineProjectsII(*c);
        defineBillMng(*c);
        defineAdjustments(*c);
        defineSanitation(*c);
        defineAdvance(*c);
        defineBankRequests(*c);
        return c;
    }();
    return *catalogue;
}

// Names match exactly, including case; an unknown one gives null.
const Statement* Catalogue::find(const QString& name) const { return m_byName.value(name, nullptr); }

// Lists the statements in the order they were added. The pointers are borrowed, the catalogue
// keeps ownership.
QList<const Statement*> Catalogue::all() const {
    QList<const Statement*> out;
    out.reserve(qsizetype(m_statements.size()));
    for (const auto& s : m_statements)
        out << s.get();
    return out;
}

void Catalogue::add(Statement s) {
    if (s.name.isEmpty() || s.sql.trimmed().isEmpty())
        refuse(s, QStringLiteral("needs a name and SQL"));
    if (m_byName.contains(s.name))
        refuse(s, QStringLiteral("is defined twice"));
    // Matches anywhere in a select, subqueries included. Commands are not tested.
    static const QRegularExpression orderBy(QStringLiteral("\\border\\s+by\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (s.kind == Kind::Select && orderBy.match(s.sql).hasMatch())
        refuse(s, QStringLiteral("declares its order with order(), not in the SQL"));
    static const QRegularExpression password(QStringLiteral("\\bsuPassword\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (password.match(s.sql).hasMatch())
        refuse(s, QStringLiteral("names a column the server owns"));
    // Declarations and SQL must agree in both directions: a placeholder without a declaration is
    // refused, and so is a declaration without a placeholder.
    const QStringList used = placeholderNames(s.sql);
    for (const QString& name : used)
        if (!s.param(name))
            refuse(s, QStringLiteral("parameter :%1 is not declared").arg(name));
    for (const Param& p : s.params)
        if (!used.contains(p.name, Qt::CaseInsensitive))
            refuse(s, QStringLiteral("declares :%1 but does not use it").arg(p.name));
    // Each part is a bare field name, optionally followed by ASC or DESC: "BookPage;CustID" and
    // "RecNo DESC" pass, "r.RecNo" or an expression does not.
    for (const QString& f : s.order.split(u';', Qt::SkipEmptyParts)) {
        const QStringList words = f.trimmed().split(u' ', Qt::SkipEmptyParts);
        if (words.isEmpty() || words.size() > 2 || !isIdentifier(words[0]) ||
            (words.size() == 2 && words[1].compare(QStringLiteral("DESC"), Qt::CaseInsensitive) != 0 &&
             words[1].compare(QStringLiteral("ASC"), Qt::CaseInsensitive) != 0))
            refuse(s, QStringLiteral("order \"%1\" is not a field list").arg(s.order));
    }
    // Also catches the "?" that companyFree() stores for a blank reason, as it is shorter than
    // four characters.
    if (!s.companyFree.isEmpty() && s.companyFree.trimmed().size() < 4)
        refuse(s, QStringLiteral("companyFree() needs its reason"));
    if (s.kind == Kind::Select && !s.companyScope.isEmpty() && !isIdentifier(s.companyScope))
        refuse(s, QStringLiteral("a select's companyScope() names a result column"));
    // AND binds tighter than OR: with "WHERE a = 1 OR b = 2", an appended "AND scope" would limit
    // only the second half. The word is looked for in the whole text, so an OR in a subquery is
    // refused as well.
    static const QRegularExpression where(QStringLiteral("\\bwhere\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression orWord(QStringLiteral("\\bor\\b"), QRegularExpression::CaseInsensitiveOption);
    if (s.kind == Kind::Command && !s.companyScope.isEmpty() &&
        (!where.match(s.sql).hasMatch() || orWord.match(s.sql).hasMatch()))
        refuse(s, QStringLiteral("a command with companyScope() needs a WHERE without OR (the scope is added with AND)"));
    if (s.kind == Kind::Command && !s.writes.isEmpty())
        refuse(s, QStringLiteral("a command writes through its SQL, not through applied rows"));
    for (const TableWrite& w : s.writes) {
        if (!isIdentifier(w.table) || isServerOwnedTable(w.table))
            refuse(s, QStringLiteral("cannot write table %1").arg(w.table));
        // Keys are tested together with the writable columns, so neither can name a server-owned
        // column.
        for (const QString& c : w.columns + w.keys)
            if (!isIdentifier(c) || isServerOwned(w.table, c))
                refuse(s, QStringLiteral("cannot write column %1.%2").arg(w.table, c));
        // A column the server fills must not be writable by the client too. IsSubmit in the
        // project step records passes because their column lists leave it out; an empty list is
        // refused, since it would make the column writable.
        for (const auto& [c, literal] : w.insertValues)
            if (!isIdentifier(c) || w.writes(c) || w.columns.isEmpty())
                refuse(s, QStringLiteral("column %1.%2 is set by the server on insert: list the writable columns "
                                         "without it").arg(w.table, c));
        // The four owner names belong together: once the column is set, the table, key and company
        // must be bare names as well.
        for (const QString& c : {w.ownerColumn, w.ownerTable, w.ownerKey, w.ownerCompany})
            if (!w.ownerColumn.isEmpty() && !isIdentifier(c))
                refuse(s, QStringLiteral("owner of %1 is not a column of a table").arg(w.table));
        for (const TableWrite::DeleteGuard& g : w.deleteGuards)
            if (!isIdentifier(g.table) || !g.countSql.trimmed().startsWith(QStringLiteral("SELECT"), Qt::CaseInsensitive))
                refuse(s, QStringLiteral("a delete guard of %1 must count with a select").arg(w.table));
    }
    // Copied before the move below, which leaves s.name unusable as the key.
    const QString name = s.name;
    // Each statement has its own heap allocation, so the pointers in m_byName survive the growth
    // of m_statements.
    m_statements.push_back(std::make_unique<Statement>(std::move(s)));
    m_byName.insert(name, m_statements.back().get());
}

// Nothing is registered yet. The setters fill m_statement, and the destructor hands it over once
// the declaration is complete.
Def::Def(Catalogue& catalogue, const char* name, Kind kind, const char* sql) : m_catalogue(catalogue) {
    m_statement.name = QString::fromUtf8(name);
    m_statement.kind = kind;
    m_statement.sql = QString::fromUtf8(sql);
}

// A chained temporary registers at the end of its full expression, a named Def at the end of its
// block. Destructors are noexcept by default, so without noexcept(false) a refusal by add() would
// end the program instead of reaching the caller.
Def::~Def() noexcept(false) {
    // Definitions are part of the program: a malformed one is a programming
    // error found by the first run of any test.
    m_catalogue.add(std::move(m_statement));
}

// Reads "name:type" items separated by spaces; an item without a type keeps Param's default. "book
// company:company" declares book with that default and company as ParamType::Company, which
// checkCompanyRules() looks for.
Def& Def::params(const char* spec) {
    static const QHash<QString, ParamType> types{
        {QStringLiteral("text"), ParamType::Text},         {QStringLiteral("int"), ParamType::Int},
        {QStringLiteral("decimal"), ParamType::Decimal},   {QStringLiteral("date"), ParamType::Date},
        {QStringLiteral("datetime"), ParamType::DateTime}, {QStringLiteral("bool"), ParamType::Bool},
        {QStringLiteral("float"), ParamType::Float},       {QStringLiteral("blob"), ParamType::Blob},
        {QStringLiteral("company"), ParamType::Company},
    };
    for (const QString& item : QString::fromUtf8(spec).split(u' ', Qt::SkipEmptyParts)) {
        Param p;
        p.name = item.section(u':', 0, 0);
        const QString type = item.section(u':', 1, 1).toLower();
        if (!type.isEmpty()) {
            auto it = types.constFind(type);
            if (it == types.cend())
                refuse(m_statement, QStringLiteral("unknown parameter type %1").arg(type));
            p.type = it.value();
        }
        m_statement.params << p;
    }
    return *this;
}

Def& Def::right(int functionCode) {
    m_statement.right = functionCode;
    return *this;
}

// The first code becomes the main right and the others are alternatives: {4020, 4021} sets right
// to 4020 and appends 4021 to orRights.
Def& Def::rights(std::initializer_list<int> functionCodes) {
    bool first = true;
    for (int code : functionCodes) {
        if (first)
            right(code);
        else
            orRight(code);
        first = false;
    }
    return *this;
}

// Both codes must be positive, so right() has to come first and a zero or negative value cannot be
// combined with others.
Def& Def::orRight(int functionCode) {
    if (m_statement.right <= 0 || functionCode <= 0)
        refuse(m_statement, QStringLiteral("orRight() adds to a right(), and names a function code"));
    m_statement.orRights << functionCode;
    return *this;
}

// Stored as written; add() checks the syntax when the Def ends.
Def& Def::order(const char* fields) {
    m_statement.order = QString::fromUtf8(fields);
    return *this;
}

Def& Def::companyScope(const char* column) {
    m_statement.companyScope = QString::fromUtf8(column);
    return *this;
}

Def& Def::companyFree(const char* reason) {
    // Declared without a reason stays declared, and add() refuses it.
    m_statement.companyFree = QString::fromUtf8(reason).trimmed();
    if (m_statement.companyFree.isEmpty())
        m_statement.companyFree = QStringLiteral("?");
    return *this;
}

// Parts are split without trimming, unlike splitList(), so the column list should have no spaces
// around its semicolons.
Def& Def::textIndex(const char* table, const char* key, const char* columns) {
    m_statement.textIndexes.append(TextIndex{QString::fromUtf8(table), QString::fromUtf8(key),
                                             QString::fromUtf8(columns).split(u';', Qt::SkipEmptyParts)});
    return *this;
}

// Each call appends a further table, and the modifiers below act on the latest one. Their place in
// the chain therefore matters: in the budget statements insertValue() must stand before the
// writes() of the cost items, or it would apply to those. Several keys are given with semicolons,
// as in "rpReportName;rpParamSeq".
Def& Def::writes(const char* table, const char* keys, const char* columns, int insertRight, int updateRight,
                 int deleteRight, const char* companyColumn) {
    TableWrite w;
    w.table = QString::fromUtf8(table);
    w.keys = splitList(keys);
    w.columns = splitList(columns);
    w.insertRight = insertRight;
    w.updateRight = updateRight;
    w.deleteRight = deleteRight;
    w.companyColumn = QString::fromUtf8(companyColumn);
    m_statement.writes << w;
    return *this;
}

// Links a column of the written row to the owner table's key and names the owner's company column,
// as budget lines do through BudgetNo to their master. There is one link per table; a second call
// replaces it.
Def& Def::ownedThrough(const char* column, const char* ownerTable, const char* ownerKey, const char* ownerCompany) {
    // Without this check last() would be called on an empty list; the modifiers below check for
    // the same reason.
    if (m_statement.writes.isEmpty())
        refuse(m_statement, QStringLiteral("ownedThrough() needs a writes() first"));
    TableWrite& w = m_statement.writes.last();
    w.ownerColumn = QString::fromUtf8(column);
    w.ownerTable = QString::fromUtf8(ownerTable);
    w.ownerKey = QString::fromUtf8(ownerKey);
    w.ownerCompany = QString::fromUtf8(ownerCompany);
    return *this;
}

// Calls accumulate, one column each. The column must stay out of the writes() list, or add()
// refuses the statement.
Def& Def::insertValue(const char* column, const char* sqlLiteral) {
    if (m_statement.writes.isEmpty())
        refuse(m_statement, QStringLiteral("insertValue() needs a writes() first"));
    m_statement.writes.last().insertValues.append({QString::fromUtf8(column), QString::fromUtf8(sqlLiteral)});
    return *this;
}

// Guards accumulate in the order declared, so one table can have several, as RE_States does with
// three.
Def& Def::deleteGuard(const char* table, const char* countSql, const char* message) {
    if (m_statement.writes.isEmpty())
        refuse(m_statement, QStringLiteral("deleteGuard() needs a writes() first"));
    m_statement.writes.last().deleteGuards.append(
        {QString::fromUtf8(table), QString::fromUtf8(countSql), QString::fromUtf8(message)});
    return *this;
}

// Holds a single lock column and message per table; a second call overwrites the first.
Def& Def::lockedWhile(const char* column, const char* message) {
    if (m_statement.writes.isEmpty())
        refuse(m_statement, QStringLiteral("lockedWhile() needs a writes() first"));
    m_statement.writes.last().lockedColumn = QString::fromUtf8(column);
    m_statement.writes.last().lockedMessage = QString::fromUtf8(message);
    return *this;
}

// Adds a right for one column beside the table's own rights; calls accumulate, as for aWSTon1 and
// aWSPrice1 of the waivers.
Def& Def::columnRight(const char* column, int functionCode) {
    if (m_statement.writes.isEmpty())
        refuse(m_statement, QStringLiteral("columnRight() needs a writes() first"));
    m_statement.writes.last().columnRights.append({QString::fromUtf8(column), functionCode});
    return *this;
}

// Repeated calls add to the list, and names are trimmed.
Def& Def::singleLine(const char* columns) {
    if (m_statement.writes.isEmpty())
        refuse(m_statement, QStringLiteral("singleLine() needs a writes() first"));
    for (const QString& c : QString::fromUtf8(columns).split(u';', Qt::SkipEmptyParts))
        m_statement.writes.last().singleLineColumns << c.trimmed();
    return *this;
}

} // namespace aq::statements
