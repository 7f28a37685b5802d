/*
 * Runs a job for the indexes 0 to count - 1, in this process or spread over forked workers, and
 * tallies the outcomes. RunBatch maps the shared state before it forks, so the parent and the
 * workers see the same counters and status slots. Work claims indexes one at a time until they run
 * out or a failure stops the batch. The parent waits for the workers, redraws the progress bar if
 * asked, and only then reads the slots. A job whose process died is recognised by the running mark
 * it left in its slot.
 */
#include "batch.h"

#include "commands.h"
#include "svgflt/status.h"

#include <atomic>
#include <cstdio>
#include <new>
#include <csignal>
#include <sched.h>
#include <sys/prctl.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace svgflt_host {
namespace {

// These two marks share the slots with job results, so Work stores StatusCrashed when a job
// returns either of them.
constexpr int32_t kNotStarted = 0;
constexpr int32_t kRunning = INT32_MIN;

// Shared between the worker processes through an anonymous shared mapping;
// lock-free atomics work across processes.
struct SharedProgress {
    // Runs past the number of jobs, since a worker learns that none is left by claiming an index
    // that is too high.
    std::atomic<size_t> next{0};
    std::atomic<size_t> done{0};
    std::atomic<bool> stop{false};
};

// One mapping holds the SharedProgress and, right behind it, one status per job. It must exist
// before the fork, because a mapping made later would be private to the process that made it. The
// accessors for progress and status may be used only when ok() is true.
class SharedState {
public:
    explicit SharedState(size_t count) : count_(count) {
        bytes_ = sizeof(SharedProgress) + count * sizeof(std::atomic<int32_t>);
        void* memory = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) return;
        memory_ = memory;
        progress_ = new (memory) SharedProgress;
        statuses_ = reinterpret_cast<std::atomic<int32_t>*>(static_cast<char*>(memory) + sizeof(SharedProgress));
        for (size_t i = 0; i < count; ++i) new (&statuses_[i]) std::atomic<int32_t>(kNotStarted);
    }
    ~SharedState() {
        if (memory_) munmap(memory_, bytes_);
    }
    SharedState(const SharedState&) = delete;
    SharedState& operator=(const SharedState&) = delete;
    bool ok() const { return memory_ != nullptr; }
    SharedProgress& progress() { return *progress_; }
    std::atomic<int32_t>& status(size_t index) { return statuses_[index]; }
    size_t count() const { return count_; }

private:
    size_t count_;
    size_t bytes_ = 0;
    void* memory_ = nullptr;
    SharedProgress* progress_ = nullptr;
    std::atomic<int32_t>* statuses_ = nullptr;
};

void DrawProgress(size_t done, size_t count) {
    constexpr int kBarWidth = 30;
    // Rounds down, so 5 of 12 fills 12 of the 30 places and the bar is full only when the last job
    // is done.
    const int filled = count ? static_cast<int>(done * kBarWidth / count) : kBarWidth;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.resize(kBarWidth, '.');
    std::fprintf(stderr, "\r[%s] %zu/%zu", bar.c_str(), done, count);
    std::fflush(stderr);
}

void EndProgress() { std::fprintf(stderr, "\r\033[K"); }

// Takes jobs until none is left or a failure stops the batch.
void Work(SharedState& state, const BatchSettings& settings, const std::function<int32_t(size_t)>& job,
          bool drawsProgress) {
    SharedProgress& progress = state.progress();
    for (;;) {
        // Looked at only between jobs, so a job already under way in another worker runs to its
        // end after a failure.
        if (progress.stop.load()) return;
        // The atomic add hands an index to one worker only, without a lock.
        const size_t index = progress.next.fetch_add(1);
        if (index >= state.count()) return;
        // Stored before the job runs: if the process dies inside it, the mark stays and RunBatch
        // counts the job as crashed.
        state.status(index).store(kRunning);
        const int32_t status = job(index);
        state.status(index).store(status == kRunning || status == kNotStarted ? StatusCrashed : status);
        const size_t done = progress.done.fetch_add(1) + 1;
        if (status != StatusSuccess && !settings.keepGoing) progress.stop.store(true);
        if (drawsProgress) DrawProgress(done, state.count());
    }
}

}  // namespace

unsigned ProcessorCount() {
    cpu_set_t set;
    // The affinity mask comes first because it reflects a limit put on this process, which the
    // number of online processors does not.
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1u;
}

BatchResult RunBatch(size_t count, const BatchSettings& settings, const std::function<int32_t(size_t)>& job) {
    BatchResult result;
    SharedState state(count);
    if (!state.ok()) {
        // No job has run at this point; the whole batch is reported as failed for lack of memory.
        result.failed = count;
        result.failuresByStatus[StatusNoMemory] = count;
        return result;
    }
    // No more workers than jobs: 8 workers for 3 jobs become 3. With 0 or 1 the work is done here
    // without a fork.
    const size_t workers = settings.workers < count ? settings.workers : count;
    const bool drawsProgress = settings.progress && count > 1;
    SetProgressOnScreen(drawsProgress);
    if (workers <= 1) {
        Work(state, settings, job, drawsProgress);
    } else {
        // Text still buffered at the fork would be copied into the workers and written again by
        // their own flushes.
        std::fflush(stdout);
        std::fflush(stderr);
        std::vector<pid_t> children;
        for (size_t w = 0; w < workers; ++w) {
            const pid_t child = fork();
            if (child == 0) {
                // A worker ends with the batch: an interrupted parent leaves
                // no worker writing on.
                prctl(PR_SET_PDEATHSIG, SIGTERM);
                // A parent that ended before the prctl call triggers no signal, so a worker
                // already handed to process 1 quits here.
                if (getppid() == 1) _exit(1);
                Work(state, settings, job, false);
                // _exit does not flush the stdio buffers, so the worker's output must be written
                // out first. It also skips the exit handlers and static destructors inherited from
                // the parent.
                std::fflush(stdout);
                std::fflush(stderr);
                _exit(0);
            }
            if (child > 0) children.push_back(child);
        }
        // Without any worker, this process does the work itself.
        if (children.empty()) Work(state, settings, job, drawsProgress);
        size_t running = children.size();
        while (running > 0) {
            int wstatus = 0;
            // With a bar to draw the call returns 0 at once while workers still run, and the loop
            // redraws and sleeps for a tenth of a second. Without one it blocks until a worker
            // ends.
            const pid_t ended = waitpid(-1, &wstatus, drawsProgress ? WNOHANG : 0);
            if (ended > 0) --running;
            else if (ended < 0) break;
            else {
                DrawProgress(state.progress().done.load(), count);
                usleep(100 * 1000);
            }
        }
    }
    if (drawsProgress) EndProgress();
    SetProgressOnScreen(false);
    for (size_t i = 0; i < count; ++i) {
        const int32_t status = state.status(i).load();
        if (status == StatusSuccess) ++result.ok;
        else if (status == kNotStarted) ++result.notStarted;
        else {
            ++result.failed;
            // A slot still marked as running belongs to a worker that died in its job.
            ++result.failuresByStatus[status == kRunning ? StatusCrashed : status];
        }
    }
    return result;
}

// With 3 ok, 2 failed with status 9 and 1 not started, the line reads "6 file(s): 3 ok, 2 failed
// (2 with 9), 1 not started after the first failure".
void PrintSummary(const BatchResult& result) {
    std::string text = std::to_string(result.ok + result.failed + result.notStarted) + " file(s): " +
                       std::to_string(result.ok) + " ok, " + std::to_string(result.failed) + " failed";
    if (!result.failuresByStatus.empty()) {
        text += " (";
        bool first = true;
        for (const auto& entry : result.failuresByStatus) {
            if (!first) text += ", ";
            first = false;
            text += std::to_string(entry.second) +
                    (entry.first == StatusCrashed ? std::string(" crashed") : " with " + std::to_string(entry.first));
        }
        text += ")";
    }
    if (result.notStarted) text += ", " + std::to_string(result.notStarted) + " not started after the first failure";
    std::fprintf(stderr, "svgflt: %s\n", text.c_str());
}

}  // namespace svgflt_host
