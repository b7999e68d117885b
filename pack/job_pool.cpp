// The job pool.
#include "job_pool.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace zuv {

int processor_count() {
    unsigned n = std::thread::hardware_concurrency();
    return n ? (int)n : 1;
}

void run_in_order(size_t count, int jobs, const std::function<void(size_t)> &task,
                  const std::function<void(size_t)> &consume) {
    if (jobs <= 1) {
        for (size_t i = 0; i < count; i++) {
            task(i);
            consume(i);
        }
        return;
    }
    std::mutex lock;
    std::condition_variable changed;
    std::vector<char> done(count, 0);
    std::vector<std::exception_ptr> failure(count);
    size_t next_task = 0;   // the next task a thread takes
    size_t consumed = 0;    // tasks below this have been consumed
    bool stop = false;
    const size_t ahead = 2 * (size_t)jobs;

    auto worker = [&] {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            changed.wait(guard, [&] { return stop || next_task >= count || next_task < consumed + ahead; });
            if (stop || next_task >= count) return;
            size_t i = next_task++;
            guard.unlock();
            try {
                task(i);
            } catch (...) {
                failure[i] = std::current_exception();
            }
            guard.lock();
            done[i] = 1;
            changed.notify_all();
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < jobs && (size_t)t < count; t++) threads.emplace_back(worker);
    auto finish = [&] {
        {
            std::lock_guard<std::mutex> guard(lock);
            stop = true;
        }
        changed.notify_all();
        for (std::thread &t : threads) t.join();
    };
    try {
        for (size_t i = 0; i < count; i++) {
            {
                std::unique_lock<std::mutex> guard(lock);
                changed.wait(guard, [&] { return done[i] != 0; });
            }
            if (failure[i]) std::rethrow_exception(failure[i]);
            consume(i);
            std::lock_guard<std::mutex> guard(lock);
            consumed = i + 1;
            changed.notify_all();
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

}  // namespace zuv
