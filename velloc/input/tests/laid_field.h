#pragma once

// A field fixture whose layout is the fake geometry: fixed advances, optional wrap width.

#include <memory>
#include <optional>

#include "velloc/input/tests/fake_geometry.h"
#include "velloc/input/tests/field_fixture.h"

namespace velloc::test {

struct LaidField {
    FieldFixture f;
    std::shared_ptr<FakeGeometry> g { std::make_shared<FakeGeometry>() };

    explicit LaidField(FieldMode mode, std::optional<float> wrap = std::nullopt) : f(mode) {
        g->wrap_width = wrap;
        f.update([&](InputBaseState& s, ui::Window&, InputBaseState::Cx&) { s.geometry = g; });
    }
    template<typename F> void update(F fn) { f.update(fn); }
    const InputBaseState& state() { return f.state(); }
    std::vector<size_t> heads() {
        std::vector<size_t> out;
        for (const auto& s : state().selections) {
            out.push_back(s.head());
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // A window point at x within row `row` of the painted text (rows 20 px high).
    ui::Point<ui::Pixels> at(float x, float row) {
        auto bounds = *state().last_bounds;
        return { ui::px(bounds.origin.x.value + x), ui::px(bounds.origin.y.value + row * 20 + 10) };
    }
};

} // namespace velloc::test
