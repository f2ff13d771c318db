/*
 * Searches the text leaves of a rich-text view for what is typed and paints the hits there. A
 * change in the field rebuilds the match list from the start, while Enter only moves the current
 * index; both end in show(), which hands the target its highlights and reveal and redraws the two
 * views. The current index stays below the number of matches whenever there are any.
 */
#include "gallery/find_box.h"

#include <algorithm>
#include <map>
#include <memory>

#include <fmt/format.h>

#include "gallery/selection_color.h"
#include "ui/app.h"
#include "ui/elements/div.h"
#include "ui/elements/text_element.h"
#include "velloc/input/input_event.h"
#include "velloc/input/text_field_wrappers.h"
#include "velloc/text/stream_fade.h"

namespace quenza::gallery {

namespace {

using FieldCx = velloc::InputBaseState::Cx;

const ui::Hsla match_color = ui::rgba(0xfde04788);
const ui::Hsla current_color = ui::rgb(0xfb923c);

// Folds ASCII letters only; other bytes, those of UTF-8 sequences among them, must match exactly.
// One byte maps to one byte, so offsets found while folding are valid in the original text.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

} // namespace

FindBox::FindBox(ui::Entity<velloc::TextViewState> target, ui::Window& window, ui::Context<FindBox>& cx)
    : m_target(std::move(target)),
      m_field(cx.app().new_entity_in<velloc::InputBaseState>(window, [](ui::Window& w, FieldCx& fcx) {
          auto state = velloc::InputBaseState::make(w, fcx, velloc::InputMode {});
          use_selection_color(state);
          return state;
      })) {
    // The subscription is kept in a member so that it lasts as long as the box.
    m_subscriptions.push_back(cx.template subscribe<velloc::InputEvent>(
        m_field, [](FindBox& box, const auto&, const velloc::InputEvent& event, ui::Context<FindBox>& cx) {
            if (event.kind == velloc::InputEvent::Kind::Change) {
                box.search(box.m_field.read(cx.app()).value(), cx);
            } else if (event.kind == velloc::InputEvent::Kind::Enter && !box.m_matches.empty()) {
                // Not zero here, as the condition above rules out an empty list; the modulo below
                // relies on it.
                size_t n = box.m_matches.size();
                // Wraps at both ends. With 3 matches, Enter goes from 2 to 0, and Shift+Enter from
                // 0 to (0 + 3 - 1) % 3 = 2; adding n first keeps the unsigned value from going
                // below zero.
                box.m_current = event.shift ? (box.m_current + n - 1) % n : (box.m_current + 1) % n;
                box.show(cx);
            }
        }));
}

void FindBox::search(const std::string& query, ui::Context<FindBox>& cx) {
    m_matches.clear();
    m_current = 0;
    // An empty query must not reach the loop: it would match at every position without moving on,
    // and the loop would never end.
    if (!query.empty()) {
        velloc::TextLeaves leaves;
        for (const velloc::BlockNode& block : *m_target.read(cx.app()).content().document.blocks) {
            velloc::stream_fade::text_leaves(block, leaves);
        }
        // Each leaf is searched by itself, so a phrase that runs from one leaf into the next is
        // not found.
        for (const auto& [key, leaf] : leaves) {
            std::string text = leaf.text();
            auto found = text.begin();
            while (true) {
                found = std::search(found, text.end(), query.begin(), query.end(),
                                    [](char a, char b) { return lower(a) == lower(b); });
                if (found == text.end()) {
                    break;
                }
                size_t at = size_t(found - text.begin());
                m_matches.push_back({ key, { at, at + query.size() } });
                // Goes on behind the match, so matches never overlap: "aa" in "aaaa" gives 0 to 2
                // and 2 to 4, not 1 to 3.
                found += std::ptrdiff_t(query.size());
            }
        }
    }
    // Also reached with no matches, to clear what an earlier query left in the view.
    show(cx);
}

void FindBox::show(ui::Context<FindBox>& cx) {
    // Both stay empty when there are no matches, and passing them on empty is what removes the old
    // highlights and reveal.
    std::shared_ptr<velloc::RangeHighlightFrame> frame;
    std::optional<velloc::PendingReveal> reveal;
    if (!m_matches.empty()) {
        // The frame takes one entry per leaf, so the matches are grouped first. Those of one leaf
        // keep their order from left to right, as the search found them.
        std::map<velloc::TextLeafKey, velloc::Ranged<ui::Hsla>> by_leaf;
        for (size_t i = 0; i < m_matches.size(); ++i) {
            by_leaf[m_matches[i].leaf].push_back(
                { m_matches[i].range, i == m_current ? current_color : match_color });
        }
        frame = std::make_shared<velloc::RangeHighlightFrame>();
        frame->entries.assign(by_leaf.begin(), by_leaf.end());
        const Match& current = m_matches[m_current];
        reveal = velloc::PendingReveal {};
        reveal->kind = velloc::RevealKind::LeafPosition;
        reveal->key = current.leaf;
        reveal->position = current.range.start;
        reveal->started = cx.app().now();
    }
    m_target.update(cx.app(), [&](velloc::TextViewState& state, ui::Context<velloc::TextViewState>& tcx) {
        state.set_range_highlights(std::move(frame));
        state.set_pending_reveal(std::move(reveal));
        tcx.notify();
    });
    // The box is a view of its own: the notify above redraws the document, this one the count.
    cx.notify();
}

ui::AnyElement FindBox::render(ui::Window&, ui::Context<FindBox>& cx) {
    std::string count;
    // Nothing is shown for an empty field, so "No matches" appears only after a real query. The
    // index counts from zero, hence the + 1: "1 of 3" for the first.
    if (!m_field.read(cx.app()).value().empty()) {
        count = m_matches.empty() ? std::string("No matches")
                                  : fmt::format("{} of {}", m_current + 1, m_matches.size());
    }
    return ui::into_any_element(
        ui::div()
            .flex()
            .items_center()
            .gap(ui::px(8))
            .child(ui::div()
                       .w(ui::px(220))
                       .child(ui::component(velloc::TextInput(m_field)
                                                .id("gallery-find")
                                                .placeholder("Find in document")
                                                .height(26))))
            .child(ui::div().text_size(ui::px(12)).child(ui::text(std::move(count)))));
}

} // namespace quenza::gallery
