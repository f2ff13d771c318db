#include "ui/key_context.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

std::vector<KeyContext> contexts(std::initializer_list<const char*> texts) {
    std::vector<KeyContext> result;
    for (const char* text : texts) {
        result.push_back(*KeyContext::parse(text));
    }
    return result;
}

std::optional<size_t> depth(const char* predicate, const std::vector<KeyContext>& path) {
    std::vector<const KeyContext*> stack;
    for (const KeyContext& context : path) {
        stack.push_back(&context);
    }
    auto parsed = KeyContextPredicate::parse(predicate);
    EXPECT_TRUE(parsed) << predicate;
    return parsed->match_depth(stack);
}

TEST(KeyContextPredicate, EvaluatesOverTheWholeFocusPath) {
    auto in_field = contexts({ "Root", "Quenza", "TaskList", "Input" });
    auto in_list = contexts({ "Root", "Quenza", "TaskList" });
    auto in_settings = contexts({ "Root", "Settings", "Input mode=single" });
    struct Case {
        const char* predicate;
        const std::vector<KeyContext>& path;
        std::optional<size_t> depth;
    };
    const Case cases[] = {
        { "Quenza", in_field, 2 },
        { "Input", in_field, 4 },
        { "TaskList && !Input", in_field, std::nullopt },
        { "TaskList && !Input", in_list, 3 },
        { "Settings && !Input", in_settings, std::nullopt },
        { "Quenza || Settings", in_settings, 2 },
        { "Quenza || Settings", in_field, 2 },
        { "!(Quenza || Settings)", in_field, std::nullopt },
        { "!Settings", in_field, 0 },
        { "mode == single", in_settings, 3 },
        { "mode == multi", in_settings, std::nullopt },
        { "mode != multi", in_settings, 0 },
        { "Input && mode != single", in_settings, std::nullopt },
        { "Quenza > Input", in_field, 4 },
        { "Settings > Input", in_field, std::nullopt },
        { "TaskList > Quenza", in_field, std::nullopt },
        { "(Root && TaskList) || Missing", in_list, 3 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(depth(c.predicate, c.path), c.depth) << c.predicate;
    }
}

TEST(KeyContextPredicate, RejectsMalformedText) {
    for (const char* text : { "", "&&", "Quenza &&", "(Quenza", "Quenza)", "a ==", "!", "a b" }) {
        EXPECT_FALSE(KeyContextPredicate::parse(text)) << text;
    }
}

TEST(KeyContextPredicate, RefusesNestingDeeperThanAnyBindingTable) {
    auto repeat = [](std::string_view part, int times) {
        std::string text;
        for (int i = 0; i < times; ++i) {
            text += part;
        }
        return text;
    };
    // Each of these would take the parser, the matcher or the destructor 100,000 frames deep.
    const std::string deep[] = {
        repeat("(", 100000) + "a" + repeat(")", 100000),
        repeat("!", 100000) + "a",
        "a" + repeat(" && a", 100000),
        "a" + repeat(" > a", 100000),
        repeat("(", 100000),
    };
    for (const std::string& text : deep) {
        auto parsed = KeyContextPredicate::parse(text);
        ASSERT_FALSE(parsed) << text.substr(0, 20);
        EXPECT_NE(parsed.error().message().find("nested deeper than"), std::string::npos)
            << parsed.error().message().substr(0, 200);
    }
    // What real tables write still parses.
    EXPECT_TRUE(KeyContextPredicate::parse(repeat("(", 20) + "a && !b" + repeat(")", 20)));
    EXPECT_TRUE(KeyContextPredicate::parse("a" + repeat(" || a", 30)));
}

TEST(KeyContext, ParsesIdentifiersAndPairs) {
    auto context = *KeyContext::parse("Editor mode=full  Vim");
    EXPECT_TRUE(context.contains("Editor"));
    EXPECT_TRUE(context.contains("Vim"));
    ASSERT_NE(context.get("mode"), nullptr);
    EXPECT_EQ(*context.get("mode"), "full");
    EXPECT_EQ(context.get("Editor"), nullptr);
    EXPECT_FALSE(KeyContext::parse("mode="));
}

} // namespace
} // namespace ui
