#pragma once
// Rounds of a benchmark that a reader can trust: every round runs each side
// once, starting with a different side each round, so that no side always
// pays the first-call costs or always finds the caches another side warmed;
// a first round warms every side and is not counted. Prints the median and
// the spread (25th to 75th percentile) of each side in milliseconds, and the
// ratio of the medians to a base side. Header only, no Qt.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace aq::bench {

struct Stats {
    double median = 0; ///< ms
    double low = 0;    ///< 25th percentile, ms
    double high = 0;   ///< 75th percentile, ms
};

inline Stats stats(std::vector<double> ms)
{
    if (ms.empty())
        return {};
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * double(ms.size() - 1) + 0.5))]; };
    return {at(0.5), at(0.25), at(0.75)};
}

inline double timeMs(const std::function<void()>& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Side {
    std::string name;
    std::function<void()> run;
};

/// Runs one warm-up round and `rounds` rounds of sides that time
/// themselves (each run answers its own milliseconds, so that it can leave
/// its preparation out); the times of each side, in the order of `sides`.
inline std::vector<std::vector<double>> alternateTimed(int rounds, const std::vector<std::function<double()>>& sides)
{
    std::vector<std::vector<double>> times(sides.size());
    for (const auto& run : sides)
        run();
    for (int round = 0; round < rounds; ++round)
        for (size_t k = 0; k < sides.size(); ++k) {
            const size_t i = (size_t(round) + k) % sides.size();
            times[i].push_back(sides[i]());
        }
    return times;
}

/// Runs one warm-up round and `rounds` timed rounds of every side in turn;
/// the times of each side, in the order of `sides`.
inline std::vector<std::vector<double>> alternate(int rounds, const std::vector<Side>& sides)
{
    std::vector<std::function<double()>> timed;
    for (const Side& s : sides)
        timed.push_back([&s] { return timeMs(s.run); });
    return alternateTimed(rounds, timed);
}

/// One line: name, median [spread], and the ratio to `base` (a median) when it is not 0.
inline void printLine(const std::string& name, const Stats& s, double base = 0)
{
    if (base > 0)
        std::printf("%-34s %9.2f ms [%8.2f-%8.2f]  ratio %.2f\n", name.c_str(), s.median, s.low, s.high,
                    s.median / base);
    else
        std::printf("%-34s %9.2f ms [%8.2f-%8.2f]\n", name.c_str(), s.median, s.low, s.high);
}

/// Runs the sides and prints each against the first.
inline std::vector<Stats> compare(int rounds, const std::vector<Side>& sides)
{
    const auto times = alternate(rounds, sides);
    std::vector<Stats> out;
    for (size_t i = 0; i < sides.size(); ++i) {
        out.push_back(stats(times[i]));
        printLine(sides[i].name, out.back(), i == 0 ? 0 : out.front().median);
    }
    return out;
}

} // namespace aq::bench
