// Many documents through one sub-command: worker processes, a progress bar
// on a terminal, stopping at the first failure unless asked to keep going,
// and a summary.
#ifndef SVGFLT_HOST_BATCH_H
#define SVGFLT_HOST_BATCH_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>

namespace svgflt_host {

struct BatchSettings {
    unsigned workers = 1;    // processes; 1 runs every job in this process
    bool keepGoing = false;  // false: no job starts after the first failure
    bool progress = false;   // a progress bar on standard error
};

struct BatchResult {
    size_t ok = 0;
    size_t failed = 0;
    size_t notStarted = 0;
    std::map<int32_t, size_t> failuresByStatus;  // StatusCrashed for a worker that died
};

// The status of a job whose worker died before it answered.
constexpr int32_t StatusCrashed = INT32_MIN + 1;

// Runs job(0) ... job(count - 1); each answers 1 for success or a failure
// status and says itself why it failed. Workers are separate processes
// (fork): the plug-in's loads share process-wide state, so they never run
// side by side in one process.
BatchResult RunBatch(size_t count, const BatchSettings& settings, const std::function<int32_t(size_t)>& job);

// "12 file(s): 10 ok, 2 failed (1 with -9, 1 with -7)" on standard error.
void PrintSummary(const BatchResult& result);

// The number of processors this process may use.
unsigned ProcessorCount();

}  // namespace svgflt_host

#endif
