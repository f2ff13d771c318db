#pragma once

// The HTML parser, opened on first use: only documents with HTML in them need it.

#include <gumbo.h>

namespace velloc {

struct Gumbo {
    decltype(&::gumbo_parse_with_options) parse_with_options;
    decltype(&::gumbo_destroy_output) destroy_output;
    decltype(&::gumbo_normalized_tagname) normalized_tagname;
    decltype(&::gumbo_tag_from_original_text) tag_from_original_text;
    const GumboOptions* default_options;
};

// Any thread.
const Gumbo& gumbo();

} // namespace velloc
