// The task pool.
#include "job_pool.h"

#include <algorithm>

namespace zuv {

int processor_count() {
    unsigned n = std::thread::hardware_concurrency();
    return n ? (int)n : 1;
}

int default_jobs() { return std::min(processor_count(), MAX_DEFAULT_JOBS); }

TaskPool::TaskPool(int jobs) {
    if (jobs > 1)
        for (int t = 0; t < jobs; t++) threads.emplace_back([this] { work(); });
}

TaskPool::~TaskPool() {
    {
        std::lock_guard<std::mutex> guard(lock);
        stop = true;
    }
    work_given.notify_all();
    for (std::thread &t : threads) t.join();
}

size_t TaskPool::submit(std::function<void()> task) {
    std::lock_guard<std::mutex> guard(lock);
    tasks.emplace_back();
    tasks.back().run = std::move(task);
    work_given.notify_one();
    return first + tasks.size() - 1;
}

// Runs a queued task without the lock; its function, and what it holds, is
// let go as soon as it has ended.
void TaskPool::run(std::unique_lock<std::mutex> &guard, Task &task) {
    task.state = RUNNING;
    std::function<void()> body = std::move(task.run);
    guard.unlock();
    std::exception_ptr failure;
    try {
        body();
    } catch (...) {
        failure = std::current_exception();
    }
    body = nullptr;
    guard.lock();
    task.failure = failure;
    task.state = DONE;
    task_ended.notify_all();
}

void TaskPool::work() {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        if (next < first) next = first;
        while (next - first < tasks.size() && tasks[next - first].state != QUEUED) next++;
        if (stop) return;
        if (next - first == tasks.size()) {
            work_given.wait(guard);
            continue;
        }
        // Tasks are only dropped from the front once waited for, and this
        // one has not been: the reference stays good while it runs.
        run(guard, tasks[next - first]);
    }
}

void TaskPool::wait(size_t number) {
    std::unique_lock<std::mutex> guard(lock);
    Task &task = tasks[number - first];
    if (task.state == QUEUED) run(guard, task);
    task_ended.wait(guard, [&] { return task.state == DONE; });
    std::exception_ptr failure = task.failure;
    // Every task is waited for in turn: the ones before it are gone.
    while (!tasks.empty() && tasks.front().state == DONE && first <= number) {
        tasks.pop_front();
        first++;
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace zuv
