/*
 * Workers share one locked queue: submit() appends at the back and wakes one worker, and each
 * worker takes the front job until it sees the stop flag.
 */
#include "ui/thread_pool.h"

namespace ui {

ThreadPool::ThreadPool(size_t thread_count) {
    for (size_t i = 0; i < std::max<size_t>(thread_count, 1); ++i) {
        m_threads.emplace_back([this] { run_worker(); });
    }
}

ThreadPool::~ThreadPool() {
    {
        // Set under the lock, so no worker can test the flag and then miss the wake.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_jobs.clear();
    }
    m_wake.notify_all();
    for (auto& thread : m_threads) {
        thread.join();
    }
}

void ThreadPool::submit(std::function<void()> job) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void ThreadPool::run_worker() {
    while (true) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping) {
                return;
            }
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Runs without the lock, so others can submit meanwhile.
        job();
    }
}

} // namespace ui
