/*
 * Shares numbered rows among a few threads and the caller. Each thread claims the next run from
 * one atomic counter, so no row goes out twice and a slow row holds up only its own thread. The
 * first exception is kept, stops the handing out of runs, and is rethrown after the joins.
 */
#include "toolkit/ParallelRows.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace velmar {

namespace {
constexpr std::size_t kRun = 32;  // rows a thread takes at a time
}  // namespace

void ForEachRowInParallel(std::size_t count, unsigned threads,
                          const std::function<void(std::size_t)>& work)
{
    const std::size_t runs = (count + kRun - 1) / kRun;
    // Helpers besides the caller, never more than there are runs: 40 rows make 2 runs, so 8
    // threads asked for give 2 helpers, and no rows give none.
    const std::size_t helpers = std::min<std::size_t>(std::max(threads, 1U), runs + 1) - 1;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorLock;
    std::exception_ptr error;
    const auto body = [&] {
        try {
            for (;;) {
                const std::size_t first = next.fetch_add(kRun);
                if (first >= count || failed.load())
                    return;
                const std::size_t end = std::min(count, first + kRun);
                for (std::size_t i = first; i < end; ++i)
                    work(i);
            }
        } catch (...) {
            std::lock_guard lock(errorLock);
            if (!error)
                error = std::current_exception();
            failed = true;
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(helpers);
    for (std::size_t t = 0; t < helpers; ++t) {
        try {
            pool.emplace_back(body);
        } catch (const std::system_error&) {
            break;  // fewer threads: the rows are taken all the same
        }
    }
    body();
    for (std::thread& thread : pool)
        thread.join();
    if (error)
        std::rethrow_exception(error);
}

}  // namespace velmar
