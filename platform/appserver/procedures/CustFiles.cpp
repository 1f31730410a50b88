// Functions and procedures of the customer files: the next codes of areas,
// sub-areas and books, customer counts, the numbering of customers and
// meters, a meter's unpaid charges and the default meter. Every one checks
// that the session works in the company of the code it is given.
// Rules: docs/customers.md.

#include "platform/appserver/procedures/CustFiles.h"
#include "platform/appserver/procedures/ProcHelpers.h"
#include "platform/appserver/procedures/Registry.h"
#include "platform/appserver/schema/Schema.h"

#include <QDateTime>

#include <algorithm>
#include <functional>
#include <optional>

namespace aq::server {
namespace {
namespace cust_files_cpp {

using namespace proc;

constexpr int kDefaultMeter = 2010023; // 默认水表
constexpr int kAddFile = 2010001;      // 用户档案: adding a customer

QString trimmedCode(const QString& s) {
    QString t = s;
    while (t.endsWith(u' '))
        t.chop(1);
    return t.trimmed();
}

bool allDigits(const QString& s) {
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

struct Numbering {
    int compLen = 0, areaLen = 0, booksLen = 0, recSeq = 0, recInc = 1, custNoFmt = 0, meterIdFmt = 0,
        meterSeqLen = 0;
    int verType = 1;
    int step() const { return recInc > 0 ? recInc : 1; }
};

Numbering numbering(ProcContext& ctx) {
    Numbering n;
    const QList<QVariantList> r =
        rows(ctx, QStringLiteral("SELECT CompLen, AreaLen, BooksLen, RecSeq, RecInc, CustNoFmt, MeterIDFmt, "
                                 "MeterSeqLen FROM SY_Params WHERE RecNo = 1"));
    if (!r.isEmpty()) {
        const QVariantList& v = r.first();
        n.compLen = v[0].toInt();
        n.areaLen = v[1].toInt();
        n.booksLen = v[2].toInt();
        n.recSeq = v[3].toInt();
        n.recInc = v[4].toInt();
        n.custNoFmt = v[5].toInt();
        n.meterIdFmt = v[6].toInt();
        n.meterSeqLen = v[7].toInt();
    }
    n.verType = ctx.scalar(QStringLiteral("SELECT VerType FROM SY_Versions WHERE RecNo = 1")).toInt();
    return n;
}

// The highest number among codes made of digits only; 0 when none.
qlonglong highestNumber(const QList<QVariantList>& codes, int skip = 0) {
    qlonglong best = 0;
    for (const QVariantList& r : codes) {
        const QString rest = trimmedCode(r.value(0).toString()).mid(skip);
        if (allDigits(rest) && rest.size() <= 18)
            best = std::max(best, rest.toLongLong());
    }
    return best;
}

// The next code above `highest`, zero-padded to `width` (its own width when
// width is 0); empty when it needs more digits than the width allows.
QString nextCode(qlonglong highest, int width) {
    const QString n = QString::number(highest + 1);
    if (width <= 0)
        return n;
    if (n.size() > width)
        return QString();
    return n.rightJustified(width, u'0');
}

// The company of an area; empty when the area is unknown.
QString areaCompany(ProcContext& ctx, const QString& area) {
    const QList<QVariantList> r = rows(ctx, QStringLiteral("SELECT CompCode FROM CM_Area WHERE AreaCode = :a"),
                                       p({{"a", area}}));
    return r.isEmpty() ? QString() : r.first().value(0).toString();
}

struct Book {
    QString area, book, company;
};

// A book (area-book) the session works in; nullopt when it is unknown.
std::optional<Book> bookOf(ProcContext& ctx, const QString& areaBook) {
    const QList<QVariantList> r =
        rows(ctx, QStringLiteral("SELECT AreaCode, BookCode, CompanyCode FROM V_AreaBooks WHERE AreaBook = :b"),
             p({{"b", trimmedCode(areaBook)}}));
    if (r.isEmpty())
        return std::nullopt;
    Book b{trimmedCode(r.first()[0].toString()), trimmedCode(r.first()[1].toString()), r.first()[2].toString()};
    ctx.requireCompany(b.company);
    return b;
}

// The company of a customer, checked against the session.
QString requireCustomer(ProcContext& ctx, const QString& cust) {
    const QList<QVariantList> r = rows(ctx, QStringLiteral("SELECT CompCode FROM CM_Files WHERE CustID = :c"),
                                       p({{"c", trimmedCode(cust)}}));
    if (r.isEmpty())
        throw Error(err::kProc, QStringLiteral("用户[%1]不存在!").arg(trimmedCode(cust).left(30)));
    const QString company = r.first().value(0).toString();
    ctx.requireCompany(company);
    return company;
}

// Hands out the next number of a numbering key: above every number already
// handed out under the key and above `floor` (the highest one stored), by
// `step`. The counter row is locked until the transaction ends, so two
// sessions never get the same number.
qlonglong reserveNumber(ProcContext& ctx, const QString& key, qlonglong floor, int step) {
    ctx.exec(QStringLiteral("INSERT INTO CM_NumberSeq (SeqKey, LastValue) VALUES (:k, 0) ON CONFLICT (SeqKey) DO NOTHING"),
             p({{"k", key}}));
    ctx.exec(QStringLiteral("UPDATE CM_NumberSeq SET LastValue = LastValue WHERE SeqKey = :k"), p({{"k", key}}));
    const qlonglong last =
        ctx.scalar(QStringLiteral("SELECT LastValue FROM CM_NumberSeq WHERE SeqKey = :k"), p({{"k", key}})).toLongLong();
    const qlonglong next = std::max(last, floor) + step;
    ctx.exec(QStringLiteral("UPDATE CM_NumberSeq SET LastValue = :v WHERE SeqKey = :k"), p({{"v", next}, {"k", key}}));
    return next;
}

// The highest sequence of the stored numbers made of `prefix` and `width`
// digits.
qlonglong highestWithPrefix(ProcContext& ctx, const char* table, const char* column, const QString& prefix,
                            int width) {
    const QString sql = QStringLiteral("SELECT %2 FROM %1 WHERE length(%2) = :len AND substr(%2, 1, :n) = :prefix")
                            .arg(QString::fromLatin1(table), QString::fromLatin1(column));
    return highestNumber(
        rows(ctx, sql, p({{"len", int(prefix.size()) + width}, {"n", int(prefix.size())}, {"prefix", prefix}})),
        int(prefix.size()));
}

QVariant getAreaCode(ProcContext& ctx, const QVariantList& args) {
    const QString company = trimmedCode(argText(args, 0));
    ctx.requireCompany(company);
    // Books and customers name an area by its code alone: codes are
    // proposed above every company's, so they stay unique.
    return nextCode(highestNumber(rows(ctx, QStringLiteral("SELECT AreaCode FROM CM_Area"))), numbering(ctx).areaLen);
}

QVariant getSubAreaCode(ProcContext& ctx, const QVariantList& args) {
    const QString company = trimmedCode(argText(args, 0));
    ctx.requireCompany(company);
    return nextCode(highestNumber(rows(ctx, QStringLiteral("SELECT AreaCode FROM CM_SubArea WHERE CompCode = :c"),
                                       p({{"c", company}}))),
                    numbering(ctx).areaLen);
}

QVariant getBookCode(ProcContext& ctx, const QVariantList& args) {
    const QString area = trimmedCode(argText(args, 0));
    const QString company = areaCompany(ctx, area);
    if (company.isEmpty())
        return QString();
    ctx.requireCompany(company);
    return nextCode(highestNumber(rows(ctx, QStringLiteral("SELECT BookCode FROM CM_Books WHERE AreaCode = :a"),
                                       p({{"a", area}}))),
                    numbering(ctx).booksLen);
}

// Customers of an area: every state (recycle bin and closed accounts too).
QVariant getCustCount(ProcContext& ctx, const QVariantList& args) {
    const QString area = trimmedCode(argText(args, 0));
    const QString company = areaCompany(ctx, area);
    if (company.isEmpty())
        return 0; // no such area
    ctx.requireCompany(company);
    const QString prefix = area + u'-';
    return ctx
        .scalar(QStringLiteral("SELECT COUNT(*) FROM CM_Files WHERE substr(AreaBook, 1, :n) = :p"),
                p({{"n", int(prefix.size())}, {"p", prefix}}))
        .toInt();
}

QVariant getCustCount2(ProcContext& ctx, const QVariantList& args) {
    const QString book = trimmedCode(argText(args, 0));
    bookOf(ctx, book);
    return ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM CM_Files WHERE AreaBook = :b"), p({{"b", book}})).toInt();
}

// A customer number is handed out to one session at a time: the session gets
// again the number it holds for the key while that is not saved, a number
// whose session ended unsaved goes to the next one who asks, and only then a
// new number is counted out. So proposing numbers cannot use up a book.
qlonglong heldNumber(ProcContext& ctx, const QString& key, const std::function<bool(qlonglong)>& saved,
                     const std::function<qlonglong()>& fresh) {
    const QString session = ctx.sessionId();
    const QVariantMap mine = p({{"k", key}, {"s", session}});
    for (const QVariantList& r :
         rows(ctx, QStringLiteral("SELECT Number FROM CM_NumberHeld WHERE SeqKey = :k AND SessionID = :s"), mine)) {
        if (!saved(r[0].toLongLong()))
            return r[0].toLongLong();
    }
    ctx.exec(QStringLiteral("DELETE FROM CM_NumberHeld WHERE SeqKey = :k AND SessionID = :s"), mine);
    const QList<QVariantList> orphans =
        rows(ctx,
             QStringLiteral("SELECT Number, SessionID FROM CM_NumberHeld h WHERE SeqKey = :k AND NOT EXISTS "
                            "(SELECT 1 FROM SY_Online o WHERE o.SessionID = h.SessionID) ORDER BY Number"),
             p({{"k", key}}));
    for (const QVariantList& r : orphans) {
        const QVariantMap row = p({{"k", key}, {"n", r[0].toLongLong()}, {"old", r[1].toString()}, {"s", session},
                                   {"t", QDateTime::currentDateTime()}});
        if (saved(r[0].toLongLong())) {
            ctx.exec(QStringLiteral("DELETE FROM CM_NumberHeld WHERE SeqKey = :k AND Number = :n AND SessionID = :old"),
                     row);
            continue;
        }
        // Guarded: of two sessions taking the same number one gets it.
        if (ctx.exec(QStringLiteral("UPDATE CM_NumberHeld SET SessionID = :s, HeldAt = :t WHERE SeqKey = :k "
                                    "AND Number = :n AND SessionID = :old"),
                     row)
                .numRowsAffected() == 1)
            return r[0].toLongLong();
    }
    const qlonglong next = fresh();
    ctx.exec(QStringLiteral("INSERT INTO CM_NumberHeld (SeqKey, Number, SessionID, HeldAt) VALUES (:k, :n, :s, :t)"),
             p({{"k", key}, {"n", next}, {"s", session}, {"t", QDateTime::currentDateTime()}}));
    return next;
}

QVariant getCustId(ProcContext& ctx, const QVariantList& args) {
    // Proposing a number is the start of adding a customer.
    ctx.requireRight(kAddFile);
    const auto book = bookOf(ctx, argText(args, 0));
    if (!book)
        return QString();
    const Numbering n = numbering(ctx);
    QString prefix;
    int width = n.recSeq > 0 ? n.recSeq : 3;
    switch (n.custNoFmt) {
    case 1: // area + book + next in the book
        prefix = book->area + book->book;
        break;
    case 2: // book + next
        prefix = book->book;
        break;
    default: // 3, and the proposal of rule 0: the highest number + step
        if (n.verType == 9) {
            prefix = trimmedCode(book->company);
            width = std::max(1, 10 - int(prefix.size()));
        } else {
            width = 8;
        }
    }
    const QString key = QStringLiteral("C:%1:%2").arg(prefix).arg(width);
    const auto numberOf = [&](qlonglong next) {
        const QString seq = nextCode(next - 1, width);
        if (seq.isEmpty())
            throw Error(err::kProc,
                        QStringLiteral("抄表册[%1-%2]的用户编号已用完,请与管理员联系!").arg(book->area, book->book));
        return prefix + seq;
    };
    const auto saved = [&](qlonglong next) {
        return ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM CM_Files WHERE CustID = :c"), p({{"c", numberOf(next)}}))
                   .toInt() > 0;
    };
    const auto fresh = [&] {
        return reserveNumber(ctx, key, highestWithPrefix(ctx, "CM_Files", "CustID", prefix, width), n.step());
    };
    return numberOf(heldNumber(ctx, key, saved, fresh));
}

QVariant getBookPage(ProcContext& ctx, const QVariantList& args) {
    const QString book = trimmedCode(argText(args, 0));
    if (!bookOf(ctx, book))
        return 1;
    const qlonglong highest =
        ctx.scalar(QStringLiteral("SELECT COALESCE(MAX(BookPage), 0) FROM CM_Files WHERE AreaBook = :b"), p({{"b", book}}))
            .toLongLong();
    return int(highest + numbering(ctx).step());
}

// The highest sequence of the customer's meters numbered customer + sequence.
QVariant getMeterSeq(ProcContext& ctx, const QVariantList& args) {
    const QString cust = trimmedCode(argText(args, 0));
    requireCustomer(ctx, cust);
    const int len = numbering(ctx).meterSeqLen;
    if (len <= 0)
        return 0;
    return int(highestWithPrefix(ctx, "CM_Meters", "MeterNo", cust, len));
}

QVariant getMeterNo(ProcContext& ctx, const QVariantList& args) {
    const QString cust = trimmedCode(argText(args, 0));
    // A customer being created is not stored yet; a stored one must be the session's.
    const QList<QVariantList> stored = rows(ctx, QStringLiteral("SELECT CompCode FROM CM_Files WHERE CustID = :c"),
                                            p({{"c", cust}}));
    if (!stored.isEmpty())
        ctx.requireCompany(stored.first().value(0).toString());
    const Numbering n = numbering(ctx);
    if (n.meterIdFmt == 3) {
        // The highest ten-digit meter number + 1, handed out once.
        constexpr int kWidth = 10;
        const qlonglong floor = highestWithPrefix(ctx, "CM_Meters", "MeterNo", QString(), kWidth);
        const QString no = nextCode(reserveNumber(ctx, QStringLiteral("M:"), floor, 1) - 1, kWidth);
        if (no.isEmpty())
            throw Error(err::kProc, QStringLiteral("水表编号已用完,请与管理员联系!"));
        return no;
    }
    if (n.meterSeqLen <= 0 || n.meterIdFmt == 1)
        return cust;
    const QString seq = nextCode(highestWithPrefix(ctx, "CM_Meters", "MeterNo", cust, n.meterSeqLen), n.meterSeqLen);
    if (seq.isEmpty())
        throw Error(err::kProc, QStringLiteral("水表数量已经到达系统定义的序号长度所允许的范围,请与管理员联系!"));
    return cust + seq;
}

// The meter's unpaid charges (see unpaidChargeRows).
QVariant getMeterUnpaidCount(ProcContext& ctx, const QVariantList& args) {
    const QString meter = trimmedCode(argText(args, 0));
    const QList<QVariantList> owner =
        rows(ctx, QStringLiteral("SELECT CustID FROM CM_Meters WHERE MeterNo = :m"), p({{"m", meter}}));
    if (owner.isEmpty())
        return 0; // a meter not saved yet has no charges
    requireCustomer(ctx, owner.first().value(0).toString());
    return unpaidChargeRows(ctx, "MeterNo", meter);
}

// The customer's unpaid charges over all its meters.
QVariant getCustUnpaidCount(ProcContext& ctx, const QVariantList& args) {
    const QString cust = trimmedCode(argText(args, 0));
    requireCustomer(ctx, cust);
    return unpaidChargeRows(ctx, "CustID", cust);
}

// Makes the meter the customer's default one; the others lose the mark.
CallResult setDefaultMeter(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(kDefaultMeter);
    const QString cust = trimmedCode(argText(args, 0));
    const QString meter = trimmedCode(argText(args, 1));
    requireCustomer(ctx, cust);
    const QList<QVariantList> found =
        rows(ctx, QStringLiteral("SELECT ReMove FROM CM_Meters WHERE MeterNo = :m AND CustID = :c"),
             p({{"m", meter}, {"c", cust}}));
    if (found.isEmpty())
        throw Error(err::kProc, QStringLiteral("水表[%1]不属于用户[%2]!").arg(meter.left(30), cust.left(30)));
    ctx.exec(QStringLiteral("UPDATE CM_Meters SET IsDefault = CASE WHEN MeterNo = :m THEN 1 ELSE 0 END "
                            "WHERE CustID = :c"),
             p({{"m", meter}, {"c", cust}}));
    return done();
}

} // namespace cust_files_cpp
} // namespace

// The charge tables the schema holds (water charges, sanitation fees, other
// charges), each counted when it has the columns.
namespace {
namespace cust_files_cpp {
// Each charge table the schema holds with the columns, and the filter that
// makes one of its rows unpaid.
template <typename F> void forUnpaidRows(const char* column, F&& each) {
    const QString col = QString::fromLatin1(column);
    for (const char* name : {"RE_DATA", "CH_WSTotail", "CH_Other"}) {
        const TableDef* t = Catalog::current().table(QString::fromLatin1(name));
        if (!t || t->isView || !t->column(col) || !t->column(QStringLiteral("Charged")) ||
            !t->column(QStringLiteral("Audited")))
            continue;
        each(t->name, QStringLiteral("FROM %1 WHERE %2 = :v AND Charged = 0 AND Audited = 1").arg(t->name, col));
    }
}
} // namespace cust_files_cpp
} // namespace

int unpaidChargeRows(ProcContext& ctx, const char* column, const QString& value) {
    using namespace cust_files_cpp;
    int count = 0;
    forUnpaidRows(column, [&](const QString&, const QString& from) {
        count += ctx.scalar(QStringLiteral("SELECT COUNT(*) ") + from, p({{"v", value}})).toInt();
    });
    return count;
}

Decimal unpaidChargeAmount(ProcContext& ctx, const char* column, const QString& value) {
    using namespace cust_files_cpp;
    Decimal sum;
    forUnpaidRows(column, [&](const QString& table, const QString& from) {
        const QString amount = table.compare(QLatin1String("RE_DATA"), Qt::CaseInsensitive) == 0 ? QStringLiteral("SumTotail")
                               : table.compare(QLatin1String("CH_WSTotail"), Qt::CaseInsensitive) == 0
                                   ? QStringLiteral("WSTotail, WSLFTotail")
                                   : QStringLiteral("Totail");
        // Summed here, exactly: SQLite keeps fractions as floats.
        for (const QVariantList& r : rows(ctx, QStringLiteral("SELECT %1 ").arg(amount) + from, p({{"v", value}})))
            for (const QVariant& v : r)
                if (!v.isNull())
                    sum = sum + Decimal::fromString(v.toString());
    });
    return sum;
}

void registerCustFiles(Registry& r) {
    using namespace cust_files_cpp;
    r.addReadFunction(QStringLiteral("CM_GetAreaCode"), 1, proc::needsRight({2001}, getAreaCode));
    r.addReadFunction(QStringLiteral("CM_GetSubAreaCode"), 1, proc::needsRight({2007}, getSubAreaCode));
    r.addReadFunction(QStringLiteral("CM_GetBookCode"), 1, proc::needsRight({2002}, getBookCode));
    r.addReadFunction(QStringLiteral("CM_GetCustCount"), 1, proc::needsRight({2001}, getCustCount));
    r.addReadFunction(QStringLiteral("CM_GetCustCount2"), 1, proc::needsRight({2002}, getCustCount2));
    r.addFunction(QStringLiteral("CM_GetCustID"), 1, getCustId);
    r.addReadFunction(QStringLiteral("CM_GetBookPage"), 1, proc::needsRight({2010001}, getBookPage));
    r.addFunction(QStringLiteral("CM_GetMeterNo"), 1, proc::needsRight({2010001, 2010020}, getMeterNo));
    r.addReadFunction(QStringLiteral("CM_GetMeterSeq"), 1, proc::needsRight({2010001, 2010020}, getMeterSeq));
    r.addReadFunction(QStringLiteral("GetMeterDATACount"), 1, proc::needsRight({2010022, 2010}, getMeterUnpaidCount));
    r.addReadFunction(QStringLiteral("GetCustDATACount"), 1, proc::needsRight({2009, 2010}, getCustUnpaidCount));
    r.addProcedure(QStringLiteral("CM_SetDefaultMeter"), 2, setDefaultMeter);
    r.addProcedure(QStringLiteral("CM_SetDefaultMeter"), 3, setDefaultMeter);
}

} // namespace aq::server
