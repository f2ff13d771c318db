#pragma once

// Per-language editing rules of code-editor fields: bracket pairs, auto-closing pairs with the
// syntax contexts they stay out of, the characters a closer may be inserted before, and the
// expressions that decide whether a line opens or closes an indentation level. Configurations
// are immutable once built. `Languages` is the application's registry: a replaceable provider
// (the widget kit installs its own at start-up) and an ordered list of overrides.

#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rope/rope.h"

namespace re2 {
class RE2;
}

namespace ui {
class App;
}

namespace velloc {

enum class SyntaxContext : uint8_t { Code = 0, String = 1, Comment = 2 };

// Answers the syntax context of a byte offset of a text; an absent provider means `Code`.
using SyntaxContextProvider = std::function<SyntaxContext(const rope::Rope&, size_t)>;

struct BracketPair {
    std::string open;
    std::string close;
};

struct AutoClosingPair {
    std::string open;
    std::string close;
    std::vector<SyntaxContext> not_in;
};

// One entry of `LanguageConfig::closing_pairs`, borrowed from the configuration.
struct ClosingPair {
    std::string_view open;
    std::string_view close;
    std::span<const SyntaxContext> not_in;

    bool excludes(SyntaxContext context) const;
};

struct IndentationRules {
    IndentationRules() = default;
    // Expressions that failed to compile count as absent.
    IndentationRules(std::shared_ptr<const re2::RE2> increase, std::shared_ptr<const re2::RE2> decrease);
    // Compiles both expressions (RE2 syntax); one that fails to compile is left absent.
    static IndentationRules compile(std::optional<std::string_view> increase,
                                    std::optional<std::string_view> decrease);

    std::shared_ptr<const re2::RE2> increase_indent;
    std::shared_ptr<const re2::RE2> decrease_indent;
};

class LanguageConfig {
public:
    // The lazy sequence of `closing_pairs`: allocation-free, stops where the caller stops.
    class ClosingPairs {
    public:
        class iterator {
        public:
            using value_type = ClosingPair;
            using difference_type = std::ptrdiff_t;
            iterator() = default;
            iterator(const LanguageConfig* config, size_t index);
            ClosingPair operator*() const;
            iterator& operator++();
            iterator operator++(int) {
                iterator copy = *this;
                ++*this;
                return copy;
            }
            bool operator==(const iterator& other) const { return m_index == other.m_index; }

        private:
            void skip_empty();
            size_t count() const;
            const LanguageConfig* m_config { nullptr };
            size_t m_index { 0 };
        };

        explicit ClosingPairs(const LanguageConfig& config) : m_config(&config) {}
        iterator begin() const;
        iterator end() const;

    private:
        const LanguageConfig* m_config;
    };

    // No indentation rules, the three brackets, five auto-closing pairs kept out of strings and
    // comments, and the default set of characters a closer may precede.
    static LanguageConfig make_default();

    // Builders.
    LanguageConfig with_brackets(std::vector<BracketPair> pairs) &&;
    LanguageConfig with_auto_closing_pairs(std::vector<AutoClosingPair> pairs) &&;
    LanguageConfig with_indentation_rules(IndentationRules rules) &&;

    ClosingPairs closing_pairs() const { return ClosingPairs(*this); }
    bool opens_indent(std::string_view line) const;
    bool closes_indent(std::string_view text) const;

    std::optional<IndentationRules> indentation_rules;
    std::vector<BracketPair> brackets;
    // Present-and-empty differs from absent: only an absent list lets the brackets auto-close.
    std::optional<std::vector<AutoClosingPair>> auto_closing_pairs;
    std::string auto_close_before { ";:.,=}])>" };
};

class LanguageProvider {
public:
    virtual ~LanguageProvider() = default;
    virtual std::shared_ptr<const std::string> language_name(std::string_view name) const = 0;
    virtual std::shared_ptr<const LanguageConfig> config(std::string_view canonical) const = 0;
    virtual std::optional<SyntaxContextProvider>
    syntax_context_provider(std::string_view canonical) const = 0;
};

class DefaultLanguages : public LanguageProvider {
public:
    DefaultLanguages();
    // Lower case with full Unicode case mapping.
    std::shared_ptr<const std::string> language_name(std::string_view name) const override;
    std::shared_ptr<const LanguageConfig> config(std::string_view canonical) const override;
    std::optional<SyntaxContextProvider> syntax_context_provider(std::string_view canonical) const override;

    std::shared_ptr<const LanguageConfig> m_config;
};

// Lower case with full Unicode case mapping; invalid UTF-8 is kept as it is.
std::string lower_case_language_name(std::string_view name);

struct LanguageSettings {
    static LanguageSettings make_default();

    // The configuration of a language name: the last override whose canonical name matches,
    // else the provider's.
    std::shared_ptr<const LanguageConfig> config_for(std::string_view name) const;
    std::optional<SyntaxContextProvider> syntax_context_for(std::string_view name) const;

    std::vector<std::pair<std::shared_ptr<const std::string>, std::shared_ptr<const LanguageConfig>>>
        overrides;
    std::shared_ptr<const LanguageProvider> provider;
};

// The app global holding the shared registry.
struct Languages {
    static std::shared_ptr<LanguageSettings> global(ui::App& app);

    std::shared_ptr<LanguageSettings> settings;
};

void set_language_provider(std::shared_ptr<const LanguageProvider> provider, ui::App& app);

} // namespace velloc
