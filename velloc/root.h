#pragma once

// The root view of every window: it renders the window text-selection layer, the window's
// main view and one layer per registered plugin above it, and owns the window-level keys
// (Tab and Shift-Tab cycling that respects focus traps; copying the window text selection).
// Plugins are how a package built on the layer (the widget kit) adds per-window state,
// overlay layers, a root style and a wrapper without the windows knowing: a plugin type P is
// a view with
//     void before_render(ui::Window&, ui::Context<P>&);
//     void style(ui::Div& root, ui::Window&, ui::Context<P>&);
//     ui::AnyElement wrap(ui::AnyElement root, velloc::Root&, ui::Window&, ui::Context<P>&);
// registered once with `Root::register_plugin<P>`; every root made afterwards gets one.

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <vector>

#include "ui/elements/div.h"
#include "ui/elements/view.h"

namespace velloc {

class Root;

struct Plugin {
    std::type_index type;
    // The plugin's Entity<P>.
    std::any entity;
    ui::AnyView view;
    std::function<void(ui::Window&, ui::App&)> before_render;
    std::function<void(ui::Div&, ui::Window&, ui::App&)> style;
    std::function<ui::AnyElement(ui::AnyElement, Root&, ui::Window&, ui::App&)> wrap;
};

using PluginFactory = std::function<Plugin(ui::Window&, ui::Context<Root>&)>;

struct PluginRegistry {
    std::vector<std::pair<std::type_index, std::shared_ptr<const PluginFactory>>> entries;
};

template<typename P>
concept RootPlugin = ui::Render<P> &&
    requires(P& p, ui::Window& w, ui::Context<P>& cx, ui::Div& d, Root& root, ui::AnyElement e) {
    p.before_render(w, cx);
    p.style(d, w, cx);
    { p.wrap(std::move(e), root, w, cx) } -> std::convertible_to<ui::AnyElement>;
};

class Root {
public:
    // Registers P's factory; a second registration of P replaces the factory in place.
    template<RootPlugin P, typename Ctor> static void register_plugin(ui::App& app, Ctor construct);

    // The root of `window` around `view`; wrap it in an entity and make it the root view.
    template<ui::Render V>
    static Root make(const ui::Entity<V>& view, ui::Window& window, ui::Context<Root>& cx) {
        return Root(ui::AnyView(view), window, cx);
    }

    // P's entity in this window, if P was registered when the root was made.
    template<typename P> std::optional<ui::Entity<P>> plugin() const;
    const ui::AnyView& view() const { return m_view; }
    // Applied to the root element after the plugins' styles.
    ui::StyleRefinement& style() { return m_style; }

    ui::AnyElement render(ui::Window& window, ui::Context<Root>& cx);

    static void on_action_tab(ui::Window& window, ui::App& app);
    static void on_action_tab_prev(ui::Window& window, ui::App& app);
    static void on_action_copy(ui::Window& window, ui::App& app);

private:
    Root(ui::AnyView view, ui::Window& window, ui::Context<Root>& cx);

    ui::AnyView m_view;
    ui::StyleRefinement m_style;
    std::vector<Plugin> m_plugins;
    std::vector<ui::Subscription> m_plugin_observers;
};

namespace macos_accessibility {
// The system accessibility bridge has no counterpart here; roles stay element metadata.
inline void install_window_hit_test_forwarder(ui::Window&) {}
} // namespace macos_accessibility

// A new root entity around `view`, made the window's root view.
template<ui::Render V>
ui::Entity<Root> install_root(ui::Window& window, ui::App& app, const ui::Entity<V>& view) {
    ui::Entity<Root> root =
        app.new_entity<Root>([&](ui::Context<Root>& cx) { return Root::make(view, window, cx); });
    ui::set_root_view(window, root);
    return root;
}

template<RootPlugin P, typename Ctor> void Root::register_plugin(ui::App& app, Ctor construct) {
    PluginRegistry& registry = app.default_global<PluginRegistry>();
    auto factory = std::make_shared<const PluginFactory>(
        [construct = std::move(construct)](ui::Window& window, ui::Context<Root>& cx) -> Plugin {
            ui::Entity<P> entity =
                cx.template new_entity<P>([&](ui::Context<P>& pcx) -> P { return construct(window, pcx); });
            // The root's own update is running: observe once it has finished.
            cx.defer([entity](Root& root, ui::Context<Root>& cx) {
                root.m_plugin_observers.push_back(cx.observe(
                    entity, [](Root&, const ui::Entity<P>&, ui::Context<Root>& cx) { cx.notify(); }));
            });
            Plugin plugin { std::type_index(typeid(P)), std::any(entity), ui::AnyView(entity) };
            plugin.before_render = [entity](ui::Window& w, ui::App& app) {
                entity.update(app, [&](P& p, ui::Context<P>& pcx) { p.before_render(w, pcx); });
            };
            plugin.style = [entity](ui::Div& root, ui::Window& w, ui::App& app) {
                entity.update(app, [&](P& p, ui::Context<P>& pcx) { p.style(root, w, pcx); });
            };
            plugin.wrap = [entity](ui::AnyElement element, Root& root, ui::Window& w, ui::App& app) {
                return entity.update(app, [&](P& p, ui::Context<P>& pcx) {
                    return ui::AnyElement(p.wrap(std::move(element), root, w, pcx));
                });
            };
            return plugin;
        });
    auto type = std::type_index(typeid(P));
    for (auto& entry : registry.entries) {
        if (entry.first == type) {
            entry.second = std::move(factory);
            return;
        }
    }
    registry.entries.emplace_back(type, std::move(factory));
}

template<typename P> std::optional<ui::Entity<P>> Root::plugin() const {
    for (const Plugin& plugin : m_plugins) {
        if (plugin.type == std::type_index(typeid(P))) {
            return std::any_cast<ui::Entity<P>>(plugin.entity);
        }
    }
    return std::nullopt;
}

} // namespace velloc
