/*
 * Checks how key contexts and the predicates over them are parsed, and how deep in a focus path a
 * predicate matches. The contexts helper turns strings into an owned path, outermost first, and
 * depth hands pointers into that path to match_depth. Depths count from 1 at the root; 0 is the
 * answer for a predicate that holds only by negation, and nullopt means it does not hold.
 */
#include "ui/key_context.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

// Every text must be a valid context, since each parse result is dereferenced unchecked; malformed
// text is tested on KeyContext::parse itself.
std::vector<KeyContext> contexts(const std::vector<std::string>& texts) {
    std::vector<KeyContext> result;
    for (const std::string& text : texts) {
        result.push_back(*KeyContext::parse(text));
    }
    return result;
}

std::optional<size_t> depth(const char* predicate, const std::vector<KeyContext>& path) {
    std::vector<const KeyContext*> stack;
    for (const KeyContext& context : path) {
        // The stack only points into path, in the same order, so the path has to stay alive and
        // unchanged until match_depth has returned.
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
        // A reference, so the three paths above must be declared before the table and outlive it.
        const std::vector<KeyContext>& path;
        std::optional<size_t> depth;
    };
    // A negated term looks at the whole path, not just at the contexts above a match: "TaskList &&
    // !Input" fails in in_field because Input is context 4, though TaskList is context 3. In
    // in_list it holds, at TaskList's depth of 3. "Quenza > Input" gives 4 with TaskList lying
    // between the two, so a parent need not be the direct one, but "TaskList > Quenza" fails
    // because the order is reversed.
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

// Each `>` tries its parent side above every candidate child context; chains as long as a
// binding table could write stay quick to answer, whatever the answer.
TEST(KeyContextPredicate, LongChildChainsOverDeepPaths) {
    std::vector<std::string> names;
    // Even indices give A and odd ones B, so counted from 1 the As are contexts 1, 3 up to 23 and
    // the Bs 2, 4 up to 24.
    for (int i = 0; i < 24; ++i) {
        names.push_back(i % 2 == 0 ? "A" : "B");
    }
    std::vector<KeyContext> path = contexts(names);
    // Joins the terms into one predicate, {"A", "B"} becoming "A > B". It needs at least one term,
    // as the first is read before the loop.
    auto chain = [](std::vector<std::string> terms) {
        std::string text = terms[0];
        for (size_t i = 1; i < terms.size(); ++i) {
            text += " > " + terms[i];
        }
        return text;
    };
    // Thirteen terms that begin and end with A: seven As and six Bs.
    std::vector<std::string> alternating;
    for (int i = 0; i < 13; ++i) {
        alternating.push_back(i % 2 == 0 ? "A" : "B");
    }
    // Twelve As could be placed on the path, but the closing C names no context in it, so the
    // whole chain has to fail.
    std::vector<std::string> failing(12, "A");
    failing.push_back("C");
    std::vector<std::string> all_a(13, "A");
    // One term more than the path has contexts, so it could not fit even if every name matched.
    std::vector<std::string> too_long(25, "A");
    struct Case {
        std::string predicate;
        std::optional<size_t> depth;
    };
    const Case cases[] = {
        // The last B is context 24.
        { chain({ "A", "B" }), 24 },
        // Ends on an A, the deepest of which is context 23.
        { chain(alternating), 23 },
        { chain(failing), std::nullopt },
        // As sit at the odd depths 1 to 23: twelve of them.
        { chain(all_a), std::nullopt },
        { chain(std::vector<std::string>(12, "A")), 23 },
        { chain(too_long), std::nullopt },
        { "(" + chain(alternating) + ") && !C", 23 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(depth(c.predicate.c_str(), path), c.depth) << c.predicate;
    }
}

TEST(KeyContextPredicate, RejectsMalformedText) {
    // In order: nothing at all, an operator with no operands, one with no right side, an unclosed
    // parenthesis, a stray closing one, a comparison without a value, a negation of nothing, and
    // two names with no operator between them.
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
        // An assertion that ends the test, because the next line reads the error. The text is cut
        // to 20 characters so that a failure does not print 100,000 or more.
        ASSERT_FALSE(parsed) << text.substr(0, 20);
        EXPECT_NE(parsed.error().message().find("nested deeper than"), std::string::npos)
            << parsed.error().message().substr(0, 200);
    }
    // What real tables write still parses.
    EXPECT_TRUE(KeyContextPredicate::parse(repeat("(", 20) + "a && !b" + repeat(")", 20)));
    EXPECT_TRUE(KeyContextPredicate::parse("a" + repeat(" || a", 30)));
}

TEST(KeyContext, ParsesIdentifiersAndPairs) {
    // The double space before Vim counts as one separator and yields no empty entry.
    auto context = *KeyContext::parse("Editor mode=full  Vim");
    EXPECT_TRUE(context.contains("Editor"));
    EXPECT_TRUE(context.contains("Vim"));
    ASSERT_NE(context.get("mode"), nullptr);
    EXPECT_EQ(*context.get("mode"), "full");
    // A bare identifier is contained but has no value, so get returns null for it just as for an
    // absent key.
    EXPECT_EQ(context.get("Editor"), nullptr);
    EXPECT_FALSE(KeyContext::parse("mode="));
}

} // namespace
} // namespace ui
