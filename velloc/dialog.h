#pragma once

// The modal overlay. While open, a `Dialog` covers the window with a host layer painted after
// the ordinary content: an optional backdrop answering presses outside, the content, the
// "Dialog" key context (escape and enter become Cancel and Confirm) and a focus trap. Every
// close goes one way: ask the caller's handler (which may refuse), change and report the
// open state with its reason, then run the close callbacks. A dialog moves no focus itself.
// Content that must not count as "outside" takes the pointer (`occlude`), so presses on it
// never reach the backdrop.
//
// Around it: `DialogHandle` (an open flag shared with the opener, with a change callback),
// `DialogTrigger` (opens on a press), `DialogClose` (dispatches Cancel into the dialog),
// `DialogTitle`, `DialogDescription`, and `AlertDialog`, which ignores presses outside.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/elements/div.h"
#include "velloc/accessibility.h"
#include "velloc/button.h"
#include "velloc/move_assign.h"

namespace velloc {

enum class DialogChangeReason : uint8_t { Trigger, Backdrop, Cancel, Confirm };

using DialogOpenChange = std::function<void(bool open, DialogChangeReason, ui::Window&, ui::App&)>;

class DialogHandle {
public:
    explicit DialogHandle(bool open = false) : m_open(std::make_shared<bool>(open)) {}

    bool is_open() const { return *m_open; }
    void on_change(DialogOpenChange callback) {
        *m_on_change = callback ? std::make_shared<const DialogOpenChange>(std::move(callback)) : nullptr;
    }
    // Stores the state; when it changed, tells the callback and refreshes the window.
    void set_open(bool open, DialogChangeReason reason, ui::Window& window, ui::App& app) const;

private:
    std::shared_ptr<bool> m_open;
    std::shared_ptr<std::shared_ptr<const DialogOpenChange>> m_on_change {
        std::make_shared<std::shared_ptr<const DialogOpenChange>>()
    };
};

using DialogVeto = std::function<bool(const ui::ClickEvent&, ui::Window&, ui::App&)>;
using DialogRequestClose = std::function<void(bool confirmed, ui::Window&, ui::App&)>;

class Dialog {
public:
    Dialog(Dialog&&) = default;
    Dialog& operator=(Dialog&& other) { return velloc::move_assign(*this, std::move(other)); }
    explicit Dialog(ui::App& app);

    Dialog&& on_ok(DialogVeto handler) &&;
    Dialog&& on_cancel(DialogVeto handler) &&;
    Dialog&& on_close(ClickHandler handler) &&;
    Dialog&& request_close(DialogRequestClose handler) &&;
    Dialog&& focus_handle(const ui::FocusHandle& handle) && {
        m_focus_handle = handle;
        return std::move(*this);
    }
    Dialog&& id(uint64_t value) && {
        m_id = value;
        return std::move(*this);
    }
    template<ui::IntoElement E> Dialog&& backdrop(E&& element) && {
        m_backdrop = ui::into_any_element(std::forward<E>(element));
        return std::move(*this);
    }
    template<ui::IntoElement E> Dialog&& content(E&& element) && {
        m_content = ui::into_any_element(std::forward<E>(element));
        return std::move(*this);
    }
    template<ui::IntoElement E> Dialog&& child(E&& element) && {
        m_children.push_back(ui::into_any_element(std::forward<E>(element)));
        return std::move(*this);
    }
    Dialog&& handle(DialogHandle value) && {
        m_handle = std::move(value);
        return std::move(*this);
    }
    Dialog&& on_open_change(DialogOpenChange callback) && {
        m_on_open_change = std::move(callback);
        return std::move(*this);
    }
    Dialog&& backdrop_top(ui::Pixels y) && {
        m_backdrop_top = y;
        return std::move(*this);
    }
    Dialog&& keyboard(bool value) && {
        m_keyboard = value;
        return std::move(*this);
    }
    Dialog&& dismissable(bool value) && {
        m_dismissable = value;
        return std::move(*this);
    }
    Dialog&& overlay_closable(bool value) && {
        m_overlay_closable = value;
        return std::move(*this);
    }
    Dialog&& open(bool value) && {
        m_open = value;
        return std::move(*this);
    }
    Dialog&& role(Role value) && {
        m_role = value;
        return std::move(*this);
    }
    // Merged into the host layer's style after its defaults.
    Dialog&& style(ui::StyleRefinement refinement) && {
        m_style = std::move(refinement);
        return std::move(*this);
    }

    Role host_role() const { return m_role; }
    ui::AnyElement render(ui::Window& window, ui::App& app) &&;
    ui::AnyElement into_element() &&;

private:
    struct Handlers;

    ui::StyleRefinement m_style;
    ui::FocusHandle m_focus_handle;
    std::shared_ptr<Handlers> m_handlers;
    uint64_t m_id { 0 };
    ui::AnyElement m_backdrop;
    ui::AnyElement m_content;
    std::vector<ui::AnyElement> m_children;
    std::optional<DialogHandle> m_handle;
    DialogOpenChange m_on_open_change;
    ui::Pixels m_backdrop_top { 0 };
    bool m_keyboard { true };
    bool m_dismissable { true };
    bool m_overlay_closable { true };
    bool m_open { true };
    Role m_role { Role::Dialog };
};

// A dialog announced as an alert dialog that presses outside never close.
class AlertDialog {
public:
    explicit AlertDialog(ui::App& app) : m_dialog(Dialog(app).role(Role::AlertDialog).dismissable(false)) {}
    AlertDialog&& focus_handle(const ui::FocusHandle& handle) && {
        m_dialog = std::move(m_dialog).focus_handle(handle);
        return std::move(*this);
    }
    // The dialog's other settings.
    Dialog& dialog() { return m_dialog; }
    Dialog into_dialog() && { return std::move(m_dialog); }
    ui::AnyElement render(ui::Window& window, ui::App& app) && {
        return std::move(m_dialog).render(window, app);
    }
    ui::AnyElement into_element() && { return std::move(m_dialog).into_element(); }

private:
    Dialog m_dialog;
};

// Opens the dialog on a left press (not a click).
class DialogTrigger {
public:
    template<ui::IntoElement E>
    explicit DialogTrigger(E&& child) : m_child(ui::into_any_element(std::forward<E>(child))) {}
    DialogTrigger&& on_open(std::function<void(ui::Window&, ui::App&)> callback) && {
        m_on_open = std::move(callback);
        return std::move(*this);
    }
    DialogTrigger&& handle(DialogHandle value) && {
        m_handle = std::move(value);
        return std::move(*this);
    }
    ui::AnyElement render(ui::Window& window, ui::App& app) &&;
    ui::AnyElement into_element() &&;

private:
    ui::AnyElement m_child;
    std::function<void(ui::Window&, ui::App&)> m_on_open;
    std::optional<DialogHandle> m_handle;
};

// A close control: dispatches Cancel from an anchor inside the dialog, so the dialog's own
// Cancel handling closes it wherever the keyboard focus is.
class DialogClose {
public:
    DialogClose(DialogClose&&) = default;
    DialogClose& operator=(DialogClose&& other) { return velloc::move_assign(*this, std::move(other)); }
    using Target = std::shared_ptr<std::optional<ui::FocusHandle>>;

    DialogClose() = default;
    // `button` becomes the control; its click activates the close.
    DialogClose&& trigger(Button button) &&;
    template<ui::IntoElement E> DialogClose&& child(E&& element) && {
        m_children.push_back(ui::into_any_element(std::forward<E>(element)));
        return std::move(*this);
    }
    DialogClose&& style(ui::StyleRefinement refinement) && {
        m_style = std::move(refinement);
        return std::move(*this);
    }
    const Target& target() const { return m_target; }

    static void activate(const Target& target, ui::Window& window, ui::App& app);
    ui::AnyElement render(ui::Window& window, ui::App& app) &&;
    ui::AnyElement into_element() &&;

private:
    ui::StyleRefinement m_style;
    Target m_target { std::make_shared<std::optional<ui::FocusHandle>>() };
    std::vector<ui::AnyElement> m_children;
    std::optional<Button> m_trigger;
};

// Plain containers with the fixed ids "dialog-title" and "dialog-description".
class DialogTitle {
public:
    template<ui::IntoElement E> DialogTitle&& child(E&& element) && {
        m_base = std::move(m_base).child(std::forward<E>(element));
        return std::move(*this);
    }
    DialogTitle&& child(std::string text) && {
        m_base = std::move(m_base).child(std::move(text));
        return std::move(*this);
    }
    DialogTitle&& style(ui::StyleRefinement refinement) && {
        m_style = std::move(refinement);
        return std::move(*this);
    }
    ui::AnyElement into_element() &&;

private:
    ui::Div m_base { ui::div().id("dialog-title") };
    ui::StyleRefinement m_style;
};

class DialogDescription {
public:
    template<ui::IntoElement E> DialogDescription&& child(E&& element) && {
        m_base = std::move(m_base).child(std::forward<E>(element));
        return std::move(*this);
    }
    DialogDescription&& child(std::string text) && {
        m_base = std::move(m_base).child(std::move(text));
        return std::move(*this);
    }
    DialogDescription&& style(ui::StyleRefinement refinement) && {
        m_style = std::move(refinement);
        return std::move(*this);
    }
    ui::AnyElement into_element() &&;

private:
    ui::Div m_base { ui::div().id("dialog-description") };
    ui::StyleRefinement m_style;
};

} // namespace velloc
