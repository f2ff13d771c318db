/*
 * Opens a task store on a background thread and hands it out twice, first as a part and then
 * whole, with one mutex and one condition variable guarding the shared state. The thread publishes
 * the part, sleeps until the whole store is asked for, and then reads and publishes that. While
 * the part is being read, its work is also offered to a second reader thread and to a caller
 * waiting in `take_part`. Each result is moved out to its taker, so it is to be taken once.
 */
#include "app/main_view/store_opener.h"

#include "core/store/opening.h"

namespace quenza {

StoreOpener::StoreOpener(std::filesystem::path path, std::optional<std::string> navigation,
                         FirstPassSplit split)
    : m_thread([this, path = std::move(path), navigation = std::move(navigation), split] {
          run(path, navigation, split);
      }) {}

StoreOpener::~StoreOpener() {
    {
        std::lock_guard lock(m_mutex);
        // Worked out before `m_read_whole` is set, which only wakes the sleeping thread here. If
        // the whole store was already asked for, the thread isn't stopped and the join waits for
        // that read to end.
        m_stopped = !m_read_whole;
        m_read_whole = true;
        m_changed.notify_all();
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void StoreOpener::run(const std::filesystem::path& path, const std::optional<std::string>& navigation,
                      const FirstPassSplit& split) {
    auto publish_part = [&](base::Result<Part> part) {
        std::lock_guard lock(m_mutex);
        // A failed part settles the whole too, so `take_whole` returns the same error instead of
        // waiting for a read that won't happen.
        if (!part) {
            m_whole.emplace(std::unexpected(part.error()));
        }
        m_part.emplace(std::move(part));
        m_changed.notify_all();
    };
    auto opening = store::Opening::open(path);
    if (!opening) {
        publish_part(std::unexpected(opening.error()));
        return;
    }
    FirstScreen first;
    auto part = opening->read_part(
        [&](const Store& projects, store::Opening::PartReads& reads) -> base::Result<std::vector<Task>> {
            Quenza::RememberedView view { View { ListKind::Now } };
            if (navigation) {
                // A preference that names no usable view falls back to Now.
                view = navigation_view(*navigation, projects).value_or(view);
            }
            // The pass calls this with work to offer it, and with an empty function to end the
            // offer and wait for the helpers.
            FirstRead read = TRY(read_first(view, projects, reads, split, [this](std::function<void()> work) {
                std::unique_lock lock(m_mutex);
                if (work) {
                    m_help = work;
                    ++m_offers;
                    // The main thread helps only once the window is up; a large store's pass
                    // would otherwise keep the first frame waiting.
                    ++m_helping;
                    m_changed.notify_all();
                    lock.unlock();
                    // The reader was counted in `m_helping` before it started, so the wait for
                    // zero can't pass ahead of it.
                    m_reader = std::thread([this, work = std::move(work)] {
                        work();
                        std::lock_guard done(m_mutex);
                        --m_helping;
                        m_changed.notify_all();
                    });
                    return;
                }
                // The offer is withdrawn first, so nobody joins while the pass waits for those
                // still at work.
                m_help = nullptr;
                m_changed.wait(lock, [&] { return m_helping == 0; });
                lock.unlock();
                m_reader.join();
            }));
            first = std::move(read.first);
            return std::move(read.rows);
        });
    if (!part) {
        publish_part(std::unexpected(part.error()));
        return;
    }
    publish_part(Part { std::move(*part), std::move(first) });
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_read_whole; });
        if (m_stopped) {
            return;
        }
    }
    auto whole = std::move(*opening).read_all();
    std::lock_guard lock(m_mutex);
    m_whole.emplace(std::move(whole));
    m_changed.notify_all();
    // Under the lock, so that a caller that stops the call knows it will not come.
    if (m_done) {
        m_done();
    }
}

base::Result<StoreOpener::Part> StoreOpener::take_part() {
    std::unique_lock lock(m_mutex);
    std::uint64_t helped = 0;
    while (true) {
        // Comparing offer numbers keeps this thread from taking the same offer again once its
        // share is done.
        m_changed.wait(lock, [&] { return m_part.has_value() || (m_help && m_offers != helped); });
        if (m_part) {
            return std::move(*m_part);
        }
        // Rather than wait, read shares of the pass the part waits for.
        helped = m_offers;
        // Copied under the lock, because `m_help` may be cleared while the work runs unlocked.
        auto work = m_help;
        ++m_helping;
        lock.unlock();
        work();
        lock.lock();
        --m_helping;
        m_changed.notify_all();
    }
}

void StoreOpener::read_whole() {
    std::lock_guard lock(m_mutex);
    m_read_whole = true;
    m_changed.notify_all();
}

// `done` is called with the mutex held, so it must not call back into this opener, which would
// deadlock.
void StoreOpener::when_read(std::function<void()> done) {
    std::lock_guard lock(m_mutex);
    m_done = std::move(done);
    if (m_whole && m_done) {
        m_done();
    }
}

base::Result<Store> StoreOpener::take_whole() {
    // Called before locking, since it takes the same mutex.
    read_whole();
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_whole.has_value(); });
    return std::move(*m_whole);
}

void hand_over(ui::App& app, ui::WindowHandle window, const ui::WeakEntity<Quenza>& view, Store whole) {
    (void)window.update(app, [&](ui::Window& w, ui::App& app) {
        (void)view.update(app, [&](Quenza& quenza, Cx& cx) { quenza.finish_loading(std::move(whole), cx); });
        // The waiting clicks land on rows of a frame of the whole store.
        w.draw();
        w.release_input();
    });
}

} // namespace quenza
