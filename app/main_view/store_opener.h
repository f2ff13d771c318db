#pragma once

// The task store opened on a thread of its own, in two reads: first a part store with what the
// first frame shows (the restored view's first rows and the sidebar's counts), then the whole
// store once the window has drawn from the part. Until then the window's input waits, so no
// key or click acts on the part and nothing is written from it.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/main_view/first_screen.h"
#include "app/main_view/quenza.h"
#include "base/error.h"

namespace quenza {

class StoreOpener {
public:
    // `navigation`: the "navigation.view" preference, which names the view to read first.
    StoreOpener(std::filesystem::path path, std::optional<std::string> navigation, FirstPassSplit split = {});
    StoreOpener(const StoreOpener&) = delete;
    StoreOpener& operator=(const StoreOpener&) = delete;
    // Waits for the thread.
    ~StoreOpener();

    struct Part {
        Store store;
        FirstScreen first;
    };
    // Waits for the part, reading some of it meanwhile; its error is that of opening the store.
    base::Result<Part> take_part();
    // The thread reads every task only from here on, so that the first frame has the machine
    // to itself; `take_whole` starts it too.
    void read_whole();
    // `done` runs on the opener's thread once the whole store is read, at once when it is read
    // already; an empty function stops the call.
    void when_read(std::function<void()> done);
    // Waits for the whole store.
    base::Result<Store> take_whole();

private:
    void run(const std::filesystem::path& path, const std::optional<std::string>& navigation,
             const FirstPassSplit& split);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<base::Result<Part>> m_part;
    std::optional<base::Result<Store>> m_whole;
    std::function<void()> m_done;
    // The pass's offer of work to a thread in take_part, the offers made and the threads at it.
    std::function<void()> m_help;
    std::uint64_t m_offers { 0 };
    int m_helping { 0 };
    // A reader of the pass's shares beside the opener's own, for as long as the pass runs.
    std::thread m_reader;
    bool m_read_whole { false };
    // Set when the opener goes before the thread asked for the whole store.
    bool m_stopped { false };
    std::jthread m_thread;
};

// Hands the whole store to the view in `window`, draws the window from it and then lets the
// input that waited through, in the order it came, to act on the whole store.
void hand_over(ui::App& app, ui::WindowHandle window, const ui::WeakEntity<Quenza>& view, Store whole);

} // namespace quenza
