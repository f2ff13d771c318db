#pragma once

// The gallery window's view: the Markdown sample in a scrolling view, a second view that a timer
// streams a long document into, and a code-editor field below them. Main thread only.

#include <optional>
#include <string>

#include "ui/context.h"
#include "ui/elements/element.h"
#include "ui/elements/view.h"
#include "ui/task.h"
#include "velloc/input/input_state.h"
#include "velloc/text/text_view_state.h"

namespace quenza::gallery {

class GalleryView {
public:
    GalleryView(ui::Window& window, ui::Context<GalleryView>& cx);
    ui::AnyElement render(ui::Window& window, ui::Context<GalleryView>& cx);
    // Whether the whole streamed document has been handed to its view.
    bool stream_finished() const { return m_streamed >= m_stream_text.size(); }
    const ui::Entity<velloc::InputBaseState>& code_editor() const { return m_editor; }

private:
    void stream_next(ui::Context<GalleryView>& cx);

    ui::Entity<velloc::TextViewState> m_stream;
    ui::Entity<velloc::InputBaseState> m_editor;
    ui::Subscription m_editor_changes;
    std::string m_stream_text;
    size_t m_streamed { 0 };
    ui::Task<void> m_stream_task;
};

} // namespace quenza::gallery
