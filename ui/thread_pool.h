#pragma once

// A fixed pool of worker threads for background work. Jobs run in submission order per
// worker; results go back to the main thread through App::post. Thread-safe: submit() may be
// called from any thread. The destructor finishes the running jobs and drops the queued ones.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ui {

class ThreadPool {
public:
    explicit ThreadPool(size_t thread_count);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void submit(std::function<void()> job);

private:
    void run_worker();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping { false };
    std::vector<std::thread> m_threads;
};

} // namespace ui
