/*
 * Builds three text fields and draws them in two rows with a button each for the disabled and
 * read-only flags. The constructor creates the fields, gives the two chip fields their drawing and
 * click handling, and fills in the text. A click on a chip travels from the field through a weak
 * handle back to the view, which keeps the label and redraws with it. The flags live in the fields
 * alone: render reads them for the button labels, and the buttons flip them there.
 */
#include "gallery/field_samples.h"

#include <memory>

#include "gallery/selection_color.h"
#include "kit/button.h"
#include "ui/app.h"
#include "ui/elements/div.h"
#include "ui/elements/text_element.h"
#include "ui/window.h"
#include "velloc/input/text_field_wrappers.h"

namespace quenza::gallery {

namespace {

using velloc::InputBaseState;

// Narrow enough that the sample text with its chips has to wrap.
constexpr float token_notes_width_px = 300;

// `text` with a chip on every "@Mara" and "@Theo".
velloc::InputContent with_people(const std::string& text) {
    // The text stays whole, "@" included; tokens only mark byte ranges of it. In "Ask @Mara and
    // @Theo" the "@" at 4 gives the range 4 to 9 and the one at 14 gives 14 to 19. An "@" followed
    // by anything else stays plain text.
    velloc::InputContent content = velloc::InputContent::from(text);
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
        for (std::string_view name : { "@Mara", "@Theo" }) {
            // A prefix test, so the name also matches at the start of a longer word. The names
            // differ, so one "@" yields at most one token, and the tokens come out in text order
            // without overlapping.
            if (std::string_view(text).substr(at).starts_with(name)) {
                // The token carries the name without its "@", while the range covers the "@" too:
                // the chip stands in for all five bytes.
                content.tokens.push_back(
                    { velloc::InlineToken::make(name.substr(1), "person", name.substr(1)),
                      { at, at + name.size() } });
            }
        }
    }
    return content;
}

// A pill with the person's name; darker while the selection covers it.
ui::AnyElement chip(const velloc::InlineTokenContext& context, ui::Window&, ui::App&) {
    // Chosen anew at each call from the context's flag, so nothing about the selection is stored
    // here.
    ui::Hsla fill = context.selected ? ui::rgb(0xBFDBFE) : ui::rgb(0xDBEAFE);
    return ui::into_any_element(ui::div()
                                    .p_x(ui::px(6))
                                    .rounded(ui::px(8))
                                    .bg(fill)
                                    .text_color(ui::rgb(0x1E40AF))
                                    .child(ui::text(context.token.label.str())));
}

// How a field draws its chips and what a click on one does. Each call makes its own renderer and
// handler, but the handlers of both chip fields report to the same view, so the last click in
// either one is what gets shown.
velloc::InlineTokenPresentation chips(ui::WeakEntity<FieldSamples> view) {
    velloc::InlineTokenPresentation presentation;
    presentation.renderer = std::make_shared<velloc::TokenRenderer>(chip);
    // The handler holds the view weakly because the view owns the field and the field holds the
    // handler: a strong handle would close a circle and keep them all alive. If the view is gone
    // the update has nothing to do, hence the dropped result.
    presentation.click_handler = std::make_shared<velloc::TokenClickHandler>(
        [view](const velloc::InlineTokenClickEvent& event, ui::Window&, ui::App& app) {
            (void)view.update(app, [&](FieldSamples& samples, ui::Context<FieldSamples>& vcx) {
                samples.chip_clicked(event.token.label.str());
                // Without this the new label would be stored but not drawn.
                vcx.notify();
            });
        });
    return presentation;
}

// The base of both rows. Callers add to it, and a later call wins: the second row replaces the
// centring with items_start, as its fields differ in height.
ui::Div row() {
    return ui::div().flex().flex_row().items_center().gap(ui::px(8));
}

} // namespace

FieldSamples::FieldSamples(ui::Window& window, ui::Context<FieldSamples>& cx)
    : m_tokens(cx.app().new_entity_in<InputBaseState>(window,
                                                      [](ui::Window& w, InputBaseState::Cx& fcx) {
                                                          // All three fields are made alike, differing in
                                                          // mode, and each gets the gallery's selection colour
                                                          // before it is handed over.
                                                          auto s = InputBaseState::make(w, fcx,
                                                                                        velloc::InputMode {});
                                                          use_selection_color(s);
                                                          return s;
                                                      })),
      m_notes(cx.app().new_entity_in<InputBaseState>(
          window,
          [](ui::Window& w, InputBaseState::Cx& fcx) {
              auto s = InputBaseState::make(w, fcx, velloc::TextareaMode {}).searchable_field(true);
              use_selection_color(s);
              return s;
          })),
      m_token_notes(
          cx.app().new_entity_in<InputBaseState>(window, [](ui::Window& w, InputBaseState::Cx& fcx) {
              // Grows with its text from one row up to four.
              auto s = InputBaseState::make(w, fcx, velloc::TextareaMode {}).auto_grow(1, 4);
              use_selection_color(s);
              return s;
          })) {
    // Taken once for both chip fields; each handler keeps its own copy.
    auto weak = cx.weak_entity();
    m_tokens.update(cx.app(), [&](InputBaseState& s, InputBaseState::Cx& fcx) {
        s.install_token_presentation(chips(weak));
        s.set_value(with_people("Ask @Mara and @Theo about the launch checklist before Friday's review, then "
                                "file it"),
                    window, fcx);
    });
    m_token_notes.update(cx.app(), [&](InputBaseState& s, InputBaseState::Cx& fcx) {
        s.install_token_presentation(chips(weak));
        s.set_value(with_people("Pair @Mara with @Theo on the notes; type before a chip"), window, fcx);
    });
    m_notes.update(cx.app(), [&](InputBaseState& s, InputBaseState::Cx& fcx) {
        s.set_value(
            "Notes to search: the checklist, the review, the launch.\nCtrl+F finds, Ctrl+Shift+F replaces "
            "while the field is editable.",
            window, fcx);
    });
}

ui::AnyElement FieldSamples::render(ui::Window&, ui::Context<FieldSamples>& cx) {
    ui::App& app = cx.app();
    // Read from the fields on each render, so a label follows the flag whoever changed it.
    bool disabled = m_tokens.read(app).disabled;
    bool read_only = m_notes.read(app).read_only;
    // Captures its own handle to the field, since the handler runs after render has returned. It
    // flips the flag as it stands at the click, not the value read for the label.
    auto toggle_disabled = [field = m_tokens](const ui::ClickEvent&, ui::Window&, ui::App& app) {
        field.update(app,
                     [](InputBaseState& s, InputBaseState::Cx& fcx) { s.set_disabled(!s.disabled, fcx); });
    };
    auto toggle_read_only = [field = m_notes](const ui::ClickEvent&, ui::Window&, ui::App& app) {
        field.update(app,
                     [](InputBaseState& s, InputBaseState::Cx& fcx) { s.set_readonly(!s.read_only, fcx); });
    };
    // An empty label means that no chip has been clicked yet, and the hint is shown in its place.
    std::string clicked = m_last_chip.empty() ? std::string("Click a chip") : "Chip clicked: " + m_last_chip;
    // The growing columns have a minimum width of zero so that long text can't push the buttons
    // out of the row; the chip area neither grows nor shrinks and keeps its fixed width.
    return ui::into_any_element(
        ui::div()
            .flex()
            .flex_col()
            .gap(ui::px(6))
            .child(
                row()
                    .child(ui::div().flex_1().min_w(ui::px(0)).child(
                        ui::component(velloc::TextInput(m_tokens).id("gallery-token-field").height(30))))
                    .child(kit::Button("gallery-token-disabled")
                               .label(disabled ? "Enable" : "Disable")
                               .outline()
                               .on_click(toggle_disabled))
                    .child(
                        ui::div().w(ui::px(150)).text_size(ui::px(12)).child(ui::text(std::move(clicked)))))
            .child(row()
                       .items_start()
                       // No height of its own: the area is as tall as its rows.
                       .child(ui::div()
                                  .w(ui::px(token_notes_width_px))
                                  .flex_shrink_0()
                                  .child(ui::component(
                                      velloc::TextArea(m_token_notes).id("gallery-token-notes"))))
                       .child(ui::div().flex_1().min_w(ui::px(0)).child(
                           ui::component(velloc::TextArea(m_notes).id("gallery-search-notes").height(52))))
                       .child(kit::Button("gallery-notes-read-only")
                                  .label(read_only ? "Editable" : "Read-only")
                                  .outline()
                                  .on_click(toggle_read_only))));
}

} // namespace quenza::gallery
