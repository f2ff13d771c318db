/*
 * Records one frame's drawing into sections and flattens them into the final paint order. Paint
 * and push calls append commands to the innermost open section; a deferred push opens a new
 * section and its pop returns to the outer one. One bracket stack covers masks, layers and
 * deferred sections alike, so pops must mirror the pushes exactly. The flattened list points into
 * the sections, so it is valid only until the scene changes.
 */
#include "ui/scene/scene.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace ui {

Scene::Scene() {
    clear();
}

void Scene::clear() {
    // The main section keeps its memory: scenes are rebuilt every frame with similar contents.
    m_sections.resize(1);
    m_sections[0].commands.clear();
    // Section 0 stays at the bottom of this stack, so add() finds an open section at its back.
    m_open_sections.assign(1, 0);
    m_brackets.clear();
    m_masks.clear();
    m_primitive_count = 0;
}

void Scene::paint_quad(const Quad& quad) {
    // A quad with a clear background is still kept when its border has a colour, whatever the
    // border widths.
    if (quad.background.is_transparent() && quad.border_color.is_transparent())
        return;
    add(quad);
    ++m_primitive_count;
}

void Scene::paint_shadow(const Shadow& shadow) {
    if (shadow.color.is_transparent())
        return;
    add(shadow);
    ++m_primitive_count;
}

void Scene::paint_path(Path path, Hsla color) {
    add(PathPaint { std::move(path), color });
    ++m_primitive_count;
}

void Scene::paint_underline(const Underline& underline) {
    add(underline);
    ++m_primitive_count;
}

void Scene::paint_glyphs(GlyphRun run) {
    if (!run.font || run.glyphs.empty() || run.color.is_transparent())
        return;
    add(std::move(run));
    ++m_primitive_count;
}

void Scene::paint_image(Image image) {
    if (!image.data)
        return;
    add(std::move(image));
    ++m_primitive_count;
}

void Scene::paint_callback(PaintCallback callback) {
    if (!callback.paint)
        return;
    add(std::move(callback));
    ++m_primitive_count;
}

void Scene::push_content_mask(const ContentMask& mask) {
    m_brackets.push_back(Bracket::Mask);
    m_masks.push_back(mask);
    add(PushContentMask { mask });
}

void Scene::pop_content_mask() {
    // Checked first: a Mask bracket on top guarantees that m_masks has an entry to pop.
    pop_bracket(Bracket::Mask);
    m_masks.pop_back();
    add(PopContentMask {});
}

void Scene::push_layer(float opacity) {
    m_brackets.push_back(Bracket::Layer);
    add(PushLayer { std::clamp(opacity, 0.0f, 1.0f) });
}

void Scene::pop_layer() {
    pop_bracket(Bracket::Layer);
    add(PopLayer {});
}

void Scene::push_deferred(int32_t priority) {
    m_brackets.push_back(Bracket::Deferred);
    Section section;
    section.priority = priority;
    // The section starts with no masks; the outer ones wait here until pop_deferred puts them
    // back.
    section.outer_masks = std::exchange(m_masks, {});
    m_sections.push_back(std::move(section));
    m_open_sections.push_back(static_cast<uint32_t>(m_sections.size() - 1));
}

void Scene::pop_deferred() {
    pop_bracket(Bracket::Deferred);
    Section& section = m_sections[m_open_sections.back()];
    m_masks = std::move(section.outer_masks);
    section.outer_masks.clear();
    m_open_sections.pop_back();
}

void Scene::pop_bracket(Bracket kind) {
    if (m_brackets.empty() || m_brackets.back() != kind)
        base::fatal("Scene brackets are popped out of order.");
    m_brackets.pop_back();
}

std::vector<const SceneCommand*> Scene::commands() const {
    std::vector<uint32_t> order(m_sections.size() - 1);
    std::iota(order.begin(), order.end(), 1u);
    // Sections of equal priority keep the order they were opened in: priorities 2, 1, 1 for
    // sections 1, 2, 3 give 2, 3, 1.
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return m_sections[a].priority < m_sections[b].priority; });
    // Added after the sort so that a negative priority cannot move ahead of the main section.
    order.insert(order.begin(), 0u);
    // Static because the returned pointers must outlive this call.
    static const SceneCommand pop_mask = PopContentMask {};
    static const SceneCommand pop_layer_command = PopLayer {};
    std::vector<const SceneCommand*> result;
    size_t count = 0;
    for (const Section& section : m_sections) {
        count += section.commands.size();
    }
    // Each section may add the pops of what it left open: a few more.
    result.reserve(count + 8);
    // Holds the pop due for each open bracket. A pop never finds it empty, since pop_bracket will
    // not cross a Deferred bracket and so a push and its pop share a section.
    std::vector<const SceneCommand*> open;
    for (uint32_t index : order) {
        for (const SceneCommand& command : m_sections[index].commands) {
            result.push_back(&command);
            if (std::holds_alternative<PushContentMask>(command))
                open.push_back(&pop_mask);
            else if (std::holds_alternative<PushLayer>(command))
                open.push_back(&pop_layer_command);
            else if (std::holds_alternative<PopContentMask>(command) ||
                     std::holds_alternative<PopLayer>(command))
                open.pop_back();
        }
        // Close what a section left open so that each section starts from a clean state.
        result.insert(result.end(), open.rbegin(), open.rend());
        open.clear();
    }
    return result;
}

} // namespace ui
