// Language rules: which pairs close, when a line opens or closes an indentation level, the
// registry's name lookup, and the four editing rules driven through a code editor's keys.

#include <gtest/gtest.h>

#include <re2/re2.h>

#include "velloc/input/language_config.h"
#include "velloc/input/tests/field_fixture.h"

namespace velloc::test {
namespace {

// Copies the pairs into owned strings in the order they are yielded, so a case checks order as
// well as content. The excluded contexts are dropped here and checked separately.
std::vector<std::pair<std::string, std::string>> pairs_of(const LanguageConfig& config) {
    std::vector<std::pair<std::string, std::string>> out;
    for (ClosingPair pair : config.closing_pairs()) {
        out.emplace_back(pair.open, pair.close);
    }
    return out;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(ClosingPairs, PresentListsWinOverBracketsAndEmptyEntriesAreSkipped) {
    struct Case {
        const char* name;
        LanguageConfig config;
        Pairs expected;
    };
    std::vector<Case> cases;
    cases.push_back({ "default",
                      LanguageConfig::make_default(),
                      { { "(", ")" }, { "[", "]" }, { "{", "}" }, { "\"", "\"" }, { "'", "'" } } });
    cases.push_back({ "present empty list hides brackets",
                      LanguageConfig::make_default().with_auto_closing_pairs({}),
                      {} });
    // Of these three brackets only the middle one is skipped, for its empty opener. The last shows
    // that a pair may be made of whole words.
    LanguageConfig absent =
        LanguageConfig::make_default().with_brackets({ { "<", ">" }, { "", ")" }, { "begin", "end" } });
    // Reset makes the list absent. A list that is present but empty, as in the case above, would
    // still hide the brackets.
    absent.auto_closing_pairs.reset();
    cases.push_back({ "absent list lets brackets close", absent, { { "<", ">" }, { "begin", "end" } } });
    cases.push_back({ "empty open or close never yielded",
                      LanguageConfig::make_default().with_auto_closing_pairs(
                          { { "", ")", {} }, { "(", "", {} }, { "[", "]", {} }, { "", "", {} } }),
                      { { "[", "]" } } });
    for (const auto& c : cases) {
        EXPECT_EQ(pairs_of(c.config), c.expected) << c.name;
    }
    // Brackets serving as pairs exclude no context; auto-closing pairs keep theirs.
    for (ClosingPair pair : absent.closing_pairs()) {
        EXPECT_TRUE(pair.not_in.empty());
    }
    // The first default pair is the parenthesis. The temporary config lives until the end of the
    // full expression, so it is still there when excludes runs.
    EXPECT_TRUE((*LanguageConfig::make_default().closing_pairs().begin()).excludes(SyntaxContext::String));
}

TEST(Indentation, OpensAndClosesByRulesOrBrackets) {
    LanguageConfig plain = LanguageConfig::make_default();
    // The first pattern wants an opening bracket or a colon with only whitespace after it, so "if
    // x:  " opens a level. The second wants a closing bracket with only whitespace before it, so "
    // )" closes one.
    LanguageConfig python = LanguageConfig::make_default().with_indentation_rules(
        IndentationRules::compile(R"([\{\(\[:]\s*$)", R"(^\s*[\}\)\]])"));
    // With no increase pattern, opening is decided by the brackets, so "obj = {" still opens a
    // level.
    LanguageConfig decrease_only = LanguageConfig::make_default().with_indentation_rules(
        IndentationRules::compile(std::nullopt, "^\\s*end"));
    // Neither pattern compiles, since the group and the character class are left open. "f(" then
    // opens through the brackets, and "[also" closes nothing although it is the decrease pattern's
    // own text.
    LanguageConfig broken = LanguageConfig::make_default().with_indentation_rules(
        IndentationRules::compile("(unclosed", "[also"));
    struct Case {
        const char* name;
        const LanguageConfig* config;
        std::string line;
        bool opens;
        bool closes;
    };
    std::vector<Case> cases = {
        { "brace then spaces", &plain, "fn main() {   ", true, false },
        { "letters only", &plain, "hello", false, false },
        { "no rules never close", &plain, "}", false, false },
        { "python colon", &python, "def f():", true, false },
        { "python colon then spaces", &python, "if x:  ", true, false },
        { "python closer", &python, "  )", false, true },
        { "python plain line", &python, "x = 1", false, false },
        { "decrease only falls back to brackets", &decrease_only, "obj = {", true, false },
        { "decrease only closes", &decrease_only, "  end", false, true },
        { "uncompilable rules count as absent", &broken, "f(", true, false },
        { "uncompilable rules close nothing", &broken, "[also", false, false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.config->opens_indent(c.line), c.opens) << c.name;
        EXPECT_EQ(c.config->closes_indent(c.line), c.closes) << c.name;
    }
}

// Records the names that reach config, which shows whether an override answered before the
// provider was asked. Every name gets the same fallback object, so a result can be recognised by
// its pointer.
class CountingProvider : public LanguageProvider {
public:
    std::shared_ptr<const std::string> language_name(std::string_view name) const override {
        return std::make_shared<const std::string>(lower_case_language_name(name));
    }
    std::shared_ptr<const LanguageConfig> config(std::string_view canonical) const override {
        asked.emplace_back(canonical);
        return fallback;
    }
    std::optional<SyntaxContextProvider> syntax_context_provider(std::string_view) const override {
        return std::nullopt;
    }
    std::shared_ptr<const LanguageConfig> fallback =
        std::make_shared<const LanguageConfig>(LanguageConfig::make_default());
    // Mutable because the const method config appends to it.
    mutable std::vector<std::string> asked;
};

TEST(Languages, NamesResolveThroughTheProviderAndOverridesLastFirst) {
    ui::test::TestApp t;
    auto settings = Languages::global(t.app);
    EXPECT_EQ(Languages::global(t.app), settings);
    // Shared pointers compare by address, so both spellings must lead to the very same config
    // object, not just to equal ones.
    EXPECT_EQ(settings->config_for("RUST"), settings->config_for("rust"));
    // Lowering must reach beyond ASCII: the accented capital takes two bytes in UTF-8, so a
    // byte-wise ASCII conversion would leave it unchanged.
    EXPECT_EQ(lower_case_language_name("ÉCRIT"), "écrit");

    auto provider = std::make_shared<CountingProvider>();
    auto first = std::make_shared<const LanguageConfig>(LanguageConfig::make_default());
    auto second = std::make_shared<const LanguageConfig>(LanguageConfig::make_default());
    // Both override names match "python" once case is ignored. The two configs have equal content
    // but are separate objects, so the pointer tells which one was chosen.
    settings->overrides.push_back({ std::make_shared<const std::string>("Python"), first });
    settings->overrides.push_back({ std::make_shared<const std::string>("PYTHON"), second });
    set_language_provider(provider, t.app);
    // The holder of the earlier reference sees the new provider at once; overrides stay.
    EXPECT_EQ(settings->provider, provider);
    EXPECT_EQ(settings->config_for("python"), second);
    EXPECT_EQ(settings->config_for("Go"), provider->fallback);
    // The python lookup was answered by an override and never reached the provider. Only "Go" did,
    // already lowered to "go".
    EXPECT_EQ(provider->asked, std::vector<std::string> { "go" });
}

// A code editor reading the default rules through the registry.
auto default_editor = [](InputBaseState s) {
    // Static, so the settings are built on first use and shared by each editor configured through
    // this lambda.
    static auto settings = std::make_shared<const LanguageSettings>(LanguageSettings::make_default());
    return std::move(s).language("anything", TabSize { 4, false }, settings);
};

// One caret and one action, with the text and caret expected afterwards. When keys is true,
// keys_or_text names keys to press; otherwise it is text to type.
struct TypingCase {
    const char* name;
    std::string text;
    size_t caret;
    std::string keys_or_text;
    bool keys;
    std::string expected;
    size_t expected_caret;
};

void run_typing(const std::vector<TypingCase>& cases,
                std::function<InputBaseState(InputBaseState)> configure) {
    for (const auto& c : cases) {
        // A new field for each case keeps text, carets and editing state from leaking into the
        // next one.
        FieldFixture f(EditorMode {}, configure);
        f.set(c.text, carets({ c.caret }));
        if (c.keys) {
            f.keys(c.keys_or_text);
        } else {
            f.type(c.keys_or_text);
        }
        EXPECT_EQ(f.text(), c.expected) << c.name;
        EXPECT_EQ(f.ranges(), carets({ c.expected_caret })) << c.name;
    }
}

// An opener gets its closer at the end of the text or before a space, a semicolon or another
// closer, but not before a letter. A quote also stays single after a letter, an underscore or a
// backslash that escapes it. Two backslashes escape each other, so the quote after them closes
// normally. An escaped bracket does not count as half of a pair, neither for stepping over nor for
// backspace.
TEST(EditingRules, AutoCloseSkipOverAndBackspaceWithTheDefaultRules) {
    // Carets count the text after C++ unescaping: "\\\\" is two backslashes, so caret 2 is its
    // end. The typed quote and its closer make four characters, with the caret between the quotes
    // at 3.
    run_typing(
        {
            { "opener before a letter gets no closer", "ab", 1, "(", false, "a(b", 2 },
            { "opener before a closer", "a)", 1, "(", false, "a())", 2 },
            { "opener before a semicolon", "a;", 1, "(", false, "a();", 2 },
            { "opener before a space", "a b", 1, "(", false, "a() b", 2 },
            { "opener at the end", "a", 1, "(", false, "a()", 2 },
            { "opener before non-ASCII space", "a\u3000", 1, "[", false, "a[]\u3000", 2 },
            { "quote after a letter stays single", "ab", 2, "\"", false, "ab\"", 3 },
            { "quote after an underscore stays single", "a_", 2, "'", false, "a_'", 3 },
            { "quote after a backslash stays single", "\\", 1, "\"", false, "\\\"", 2 },
            { "quote after two backslashes closes", "\\\\", 2, "\"", false, "\\\\\"\"", 3 },
            { "quote after a space closes", "x ", 2, "'", false, "x ''", 3 },
            { "typed closer steps over", "()", 1, ")", false, "()", 2 },
            { "typed quote steps over", "\"\"", 1, "\"", false, "\"\"", 2 },
            { "escaped closer is not stepped over", "(\\)", 2, ")", false, "(\\))", 3 },
            { "backspace removes a pair", "x()", 2, "backspace", true, "x", 1 },
            { "backspace removes quotes", "''", 1, "backspace", true, "", 0 },
            { "backspace of an escaped opener is one char", "\\()", 2, "backspace", true, "\\)", 1 },
        },
        default_editor);
}

TEST(EditingRules, ContextsKeepPairsOutOfStringsAndComments) {
    // Offsets at or after a '#' are a comment.
    auto commented = [](InputBaseState s) {
        // The state is moved through default_editor and assigned back first, so the provider below
        // is set on the state that is returned.
        s = default_editor(std::move(s));
        s.layout_mode.set_syntax_context_provider([](const rope::Rope& text, size_t offset) {
            // The offset is clamped so that the slice stays inside the text. The slice stops
            // before the offset, so in "# (" offset 0 is still code and offset 1 is a comment.
            std::string before = text.to_string({ 0, std::min(offset, text.len()) });
            return before.find('#') == std::string::npos ? SyntaxContext::Code : SyntaxContext::Comment;
        });
        return s;
    };
    // "  # {" ends in an opener, which in code would add a level. In a comment Enter only repeats
    // the two spaces, so the caret goes from 5 to 5 + 1 + 2 = 8.
    run_typing(
        {
            { "no closer in a comment", "# ", 2, "(", false, "# (", 3 },
            { "closer in code", "x ", 2, "(", false, "x ()", 3 },
            { "backspace in a comment deletes one char", "# ()", 3, "backspace", true, "# )", 2 },
            { "enter in a comment keeps the indentation", "  # {", 5, "enter", true, "  # {\n  ", 8 },
        },
        commented);
}

// Enter repeats the line's leading whitespace, adds a level when the text before the caret opens
// one, and removes a level when the text after the caret closes one.
TEST(EditingRules, EnterIndentsAfterOpenersAndOutdentsBeforeClosers) {
    auto python = [](InputBaseState s) {
        auto config =
            std::make_shared<const LanguageConfig>(LanguageConfig::make_default().with_indentation_rules(
                IndentationRules::compile(R"([\{\(\[:]\s*$)", R"(^\s*[\}\)\]])")));
        return std::move(s).language(config, TabSize { 4, false });
    };
    // Each expected caret is the old one plus the newline and the new indentation: 8 + 1 + 4 = 13
    // after "def f():". In the closer case the eight spaces drop to four, giving 9 + 1 + 4 = 14.
    run_typing(
        {
            { "colon opens a level", "def f():", 8, "enter", true, "def f():\n    ", 13 },
            { "trailing spaces before the caret are ignored", "if x:  ", 7, "enter", true, "if x:  \n    ",
              12 },
            { "closer after the caret removes a level", "        x)", 9, "enter", true, "        x\n    )",
              14 },
            { "plain line keeps its indentation", "    x = 1", 9, "enter", true, "    x = 1\n    ", 14 },
        },
        python);
    auto tabs = [](InputBaseState s) {
        auto config = std::make_shared<const LanguageConfig>(LanguageConfig::make_default());
        // With true a level is one tab character instead of four spaces.
        return std::move(s).language(config, TabSize { 4, true });
    };
    // The comma opens nothing, so the single tab is repeated: 8 + 1 + 1 = 10. The brace adds a
    // second tab: 6 + 1 + 2 = 9.
    run_typing({ { "hard tabs indent with a tab", "\tcall(x,", 8, "enter", true, "\tcall(x,\n\t", 10 },
                 { "bracket opens with a tab", "\tf = {", 6, "enter", true, "\tf = {\n\t\t", 9 } },
               tabs);
}

} // namespace
} // namespace velloc::test
