#pragma once
// An operator's in-process session for a test, logged in:
//
//   conn = aq::test::loggedInSession(db, "li", kPassword);

#include "platform/appserver/client/LocalConnection.h"
#include "tests/support/TestDb.h"

#include <QString>
#include <gtest/gtest.h>
#include <memory>

namespace aq::test {

/// A new session on the test database logged in as `user`; a refused login
/// fails the test, and the session comes back all the same.
inline std::unique_ptr<LocalConnection> loggedInSession(const TestDb& db, const QString& user, const QString& password,
                                                        const QString& mac = QStringLiteral("02-00-00-00-00-01")) {
    auto c = std::make_unique<LocalConnection>(db.location());
    EXPECT_EQ(TestDb::login(*c, user, password, mac), QStringLiteral("0")) << "the login of " << user.toStdString();
    return c;
}

} // namespace aq::test
