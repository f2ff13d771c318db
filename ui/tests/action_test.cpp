/*
 * Checks that action types register themselves under their names, can be built by name from JSON
 * text, and compare by type and fields. Small action structs stand for the different cases: no
 * data, a build that refuses, a build that parses, data without a build, and a type that is never
 * constructed. The registry is global and filled before main, so the tests only look things up in
 * it and need no setup or order between them.
 */
#include "ui/action.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ui {
namespace {

struct MoveLeft : ActionBase<MoveLeft> {
    static constexpr std::string_view action_name = "test_input::MoveLeft";
    static constexpr std::string_view documentation = "Moves the caret one character left.";
};

struct Enter : ActionBase<Enter> {
    static constexpr std::string_view action_name = "test_input::Enter";
    bool secondary { false };
    bool shift { false };
    bool operator==(const Enter&) const = default;
    // Refuses whatever the JSON holds. The name passed on becomes the start of the error message
    // that the registry test compares in full.
    static base::Result<BoxedAction> build(const nlohmann::json&) {
        return cannot_build_from_json(action_name);
    }
};

struct Indent : ActionBase<Indent> {
    static constexpr std::string_view action_name = "test_input::Indent";
    int levels { 1 };
    bool operator==(const Indent&) const = default;
    static base::Result<BoxedAction> build(const nlohmann::json& value) {
        auto action = std::make_unique<Indent>();
        // at() throws when the key is missing and get<int>() throws when the value is not a
        // number. Neither is caught here, yet the test expects an error result for {"levels":
        // "x"}, so the caller has to turn the exception into one.
        action->levels = value.at("levels").get<int>();
        return action;
    }
};

// Carries data but says nothing about JSON: it must not be built with made-up fields.
struct Scroll : ActionBase<Scroll> {
    static constexpr std::string_view action_name = "test_input::Scroll";
    int lines { 3 };
    bool operator==(const Scroll&) const = default;
};

// Never constructed here: it must still be registered by the time main runs.
struct NeverConstructed : ActionBase<NeverConstructed> {
    static constexpr std::string_view action_name = "test_input::NeverConstructed";
};
// A variable template is instantiated only where it is used. Reading it here is what registers a
// type that no code constructs.
[[maybe_unused]] const bool never_constructed_registered = action_registered<NeverConstructed>;

TEST(ActionRegistry, RegistersActionTypesBeforeMain) {
    const auto& registry = ActionRegistry::global();
    EXPECT_NE(registry.find("test_input::MoveLeft"), nullptr);
    EXPECT_NE(registry.find("test_input::NeverConstructed"), nullptr);
    EXPECT_EQ(registry.find("test_input::MoveLeft")->documentation, "Moves the caret one character left.");
    EXPECT_EQ(registry.find(std::type_index(typeid(Enter)))->name, "test_input::Enter");
}

TEST(ActionRegistry, BuildsFromJsonOrRefuses) {
    const auto& registry = ActionRegistry::global();
    // An action without fields accepts JSON it has no use for, so the extra key is not an error.
    auto move = registry.build_from_text("test_input::MoveLeft", "{\"ignored\": 1}");
    ASSERT_TRUE(move);
    EXPECT_TRUE(is_action<MoveLeft>(**move));

    auto enter = registry.build_from_text("test_input::Enter", "null");
    ASSERT_FALSE(enter);
    EXPECT_EQ(enter.error().message(), "test_input::Enter cannot be built from JSON");

    auto indent = registry.build_from_text("test_input::Indent", "{\"levels\": 3}");
    ASSERT_TRUE(indent);
    // The cast relies on the name lookup having picked Indent. The 3 comes from the JSON, not from
    // the default of 1.
    EXPECT_EQ(static_cast<const Indent&>(**indent).levels, 3);
    EXPECT_EQ(registry.build_from_text("test_input::Indent", "{\"levels\": \"x\"}").error().message(),
              "test_input::Indent cannot be built from JSON");

    (void)Scroll {};
    EXPECT_EQ(registry.build_from_text("test_input::Scroll", "{}").error().message(),
              "test_input::Scroll cannot be built from JSON");

    EXPECT_FALSE(registry.build_from_text("test_input::Nope", "null"));
    // The text must still parse, even for an action that ignores its contents.
    EXPECT_FALSE(registry.build_from_text("test_input::MoveLeft", "{"));
}

TEST(Action, EqualityComparesTypeAndFields) {
    Enter plain;
    Enter secondary;
    secondary.secondary = true;
    EXPECT_TRUE(plain.equals(Enter {}));
    EXPECT_FALSE(plain.equals(secondary));
    // Comparing two different action types gives false rather than an error.
    EXPECT_FALSE(plain.equals(MoveLeft {}));
    EXPECT_TRUE(MoveLeft {}.equals(MoveLeft {}));

    // The clone is held through the base type but keeps both the concrete type and the field
    // values, here secondary = true.
    BoxedAction clone = secondary.boxed_clone();
    EXPECT_TRUE(clone->equals(secondary));
    EXPECT_EQ(clone->name(), "test_input::Enter");
}

} // namespace
} // namespace ui
