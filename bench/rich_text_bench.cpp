// Rich-text import against the parsers it is built on: 1 MB of Markdown through the importer
// against cmark-gfm parsing the same text to its own tree, 1 MB of HTML through the importer
// (two parses and a minify) against one gumbo parse, and 700 KB of nested inline tag pairs
// through the importer against cmark-gfm, in time and in peak memory (each measured in a child
// process of its own). Then adversarial shapes (unpaired inline HTML, runs of HTML blocks,
// math openers, nested footnote definitions, a long table of full rows) against cmark-gfm on
// the same text plus gumbo on the HTML in it, and the inline flow items of a paragraph of marks at two sizes.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <gumbo.h>

#include "bench/alternating.h"
#include "bench/goal_reporter.h"
#include "velloc/text/format/html.h"
#include "velloc/text/format/markdown.h"
#include "velloc/text/inline_flow.h"

namespace {

constexpr size_t document_bytes = 1 << 20;

std::string markdown_document() {
    const char* pieces[] = {
        "# Heading with *emphasis* and `code`\n\n",
        "A paragraph with **strong**, *emphasis*, ~~strike~~, [a link](https://example.com \"T\") and "
        "<https://auto.link> plus www.example.org, inline math $x^2$ and an image ![alt](i.png).\n"
        "A soft line break continues it, then a hard break  \nand the end.\n\n",
        "- item one\n- [x] done task\n- [ ] open task\n  1. nested\n  2. ordered\n\n",
        "3. starts at three\n4. next\n\n",
        "> A quote with *marks*\n> over two lines\n\n",
        "```rust\nfn main() {\n    println!(\"hi\");\n}\n```\n\n",
        "| Name | Value | Note |\n|:--|:-:|--:|\n| a | 1 | *x* |\n| b | 2 | `y` |\n\n",
        "Footnote[^n] and a reference [ref][r].\n\n[^n]: The note.\n\n[r]: https://ref.example\n\n",
        "$$\n\\int_0^1 x\\,dx\n$$\n\n",
        "<div>HTML <b>block</b></div>\n\n",
        "Entities &amp; &copy; and escapes \\* \\_ here.\n\n",
    };
    std::string out;
    size_t i = 0;
    while (out.size() < document_bytes) {
        out += pieces[i++ % std::size(pieces)];
    }
    return out;
}

std::string html_document() {
    const char* pieces[] = {
        "<h2>Heading <i>one</i></h2>\n",
        "<p>Paragraph with <b>bold</b>, <i>italic</i>, <a href=\"https://e.com\">link</a>, <code>code</code> "
        "and <mark>mark</mark> &amp; entities &lt;here&gt;.</p>\n",
        "<ul><li>one</li><li><b>two</b> more</li><li>three<ul><li>nested</li></ul></li></ul>\n",
        "<blockquote>quoted <em>text</em></blockquote>\n",
        "<table><thead><tr><th>A</th><th>B</th></tr></thead><tbody><tr><td>1</td><td>2</td></tr></tbody></"
        "table>\n",
        "<pre>  pre\n  text &lt;b&gt;</pre>\n",
        "<div>div <span>span</span><br>after break <img src=\"i.png\" alt=\"i\"></div>\n",
        "<!-- a comment --><script>var x = 1;</script><style>p { color: red }</style>\n",
    };
    std::string out;
    size_t i = 0;
    while (out.size() < document_bytes) {
        out += pieces[i++ % std::size(pieces)];
    }
    return out;
}

// 100,000 nested "<b>" pairs around one word: 700 KB.
const std::string& nested_tags_text() {
    static const std::string text = [] {
        constexpr size_t pairs = 100'000;
        std::string out;
        out.reserve(pairs * 7 + 1);
        for (size_t i = 0; i < pairs; ++i) {
            out += "<b>";
        }
        out += "x";
        for (size_t i = 0; i < pairs; ++i) {
            out += "</b>";
        }
        return out;
    }();
    return text;
}

const std::string& markdown_text() {
    static const std::string text = markdown_document();
    return text;
}

const std::string& html_text() {
    static const std::string text = html_document();
    return text;
}

void cmark_parse(const std::string& text) {
    cmark_gfm_core_extensions_ensure_registered();
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_SOURCEPOS | CMARK_OPT_FOOTNOTES | CMARK_OPT_UNSAFE);
    for (const char* name : { "table", "strikethrough", "autolink", "tasklist" }) {
        cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
    }
    cmark_parser_feed(parser, text.data(), text.size());
    cmark_node* document = cmark_parser_finish(parser);
    benchmark::DoNotOptimize(document);
    cmark_node_free(document);
    cmark_parser_free(parser);
}

void markdown_import(const std::string& text) {
    velloc::NodeContext context;
    auto document = velloc::markdown::parse(text, context);
    benchmark::DoNotOptimize(document);
}

void gumbo_parse(const std::string& text) {
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, text.data(), text.size());
    benchmark::DoNotOptimize(output);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
}

void html_import(const std::string& text) {
    auto document = velloc::html::parse(text);
    benchmark::DoNotOptimize(document);
}

void BM_CmarkParse(benchmark::State& state) {
    for (auto _ : state) {
        cmark_parse(markdown_text());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * markdown_text().size()));
}
BENCHMARK(BM_CmarkParse)->Unit(benchmark::kMillisecond);

void BM_MarkdownImport(benchmark::State& state) {
    for (auto _ : state) {
        markdown_import(markdown_text());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * markdown_text().size()));
}
BENCHMARK(BM_MarkdownImport)->Unit(benchmark::kMillisecond);

void BM_GumboParse(benchmark::State& state) {
    for (auto _ : state) {
        gumbo_parse(html_text());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * html_text().size()));
}
BENCHMARK(BM_GumboParse)->Unit(benchmark::kMillisecond);

void BM_HtmlImport(benchmark::State& state) {
    for (auto _ : state) {
        html_import(html_text());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * html_text().size()));
}
BENCHMARK(BM_HtmlImport)->Unit(benchmark::kMillisecond);

void BM_CmarkParseNestedTags(benchmark::State& state) {
    for (auto _ : state) {
        cmark_parse(nested_tags_text());
    }
}
BENCHMARK(BM_CmarkParseNestedTags)->Unit(benchmark::kMillisecond);

void BM_MarkdownImportNestedTags(benchmark::State& state) {
    for (auto _ : state) {
        markdown_import(nested_tags_text());
    }
}
BENCHMARK(BM_MarkdownImportNestedTags)->Unit(benchmark::kMillisecond);

long status_kib(const char* field) {
    std::FILE* file = std::fopen("/proc/self/status", "r");
    if (!file) {
        return -1;
    }
    char line[256];
    long value = -1;
    size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, file)) {
        if (std::strncmp(line, field, length) == 0) {
            value = std::atol(line + length);
        }
    }
    std::fclose(file);
    return value;
}

// How far the resident size of a child process grows while it runs `fn`, in KiB. The child
// gives back the heap it inherited and resets its high-water mark first, so that what this
// process freed earlier does not hide the growth.
template<typename Fn> long child_peak_kib(Fn&& fn) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        return -1;
    }
    pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        malloc_trim(0);
        if (std::FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", clear);
            std::fclose(clear);
        }
        long base = status_kib("VmRSS:");
        fn();
        long grown = status_kib("VmHWM:") - base;
        ssize_t written = write(pipe_ends[1], &grown, sizeof grown);
        _exit(written == sizeof grown ? 0 : 1);
    }
    close(pipe_ends[1]);
    long grown = -1;
    if (child < 0 || read(pipe_ends[0], &grown, sizeof grown) != sizeof grown) {
        grown = -1;
    }
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return grown;
}

template<typename Fn> double seconds(Fn&& fn) {
    auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Interleaved rounds, so that both sides of a ratio see the same machine load.
void report_goals() {
    std::vector<double> cmark;
    std::vector<double> markdown;
    std::vector<double> gumbo;
    std::vector<double> html;
    for (int round = 0; round < 9; ++round) {
        cmark.push_back(seconds([] { cmark_parse(markdown_text()); }));
        markdown.push_back(seconds([] { markdown_import(markdown_text()); }));
        gumbo.push_back(seconds([] { gumbo_parse(html_text()); }));
        html.push_back(seconds([] { html_import(html_text()); }));
    }
    std::printf(
        "cmark-gfm: %.1f ms, markdown import: %.1f ms, gumbo: %.1f ms, html import: %.1f ms (1 MB each)\n",
        bench::median(cmark) * 1e3, bench::median(markdown) * 1e3, bench::median(gumbo) * 1e3,
        bench::median(html) * 1e3);
    bench::print_goal("markdown import vs cmark-gfm parse", bench::median(markdown) / bench::median(cmark),
                      "x", "<=", 3);
    bench::print_goal("html import vs gumbo parse", bench::median(html) / bench::median(gumbo), "x", "<=", 4);

    std::vector<double> cmark_nested;
    std::vector<double> markdown_nested;
    std::vector<double> cmark_peak;
    std::vector<double> markdown_peak;
    const std::string& nested = nested_tags_text();
    for (int round = 0; round < 5; ++round) {
        cmark_nested.push_back(seconds([&] { cmark_parse(nested); }));
        markdown_nested.push_back(seconds([&] { markdown_import(nested); }));
        cmark_peak.push_back(double(child_peak_kib([&] { cmark_parse(nested); })));
        markdown_peak.push_back(double(child_peak_kib([&] { markdown_import(nested); })));
    }
    std::printf(
        "700 KB of nested tag pairs: cmark-gfm %.1f ms, %.1f MiB peak; markdown import %.1f ms, %.1f MiB "
        "peak\n",
        bench::median(cmark_nested) * 1e3, bench::median(cmark_peak) / 1024,
        bench::median(markdown_nested) * 1e3, bench::median(markdown_peak) / 1024);
    bench::print_goal("nested tag import vs cmark-gfm parse",
                      bench::median(markdown_nested) / bench::median(cmark_nested), "x", "<=", 5);
    std::optional<double> peak_ratio;
    if (bench::median(cmark_peak) > 0 && bench::median(markdown_peak) > 0) {
        peak_ratio = bench::median(markdown_peak) / bench::median(cmark_peak);
    }
    bench::print_goal("nested tag import peak memory vs cmark-gfm", peak_ratio, "x", "<=", 4);
}

std::string repeated(std::string_view piece, size_t bytes) {
    std::string out;
    out.reserve(bytes + piece.size());
    while (out.size() < bytes) {
        out += piece;
    }
    return out;
}

// The HTML blocks cmark-gfm finds in a text, joined: what the import must hand to an HTML parser
// at the least. Inline tags are left out: cmark-gfm has read them already, and a lone tag other
// than an image or a line break shows nothing, so it needs no HTML tree.
std::string html_blocks(const std::string& text) {
    cmark_gfm_core_extensions_ensure_registered();
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_SOURCEPOS | CMARK_OPT_FOOTNOTES | CMARK_OPT_UNSAFE);
    for (const char* name : { "table", "strikethrough", "autolink", "tasklist" }) {
        cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
    }
    cmark_parser_feed(parser, text.data(), text.size());
    cmark_node* document = cmark_parser_finish(parser);
    std::string pieces;
    cmark_iter* iter = cmark_iter_new(document);
    for (auto event = cmark_iter_next(iter); event != CMARK_EVENT_DONE; event = cmark_iter_next(iter)) {
        cmark_node* node = cmark_iter_get_node(iter);
        auto type = cmark_node_get_type(node);
        if (event == CMARK_EVENT_ENTER && type == CMARK_NODE_HTML_BLOCK) {
            pieces += cmark_node_get_literal(node);
        }
    }
    cmark_iter_free(iter);
    cmark_node_free(document);
    cmark_parser_free(parser);
    return pieces;
}

// Shapes whose import once took many times the parser's time or more; each is held to 5× the
// parsers it is built on, on the same text: cmark-gfm's parse plus one gumbo parse of the HTML
// blocks in it (a shape without HTML blocks: cmark-gfm alone).
void report_adversarial_goals() {
    struct Shape {
        const char* name;
        std::string text;
    };
    std::string table = "| a | b | c | d |\n|---|---|---|---|\n";
    for (size_t r = 0; r < 20'000; ++r) {
        table += "| " + std::to_string(r) + " | x | y | z |\n";
    }
    std::string footnotes;
    for (int i = 0; i < 4'000; ++i) {
        footnotes += "[^a]: ";
    }
    footnotes += "x";
    const Shape shapes[] = {
        { "unpaired inline html", repeated("<b>a <i>b <span>c ", 600'000) },
        { "runs of html blocks", repeated("<div>x <b>y</b></div>\n", 1'600'000) },
        { "math openers", repeated("$a $$b ", 300'000) },
        { "nested footnote definitions", footnotes },
        { "table 4 x 20000", table },
    };
    for (const auto& shape : shapes) {
        std::string html = html_blocks(shape.text);
        auto result = bench::time_alternately([&] { markdown_import(shape.text); },
                                              [&] {
                                                  cmark_parse(shape.text);
                                                  if (!html.empty()) {
                                                      gumbo_parse(html);
                                                  }
                                              },
                                              7, 1);
        const char* reference = html.empty() ? "cmark-gfm parse" : "cmark-gfm + gumbo parse";
        std::printf("%s (%zu KB, %zu KB of HTML blocks): import %.1f ms, %s %.1f ms\n", shape.name,
                    shape.text.size() / 1000, html.size() / 1000, result.first_median_ms, reference,
                    result.second_median_ms);
        std::string goal = std::string(shape.name) + " import vs " + reference;
        bench::print_goal(goal.c_str(), result.ratio(), "x", "<=", 5);
    }
}

// The flow items of one paragraph of alternating emphasis: their cost grows with the text.
void report_flow_goal() {
    auto paragraph = [](size_t bytes) {
        velloc::NodeContext context;
        auto document = velloc::markdown::parse(repeated("*a* b **c** d ", bytes), context);
        return *(*document->blocks)[0].get<velloc::Paragraph>();
    };
    velloc::Paragraph small = paragraph(6'400);
    velloc::Paragraph large = paragraph(64'000);
    velloc::NodeContext context;
    auto result = bench::time_alternately(
        [&] { benchmark::DoNotOptimize(velloc::inline_flow_items(large, {}, context)); },
        [&] { benchmark::DoNotOptimize(velloc::inline_flow_items(small, {}, context)); }, 9, 2);
    std::printf("flow items of a paragraph of marks: 64 KB %.2f ms, 6.4 KB %.2f ms\n", result.first_median_ms,
                result.second_median_ms);
    bench::print_goal("flow items 64 KB vs 6.4 KB of marks", result.ratio(), "x", "<=", 12);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    report_goals();
    report_adversarial_goals();
    report_flow_goal();
    return 0;
}
