#pragma once

// Writes a gumbo document tree back out as compact HTML: white space collapsed the way a
// browser lays it out (kept anywhere inside "pre", "textarea" and the like), comments and the
// document type dropped, optional tags left out, attribute values quoted only when they must
// be. Text and attribute values are escaped so that the output parses back to the same tree;
// so is preformatted text, whose escaped markup must stay text. Raw-text elements ("xmp",
// "iframe", …) are the exception: the parser decodes nothing there, so their text is written
// as it is.

#include <string>

struct GumboInternalNode;

namespace velloc::html5minify {

struct Options {
    bool collapse_whitespace { true };
    bool preserve_comments { false };
};

// Elements nested deeper than this are written as their escaped text only, so that neither
// the writer nor the second parse and the mapping recurse without bound.
constexpr size_t max_depth = 96;

std::string minify(const GumboInternalNode* document, const Options& options = {});

bool is_ascii_whitespace(char c);
// The lower-case local name of an element node.
std::string element_name(const GumboInternalNode* element);
bool is_self_closing(std::string_view name);
bool optional_end_tag(std::string_view name);
bool is_block_element_name(std::string_view name);

} // namespace velloc::html5minify
