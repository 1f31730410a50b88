#pragma once
// Getting back in after the login locks: a command run on the machine that
// holds the database (aquabill-server --unlock, or aquabill --unlock for the
// embedded database) lifts an operator's lock and the locks of the
// workstations where that operator's passwords failed. It never goes over the
// network: whoever can run it can open the database anyway. Each use is
// written to the operation log (SY_Logs) and to syslog.

#include "platform/appserver/db/Dialect.h"

#include <QSqlDatabase>
#include <QStringList>

namespace aq::server {

struct UnlockResult {
    QString operatorCode;          ///< as stored
    QStringList unlockedSites;     ///< "MAC|computer" of the workstations whose lock was lifted
};

/// The workstation key the login counters and SY_Client use ("MAC|computer").
QString loginSiteKey(const QString& mac, const QString& computer);

/** Lifts the login locks of an operator: its failure counters everywhere, and
 *  the workstations where its passwords failed (plus `moreSites`), then logs it.
 *  @param[in] via who ran it, for the log ("aquabill-server --unlock")
 *  @throws Error code "proc" when there is no such operator. */
UnlockResult unlockOperator(QSqlDatabase db, const Dialect& dialect, const QString& code,
                            const QStringList& moreSites, const QString& via);

/** The command: opens the database at `location` ("sqlite:FILE" or
 *  "postgres:CONNINFO"), unlocks, prints what it did to stdout or why not to
 *  stderr. @return the program's exit code (0 done, 1 failed). */
int runUnlockCommand(const QString& location, const QString& code, const QStringList& moreSites,
                     const QString& program);

} // namespace aq::server
