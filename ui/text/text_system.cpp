/*
 * Turns a line of UTF-8 text and its styled runs into a ShapedLine, using Pango for layout and
 * HarfBuzz for glyph lookups and cap height. shape_line first makes the runs fit the text, then
 * asks the line cache, and only on a miss calls shape_uncached, which resolves fonts to ids, loads
 * them per size, lays out the text and copies glyphs and character boxes into data of the line's
 * own. The layout and the scratch vectors in Impl are reused by each shaping call, so two calls on
 * one text system must not overlap.
 */
#include "ui/text/text_system.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <unordered_map>

#include <hb-ot.h>
#include <hb.h>
#include <pango/pangocairo.h>

#include "base/error.h"
#include "ui/text/advance_table.h"
#include "ui/text/font_preparation.h"
#include "ui/text/segmenter.h"
#include "ui/text/shaped_line_cache.h"
#include "ui/text/shaped_line_data.h"

namespace ui {

namespace {

// The size is kept as its bit pattern, so that equality and hash agree for any float: a NaN size
// finds its own entry again, where comparing floats would add a new one each time.
struct SizedFontKey {
    uint32_t font { 0 };
    uint32_t size_bits { 0 };

    bool operator==(const SizedFontKey&) const = default;
};

struct SizedFontKeyHash {
    // With a 64-bit size_t the id fills the upper half and the size bits the lower, so different
    // keys give different hashes.
    size_t operator()(const SizedFontKey& key) const { return (size_t(key.font) << 32) ^ key.size_bits; }
};

// A font at one pixel size: the first face of its family list, its metrics and the
// advances the line wrapper has asked for.
struct SizedFont {
    PangoFont* font { nullptr };
    FontMetrics metrics;
    AdvanceTable advances;
};

// FreeType fails past a few thousand pixels and Pango refuses negative sizes; a size from
// a broken style is drawn at the nearest size that works instead.
constexpr float max_font_size_px = 4096;

float usable_font_size(float font_size) {
    // Infinite and NaN sizes become 0, -3 becomes 0 and 9000 becomes 4096. The finite check comes
    // first because clamp cannot put a NaN into range.
    return std::isfinite(font_size) ? std::clamp(font_size, 0.0f, max_font_size_px) : 0.0f;
}

float from_pango(int64_t units) {
    // Pango counts in 1/1024 of a pixel, so 1536 units are 1.5 px.
    return static_cast<float>(units) / PANGO_SCALE;
}

bool is_continuation_byte(char byte) {
    // UTF-8 continuation bytes have the top bits 10: 0xA9 masks to 0x80 and matches, while 'a'
    // (0x61) masks to 0x40 and starts a character.
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

std::string features_css(const Font& font) {
    // Builds a comma-separated list in the form Pango's font features attribute takes, such as
    // "liga=0,tnum=1". A font without features gives an empty string.
    std::string css;
    for (const auto& feature : font.features) {
        if (!css.empty()) {
            css += ',';
        }
        css += feature.tag;
        css += '=';
        css += std::to_string(feature.value);
    }
    return css;
}

PangoStyle pango_style(FontStyle style) {
    switch (style) {
    case FontStyle::Normal:
        return PANGO_STYLE_NORMAL;
    case FontStyle::Italic:
        return PANGO_STYLE_ITALIC;
    case FontStyle::Oblique:
        return PANGO_STYLE_OBLIQUE;
    }
    // Reached only by a value outside the enumerators; it also gives the function a return on
    // every path.
    return PANGO_STYLE_NORMAL;
}

// Runs that cover the text exactly, on character boundaries, leave the caller's runs alone;
// anything else is repaired so that shaping and painting never see a run off the text.
bool runs_fit(std::string_view text, std::span<const TextRun> runs) {
    if (runs.empty()) {
        return false;
    }
    size_t offset = 0;
    for (const auto& run : runs) {
        offset += run.len;
        // Each run's end must be inside the text and must not split a character. For the two bytes
        // of "é", runs of 1 + 1 fail here, since byte 1 is a continuation byte. The size test
        // comes first so that text[offset] is not read at the end.
        if (offset > text.size() || (offset < text.size() && is_continuation_byte(text[offset]))) {
            return false;
        }
    }
    return offset == text.size();
}

std::vector<TextRun> repaired_runs(std::string_view text, std::span<const TextRun> runs) {
    if (runs.empty()) {
        // Text with no runs still needs a font and colour to be shaped with, so one default run
        // covers it.
        return { TextRun { .len = text.size(), .font = font(".SystemUIFont"), .color = black() } };
    }
    std::vector<TextRun> repaired;
    size_t start = 0;
    for (const auto& run : runs) {
        if (start >= text.size()) {
            break;
        }
        size_t end = std::min(text.size(), start + run.len);
        // A run that ends inside a character is extended to take the whole of it. For "aé" (3
        // bytes) with runs of 2 and 1, the first grows to 3, and the second then starts at the end
        // of the text and is dropped.
        while (end < text.size() && is_continuation_byte(text[end])) {
            ++end;
        }
        repaired.push_back(run);
        repaired.back().len = end - start;
        start = end;
    }
    // Empty text drops every run in the loop. The first is kept at length 0, so that the blank
    // line still has a font to take its height from.
    if (repaired.empty()) {
        repaired.push_back(runs.front());
        repaired.back().len = 0;
    }
    // Text beyond the last run takes that run's style: "abcd" with a single run of 2 ends up with
    // one run of 4. When the runs reached the end, this adds 0.
    repaired.back().len += text.size() - start;
    return repaired;
}

// Invalid bytes (and NULs) become '?', one for one, so byte offsets stay those of the text.
std::string valid_utf8(std::string_view text) {
    std::string copy(text);
    const char* end = nullptr;
    size_t offset = 0;
    while (!g_utf8_validate(copy.data() + offset, static_cast<gssize>(copy.size() - offset), &end)) {
        offset = static_cast<size_t>(end - copy.data());
        copy[offset] = '?';
        ++offset;
    }
    return copy;
}

} // namespace

// Holds the Pango objects, the font tables and the scratch buffers. It is a separate object so
// that the TextSystem constructor can take over one that was prepared earlier, with its fonts and
// cached lines.
struct TextSystem::Impl {
    PangoFontMap* font_map { nullptr };
    PangoContext* context { nullptr };
    PangoLayout* layout { nullptr };
    // `fonts`, `descriptions` and `features` are parallel: a FontId is an index into all three.
    // resolve_font appends to them together and entries are not removed, so ids stay valid.
    std::vector<Font> fonts;
    std::vector<PangoFontDescription*> descriptions;
    std::vector<std::string> features;
    std::unordered_map<Font, FontId, FontHash> font_ids;
    std::unordered_map<SizedFontKey, std::unique_ptr<SizedFont>, SizedFontKeyHash> sized_fonts;
    ShapedLineCache cache;
    Segmenter segmenter;
    // From here to `glyph_prefix`: working storage of shape_uncached, kept between calls only to
    // reuse its memory. The char_ vectors have one entry per character, not per byte.
    std::vector<uint32_t> char_starts;
    std::vector<float> char_left;
    std::vector<float> char_right;
    std::vector<uint8_t> char_rtl;
    std::vector<int64_t> glyph_prefix;
    // The faces shaping has used, keyed by the Pango font (a reference to which is held).
    std::unordered_map<PangoFont*, std::shared_ptr<const FontFace>> faces;

    Impl() {
        font_map = pango_cairo_font_map_new();
        context = pango_font_map_create_context(font_map);
        // Unhinted metrics and unrounded positions: widths don't change with the scale factor,
        // so layout at 1x and 2x agree.
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(context, options);
        // Pango has copied the options into the context, so this reference can go.
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(context, FALSE);
        // Together with the disabled auto direction below, this fixes the base direction: a line
        // that begins with Hebrew is still laid out as a left-to-right line with right-to-left
        // parts in it.
        pango_context_set_base_dir(context, PANGO_DIRECTION_LTR);
        layout = pango_layout_new(context);
        // One paragraph: a '\r' must not end the line.
        pango_layout_set_single_paragraph_mode(layout, TRUE);
        pango_layout_set_auto_dir(layout, FALSE);
    }

    ~Impl() {
        for (auto& [font, face] : faces) {
            // Drops the reference taken in face(). The FontFace objects hold their own cairo
            // reference, so shaped lines can go on using them after this.
            g_object_unref(font);
        }
        sized_fonts.clear();
        for (auto* description : descriptions) {
            pango_font_description_free(description);
        }
        g_object_unref(layout);
        g_object_unref(context);
        g_object_unref(font_map);
    }

    // Returns a description of the font at this size, which the caller must free. The static copy
    // borrows the family string of the stored description, so it must not outlive it; stored ones
    // live until the destructor.
    PangoFontDescription* description(FontId id, float font_size) {
        if (id.value >= descriptions.size()) {
            base::fatal("a font id from another text system");
        }
        PangoFontDescription* copy = pango_font_description_copy_static(descriptions[id.value]);
        // An absolute size is in pixels rather than points, and in Pango units: 16 px is passed as
        // 16384.
        pango_font_description_set_absolute_size(copy, usable_font_size(font_size) * PANGO_SCALE);
        return copy;
    }

    // Loads a font at a size on first use and returns the same entry afterwards. Entries are
    // removed only in the destructor, so references to them, such as the one advance_table hands
    // out, stay valid until then.
    SizedFont& sized(FontId id, float font_size) {
        SizedFontKey key { id.value, std::bit_cast<uint32_t>(font_size) };
        auto& slot = sized_fonts[key];
        if (slot) {
            return *slot;
        }
        slot = std::make_unique<SizedFont>();
        PangoFontDescription* desc = description(id, font_size);
        slot->font = pango_font_map_load_font(font_map, context, desc);
        pango_font_description_free(desc);
        // If Pango finds no font, the entry stays with a null font and default metrics, and the
        // failed load is not tried again. Users of `font` have to check for null.
        if (slot->font) {
            slot->metrics = load_metrics(slot->font, font_size);
        }
        return *slot;
    }

    // The face the scene draws `font`'s glyphs with; shaped lines share it and keep it alive.
    const std::shared_ptr<const FontFace>& face(PangoFont* font, float font_size) {
        auto& slot = faces[font];
        if (slot) {
            return slot;
        }
        // The map is keyed by address, so the font has to stay alive: were it freed, another font
        // could be allocated at the same address and be given this face.
        g_object_ref(font);
        PangoFontDescription* description = pango_font_describe(font);
        const char* family = pango_font_description_get_family(description);
        cairo_scaled_font_t* scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font));
        auto* made = new FontFace { family ? family : "", px(font_size),
                                    scaled ? cairo_scaled_font_reference(scaled) : nullptr };
        pango_font_description_free(description);
        slot = std::shared_ptr<const FontFace>(made, [](const FontFace* face) {
            if (face->cairo_font) {
                cairo_scaled_font_destroy(face->cairo_font);
            }
            delete face;
        });
        return slot;
    }

    static FontMetrics load_metrics(PangoFont* font, float font_size) {
        FontMetrics result;
        PangoFontMetrics* metrics = pango_font_get_metrics(font, nullptr);
        result.ascent = px(from_pango(pango_font_metrics_get_ascent(metrics)));
        result.descent = px(from_pango(pango_font_metrics_get_descent(metrics)));
        result.underline_position = px(from_pango(pango_font_metrics_get_underline_position(metrics)));
        result.underline_thickness = px(from_pango(pango_font_metrics_get_underline_thickness(metrics)));
        result.strikethrough_position =
            px(from_pango(pango_font_metrics_get_strikethrough_position(metrics)));
        result.strikethrough_thickness =
            px(from_pango(pango_font_metrics_get_strikethrough_thickness(metrics)));
        pango_font_metrics_unref(metrics);

        hb_font_t* hb_font = pango_font_get_hb_font(font);
        hb_codepoint_t glyph = 0;
        // Without a glyph for the space, the space advance keeps its default.
        if (hb_font_get_nominal_glyph(hb_font, ' ', &glyph)) {
            PangoRectangle logical;
            pango_font_get_glyph_extents(font, glyph, nullptr, &logical);
            result.space_advance = px(from_pango(logical.width));
        }
        // Cap height in design units from the OS/2 table; fonts without it give the ink
        // height of 'H'.
        hb_face_t* face = hb_font_get_face(hb_font);
        // A font made straight from the face is scaled to its units per em, so the table value is
        // read in design units. A cap height of 1456 in a 2048-unit face at 16 px gives 1456 * 16
        // / 2048 = 11.375 px.
        hb_font_t* unscaled = hb_font_create(face);
        hb_position_t cap_height = 0;
        unsigned units_per_em = hb_face_get_upem(face);
        if (hb_ot_metrics_get_position(unscaled, HB_OT_METRICS_TAG_CAP_HEIGHT, &cap_height) &&
            cap_height > 0 && units_per_em > 0) {
            result.cap_height =
                px(static_cast<float>(cap_height) * font_size / static_cast<float>(units_per_em));
        } else if (hb_font_get_nominal_glyph(hb_font, 'H', &glyph)) {
            PangoRectangle ink;
            pango_font_get_glyph_extents(font, glyph, &ink, nullptr);
            // Ink extents have y pointing down from the baseline, so the top of 'H' is negative
            // and is negated to give a height.
            result.cap_height = px(from_pango(-ink.y));
        }
        // Only this font was created here; `hb_font` belongs to the Pango font and must not be
        // destroyed.
        hb_font_destroy(unscaled);
        return result;
    }
};

TextSystem::TextSystem() {
    if (std::unique_ptr<TextSystem> ahead = take_prepared_text_system()) {
        // Takes the prepared system's state and leaves its shell to be destroyed empty, so the
        // fonts loaded ahead are used without loading them again.
        m_impl = std::move(ahead->m_impl);
    } else {
        m_impl = std::make_unique<Impl>();
    }
}

// Builds fresh state without asking for a prepared system, which made_ahead needs since it is what
// makes one.
TextSystem::TextSystem(Ahead) : m_impl(std::make_unique<Impl>()) {}

std::unique_ptr<TextSystem> TextSystem::made_ahead(std::span<const PreparedFont> fonts) {
    std::unique_ptr<TextSystem> text_system(new TextSystem(Ahead {}));
    for (const PreparedFont& prepared : fonts) {
        const TextRun run { .len = 2, .font = prepared.font };
        // The result is dropped; shaping is done for what it leaves behind: the font id, the font
        // loaded at this size with its metrics, its faces and a cached line. The run length of 2
        // matches the two bytes of "Ag".
        text_system->shape_line("Ag", prepared.size, { &run, 1 });
    }
    return text_system;
}

TextSystem::~TextSystem() = default;

// Gives equal fonts the same id, creating it on first use. This does not load a face; that happens
// per size in sized().
FontId TextSystem::resolve_font(const Font& font) {
    if (auto it = m_impl->font_ids.find(font); it != m_impl->font_ids.end()) {
        return it->second;
    }
    // The next free index becomes the id, so it has to be read before the vectors grow.
    FontId id { static_cast<uint32_t>(m_impl->fonts.size()) };
    std::string families = fontconfig_families(font.family);
    for (const auto& fallback : font.fallbacks) {
        // Fallbacks go after the main family in one comma-separated list, which Pango tries in
        // order.
        families += ',';
        families += fontconfig_families(fallback);
    }
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, families.c_str());
    long weight = std::clamp(std::lround(font.weight), 100L, 1000L);
    pango_font_description_set_weight(description, static_cast<PangoWeight>(weight));
    pango_font_description_set_style(description, pango_style(font.style));
    m_impl->fonts.push_back(font);
    m_impl->descriptions.push_back(description);
    m_impl->features.push_back(features_css(font));
    m_impl->font_ids.emplace(font, id);
    return id;
}

const Font& TextSystem::font(FontId id) const {
    // The reference points into a vector that resolve_font may grow, so copy the font if it is
    // needed after a new font is resolved. at() throws for an id out of range.
    return m_impl->fonts.at(id.value);
}

std::string TextSystem::resolved_family(FontId id, Pixels font_size) {
    PangoFont* font = m_impl->sized(id, font_size.value).font;
    if (!font) {
        return {};
    }
    PangoFontDescription* description = pango_font_describe(font);
    // The family string belongs to the description, so it is copied before the description is
    // freed.
    std::string family = pango_font_description_get_family(description);
    pango_font_description_free(description);
    return family;
}

FontMetrics TextSystem::metrics(FontId id, Pixels font_size) {
    return m_impl->sized(id, font_size.value).metrics;
}

Pixels TextSystem::advance(FontId id, Pixels font_size, char32_t character) {
    return px(measure_advance(id, font_size.value, character));
}

AdvanceTable& TextSystem::advance_table(FontId id, float font_size) {
    return m_impl->sized(id, font_size).advances;
}

Segmenter& TextSystem::segmenter() {
    return m_impl->segmenter;
}

// Measures one character on its own: the advance of its nominal glyph in the font's first face,
// without kerning or font features. Control characters, tab included, count as 0.
float TextSystem::measure_advance(FontId id, float font_size, char32_t character) {
    if (character < 0x20 || character == 0x7F) {
        return 0;
    }
    SizedFont& sized = m_impl->sized(id, font_size);
    if (sized.font) {
        hb_codepoint_t glyph = 0;
        if (hb_font_get_nominal_glyph(pango_font_get_hb_font(sized.font), character, &glyph)) {
            PangoRectangle logical;
            pango_font_get_glyph_extents(sized.font, glyph, nullptr, &logical);
            return from_pango(logical.width);
        }
    }
    // Not in the font's first face: shape it, so that fallback faces are measured.
    char utf8[6] {};
    // GLib may write up to six bytes here, which is the size of the buffer.
    int length = g_unichar_to_utf8(static_cast<gunichar>(character), utf8);
    TextRun run { .len = static_cast<size_t>(length), .font = font(id), .color = black() };
    // Goes past shape_line so that single-character lines do not fill the line cache.
    return shape_uncached(std::string_view(utf8, length), font_size, std::span(&run, 1)).width().value;
}

ShapedLine TextSystem::shape_line(std::string_view text, Pixels font_size, std::span<const TextRun> runs) {
    std::vector<TextRun> repaired;
    if (!runs_fit(text, runs)) {
        // `runs` is pointed at `repaired` below, which therefore has to live until the end of the
        // function. Repairing before the lookup means that the cache sees only runs that fit.
        repaired = repaired_runs(text, runs);
        runs = repaired;
    }
    if (auto line = m_impl->cache.find(text, font_size, runs)) {
        return *line;
    }
    ShapedLine line = shape_uncached(text, font_size.value, runs);
    m_impl->cache.insert(line);
    return line;
}

void TextSystem::finish_frame() {
    m_impl->cache.finish_frame();
}

size_t TextSystem::cached_line_count() const {
    return m_impl->cache.size();
}

LineWrapper TextSystem::line_wrapper(const Font& font, Pixels font_size) {
    return LineWrapper(*this, resolve_font(font), font_size);
}

// Shapes without touching the line cache. The runs must cover the text exactly and end on
// character boundaries; shape_line repairs them first and measure_advance builds one that fits.
ShapedLine TextSystem::shape_uncached(std::string_view text, float font_size, std::span<const TextRun> runs) {
    Impl& impl = *m_impl;
    auto data = std::make_shared<ShapedLineData>();
    data->text = std::string(text);
    data->font_size = font_size;
    data->runs.assign(runs.begin(), runs.end());
    data->run_starts.reserve(runs.size());
    size_t run_start = 0;
    for (const auto& run : runs) {
        data->run_starts.push_back(run_start);
        run_start += run.len;
    }

    // Fonts of the runs, and the line's ascent and descent from them.
    std::vector<FontId> run_fonts;
    run_fonts.reserve(runs.size());
    bool single_font = true;
    bool any_features = false;
    for (size_t i = 0; i < runs.size(); ++i) {
        // Neighbouring runs often share a font, and comparing with the previous run saves a lookup
        // in the font table.
        FontId id = i > 0 && runs[i].font == runs[i - 1].font ? run_fonts.back() : resolve_font(runs[i].font);
        single_font = single_font && (run_fonts.empty() || id == run_fonts.front());
        any_features = any_features || !runs[i].font.features.empty();
        run_fonts.push_back(id);
        const FontMetrics& metrics = impl.sized(id, font_size).metrics;
        data->ascent = std::max(data->ascent, metrics.ascent.value);
        data->descent = std::max(data->descent, metrics.descent.value);
        // One entry per run, in run order. Pango measures positions upwards from the baseline: an
        // underline at -2 gives a top 2 px below it, and a strikethrough at 5 with thickness 1
        // gives a centre 4.5 px above it.
        data->decoration_metrics.push_back(RunDecorationMetrics {
            .underline_top = -metrics.underline_position.value,
            .strikethrough_center =
                metrics.strikethrough_position.value - metrics.strikethrough_thickness.value * 0.5f,
        });
    }
    // Returning only now gives an empty line the ascent and descent of its run, so it has a height
    // although it has no glyphs.
    if (text.empty() || runs.empty()) {
        return ShapedLine(std::move(data));
    }

    std::string sanitized;
    // Shaping reads `pango_text` from here on, while data->text keeps the caller's bytes. Both
    // have the same length, so offsets apply to either, and `sanitized` must stay in scope for the
    // cluster walk below.
    const char* pango_text = text.data();
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        sanitized = valid_utf8(text);
        pango_text = sanitized.data();
    }

    PangoFontDescription* base = impl.description(run_fonts.front(), font_size);
    pango_layout_set_font_description(impl.layout, base);
    PangoAttrList* attributes = nullptr;
    // Only fonts and features become attributes. Colours are matched to glyphs later through
    // run_at, so a change of colour alone does not make Pango split the text and shape the pieces
    // apart.
    if (!single_font || any_features) {
        attributes = pango_attr_list_new();
        size_t start = 0;
        for (size_t i = 0; i < runs.size(); ++i) {
            size_t end = start + runs[i].len;
            // The first run's font is already the layout's base font, so only runs with another
            // font need an attribute.
            if (run_fonts[i] != run_fonts.front()) {
                PangoFontDescription* description = impl.description(run_fonts[i], font_size);
                PangoAttribute* attribute = pango_attr_font_desc_new(description);
                pango_font_description_free(description);
                attribute->start_index = static_cast<guint>(start);
                attribute->end_index = static_cast<guint>(end);
                pango_attr_list_insert(attributes, attribute);
            }
            if (!runs[i].font.features.empty()) {
                PangoAttribute* attribute =
                    pango_attr_font_features_new(impl.features[run_fonts[i].value].c_str());
                attribute->start_index = static_cast<guint>(start);
                attribute->end_index = static_cast<guint>(end);
                pango_attr_list_insert(attributes, attribute);
            }
            start = end;
        }
    }
    // Called even with a null list, because the layout is shared and would otherwise keep the
    // attributes of the line shaped before.
    pango_layout_set_attributes(impl.layout, attributes);
    if (attributes) {
        pango_attr_list_unref(attributes);
    }
    pango_font_description_free(base);
    pango_layout_set_text(impl.layout, pango_text, static_cast<int>(text.size()));

    PangoLayoutLine* line = pango_layout_get_line_readonly(impl.layout, 0);
    int attr_count = 0;
    const PangoLogAttr* log_attrs = pango_layout_get_log_attrs_readonly(impl.layout, &attr_count);

    auto& starts = impl.char_starts;
    starts.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        // Tests the sanitized bytes, so the characters counted are those Pango sees: a stray 0x80
        // has become '?' and counts as one.
        if (!is_continuation_byte(pango_text[i])) {
            starts.push_back(static_cast<uint32_t>(i));
        }
    }
    size_t char_count = starts.size();
    // NaN marks a character that no cluster has placed; the grapheme loop below checks for it.
    impl.char_left.assign(char_count, NAN);
    impl.char_right.assign(char_count, NAN);
    impl.char_rtl.assign(char_count, 0);

    const auto& run_starts = data->run_starts;
    auto run_at = [&](size_t byte) {
        // Finds the last run that starts at or before the byte. With starts {0, 2}, byte 3 gives
        // run 1; with {0, 2, 2}, byte 2 gives run 2, which passes over the zero-length run.
        auto it = std::upper_bound(run_starts.begin(), run_starts.end(), byte);
        return it == run_starts.begin() ? size_t { 0 } : static_cast<size_t>(it - run_starts.begin() - 1);
    };

    // The pen position is summed in whole Pango units and converted only when stored, so rounding
    // errors do not build up along the line.
    int64_t x = 0;
    for (GSList* node = line ? line->runs : nullptr; node; node = node->next) {
        auto* glyph_item = static_cast<PangoGlyphItem*>(node->data);
        PangoGlyphString* glyphs = glyph_item->glyphs;
        PangoItem* item = glyph_item->item;
        auto& prefix = impl.glyph_prefix;
        // prefix[i] is the pen position before glyph i, and the extra last entry is the end of the
        // item. Widths 10 and 12 starting at 100 give {100, 110, 122}, so any glyph range has its
        // edges at two entries.
        prefix.assign(static_cast<size_t>(glyphs->num_glyphs) + 1, 0);
        const FontFace* face =
            item->analysis.font ? impl.face(item->analysis.font, font_size).get() : nullptr;
        // Each item starts new segments; within it one segment per text run (a colour each).
        bool open_segment = false;
        for (int i = 0; i < glyphs->num_glyphs; ++i) {
            // A copy, so that the carriage return change below leaves the layout's read-only
            // glyphs alone.
            PangoGlyphInfo glyph = glyphs->glyphs[i];
            int cluster = item->offset + glyphs->log_clusters[i];
            // Pango shows a carriage return as a hex box; in our lines it is invisible.
            if (pango_text[cluster] == '\r') {
                glyph.glyph = PANGO_GLYPH_EMPTY;
                glyph.geometry.width = 0;
            }
            prefix[i] = x;
            if (face && glyph.glyph != PANGO_GLYPH_EMPTY) {
                auto run = static_cast<uint32_t>(run_at(static_cast<size_t>(cluster)));
                // Two colours in one font come as one item and are split here into two segments,
                // each with its own range of data->glyphs. Glyphs are appended in order, so a
                // segment's range is contiguous.
                if (!open_segment || data->segments.back().run != run) {
                    data->segments.push_back(GlyphSegment {
                        .face = impl.faces[item->analysis.font],
                        .first = static_cast<uint32_t>(data->glyphs.size()),
                        .count = 0,
                        .run = run,
                        .color = data->runs[run].color,
                    });
                    open_segment = true;
                }
                // A character no face has is drawn as the face's missing-glyph box.
                uint32_t id = glyph.glyph & PANGO_GLYPH_UNKNOWN_FLAG ? 0 : glyph.glyph;
                data->glyphs.push_back(Glyph {
                    .id = id,
                    .position = { px(from_pango(x + glyph.geometry.x_offset)),
                                  px(from_pango(glyph.geometry.y_offset)) },
                    .index = static_cast<uint32_t>(cluster),
                });
                ++data->segments.back().count;
            }
            // Done for empty glyphs as well: they draw nothing, but their width still moves what
            // follows.
            x += glyph.geometry.width;
        }
        prefix[glyphs->num_glyphs] = x;
        // Odd bidi levels run right to left.
        bool rtl = item->analysis.level % 2 == 1;
        data->has_rtl = data->has_rtl || rtl;
        // Gives each character that starts in bytes [start_index, end_index) the box between two
        // glyph edges. `low` and `high` index `prefix`, with `high` one past the last glyph.
        auto place_cluster = [&](int start_index, int end_index, int low, int high) {
            float left = from_pango(prefix[low]);
            float right = from_pango(prefix[high]);
            auto it = std::lower_bound(starts.begin(), starts.end(), static_cast<uint32_t>(start_index));
            for (; it != starts.end() && *it < static_cast<uint32_t>(end_index); ++it) {
                size_t k = static_cast<size_t>(it - starts.begin());
                impl.char_left[k] = left;
                impl.char_right[k] = right;
                impl.char_rtl[k] = rtl;
            }
        };
        if (!rtl) {
            // Left to right, clusters ascend with the glyphs; walking them directly is much
            // cheaper than Pango's cluster iterator.
            int count = glyphs->num_glyphs;
            for (int g = 0; g < count;) {
                int cluster = glyphs->log_clusters[g];
                int h = g + 1;
                while (h < count && glyphs->log_clusters[h] == cluster) {
                    ++h;
                }
                // Cluster offsets are relative to the item. With clusters {0, 0, 2} and an item
                // length of 3, glyphs 0 and 1 cover bytes 0 to 2, and glyph 2 covers byte 2 up to
                // the item's end.
                int next_cluster = h < count ? glyphs->log_clusters[h] : item->length;
                place_cluster(item->offset + cluster, item->offset + next_cluster, g, h);
                g = h;
            }
            continue;
        }
        PangoGlyphItemIter iter;
        for (gboolean more = pango_glyph_item_iter_init_start(&iter, glyph_item, pango_text); more;
             more = pango_glyph_item_iter_next_cluster(&iter)) {
            // In right-to-left items the iterator counts glyphs downwards with an exclusive end:
            // start 4 and end 2 mean glyphs 4 and 3, so the edges are prefix[3] and prefix[5].
            int low = iter.start_glyph <= iter.end_glyph ? iter.start_glyph : iter.end_glyph + 1;
            int high = iter.start_glyph <= iter.end_glyph ? iter.end_glyph : iter.start_glyph + 1;
            place_cluster(iter.start_index, iter.end_index, low, high);
        }
    }
    data->width = from_pango(x);

    // Characters of one grapheme split its box evenly, so that every character boundary
    // (a combining mark, a joiner inside an emoji sequence) has an x of its own.
    data->chars.reserve(char_count);
    size_t a = 0;
    float previous_right = 0;
    while (a < char_count) {
        size_t b = a + 1;
        // Characters up to the next cursor position belong to the same grapheme, which is [a, b).
        while (b < char_count && !(static_cast<int>(b) < attr_count && log_attrs[b].is_cursor_position)) {
            ++b;
        }
        float left = INFINITY;
        float right = -INFINITY;
        for (size_t k = a; k < b; ++k) {
            if (!std::isnan(impl.char_left[k])) {
                left = std::min(left, impl.char_left[k]);
                right = std::max(right, impl.char_right[k]);
            }
        }
        // No character of this grapheme was placed, so the bounds are still inverted. It gets an
        // empty box at the right edge of the one before, which keeps infinities out of the result.
        if (left > right) {
            left = right = previous_right;
        }
        bool rtl = impl.char_rtl[a];
        auto count = static_cast<float>(b - a);
        for (size_t k = a; k < b; ++k) {
            // For a box from 10 to 16 with two characters, left to right gives 10 to 13 and 13 to
            // 16; right to left gives the first character 13 to 16 and the second 10 to 13.
            float t0 = static_cast<float>(k - a) / count;
            float t1 = static_cast<float>(k - a + 1) / count;
            float span = right - left;
            // The grapheme's own edges are used as they are, so neighbours meet exactly.
            bool first = k == a;
            bool last = k + 1 == b;
            if (rtl) {
                data->chars.push_back(
                    { starts[k], last ? left : right - span * t1, first ? right : right - span * t0, true });
            } else {
                data->chars.push_back(
                    { starts[k], first ? left : left + span * t0, last ? right : left + span * t1, false });
            }
        }
        previous_right = right;
        a = b;
    }
    return ShapedLine(std::move(data));
}

} // namespace ui
