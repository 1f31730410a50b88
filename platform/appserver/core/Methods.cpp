// The server object's methods: login, online state, the operation log and
// the calls around them. Session and online state live in the database
// (SY_Online, SY_Client, SY_LoginFails) so several servers can share it.

#include "platform/appserver/core/Password.h"
#include "platform/appserver/core/ProviderService.h"
#include "platform/appserver/db/Database.h"
#include "platform/appserver/schema/Schema.h"

#include <QRegularExpression>

namespace aq::server {
namespace {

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

} // namespace

QVariant ProviderService::callMethod(const QString& name, const QVariantList& args, QVariantList* outputs) {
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
    if (m == QStringLiteral("getcustdatas"))
        return getCustDatas(args, outputs);
    throw Error(err::kArgs, QStringLiteral("unknown method %1").arg(name));
}

bool ProviderService::recordFailure(const QString& code, const QString& siteKey, qint64 siteRecNo) {
    const QVariantMap key = p({{"u", code}, {"k", siteKey}, {"t", m_clock()}});
    QSqlQuery q = runStatement(m_db, m_dialect,
                               QStringLiteral("UPDATE SY_LoginFails SET Fails = Fails + 1, LastTime = :t "
                                              "WHERE UserCode = :u AND SiteKey = :k"),
                               key);
    if (q.numRowsAffected() == 0)
        runStatement(m_db, m_dialect,
                     QStringLiteral("INSERT INTO SY_LoginFails (UserCode, SiteKey, Fails, LastTime) VALUES (:u, :k, 1, :t)"),
                     key);
    QSqlQuery f = runStatement(m_db, m_dialect,
                               QStringLiteral("SELECT Fails FROM SY_LoginFails WHERE UserCode = :u AND SiteKey = :k"),
                               p({{"u", code}, {"k", siteKey}}));
    const int fails = f.next() ? f.value(0).toInt() : 0;
    if (fails < m_settings.maxLoginFailures)
        return false;
    if (siteRecNo > 0)
        runStatement(m_db, m_dialect, QStringLiteral("UPDATE SY_Client SET Disable = 1 WHERE RecNo = :r"),
                     p({{"r", siteRecNo}}));
    runStatement(m_db, m_dialect, QStringLiteral("DELETE FROM SY_LoginFails WHERE UserCode = :u AND SiteKey = :k"),
                 p({{"u", code}, {"k", siteKey}}));
    return true;
}

void ProviderService::writeLog(int kind, const QString& user, int funCode, const QString& site, const QString& ip,
                               const QString& text) {
    runStatement(m_db, m_dialect,
                 QStringLiteral("INSERT INTO SY_Logs (slType, slDate, slUserCode, slFunCode, slSeteName, slWorkIP, "
                                "slDesc) VALUES (:k, :d, :u, :f, :s, :i, :x)"),
                 p({{"k", kind}, {"d", m_clock()}, {"u", user.left(20)}, {"f", funCode}, {"s", site.left(50)},
                    {"i", ip.left(50)}, {"x", text.left(300)}}));
}

QString ProviderService::userLoginCheck(const QVariantList& args) {
    requireArgs(QStringLiteral("UserLoginCheck"), args, {6});
    const QString code = arg(args, 0).trimmed();
    const QString password = arg(args, 1);
    const QString ip = arg(args, 2).trimmed();
    const QString mac = arg(args, 3).trimmed();
    const QString pc = arg(args, 4).trimmed();
    const QString version = arg(args, 5).trimmed();
    if (code.isEmpty() || code.size() > 20 || code.contains(QRegularExpression(QStringLiteral("['=<>]"))))
        return QStringLiteral("1");

    const QDateTime now = m_clock();
    DbTransaction tx(m_db, m_dialect);
    // Register the workstation, or refresh its address.
    qint64 site = 0;
    bool locked = false;
    {
        QSqlQuery q = runStatement(m_db, m_dialect,
                                   QStringLiteral("SELECT RecNo, Disable FROM SY_Client WHERE MacNo = :m AND SiteName = :s"),
                                   p({{"m", mac.left(20)}, {"s", pc.left(50)}}));
        if (q.next()) {
            site = q.value(0).toLongLong();
            locked = q.value(1).toInt() != 0;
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
    }
    auto answer = [&tx](const char* a) {
        tx.commit();
        return QString::fromLatin1(a);
    };
    if (locked)
        return answer("5");

    QSqlQuery v = runSql(m_db, QStringLiteral("SELECT MinClientVersion FROM SY_Versions WHERE RecNo = 1"));
    const QString minVersion = v.next() ? v.value(0).toString().trimmed() : QString();
    if (!minVersion.isEmpty() && compareVersions(version, minVersion) < 0)
        return answer("4");

    const QString siteKey = siteKeyOf(mac, pc);
    QSqlQuery u = runStatement(m_db, m_dialect,
                               QStringLiteral("SELECT suUserCode, suPassword, suStates FROM SY_Users WHERE suUserCode = :c"),
                               p({{"c", code}}));
    if (!u.next())
        return answer(recordFailure(code, siteKey, site) ? "5" : "1");
    const QString stored = u.value(0).toString();
    if (!verifyPassword(password, u.value(1).toString()))
        return answer(recordFailure(stored, siteKey, site) ? "5" : "2");
    runStatement(m_db, m_dialect, QStringLiteral("DELETE FROM SY_LoginFails WHERE UserCode = :u AND SiteKey = :k"),
                 p({{"u", stored}, {"k", siteKey}}));
    if (u.value(2).toInt() != 0)
        return answer("3");

    // A re-login on this connection replaces its own session first.
    if (!m_sessionId.isEmpty()) {
        runStatement(m_db, m_dialect, QStringLiteral("DELETE FROM SY_Online WHERE SessionID = :s"),
                     p({{"s", m_sessionId}}));
        m_sessionId.clear();
        m_operator.clear();
    }
    runStatement(m_db, m_dialect, QStringLiteral("DELETE FROM SY_Online WHERE UserCode = :c AND LastSeen < :cut"),
                 p({{"c", stored}, {"cut", now.addSecs(-m_settings.sessionTimeoutSecs)}}));
    QSqlQuery online = runStatement(m_db, m_dialect, QStringLiteral("SELECT COUNT(*) FROM SY_Online WHERE UserCode = :c"),
                                    p({{"c", stored}}));
    if (online.next() && online.value(0).toInt() > 0)
        return answer("6");

    const QString session = randomToken();
    runStatement(m_db, m_dialect,
                 QStringLiteral("INSERT INTO SY_Online (SessionID, UserCode, WorkIP, MacNo, SiteName, ClientVersion, "
                                "LoginTime, LastSeen, ServerName) VALUES (:s, :u, :i, :m, :n, :v, :t, :t, :srv)"),
                 p({{"s", session}, {"u", stored}, {"i", ip.left(50)}, {"m", mac.left(20)}, {"n", pc.left(50)},
                    {"v", version.left(20)}, {"t", now}, {"srv", m_peer.serverName.left(100)}}));
    tx.commit();
    m_sessionId = session;
    m_operator = stored;
    m_workIp = ip;
    m_macNo = mac;
    m_siteName = pc;
    m_lastTouch = now;
    return QStringLiteral("0");
}

bool ProviderService::checkOnlines(const QVariantList& args) {
    requireArgs(QStringLiteral("CheckOnlines"), args, {1});
    if (m_sessionId.isEmpty())
        return false;
    if (arg(args, 0).trimmed().compare(m_operator, Qt::CaseInsensitive) != 0)
        return false;
    // The client asks every second: read only, and refresh LastSeen at most
    // every 10 seconds, so polling costs no write most of the time.
    const QDateTime now = m_clock();
    bool live = false;
    if (m_lastTouch.isValid() && m_lastTouch.secsTo(now) < 10) {
        QSqlQuery q = runStatement(m_db, m_dialect, QStringLiteral("SELECT 1 FROM SY_Online WHERE SessionID = :s"),
                                   p({{"s", m_sessionId}}));
        live = q.next();
    } else {
        QSqlQuery q = runStatement(m_db, m_dialect,
                                   QStringLiteral("UPDATE SY_Online SET LastSeen = :t WHERE SessionID = :s"),
                                   p({{"t", now}, {"s", m_sessionId}}));
        live = q.numRowsAffected() > 0;
        if (live)
            m_lastTouch = now;
    }
    if (!live) {
        m_sessionId.clear();
        m_operator.clear();
    }
    return live;
}

bool ProviderService::addSysLogs(const QVariantList& args) {
    requireArgs(QStringLiteral("AddSysLogs"), args, {6});
    requireSession();
    const int kind = qBound(0, arg(args, 0).toInt(), 2);
    QString user = arg(args, 1).trimmed();
    if (user.isEmpty())
        user = m_operator;
    const QString funCode = arg(args, 2).trimmed();
    writeLog(kind, user, funCode.toInt(), m_siteName, m_workIp, arg(args, 5));
    // Logging out ends the session; a "1020" entry naming another operator
    // (the one replaced by a re-login) only logs.
    if (funCode == QStringLiteral("1020") && user.compare(m_operator, Qt::CaseInsensitive) == 0)
        endSession();
    return true;
}

void ProviderService::enabledUser(const QVariantList& args) {
    requireArgs(QStringLiteral("EnabledUser"), args, {3, 5});
    const QString mac = arg(args, 1).trimmed();
    const QString pc = arg(args, 2).trimmed();
    ProcContext ctx(m_db, m_dialect, m_operator);
    DbTransaction tx(m_db, m_dialect);
    if (args.size() == 5) {
        const QString code = arg(args, 3).trimmed();
        QSqlQuery u = runStatement(m_db, m_dialect,
                                   QStringLiteral("SELECT suUserCode, suPassword, suStates FROM SY_Users WHERE suUserCode = :c"),
                                   p({{"c", code}}));
        const bool ok = u.next() && u.value(2).toInt() == 0 && verifyPassword(arg(args, 4), u.value(1).toString()) &&
                        ctx.hasRight(u.value(0).toString(), kClientAdmin);
        if (!ok) {
            recordFailure(code, siteKeyOf(mac, pc), 0);
            tx.commit();
            throw Error(err::kAuth, QStringLiteral("解锁需要有客户端管理权限的操作员和正确的密码!"));
        }
    } else {
        requireSession();
        if (!ctx.hasRight(m_operator, kClientAdmin))
            throw Error(err::kAuth, QStringLiteral("当前操作员没有此权限,请与管理员联系!"));
    }
    QSqlQuery q = runStatement(m_db, m_dialect,
                               QStringLiteral("UPDATE SY_Client SET Disable = 0 WHERE MacNo = :m AND SiteName = :s"),
                               p({{"m", mac.left(20)}, {"s", pc.left(50)}}));
    if (q.numRowsAffected() == 0)
        throw Error(err::kProc, QStringLiteral("没有此工作站!"));
    runStatement(m_db, m_dialect, QStringLiteral("DELETE FROM SY_LoginFails WHERE SiteKey = :k"),
                 p({{"k", siteKeyOf(mac, pc)}}));
    tx.commit();
}

QString ProviderService::checkUser(const QVariantList& args) {
    requireArgs(QStringLiteral("CheckUser"), args, {2});
    requireSession();
    const QString code = arg(args, 0).trimmed();
    DbTransaction tx(m_db, m_dialect);
    QSqlQuery u = runStatement(m_db, m_dialect,
                               QStringLiteral("SELECT suUserCode, suPassword, suStates FROM SY_Users WHERE suUserCode = :c"),
                               p({{"c", code}}));
    QString result;
    if (u.next() && u.value(2).toInt() == 0 && verifyPassword(arg(args, 1), u.value(1).toString()))
        result = u.value(0).toString();
    else
        recordFailure(code, siteKeyOf(m_macNo, m_siteName), 0);
    tx.commit();
    return result;
}

bool ProviderService::forceOffline(const QVariantList& args) {
    requireArgs(QStringLiteral("ForceOffline"), args, {4});
    const QString code = arg(args, 0).trimmed();
    const QString ip = arg(args, 2).trimmed();
    const QString pc = arg(args, 3).trimmed();
    DbTransaction tx(m_db, m_dialect);
    QSqlQuery u = runStatement(m_db, m_dialect,
                               QStringLiteral("SELECT suUserCode, suPassword, suStates FROM SY_Users WHERE suUserCode = :c"),
                               p({{"c", code}}));
    if (!u.next() || u.value(2).toInt() != 0 || !verifyPassword(arg(args, 1), u.value(1).toString())) {
        recordFailure(code, siteKeyOf(QString(), pc), 0);
        tx.commit();
        throw Error(err::kAuth, QStringLiteral("操作员或密码不正确,不能强制离线!"));
    }
    const QString stored = u.value(0).toString();
    runStatement(m_db, m_dialect, QStringLiteral("DELETE FROM SY_Online WHERE UserCode = :c"), p({{"c", stored}}));
    writeLog(0, stored, 1020, pc, ip, QStringLiteral("强制用户离线!"));
    tx.commit();
    if (stored.compare(m_operator, Qt::CaseInsensitive) == 0) {
        m_sessionId.clear();
        m_operator.clear();
    }
    return true;
}

int ProviderService::getCustDatas(const QVariantList& args, QVariantList* outputs) {
    requireArgs(QStringLiteral("GetCustDatas"), args, {3, 6});
    requireSession();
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
    if (!customers.isNull() && !customers.value<DataPacket>().rows.isEmpty()) {
        out[0] = customers;
        out[1] = run(args[1]);
        const QVariant ws = run(args[2]);
        found = 2;
        if (!ws.isNull()) {
            out[2] = ws;
            found = 3;
        }
    }
    if (outputs)
        *outputs = out;
    return found;
}

void ProviderService::endSession() {
    if (m_sessionId.isEmpty())
        return;
    const QString session = m_sessionId;
    m_sessionId.clear();
    m_operator.clear();
    runStatement(m_db, m_dialect, QStringLiteral("DELETE FROM SY_Online WHERE SessionID = :s"), p({{"s", session}}));
}

} // namespace aq::server
