/*
 * Passes jobs to one waiting thread through a flag that Start sets and Serve clears, both under
 * the mutex, while Wait sleeps until it is cleared.
 */
#include "platform/linux/helperthread.h"

#include <utility>

HelperThread::HelperThread() : thread([this] { Serve(); }) {}

HelperThread::~HelperThread()
{
    {
        const std::lock_guard lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    thread.join();
}

void HelperThread::Start(std::function<void()> work)
{
    {
        const std::lock_guard lock(mutex);
        job = std::move(work);
        busy = true;
        failure = nullptr;
    }
    changed.notify_all();
}

void HelperThread::Wait()
{
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return !busy; });
    // The exchange empties the failure, so a second Wait does not throw it again.
    if (failure)
        std::rethrow_exception(std::exchange(failure, nullptr));
}

void HelperThread::Serve()
{
    std::unique_lock lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return stopping || busy; });
        // Looked at before the job, so one handed over but not yet taken is dropped on
        // destruction.
        if (stopping)
            return;
        std::function<void()> work = std::move(job);
        lock.unlock();
        std::exception_ptr thrown;
        try {
            work();
        } catch (...) {
            thrown = std::current_exception();
        }
        lock.lock();
        failure = thrown;
        busy = false;
        changed.notify_all();
    }
}
