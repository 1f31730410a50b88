#pragma once
// One side of a race between two operators: a call made on a session of its
// own, on a thread of its own, so that two of them can meet in the database.
//
//   aq::test::Racer a(db, "li", kPassword, [&](aq::ProviderConnection& c) { return remit(c, ...); });
//   aq::test::Racer b(db, "wang", kPassword, same);
//   EXPECT_EQ(a.result(), ...);               // waits for the thread
//
// The answer is what `work` returns, or its refusal as "!code:text" (a
// ServerError), "!what" (any other exception) or "!login" when the session
// could not be opened.

#include "platform/appserver/client/LocalConnection.h"
#include "platform/common/ProviderConnection.h"
#include "tests/support/TestDb.h"

#include <QString>
#include <exception>
#include <functional>
#include <thread>
#include <utility>

namespace aq::test {

class Racer {
public:
    Racer(const TestDb& db, QString user, QString password, std::function<QString(ProviderConnection&)> work)
        : m_thread([this, location = db.location(), user = std::move(user), password = std::move(password),
                    work = std::move(work)] {
              try {
                  LocalConnection c(location);
                  m_result = TestDb::login(c, user, password) != QStringLiteral("0") ? QStringLiteral("!login")
                                                                                      : work(c);
              } catch (const ServerError& e) {
                  m_result = QStringLiteral("!") + e.code() + u':' + e.message();
              } catch (const std::exception& e) {
                  m_result = QStringLiteral("!") + QString::fromUtf8(e.what());
              }
          }) {}
    /// Waits for the call and answers it.
    QString result() {
        if (m_thread.joinable())
            m_thread.join();
        return m_result;
    }

private:
    // Declared before the thread: the thread writes it as soon as it starts.
    QString m_result;
    std::thread m_thread;
};

} // namespace aq::test
