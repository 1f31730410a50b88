#pragma once
// The session the screenshot programs' windows open on: a fresh in-process
// server (ServerTestDb), a temporary application folder, the session's
// variables for the administrator in company "00", the scripted message seam
// and, once logged in, the data module.
//   test::ScreenshotSession session;
//   auto& [db, dir, vars, msg, module] = session;
//   vars.LoginDate = ...;  db.query(...);  // before or after the login
//   if (!session.login())
//       return 1;
//   TMainDM& dm = *module;

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "tests/MainFrm/ServerTestDb.h"

#include <QTemporaryDir>
#include <memory>

namespace aq::test {

struct ScreenshotSession {
    ServerTestDb db;
    QTemporaryDir dir;
    CommonVar vars;
    ScriptedMessageSeam msg;
    std::unique_ptr<TMainDM> dm; ///< made by login()

    ScreenshotSession() {
        vars.AppPath = dir.path() + u'/';
        vars.CurUserCode = QStringLiteral("admin");
        vars.CurCompCode = QStringLiteral("00");
    }

    /// Runs each statement (UTF-8 text) on the database.
    template <size_t N> void seed(const char* const (&statements)[N]) {
        for (const char* s : statements)
            db.query(QString::fromUtf8(s));
    }

    /// Makes the data module on the session's variables, not yet connected.
    TMainDM& open() {
        dm = std::make_unique<TMainDM>(vars, msg, db.factory());
        return *dm;
    }

    /// Makes the data module and starts the administrator's session, with
    /// the cache files a login writes when `caches`; false when the login is
    /// refused.
    bool login(bool caches = false) {
        TMainDM& module = open();
        const QString answer = caches ? startAdminSessionWithCaches(module, vars) : startAdminSession(module, vars);
        return answer == QLatin1String("0");
    }
};

} // namespace aq::test
