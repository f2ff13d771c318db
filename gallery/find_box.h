#pragma once

// The gallery's "find in document" box over its Markdown sample: what is typed is looked up in
// the view's text (ignoring case), every match is highlighted in place and the current one is
// revealed, scrolled into view when it lies outside; Enter moves on to the next match. It shows
// a rich-text view's range highlights and reveal, which the app itself never sets. Main thread
// only.

#include <string>
#include <utility>
#include <vector>

#include "ui/context.h"
#include "ui/elements/element.h"
#include "ui/subscription.h"
#include "velloc/input/input_state.h"
#include "velloc/text/text_view_state.h"

namespace quenza::gallery {

class FindBox {
public:
    FindBox(ui::Entity<velloc::TextViewState> target, ui::Window& window, ui::Context<FindBox>& cx);
    ui::AnyElement render(ui::Window& window, ui::Context<FindBox>& cx);

    const ui::Entity<velloc::InputBaseState>& field() const { return m_field; }
    size_t match_count() const { return m_matches.size(); }

private:
    struct Match {
        velloc::TextLeafKey leaf;
        velloc::ByteRange range;
    };

    void search(const std::string& query, ui::Context<FindBox>& cx);
    // Highlights every match, the current one in its own colour, and reveals the current one.
    void show(ui::Context<FindBox>& cx);

    ui::Entity<velloc::TextViewState> m_target;
    ui::Entity<velloc::InputBaseState> m_field;
    std::vector<Match> m_matches;
    size_t m_current { 0 };
    std::vector<ui::Subscription> m_subscriptions;
};

} // namespace quenza::gallery
