#pragma once

// Subscriptions: the handle a caller keeps while it wants callbacks, and the keyed callback
// lists the app keeps behind them. Dropping a Subscription removes its callback; detach() keeps
// it for the life of the app. Callbacks may add or drop subscriptions, even their own, while
// their list is being called.

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ui {

class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> unsubscribe) : m_unsubscribe(std::move(unsubscribe)) {}
    Subscription(Subscription&& other) noexcept : m_unsubscribe(std::exchange(other.m_unsubscribe, {})) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            m_unsubscribe = std::exchange(other.m_unsubscribe, {});
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }

    // Keeps the callback for as long as the app lives.
    void detach() { m_unsubscribe = {}; }
    void reset() {
        if (auto unsubscribe = std::exchange(m_unsubscribe, {})) {
            unsubscribe();
        }
    }
    bool is_active() const { return static_cast<bool>(m_unsubscribe); }

private:
    std::function<void()> m_unsubscribe;
};

// Callbacks grouped by key. The list is shared with the Subscription handles through a weak
// pointer so that a handle outliving the app (or the window) is harmless.
template <typename Key, typename Callback> class SubscriberSet {
public:
    Subscription insert(const Key& key, Callback callback) {
        auto entry = std::make_shared<Entry>(Entry { std::move(callback) });
        m_inner->map[key].push_back(entry);
        std::weak_ptr<Inner> weak_inner = m_inner;
        std::weak_ptr<Entry> weak_entry = entry;
        return Subscription([weak_inner, weak_entry, key] {
            auto inner = weak_inner.lock();
            auto entry = weak_entry.lock();
            if (!inner || !entry) {
                return;
            }
            entry->active = false;
            inner->remove(key, entry.get());
        });
    }

    // Calls `call(callback)` for each callback present when the call starts and still
    // subscribed when its turn comes; a false return unsubscribes it.
    template <typename F> void retain(const Key& key, F&& call) {
        auto it = m_inner->map.find(key);
        if (it == m_inner->map.end() || it->second.empty()) {
            return;
        }
        auto snapshot = it->second;
        for (auto& entry : snapshot) {
            if (!entry->active) {
                continue;
            }
            if (!call(entry->callback)) {
                entry->active = false;
                m_inner->remove(key, entry.get());
            }
        }
    }

    bool has(const Key& key) const {
        auto it = m_inner->map.find(key);
        return it != m_inner->map.end() && !it->second.empty();
    }
    void remove_key(const Key& key) {
        auto it = m_inner->map.find(key);
        if (it == m_inner->map.end()) {
            return;
        }
        auto entries = std::move(it->second);
        m_inner->map.erase(it);
        for (auto& entry : entries) {
            entry->active = false;
        }
    }
    void clear() {
        auto map = std::move(m_inner->map);
        m_inner->map.clear();
        for (auto& [key, entries] : map) {
            for (auto& entry : entries) {
                entry->active = false;
            }
        }
    }

private:
    struct Entry {
        Callback callback;
        bool active { true };
    };
    struct Inner {
        std::unordered_map<Key, std::vector<std::shared_ptr<Entry>>> map;

        void remove(const Key& key, Entry* entry) {
            auto it = map.find(key);
            if (it == map.end()) {
                return;
            }
            std::erase_if(it->second, [entry](const auto& e) { return e.get() == entry; });
            if (it->second.empty()) {
                map.erase(it);
            }
        }
    };

    std::shared_ptr<Inner> m_inner { std::make_shared<Inner>() };
};

} // namespace ui
