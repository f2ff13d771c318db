/*
 * Looks up the parser's functions and default options by name on the first call; later calls
 * return the same table.
 */
#include "velloc/text/format/gumbo_api.h"

#include "base/lazy_library.h"

namespace velloc {

const Gumbo& gumbo() {
    static base::LazyLibrary library("libgumbo.so.1");
    // The initialisers are positional and must keep the order of the fields in `Gumbo`.
    static const Gumbo api {
        library.function<decltype(::gumbo_parse_with_options)>("gumbo_parse_with_options"),
        library.function<decltype(::gumbo_destroy_output)>("gumbo_destroy_output"),
        library.function<decltype(::gumbo_normalized_tagname)>("gumbo_normalized_tagname"),
        library.function<decltype(::gumbo_tag_from_original_text)>("gumbo_tag_from_original_text"),
        library.function<const GumboOptions>("kGumboDefaultOptions"),
    };
    return api;
}

} // namespace velloc
