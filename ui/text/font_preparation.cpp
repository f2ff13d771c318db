#include "ui/text/font_preparation.h"

#include <mutex>
#include <thread>
#include <utility>

#include <fontconfig/fontconfig.h>

#include "ui/text/segmenter.h"

namespace ui {

namespace {

// The loading thread, joined by the first text system or at exit.
struct Preparation {
    std::mutex mutex;
    std::thread thread;
    bool started { false };

    ~Preparation() { wait(); }
    void wait() {
        std::lock_guard lock(mutex);
        if (thread.joinable()) {
            thread.join();
        }
    }
};

Preparation& preparation() {
    static Preparation instance;
    return instance;
}

} // namespace

void prepare_text() {
    Preparation& p = preparation();
    std::lock_guard lock(p.mutex);
    if (std::exchange(p.started, true)) {
        return;
    }
    p.thread = std::thread([] {
        // Reading fontconfig's configuration and caches takes longer than anything else before
        // the first shaped line, and Pango would begin it only with the first font map. ICU
        // loads its break rules once per process, whichever iterator asks first.
        FcInit();
        Segmenter warm;
    });
}

void wait_for_prepared_text() {
    preparation().wait();
}

} // namespace ui
