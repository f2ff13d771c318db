/*
 * Turns a JSON menu into a tree of items, draws it as nested panels over the window and reports
 * the chosen tag. show_popup_menu finds the window's PopupMenus in the PopupWindows registry,
 * which the PopupMenus constructor fills, and calls open. Keys and mouse events then change one
 * shared path, m_menu->highlight, from which render rebuilds the visible levels. Closing goes
 * through finish, which clears m_menu, gives the focus back and defers the callbacks.
 */
#include "kit/popup_menu.h"

#include <nlohmann/json.hpp>

#include "kit/card.h"
#include "kit/submenu_anchor.h"
#include "kit/theme.h"
#include "ui/app.h"
#include "ui/elements/anchored.h"
#include "ui/elements/deferred.h"
#include "ui/elements/text_element.h"
#include "velloc/root.h"

namespace kit {
namespace {

// The modifier bits of the menu JSON (the desktop menu bits the app's popups were made for).
constexpr uint64_t control_bit = 0x40000;
constexpr uint64_t alt_bit = 0x80000;
constexpr uint64_t shift_bit = 0x20000;
constexpr uint64_t command_bit = 0x100000;

constexpr float item_height_px = 24;
constexpr float separator_height_px = 9;
constexpr float panel_padding_px = 4;
constexpr float panel_min_width_px = 180;
// Kept free between a menu and the window's edges.
constexpr float window_margin_px = 4;
// Above dialogs and sheets, below nothing but the drag preview.
constexpr int32_t menu_priority = 1000;

// Builds one level and calls itself for each "items" value. Elements that are not objects are
// dropped, and a field of the wrong type keeps its default instead of failing the menu. The top is
// depth 0, so depths 0 to 16 are read and depth 17 comes back empty.
std::vector<PopupMenuItem> parse_items(const nlohmann::json& array, int depth) {
    std::vector<PopupMenuItem> items;
    // Menus the app builds are two levels deep; a deeper text is not one of them.
    if (!array.is_array() || depth > 16) {
        return items;
    }
    // Both helpers test the type first, since nlohmann's get throws on a mismatch.
    auto text = [](const nlohmann::json& object, const char* key) {
        auto it = object.find(key);
        return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    auto flag = [](const nlohmann::json& object, const char* key) {
        auto it = object.find(key);
        return it != object.end() && it->is_boolean() && it->get<bool>();
    };
    for (const nlohmann::json& element : array) {
        if (!element.is_object()) {
            continue;
        }
        PopupMenuItem item;
        if (flag(element, "separator")) {
            item.kind = PopupMenuItem::Kind::Separator;
            items.push_back(std::move(item));
            continue;
        }
        item.label = text(element, "label");
        // The key alone makes a submenu, even when its value is empty or no array; the row then
        // opens an empty panel.
        if (auto sub = element.find("items"); sub != element.end()) {
            item.kind = PopupMenuItem::Kind::Submenu;
            item.items = parse_items(*sub, depth + 1);
            items.push_back(std::move(item));
            continue;
        }
        item.checked = flag(element, "checked");
        item.disabled = flag(element, "disabled");
        if (auto tag = element.find("tag"); tag != element.end() && tag->is_number_integer()) {
            item.tag = tag->get<int64_t>();
        }
        item.key = text(element, "key");
        // A negative or fractional number is stored as another type by nlohmann, so the mask then
        // stays 0.
        if (auto modifiers = element.find("modifiers");
            modifiers != element.end() && modifiers->is_number_unsigned()) {
            item.modifiers = modifiers->get<uint64_t>();
        }
        item.shortcut = shortcut_label(item.key, item.modifiers);
        items.push_back(std::move(item));
    }
    return items;
}

// Submenu rows count, since the keyboard must be able to stand on one to open it.
bool is_selectable(const PopupMenuItem& item) {
    return item.kind != PopupMenuItem::Kind::Separator && !item.disabled;
}

// Which window has which menu state, and who waits for the next menu to close.
struct PopupWindows {
    // Weak, so the registry does not keep the menus of a closed window alive.
    std::unordered_map<ui::WindowId, ui::WeakEntity<PopupMenus>> menus;
    std::vector<std::function<void(ui::App&)>> close_observers;
};

// No registry, no entry for the window and an entry whose entity has gone all give nullopt.
std::optional<ui::Entity<PopupMenus>> menus_of(ui::Window& window, ui::App& app) {
    auto* windows = app.try_global<PopupWindows>();
    if (!windows) {
        return std::nullopt;
    }
    auto it = windows->menus.find(window.handle().window_id());
    return it == windows->menus.end() ? std::nullopt : it->second.upgrade();
}

} // namespace

std::vector<PopupMenuItem> parse_popup_menu(std::string_view json) {
    // With exceptions off, malformed text yields a discarded value, which is not an array, so
    // parse_items returns no items.
    nlohmann::json parsed = nlohmann::json::parse(json, nullptr, false);
    return parse_items(parsed, 0);
}

// Modifier names come in a fixed order, then the key. For example "z" with 0x120000 has the
// command and shift bits set and gives "Ctrl+Shift+Z".
std::string shortcut_label(std::string_view key, uint64_t modifiers) {
    if (key.empty()) {
        return {};
    }
    std::string label;
    if (modifiers & control_bit) {
        label += "Super+";
    }
    if (modifiers & command_bit) {
        label += "Ctrl+";
    }
    if (modifiers & alt_bit) {
        label += "Alt+";
    }
    if (modifiers & shift_bit) {
        label += "Shift+";
    }
    if (key == "\r") {
        label += "Enter";
    } else if (key == "\b") {
        label += "Backspace";
    } else if (key == "\x7f") {
        label += "Delete";
    } else {
        std::string name(key);
        // Only a first byte from a to z is raised; digits, punctuation and multi-byte UTF-8
        // characters pass unchanged.
        if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') {
            name[0] = static_cast<char>(name[0] - 'a' + 'A');
        }
        label += name;
    }
    return label;
}

// Enters the new state under its window's id, where menus_of looks for it. Dead entries are swept
// first, so the map does not keep one for every window ever opened.
PopupMenus::PopupMenus(ui::Window& window, ui::Context<PopupMenus>& cx) : m_focus(cx.focus_handle()) {
    auto& windows = cx.app().default_global<PopupWindows>().menus;
    std::erase_if(windows, [](const auto& entry) { return !entry.second.upgrade(); });
    windows[window.handle().window_id()] = cx.weak_entity();
}

void PopupMenus::register_plugin(ui::App& app) {
    velloc::Root::register_plugin<PopupMenus>(
        app, [](ui::Window& window, ui::Context<PopupMenus>& cx) { return PopupMenus(window, cx); });
}

void PopupMenus::open(std::vector<PopupMenuItem> items, ui::Point<ui::Pixels> position, PopupMenuDone on_done,
                      ui::Window& window, ui::Context<PopupMenus>& cx) {
    // finish also gives the focus back, so window.focused() below sees what had it before the
    // earlier menu. Otherwise restore_focus could name m_focus itself.
    if (m_menu) {
        finish(-1, window, cx);
    }
    OpenMenu menu;
    menu.items = std::move(items);
    menu.position = position;
    menu.on_done = std::move(on_done);
    // One entry is one open level, and nullopt means no highlighted row in it. The list is never
    // empty while a menu is open, which lets the methods below use size() - 1 as the deepest
    // level.
    menu.highlight.push_back(std::nullopt);
    menu.restore_focus = window.focused();
    // Element ids are built from this number, so a new menu's rows are not taken for those of the
    // one before.
    menu.generation = ++m_generation;
    m_menu = std::move(menu);
    window.focus(m_focus);
    cx.notify();
}

// A second call finds m_menu empty and returns, so each menu's on_done is handed on only once.
void PopupMenus::finish(int64_t tag, ui::Window& window, ui::Context<PopupMenus>& cx) {
    if (!m_menu) {
        return;
    }
    // Taken out and reset first, so that whatever runs from here on sees the menu as closed.
    OpenMenu menu = std::move(*m_menu);
    m_menu.reset();
    // If something else has taken the focus meanwhile, it stays there. With no earlier holder the
    // window is blurred, not left focused on a menu no longer drawn.
    if (window.is_focused(m_focus)) {
        if (menu.restore_focus) {
            window.focus(*menu.restore_focus);
        } else {
            window.blur();
        }
    }
    cx.notify();
    // The caller hears of it after the update that closed the menu, as from a system menu.
    ui::WindowHandle handle = window.handle();
    cx.app().defer([handle, tag, on_done = std::move(menu.on_done)](ui::App& app) {
        // The list is swapped for an empty one before the loop, so an observer that registers
        // again waits for the next close and does not change the list being walked. Observers run
        // before on_done.
        auto observers = std::exchange(app.default_global<PopupWindows>().close_observers, {});
        for (auto& observer : observers) {
            observer(app);
        }
        if (on_done) {
            (void)handle.update(app, [&](ui::Window& w, ui::App& app) { on_done(tag, w, app); });
        }
    });
}

// Walks down along the highlighted rows: with highlight {2, 0, nullopt}, level 2 is
// items[2].items[0].items. Needs an open menu and a level below highlight.size(). Entries before
// the last have a value, because a level is pushed only from a highlighted submenu row. The
// reference points into m_menu, so it must not be used after finish.
const std::vector<PopupMenuItem>& PopupMenus::level_items(size_t level) const {
    const std::vector<PopupMenuItem>* items = &m_menu->items;
    for (size_t i = 0; i < level; ++i) {
        items = &(*items)[*m_menu->highlight[i]].items;
    }
    return *items;
}

void PopupMenus::move_highlight(int step, ui::Context<PopupMenus>& cx) {
    size_t level = m_menu->highlight.size() - 1;
    const auto& items = level_items(level);
    if (items.empty()) {
        return;
    }
    auto count = static_cast<int>(items.size());
    std::optional<size_t>& current = m_menu->highlight[level];
    // With no highlight, start just outside the list: of 5 rows, down goes from -1 to 0 and up
    // from 5 to 4.
    int index = current ? static_cast<int>(*current) : (step > 0 ? -1 : count);
    // At most one full round, so a level with nothing selectable leaves the highlight as it was.
    for (int tries = 0; tries < count; ++tries) {
        // The added count handles C++'s negative remainder: up from row 0 of 5, -1 % 5 is -1, and
        // (-1 + 5) % 5 is 4.
        index = ((index + step) % count + count) % count;
        if (is_selectable(items[static_cast<size_t>(index)])) {
            current = static_cast<size_t>(index);
            cx.notify();
            return;
        }
    }
}

// Opens the submenu of the deepest level's highlighted row and does nothing on any other row, so
// the hover handler can call it without checking the kind.
void PopupMenus::open_submenu(ui::Context<PopupMenus>& cx, bool by_keyboard) {
    size_t level = m_menu->highlight.size() - 1;
    const auto& items = level_items(level);
    auto current = m_menu->highlight[level];
    if (!current || items[*current].kind != PopupMenuItem::Kind::Submenu || items[*current].disabled) {
        return;
    }
    m_menu->highlight.push_back(std::nullopt);
    // After the push the deepest level is the new one, so this highlights its first selectable
    // row.
    if (by_keyboard) {
        move_highlight(1, cx);
    }
    // Needed after move_highlight too, which does not notify when the submenu has no selectable
    // row.
    cx.notify();
}

// Enter, Space and a mouse release share this path. With no row highlighted in the deepest level
// the menu simply stays open.
void PopupMenus::activate(ui::Window& window, ui::Context<PopupMenus>& cx) {
    size_t level = m_menu->highlight.size() - 1;
    const auto& items = level_items(level);
    auto current = m_menu->highlight[level];
    if (!current) {
        return;
    }
    const PopupMenuItem& item = items[*current];
    if (item.kind == PopupMenuItem::Kind::Submenu) {
        open_submenu(cx, true);
    } else if (item.kind == PopupMenuItem::Kind::Action && !item.disabled) {
        // The tag goes by value. finish takes the items out of m_menu and destroys them, so item
        // must not be used after this call.
        finish(item.tag, window, cx);
    }
}

// Reads m_menu unchecked; the caller has to make sure a menu is open.
void PopupMenus::key_down(std::string_view key, ui::Window& window, ui::Context<PopupMenus>& cx) {
    if (key == "down") {
        move_highlight(1, cx);
    } else if (key == "up") {
        move_highlight(-1, cx);
    } else if (key == "right") {
        open_submenu(cx, true);
    } else if (key == "left") {
        // Closes the deepest submenu and leaves its parent row highlighted. The first level is
        // never popped.
        if (m_menu->highlight.size() > 1) {
            m_menu->highlight.pop_back();
            cx.notify();
        }
    } else if (key == "enter" || key == "space") {
        activate(window, cx);
    } else if (key == "escape") {
        // Closes the whole menu from any depth, not one submenu at a time.
        finish(-1, window, cx);
    }
}

// Draws one level and, through its highlighted submenu row, the levels below, so a call for level
// 0 gives the whole menu.
ui::AnyElement PopupMenus::render_level(size_t level, ui::Window& window, ui::Context<PopupMenus>& cx) {
    const Theme& theme = Theme::global(cx);
    const auto& items = level_items(level);
    auto weak = cx.weak_entity();
    uint64_t generation = m_menu->generation;
    ui::Div panel = popover_card(ui::div()
                                     .id(ui::ElementId("kit-popup-menu", generation * 16 + level))
                                     .occlude()
                                     .role(ui::Role::Menu)
                                     .flex()
                                     .flex_col()
                                     .min_w(ui::px(panel_min_width_px))
                                     .p(ui::px(panel_padding_px))
                                     .rounded(ui::px(theme.radius + 2)),
                                 theme, CardShadow { 0.18f, 4, 14 });
    for (size_t index = 0; index < items.size(); ++index) {
        const PopupMenuItem& item = items[index];
        if (item.kind == PopupMenuItem::Kind::Separator) {
            // A separator gets no handlers but still takes an index, so index stays the position
            // in items that highlight stores. The 1px line is centred in 9px, with 4px on each
            // side.
            panel =
                std::move(panel).child(ui::div()
                                           .h(ui::px(separator_height_px))
                                           .flex()
                                           .items_center()
                                           .child(ui::div().w_full().h(ui::px(1)).bg(theme.colors.border)));
            continue;
        }
        bool highlighted = m_menu->highlight[level] == index;
        ui::Hsla text_color = item.disabled ? theme.colors.muted_foreground
                              : highlighted ? theme.colors.primary_foreground
                                            : theme.colors.popover_foreground;
        // The id packs three numbers: generation 3, level 1, row 5 gives (48 + 1) * 4096 + 5 =
        // 200709. Rows of a level stay distinct from the next level's up to 4096 rows. Unchecked
        // rows keep the 12px check column, so the labels line up.
        ui::Div row = ui::div()
                          .id(ui::ElementId("kit-popup-item", (generation * 16 + level) * 4096 + index))
                          .relative()
                          .flex()
                          .flex_row()
                          .items_center()
                          .gap(ui::px(8))
                          .h(ui::px(item_height_px))
                          .p_x(ui::px(8))
                          .rounded(ui::px(theme.radius))
                          .role(ui::Role::MenuItem)
                          .aria_label(item.label)
                          .text_color(text_color)
                          .whitespace_nowrap()
                          .child(ui::div().w(ui::px(12)).child(item.checked ? "\u2713" : ""))
                          .child(ui::div().flex_1().child(item.label));
        if (highlighted) {
            row = std::move(row).bg(theme.colors.primary);
        }
        if (item.kind == PopupMenuItem::Kind::Submenu) {
            row = std::move(row).child(ui::div().child("\u203a"));
        } else if (!item.shortcut.empty()) {
            row = std::move(row).child(ui::div().pl(ui::px(16)).child(item.shortcut));
        }
        if (!item.disabled) {
            row = std::move(row)
                      .on_mouse_move(
                          [weak, level, index](const ui::MouseMoveEvent&, ui::Window&, ui::App& app) {
                              (void)weak.update(app, [&](PopupMenus& menus, ui::Context<PopupMenus>& cx) {
                                  // The handler belongs to a frame already drawn; the menu or this
                                  // level may have closed since.
                                  if (!menus.m_menu || menus.m_menu->highlight.size() <= level) {
                                      return;
                                  }
                                  auto& highlight = menus.m_menu->highlight;
                                  // Moving within a row that is already the deepest highlight
                                  // needs no new frame.
                                  if (highlight[level] == index && highlight.size() == level + 1) {
                                      return;
                                  }
                                  // Closes the submenus below this level. With highlight {1, 2},
                                  // moving onto row 3 of level 0 gives {3}, and then {3, nullopt}
                                  // if that row is a submenu.
                                  highlight.resize(level + 1);
                                  highlight[level] = index;
                                  // Hovering a submenu row opens it, as desktop menus do.
                                  menus.open_submenu(cx, false);
                                  cx.notify();
                              });
                          })
                      .on_mouse_up(
                          ui::MouseButton::Left,
                          [weak, level, index](const ui::MouseUpEvent&, ui::Window& window, ui::App& app) {
                              (void)weak.update(app, [&](PopupMenus& menus, ui::Context<PopupMenus>& cx) {
                                  if (!menus.m_menu || menus.m_menu->highlight.size() <= level) {
                                      return;
                                  }
                                  // The path is set first because activate acts on the deepest
                                  // level's highlight. A release is enough; no press on the same
                                  // row is asked for.
                                  menus.m_menu->highlight.resize(level + 1);
                                  menus.m_menu->highlight[level] = index;
                                  menus.activate(window, cx);
                              });
                              app.stop_propagation();
                          });
        }
        bool submenu_open =
            highlighted && item.kind == PopupMenuItem::Kind::Submenu && m_menu->highlight.size() > level + 1;
        // A deeper open level is also what level_items needs for the recursive call.
        if (submenu_open) {
            // Deferred after the whole parent menu, so that where the submenu has to overlap
            // its parent it is the one painted and hit.
            row = std::move(row).child(
                ui::deferred(SubmenuAnchor(render_level(level + 1, window, cx), panel_padding_px + 1,
                                           panel_padding_px + 1, window_margin_px))
                    .with_priority(menu_priority));
        }
        panel = std::move(panel).child(std::move(row));
    }
    return ui::into_any_element(std::move(panel));
}

ui::AnyElement PopupMenus::render(ui::Window& window, ui::Context<PopupMenus>& cx) {
    if (!m_menu) {
        return ui::into_any_element(ui::div());
    }
    auto weak = cx.weak_entity();
    auto on_key = [weak](const ui::KeyDownEvent& event, ui::Window& window, ui::App& app) {
        (void)weak.update(app, [&](PopupMenus& menus, ui::Context<PopupMenus>& cx) {
            // A key can arrive after the menu closed but before the next frame is drawn.
            if (menus.m_menu) {
                menus.key_down(event.keystroke.key, window, cx);
            }
        });
        // An open menu takes every key, as a system menu does.
        app.stop_propagation();
    };
    ui::Div menu = ui::div()
                       .key_context("PopupMenu")
                       .track_focus(m_focus)
                       .on_key_down(on_key)
                       .child(render_level(0, window, cx));
    // A press anywhere outside the menu dismisses it and goes no further.
    ui::Div shield =
        ui::div()
            .id(ui::ElementId("kit-popup-shield", m_menu->generation))
            .absolute()
            .inset_0()
            .occlude()
            .on_any_mouse_down([weak](const ui::MouseDownEvent&, ui::Window& window, ui::App& app) {
                (void)weak.update(app, [&](PopupMenus& menus, ui::Context<PopupMenus>& cx) {
                    menus.finish(-1, window, cx);
                });
                app.stop_propagation();
            });
    // The shield comes before the menu among the children, so the menu lies over it and a press on
    // a row does not count as one outside.
    return ui::into_any_element(ui::deferred(ui::div()
                                                 .absolute()
                                                 .inset_0()
                                                 .child(std::move(shield))
                                                 .child(ui::anchored()
                                                            .position(m_menu->position)
                                                            .anchor(ui::AnchorCorner::TopLeft)
                                                            .margin(ui::px(window_margin_px))
                                                            .child(std::move(menu))))
                                    .with_priority(menu_priority));
}

void show_popup_menu(ui::Window& window, ui::App& app, std::string_view json, ui::Point<ui::Pixels> position,
                     PopupMenuDone on_done) {
    auto menus = menus_of(window, app);
    if (!menus) {
        // No kit root in this window: nothing can be shown, so nothing is chosen.
        ui::WindowHandle handle = window.handle();
        // Deferred here too, so on_done never runs inside the caller's own update. Close observers
        // are not told, as no menu was open.
        app.defer([handle, on_done = std::move(on_done)](ui::App& app) {
            if (on_done) {
                (void)handle.update(app, [&](ui::Window& w, ui::App& app) { on_done(-1, w, app); });
            }
        });
        return;
    }
    // The update runs at once, so the json view is still valid when it is parsed.
    menus->update(app, [&](PopupMenus& state, ui::Context<PopupMenus>& cx) {
        state.open(parse_popup_menu(json), position, std::move(on_done), window, cx);
    });
}

bool has_popup_menu(ui::Window& window, ui::App& app) {
    auto menus = menus_of(window, app);
    return menus && menus->read(app).is_open();
}

// Creates the registry if need be, so this works before any window has menus.
void on_next_popup_menu_close(ui::App& app, std::function<void(ui::App&)> on_closed) {
    app.default_global<PopupWindows>().close_observers.push_back(std::move(on_closed));
}

} // namespace kit
