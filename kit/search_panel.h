#pragma once

// The kit's find-and-replace bar of a text field, shown over the field's top right corner while
// the field's search session has its panel open: a query field with the match counter, previous
// and next, a case toggle and a close button, and in replace mode a second row with the
// replacement and "Replace" and "Replace All". Enter in the query goes to the next match
// (Shift+Enter to the previous), Enter in the replacement replaces the current match, Escape
// closes the bar and gives the focus back to the field. Main thread only.

#include <cstdint>
#include <vector>

#include "ui/context.h"
#include "ui/elements/element.h"
#include "velloc/input/input_state.h"

namespace kit {

class SearchPanel {
public:
    SearchPanel(ui::WeakEntity<velloc::InputBaseState> target, ui::Window& window,
                ui::Context<SearchPanel>& cx);

    // After each opening of the field's search: the query field shows the session's query,
    // selected, and takes the focus; both fields select in the searched field's colour.
    void follow_opening(uint64_t open_count, const std::string& query, ui::Window& window,
                        ui::Context<SearchPanel>& cx);
    uint64_t open_count() const { return m_open_count; }

    void go_to_match(bool forward, ui::Window& window, ui::Context<SearchPanel>& cx);
    void replace_current(ui::Window& window, ui::Context<SearchPanel>& cx);
    void replace_all(ui::Window& window, ui::Context<SearchPanel>& cx);
    void toggle_case(ui::Context<SearchPanel>& cx);
    void close(ui::Window& window, ui::Context<SearchPanel>& cx);

    const ui::Entity<velloc::InputBaseState>& query_field() const { return m_query; }
    const ui::Entity<velloc::InputBaseState>& replace_field() const { return m_replace; }

    ui::AnyElement render(ui::Window& window, ui::Context<SearchPanel>& cx);

private:
    ui::WeakEntity<velloc::InputBaseState> m_target;
    ui::Entity<velloc::InputBaseState> m_query;
    ui::Entity<velloc::InputBaseState> m_replace;
    uint64_t m_open_count { 0 };
    std::vector<ui::Subscription> m_subscriptions;
};

} // namespace kit
