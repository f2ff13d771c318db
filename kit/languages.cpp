/*
 * Builds four immutable language configurations once and hands out shared pointers to them, chosen
 * by lower-case name.
 */
#include "kit/languages.h"

namespace kit {

using velloc::LanguageConfig;
using velloc::SyntaxContext;

KitLanguages::KitLanguages() {
    m_default = std::make_shared<const LanguageConfig>(LanguageConfig::make_default());
    // The first pattern matches a line ending in an opening bracket or colon, such as `if x:`,
    // trailing blanks allowed. The second matches a line that starts, after any blanks, with a
    // closing bracket.
    m_python = std::make_shared<const LanguageConfig>(LanguageConfig::make_default().with_indentation_rules(
        velloc::IndentationRules::compile(R"([\{\(\[:]\s*$)", R"(^\s*[\}\)\]])")));
    std::vector<SyntaxContext> not_in { SyntaxContext::String, SyntaxContext::Comment };
    m_json = std::make_shared<const LanguageConfig>(
        LanguageConfig::make_default()
            .with_brackets({ { "{", "}" }, { "[", "]" } })
            .with_auto_closing_pairs({ { "{", "}", not_in }, { "[", "]", not_in }, { "\"", "\"", not_in } }));
    m_text = std::make_shared<const LanguageConfig>(
        LanguageConfig::make_default().with_brackets({}).with_auto_closing_pairs({}));
}

std::shared_ptr<const std::string> KitLanguages::language_name(std::string_view name) const {
    return std::make_shared<const std::string>(velloc::lower_case_language_name(name));
}

// The comparison is exact, so names must go through `language_name` first: "JSON" as written would
// get the default configuration.
std::shared_ptr<const LanguageConfig> KitLanguages::config(std::string_view canonical) const {
    if (canonical == "python") {
        return m_python;
    }
    if (canonical == "json") {
        return m_json;
    }
    if (canonical == "text") {
        return m_text;
    }
    return m_default;
}

std::optional<velloc::SyntaxContextProvider> KitLanguages::syntax_context_provider(std::string_view) const {
    return std::nullopt;
}

} // namespace kit
