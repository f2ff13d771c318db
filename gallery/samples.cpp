#include "gallery/samples.h"

#include <fmt/format.h>

namespace quenza::gallery {

std::string markdown_sample() {
    return R"(# Rich text gallery

A paragraph with **bold**, *italic*, ~~struck~~, `inline code`, a [link](https://example.com/docs)
and inline math $e^{i\pi} + 1 = 0$. Double-click a word, triple-click a paragraph, Ctrl+A and Ctrl+C.

## Lists

1. First step
2. Second step with a nested list
   - nested one
   - nested two
- [x] Done task
- [ ] Open task

## Table

| Name | Count | Note |
| :--- | ----: | :--: |
| apples | 3 | fresh |
| pears | 12 | a longer note in a cell |

## Code

```cpp
int main() {
    return 0;
}
```

## Image

![A blue square](data:image/svg+xml;utf8,<svg xmlns="http://www.w3.org/2000/svg" width="48" height="24"><rect width="48" height="24" rx="4" fill="%232f6fde"/></svg>) beside the text.

> A quoted paragraph.
)";
}

std::string streamed_document(size_t bytes) {
    std::string out;
    for (int i = 1; out.size() < bytes; ++i) {
        out += fmt::format("### Section {}\n\nStreamed words arrive a few at a time and fade in, "
                           "with `code`, **bold** text and a [link](https://example.com/{}).\n\n"
                           "- point one of section {}\n- point two\n\n"
                           "| item | count |\n| --- | ---: |\n| rows of section {} | {} |\n| more | 2 |\n\n",
                           i, i, i, i, i * 3);
    }
    return out;
}

} // namespace quenza::gallery
