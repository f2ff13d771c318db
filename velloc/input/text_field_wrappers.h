#pragma once

// The widget kit's wrappers around a text field: `TextInput` shows a single-line field and
// `TextArea` a text area, each with an element id, a placeholder, a text size, a height, the
// kit's appearance (background, border and focus ring; off for a bare field) and a context-menu
// hook. The hook is called with an empty menu description on a right click and the wrapper
// shows the returned menu only when it has items. They are render-once components:
// `.child(TextInput(field).id("task-title").placeholder("New Task"))`.
// They live here until the kit module takes them over.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/elements/element.h"
#include "ui/menu.h"
#include "velloc/input/input_state.h"

namespace velloc {

using TextFieldMenu = std::vector<ui::MenuItem>;
using ContextMenuHook = std::function<TextFieldMenu(TextFieldMenu, ui::Window&, ui::App&)>;
// Shows a menu the hook returned; the kit installs its popup menus here.
using ShowTextFieldMenu = std::function<void(TextFieldMenu, ui::Point<ui::Pixels>, ui::Window&, ui::App&)>;

struct TextFieldWrapperOptions {
    std::string id;
    std::optional<std::string> placeholder;
    std::optional<float> text_size_px;
    std::optional<float> height_px;
    bool appearance { true };
    bool bordered { true };
    std::shared_ptr<ContextMenuHook> context_menu;
    ShowTextFieldMenu show_menu;
};

class TextInput {
public:
    explicit TextInput(ui::Entity<InputBaseState> field) : m_field(std::move(field)) {}

    TextInput id(std::string id) && {
        return std::move(*this).with([&](auto& o) { o.id = std::move(id); });
    }
    TextInput placeholder(std::string text) && {
        return std::move(*this).with([&](auto& o) { o.placeholder = std::move(text); });
    }
    TextInput text_size(float px) && {
        return std::move(*this).with([&](auto& o) { o.text_size_px = px; });
    }
    TextInput height(float px) && {
        return std::move(*this).with([&](auto& o) { o.height_px = px; });
    }
    TextInput appearance(bool on) && {
        return std::move(*this).with([&](auto& o) { o.appearance = on; });
    }
    TextInput bordered(bool on) && {
        return std::move(*this).with([&](auto& o) { o.bordered = on; });
    }
    // At most one hook: a new one replaces the previous.
    TextInput context_menu(ContextMenuHook hook) && {
        return std::move(*this).with(
            [&](auto& o) { o.context_menu = std::make_shared<ContextMenuHook>(std::move(hook)); });
    }
    TextInput show_menu_with(ShowTextFieldMenu show) && {
        return std::move(*this).with([&](auto& o) { o.show_menu = std::move(show); });
    }

    ui::AnyElement render(ui::Window& window, ui::App& app) &&;

private:
    template<typename F> TextInput with(F f) && {
        f(m_options);
        return std::move(*this);
    }

    ui::Entity<InputBaseState> m_field;
    TextFieldWrapperOptions m_options;
};

class TextArea {
public:
    explicit TextArea(ui::Entity<InputBaseState> field) : m_input(std::move(field)) {}

    TextArea id(std::string id) && { return wrap(std::move(m_input).id(std::move(id))); }
    TextArea placeholder(std::string text) && {
        return wrap(std::move(m_input).placeholder(std::move(text)));
    }
    TextArea text_size(float px) && { return wrap(std::move(m_input).text_size(px)); }
    TextArea height(float px) && { return wrap(std::move(m_input).height(px)); }
    TextArea appearance(bool on) && { return wrap(std::move(m_input).appearance(on)); }
    TextArea bordered(bool on) && { return wrap(std::move(m_input).bordered(on)); }
    TextArea context_menu(ContextMenuHook hook) && {
        return wrap(std::move(m_input).context_menu(std::move(hook)));
    }
    TextArea show_menu_with(ShowTextFieldMenu show) && {
        return wrap(std::move(m_input).show_menu_with(std::move(show)));
    }

    ui::AnyElement render(ui::Window& window, ui::App& app) && {
        return std::move(m_input).render(window, app);
    }

private:
    explicit TextArea(TextInput input) : m_input(std::move(input)) {}
    static TextArea wrap(TextInput input) { return TextArea(std::move(input)); }

    TextInput m_input;
};

} // namespace velloc
