#pragma once

// A text area set up to show most of what its layout draws at once: soft-wrapped lines, a
// folded region, a selection over three lines, a decorated range and an inline token. Shared by
// the headless render test and the smoke program on a real X server.

#include <string>

#include "ui/elements/div.h"
#include "ui/elements/text_element.h"
#include "ui/elements/view.h"
#include "velloc/input/input_state.h"

namespace velloc::test {

inline const std::string scene_text =
    "Plan the week: review @Inbox items and call the plumber before noon tomorrow.\n"
    "Groceries\n"
    "  milk\n"
    "  bread\n"
    "  coffee\n"
    "Ship the 日本語 release notes 🎉 and answer mail\n"
    "Read https://example.com/article later";

// The host view: the field in a bordered box on a white page.
struct TextAreaHost {
    ui::Entity<InputBaseState> field;

    ui::AnyElement render(ui::Window&, ui::Context<TextAreaHost>&) {
        return ui::into_any_element(ui::div()
                                        .size_full()
                                        .bg(ui::rgb(0xFFFFFF))
                                        .p(ui::px(16))
                                        .child(ui::div()
                                                   .w(ui::px(300))
                                                   .h(ui::px(180))
                                                   .border_1()
                                                   .border_color(ui::rgb(0xD4D4D8))
                                                   .rounded(ui::px(6))
                                                   .p(ui::px(6))
                                                   .flex()
                                                   .child(ui::AnyView(field))));
    }
};

// Text, fold, decoration finder, token and a selection from line 0 into line 5.
inline void configure_scene(InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
    InputContent content = InputContent::from(scene_text);
    size_t token_at = scene_text.find("@Inbox");
    content.tokens.push_back({ InlineToken::make("inbox", "project", "Inbox"), { token_at, token_at + 6 } });
    s.set_value(content, w, cx);
    // Chips are drawn by their owner; this one is a rounded tag.
    s.install_token_presentation(
        { std::make_shared<TokenRenderer>([](const InlineTokenContext& context, ui::Window&, ui::App&) {
              return ui::AnyElement(
                  ui::into_any_element(ui::div()
                                           .p_x(ui::px(4))
                                           .rounded(ui::px(4))
                                           .bg(ui::hsla(0.58F, 0.7F, context.selected ? 0.8F : 0.9F, 1))
                                           .text_color(ui::hsla(0.58F, 0.7F, 0.3F, 1))
                                           .child(ui::text("#" + context.token.label.str()))));
          }),
          nullptr, false });
    s.text_layout.editor_style.selection = ui::hsla(0.6F, 0.9F, 0.6F, 0.35F);
    s.text_layout.editor_style.cursor = ui::hsla(0.6F, 0.9F, 0.45F, 1);
    s.text_layout.textarea_extras.range_finder = [](std::string_view text) {
        std::vector<ByteRange> ranges;
        size_t at = text.find("https://");
        if (at != std::string_view::npos) {
            size_t end = text.find_first_of(" \n", at);
            ranges.push_back({ at, end == std::string_view::npos ? text.size() : end });
        }
        return ranges;
    };
    s.display_map.set_fold_candidates({ { 1, 5 } });
    s.display_map.fold_map().set_folded(1, true);
    s.display_map.rebuild_fold_projection();
    size_t from = scene_text.find("plumber");
    size_t to = scene_text.find("release");
    s.selections.replace_all({ { std::nullopt, s.selections.take_next_id(), { from, to }, false } });
    s.focus(w, cx);
    s.pause_blink_cursor(cx);
}

} // namespace velloc::test
