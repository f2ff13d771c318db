/*
 * Answers which pairs close themselves and which lines change the indentation, and finds the
 * configuration that holds those rules for a language name. A lookup turns the name into the
 * provider's canonical form, tries the overrides from last to first, then asks the provider.
 * Configurations are shared as pointers to const, so one object can serve many fields. The
 * registry is created on first use and handed out as a shared pointer, so a provider installed
 * later is seen by everyone who holds it.
 */
#include "velloc/input/language_config.h"

#include <algorithm>

#include <re2/re2.h>
#include <unicode/unistr.h>

#include "base/error.h"
#include "ui/app.h"

namespace velloc {

namespace {

const std::vector<SyntaxContext>& strings_and_comments() {
    static const std::vector<SyntaxContext> contexts { SyntaxContext::String, SyntaxContext::Comment };
    return contexts;
}

// Turns a failed expression into null, so the indentation checks need to test only the pointer.
std::shared_ptr<const re2::RE2> compiled_or_none(std::shared_ptr<const re2::RE2> expression) {
    return expression && expression->ok() ? std::move(expression) : nullptr;
}

} // namespace

// An empty `not_in` excludes nothing, which is the case for pairs taken from `brackets`.
bool ClosingPair::excludes(SyntaxContext context) const {
    return std::find(not_in.begin(), not_in.end(), context) != not_in.end();
}

IndentationRules::IndentationRules(std::shared_ptr<const re2::RE2> increase,
                                   std::shared_ptr<const re2::RE2> decrease)
    : increase_indent(compiled_or_none(std::move(increase))),
      decrease_indent(compiled_or_none(std::move(decrease))) {}

IndentationRules IndentationRules::compile(std::optional<std::string_view> increase,
                                           std::optional<std::string_view> decrease) {
    auto make = [](std::optional<std::string_view> pattern) -> std::shared_ptr<const re2::RE2> {
        if (!pattern) {
            return nullptr;
        }
        // Quiet stops RE2 from logging a bad pattern; the failure stays readable through `ok()`,
        // which the constructor checks.
        return std::make_shared<const re2::RE2>(*pattern, re2::RE2::Quiet);
    };
    return IndentationRules(make(increase), make(decrease));
}

// --- closing_pairs ---

LanguageConfig::ClosingPairs::iterator::iterator(const LanguageConfig* config, size_t index)
    : m_config(config), m_index(index) {
    // Index 0 may hold an unusable pair, so even the first position has to be moved to a usable
    // one.
    skip_empty();
}

size_t LanguageConfig::ClosingPairs::iterator::count() const {
    if (!m_config) {
        return 0;
    }
    return m_config->auto_closing_pairs ? m_config->auto_closing_pairs->size() : m_config->brackets.size();
}

// The result holds views into the configuration, which must outlive it. The index must be below
// `count()`.
ClosingPair LanguageConfig::ClosingPairs::iterator::operator*() const {
    if (m_config->auto_closing_pairs) {
        const AutoClosingPair& pair = (*m_config->auto_closing_pairs)[m_index];
        return { pair.open, pair.close, pair.not_in };
    }
    const BracketPair& pair = m_config->brackets[m_index];
    return { pair.open, pair.close, {} };
}

LanguageConfig::ClosingPairs::iterator& LanguageConfig::ClosingPairs::iterator::operator++() {
    ++m_index;
    skip_empty();
    return *this;
}

// Keeps the rule that the index is either at a pair with both sides nonempty or equal to the
// count. In a list of three whose second opener is empty, the index goes 0, 2, 3. Stopping exactly
// at the count matters because iterators compare by index alone, and `end()` holds that same
// number.
void LanguageConfig::ClosingPairs::iterator::skip_empty() {
    size_t n = count();
    while (m_index < n) {
        ClosingPair pair = **this;
        if (!pair.open.empty() && !pair.close.empty()) {
            return;
        }
        ++m_index;
    }
    m_index = n;
}

LanguageConfig::ClosingPairs::iterator LanguageConfig::ClosingPairs::begin() const {
    return iterator(m_config, 0);
}

LanguageConfig::ClosingPairs::iterator LanguageConfig::ClosingPairs::end() const {
    size_t n =
        m_config->auto_closing_pairs ? m_config->auto_closing_pairs->size() : m_config->brackets.size();
    return iterator(m_config, n);
}

// --- configuration ---

LanguageConfig LanguageConfig::make_default() {
    LanguageConfig config;
    config.brackets = { { "(", ")" }, { "[", "]" }, { "{", "}" } };
    // The quotes are listed here but not in `brackets`, so a line that ends in a quote does not
    // open an indentation level.
    config.auto_closing_pairs = std::vector<AutoClosingPair> {
        { "(", ")", strings_and_comments() }, { "[", "]", strings_and_comments() },
        { "{", "}", strings_and_comments() }, { "\"", "\"", strings_and_comments() },
        { "'", "'", strings_and_comments() },
    };
    config.auto_close_before = ";:.,=}])>";
    return config;
}

// Replaces the brackets without touching the auto-closing list. On a default configuration that
// list is present, so the new brackets affect indentation but do not close themselves.
LanguageConfig LanguageConfig::with_brackets(std::vector<BracketPair> pairs) && {
    brackets = std::move(pairs);
    return std::move(*this);
}

// An empty list turns auto-closing off, since a present list hides the brackets.
LanguageConfig LanguageConfig::with_auto_closing_pairs(std::vector<AutoClosingPair> pairs) && {
    auto_closing_pairs = std::move(pairs);
    return std::move(*this);
}

LanguageConfig LanguageConfig::with_indentation_rules(IndentationRules rules) && {
    indentation_rules = std::move(rules);
    return std::move(*this);
}

// An increase expression decides alone, and may match anywhere in the line. Without one, the line
// must end in an opening bracket once trailing whitespace is cut: "if (x) { \n" does, a blank line
// does not. Empty openers are skipped because every string ends with the empty string.
bool LanguageConfig::opens_indent(std::string_view line) const {
    if (indentation_rules && indentation_rules->increase_indent) {
        return re2::RE2::PartialMatch(line, *indentation_rules->increase_indent);
    }
    size_t end = line.find_last_not_of(" \t\r\n\v\f");
    std::string_view trimmed = end == std::string_view::npos ? std::string_view() : line.substr(0, end + 1);
    return std::any_of(brackets.begin(), brackets.end(), [&](const BracketPair& pair) {
        return !pair.open.empty() && trimmed.ends_with(pair.open);
    });
}

// There is no bracket fallback here: without a decrease expression even "}" gives false.
bool LanguageConfig::closes_indent(std::string_view text) const {
    if (indentation_rules && indentation_rules->decrease_indent) {
        return re2::RE2::PartialMatch(text, *indentation_rules->decrease_indent);
    }
    return false;
}

// --- registry ---

std::string lower_case_language_name(std::string_view name) {
    icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
    if (text.isBogus()) {
        return std::string(name);
    }
    std::string out;
    text.toLower().toUTF8String(out);
    return out;
}

DefaultLanguages::DefaultLanguages()
    : m_config(std::make_shared<const LanguageConfig>(LanguageConfig::make_default())) {}

std::shared_ptr<const std::string> DefaultLanguages::language_name(std::string_view name) const {
    return std::make_shared<const std::string>(lower_case_language_name(name));
}

// The name is ignored; every language gets the same shared object.
std::shared_ptr<const LanguageConfig> DefaultLanguages::config(std::string_view) const {
    return m_config;
}

// With no provider a position counts as `Code`, which none of the default `not_in` lists contains.
std::optional<SyntaxContextProvider> DefaultLanguages::syntax_context_provider(std::string_view) const {
    return std::nullopt;
}

LanguageSettings LanguageSettings::make_default() {
    LanguageSettings settings;
    settings.provider = std::make_shared<const DefaultLanguages>();
    return settings;
}

std::shared_ptr<const LanguageConfig> LanguageSettings::config_for(std::string_view name) const {
    auto canonical = provider->language_name(name);
    // Override names are made canonical at lookup, not when stored, so they follow a change of
    // provider. With the default one, an override for "Rust" matches "rust". Going backwards lets
    // a later entry win over an earlier one for the same language.
    for (auto it = overrides.rbegin(); it != overrides.rend(); ++it) {
        if (*provider->language_name(*it->first) == *canonical) {
            return it->second;
        }
    }
    auto config = provider->config(*canonical);
    if (!config) {
        base::fatal("a language provider must always return a configuration");
    }
    return config;
}

// Overrides carry only configurations, so the syntax context comes from the provider even for an
// overridden language.
std::optional<SyntaxContextProvider> LanguageSettings::syntax_context_for(std::string_view name) const {
    return provider->syntax_context_provider(*provider->language_name(name));
}

std::shared_ptr<LanguageSettings> Languages::global(ui::App& app) {
    if (!app.has_global<Languages>()) {
        app.set_global(Languages { std::make_shared<LanguageSettings>(LanguageSettings::make_default()) });
    }
    return app.global<Languages>().settings;
}

// Changes the shared settings in place and keeps the overrides. Configurations already handed out
// stay alive through their own pointers and are not replaced.
void set_language_provider(std::shared_ptr<const LanguageProvider> provider, ui::App& app) {
    Languages::global(app)->provider = std::move(provider);
}

} // namespace velloc
