// Work shared out over a few threads, for the layers that paint or encode
// one picture in pieces. Internal to the project's C++ code.
#ifndef BASALT_THREADS_HPP
#define BASALT_THREADS_HPP

#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace basalt {

// Runs work on the calling thread and on up to helpers more at once, and
// returns when every run has. work takes its pieces itself (an atomic
// counter), so fewer threads than asked, when the system refuses one, give
// the same result, only later.
template <typename Work>
void RunSideBySide(size_t helpers, Work& work) {
    std::vector<std::thread> pool;
    try {
        pool.reserve(helpers);
        for (size_t i = 0; i < helpers; ++i) pool.emplace_back(std::ref(work));
    } catch (...) {
        // Fewer threads only take longer.
    }
    work();
    for (std::thread& thread : pool) thread.join();
}

}  // namespace basalt

#endif
