// The per-thread cache that hands a paragraph's layouts to its next frame: taken back only by
// the same, still living paragraph state with the same inputs; swept of dead paragraphs only
// when it grows past 4,095 entries.

#include <gtest/gtest.h>

#include "velloc/text/inline_text.h"

namespace velloc {
namespace {

inline_text::LayoutInputs inputs_for(std::string text) {
    inline_text::LayoutInputs inputs;
    inputs.text = std::move(text);
    inputs.style.font_size = ui::px(14);
    return inputs;
}

std::vector<InlineFlowLayout> one_layout(float width) {
    InlineFlowLayout layout;
    layout.width = ui::px(width);
    return { layout };
}

TEST(RetainedLayouts, TakenBackOnlyWithTheSameInputsAndOnlyOnce) {
    struct Case {
        const char* name;
        void (*change)(inline_text::LayoutInputs&);
        bool reused;
    };
    const Case cases[] = {
        { "unchanged", [](inline_text::LayoutInputs&) {}, true },
        { "other text", [](inline_text::LayoutInputs& in) { in.text += "!"; }, false },
        { "other style", [](inline_text::LayoutInputs& in) { in.style.font_size = ui::px(15); }, false },
        { "a highlight's colour",
          [](inline_text::LayoutInputs& in) {
              InlineHighlight highlight;
              highlight.style.color = ui::rgb(0xff0000);
              in.highlights.push_back({ ByteRange { 0, 2 }, highlight });
          },
          false },
        { "an image box", [](inline_text::LayoutInputs& in) { in.boxes.push_back({ .at = 1 }); }, false },
    };
    for (const Case& c : cases) {
        auto state = new_inline_state();
        inline_text::retain_layouts(&state, inputs_for("some text"), one_layout(100));
        inline_text::LayoutInputs asked = inputs_for("some text");
        c.change(asked);
        auto taken = inline_text::take_retained_layouts(&state, asked);
        EXPECT_EQ(!taken.empty(), c.reused) << c.name;
        // Taking empties the entry, whether it matched or not.
        EXPECT_TRUE(inline_text::take_retained_layouts(&state, inputs_for("some text")).empty()) << c.name;
    }
}

TEST(RetainedLayouts, TheFirstOfAFrameWinsAndANewStateAtAnOldAddressFindsNothing) {
    auto state = new_inline_state();
    inline_text::retain_layouts(&state, inputs_for("a"), one_layout(100));
    inline_text::retain_layouts(&state, inputs_for("a"), one_layout(200));
    auto taken = inline_text::take_retained_layouts(&state, inputs_for("a"));
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].width, ui::px(100));

    // Once the paragraph is gone, a new state that the allocator puts at its address finds
    // nothing (the probe stands for it: another owner, the old address, never read through).
    auto gone = new_inline_state();
    inline_text::retain_layouts(&gone, inputs_for("a"), one_layout(100));
    const void* address = gone.get();
    gone.reset();
    InlineStateHandle owner = new_inline_state();
    InlineStateHandle at_old_address(owner, static_cast<Locked<InlineState>*>(const_cast<void*>(address)));
    EXPECT_TRUE(inline_text::take_retained_layouts(&at_old_address, inputs_for("a")).empty());
}

TEST(RetainedLayouts, LivingParagraphsAreKeptPastTheSweepSize) {
    std::vector<InlineStateHandle> states;
    for (int i = 0; i < 4097; ++i) {
        states.push_back(new_inline_state());
        inline_text::retain_layouts(&states.back(), inputs_for("p"), one_layout(100));
    }
    for (const auto& state : states) {
        ASSERT_FALSE(inline_text::take_retained_layouts(&state, inputs_for("p")).empty());
    }
}

} // namespace
} // namespace velloc
