// Month periods: the current period, starting, closing and reopening, and
// the checks a close must pass; the carry-forward of finished rows into the
// history tables. A close runs its checks again inside its own
// transaction with the period row locked, so nothing issued or posted between
// the operator's check and the close slips into a closed period; it then
// stamps the period on the charges, bills and orders it freezes. A reopen
// clears exactly those stamps.

#include "platform/appserver/procedures/Periods.h"
#include "platform/appserver/procedures/ProcHelpers.h"
#include "platform/appserver/procedures/Registry.h"

#include <QDate>
#include <QDateTime>
#include <functional>

namespace aq::server {
namespace {
namespace month_end_cpp {

using namespace proc;

constexpr int kMonthPeriods = 1016; // 月结管理

// The company's current period: the highest started one, closed or not (a
// close never moves the current period back to an older open one); without
// a started period the highest defined one, else 0.
int highestStarted(ProcContext& ctx, const QString& company) {
    const QVariant v = ctx.scalar(
        QStringLiteral("SELECT MAX(YearMonth) FROM SY_MonthCheck WHERE CompCode = :c AND IsStart = 1"),
        p({{"c", company}}));
    return v.isNull() ? 0 : v.toInt();
}

int currentPeriod(ProcContext& ctx, const QString& company) {
    if (const int started = highestStarted(ctx, company))
        return started;
    const QVariant v =
        ctx.scalar(QStringLiteral("SELECT MAX(YearMonth) FROM SY_MonthCheck WHERE CompCode = :c"), p({{"c", company}}));
    return v.isNull() ? 0 : v.toInt();
}

QVariant currMonth(ProcContext& ctx, const QVariantList& args) {
    const QString company = argText(args, 0).trimmed();
    ctx.requireCompany(company);
    return currentPeriod(ctx, company);
}

void checkPeriodNumber(int period) {
    const int year = period / 100;
    const int month = period % 100;
    if (year < 1900 || year > 9999 || month < 1 || month > 12)
        throw Error(err::kArgs, QStringLiteral("财务年月 %1 无效").arg(period));
}

// The period row of a company, created (not started, not closed) when missing.
void ensurePeriod(ProcContext& ctx, const QString& company, int period) {
    checkPeriodNumber(period);
    const QVariantMap key = p({{"c", company}, {"ym", period}});
    if (ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM SY_MonthCheck WHERE CompCode = :c AND YearMonth = :ym"), key)
            .toInt() > 0)
        return;
    const QDate first(period / 100, period % 100, 1);
    ctx.exec(QStringLiteral("INSERT INTO SY_MonthCheck (CompCode, Year, YearMonth, BeginDate, EndDate, IsStart, "
                            "IsCheck, BackDesc) VALUES (:c, :y, :ym, :b, :e, 0, 0, '')"),
             p({{"c", company},
                {"y", period / 100},
                {"ym", period},
                {"b", first.startOfDay()},
                {"e", first.addMonths(1).addDays(-1).startOfDay()}}));
}

struct PeriodRow {
    bool found = false;
    bool started = false;
    bool closed = false;
    QDate begin;
    QDate end;
};

// The period row, locked for update when `lock` (a close or reopen waits for
// the postings that hold it shared, and they wait for the close).
PeriodRow periodRow(ProcContext& ctx, const QString& company, int period, bool lock = false) {
    const auto r = rows(ctx,
                        QStringLiteral("SELECT IsStart, IsCheck, BeginDate, EndDate FROM SY_MonthCheck "
                                       "WHERE CompCode = :c AND YearMonth = :ym") +
                            (lock ? ctx.dialect().lockSql(Dialect::Lock::Update) : QString()),
                        p({{"c", company}, {"ym", period}}));
    PeriodRow out;
    if (r.isEmpty())
        return out;
    out.found = true;
    out.started = r.first().value(0).toInt() != 0;
    out.closed = r.first().value(1).toInt() != 0;
    out.begin = r.first().value(2).toDateTime().date();
    out.end = r.first().value(3).toDateTime().date();
    return out;
}

// The orders a close requires audited, with the column holding their period.
struct OrderTable {
    const char* table;
    const char* periodColumn;
    const char* name;
};
constexpr OrderTable kOrderTables[] = {
    {"CM_EditInfo", "YearMonth", "用户档案变更表单"}, {"CM_MeCancel", "YearMonth", "销户表单"},
    {"CM_MeChange", "YearMonth", "用户换表表单"},     {"CM_MeReMove", "YearMonth", "用户拆表表单"},
    {"CM_MeReSetup", "YearMonth", "复装业务表单"},    {"CM_KindChanges", "YearMonth", "单价类型变更业务表单"},
    {"CM_Transfers", "YearMonth", "用户过户业务表单"}, {"CH_LFDerates", "iYearMonth", "违约金减免业务表单"}};

// Audited orders are stamped by a close; these are not checked (a pending one
// does not stop it) but are frozen all the same.
constexpr OrderTable kStampedOnly[] = {{"CM_BillChanges", "YearMonth", "票据类型变更表单"}};

bool tableExists(ProcContext& ctx, const char* table) {
    QSqlDatabase db = ctx.db();
    return ctx.dialect().tableExists(db, QString::fromLatin1(table));
}

struct Pending {
    int kind = 0; // 1 a reading book, 2 a collector, 3 an order table
    QString code;
    QString name;
    int count = 0;
    bool checked = true; // false: the table does not exist here, nothing was looked at
};

// What stops a close of the company's period: unissued readings of the period
// by book, charges not checked out by collector, unaudited orders by table.
// Only the period's own company is looked at.
QList<Pending> pendingItems(ProcContext& ctx, const QString& company, int period) {
    QList<Pending> out;
    const QVariantMap cp = p({{"c", company}, {"ym", period}});

    QHash<QString, int> unissued;
    for (const QVariantList& r :
         rows(ctx,
              QStringLiteral("SELECT AreaBook, COUNT(*) FROM RE_DATA WHERE CompCode = :c AND YearMonth = :ym "
                             "AND COALESCE(Audited, 0) <> 1 GROUP BY AreaBook"),
              cp))
        unissued.insert(r.value(0).toString().trimmed(), r.value(1).toInt());
    for (const QVariantList& r : rows(ctx,
                                      QStringLiteral("SELECT AreaBook, BookName FROM V_AreaBooks "
                                                     "WHERE CompanyCode = :c ORDER BY AreaBook"),
                                      p({{"c", company}}))) {
        const QString book = r.value(0).toString().trimmed();
        out << Pending{1, book, r.value(1).toString().trimmed(), unissued.take(book), true};
    }
    // Rows whose book is not (or no longer) one of the company's still count.
    for (auto it = unissued.cbegin(); it != unissued.cend(); ++it)
        out << Pending{1, it.key(), it.key().isEmpty() ? QStringLiteral("未分区册") : it.key(), it.value(), true};

    QHash<QString, int> open;
    for (const QVariantList& r :
         rows(ctx,
              QStringLiteral("SELECT ChargeUser, COUNT(*) FROM TM_Details WHERE CompCode = :c AND YearMonth = 0 "
                             "AND COALESCE(InvCreated, 0) <> 1 GROUP BY ChargeUser"),
              p({{"c", company}})))
        open.insert(r.value(0).toString().trimmed(), r.value(1).toInt());
    for (const QVariantList& r : rows(ctx,
                                      QStringLiteral("SELECT suUserCode, suUserName FROM V_Toller "
                                                     "WHERE suComanyCode = :c ORDER BY suUserCode"),
                                      p({{"c", company}}))) {
        const QString user = r.value(0).toString().trimmed();
        out << Pending{2, user, r.value(1).toString().trimmed(), open.take(user), true};
    }
    // A charge taken by an operator who is not (or no longer) a collector still counts.
    for (auto it = open.cbegin(); it != open.cend(); ++it) {
        const QString name =
            ctx.scalar(QStringLiteral("SELECT suUserName FROM SY_Users WHERE suUserCode = :u"), p({{"u", it.key()}}))
                .toString()
                .trimmed();
        out << Pending{2, it.key(), name.isEmpty() ? it.key() : name, it.value(), true};
    }

    for (const OrderTable& t : kOrderTables) {
        Pending item{3, QString::fromLatin1(t.table), QString::fromUtf8(t.name), 0, tableExists(ctx, t.table)};
        if (item.checked)
            item.count = ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE COALESCE(Audited, 0) <> 1 "
                                                   "AND %2 = 0 AND CompCode = :c")
                                        .arg(QLatin1String(t.table), QLatin1String(t.periodColumn)),
                                    p({{"c", company}}))
                             .toInt();
        out << item;
    }
    return out;
}

// SY_MonthCheckCounts(company, period): the close's checks as rows
// (ItemKind 1 book, 2 collector, 3 order table; ItemCode, ItemName, Pending,
// Checked 0 when the table is not in this database).
CallResult monthCheckCounts(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(kMonthPeriods);
    const QString company = argText(args, 0).trimmed();
    ctx.requireCompany(company);
    const int period = argInt(args, 1);
    checkPeriodNumber(period);
    DataPacket packet;
    packet.fields = {FieldDef{QStringLiteral("ItemKind"), FieldType::Integer},
                     FieldDef{QStringLiteral("ItemCode"), FieldType::String, 50},
                     FieldDef{QStringLiteral("ItemName"), FieldType::String, 100},
                     FieldDef{QStringLiteral("Pending"), FieldType::Integer},
                     FieldDef{QStringLiteral("Checked"), FieldType::Integer}};
    for (const Pending& item : pendingItems(ctx, company, period))
        packet.rows << Row{item.kind, item.code, item.name, item.count, item.checked ? 1 : 0};
    CallResult r;
    r.data = packet;
    r.returnValue = 0;
    return r;
}

CallResult setMonthStart(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(kMonthPeriods);
    const QString company = argText(args, 0).trimmed();
    ctx.requireCompany(company);
    const int period = argInt(args, 1);
    const bool start = argInt(args, 4) != 0;
    checkPeriodNumber(period);
    const PeriodRow row = periodRow(ctx, company, period, true);
    if (row.closed)
        throw Error(err::kProc, start ? QStringLiteral(" 已经做月结，不能再启用 ")
                                      : QStringLiteral("该财务周期已经月结,不能修改启用状态!"));
    if (start && row.started)
        throw Error(err::kProc, QStringLiteral(" 已经启用，不能再启用 "));
    // Periods start in order: an older one would take readings and postings
    // behind the current period's back.
    if (start) {
        const int current = highestStarted(ctx, company);
        if (current > period)
            throw Error(err::kProc,
                        QStringLiteral("财务周期[%1]早于当前财务周期[%2],不能启用!").arg(period).arg(current));
    }
    if (!row.found)
        ensurePeriod(ctx, company, period);
    if (start)
        ctx.exec(QStringLiteral("UPDATE SY_MonthCheck SET IsStart = 1, StartDate = :d, StartUser = :u "
                                "WHERE CompCode = :c AND YearMonth = :ym"),
                 p({{"d", QDateTime::currentDateTime()}, {"u", ctx.operatorCode()}, {"c", company}, {"ym", period}}));
    else
        ctx.exec(QStringLiteral("UPDATE SY_MonthCheck SET IsStart = 0, StartDate = NULL, StartUser = NULL "
                                "WHERE CompCode = :c AND YearMonth = :ym"),
                 p({{"c", company}, {"ym", period}}));
    return done();
}

// The tables whose rows a close stamps with its period.
QList<OrderTable> stampedOrders(ProcContext& ctx) {
    QList<OrderTable> out;
    for (const OrderTable& t : kOrderTables)
        if (tableExists(ctx, t.table))
            out << t;
    for (const OrderTable& t : kStampedOnly)
        if (tableExists(ctx, t.table))
            out << t;
    return out;
}

void closePeriod(ProcContext& ctx, const QString& company, int period, const QDate& requestedEnd) {
    const PeriodRow row = periodRow(ctx, company, period, true);
    if (!row.found || !row.started)
        throw Error(err::kProc, QStringLiteral(" 此周期未启用，不能月结 "));
    if (row.closed)
        throw Error(err::kProc, QStringLiteral(" 已经做月结，不能再月结 "));
    const QDate end = requestedEnd.isValid() ? requestedEnd : row.end;
    if (!end.isValid() || (row.begin.isValid() && end < row.begin))
        throw Error(err::kArgs, QStringLiteral("结束日期[%1]不能早于本期起始日期[%2]")
                                    .arg(end.toString(Qt::ISODate), row.begin.toString(Qt::ISODate)));
    // The end date lies in the period's own window: a later one would stamp
    // the next month's charges with this period.
    if (row.end.isValid() && end > row.end)
        throw Error(err::kArgs, QStringLiteral("结束日期[%1]不能晚于本期结束日期[%2]")
                                    .arg(end.toString(Qt::ISODate), row.end.toString(Qt::ISODate)));
    const QString endText = end.toString(Qt::ISODate);
    const QVariant other = ctx.scalar(
        QStringLiteral("SELECT MIN(YearMonth) FROM SY_MonthCheck WHERE CompCode = :c AND YearMonth <> :ym "
                       "AND date_text(BeginDate) <= :e AND date_text(EndDate) >= :e"),
        p({{"c", company}, {"ym", period}, {"e", endText}}));
    if (!other.isNull())
        throw Error(err::kArgs, QStringLiteral("结束日期[%1]属于财务周期[%2],不能用于本期月结").arg(endText).arg(other.toInt()));
    // An end before the window's last day leaves no charge of the period
    // behind it, unstamped and outside every window.
    if (row.end.isValid() && end < row.end) {
        const int after = ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM TM_Details WHERE CompCode = :c AND YearMonth = 0 "
                                                    "AND date_text(ChargeDate) > :e AND date_text(ChargeDate) <= :last"),
                                     p({{"c", company}, {"e", endText}, {"last", row.end.toString(Qt::ISODate)}}))
                              .toInt();
        if (after > 0)
            throw Error(err::kProc, QStringLiteral("本期在结束日期[%1]之后还有%2笔收费记录,不能以此日期月结!")
                                        .arg(endText)
                                        .arg(after));
    }

    int problems = 0;
    for (const Pending& item : pendingItems(ctx, company, period))
        if (item.count > 0)
            ++problems;
    if (problems > 0)
        throw Error(err::kProc,
                    QStringLiteral("   数据检查过程中发现，存在[%1]项未完成任务，不能月结！").arg(problems));

    // What is dated up to the end and in no other period's window (an older
    // period still open keeps its own) takes the period's stamp.
    const QVariantMap stamp = p({{"c", company}, {"ym", period}, {"e", endText}});
    const auto notInOtherWindow = [](const QString& dateColumn) {
        return QStringLiteral("NOT EXISTS (SELECT 1 FROM SY_MonthCheck o WHERE o.CompCode = :c AND o.YearMonth <> :ym "
                              "AND date_text(%1) >= date_text(o.BeginDate) AND date_text(%1) <= date_text(o.EndDate))")
            .arg(dateColumn);
    };
    ctx.exec(QStringLiteral("UPDATE TM_Details SET YearMonth = :ym WHERE CompCode = :c AND YearMonth = 0 "
                            "AND date_text(ChargeDate) <= :e AND ") +
                 notInOtherWindow(QStringLiteral("TM_Details.ChargeDate")),
             stamp);
    ctx.exec(QStringLiteral("UPDATE TM_BillDetail SET YearMonth = :ym WHERE CompCode = :c AND YearMonth = 0 "
                            "AND ChargeID IN (SELECT ChargeID FROM TM_Details WHERE CompCode = :c AND YearMonth = :ym)"),
             p({{"c", company}, {"ym", period}}));
    for (const OrderTable& t : stampedOrders(ctx))
        ctx.exec(QStringLiteral("UPDATE %1 SET %2 = :ym WHERE CompCode = :c AND %2 = 0 AND Audited = 1 "
                                "AND date_text(AuditDate) <= :e AND ")
                         .arg(QLatin1String(t.table), QLatin1String(t.periodColumn)) +
                     notInOtherWindow(QLatin1String(t.table) + QStringLiteral(".AuditDate")),
                 stamp);
    ctx.exec(QStringLiteral("UPDATE SY_MonthCheck SET IsCheck = 1, CheckDate = :d, CheckUser = :u, EndDate = :e "
                            "WHERE CompCode = :c AND YearMonth = :ym"),
             p({{"d", QDateTime::currentDateTime()},
                {"u", ctx.operatorCode()},
                {"e", end.startOfDay()},
                {"c", company},
                {"ym", period}}));
}

void reopenPeriod(ProcContext& ctx, const QString& company, int period) {
    const PeriodRow row = periodRow(ctx, company, period, true);
    if (!row.closed)
        throw Error(err::kProc, QStringLiteral(" 未做月结，不能反月结 "));
    if (ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM SY_MonthCheck WHERE CompCode = :c AND YearMonth > :ym "
                                  "AND IsCheck = 1"),
                   p({{"c", company}, {"ym", period}}))
            .toInt() > 0)
        throw Error(err::kProc, QStringLiteral("以后的财务周期已经月结,不能取消本期月结!"));
    const QVariantMap key = p({{"c", company}, {"ym", period}});
    ctx.exec(QStringLiteral("UPDATE TM_Details SET YearMonth = 0 WHERE CompCode = :c AND YearMonth = :ym"), key);
    ctx.exec(QStringLiteral("UPDATE TM_BillDetail SET YearMonth = 0 WHERE CompCode = :c AND YearMonth = :ym"), key);
    for (const OrderTable& t : stampedOrders(ctx))
        ctx.exec(QStringLiteral("UPDATE %1 SET %2 = 0 WHERE CompCode = :c AND %2 = :ym")
                     .arg(QLatin1String(t.table), QLatin1String(t.periodColumn)),
                 key);
    ctx.exec(QStringLiteral("UPDATE SY_MonthCheck SET IsCheck = 0, CheckDate = NULL, CheckUser = NULL "
                            "WHERE CompCode = :c AND YearMonth = :ym"),
             key);
}

// SY_SetMonthCheck(company, period, operator, when[, end date], flag): 1
// closes, 0 reopens. The operator and time are the session's.
CallResult setMonthCheck(ProcContext& ctx, const QVariantList& args) {
    ctx.requireRight(kMonthPeriods);
    const QString company = argText(args, 0).trimmed();
    ctx.requireCompany(company);
    const int period = argInt(args, 1);
    checkPeriodNumber(period);
    const bool close = argInt(args, args.size() - 1) != 0;
    if (close) {
        QDate end;
        // Without an end date the period's own last day.
        if (args.size() == 6 && !argText(args, 4).trimmed().isEmpty()) {
            const QString text = argText(args, 4).trimmed();
            end = QDate::fromString(text.left(10), Qt::ISODate);
            if (!end.isValid())
                throw Error(err::kArgs, QStringLiteral("结束日期[%1]格式不正确").arg(text));
        }
        closePeriod(ctx, company, period, end);
    } else {
        reopenPeriod(ctx, company, period);
    }
    return done();
}

// ---------------------------------------------------------------- carry-forward

constexpr int kCarryForward = 1011; // 数据结转

// A charge no longer changes once its period is closed (or it is history).
bool chargeFrozen(ProcContext& ctx, const QString& chargeId) {
    if (ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM TM_Details_His WHERE ChargeID = :id"), p({{"id", chargeId}}))
            .toInt() > 0)
        return true;
    return ctx.scalar(QStringLiteral("SELECT YearMonth FROM TM_Details WHERE ChargeID = :id"), p({{"id", chargeId}}))
               .toInt() != 0;
}

// The columns a row keeps when it moves: those of the working table, which
// its history table has too (a schema test holds them equal).
QString movedColumns(ProcContext& ctx, const QString& table, const QString& history) {
    auto names = [&](const QString& t) {
        QSqlQuery q = ctx.exec(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(t));
        QStringList out;
        const QSqlRecord r = q.record();
        for (int i = 0; i < r.count(); ++i)
            out << r.fieldName(i);
        return out;
    };
    const QStringList kept = names(history);
    QStringList out;
    for (const QString& c : names(table)) {
        if (!kept.contains(c, Qt::CaseInsensitive))
            throw Error(err::kDb, QStringLiteral("历史表 %1 缺少字段 %2").arg(history, c));
        out << c;
    }
    return out.join(QStringLiteral(", "));
}

void copyToHistory(ProcContext& ctx, const QString& table, const QString& history, const QString& where,
                   const QVariantMap& params) {
    const QString columns = movedColumns(ctx, table, history);
    ctx.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 WHERE %4").arg(history, columns, table, where),
             params);
    ctx.exec(QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, where), params);
}

struct MoveKind {
    const char* table;
    const char* history;
    const char* key;
    const char* what; // in messages
};

// Copies one row into its history table and deletes it, after the checks of
// its kind; the procedure's transaction holds both.
void moveRow(ProcContext& ctx, const MoveKind& kind, const QVariant& key,
             const std::function<void(const QVariantList&)>& check, const QString& columns) {
    ctx.requireRight(kCarryForward);
    const QString table = QString::fromLatin1(kind.table);
    const auto found = rows(ctx,
                            QStringLiteral("SELECT CompCode, %1 FROM %2 WHERE %3 = :k").arg(columns, table,
                                                                                          QLatin1String(kind.key)) +
                                ctx.dialect().lockSql(Dialect::Lock::Update),
                            p({{"k", key}}));
    if (found.isEmpty())
        throw Error(err::kProc, QStringLiteral("%1[%2]不存在或已结转").arg(QString::fromUtf8(kind.what), key.toString()));
    ctx.requireCompany(found.first().value(0).toString().trimmed());
    check(found.first());
    copyToHistory(ctx, table, QString::fromLatin1(kind.history), QStringLiteral("%1 = :k").arg(QLatin1String(kind.key)),
                  p({{"k", key}}));
}

[[noreturn]] void notFinished(const MoveKind& kind, const QVariant& key, const QString& why) {
    throw Error(err::kProc,
                QStringLiteral("%1[%2]%3,不能结转").arg(QString::fromUtf8(kind.what), key.toString().trimmed(), why));
}

// CH_WSTotailMove(RecNo, flag): a collected sanitation row, not held, of a
// closed period and whose charge is of a closed period. (Readings move by
// RE_DatasMove, the reading data management's, to RE_DATA_BAK.)
CallResult wsTotailMove(ProcContext& ctx, const QVariantList& args) {
    static const MoveKind kind{"CH_WSTotail", "CH_WSTotail_His", "RecNo", "环卫费数据"};
    const QVariant key = argInt(args, 0);
    moveRow(ctx, kind, key, [&](const QVariantList& r) {
        if (r.value(1).toInt() != 1)
            notFinished(kind, key, QStringLiteral("未收费"));
        if (r.value(2).toInt() != 0)
            notFinished(kind, key, QStringLiteral("正被银行或托收占用"));
        const QString why = notReadyForHistory(ctx, r.value(0).toString().trimmed(), r.value(4).toInt(),
                                               r.value(3).toString().trimmed());
        if (!why.isEmpty())
            notFinished(kind, key, why);
    }, QStringLiteral("Charged, Banked, ChargeID, YearMonth"));
    return done();
}

// TM_DetailMove(ChargeID, flag): a charge of a closed period, with its links
// to the rows it collected.
CallResult detailMove(ProcContext& ctx, const QVariantList& args) {
    static const MoveKind kind{"TM_Details", "TM_Details_His", "ChargeID", "收费数据"};
    const QString id = argText(args, 0).trimmed().remove(u'\'');
    moveRow(ctx, kind, id, [&](const QVariantList& r) {
        if (r.value(1).toInt() == 0)
            notFinished(kind, id, QStringLiteral("所在期间未月结"));
    }, QStringLiteral("YearMonth"));
    copyToHistory(ctx, QStringLiteral("TM_ChargeRows"), QStringLiteral("TM_ChargeRows_His"),
                  QStringLiteral("ChargeID = :id"), p({{"id", id}}));
    return done();
}

// TM_BillDetailMove(RecNo, flag): a bill checked out with its charge.
CallResult billDetailMove(ProcContext& ctx, const QVariantList& args) {
    static const MoveKind kind{"TM_BillDetail", "TM_BillDetail_His", "RecNo", "票据信息"};
    const QVariant key = argInt(args, 0);
    moveRow(ctx, kind, key, [&](const QVariantList& r) {
        if (r.value(1).toInt() != 1)
            notFinished(kind, key, QStringLiteral("未结账"));
        const QString charge = r.value(2).toString().trimmed();
        if (!charge.isEmpty() && !chargeFrozen(ctx, charge))
            notFinished(kind, key, QStringLiteral("的收费记录所在期间未月结"));
    }, QStringLiteral("Checked, ChargeID"));
    return done();
}

// BK_HistoryMove(RecNo, flag): a settled bank run row (never one that still
// holds a customer's rows).
CallResult bankHistoryMove(ProcContext& ctx, const QVariantList& args) {
    static const MoveKind kind{"BK_History", "BK_History_His", "RecNo", "银行代扣历史"};
    const QVariant key = argInt(args, 0);
    moveRow(ctx, kind, key, [&](const QVariantList& r) {
        const QString state = r.value(1).toString().trimmed();
        if (state != QLatin1String("1") && state != QLatin1String("2"))
            notFinished(kind, key, QStringLiteral("尚未销账"));
        const QString charge = r.value(2).toString().trimmed();
        if (!charge.isEmpty() && !chargeFrozen(ctx, charge))
            notFinished(kind, key, QStringLiteral("的收费记录所在期间未月结"));
    }, QStringLiteral("Succeed, ChargeID"));
    return done();
}

} // namespace month_end_cpp
} // namespace

QString notReadyForHistory(ProcContext& ctx, const QString& company, int yearMonth, const QString& chargeId) {
    using namespace month_end_cpp;
    const QVariant closed = ctx.scalar(QStringLiteral("SELECT IsCheck FROM SY_MonthCheck WHERE CompCode = :c "
                                                      "AND YearMonth = :ym"),
                                       p({{"c", company}, {"ym", yearMonth}}));
    if (!closed.isValid() || closed.isNull() || closed.toInt() == 0)
        return QStringLiteral("所在期间[%1]未月结").arg(yearMonth);
    if (!chargeId.isEmpty() && !chargeFrozen(ctx, chargeId))
        return QStringLiteral("的收费记录所在期间未月结");
    return QString();
}

void registerMonthEnd(Registry& r) {
    using namespace month_end_cpp;
    r.addProcedure(QStringLiteral("TM_DetailMove"), 2, detailMove);
    r.addProcedure(QStringLiteral("TM_BillDetailMove"), 2, billDetailMove);
    r.addProcedure(QStringLiteral("BK_HistoryMove"), 2, bankHistoryMove);
    r.addProcedure(QStringLiteral("CH_WSTotailMove"), 2, wsTotailMove);
    r.addReadFunction(QStringLiteral("SY_GetCurrMonth"), 1, currMonth);
    r.addProcedure(QStringLiteral("SY_SetMonthStart"), 5, setMonthStart);
    r.addProcedure(QStringLiteral("SY_SetMonthCheck"), 5, setMonthCheck);
    r.addProcedure(QStringLiteral("SY_SetMonthCheck"), 6, setMonthCheck);
    r.addReadProcedure(QStringLiteral("SY_MonthCheckCounts"), 2, monthCheckCounts);
}

void lockOpenPeriod(ProcContext& ctx, const QString& company, const QString& doing) {
    const QString day = ctx.businessDate().toString(Qt::ISODate);
    ctx.remembered(QStringLiteral("open period:") + company.trimmed(), [&] {
        const auto period = proc::rows(ctx,
            QStringLiteral("SELECT IsStart, IsCheck FROM SY_MonthCheck WHERE CompCode = :co "
                           "AND date_text(BeginDate) <= :d AND date_text(EndDate) >= :d") +
                ctx.dialect().lockSql(Dialect::Lock::Share),
            proc::p({{"co", company}, {"d", day}}));
        if (period.isEmpty() || period.first().value(0).toInt() != 1 || period.first().value(1).toInt() != 0)
            proc::refuse(QStringLiteral("营业日期[%1]不在公司[%2]已开始且未月结的期间内,不能%3").arg(day, company, doing));
        return QVariant(true);
    });
}

} // namespace aq::server
