/*
 * Puts the gallery window together and feeds its streamed document. The constructor makes the
 * states and child views, then starts the stream; from there each timer tick appends one piece and
 * sets the next timer, until the whole text is handed over. Rendering only lays out what the
 * members hold. The sample's state is shared with the find box, which is how highlights set there
 * show up in the Markdown view.
 */
#include "gallery/gallery_view.h"

#include <memory>

#include "gallery/code_editor.h"
#include "gallery/samples.h"
#include "gallery/selection_color.h"
#include "kit/theme.h"
#include "ui/app.h"
#include "ui/elements/div.h"
#include "ui/elements/text_element.h"
#include "ui/elements/view.h"
#include "ui/window.h"
#include "velloc/text/text_view.h"

namespace quenza::gallery {

namespace {

using namespace std::chrono_literals;

// In bytes, cut without regard to lines or markup, so the view can be handed unfinished Markdown
// on the way. A text of 16384 bytes takes 137 pieces, the last of 64 bytes, and with the interval
// below a little over four seconds.
constexpr size_t stream_piece = 120;
constexpr auto stream_interval = 30ms;
constexpr float code_editor_height_px = 250;

// A titled column; callers append the content below the title. It shares the free space equally
// with its neighbours, and the zero minimum width lets it become narrower than its content.
ui::Div panel(std::string title) {
    return ui::div().flex().flex_col().flex_1().min_w(ui::px(0)).gap(ui::px(6)).child(
        ui::div().font_weight(600).text_size(ui::px(12)).child(ui::text(std::move(title))));
}

// The zero minimum height and the hidden overflow hold the frame to the space it is given, so a
// long document scrolls inside it instead of stretching the window's layout.
ui::Div framed() {
    return ui::div()
        .flex_1()
        .min_h(ui::px(0))
        .border(ui::px(1))
        .border_color(ui::rgb(0xD4D4D8))
        .rounded(ui::px(6))
        .p(ui::px(10))
        .overflow_hidden();
}

} // namespace

// Members are initialized in the order the header declares them, and m_sample has to stay ahead of
// m_find, which is built from it.
GalleryView::GalleryView(ui::Window& window, ui::Context<GalleryView>& cx)
    : m_sample(cx.new_entity<velloc::TextViewState>([](ui::Context<velloc::TextViewState>& scx) {
          // Starts empty; the sample's text is passed in by render.
          return velloc::TextViewState(velloc::TextViewFormat::Markdown, "", scx);
      })),
      m_stream(cx.new_entity<velloc::TextViewState>([](ui::Context<velloc::TextViewState>& scx) {
          return velloc::TextViewState(velloc::TextViewFormat::Markdown, "", scx);
      })),
      m_find(
          cx.new_entity<FindBox>([&](ui::Context<FindBox>& fcx) { return FindBox(m_sample, window, fcx); })),
      m_extensions(sample_extensions()), m_editor(make_code_editor(window, cx.app())),
      m_fields(cx.new_entity<FieldSamples>(
          [&](ui::Context<FieldSamples>& fcx) { return FieldSamples(window, fcx); })),
      m_stream_text(streamed_document(16 * 1024)) {
    // Held in a member, so the diagnostics are kept up for as long as this view lives.
    m_editor_changes = keep_demo_diagnostics(m_editor, cx.app());
    // The Markdown views take their selection colour from the theme: the fields' one.
    kit::Theme::global_mut(cx.app()).colors.selection = selection_color();
    kit::Theme::reconcile(cx.app());
    // Last, since it needs the stream's state and text; the first piece is appended right here,
    // before any timer.
    stream_next(cx);
}

// Ends by itself: the timer set after the last piece comes back once more, finds the stream
// finished and sets no other.
void GalleryView::stream_next(ui::Context<GalleryView>& cx) {
    if (stream_finished()) {
        return;
    }
    // The check above keeps the start inside the text, and substr shortens the last piece to what
    // is left.
    std::string piece = m_stream_text.substr(m_streamed, stream_piece);
    // Advances by the piece's real size, so the count ends exactly at the text's size, which is
    // what stream_finished() waits for.
    m_streamed += piece.size();
    m_stream.update(cx.app(), [&](velloc::TextViewState& state, ui::Context<velloc::TextViewState>& scx) {
        state.append_text(piece, scx);
    });
    // Runs once, so each piece sets up the next. The callback gets the view passed in and captures
    // nothing.
    m_stream_task = cx.spawn_after(
        stream_interval, [](GalleryView& view, ui::Context<GalleryView>& cx) { view.stream_next(cx); });
}

ui::AnyElement GalleryView::render(ui::Window&, ui::Context<GalleryView>&) {
    // Given to the streamed view alone; the sample is shown without it.
    velloc::TextViewMotion motion { velloc::Easing::ease_out(), 280ms, 10ms };
    // The Markdown row takes the height that is left over, while the fields and the editor below
    // keep theirs. In a lower window it is the row of documents that shrinks.
    return ui::into_any_element(
        ui::div()
            .size_full()
            .flex()
            .flex_col()
            .gap(ui::px(10))
            .p(ui::px(12))
            .bg(ui::white())
            .text_color(ui::rgb(0x0A0A0A))
            .text_size(ui::px(14))
            .line_height(ui::px(20))
            .child(ui::div()
                       .flex()
                       .flex_row()
                       .flex_1()
                       .min_h(ui::px(0))
                       .gap(ui::px(12))
                       .child(panel("Markdown sample")
                                  .child(ui::AnyView(m_find).into_element())
                                  .child(framed().child(velloc::TextView::markdown(
                                                            "sample", velloc::SharedString(markdown_sample()))
                                                            .state(m_sample)
                                                            .extensions(m_extensions)
                                                            .scrollable(true))))
                       .child(panel("Streamed document")
                                  .child(framed().child(velloc::TextView::markdown("stream")
                                                            .state(m_stream)
                                                            .motion(motion)
                                                            .scrollable(true)))))
            .child(panel("Fields").flex_initial().flex_shrink_0().child(m_fields))
            // Its own height rather than the panels' zero basis, which would leave it one line.
            .child(panel("Code editor")
                       .flex_initial()
                       .flex_shrink_0()
                       .child(code_editor_element(m_editor, code_editor_height_px))));
}

} // namespace quenza::gallery
