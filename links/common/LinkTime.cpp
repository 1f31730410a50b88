/*
 * Stretches or shrinks time-outs by a process-wide factor and measures deadlines on the steady
 * clock, which clock changes do not affect. An override set in code beats the environment
 * variable, which is read anew on each call without one. Deadline takes its milliseconds as given,
 * so scaling is up to the caller.
 */
#include "links/common/LinkTime.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace aq::link {

namespace {
// 0 means no override.
std::atomic<double> g_override{0.0};

double envScale()
{
    const char *v = std::getenv("AQ_LINK_TIME_SCALE");
    if (!v || !*v)
        return 1.0;
    char *end = nullptr;
    double f = std::strtod(v, &end);
    if (end == v || !std::isfinite(f) || f <= 0.0)
        return 1.0;
    return f;
}
} // namespace

double linkTimeScale()
{
    double o = g_override.load(std::memory_order_relaxed);
    return o > 0.0 ? o : envScale();
}

void setLinkTimeScale(double factor)
{
    // Zero, negative and NaN factors all remove the override.
    g_override.store(factor > 0.0 ? factor : 0.0, std::memory_order_relaxed);
}

uint32_t scaledMs(uint32_t ms)
{
    // Zero and the all-ones value pass unscaled; the cap below keeps scaled results from reaching
    // all-ones.
    if (ms == 0 || ms == 0xFFFFFFFFu)
        return ms;
    double f = linkTimeScale();
    if (f == 1.0)
        return ms;
    // Rounds up: 25 ms at 0.5 gives 13.
    double v = std::ceil(double(ms) * f);
    if (v < 1.0)
        return 1;
    if (v >= double(0xFFFFFFFEu))
        return 0xFFFFFFFEu;
    return uint32_t(v);
}

Deadline::Deadline(uint32_t ms)
    : m_end(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms))
{
}

bool Deadline::expired() const
{
    return std::chrono::steady_clock::now() >= m_end;
}

int Deadline::remainingMs() const
{
    // The cast truncates, so this can return 0 just before expired() turns true.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    m_end - std::chrono::steady_clock::now()).count();
    if (left <= 0)
        return 0;
    if (left > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return int(left);
}

} // namespace aq::link
