#pragma once

// The widget kit's language provider, installed at start-up: Python with indentation rules,
// JSON with its three pairs, plain text with nothing auto-closed, and the default
// configuration for every other name.

#include <memory>

#include "velloc/input/language_config.h"

namespace kit {

class KitLanguages : public velloc::LanguageProvider {
public:
    KitLanguages();
    std::shared_ptr<const std::string> language_name(std::string_view name) const override;
    std::shared_ptr<const velloc::LanguageConfig> config(std::string_view canonical) const override;
    std::optional<velloc::SyntaxContextProvider>
    syntax_context_provider(std::string_view canonical) const override;

private:
    std::shared_ptr<const velloc::LanguageConfig> m_default;
    std::shared_ptr<const velloc::LanguageConfig> m_python;
    std::shared_ptr<const velloc::LanguageConfig> m_json;
    std::shared_ptr<const velloc::LanguageConfig> m_text;
};

} // namespace kit
