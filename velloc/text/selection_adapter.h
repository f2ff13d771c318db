#pragma once

// How a rich-text view joins the window-wide text selection. The view is one participant: its
// inline texts hand their rows, hit-test runs and carets to the adapter while they paint, and
// the view registers them once per frame. The ends of the selection are remembered as block
// indices (`VirtualBlockSelection`), so copying works even when the blocks holding them are
// scrolled out of view and no longer laid out. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ui/entity.h"
#include "velloc/text_selection/participant.h"

namespace velloc {

class TextViewState;

struct VirtualBlockEndpoint {
    std::optional<TextSelectionContentKey> key;
    std::optional<ui::EntityId> participant;
    ui::Point<ui::Pixels> local;
    // The key, kept only when the endpoint lies in this view: the block index of that end.
    std::optional<TextSelectionContentKey> key_here;
};

struct VirtualBlockSelection {
    std::optional<VirtualBlockEndpoint> anchor;
    std::optional<VirtualBlockEndpoint> head;
    // As the snapshot's: 0 both ends here, 1 it ends here, 2 it starts here, 3 it passes through.
    uint8_t span { 0 };

    void update(const std::optional<TextSelectionSnapshot>& snapshot, ui::EntityId view_participant);
    void clear() { *this = VirtualBlockSelection {}; }
    // The inclusive range of blocks the selection covers in a view of `block_count` blocks;
    // none when the stored ends do not say.
    std::optional<std::pair<size_t, size_t>> block_range(size_t block_count) const;
};

// What the view's inline elements collected during one paint.
struct TextViewSelectionFrame {
    std::vector<ui::Bounds<ui::Pixels>> text_rects;
    std::vector<TextSelectionRun> hit_test_runs;
    std::optional<std::pair<ui::Bounds<ui::Pixels>, ui::Bounds<ui::Pixels>>> carets;

    // The first start caret of the frame stays; every later end caret replaces the last.
    void add_carets(ui::Bounds<ui::Pixels> start, ui::Bounds<ui::Pixels> end) {
        carets = std::pair { carets ? carets->first : start, end };
    }
};

class TextViewSelectionAdapter {
public:
    // Creates the view's participant and installs its copy, clear, content-key and focus
    // callbacks; the view's reaction to selection events lives as long as the participant.
    TextViewSelectionAdapter(ui::WeakEntity<TextViewState> view, ui::App& app);

    const TextSelectionHandle& selectable() const { return m_selectable; }
    const std::shared_ptr<VirtualBlockSelection>& blocks() const { return m_blocks; }
    // Filled by the inline elements during the view's paint; emptied by `begin_frame`.
    const std::shared_ptr<TextViewSelectionFrame>& frame() const { return m_frame; }
    void begin_frame() const { *m_frame = TextViewSelectionFrame {}; }

    // The window selection's current snapshot for this view, when it has one.
    const std::optional<TextSelectionSnapshot>& snapshot(ui::App& app) const;

    // Registers this frame's rows and runs with the window selection; called by the view's paint.
    void register_view(ui::Hitbox hitbox, ui::Bounds<ui::Pixels> bounds, uint64_t order, bool scrollable,
                       ui::Point<ui::Pixels> content_offset, ui::ElementContext& cx) const;

private:
    TextSelectionHandle m_selectable;
    std::shared_ptr<VirtualBlockSelection> m_blocks { std::make_shared<VirtualBlockSelection>() };
    std::shared_ptr<TextViewSelectionFrame> m_frame { std::make_shared<TextViewSelectionFrame>() };
};

} // namespace velloc
