// How long the last load on the calling thread spent in each phase, for
// fltGetPhaseTimes. Kept per thread, like the options, so loads on several
// threads each report their own.
#ifndef SVGFLT_HOST_PHASE_TIMES_H
#define SVGFLT_HOST_PHASE_TIMES_H

#include <chrono>

// The seconds since the stopwatch started, or since the last lap.
class Stopwatch {
public:
    double lap() {
        const auto now = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(now - start_).count();
        start_ = now;
        return seconds;
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

void RememberPhaseTimes(double parseSeconds, double convertSeconds);

#endif
