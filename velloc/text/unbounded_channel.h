#pragma once

// A queue between the main thread and one background job: any thread sends, one receiver
// takes without waiting. Closing drops what is queued and makes later sends fail.

#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace velloc {

template<typename T> class UnboundedChannel {
public:
    // False when the channel is closed; the value is dropped.
    bool send(T value) {
        std::lock_guard lock(m_mutex);
        if (m_closed) {
            return false;
        }
        m_queue.push_back(std::move(value));
        return true;
    }
    std::optional<T> try_recv() {
        std::lock_guard lock(m_mutex);
        if (m_queue.empty()) {
            return std::nullopt;
        }
        T value = std::move(m_queue.front());
        m_queue.pop_front();
        return value;
    }
    void close() {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_queue.clear();
    }
    bool is_closed() const {
        std::lock_guard lock(m_mutex);
        return m_closed;
    }

private:
    mutable std::mutex m_mutex;
    std::deque<T> m_queue;
    bool m_closed { false };
};

} // namespace velloc
