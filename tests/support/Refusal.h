#pragma once
// The server's refusal of a call, for tests that expect one or expect none:
//
//   EXPECT_EQ(aq::test::refusal([&] { conn->callProcedure(...); }), "proc:...");
//   EXPECT_EQ(aq::test::refusal([&] { ... }), QString());   // went through

#include "platform/common/ProviderConnection.h"

#include <QString>
#include <functional>

namespace aq::test {

/// Runs `call`; answers the refusal as "code:text", or an empty string when
/// the call went through. Anything but a ServerError passes on to the test.
inline QString refusal(const std::function<void()>& call) {
    try {
        call();
    } catch (const ServerError& e) {
        return e.code() + u':' + e.message();
    }
    return QString();
}

} // namespace aq::test
