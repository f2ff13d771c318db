/*
 * Computes a hash of a text run that agrees with its ==, by folding length, font, colours and
 * decorations into one seed in a fixed order.
 */
#include "ui/text/text_run.h"

#include <functional>

namespace ui {

namespace {

void hash_combine(size_t& seed, size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

void hash_color(size_t& seed, const Hsla& color) {
    hash_combine(seed, std::hash<float> {}(color.h));
    hash_combine(seed, std::hash<float> {}(color.s));
    hash_combine(seed, std::hash<float> {}(color.l));
    hash_combine(seed, std::hash<float> {}(color.a));
}

} // namespace

size_t hash_value(const TextRun& run) {
    size_t seed = run.len;
    hash_combine(seed, hash_value(run.font));
    hash_color(seed, run.color);
    if (run.background) {
        hash_color(seed, *run.background);
    }
    if (run.underline) {
        // The decoration's own colour is left out: runs differing only there share a hash, and ==
        // still tells them apart.
        hash_combine(seed, std::hash<float> {}(run.underline->thickness.value) + run.underline->wavy);
    }
    if (run.strikethrough) {
        hash_combine(seed, std::hash<float> {}(run.strikethrough->thickness.value) + 1);
    }
    return seed;
}

} // namespace ui
