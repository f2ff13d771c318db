#pragma once

// A frame's drawing as data. Paint code adds primitives in paint order; content masks (clips) and
// layers (group opacity) bracket what they apply to. Deferred sections are painted after
// everything else, lowest priority first and in insertion order within a priority (popovers,
// menus, drag previews); they leave the masks and layers in force where they were started, so
// an overlay opened inside a clipped list is not cut by it. The renderer walks `commands()` in
// that final order.

#include <cstdint>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ui/scene/path.h"
#include "ui/scene/primitives.h"

namespace ui {

struct PathPaint {
    Path path;
    Hsla color {};
};

struct PushContentMask {
    ContentMask mask {};
};
struct PopContentMask {};

struct PushLayer {
    float opacity { 1 };
};
struct PopLayer {};

using SceneCommand = std::variant<Quad, Shadow, PathPaint, Underline, GlyphRun, Image, PaintCallback,
                                  PushContentMask, PopContentMask, PushLayer, PopLayer>;

class Scene {
public:
    Scene();

    void clear();

    void paint_quad(const Quad& quad);
    void paint_shadow(const Shadow& shadow);
    void paint_path(Path path, Hsla color);
    void paint_underline(const Underline& underline);
    void paint_glyphs(GlyphRun run);
    void paint_image(Image image);
    void paint_callback(PaintCallback callback);

    // Masks intersect with the ones already pushed.
    void push_content_mask(const ContentMask& mask);
    void pop_content_mask();
    // Everything until `pop_layer` is composited as one group, then faded by `opacity`.
    void push_layer(float opacity);
    void pop_layer();
    void push_deferred(int32_t priority);
    void pop_deferred();

    // Every command in paint order, deferred sections last. Brackets left open are closed.
    std::vector<const SceneCommand*> commands() const;
    size_t primitive_count() const { return m_primitive_count; }

private:
    enum class Bracket : uint8_t { Mask, Layer, Deferred };
    struct Section {
        int32_t priority { 0 };
        std::vector<SceneCommand> commands;
        // The masks pushed outside the section when it began: they don't apply inside it.
        std::vector<ContentMask> outer_masks;
    };

    // Built in place: moving whole variants around trips g++ 12's uninitialised-use warnings.
    template<typename T> void add(T&& command) {
        m_sections[m_open_sections.back()].commands.emplace_back(std::in_place_type<std::decay_t<T>>,
                                                                 std::forward<T>(command));
    }
    void pop_bracket(Bracket kind);

    // Section 0 is the main one.
    std::vector<Section> m_sections;
    std::vector<uint32_t> m_open_sections;
    std::vector<Bracket> m_brackets;
    std::vector<ContentMask> m_masks;
    size_t m_primitive_count { 0 };
};

} // namespace ui
