#pragma once

// A small selectable text element for tests: monospaced text (8 px per character, 20 px rows,
// hard lines only) that joins the window selection the way the rich-text view does, paints its
// highlight from the snapshot it receives and copies the projected bytes. It counts the events
// its state receives.

#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "ui/app.h"
#include "ui/elements/element_context.h"
#include "ui/elements/text_element.h"
#include "ui/scene/primitives.h"
#include "ui/text/shaped_line.h"
#include "ui/text/text_system.h"
#include "velloc/global_state.h"
#include "velloc/text_selection/projection.h"
#include "velloc/text_selection/window_selection_state.h"

namespace velloc::test {

inline constexpr float char_px = 8;
inline constexpr float row_px = 20;
inline const ui::Hsla highlight = ui::hsla(0.6F, 1, 0.5F, 1);
inline const ui::Hsla handle_color = ui::hsla(0, 1, 0.5F, 1);

class MonoLayout final : public TextSelectionLayout {
public:
    MonoLayout(std::string text, ui::Point<ui::Pixels> origin) : m_text(std::move(text)), m_origin(origin) {
        size_t start = 0;
        while (true) {
            size_t end = m_text.find('\n', start);
            m_lines.push_back({ start, end == std::string::npos ? m_text.size() : end });
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
    }
    size_t len() const override { return m_text.size(); }
    ui::Pixels line_height() const override { return ui::px(row_px); }
    ui::Bounds<ui::Pixels> bounds() const override {
        size_t widest = 0;
        for (auto [s, e] : m_lines) {
            widest = std::max(widest, e - s);
        }
        return { m_origin, { ui::px(char_px * float(widest)), ui::px(row_px * float(m_lines.size())) } };
    }
    std::vector<size_t> wrap_counts() const override { return std::vector<size_t>(m_lines.size(), 0); }
    size_t rows() const { return m_lines.size(); }
    ui::Pixels width() const { return bounds().size.width; }
    std::optional<ui::Point<ui::Pixels>> position_for_index(size_t index) const override {
        for (size_t row = 0; row < m_lines.size(); ++row) {
            auto [s, e] = m_lines[row];
            if (index >= s && index <= e) {
                return ui::Point<ui::Pixels> { m_origin.x + ui::px(char_px * float(index - s)),
                                               m_origin.y + ui::px(row_px * float(row)) };
            }
        }
        return std::nullopt;
    }
    std::optional<size_t> index_for_position(ui::Point<ui::Pixels> p) const override {
        float row = std::floor((p.y - m_origin.y).value / row_px);
        float column = std::floor((p.x - m_origin.x).value / char_px);
        if (row < 0 || column < 0 || size_t(row) >= m_lines.size()) {
            return std::nullopt;
        }
        auto [s, e] = m_lines[size_t(row)];
        if (size_t(column) >= e - s) {
            return std::nullopt;
        }
        return s + size_t(column);
    }

private:
    std::string m_text;
    ui::Point<ui::Pixels> m_origin;
    std::vector<std::pair<size_t, size_t>> m_lines;
};

// One participant's lasting parts: its handle and what it heard.
struct Participant {
    TextSelectionHandle handle;
    std::string text;
    int changed_events { 0 };
    int cleared_events { 0 };
    int clear_handler_calls { 0 };
    std::vector<std::optional<float>> auto_scroll_requests;
    // Set before painting: a fixed document-order key instead of the paint order.
    std::optional<uint64_t> order;
    bool scrollable { false };
    // Off: paints like a participant but never joins the window selection.
    bool joins { true };
    // Off: events do not ask for a redraw.
    bool refresh { true };
    // Off: its element still renders (and is marked so) but does not register.
    bool registers { true };
    // Set: registers with that participant's hitbox instead of its own.
    Participant* hitbox_from { nullptr };
    ui::Hitbox last_hitbox;
    // On: the text is drawn too, each character in its 8 px cell, for screenshots.
    bool paints_text { false };
    // On: the text is shaped and painted row by row in the inherited style, as the window's text
    // elements paint theirs (whether or not it joins), so that a frame costs what a real one does.
    bool paints_rows { false };
    ui::Subscription subscription;
    std::shared_ptr<const TextSelectionRun> last_run;
    std::shared_ptr<const TextSelectionRun> given_run;

    // Without a copy handler the participant contributes its whole text.
    Participant(ui::App& app, std::string t, bool copy_handler = true)
        : handle(TextSelectionHandle::make(app)), text(std::move(t)) {
        subscription = handle.subscribe(app, [this](const TextSelectionEvent& e, ui::App& app) {
            if (e.kind == TextSelectionEvent::Kind::Changed) {
                ++changed_events;
            } else if (e.kind == TextSelectionEvent::Kind::Cleared) {
                ++cleared_events;
            } else if (e.kind == TextSelectionEvent::Kind::AutoScrollRequest) {
                auto_scroll_requests.push_back(e.auto_scroll);
            }
            if (refresh) {
                app.refresh_windows();
            }
        });
        handle.clear_with([this](ui::App&) { ++clear_handler_calls; }, app);
        if (copy_handler) {
            handle.copy_with([this](ui::App& app) { return selected(app); }, app);
        } else {
            handle.state().update(app, [&](SelectableTextState& s, auto&) { s.copy_text = text; });
        }
    }
    Participant(const Participant&) = delete;

    std::optional<ByteRange> range(ui::App& app) const {
        const auto& snapshot = handle.state().read(app).snapshot;
        if (!last_run || !snapshot) {
            return std::nullopt;
        }
        auto [ranges, had] = project_ranges(snapshot, { *last_run });
        return ranges.front();
    }
    std::string selected(ui::App& app) const {
        std::optional<ByteRange> r = range(app);
        return r ? text.substr(r->start, r->end - r->start) : std::string();
    }
};

class ParticipantElement final : public ui::Element {
public:
    explicit ParticipantElement(Participant& p) : m_p(p) {}

    ui::LayoutId request_layout(ui::ElementContext& cx) override {
        MonoLayout layout(m_p.text, {});
        ui::LayoutStyle style;
        style.size.width = ui::Length::px(layout.bounds().size.width.value);
        style.size.height = ui::Length::px(layout.bounds().size.height.value);
        style.flex_shrink = 0;
        return cx.request_layout(style);
    }
    void prepaint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) override {
        m_hitbox = cx.insert_hitbox(bounds);
        m_p.last_hitbox = m_hitbox;
        std::optional<ui::ContentMask> mask = cx.content_mask();
        m_clip = mask ? mask->bounds : ui::Bounds<ui::Pixels> { {}, cx.viewport_size() };
        m_handles = m_p.handle.prepaint_touch_handles(cx);
    }
    void paint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) override {
        ui::App& app = cx.app();
        // Kept while neither the text nor the place changes, as a text element keeps its layout.
        std::shared_ptr<const TextSelectionRun> run = m_p.last_run;
        if (!run || *run->text != m_p.text || run->bounds.origin != bounds.origin) {
            auto layout = std::make_shared<MonoLayout>(m_p.text, bounds.origin);
            run = std::make_shared<TextSelectionRun>(TextSelectionRun {
                std::make_shared<const std::string>(m_p.text), layout, 0, layout->bounds() });
            m_p.last_run = run;
        }
        const TextSelectionLayout* layout = run->layout.get();
        if (m_p.paints_rows) {
            paint_rows(bounds, cx);
        }
        if (!m_p.joins) {
            return;
        }
        GlobalState& global = GlobalState::init(app);
        uint64_t order = m_p.order ? *m_p.order : global.next_text_view_order;
        ++global.next_text_view_order;
        // Handed over again only when laid out anew, as a text element that keeps its layout would.
        if (m_p.given_run != run) {
            m_p.handle.set_hit_test_runs(std::span<const TextSelectionRun>(run.get(), 1), app);
            m_p.given_run = run;
        }
        // Built afresh in every paint, as the rich-text view builds its own: the window keeps the
        // copy. Its rows go into one buffer that every paint reuses, so painting allocates nothing.
        static std::vector<ui::Bounds<ui::Pixels>> rows_buffer;
        TextSelectionRegistration registration;
        registration.text_rects.swap(rows_buffer);
        registration.text_rects.clear();
        // The run keeps the layout's size: the layout itself is reached only to paint a highlight.
        ui::Pixels width = run->bounds.size.width;
        auto rows = size_t(run->bounds.size.height.value / row_px + 0.5F);
        for (size_t row = 0; row < rows; ++row) {
            registration.text_rects.push_back(
                { { bounds.origin.x, bounds.origin.y + ui::px(row_px * float(row)) },
                  { width, ui::px(row_px) } });
        }
        registration.hitbox = m_p.hitbox_from ? m_p.hitbox_from->last_hitbox : m_hitbox;
        registration.clip_bounds = m_clip;
        registration.bounds = bounds;
        registration.order = order;
        registration.scrollable = m_p.scrollable;
        // Read once: registering updates the state in place.
        const std::optional<TextSelectionSnapshot>& snapshot = m_p.handle.state().read(app).snapshot;
        if (std::optional<ByteRange> r = snapshot ? m_p.range(app) : std::nullopt) {
            auto a = layout->position_for_index(r->start);
            auto b = layout->position_for_index(r->end);
            if (a && b) {
                registration.carets =
                    std::pair { ui::Bounds<ui::Pixels> { *a, { ui::px(1), ui::px(row_px) } },
                                ui::Bounds<ui::Pixels> { *b, { ui::px(1), ui::px(row_px) } } };
            }
        }
        if (m_p.registers) {
            m_p.handle.register_rendered_with_window(registration, cx);
            rows_buffer.swap(registration.text_rects);
        } else {
            (void)TextSelectionRegistration::with_rendered_element(std::move(registration),
                                                                   m_p.handle.state().entity_id(), cx);
        }
        if (std::optional<ByteRange> r = snapshot ? m_p.range(app) : std::nullopt) {
            auto a = layout->position_for_index(r->start);
            auto b = layout->position_for_index(r->end);
            if (a && b && a->y == b->y) {
                cx.paint_quad(ui::fill({ *a, { b->x - a->x, ui::px(row_px) } }, highlight));
            } else if (a && b) {
                cx.paint_quad(ui::fill({ *a, { bounds.right() - a->x, ui::px(row_px) } }, highlight));
                cx.paint_quad(ui::fill(
                    { { bounds.origin.x, b->y }, { b->x - bounds.origin.x, ui::px(row_px) } }, highlight));
            }
        }
        if (m_p.paints_text) {
            paint_text(bounds, cx);
        }
        m_p.handle.paint_touch_handles(m_handles, handle_color, cx);
    }

private:
    void paint_rows(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) const {
        if (!cx.is_visible(bounds)) {
            return;
        }
        const ui::TextStyle& style = cx.text_style();
        ui::LinePaintOptions options { .line_height = ui::px(row_px) };
        ui::Point<ui::Pixels> origin = bounds.origin;
        for (ui::TextRow& row :
             ui::layout_text_rows(cx.text_system(), m_p.text, style, nullptr, std::nullopt)) {
            row.line.paint(cx.scene(), origin, options);
            origin.y += ui::px(row_px);
        }
    }
    void paint_text(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) const {
        ui::TextStyle style = cx.text_style();
        style.font_size = ui::px(13);
        style.color = ui::black();
        ui::LinePaintOptions options { .line_height = ui::px(row_px) };
        ui::Point<ui::Pixels> cell = bounds.origin;
        for (size_t i = 0; i < m_p.text.size();) {
            if (m_p.text[i] == '\n') {
                cell = { bounds.origin.x, cell.y + ui::px(row_px) };
                ++i;
                continue;
            }
            size_t n = std::min(base::utf8::char_len(m_p.text[i]), m_p.text.size() - i);
            std::string_view c(m_p.text.data() + i, n);
            ui::TextRun run = style.run(n);
            ui::ShapedLine glyph =
                ui::text_system(cx.app()).shape_line(c, style.font_size, std::span(&run, 1));
            glyph.paint(cx.scene(), { cell.x + (ui::px(char_px) - glyph.width()) * 0.5F, cell.y }, options);
            cell.x += ui::px(char_px);
            i += n;
        }
    }

    Participant& m_p;
    ui::Hitbox m_hitbox;
    ui::Bounds<ui::Pixels> m_clip;
    std::vector<std::pair<SelectionEdge, ui::Hitbox>> m_handles;
};

} // namespace velloc::test
