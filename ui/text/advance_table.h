#pragma once

// Private to ui/text: advances of characters in one font at one size, measured on first
// use. ASCII sits in an array (NaN until measured), everything else in a map.

#include <array>
#include <cmath>
#include <unordered_map>

namespace ui {

struct AdvanceTable {
    std::array<float, 128> ascii;
    std::unordered_map<char32_t, float> others;

    AdvanceTable() { ascii.fill(NAN); }
};

} // namespace ui
