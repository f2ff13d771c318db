/*
 * Finds line-break and grapheme offsets in UTF-8 text by running one of two long-lived ICU
 * iterators over it, both through the same collecting routine.
 */
#include "ui/text/segmenter.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include "base/error.h"

namespace ui {

struct Segmenter::Impl {
    std::unique_ptr<icu::BreakIterator> lines;
    std::unique_ptr<icu::BreakIterator> graphemes;

    // Offsets come out ascending and in bytes, because a UText opened on UTF-8 is indexed in
    // bytes. For "a b" the line iterator visits 0, 2 and 3 and leaves {2}; the grapheme iterator
    // visits 0 to 3 and leaves {0, 1, 2}. Empty text or an ICU failure leaves `out` empty, never
    // with stale entries.
    void collect(icu::BreakIterator& iterator, std::string_view text, bool include_start,
                 std::vector<size_t>& out) {
        out.clear();
        if (text.empty()) {
            return;
        }
        UErrorCode status = U_ZERO_ERROR;
        UText utext = UTEXT_INITIALIZER;
        utext_openUTF8(&utext, text.data(), static_cast<int64_t>(text.size()), &status);
        iterator.setText(&utext, status);
        if (U_FAILURE(status)) {
            utext_close(&utext);
            return;
        }
        for (int32_t boundary = iterator.first(); boundary != icu::BreakIterator::DONE;
             boundary = iterator.next()) {
            auto ix = static_cast<size_t>(boundary);
            if ((ix > 0 || include_start) && ix < text.size()) {
                out.push_back(ix);
            }
        }
        // The iterator clones the UText shallowly and is not used again before the next
        // setText, so the text may go once we return.
        utext_close(&utext);
    }
};

Segmenter::Segmenter() : m_impl(std::make_unique<Impl>()) {
    UErrorCode status = U_ZERO_ERROR;
    m_impl->lines.reset(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
    m_impl->graphemes.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // One status serves both calls, since ICU functions return at once when handed a failed
    // status.
    if (U_FAILURE(status) || !m_impl->lines || !m_impl->graphemes) {
        base::fatal("ICU break iterators are unavailable");
    }
}

Segmenter::~Segmenter() = default;

void Segmenter::line_breaks(std::string_view text, std::vector<size_t>& out) {
    m_impl->collect(*m_impl->lines, text, false, out);
}

void Segmenter::grapheme_starts(std::string_view text, std::vector<size_t>& out) {
    m_impl->collect(*m_impl->graphemes, text, true, out);
}

} // namespace ui
