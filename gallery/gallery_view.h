#pragma once

// The gallery window's view: the Markdown sample in a scrolling view, a second view that a timer
// streams a long document into, and a code-editor field below them. Main thread only.

#include <optional>
#include <string>

#include "gallery/field_samples.h"
#include "gallery/find_box.h"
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
    const ui::Entity<velloc::TextViewState>& sample() const { return m_sample; }
    const ui::Entity<velloc::TextViewState>& stream() const { return m_stream; }
    const ui::Entity<FindBox>& find_box() const { return m_find; }
    const ui::Entity<velloc::InputBaseState>& code_editor() const { return m_editor; }
    const ui::Entity<FieldSamples>& fields() const { return m_fields; }

private:
    void stream_next(ui::Context<GalleryView>& cx);

    ui::Entity<velloc::TextViewState> m_sample;
    ui::Entity<velloc::TextViewState> m_stream;
    ui::Entity<FindBox> m_find;
    std::shared_ptr<const velloc::MarkdownExtensions> m_extensions;
    ui::Entity<velloc::InputBaseState> m_editor;
    ui::Subscription m_editor_changes;
    ui::Entity<FieldSamples> m_fields;
    std::string m_stream_text;
    size_t m_streamed { 0 };
    ui::Task<void> m_stream_task;
};

} // namespace quenza::gallery
