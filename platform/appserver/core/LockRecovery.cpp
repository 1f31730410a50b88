/*
 * Clears an operator's failed-login counters and re-enables the workstations where that operator
 * failed, working directly on the database. runUnlockCommand checks the location, opens and
 * migrates the database, then hands over to unlockOperator, which does its lookups, deletions,
 * workstation updates and log entry inside one transaction. The result travels back to be printed
 * and sent to syslog. Failures raised as Error become a message on stderr and exit code 1.
 */
#include "platform/appserver/core/LockRecovery.h"

#include "platform/appserver/ServerError.h"
#include "platform/appserver/db/Database.h"
#include "platform/appserver/schema/Migrator.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSysInfo>

#include <cstdio>
#include <syslog.h>
#include <unistd.h>

namespace aq::server {

namespace {
namespace lock_recovery_cpp {

QVariantMap p(std::initializer_list<std::pair<const char*, QVariant>> values) {
    QVariantMap m;
    for (const auto& [k, v] : values)
        m.insert(QString::fromLatin1(k), v);
    return m;
}

constexpr int kClientAdmin = 1014; // the function code of workstation management

} // namespace lock_recovery_cpp
} // namespace

// Must build the same text as siteKeyOf in Methods.cpp, or the counters stored at login are not
// found: " AA " and "PC1 " give "AA|PC1". Nothing is cut to column width here.
QString loginSiteKey(const QString& mac, const QString& computer) {
    return mac.trimmed() + u'|' + computer.trimmed();
}

UnlockResult unlockOperator(QSqlDatabase db, const Dialect& dialect, const QString& code,
                            const QStringList& moreSites, const QString& via) {
    using namespace lock_recovery_cpp;
    UnlockResult result;
    DbTransaction tx(db, dialect);
    {
        QSqlQuery u = runStatement(db, dialect, QStringLiteral("SELECT suUserCode FROM SY_Users WHERE suUserCode = :c"),
                                   p({{"c", code.trimmed()}}));
        if (!u.next())
            throw Error(err::kProc, QStringLiteral("不存在操作员 %1").arg(code.trimmed()));
        // The stored spelling is used from here on, because the login counters are keyed by it and
        // not by what was typed.
        result.operatorCode = u.value(0).toString();
    }
    QStringList sites;
    {
        // Has to run before the operator's rows are deleted below: those with a SiteKey are the
        // record of where the passwords failed.
        QSqlQuery s = runStatement(db, dialect,
                                   QStringLiteral("SELECT SiteKey FROM SY_LoginFails WHERE UserCode = :u AND SiteKey <> ''"),
                                   p({{"u", result.operatorCode}}));
        while (s.next())
            sites << s.value(0).toString();
    }
    for (const QString& k : moreSites)
        if (!k.isEmpty() && !sites.contains(k))
            sites << k;
    runStatement(db, dialect, QStringLiteral("DELETE FROM SY_LoginFails WHERE UserCode = :u"),
                 p({{"u", result.operatorCode}}));
    for (const QString& key : std::as_const(sites)) {
        // The workstation's own counter goes too, otherwise failures already counted there would
        // bring the next lock sooner.
        runStatement(db, dialect, QStringLiteral("DELETE FROM SY_LoginFails WHERE UserCode = '' AND SiteKey = :k"),
                     p({{"k", key}}));
        // For "AA|PC1" bar is 2, giving MacNo "AA" and SiteName "PC1". The cuts to 20 and 50
        // characters match how login stores these columns, while the key itself is uncut.
        const qsizetype bar = key.indexOf(u'|');
        // The Disable condition keeps unlocked workstations out of the affected rows, so the
        // result lists just those whose lock was really lifted.
        QSqlQuery q = runStatement(db, dialect,
                                   QStringLiteral("UPDATE SY_Client SET Disable = 0 WHERE MacNo = :m AND SiteName = :s "
                                                  "AND Disable <> 0"),
                                   p({{"m", key.left(bar).left(20)}, {"s", key.mid(bar + 1).left(50)}}));
        if (q.numRowsAffected() > 0)
            result.unlockedSites << key;
    }
    const QString text = QStringLiteral("%1: 解除操作员[%2]的登录锁定%3")
                             .arg(via, result.operatorCode,
                                  result.unlockedSites.isEmpty()
                                      ? QString()
                                      : QStringLiteral(",解锁工作站[%1]").arg(result.unlockedSites.join(u',')));
    // Shares the transaction with the unlock, so neither is committed without the other. The row
    // carries the unlocked operator's code and this machine's name.
    runStatement(db, dialect,
                 QStringLiteral("INSERT INTO SY_Logs (slType, slDate, slUserCode, slFunCode, slSeteName, slWorkIP, "
                                "slDesc) VALUES (0, :d, :u, :f, :s, '', :x)"),
                 p({{"d", QDateTime::currentDateTime()},
                    {"u", result.operatorCode.left(20)},
                    {"f", kClientAdmin},
                    {"s", QSysInfo::machineHostName().left(50)},
                    {"x", text.left(300)}}));
    tx.commit();
    return result;
}

int runUnlockCommand(const QString& location, const QString& code, const QStringList& moreSites,
                     const QString& program) {
    QString error;
    const auto config = DbConfig::parse(location, &error);
    if (!config) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(program), qPrintable(error));
        return 1;
    }
    // A missing file is a wrong path, not a database to create.
    if (!config->isPostgres() && !QFileInfo::exists(config->target)) {
        std::fprintf(stderr, "%s: no database at %s\n", qPrintable(program), qPrintable(config->target));
        return 1;
    }
    const Dialect& dialect = Dialect::forBackend(config->backend);
    const QString name = uniqueConnectionName(QStringLiteral("aq-unlock"));
    int rc = 0;
    try {
        QSqlDatabase db = openDatabase(*config, ServerSettings{}, name);
        // Checked ahead of migrate, so a database without a schema is refused rather than
        // migrated.
        if (schemaVersion(db, dialect) == 0)
            throw Error(err::kDb, QStringLiteral("database %1 is not initialised").arg(config->displaySpec()));
        migrate(db, dialect);
        const UnlockResult r = unlockOperator(db, dialect, code, moreSites, program + QStringLiteral(" --unlock"));
        const QString sites = r.unlockedSites.isEmpty() ? QStringLiteral("none was locked") : r.unlockedSites.join(u' ');
        std::printf("%s: operator \"%s\" unlocked on %s; workstations unlocked: %s\n", qPrintable(program),
                    qPrintable(r.operatorCode), qPrintable(config->displaySpec()), qPrintable(sites));
        openlog(qPrintable(program), LOG_PID, LOG_AUTH);
        // The SY_Logs row doesn't tell which system account ran the command; the uid here does.
        syslog(LOG_NOTICE, "operator %s unlocked on %s by uid %u; workstations unlocked: %s",
               qPrintable(r.operatorCode), qPrintable(config->displaySpec()), unsigned(getuid()), qPrintable(sites));
        closelog();
    } catch (const Error& e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(program), qPrintable(e.message()));
        rc = 1;
    }
    // Reached after success and after a caught Error alike. The db handle has gone out of scope
    // with the try block by now, as Qt wants before a connection is removed.
    closeDatabase(name);
    return rc;
}

} // namespace aq::server
