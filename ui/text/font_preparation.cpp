#include "ui/text/font_preparation.h"

#include <mutex>
#include <thread>
#include <utility>

#include <fontconfig/fontconfig.h>
#include <pango/pango.h>
#include <unicode/locid.h>

#include "ui/text/segmenter.h"
#include "ui/text/text_system.h"

namespace ui {

namespace {

// The loading thread, joined by the first text system or at exit, and what it made.
struct Preparation {
    std::mutex mutex;
    std::thread thread;
    bool started { false };
    // Written by the thread, read only after it is joined.
    std::unique_ptr<TextSystem> text_system;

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

void prepare_text(std::vector<PreparedFont> fonts) {
    Preparation& p = preparation();
    std::lock_guard lock(p.mutex);
    if (std::exchange(p.started, true)) {
        return;
    }
    // ICU's default locale and Pango's default language are read from the process locale once,
    // and kept. The window system starts on this thread meanwhile, and SDL's set-up of the X
    // input method sets the locale and back, freeing the name the thread would be reading.
    (void)icu::Locale::getDefault();
    (void)pango_language_get_default();
    p.thread = std::thread([&p, fonts = std::move(fonts)] {
        // Reading fontconfig's configuration and caches takes longer than anything else before
        // the first shaped line, and Pango would begin it only with the first font map. ICU
        // loads its break rules once per process, whichever iterator asks first.
        FcInit();
        Segmenter warm;
        // Each new font and size costs Pango a fontconfig sort, and the face its tables: done
        // here, the first frame finds them in the font map's caches.
        p.text_system = TextSystem::made_ahead(fonts);
    });
}

void wait_for_prepared_text() {
    preparation().wait();
}

std::unique_ptr<TextSystem> take_prepared_text_system() {
    Preparation& p = preparation();
    p.wait();
    std::lock_guard lock(p.mutex);
    return std::move(p.text_system);
}

} // namespace ui
