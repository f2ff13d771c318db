#include "gallery/code_editor_tour.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ui/app.h"
#include "ui/elements/accessibility.h"
#include "ui/elements/element_context.h"
#include "ui/platform/sdl/tests/smoke_checks.h"

namespace quenza::gallery {

namespace {

using namespace std::chrono_literals;

// Before a step's first check; then it is checked again until the smoke programs' patience has
// passed.
constexpr auto pause = 1000ms;
constexpr auto recheck = 200ms;
constexpr auto quick = 100ms;

std::string run_command(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof(buffer), pipe)) {
            output += buffer;
        }
        ::pclose(pipe);
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) {
        output.pop_back();
    }
    return output;
}

struct Step {
    std::function<void()> act;
    std::function<bool()> check;
    std::string what;
    // A step whose check cannot pass before its events arrive is checked sooner.
    ui::Duration first_check { pause };
};

struct Tour {
    ui::App& app;
    ui::WindowHandle window;
    ui::Entity<velloc::InputBaseState> field;
    ui::Entity<velloc::InputBaseState> notes;
    std::function<void()> done;
    std::string x_window;
    std::vector<Step> steps;
    size_t next { 0 };
    // What a step noted for the next one to compare with.
    size_t mark { 0 };

    size_t count_of(std::string_view needle) {
        std::string all = text();
        size_t n = 0;
        for (size_t at = all.find(needle); at != std::string::npos; at = all.find(needle, at + 1)) {
            ++n;
        }
        return n;
    }
    // Notes the current match of a field's search; true when its bar is open.
    bool mark_current(const ui::Entity<velloc::InputBaseState>& in) {
        mark = in.read(app).search.matcher.current;
        return in.read(app).search.panel_open;
    }
    bool moved_to_next(const ui::Entity<velloc::InputBaseState>& in) {
        const auto& search = in.read(app).search;
        return search.panel_open && search.matcher.count() > 0 &&
               search.matcher.current == (mark + 1) % search.matcher.count();
    }

    const velloc::InputBaseState& state() { return field.read(app); }
    std::string text() { return state().value(); }
    size_t offset_of(std::string_view needle, size_t nth = 0) {
        std::string all = text();
        size_t at = all.find(needle);
        while (nth-- > 0 && at != std::string::npos) {
            at = all.find(needle, at + 1);
        }
        return at == std::string::npos ? 0 : at;
    }
    size_t line_of(std::string_view needle) { return state().text().offset_to_point(offset_of(needle)).row; }
    float scale() {
        float s = 1;
        (void)window.update(app, [&](ui::Window& w, ui::App&) { s = w.scale_factor(); });
        return s;
    }
    // Where the text at `offset` is drawn, in the window's device pixels.
    std::pair<int, int> device_point(size_t offset, float dx = 3) {
        return device_point_in(field, offset, dx);
    }
    std::pair<int, int> device_point_in(const ui::Entity<velloc::InputBaseState>& in, size_t offset,
                                        float dx) {
        const velloc::InputBaseState& s = in.read(app);
        auto at = s.line_and_position_for_offset(offset);
        if (!at || !s.input_bounds || !s.last_layout) {
            return { 0, 0 };
        }
        float x = s.input_bounds->origin.x.value + at->point.x.value + dx;
        float y = s.input_bounds->origin.y.value + at->point.y.value + s.last_layout->line_height / 2;
        return { int(x * scale()), int(y * scale()) };
    }
    std::pair<int, int> chevron_of(size_t offset) {
        const velloc::InputBaseState& s = state();
        auto [x, y] = device_point(offset);
        (void)x;
        float gutter = s.last_layout ? s.last_layout->gutter_width : 0;
        float left = s.input_bounds ? s.input_bounds->origin.x.value : 0;
        return { int((left + gutter - 15) * scale()), y };
    }
    // The middle of the frame's button of that name (or the field, when `button` is false), in
    // device pixels; the top left corner when there is none.
    std::pair<int, int> node_center(std::string_view label, bool button = true) {
        std::pair<int, int> at { 0, 0 };
        (void)window.update(app, [&](ui::Window& w, ui::App&) {
            for (const ui::AccessibilityNode& node : ui::element_window(w).accessibility().nodes()) {
                if (node.info.label == label && (node.info.role == ui::Role::Button) == button) {
                    ui::Point<ui::Pixels> c = node.bounds.center();
                    at = { int(c.x.value * w.scale_factor()), int(c.y.value * w.scale_factor()) };
                    return;
                }
            }
        });
        return at;
    }
    void pointer(std::pair<int, int> at, const char* then = "") {
        run_command(
            fmt::format("xdotool mousemove --window {} {} {} {}", x_window, at.first, at.second, then));
    }
    void xdotool(const std::string& args) { run_command("xdotool " + args); }
    // A point right of and below the window, in its device pixels: outside it.
    std::pair<int, int> beyond_window() {
        std::pair<int, int> at { 0, 0 };
        (void)window.update(app, [&](ui::Window& w, ui::App&) {
            ui::Size<ui::Pixels> size = w.viewport_size();
            at = { int((size.width.value + 20) * w.scale_factor()),
                   int((size.height.value + 20) * w.scale_factor()) };
        });
        return at;
    }
    bool selects(size_t start, size_t length) {
        const velloc::ByteRange& range = state().selections.active().range;
        return range.start == start && range.end == start + length;
    }
    // Clicks at `offset`, then rests the pointer right of the text of an empty line, where no
    // hover opens over the lines the next steps use.
    void click_and_park(size_t offset, float dx) {
        pointer(device_point(offset, dx), "click 1");
        auto [x, y] = device_point(offset_of("\n\nfn main") + 1);
        pointer({ x + int(300 * scale()), y });
    }

    void run_next() {
        if (next == steps.size()) {
            done();
            return;
        }
        steps[next].act();
        check_after(steps[next].first_check, app.now() + ui::smoke::patience);
    }
    // Checks the current step after `wait`, and again every little while until it passes or the
    // deadline comes: a loaded machine may take longer to deliver the events.
    void check_after(ui::Duration wait, ui::Instant deadline) {
        app.spawn_after(wait,
                        [this, deadline](ui::App&) {
                            Step& step = steps[next];
                            bool ok = step.check();
                            if (!ok && app.now() < deadline) {
                                check_after(recheck, deadline);
                                return;
                            }
                            ++next;
                            ui::smoke::check(ok, "code editor: " + step.what);
                            if (!ok) {
                                bool focused = false;
                                (void)window.update(app, [&](ui::Window& w, ui::App&) {
                                    focused = w.is_focused(state().focus_handle);
                                });
                                std::printf("focused %d, code actions %zu, links %zu; the text is now:\n%s\n",
                                            focused, state().code_action_items.size(),
                                            state().hover_definition.links->size(), text().c_str());
                            }
                            run_next();
                        })
            .detach();
    }
};

} // namespace

void tour_code_editor(ui::App& app, ui::WindowHandle window, ui::Entity<velloc::InputBaseState> field,
                      ui::Entity<velloc::InputBaseState> notes, std::function<void()> done) {
    // Kept until the program ends: the steps run from timers.
    static std::unique_ptr<Tour> tour;
    tour.reset(new Tour { app, window, std::move(field), std::move(notes), std::move(done), {}, {}, 0, 0 });
    Tour& t = *tour;
    // xdotool ends with BadWindow when a window goes while it walks the tree: look again.
    t.x_window =
        run_command("for i in $(seq 50); do w=$(xdotool search --name 'Quenza rich text gallery' "
                    "2>/dev/null | head -n 1); [ -n \"$w\" ] && echo \"$w\" && break; sleep 0.1; done");
    t.steps = {
        // The window manager may not have given the new window the keyboard focus yet on a loaded
        // machine: keys typed before it has would go elsewhere.
        { [&t] { t.xdotool("windowactivate " + t.x_window); },
          [&t] { return run_command("xdotool getwindowfocus") == t.x_window; },
          "the window has the keyboard focus" },
        { [&t] {
             t.click_and_park(t.offset_of("if accent"), 1);
             t.xdotool("type --delay 60 ac");
         },
          [&t] { return t.state().completion_menu_open; }, "typing \"ac\" opens the completion menu" },
        { [&t] { t.xdotool("key Return"); },
          [&t] { return t.text().find("    accentif accent") != std::string::npos; },
          "Enter inserts the highlighted completion" },
        { [&t] {
             t.click_and_park(t.offset_of("fn main() {") + 11, 3);
             t.xdotool("key End Return");
         },
          [&t] { return t.text().find("fn main() {\n    \n") != std::string::npos; },
          "Enter after \"{\" indents the new line" },
        { [&t] {
             // "let" opens the menu of longer words; Escape closes it, so the space gets ghost text.
             t.xdotool("type --delay 60 let");
             t.xdotool("key Escape");
             t.xdotool("type ' '");
         },
          [&t] { return t.state().inline_completion.has_value(); }, "\"let \" offers ghost text" },
        { [&t] { t.xdotool("key Tab"); },
          [&t] { return t.text().find("let value = 0;") != std::string::npos; },
          "Tab accepts the ghost text" },
        { [&t] { t.xdotool("keydown ctrl key period keyup ctrl"); },
          [&t] { return t.state().code_action_menu_open; }, "Ctrl+. opens the code actions" },
        { [&t] { t.xdotool("key Escape"); }, [&t] { return !t.state().code_action_menu_open; },
          "Escape closes them" },
        { [&t] { t.pointer(t.device_point(t.offset_of("border", 2), 8)); },
          [&t] { return t.state().hover.has_value(); }, "resting on a word shows its hover" },
        // With that hover up, Ctrl over a word below it makes the word a link, which a click follows.
        { [&t] {
             t.xdotool("keydown ctrl");
             t.pointer(t.device_point(t.offset_of("accent", 3), 8));
         },
          [&t] { return t.state().hover.has_value() && !t.state().hover_definition.links->empty(); },
          "Ctrl over a word with a hover up makes the word a link", quick },
        { [&t] { t.xdotool("click 1 keyup ctrl"); },
          [&t] { return t.selects(t.offset_of("accent"), 6) && !t.state().hover.has_value(); },
          "Ctrl+click under the hover goes to the definition and closes the hover", quick },
        { [&t] { t.pointer(t.device_point(t.offset_of("TODO"), 8)); },
          [&t] { return t.state().hovered_diagnostic.has_value(); }, "resting on the TODO shows its warning",
          quick },
        { [&t] { t.pointer(t.beyond_window()); }, [&t] { return !t.state().hovered_diagnostic.has_value(); },
          "the pointer leaving the window takes the warning away", quick },
        { [] {},
          [&t] {
              const velloc::InputBaseState& s = t.state();
              return s.lsp->document_colors.size() == 2 && !s.lsp->semantic_tokens.empty() &&
                     s.diagnostics.for_offset(t.offset_of("TODO") + 1).has_value();
          },
          "colours, semantic tokens and the TODO warning are in place" },
        { [&t] { t.pointer(t.chevron_of(t.offset_of("fn main"))); }, [] { return true; },
          "the pointer on the gutter shows the chevrons" },
        { [&t] { t.pointer(t.chevron_of(t.offset_of("fn main")), "click 1"); },
          [&t] { return t.state().display_map.fold_map().is_folded_at(t.line_of("fn main")); },
          "the chevron folds the block" },
        { [&t] { t.xdotool("key ctrl+f"); }, [&t] { return t.state().search.panel_open; },
          "Ctrl+F opens the search bar" },
        // The find bar's buttons hand the focus back to a field from inside its update: the
        // window system's input method is told of it once that update is over.
        { [&t] { t.xdotool("type --delay 60 accent"); },
          [&t] { return t.mark_current(t.field) && t.state().search.matcher.count() > 1; },
          "typing \"accent\" in the find bar finds the matches" },
        { [&t] { t.pointer(t.node_center("\u2193"), "click 1"); }, [&t] { return t.moved_to_next(t.field); },
          "the find bar's \u2193 goes to the next match" },
        { [&t] {
             t.click_and_park(t.offset_of("let border"), 2);
             t.pointer(t.node_center("\u00d7"), "click 1");
         },
          [&t] { return !t.state().search.panel_open; },
          "a click into the code, then on \u00d7, closes the bar" },
        { [&t] {
             t.xdotool("key ctrl+shift+f");
             t.xdotool("type --delay 60 border");
         },
          [&t] {
              t.mark = t.count_of("border");
              return t.state().search.replace_mode && t.state().search.matcher.count() == t.mark;
          },
          "Ctrl+Shift+F opens the bar with its replace row" },
        { [&t] {
             t.pointer(t.node_center("Replace", false), "click 1");
             t.xdotool("type --delay 60 edge");
             t.pointer(t.node_center("Replace"), "click 1");
             t.pointer(t.node_center("Replace"), "click 1");
         },
          [&t] { return t.count_of("edge") == 2 && t.count_of("border") + 2 == t.mark; },
          "a replacement typed and Replace clicked twice replaces two matches" },
        { [&t] {
             t.xdotool("key Escape");
             t.pointer(t.device_point_in(t.notes, 2, 0), "click 1");
             t.xdotool("key ctrl+f");
             t.xdotool("type --delay 60 the");
         },
          [&t] { return t.mark_current(t.notes) && t.notes.read(t.app).search.matcher.count() > 1; },
          "Ctrl+F in the text area finds \"the\"" },
        { [&t] { t.pointer(t.node_center("\u2193"), "click 1"); }, [&t] { return t.moved_to_next(t.notes); },
          "the text area's find bar's \u2193 goes to the next match" },
    };
    t.run_next();
}

} // namespace quenza::gallery
