// A pool of threads for the packer's tasks: whole members and pieces of
// members alike, so that many small files and one large one both keep
// every thread busy.
#ifndef ZUV_JOB_POOL_H
#define ZUV_JOB_POOL_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zuv {

// Tasks are numbered from 0 in the order they are given and taken by the
// threads in that order. The thread that gives them waits for each in turn;
// it bounds how many are given ahead, and so the room their data takes.
struct TaskPool {
    // With jobs of 1 no thread is started: a task runs when it is waited for.
    explicit TaskPool(int jobs);
    // Waits for the tasks running; those not yet started are dropped.
    ~TaskPool();
    TaskPool(const TaskPool &) = delete;
    TaskPool &operator=(const TaskPool &) = delete;

    // Returns the task's number.
    size_t submit(std::function<void()> task);
    // Returns once the task has ended, running it on the calling thread if
    // no thread has taken it yet; an exception from it is thrown from here.
    void wait(size_t task);

  private:
    enum State : char { QUEUED, RUNNING, DONE };
    struct Task {
        std::function<void()> run;
        State state = QUEUED;
        std::exception_ptr failure;
    };
    std::mutex lock;
    // Threads wait for work, and the giver for a task to end: apart, so
    // that a new task wakes one thread and an ended one only the giver.
    std::condition_variable work_given;
    std::condition_variable task_ended;
    std::deque<Task> tasks;   // the task numbered n is tasks[n - first]; a deque keeps
                              // references to them good while tasks are added
    size_t first = 0;         // tasks before this one have been waited for
    size_t next = 0;          // no task before this one is queued
    bool stop = false;
    std::vector<std::thread> threads;

    void work();
    void run(std::unique_lock<std::mutex> &guard, Task &task);
};

// The number of processors, at least 1.
int processor_count();

// The jobs of a run that names none: one per processor, up to a number
// whose threads (about 3 MiB each, the finders, parsers and pieces in
// flight) keep the packer within 64 MiB on any input.
constexpr int MAX_DEFAULT_JOBS = 16;
int default_jobs();

}  // namespace zuv

#endif
