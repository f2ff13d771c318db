#include "velloc/editor_scrollbar_factory.h"

#include "velloc/input/editor_scrollbar.h"
#include "velloc/scrollbar.h"

namespace velloc {

namespace {

// The field's scroll handle seen through the area and content size its text element measured.
class FieldScrollSource final : public ScrollbarHandle {
public:
    FieldScrollSource(ui::ScrollHandle handle, ui::Bounds<ui::Pixels> area, ui::Size<ui::Pixels> content)
        : m_handle(std::move(handle)), m_area(area), m_content(content) {}

    ui::Bounds<ui::Pixels> viewport_bounds() const override { return m_area; }
    ui::Point<ui::Pixels> offset() const override { return m_handle.offset(); }
    void set_offset(ui::Point<ui::Pixels> offset) override { m_handle.set_offset(offset); }
    ui::Size<ui::Pixels> content_size() const override { return m_content; }

private:
    ui::ScrollHandle m_handle;
    ui::Bounds<ui::Pixels> m_area;
    ui::Size<ui::Pixels> m_content;
};

} // namespace

void register_editor_scrollbar(ui::App& app) {
    app.set_global(EditorScrollbarFactory { [](const ui::ScrollHandle& handle, ui::Bounds<ui::Pixels> area,
                                               ui::Size<ui::Pixels> content, bool vertical_only) {
        auto source = std::make_shared<FieldScrollSource>(handle, area, content);
        // Each variant keeps its own id, so switching soft wrap starts a fresh bar.
        Scrollbar bar(source, vertical_only ? "editor-scrollbar-vertical" : "editor-scrollbar");
        bar.axis = vertical_only ? ScrollbarAxis::Vertical : ScrollbarAxis::Both;
        bar.bounds = area;
        bar.content_size = content;
        return ui::AnyElement(std::move(bar));
    } });
}

} // namespace velloc
