// A pool of threads that runs numbered tasks while the calling thread takes
// their results in order.
#ifndef ZUV_JOB_POOL_H
#define ZUV_JOB_POOL_H

#include <cstddef>
#include <functional>

namespace zuv {

// Runs task(0 .. count-1) on up to `jobs` threads and consume(i) on the
// calling thread for i = 0, 1, ... in order, each once its task has ended.
// At most 2 * jobs tasks are started ahead of the one being consumed, so
// their results take bounded room. An exception from task(i) is thrown
// from here when i's turn to be consumed comes; the tasks still running
// are waited for first. With jobs of 1 no thread is started: each task
// runs just before its consume.
void run_in_order(size_t count, int jobs, const std::function<void(size_t)> &task,
                  const std::function<void(size_t)> &consume);

// The number of processors, at least 1.
int processor_count();

}  // namespace zuv

#endif
