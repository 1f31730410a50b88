/*
 * Drives the library's shared state directly, linked in and without a handheld. Detection and the
 * finish calls set a status word and a last error code, which the exports read back. A claim must
 * be ended before the next one succeeds.
 */
#include "links/hclink/hclink.h"
#include "links/hclink/internal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace aq::hclink;

TEST(Library, FailedDetectionRecordsNoLinkForTheDetectingExports)
{
    for (int i = 1; i <= 4; ++i)
        ::setenv(("AQ_LINK_COM" + std::to_string(i)).c_str(), "/nonexistent/tty", 1);
    // The detection must start from the new generation, so this is checked first.
    ASSERT_EQ(lib().linkMode.load(), 3);
    EXPECT_FALSE(detectForExport());
    EXPECT_EQ(GetLastErrCode(), HCLINK_ERR_NO_LINK);
    EXPECT_EQ(thrdQueryStatus(), HCLINK_STATUS_FAILED);
    // The error code stays until the next failure; a success does not clear it.
    finishOk();
    EXPECT_EQ(GetLastErrCode(), HCLINK_ERR_NO_LINK);
    for (int i = 1; i <= 4; ++i)
        ::unsetenv(("AQ_LINK_COM" + std::to_string(i)).c_str());
}

TEST(Library, StatusWordAndRunningFlagRefuseASecondClaim)
{
    ASSERT_TRUE(claimStatus());
    EXPECT_FALSE(claimStatus());
    EXPECT_EQ(thrdQueryStatus(), HCLINK_STATUS_RUNNING);
    // A busy library does nothing and keeps the error code.
    uint32_t before = GetLastErrCode();
    // 3 means busy: the claim above is still held, so no detection is tried.
    EXPECT_EQ(HcMakeDir(1, 9600, "A:/X"), 3u);
    EXPECT_EQ(GetLastErrCode(), before);
    finishFailed(kErrSend);
    EXPECT_EQ(thrdQueryStatus(), HCLINK_STATUS_FAILED);
    EXPECT_TRUE(claimStatus());
    finishOk();

    ASSERT_TRUE(claimRunning());
    EXPECT_FALSE(claimRunning());
    EXPECT_EQ(thrdQueryStatus(), HCLINK_STATUS_RUNNING);
    // Releasing the running flag returns the status to idle, so no finish call is needed.
    releaseRunning();
    EXPECT_EQ(thrdQueryStatus(), HCLINK_STATUS_IDLE);
}
