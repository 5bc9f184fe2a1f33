#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

// A thread that runs one job at a time for the thread that made it. It is
// started once for many short jobs: starting a thread (its stack, its
// first wake) costs about as much as the half of a registry file it reads.
class HelperThread {
public:
    HelperThread();
    ~HelperThread();
    HelperThread(const HelperThread&) = delete;
    HelperThread& operator=(const HelperThread&) = delete;

    // Hands over a job; the one before must have been waited for.
    void Start(std::function<void()> job);

    // Waits until the job is done; throws what it threw.
    void Wait();

private:
    void Serve();

    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> job;
    bool busy = false;
    bool stopping = false;
    std::exception_ptr failure;
    std::thread thread; // last: it starts with everything above in place
};
