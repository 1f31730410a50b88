#pragma once
/**
 * @file LinkTime.h
 * Protocol waits and their scale.
 *
 * Every protocol wait of the link libraries goes through scaledMs(), so a
 * test can shorten (or a slow machine lengthen) all of them at once through
 * the environment variable AQ_LINK_TIME_SCALE (a positive decimal factor;
 * absent, empty or invalid means 1). setLinkTimeScale() overrides the
 * variable inside one library instance.
 */

#include <chrono>
#include <cstdint>

namespace aq::link {

/** The current factor: the override, else AQ_LINK_TIME_SCALE, else 1. */
double linkTimeScale();

/** Overrides the factor for this library instance; 0 or less removes the override. */
void setLinkTimeScale(double factor);

/**
 * A protocol time-out in milliseconds, multiplied by the factor.
 * 0 stays 0 and 0xFFFFFFFF stays 0xFFFFFFFF (they have special meanings in
 * some protocols); any other value stays at least 1 and below 0xFFFFFFFF.
 */
uint32_t scaledMs(uint32_t ms);

/** A point in the future on the monotonic clock. */
class Deadline {
public:
    /** A deadline @p ms milliseconds from now (not scaled: scale first). */
    explicit Deadline(uint32_t ms);
    bool expired() const;
    /** Milliseconds left, 0 when expired, at most INT32_MAX. */
    int remainingMs() const;

private:
    std::chrono::steady_clock::time_point m_end;
};

} // namespace aq::link
