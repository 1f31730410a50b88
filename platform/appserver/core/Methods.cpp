// The server object's methods: login, online state, the operation log and
// the calls around them. Session and online state live in the database
// (SY_Online, SY_Client, SY_LoginFails) so several servers can share it.

#include "platform/appserver/core/Password.h"
#include "platform/common/Secrets.h"
#include "platform/appserver/core/ProviderService.h"
#include "platform/appserver/core/SessionBeat.h"
#include "platform/appserver/db/Database.h"
#include "platform/appserver/schema/Schema.h"

#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace aq::server {
namespace {
namespace methods_cpp {

constexpr int kClientAdmin = 1014; // 客户端管理: may unlock workstations

QVariantMap p(std::initializer_list<std::pair<const char*, QVariant>> values) {
    QVariantMap m;
    for (const auto& [k, v] : values)
        m.insert(QString::fromLatin1(k), v);
    return m;
}

QString arg(const QVariantList& args, int i) { return i < args.size() && !args[i].isNull() ? args[i].toString() : QString(); }

void requireArgs(const QString& method, const QVariantList& args, std::initializer_list<int> counts) {
    for (int c : counts)
        if (args.size() == c)
            return;
    throw Error(err::kArgs, QStringLiteral("%1 does not take %2 arguments").arg(method).arg(args.size()));
}

/// -1, 0, 1 comparing dotted version texts number by number ("1.10" > "1.9").
int compareVersions(const QString& a, const QString& b) {
    const QStringList x = a.trimmed().split(u'.');
    const QStringList y = b.trimmed().split(u'.');
    for (qsizetype i = 0; i < qMax(x.size(), y.size()); ++i) {
        const int u = i < x.size() ? x[i].toInt() : 0;
        const int v = i < y.size() ? y[i].toInt() : 0;
        if (u != v)
            return u < v ? -1 : 1;
    }
    return 0;
}

QString siteKeyOf(const QString& mac, const QString& pc) { return mac.trimmed() + u'|' + pc.trimmed(); }

} // namespace methods_cpp
} // namespace

QVariant ProviderService::callMethod(const QString& name, const QVariantList& args, QVariantList* outputs) {
    using namespace methods_cpp;
    const QString m = name.trimmed().toLower();
    if (m == QStringLiteral("userlogincheck"))
        return userLoginCheck(args);
    if (m == QStringLiteral("checkonlines"))
        return checkOnlines(args);
    if (m == QStringLiteral("addsyslogs"))
        return addSysLogs(args);
    if (m == QStringLiteral("enableduser")) {
        enabledUser(args);
        return QVariant();
    }
    if (m == QStringLiteral("checkuser"))
        return checkUser(args);
    if (m == QStringLiteral("forceoffline"))
        return forceOffline(args);
    if (m == QStringLiteral("synchoausers")) {
        requireSession();
        requireArgs(name, args, {0});
        return true; // no office system to import operators from
    }
    if (m == QStringLiteral("changeownpassword")) {
        changeOwnPassword(args);
        return true;
    }
    if (m == QStringLiteral("getcustdatas"))
        return getCustDatas(args, outputs);
    throw Error(err::kArgs, QStringLiteral("unknown method %1").arg(name));
}

namespace {
namespace methods_cpp {

// SY_LoginFails holds two kinds of counters: an operator's (SiteKey empty)
// and a workstation's (UserCode empty).
const QString kAnySite = QStringLiteral("");
const QString kAnyUser = QStringLiteral("");

struct OperatorRow {
    bool found = false;
    QString code; ///< as stored
    QString hash;
    bool disabled = false;
};

// Reads an operator; the statement is finished before anything else runs.
OperatorRow readOperator(QSqlDatabase db, const Dialect& dialect, const QString& code) {
    OperatorRow r;
    QSqlQuery u = runStatement(db, dialect,
                               QStringLiteral("SELECT suUserCode, suPassword, suStates FROM SY_Users WHERE suUserCode = :c"),
                               p({{"c", code}}));
    if (u.next()) {
        r.found = true;
        r.code = u.value(0).toString();
        r.hash = u.value(1).toString();
        r.disabled = u.value(2).toInt() != 0;
    }
    return r;
}

// Counts one more try of a counter within the transaction the caller holds,
// unless the counter is locked (at the limit within the lock time). Tries
// older than the lock time are forgotten. Returns the count after this try,
// or 0 when the counter is locked and nothing was counted.
int countTry(QSqlDatabase db, const Dialect& dialect, const ServerSettings& settings, const QString& user,
             const QString& site, const QDateTime& now) {
    const QDateTime expired = now.addSecs(-settings.loginLockSecs);
    runStatement(db, dialect,
                 QStringLiteral("INSERT INTO SY_LoginFails (UserCode, SiteKey, Fails, LastTime) VALUES (:u, :k, 0, :t) "
                                "ON CONFLICT (UserCode, SiteKey) DO NOTHING"),
                 p({{"u", user}, {"k", site}, {"t", now}}));
    const int changed =
        runStatement(db, dialect,
                     QStringLiteral("UPDATE SY_LoginFails SET Fails = CASE WHEN LastTime < :e THEN 1 ELSE Fails + 1 END, "
                                    "LastTime = :t WHERE UserCode = :u AND SiteKey = :k "
                                    "AND NOT (Fails >= :m AND LastTime >= :e)"),
                     p({{"u", user}, {"k", site}, {"t", now}, {"e", expired}, {"m", settings.maxLoginFailures}}))
            .numRowsAffected();
    if (changed == 0)
        return 0;
    QSqlQuery f = runStatement(db, dialect,
                               QStringLiteral("SELECT Fails FROM SY_LoginFails WHERE UserCode = :u AND SiteKey = :k"),
                               p({{"u", user}, {"k", site}}));
    return f.next() ? qMax(1, f.value(0).toInt()) : 1;
}

void clearTries(QSqlDatabase db, const Dialect& dialect, const QString& user, const QString& site) {
    runStatement(db, dialect, QStringLiteral("DELETE FROM SY_LoginFails WHERE UserCode = :u AND SiteKey = :k"),
                 p({{"u", user}, {"k", site}}));
}

} // namespace methods_cpp
} // namespace

QString ProviderService::addressKey() const {
    if (m_peer.address.isEmpty())
        return QString();
    const qsizetype colon = m_peer.address.lastIndexOf(u':');
    return u'@' + (colon > 0 ? m_peer.address.left(colon) : m_peer.address);
}

bool ProviderService::recordFailure(const QString& siteKey, qint64 siteRecNo) {
    using namespace methods_cpp;
    DbTransaction tx(m_db, m_dialect);
    const int fails = countTry(m_db, m_dialect, m_settings, kAnyUser, siteKey, m_clock());
    const bool lock = fails >= m_settings.maxLoginFailures;
    if (lock) {
        // The workstation's Disable flag carries the lock from here on, until
        // EnabledUser lifts it.
        if (siteRecNo > 0) {
            runStatement(m_db, m_dialect, QStringLiteral("UPDATE SY_Client SET Disable = 1 WHERE RecNo = :r"),
                         p({{"r", siteRecNo}}));
        } else {
            const qsizetype bar = siteKey.indexOf(u'|');
            runStatement(m_db, m_dialect,
                         QStringLiteral("UPDATE SY_Client SET Disable = 1 WHERE MacNo = :m AND SiteName = :s"),
                         p({{"m", siteKey.left(bar).left(20)}, {"s", siteKey.mid(bar + 1).left(50)}}));
        }
        clearTries(m_db, m_dialect, kAnyUser, siteKey);
    }
    tx.commit();
    return lock;
}

ProviderService::Check ProviderService::checkPassword(const QString& code, const QString& password,
                                                      const QString& siteKey, qint64 siteRecNo, QString* storedCode,
                                                      bool* disabled, bool* siteLocked) {
    using namespace methods_cpp;
    *siteLocked = false;
    const OperatorRow op = readOperator(m_db, m_dialect, code);
    if (!op.found) {
        // Guessing codes counts against the address the tries come from:
        // the workstation a client names is only its claim, and naming
        // another's must not lock that one.
        const QString address = addressKey();
        if (!address.isEmpty()) {
            DbTransaction tx(m_db, m_dialect);
            const int fails = countTry(m_db, m_dialect, m_settings, kAnyUser, address, m_clock());
            tx.commit();
            *siteLocked = fails == 0 || fails >= m_settings.maxLoginFailures;
        } else {
            *siteLocked = recordFailure(siteKey, siteRecNo);
        }
        return Check::UnknownCode;
    }
    *storedCode = op.code;
    *disabled = op.disabled;
    // The try is counted before the hash is computed, so concurrent guesses
    // cannot get past the limit, and a locked operator costs no hash.
    int tries = 0;
    {
        DbTransaction tx(m_db, m_dialect);
        tries = countTry(m_db, m_dialect, m_settings, op.code, kAnySite, m_clock());
        tx.commit();
    }
    if (tries == 0)
        return Check::Locked;
    // Hashing runs outside every transaction: it takes tens of milliseconds
    // and must not hold a write lock meanwhile.
    if (verifyPassword(password, op.hash)) {
        DbTransaction tx(m_db, m_dialect);
        // A password changed while this one was checked does not count.
        if (readOperator(m_db, m_dialect, op.code).hash != op.hash) {
            tx.commit();
            return Check::Wrong;
        }
        clearTries(m_db, m_dialect, op.code, kAnySite);
        clearTries(m_db, m_dialect, op.code, siteKey);
        clearTries(m_db, m_dialect, kAnyUser, siteKey);
        tx.commit();
        return Check::Right;
    }
    {
        // Remembers where the operator failed, so that unlocking that
        // workstation lifts the operator's lock too.
        DbTransaction tx(m_db, m_dialect);
        countTry(m_db, m_dialect, m_settings, op.code, siteKey, m_clock());
        tx.commit();
    }
    *siteLocked = recordFailure(siteKey, siteRecNo);
    return tries >= m_settings.maxLoginFailures ? Check::Locked : Check::Wrong;
}

void ProviderService::writeLog(int kind, const QString& user, int funCode, const QString& site, const QString& ip,
                               const QString& text) {
    using namespace methods_cpp;
    runStatement(m_db, m_dialect,
                 QStringLiteral("INSERT INTO SY_Logs (slType, slDate, slUserCode, slFunCode, slSeteName, slWorkIP, "
                                "slDesc) VALUES (:k, :d, :u, :f, :s, :i, :x)"),
                 p({{"k", kind}, {"d", m_clock()}, {"u", user.left(20)}, {"f", funCode}, {"s", site.left(50)},
                    {"i", ip.left(50)}, {"x", text.left(300)}}));
}

QString ProviderService::userLoginCheck(const QVariantList& args) {
    using namespace methods_cpp;
    requireArgs(QStringLiteral("UserLoginCheck"), args, {6});
    const QString code = arg(args, 0).trimmed();
    const QString password = arg(args, 1);
    const QString ip = arg(args, 2).trimmed();
    const QString mac = arg(args, 3).trimmed();
    const QString pc = arg(args, 4).trimmed();
    const QString version = arg(args, 5).trimmed();
    if (code.isEmpty() || code.size() > 20 || code.contains(QRegularExpression(QStringLiteral("['=<>]"))))
        return QStringLiteral("1");

    // Register the workstation, or refresh its address.
    qint64 site = 0;
    bool locked = false;
    {
        DbTransaction tx(m_db, m_dialect);
        const QDateTime now = m_clock();
        {
            QSqlQuery q = runStatement(m_db, m_dialect,
                                       QStringLiteral("SELECT RecNo, Disable FROM SY_Client WHERE MacNo = :m AND SiteName = :s"),
                                       p({{"m", mac.left(20)}, {"s", pc.left(50)}}));
            if (q.next()) {
                site = q.value(0).toLongLong();
                locked = q.value(1).toInt() != 0;
            }
        }
        if (site > 0) {
            runStatement(m_db, m_dialect, QStringLiteral("UPDATE SY_Client SET WorkIP = :i, LastLogin = :t WHERE RecNo = :r"),
                         p({{"i", ip.left(50)}, {"t", now}, {"r", site}}));
        } else {
            runStatement(m_db, m_dialect,
                         QStringLiteral("INSERT INTO SY_Client (SiteName, WorkIP, MacNo, Disable, clDesc, LastLogin) "
                                        "VALUES (:s, :i, :m, 0, '', :t)"),
                         p({{"s", pc.left(50)}, {"i", ip.left(50)}, {"m", mac.left(20)}, {"t", now}}));
            QSqlQuery r = runStatement(m_db, m_dialect,
                                       QStringLiteral("SELECT RecNo FROM SY_Client WHERE MacNo = :m AND SiteName = :s"),
                                       p({{"m", mac.left(20)}, {"s", pc.left(50)}}));
            site = r.next() ? r.value(0).toLongLong() : 0;
        }
        tx.commit();
    }
    // An address locked by guessed codes refuses unknown codes only (at the
    // operator's check below): a known operator's right password still logs
    // in from it, and each operator's own counter stops password guessing.
    if (locked)
        return QStringLiteral("5");

    QString minVersion;
    {
        QSqlQuery v = runSql(m_db, QStringLiteral("SELECT MinClientVersion FROM SY_Versions WHERE RecNo = 1"));
        minVersion = v.next() ? v.value(0).toString().trimmed() : QString();
    }
    if (!minVersion.isEmpty() && compareVersions(version, minVersion) < 0)
        return QStringLiteral("4");

    QString stored;
    bool disabled = false;
    bool siteLocked = false;
    switch (checkPassword(code, password, siteKeyOf(mac, pc), site, &stored, &disabled, &siteLocked)) {
    case Check::UnknownCode:
        return siteLocked ? QStringLiteral("5") : QStringLiteral("1");
    case Check::Locked:
        return QStringLiteral("5");
    case Check::Wrong:
        return siteLocked ? QStringLiteral("5") : QStringLiteral("2");
    case Check::Right:
        break;
    }
    if (disabled)
        return QStringLiteral("3");

    const QDateTime now = m_clock();
    // The replaced session leaves the heartbeat only once the transaction has
    // ended: the heartbeat may be waiting for the session's deleted row, and
    // ending the last session stops the heartbeat and waits for it.
    std::unique_ptr<SessionBeat::Entry> replacedBeat;
    DbTransaction tx(m_db, m_dialect);
    // The operator's other sessions: live when this process holds their
    // connection, or when their server refreshed them within the time-out;
    // the others are remains of a crash and go.
    bool online = false;
    QStringList stale;
    {
        QSqlQuery o = runStatement(m_db, m_dialect,
                                   QStringLiteral("SELECT SessionID, LastSeen FROM SY_Online WHERE UserCode = :c"),
                                   p({{"c", stored}}));
        const QDateTime cut = now.addSecs(-m_settings.sessionTimeoutSecs);
        while (o.next()) {
            const QString id = o.value(0).toString();
            if (id == m_sessionId)
                continue; // this connection's own, replaced below on success
            const QDateTime seen = Dialect::fromDb(o.value(1), FieldType::DateTime).toDateTime();
            if (SessionBeat::isLive(id) || (seen.isValid() && seen >= cut))
                online = true;
            else
                stale << id;
        }
    }
    for (const QString& id : std::as_const(stale))
        runStatement(m_db, m_dialect, QStringLiteral("DELETE FROM SY_Online WHERE SessionID = :s"), p({{"s", id}}));
    if (online) {
        // A refused re-login leaves this connection's session as it was.
        tx.commit();
        return QStringLiteral("6");
    }
    // A re-login on this connection replaces its own session.
    if (!m_sessionId.isEmpty()) {
        runStatement(m_db, m_dialect, QStringLiteral("DELETE FROM SY_Online WHERE SessionID = :s"),
                     p({{"s", m_sessionId}}));
        replacedBeat = std::move(m_beat);
        m_sessionId.clear();
        m_operator.clear();
    }

    const QString session = randomToken();
    runStatement(m_db, m_dialect,
                 QStringLiteral("INSERT INTO SY_Online (SessionID, UserCode, WorkIP, MacNo, SiteName, ClientVersion, "
                                "LoginTime, LastSeen, ServerName) VALUES (:s, :u, :i, :m, :n, :v, :t, :t, :srv)"),
                 p({{"s", session}, {"u", stored}, {"i", ip.left(50)}, {"m", mac.left(20)}, {"n", pc.left(50)},
                    {"v", version.left(20)}, {"t", now}, {"srv", m_peer.serverName.left(100)}}));
    tx.commit();
    m_beat = SessionBeat::enlist(m_db, m_dialect, m_settings, session);
    m_sessionId = session;
    m_operator = stored;
    {
        // The session's business date: the database server's date at login.
        QSqlQuery d = runStatement(m_db, m_dialect, QStringLiteral("SELECT date_text(getdate())"), {});
        m_loginDate = d.next() ? QDate::fromString(d.value(0).toString().left(10), Qt::ISODate) : QDate();
    }
    m_workIp = ip;
    m_macNo = mac;
    m_siteName = pc;
    return QStringLiteral("0");
}

bool ProviderService::checkOnlines(const QVariantList& args) {
    using namespace methods_cpp;
    requireArgs(QStringLiteral("CheckOnlines"), args, {1});
    if (m_sessionId.isEmpty())
        return false;
    if (arg(args, 0).trimmed().compare(m_operator, Qt::CaseInsensitive) != 0)
        return false;
    // The client asks every second: read only; the heartbeat writes LastSeen.
    bool live = false;
    {
        QSqlQuery q = runStatement(m_db, m_dialect, QStringLiteral("SELECT 1 FROM SY_Online WHERE SessionID = :s"),
                                   p({{"s", m_sessionId}}));
        live = q.next();
    }
    if (!live) {
        m_beat.reset();
        m_sessionId.clear();
        m_operator.clear();
    }
    return live;
}

bool ProviderService::addSysLogs(const QVariantList& args) {
    using namespace methods_cpp;
    requireArgs(QStringLiteral("AddSysLogs"), args, {6});
    requireSession();
    paceLogEntry();
    const int kind = qBound(0, arg(args, 0).toInt(), 2);
    // The entry is the session operator's, whoever the client names; the
    // named operator only tells a logout from a re-login's entry.
    const QString named = arg(args, 1).trimmed();
    const QString funCode = arg(args, 2).trimmed();
    writeLog(kind, m_operator, funCode.toInt(), m_siteName, m_workIp, arg(args, 5));
    // Logging out ends the session; a "1020" entry naming another operator
    // (the one replaced by a re-login) only logs.
    if (funCode == QStringLiteral("1020") && (named.isEmpty() || named.compare(m_operator, Qt::CaseInsensitive) == 0))
        endSession();
    return true;
}

// A session writes log entries at most logsPerSecond on average, with bursts
// of logBurst: a flood waits for its turn (at most logWaitMs) or is refused,
// and legitimate batches, far below the rate, never notice.
void ProviderService::paceLogEntry() {
    const QDateTime now = m_clock();
    if (!m_logRefilled.isValid()) {
        m_logTokens = m_settings.logBurst;
        m_logRefilled = now;
    }
    const double rate = std::max(m_settings.logsPerSecond, 1e-6);
    m_logTokens = std::min<double>(m_settings.logBurst,
                                   m_logTokens + std::max<qint64>(0, m_logRefilled.msecsTo(now)) / 1000.0 * rate);
    m_logRefilled = now;
    if (m_logTokens < 1) {
        const double waitMs = (1 - m_logTokens) / rate * 1000.0;
        if (waitMs > m_settings.logWaitMs)
            throw Error(err::kLimit, QStringLiteral("操作日志写入过于频繁,请稍后再试!"));
        QThread::msleep(static_cast<unsigned long>(std::ceil(waitMs)));
        m_logTokens = 1;
        m_logRefilled = m_clock();
    }
    m_logTokens -= 1;
}

void ProviderService::enabledUser(const QVariantList& args) {
    using namespace methods_cpp;
    requireArgs(QStringLiteral("EnabledUser"), args, {3, 5});
    const QString mac = arg(args, 1).trimmed();
    const QString pc = arg(args, 2).trimmed();
    ProcContext ctx(m_db, m_dialect, m_operator);
    if (args.size() == 5) {
        const QString code = arg(args, 3).trimmed();
        QString stored;
        bool disabled = false;
        bool siteLocked = false;
        const bool ok = checkPassword(code, arg(args, 4), siteKeyOf(mac, pc), 0, &stored, &disabled, &siteLocked) ==
                            Check::Right &&
                        !disabled && ctx.hasRight(stored, kClientAdmin);
        if (!ok)
            throw Error(err::kAuth, QStringLiteral("解锁需要有客户端管理权限的操作员和正确的密码!"));
    } else {
        requireSession();
        if (!ctx.hasRight(m_operator, kClientAdmin))
            throw Error(err::kAuth, QStringLiteral("当前操作员没有此权限,请与管理员联系!"));
    }
    DbTransaction tx(m_db, m_dialect);
    QSqlQuery q = runStatement(m_db, m_dialect,
                               QStringLiteral("UPDATE SY_Client SET Disable = 0 WHERE MacNo = :m AND SiteName = :s"),
                               p({{"m", mac.left(20)}, {"s", pc.left(50)}}));
    if (q.numRowsAffected() == 0)
        throw Error(err::kProc, QStringLiteral("没有此工作站!"));
    // The operators who failed here are unlocked with the workstation.
    runStatement(m_db, m_dialect,
                 QStringLiteral("DELETE FROM SY_LoginFails WHERE SiteKey = '' AND UserCode IN "
                                "(SELECT UserCode FROM SY_LoginFails WHERE SiteKey = :k AND UserCode <> '')"),
                 p({{"k", siteKeyOf(mac, pc)}}));
    runStatement(m_db, m_dialect, QStringLiteral("DELETE FROM SY_LoginFails WHERE SiteKey = :k"),
                 p({{"k", siteKeyOf(mac, pc)}}));
    tx.commit();
}

void ProviderService::changeOwnPassword(const QVariantList& args) {
    using namespace methods_cpp;
    requireArgs(QStringLiteral("ChangeOwnPassword"), args, {2});
    requireSession();
    const QString next = arg(args, 1);
    if (next.isEmpty())
        throw Error(err::kProc, QStringLiteral("密码不能为空!"));
    if (next.size() > kMaxPasswordLength)
        throw Error(err::kProc, QStringLiteral("密码不能超过 %1 个字符!").arg(kMaxPasswordLength));
    // The old password is checked as a login checks it: counted, and a
    // locked operator is refused without a check.
    QString stored;
    bool disabled = false;
    bool siteLocked = false;
    const Check check =
        checkPassword(m_operator, arg(args, 0), siteKeyOf(m_macNo, m_siteName), 0, &stored, &disabled, &siteLocked);
    if (check != Check::Right)
        throw Error(err::kAuth, check == Check::Locked ? QStringLiteral("操作员已被锁定,请与管理员联系!")
                                                       : QStringLiteral("旧密码输入不正确,请核对后重新输入。"));
    QSqlQuery q = runStatement(m_db, m_dialect, QStringLiteral("SELECT suChangePSWSelf FROM SY_Users WHERE suUserCode = :u"),
                               p({{"u", stored}}));
    const bool allowed = q.next() && q.value(0).toInt() != 0;
    q.finish();
    if (!allowed)
        throw Error(err::kAuth, QStringLiteral("当前操作员没有修改自己密码的权限!"));
    const QString hash = hashPassword(next); // outside the transaction
    DbTransaction tx(m_db, m_dialect);
    runStatement(m_db, m_dialect, QStringLiteral("UPDATE SY_Users SET suPassword = :h WHERE suUserCode = :u"),
                 p({{"h", hash}, {"u", stored}}));
    tx.commit();
}

QString ProviderService::checkUser(const QVariantList& args) {
    using namespace methods_cpp;
    requireArgs(QStringLiteral("CheckUser"), args, {2});
    requireSession();
    QString stored;
    bool disabled = false;
    bool siteLocked = false;
    if (checkPassword(arg(args, 0).trimmed(), arg(args, 1), siteKeyOf(m_macNo, m_siteName), 0, &stored, &disabled,
                      &siteLocked) == Check::Right &&
        !disabled)
        return stored;
    return QString();
}

bool ProviderService::forceOffline(const QVariantList& args) {
    using namespace methods_cpp;
    requireArgs(QStringLiteral("ForceOffline"), args, {4});
    const QString code = arg(args, 0).trimmed();
    const QString ip = arg(args, 2).trimmed();
    const QString pc = arg(args, 3).trimmed();
    QString stored;
    bool disabled = false;
    bool siteLocked = false;
    if (checkPassword(code, arg(args, 1), siteKeyOf(QString(), pc), 0, &stored, &disabled, &siteLocked) !=
            Check::Right ||
        disabled)
        throw Error(err::kAuth, QStringLiteral("操作员或密码不正确,不能强制离线!"));
    DbTransaction tx(m_db, m_dialect);
    runStatement(m_db, m_dialect, QStringLiteral("DELETE FROM SY_Online WHERE UserCode = :c"), p({{"c", stored}}));
    writeLog(0, stored, 1020, pc, ip, QStringLiteral("强制用户离线!"));
    tx.commit();
    if (stored.compare(m_operator, Qt::CaseInsensitive) == 0) {
        m_beat.reset();
        m_sessionId.clear();
        m_operator.clear();
    }
    return true;
}

int ProviderService::getCustDatas(const QVariantList& args, QVariantList* outputs) {
    using namespace methods_cpp;
    requireArgs(QStringLiteral("GetCustDatas"), args, {3, 6});
    requireSession();
    // The statements below are parts of this one request: the session row
    // just read stands for them.
    const SessionChecked checked(*this);
    // Each statement is {"statement", "params"} naming a declared select, or
    // {"procedure", "args"} naming a registered procedure; null or an empty
    // map for none.
    auto run = [this](const QVariant& statement) -> QVariant {
        if (statement.isNull())
            return QVariant();
        if (statement.typeId() != QMetaType::QVariantMap)
            throw Error(err::kArgs, QStringLiteral("GetCustDatas takes declared statements, not SQL text"));
        const QVariantMap m = statement.toMap();
        if (m.isEmpty())
            return QVariant();
        if (m.contains(QStringLiteral("procedure")))
            return QVariant::fromValue(
                callProcedure(m.value(QStringLiteral("procedure")).toString(), m.value(QStringLiteral("args")).toList())
                    .data);
        const QString name = m.value(QStringLiteral("statement")).toString();
        return QVariant::fromValue(selectAll(name, m.value(QStringLiteral("params")).toMap()));
    };
    QVariantList out{QVariant(), QVariant(), QVariant()};
    const QVariant customers = run(args[0]);
    int found = 0;
    // 1: the customer without unpaid month rows; 2: with them; 3: with the
    // sanitation rows as well (only asked for when sanitation is collected).
    if (!customers.isNull() && !customers.value<DataPacket>().rows.isEmpty()) {
        out[0] = customers;
        const QVariant months = run(args[1]);
        found = 1;
        if (!months.isNull() && !months.value<DataPacket>().rows.isEmpty()) {
            out[1] = months;
            found = 2;
            const QVariant ws = run(args[2]);
            if (!ws.isNull()) {
                out[2] = ws;
                found = 3;
            }
        }
    }
    if (outputs)
        *outputs = out;
    return found;
}

void ProviderService::endSession() {
    using namespace methods_cpp;
    if (m_sessionId.isEmpty())
        return;
    const QString session = m_sessionId;
    m_beat.reset();
    m_sessionId.clear();
    m_operator.clear();
    runStatement(m_db, m_dialect, QStringLiteral("DELETE FROM SY_Online WHERE SessionID = :s"), p({{"s", session}}));
}

} // namespace aq::server
