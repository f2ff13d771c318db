/*
 * Works out which device rectangles differ between two frames by comparing lists of prints. A
 * print is a hash of one command's content, the masks and layers around it and the bounds it can
 * touch, kept together with those bounds. `update` builds the new list, `match` pairs it with the
 * stored one in drawing order, and the bounds of each unpaired print, old or new, become damage.
 * The new list then replaces the stored one, along with references that keep hashed objects alive;
 * after `forget` the next update reports the whole target.
 */
#include "ui/render/frame_damage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace ui {

namespace {

// A running hash in which order counts, so the same values added in another order give another
// result.
class Hasher {
public:
    explicit Hasher(uint64_t seed) : m_hash(seed) {}

    void add(uint64_t value) {
        // The product wraps around at 64 bits. Multiplying carries changes only towards the high
        // bits, so the shift brings them back down to the low ones.
        m_hash = (m_hash ^ value) * 0x9e3779b97f4a7c15ULL;
        m_hash ^= m_hash >> 29;
    }
    // Takes the bits rather than the value: 0.0 and -0.0 hash differently, which costs at most a
    // needless repaint.
    void add(float value) { add(uint64_t(std::bit_cast<uint32_t>(value))); }
    void add(Pixels value) { add(value.value); }
    void add(Point<Pixels> point) {
        add(point.x);
        add(point.y);
    }
    void add(Bounds<Pixels> bounds) {
        add(bounds.origin);
        add(bounds.size.width);
        add(bounds.size.height);
    }
    void add(Hsla color) {
        add(color.h);
        add(color.s);
        add(color.l);
        add(color.a);
    }
    void add(const Corners<Pixels>& corners) {
        add(corners.top_left);
        add(corners.top_right);
        add(corners.bottom_right);
        add(corners.bottom_left);
    }
    void add(const Edges<Pixels>& edges) {
        add(edges.top);
        add(edges.right);
        add(edges.bottom);
        add(edges.left);
    }
    void add(const Background& background) {
        // Solid and gradient fields both go in whatever the kind, so a change in the one not in
        // use also counts as a difference.
        add(uint64_t(background.kind));
        add(background.solid);
        add(background.gradient.angle_degrees);
        add(background.gradient.from.color);
        add(background.gradient.from.position);
        add(background.gradient.to.color);
        add(background.gradient.to.position);
    }
    void add(const void* pointer) { add(uint64_t(reinterpret_cast<uintptr_t>(pointer))); }

    uint64_t value() const { return m_hash; }

private:
    uint64_t m_hash;
};

Bounds<Pixels> outset(Bounds<Pixels> bounds, float by) {
    return { { bounds.origin.x - px(by), bounds.origin.y - px(by) },
             { bounds.size.width + px(2 * by), bounds.size.height + px(2 * by) } };
}

// What a command can touch, before masks, as the renderer draws it; antialiasing spills into the
// device pixels around it, which the conversion to device rectangles adds.
Bounds<Pixels> reach_of(const SceneCommand& command) {
    return std::visit(
        [](const auto& c) -> Bounds<Pixels> {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, Quad> || std::is_same_v<T, GlyphRun> ||
                          std::is_same_v<T, Image> || std::is_same_v<T, PaintCallback>) {
                return c.bounds;
            } else if constexpr (std::is_same_v<T, Shadow>) {
                // An inset shadow stays within its box, so offset, spread and blur add nothing.
                if (c.inset)
                    return c.bounds;
                // A blurred edge fades out within three standard deviations (1.5 blur radii).
                return outset(c.bounds, std::fabs(c.offset.x.value) + std::fabs(c.offset.y.value) +
                                            std::max(0.0f, c.spread_radius.value) +
                                            1.5f * c.blur_radius.value + 1);
            } else if constexpr (std::is_same_v<T, PathPaint>) {
                // A stroke reaches half its width to each side of the path, so a full width leaves
                // room to spare.
                return c.path.mode == Path::Mode::Stroke ? outset(c.path.bounds, c.path.stroke_width.value)
                                                         : c.path.bounds;
            } else if constexpr (std::is_same_v<T, Underline>) {
                return outset({ c.origin, { c.width, c.thickness * 4 } }, c.thickness.value);
            } else {
                // Masks and layers draw nothing themselves; `update` deals with them before it
                // gets here.
                return {};
            }
        },
        command);
}

// Feeds in everything that decides how a command looks. A field that changes the drawing but is
// left out here would leave stale pixels on screen. Path and glyph run bounds aren't added,
// because `update` adds the clipped reach afterwards.
void add_content(Hasher& hasher, const SceneCommand& command, uint64_t frame,
                 std::vector<std::shared_ptr<const void>>& kept) {
    // The command's type goes first, so that two types with equal fields don't share a hash.
    hasher.add(uint64_t(command.index()));
    std::visit(
        [&](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, Quad>) {
                hasher.add(c.bounds);
                hasher.add(c.background);
                hasher.add(c.corner_radii);
                hasher.add(c.border_widths);
                hasher.add(c.border_color);
            } else if constexpr (std::is_same_v<T, Shadow>) {
                hasher.add(c.bounds);
                hasher.add(c.corner_radii);
                hasher.add(c.color);
                hasher.add(c.offset);
                hasher.add(c.blur_radius);
                hasher.add(c.spread_radius);
                hasher.add(uint64_t(c.inset));
            } else if constexpr (std::is_same_v<T, PathPaint>) {
                hasher.add(uint64_t(c.path.mode));
                hasher.add(c.path.stroke_width);
                for (const PathCommand& step : c.path.commands) {
                    hasher.add(uint64_t(step.verb));
                    for (const Point<Pixels>& point : step.points)
                        hasher.add(point);
                }
                hasher.add(c.color);
            } else if constexpr (std::is_same_v<T, Underline>) {
                hasher.add(c.origin);
                hasher.add(c.width);
                hasher.add(c.thickness);
                hasher.add(c.color);
                hasher.add(uint64_t(c.wavy));
            } else if constexpr (std::is_same_v<T, GlyphRun>) {
                hasher.add(c.origin);
                hasher.add(static_cast<const void*>(c.font));
                hasher.add(c.font_size);
                for (const Glyph& glyph : c.glyphs) {
                    hasher.add(uint64_t(glyph.id));
                    hasher.add(glyph.position);
                }
                hasher.add(c.color);
                // Consecutive runs with the same storage keep it once. Only the last entry is
                // compared, so a storage that returns later is listed again.
                if (c.storage && (kept.empty() || kept.back() != c.storage))
                    kept.push_back(c.storage);
            } else if constexpr (std::is_same_v<T, Image>) {
                hasher.add(c.bounds);
                hasher.add(c.corner_radii);
                // The image is told apart by its address, not its pixels. The reference kept below
                // holds it until the next frame has been compared, so a new image can't turn up at
                // the same address and pass for the old one.
                hasher.add(static_cast<const void*>(c.data.get()));
                hasher.add(c.tint);
                kept.push_back(c.data);
            } else if constexpr (std::is_same_v<T, PaintCallback>) {
                // What a callback draws can't be compared: it is new every frame.
                hasher.add(frame);
            }
        },
        command);
}

// What the open masks and layers pass on to the commands inside them: a hash of the whole chain
// and the area it leaves visible.
struct Level {
    uint64_t hash { 0 };
    Bounds<Pixels> visible {};
};

// Marks which prints of `old_prints` and `new_prints` belong to a longest common subsequence
// of the two; the rest stay unmatched. Frames mostly differ in a few commands: the common head
// and tail are skipped first, and a middle too long to compare cheaply is left unmatched whole.
void match(std::span<const FrameDamage::Print> old_prints, std::span<const FrameDamage::Print> new_prints,
           std::vector<bool>& old_matched, std::vector<bool>& new_matched) {
    old_matched.assign(old_prints.size(), false);
    new_matched.assign(new_prints.size(), false);
    size_t head = 0;
    while (head < old_prints.size() && head < new_prints.size() && old_prints[head] == new_prints[head]) {
        old_matched[head] = new_matched[head] = true;
        ++head;
    }
    size_t old_end = old_prints.size(), new_end = new_prints.size();
    // Stops at the head so that no print is paired twice: for A A against A A A the head takes
    // both old prints and the tail none, which leaves one new A unmatched.
    while (old_end > head && new_end > head && old_prints[old_end - 1] == new_prints[new_end - 1]) {
        old_matched[--old_end] = true;
        new_matched[--new_end] = true;
    }
    const size_t n = old_end - head, m = new_end - head;
    // A middle of 255 by 255 needs 256 * 256 cells and just fits; 300 by 300 is given up, and all
    // its prints are repainted. The limit also keeps the lengths within 16 bits, as the shorter
    // side can't exceed 255.
    constexpr size_t largest_table = 1 << 16;
    if (n == 0 || m == 0 || (n + 1) * (m + 1) > largest_table)
        return;
    // lengths[i][j]: the longest common subsequence of the old middle from i and the new from j.
    std::vector<uint16_t> lengths((n + 1) * (m + 1), 0);
    auto at = [&](size_t i, size_t j) -> uint16_t& { return lengths[i * (m + 1) + j]; };
    // Runs backwards because each cell is built from the ones after it.
    for (size_t i = n; i-- > 0;) {
        for (size_t j = m; j-- > 0;) {
            at(i, j) = old_prints[head + i] == new_prints[head + j] ? uint16_t(at(i + 1, j + 1) + 1)
                                                                    : std::max(at(i + 1, j), at(i, j + 1));
        }
    }
    // Follows the longer remainder. With B C D against C D E, skipping B leaves a match of 2 and
    // skipping C only 1, so B is passed over, C and D pair up, and E stays unmatched. Pairs keep
    // their order, so of two commands that swap places at least one is repainted, as their overlap
    // now looks different.
    for (size_t i = 0, j = 0; i < n && j < m;) {
        if (old_prints[head + i] == new_prints[head + j]) {
            old_matched[head + i] = new_matched[head + j] = true;
            ++i;
            ++j;
        } else if (at(i + 1, j) >= at(i, j + 1)) {
            ++i;
        } else {
            ++j;
        }
    }
}

} // namespace

std::vector<DeviceRect> FrameDamage::update(std::span<const SceneCommand* const> commands, float scale_factor,
                                            int width, int height) {
    // The count goes into each callback's hash, so that it can't equal the last frame's.
    ++m_frame;
    // Each frame's lists replace the last one's, whose memory the next frame fills again.
    thread_local std::vector<Print> spare_prints;
    thread_local std::vector<std::shared_ptr<const void>> spare_kept;
    // The exchange leaves the spare empty while its memory is in use. The spares belong to the
    // thread, so several trackers on it pass the same memory around.
    std::vector<Print> prints = std::exchange(spare_prints, {});
    prints.clear();
    prints.reserve(m_prints.size());
    std::vector<std::shared_ptr<const void>> kept = std::exchange(spare_kept, {});
    kept.clear();
    kept.reserve(m_kept.size());
    const Bounds<Pixels> whole { {}, { px(float(width) / scale_factor), px(float(height) / scale_factor) } };
    // The bottom level is never popped, so `levels.back()` is there even after a pop without a
    // push.
    std::vector<Level> levels { { 0x51ed270b27a1e5c3ULL, whole } };
    uint64_t layers = 0;
    for (const SceneCommand* command : commands) {
        if (const auto* push = std::get_if<PushContentMask>(command)) {
            // Starts from the enclosing hash, so a change to an outer mask alters the prints of
            // all that it contains.
            Hasher hasher(levels.back().hash);
            hasher.add(uint64_t(command->index()));
            hasher.add(push->mask.bounds);
            hasher.add(push->mask.corner_radii);
            levels.push_back({ hasher.value(), levels.back().visible.intersect(push->mask.bounds) });
        } else if (const auto* layer = std::get_if<PushLayer>(command)) {
            // Which layer it is counts too: two sibling groups composite differently from one.
            Hasher hasher(levels.back().hash);
            hasher.add(uint64_t(command->index()));
            hasher.add(layer->opacity);
            // Layers are numbered through the frame, so one added early also changes the prints
            // inside the layers after it.
            hasher.add(++layers);
            levels.push_back({ hasher.value(), levels.back().visible });
        } else if (std::holds_alternative<PopContentMask>(*command) ||
                   std::holds_alternative<PopLayer>(*command)) {
            if (levels.size() > 1)
                levels.pop_back();
        } else {
            const Bounds<Pixels> reach = reach_of(*command).intersect(levels.back().visible);
            // A command that is masked out or off the target leaves no print, so changes to it
            // cause no damage; this holds for callbacks too.
            if (reach.is_empty())
                continue;
            Hasher hasher(levels.back().hash);
            add_content(hasher, *command, m_frame, kept);
            // The clipped reach is hashed as well, so a command that moves, or is cut differently,
            // counts as changed.
            hasher.add(reach);
            prints.push_back({ hasher.value(), reach });
        }
    }

    std::vector<DeviceRect> damage;
    // Without a comparable last frame the whole target is a single rectangle.
    if (!m_valid || scale_factor != m_scale_factor || width != m_width || height != m_height) {
        damage.push_back({ 0, 0, width, height });
    } else {
        std::vector<bool> old_matched, new_matched;
        match(m_prints, prints, old_matched, new_matched);
        auto add = [&](Bounds<Pixels> reach) {
            // Rounds outwards and adds a pixel on each side for antialiasing, then stays within
            // the target. At a scale of 1.5 a reach from 10 to 20 is 15 to 30 in device pixels and
            // becomes 14 to 31.
            const int x0 = std::max(0, int(std::floor(reach.left().value * scale_factor)) - 1);
            const int y0 = std::max(0, int(std::floor(reach.top().value * scale_factor)) - 1);
            const int x1 = std::min(width, int(std::ceil(reach.right().value * scale_factor)) + 1);
            const int y1 = std::min(height, int(std::ceil(reach.bottom().value * scale_factor)) + 1);
            if (x1 > x0 && y1 > y0)
                damage.push_back({ x0, y0, x1 - x0, y1 - y0 });
        };
        // Old prints without a partner show where something has to be erased, new ones where
        // something has to be drawn. Something that moved adds both places, so the rectangles may
        // overlap.
        for (size_t i = 0; i < m_prints.size(); ++i) {
            if (!old_matched[i])
                add(m_prints[i].reach);
        }
        for (size_t i = 0; i < prints.size(); ++i) {
            if (!new_matched[i])
                add(prints[i].reach);
        }
    }
    // The old list's memory becomes the spare for the next update. This has to wait until the
    // comparison is done.
    spare_prints = std::exchange(m_prints, std::move(prints));
    spare_kept = std::exchange(m_kept, std::move(kept));
    // Lets go of the last frame's images and glyph storage now rather than at the next update; the
    // capacity stays.
    spare_kept.clear();
    m_scale_factor = scale_factor;
    m_width = width;
    m_height = height;
    m_valid = true;
    return damage;
}

// The stored prints stay in place but aren't compared; the next update replaces them and makes the
// record valid again.
void FrameDamage::forget() {
    m_valid = false;
}

} // namespace ui
