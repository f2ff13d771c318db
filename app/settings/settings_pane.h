#pragma once

// The view inside the settings window: two tabs, Cloud (account, sync state, sign in and out,
// refresh) and MCP (the apps authorized on the account, each with "Revoke"). It keeps no cloud
// state: every render copies the worker's status through the `CloudState` global, every button
// only queues a command, and the tick's `settings::refresh` makes it render again. Its own
// elements use fixed colours; only the kit's buttons follow the kit theme. Main thread only.

#include <string>
#include <vector>

#include "ui/context.h"
#include "ui/elements/div.h"
#include "ui/elements/element.h"
#include "ui/focus.h"
#include "ui/subscription.h"

namespace quenza::settings {

enum class Pane { Cloud, Mcp };

std::string_view pane_label(Pane pane);

class SettingsPane {
public:
    static SettingsPane create(ui::Window& window, ui::Context<SettingsPane>& cx);

    ui::AnyElement render(ui::Window& window, ui::Context<SettingsPane>& cx);

    Pane pane() const { return m_pane; }
    const ui::FocusHandle& focus_handle() const { return m_focus_handle; }

private:
    explicit SettingsPane(ui::FocusHandle focus_handle) : m_focus_handle(std::move(focus_handle)) {}
    ui::AnyElement cloud(ui::Context<SettingsPane>& cx);
    ui::AnyElement mcp(ui::Context<SettingsPane>& cx);

    ui::FocusHandle m_focus_handle;
    Pane m_pane { Pane::Cloud };
    std::vector<ui::Subscription> m_subscriptions;
};

// The block that opens both panes: a title and its paragraphs, with room for more rows.
ui::Div information(std::string title, const std::vector<std::string>& paragraphs);

} // namespace quenza::settings
