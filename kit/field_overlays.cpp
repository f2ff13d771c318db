/*
 * Builds the elements laid over a text field and keeps what must outlive one pass, such as the
 * search panel, menus and hover view, in a map keyed by the field's entity id. Each pass drops
 * entries of released fields, adds the touch selection, then the search panel if the search is
 * open, then menus and hover popover for an editor. The state is created on first need and reused
 * afterwards. The lookup functions at the end reach the same map through the overlays object
 * installed in the app.
 */
#include "kit/field_overlays.h"

#include <unordered_map>

#include "kit/editor_menus.h"
#include "kit/field_touch_selection.h"
#include "kit/hover_popover.h"
#include "kit/search_panel.h"
#include "ui/app.h"
#include "ui/elements/div.h"
#include "ui/window.h"
#include "velloc/input/editor/overlays.h"

namespace kit {

namespace {

constexpr float search_panel_inset_px = 4;

} // namespace

class KitFieldOverlays final : public velloc::FieldOverlays {
public:
    // The order of the pushes is the order of the returned list. A field that is no editor and has
    // its search closed leaves early without gaining an entry, but an entry it already has stays,
    // so a panel survives closing and reopening the search.
    std::vector<ui::AnyElement> overlays(const ui::Entity<velloc::InputBaseState>& field, ui::Window& window,
                                         ui::App& app) override {
        forget_released(app);
        std::vector<ui::AnyElement> out;
        if (auto touch = field_touch_selection(field, window, app)) {
            out.push_back(std::move(*touch));
        }
        const velloc::InputBaseState& state = field.read(app);
        bool editor = state.mode() == velloc::FieldMode::Editor;
        if (!state.search.panel_open && !editor) {
            return out;
        }
        PerField& kept = m_fields[field.entity_id()];
        // Held weakly so that the map does not keep the field alive. It must be set before the
        // next sweep, which erases entries whose field cannot be upgraded.
        kept.field = field.downgrade();
        if (state.search.panel_open) {
            if (!kept.panel) {
                kept.panel =
                    app.new_entity_in<SearchPanel>(window, [&](ui::Window& w, ui::Context<SearchPanel>& cx) {
                        return SearchPanel(field.downgrade(), w, cx);
                    });
            }
            // The two counters differ when the search was opened since the panel last followed it.
            // With the field at 3 and the panel at 2, the panel is told to follow opening 3 with
            // the query of this moment.
            if (kept.panel->read(app).open_count() != state.search_open_count) {
                uint64_t count = state.search_open_count;
                std::string query = state.search.query;
                // Focus moves after this frame's layout, not in the middle of it.
                app.defer([panel = *kept.panel, count, query, handle = window.handle()](ui::App& app) {
                    (void)handle.update(app, [&](ui::Window& w, ui::App& app) {
                        panel.update(app, [&](SearchPanel& p, ui::Context<SearchPanel>& cx) {
                            p.follow_opening(count, query, w, cx);
                        });
                    });
                });
            }
            out.push_back(ui::into_any_element(ui::div()
                                                   .absolute()
                                                   .top(ui::px(search_panel_inset_px))
                                                   .right(ui::px(search_panel_inset_px))
                                                   .child(*kept.panel)));
        }
        if (editor) {
            // The weak self reference can only be set once the shared pointer exists. Being weak,
            // it forms no ownership cycle, so erasing the map entry can free the menus.
            if (!kept.menus) {
                kept.menus = std::make_shared<EditorMenus>();
                kept.menus->m_self = kept.menus;
            }
            // Syncing changes the field, so it runs inside an update, and before rendering, so
            // that the menu is built from the items just taken.
            field.update(app, [&](velloc::InputBaseState& s, velloc::InputBaseState::Cx&) {
                kept.menus->sync(s, field);
            });
            if (auto menu = kept.menus->render(field.read(app), field, window, app)) {
                out.push_back(std::move(*menu));
            }
            // Made on an editor's first pass, whether or not there is a hover yet.
            if (!kept.hover_view) {
                kept.hover_view =
                    app.new_entity<velloc::TextViewState>([](ui::Context<velloc::TextViewState>& cx) {
                        return velloc::TextViewState(velloc::TextViewFormat::Markdown, "", cx);
                    });
            }
            if (auto popover = render_hover_popover(field.read(app), field, *kept.hover_view, window, app)) {
                out.push_back(std::move(*popover));
            }
        }
        return out;
    }

    // None both for a field without an entry and for one whose panel was never opened.
    std::optional<ui::Entity<SearchPanel>> panel_of(ui::EntityId id) const {
        auto found = m_fields.find(id);
        return found == m_fields.end() ? std::nullopt : found->second.panel;
    }
    std::optional<ui::Entity<velloc::TextViewState>> hover_view_of(ui::EntityId id) const {
        auto found = m_fields.find(id);
        return found == m_fields.end() ? std::nullopt : found->second.hover_view;
    }

private:
    struct PerField {
        ui::WeakEntity<velloc::InputBaseState> field;
        std::optional<ui::Entity<SearchPanel>> panel;
        std::shared_ptr<EditorMenus> menus;
        std::optional<ui::Entity<velloc::TextViewState>> hover_view;
    };

    void forget_released(ui::App&) {
        std::erase_if(m_fields, [](const auto& entry) { return !entry.second.field.upgrade(); });
    }

    std::unordered_map<ui::EntityId, PerField> m_fields;
};

void install_field_overlays(ui::App& app) {
    velloc::set_field_overlays(std::make_shared<KitFieldOverlays>(), app);
}

std::optional<ui::Entity<SearchPanel>> search_panel_of(const ui::Entity<velloc::InputBaseState>& field,
                                                       ui::App& app) {
    // The cast gives null when the installed overlays are of another type, and the caller then
    // gets none.
    auto overlays = std::dynamic_pointer_cast<KitFieldOverlays>(velloc::field_overlays(app));
    return overlays ? overlays->panel_of(field.entity_id()) : std::nullopt;
}

} // namespace kit

namespace kit {

std::optional<ui::Entity<velloc::TextViewState>>
hover_view_of(const ui::Entity<velloc::InputBaseState>& field, ui::App& app) {
    auto overlays = std::dynamic_pointer_cast<KitFieldOverlays>(velloc::field_overlays(app));
    return overlays ? overlays->hover_view_of(field.entity_id()) : std::nullopt;
}

} // namespace kit
