// Work shared out over a few threads, for the layers that paint or encode
// one picture in pieces. Internal to the project's C++ code.
#ifndef BASALT_THREADS_HPP
#define BASALT_THREADS_HPP

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace basalt {

// Calls piece(i) once for every i below count, on the calling thread and
// on up to threads - 1 more at once, and returns when every call has. No
// piece starts once one has answered something other than ok; the answer
// is ok, or the first other answer. Fewer threads than asked, when the
// system refuses one, give the same result, only later.
template <typename Piece>
int32_t EachPieceSideBySide(size_t count, unsigned threads, int32_t ok, Piece piece) {
    std::atomic<size_t> next{0};
    std::atomic<int32_t> answer{ok};
    auto work = [&] {
        for (size_t i = next++; i < count && answer.load() == ok; i = next++) {
            const int32_t status = piece(i);
            if (status != ok) {
                int32_t expected = ok;
                answer.compare_exchange_strong(expected, status);
            }
        }
    };
    const size_t helpers = count == 0 ? 0 : std::min<size_t>(threads > 0 ? threads - 1 : 0, count - 1);
    std::vector<std::thread> pool;
    try {
        pool.reserve(helpers);
        for (size_t i = 0; i < helpers; ++i) pool.emplace_back(work);
    } catch (...) {
        // Fewer threads only take longer.
    }
    work();
    for (std::thread& thread : pool) thread.join();
    return answer.load();
}

}  // namespace basalt

#endif
