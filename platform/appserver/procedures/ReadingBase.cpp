// The base data of meter reading kept by the server: which reader walks which
// book, the reading order of a book's customers, the next code of a water
// supply source and the reading list of a reader and period. Every call
// checks the session's rights and the company of what it touches.

#include "platform/appserver/procedures/ProcHelpers.h"
#include "platform/appserver/procedures/Registry.h"

#include <algorithm>

namespace aq::server {
namespace {
namespace reading_base_cpp {

using namespace proc;

constexpr int kRange = 3002;          // 抄表任务分配
constexpr int kOrderUp = 3003001;     // 上移
constexpr int kOrderDown = 3003002;   // 下移
constexpr int kOrderMoveTo = 3003003; // 移到
constexpr int kOrderAuto = 3003004;   // 自动
constexpr int kSourceNew = 3006001;   // 增加供水来源
constexpr int kReadingList = 3025;    // 抄表清单打印

QString trimmedCode(const QString& s) { return s.trimmed(); }

// Locks a key of the number counters until the transaction ends: the second
// of two sessions working on the same key waits for the first.
void lockKey(ProcContext& ctx, const QString& key) {
    ctx.exec(QStringLiteral("INSERT INTO CM_NumberSeq (SeqKey, LastValue) VALUES (:k, 0) ON CONFLICT (SeqKey) DO NOTHING"),
             p({{"k", key}}));
    ctx.exec(QStringLiteral("UPDATE CM_NumberSeq SET LastValue = LastValue WHERE SeqKey = :k"), p({{"k", key}}));
}

// The company of a book (area code, "-", book code), checked against the
// session; refused when the book is unknown.
QString requireBook(ProcContext& ctx, const QString& areaBook) {
    const QList<QVariantList> r = rows(ctx, QStringLiteral("SELECT CompanyCode FROM V_AreaBooks WHERE AreaBook = :b"),
                                       p({{"b", trimmedCode(areaBook)}}));
    if (r.isEmpty())
        throw Error(err::kProc, QStringLiteral("抄表册[%1]不存在!").arg(trimmedCode(areaBook).left(30)));
    const QString company = r.first().value(0).toString();
    ctx.requireCompany(company);
    return company;
}

// Gives a book's reader, or clears it with an empty reader.
CallResult setBookRecorder(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(kRange);
    const QString book = trimmedCode(argText(args, 0));
    const QString reader = trimmedCode(argText(args, 1));
    requireBook(ctx, book);
    if (!reader.isEmpty()) {
        const QList<QVariantList> r = rows(
            ctx, QStringLiteral("SELECT suComanyCode FROM SY_Users WHERE suUserCode = :u"), p({{"u", reader}}));
        if (r.isEmpty())
            throw Error(err::kProc, QStringLiteral("抄表员[%1]不存在!").arg(reader.left(30)));
        ctx.requireCompany(r.first().value(0).toString());
    }
    const int dash = book.indexOf(u'-');
    ctx.exec(QStringLiteral("UPDATE CM_Books SET EmpCode = :e WHERE AreaCode = :a AND BookCode = :b"),
             p({{"e", reader}, {"a", book.left(dash)}, {"b", book.mid(dash + 1)}}));
    return done();
}

// Puts the customer at `place` (1-based, clamped to the book) in its book's
// reading order and numbers every customer of the book 1..n in that order.
// The book is locked for the call, so two clerks moving customers of one
// book at once leave it without gaps or doubles.
void placeCustomer(ProcContext& ctx, const QString& cust, int step, int count) {
    const QList<QVariantList> who =
        rows(ctx, QStringLiteral("SELECT CompCode, AreaBook FROM CM_Files WHERE CustID = :c"), p({{"c", cust}}));
    if (who.isEmpty())
        throw Error(err::kProc, QStringLiteral("用户[%1]不存在!").arg(cust.left(30)));
    ctx.requireCompany(who.first().value(0).toString());
    const QString book = who.first().value(1).toString();
    lockKey(ctx, QStringLiteral("O:") + book);
    QStringList order;
    QHash<QString, int> oldPage;
    for (const QVariantList& r :
         rows(ctx, QStringLiteral("SELECT CustID, BookPage FROM CM_Files WHERE AreaBook = :b ORDER BY BookPage, CustID"),
              p({{"b", book}}))) {
        order << r.value(0).toString();
        oldPage.insert(order.last(), r.value(1).toInt());
    }
    const qsizetype from = order.indexOf(cust);
    if (from < 0) // moved to another book since it was read
        throw Error(err::kProc, QStringLiteral("用户[%1]不存在!").arg(cust.left(30)));
    const qlonglong n = order.size();
    qlonglong to = step == 0 ? qlonglong(count) - 1 : from + qlonglong(step) * count;
    to = std::clamp<qlonglong>(to, 0, n - 1);
    order.move(from, to);
    // Only rows whose place changes are written.
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (oldPage.value(order[i], -1) == int(i + 1))
            continue;
        ctx.exec(QStringLiteral("UPDATE CM_Files SET BookPage = :p WHERE CustID = :c"),
                 p({{"p", int(i + 1)}, {"c", order[i]}}));
    }
}

// RE_MoveOrder(customer, step, count): step -1 or 1 moves the customer count
// places earlier or later; step 0 moves it to the place `count`.
CallResult moveOrder(ProcContext& ctx, const QVariantList& args) {
    const QString cust = trimmedCode(argText(args, 0));
    const int step = argInt(args, 1);
    const int count = argInt(args, 2);
    ctx.requireRight(step < 0 ? kOrderUp : step > 0 ? kOrderDown : kOrderMoveTo);
    if (step != 0 && count < 0)
        throw Error(err::kArgs, QStringLiteral("argument 3 is negative"));
    placeCustomer(ctx, cust, step < 0 ? -1 : step > 0 ? 1 : 0, count);
    return done();
}

// RE_OrderReSet(customer, place): the customer's new place in its book.
CallResult orderReSet(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(kOrderAuto);
    placeCustomer(ctx, trimmedCode(argText(args, 0)), 0, argInt(args, 1));
    return done();
}

// The company's next source code: above every code of the company made of
// digits and every code handed out before, as wide as the area codes
// (SY_Params.AreaLen, the width of the dialog's code box). Handed out once,
// so two operators adding at once get two codes.
QVariant getSourceCode(ProcContext& ctx, const QVariantList& args) {
    const QString company = trimmedCode(argText(args, 0));
    ctx.requireCompany(company);
    ctx.requireRight(kSourceNew);
    qlonglong highest = 0;
    for (const QVariantList& r :
         rows(ctx, QStringLiteral("SELECT SourceCode FROM RE_Sources WHERE CompCode = :c"), p({{"c", company}}))) {
        const QString code = r.value(0).toString().trimmed();
        bool ok = false;
        const qlonglong v = code.size() <= 18 ? code.toLongLong(&ok) : 0;
        if (ok && v > highest && !code.startsWith(u'-') && !code.startsWith(u'+'))
            highest = v;
    }
    const QString key = QStringLiteral("S:") + company;
    lockKey(ctx, key);
    const qlonglong last =
        ctx.scalar(QStringLiteral("SELECT LastValue FROM CM_NumberSeq WHERE SeqKey = :k"), p({{"k", key}})).toLongLong();
    const qlonglong next = std::max(last, highest) + 1;
    ctx.exec(QStringLiteral("UPDATE CM_NumberSeq SET LastValue = :v WHERE SeqKey = :k"), p({{"v", next}, {"k", key}}));
    const int width = ctx.scalar(QStringLiteral("SELECT AreaLen FROM SY_Params WHERE RecNo = 1")).toInt();
    const QString n = QString::number(next);
    if (width > 0 && n.size() > width)
        throw Error(err::kProc, QStringLiteral("供水来源代码已用完,请与管理员联系!"));
    return width > 0 ? n.rightJustified(width, u'0') : n;
}

// RE_DatasPrint(period, company, reader, book, state): the reading rows of
// the period in the reader's books (only `book` when one is given), by book
// and reading order; state 1 the unread rows, 2 the read ones, else all.
CallResult datasPrint(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(kReadingList);
    const int period = argInt(args, 0);
    const QString company = trimmedCode(argText(args, 1));
    const QString reader = trimmedCode(argText(args, 2));
    const QString book = trimmedCode(argText(args, 3));
    const int state = argInt(args, 4);
    ctx.requireCompany(company);
    QString sql = QStringLiteral(
        "SELECT F.BookPage AS RecordNo, D.RecNo, D.AreaBook, D.CustID, D.MeterNo, D.FullName, "
        "D.MeterName, D.Address, D.Phone, D.Recorder, D.CaliberCode, D.LastTon, D.ThisTon, D.AddTon, D.LastDate, "
        "D.ThisDate, D.AvgTon, D.CountTon, D.Recorded "
        "FROM RE_DATA D JOIN V_AreaBooks B ON B.AreaBook = D.AreaBook "
        "LEFT JOIN CM_Files F ON F.CustID = D.CustID "
        "WHERE D.YearMonth = :period AND D.CompCode = :company AND B.CompanyCode = :company AND B.EmpCode = :reader");
    QVariantMap values = p({{"period", period}, {"company", company}, {"reader", reader}});
    if (!book.isEmpty()) {
        sql += QStringLiteral(" AND D.AreaBook = :book");
        values.insert(QStringLiteral("book"), book);
    }
    if (state == 1)
        sql += QStringLiteral(" AND D.Recorded = 0");
    else if (state == 2)
        sql += QStringLiteral(" AND D.Recorded <> 0");
    sql += QStringLiteral(" ORDER BY D.AreaBook, F.BookPage, D.MeterNo");
    CallResult r = done();
    r.data = ctx.select(sql, values);
    return r;
}

} // namespace reading_base_cpp
} // namespace

void registerReadingBase(Registry& r) {
    using namespace reading_base_cpp;
    r.addProcedure(QStringLiteral("RE_SetBookRecorder"), 2, setBookRecorder);
    r.addProcedure(QStringLiteral("RE_MoveOrder"), 3, moveOrder);
    r.addProcedure(QStringLiteral("RE_OrderReSet"), 2, orderReSet);
    r.addFunction(QStringLiteral("RE_GetSourceCode"), 1, getSourceCode);
    r.addReadProcedure(QStringLiteral("RE_DatasPrint"), 5, datasPrint);
}

} // namespace aq::server
