// Keystroke-to-handler dispatch as the app will see it: the default bindings of the app, the
// widget layer and the text field (in their registration order), plus 500 more spread over
// keys, modifiers and contexts, with a 10-deep focus path from the window root to a text field
// inside the task editor. The measured key, escape, is bound in several contexts along that
// path: the field's own escape and four more on the way out decline, and the app's Cancel in
// "Quenza" takes it, as escape in a task editor's field does. Also an entity update that
// notifies an observer.

#include <array>
#include <cstdio>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>

#include "bench/goal_reporter.h"
#include <fmt/format.h>

#include "ui/app.h"
#include "ui/platform/headless_platform.h"

namespace {

using namespace ui;

// The actions of the default tables by name; each name is an action type of its own so that
// listeners filter by type as they do in the app.
constexpr std::array action_names {
    "ui::Cancel", "ui::Confirm", "ui::SelectUp", "ui::SelectDown", "ui::SelectLeft", "ui::SelectRight",
    "ui::SelectNextColumn", "ui::SelectPrevColumn", "number_input::Increment", "number_input::Decrement",
    "root::Tab", "root::TabPrev", "input::Copy", "input::SelectAll",
    // The text field.
    "input::Backspace", "input::Delete", "input::DeleteToBeginningOfLine", "input::DeleteToEndOfLine",
    "input::DeleteToPreviousWordStart", "input::DeleteToNextWordEnd", "input::Enter", "input::IndentInline",
    "input::OutdentInline", "input::Indent", "input::Outdent", "input::Escape", "input::MoveLeft",
    "input::MoveRight", "input::MoveUp", "input::MoveDown", "input::MovePageUp", "input::MovePageDown",
    "input::MoveHome", "input::MoveEnd", "input::MoveToStart", "input::MoveToEnd",
    "input::MoveToPreviousWord", "input::MoveToNextWord", "input::AddCursorAbove", "input::AddCursorBelow",
    "input::SelectToStart", "input::SelectToEnd", "input::SelectToStartOfLine", "input::SelectToEndOfLine",
    "input::SelectToPreviousWordStart", "input::SelectToNextWordEnd", "input::Cut", "input::Paste",
    "input::Undo", "input::Redo", "input::ShowCharacterPalette", "input::Search", "input::Replace",
    "input::ToggleCodeActions",
    // The app.
    "quenza::NewTask", "quenza::Complete", "quenza::Save", "quenza::Cancel", "quenza::EditTask",
    "quenza::OpenTaskLink", "quenza::ToggleStarted", "quenza::ToggleFlagged", "quenza::PingNow",
    "quenza::MoveNow", "quenza::MoveNext", "quenza::DeleteTask", "quenza::ExtendNext",
    "quenza::ExtendPrevious", "quenza::UnionNext", "quenza::UnionPrevious", "quenza::MoveUp",
    "quenza::PreviousTab", "quenza::NextTab", "quenza::PreviousScope", "quenza::NextScope",
    "quenza::MoveDown", "quenza::Next", "quenza::Previous", "quenza::First", "quenza::Last", "quenza::Quit",
    "quenza::Close", "quenza::Hide", "settings::OpenSettings",
    // The extra bindings'.
    "bench::Extra", "bench::Declined"
};

// Linear search that reports an unknown name by returning action_names.size(), one past the last
// valid index, so callers must check before indexing. Fixture::build also uses the results as loop
// bounds, which makes the order of action_names matter: the field's own actions and the app's must
// each stay in one unbroken run.
constexpr size_t action_index(std::string_view name) {
    for (size_t i = 0; i < action_names.size(); ++i) {
        if (action_names[i] == name) {
            return i;
        }
    }
    return action_names.size();
}

// The index is the only thing that tells these types apart, and the name is read from the table at
// compile time, so an N past the end of action_names does not compile.
template<size_t N> struct Named : ActionBase<Named<N>> {
    static constexpr std::string_view action_name = action_names[N];
};

// Turns a runtime index into a compile-time type. The pack expands to one captureless lambda per
// index, and the unary plus converts each to a plain function pointer, so lambdas of different
// types fit in one array.
template<size_t... N> auto make_action_table(std::index_sequence<N...>) {
    return std::array<BoxedAction (*)(), sizeof...(N)> { +[]() -> BoxedAction {
        return std::make_unique<Named<N>>();
    }... };
}
// Parallel to action_names: entry i makes the action whose name is action_names[i].
const auto action_makers = make_action_table(std::make_index_sequence<action_names.size()>());

// A misspelt name in a binding table ends the run here, during setup, instead of leaving a key
// that silently does nothing. The check has to come before the lookup, since the index for an
// unknown name lies outside action_makers.
BoxedAction make_action(std::string_view name) {
    size_t index = action_index(name);
    if (index == action_names.size()) {
        base::fatal(fmt::format("no bench action \"{}\"", name));
    }
    return action_makers[index]();
}

struct Row {
    const char* keystroke;
    const char* action;
    // A predicate over key contexts, such as "TaskList && !Input". An empty string marks a binding
    // without a context, and the Fixture constructor turns it into nullopt.
    const char* context;
};

// Registration order of the app: the widget layer's batches, the text field's, the rich-text
// view's and the root's, then the app's own and the settings window's.
constexpr Row default_bindings[] = {
    { "escape", "ui::Cancel", "Dialog" },
    { "enter", "ui::Confirm", "Dialog" },
    { "escape", "ui::Cancel", "Popover" },
    { "enter", "ui::Confirm", "Popover" },
    { "space", "ui::Confirm", "Popover" },
    { "escape", "ui::Cancel", "Sheet" },
    { "up", "ui::SelectUp", "Combobox" },
    { "down", "ui::SelectDown", "Combobox" },
    { "enter", "ui::Confirm", "Combobox" },
    { "secondary-enter", "ui::Confirm", "Combobox" },
    { "escape", "ui::Cancel", "Combobox" },
    { "enter", "ui::Confirm", "ColorPicker" },
    { "escape", "ui::Cancel", "ColorPicker" },
    { "up", "ui::SelectUp", "Select" },
    { "down", "ui::SelectDown", "Select" },
    { "enter", "ui::Confirm", "Select" },
    { "secondary-enter", "ui::Confirm", "Select" },
    { "escape", "ui::Cancel", "Select" },
    { "up", "number_input::Increment", "NumberInput" },
    { "down", "number_input::Decrement", "NumberInput" },
    { "up", "number_input::Increment", "TimeField" },
    { "down", "number_input::Decrement", "TimeField" },
    { "left", "ui::SelectLeft", "TimeField" },
    { "right", "ui::SelectRight", "TimeField" },
    { "tab", "ui::SelectNextColumn", "TimeField" },
    { "shift-tab", "ui::SelectPrevColumn", "TimeField" },
    { "backspace", "input::Delete", "TimeField" },
    { "delete", "input::Delete", "TimeField" },
    // The text field.
    { "backspace", "input::Backspace", "Input" },
    { "shift-backspace", "input::Backspace", "Input" },
    { "ctrl-backspace", "input::Backspace", "Input" },
    { "delete", "input::Delete", "Input" },
    { "shift-delete", "input::Delete", "Input" },
    { "cmd-backspace", "input::DeleteToBeginningOfLine", "Input" },
    { "cmd-delete", "input::DeleteToEndOfLine", "Input" },
    { "alt-backspace", "input::DeleteToPreviousWordStart", "Input" },
    { "alt-delete", "input::DeleteToNextWordEnd", "Input" },
    { "enter", "input::Enter", "Input" },
    { "shift-enter", "input::Enter", "Input" },
    { "secondary-enter", "input::Enter", "Input" },
    { "tab", "input::IndentInline", "Input" },
    { "shift-tab", "input::OutdentInline", "Input" },
    { "cmd-]", "input::Indent", "Input" },
    { "cmd-[", "input::Outdent", "Input" },
    { "escape", "input::Escape", "Input" },
    { "left", "input::MoveLeft", "Input" },
    { "right", "input::MoveRight", "Input" },
    { "up", "input::MoveUp", "Input" },
    { "down", "input::MoveDown", "Input" },
    { "pageup", "input::MovePageUp", "Input" },
    { "pagedown", "input::MovePageDown", "Input" },
    { "home", "input::MoveHome", "Input" },
    { "ctrl-a", "input::MoveHome", "Input" },
    { "cmd-left", "input::MoveHome", "Input" },
    { "end", "input::MoveEnd", "Input" },
    { "ctrl-e", "input::MoveEnd", "Input" },
    { "cmd-right", "input::MoveEnd", "Input" },
    { "cmd-up", "input::MoveToStart", "Input" },
    { "cmd-down", "input::MoveToEnd", "Input" },
    { "alt-left", "input::MoveToPreviousWord", "Input" },
    { "alt-right", "input::MoveToNextWord", "Input" },
    { "cmd-alt-up", "input::AddCursorAbove", "Input" },
    { "cmd-alt-down", "input::AddCursorBelow", "Input" },
    { "cmd-a", "input::SelectAll", "Input" },
    { "cmd-shift-up", "input::SelectToStart", "Input" },
    { "cmd-shift-down", "input::SelectToEnd", "Input" },
    { "shift-home", "input::SelectToStartOfLine", "Input" },
    { "ctrl-shift-a", "input::SelectToStartOfLine", "Input" },
    { "shift-cmd-left", "input::SelectToStartOfLine", "Input" },
    { "shift-end", "input::SelectToEndOfLine", "Input" },
    { "ctrl-shift-e", "input::SelectToEndOfLine", "Input" },
    { "shift-cmd-right", "input::SelectToEndOfLine", "Input" },
    { "alt-shift-left", "input::SelectToPreviousWordStart", "Input" },
    { "alt-shift-right", "input::SelectToNextWordEnd", "Input" },
    { "cmd-c", "input::Copy", "Input" },
    { "cmd-x", "input::Cut", "Input" },
    { "cmd-v", "input::Paste", "Input" },
    { "cmd-z", "input::Undo", "Input" },
    { "cmd-shift-z", "input::Redo", "Input" },
    { "ctrl-cmd-space", "input::ShowCharacterPalette", "Input" },
    { "cmd-f", "input::Search", "Input" },
    { "cmd-shift-f", "input::Replace", "Input" },
    { "cmd-.", "input::ToggleCodeActions", "Input" },
    { "up", "ui::SelectUp", "Tree" },
    { "down", "ui::SelectDown", "Tree" },
    { "left", "ui::SelectLeft", "Tree" },
    { "right", "ui::SelectRight", "Tree" },
    { "cmd-c", "input::Copy", "TextView" },
    { "cmd-a", "input::SelectAll", "TextView" },
    { "tab", "root::Tab", "Root" },
    { "shift-tab", "root::TabPrev", "Root" },
    { "cmd-c", "input::Copy", "Root" },
    // The app.
    { "cmd-n", "quenza::NewTask", "Quenza" },
    { "cmd-k", "quenza::Complete", "Quenza" },
    { "cmd-enter", "quenza::Save", "Input" },
    { "escape", "quenza::Cancel", "Quenza" },
    { "enter", "quenza::EditTask", "TaskList && !Input" },
    { "cmd-enter", "quenza::OpenTaskLink", "TaskList && !Input" },
    { "space", "quenza::NewTask", "TaskList && !Input" },
    { "s", "quenza::ToggleStarted", "TaskList && !Input" },
    { "f", "quenza::ToggleFlagged", "TaskList && !Input" },
    { "p", "quenza::PingNow", "TaskList && !Input" },
    { "o", "quenza::MoveNow", "TaskList && !Input" },
    { "e", "quenza::MoveNext", "TaskList && !Input" },
    { "backspace", "quenza::DeleteTask", "TaskList && !Input" },
    { "cmd-backspace", "quenza::DeleteTask", "TaskList && !Input" },
    { "delete", "quenza::DeleteTask", "TaskList && !Input" },
    { "cmd-z", "input::Undo", "TaskList && !Input" },
    { "cmd-shift-z", "input::Redo", "TaskList && !Input" },
    { "cmd-a", "input::SelectAll", "Quenza" },
    { "shift-down", "quenza::ExtendNext", "TaskList && !Input" },
    { "shift-up", "quenza::ExtendPrevious", "TaskList && !Input" },
    { "cmd-shift-down", "quenza::UnionNext", "TaskList && !Input" },
    { "cmd-shift-up", "quenza::UnionPrevious", "TaskList && !Input" },
    { "cmd-up", "quenza::MoveUp", "TaskList && !Input" },
    { "cmd-pageup", "quenza::PreviousTab", "Quenza" },
    { "cmd-pagedown", "quenza::NextTab", "Quenza" },
    { "cmd-shift-pageup", "quenza::PreviousScope", "Quenza" },
    { "cmd-shift-pagedown", "quenza::NextScope", "Quenza" },
    { "cmd-down", "quenza::MoveDown", "TaskList && !Input" },
    { "down", "quenza::Next", "TaskList && !Input" },
    { "up", "quenza::Previous", "TaskList && !Input" },
    { "alt-up", "quenza::First", "TaskList && !Input" },
    { "alt-down", "quenza::Last", "TaskList && !Input" },
    { "tab", "quenza::Next", "Quenza" },
    { "shift-tab", "quenza::Previous", "Quenza" },
    { "cmd-q", "quenza::Quit", "" },
    { "cmd-w", "quenza::Close", "Quenza" },
    { "cmd-h", "quenza::Hide", "" },
    { "cmd-,", "settings::OpenSettings", "" },
    { "cmd-w", "quenza::Close", "Settings" },
    { "escape", "quenza::Close", "Settings && !Input" },
};

// Root to the focused field: the window root, the app's view, its task list, one row's editor
// and the notes field inside it.
constexpr std::array<const char*, 10> focus_path {
    "Root",    "Quenza",     "Workspace", "TaskList", "TaskGroup",
    "TaskRow", "TaskEditor", "Notes",     "Field",    "Input",
};
// The total that extra_bindings() returns, with the four declining escapes included, so its
// generating loop adds 496.
constexpr size_t extra_binding_count = 500;

// 500 more bindings over keys, modifiers and contexts on and off the path, compound predicates
// among them; escape among them is bound in four contexts on the path, each declining.
std::vector<KeyBinding> extra_bindings() {
    std::vector<KeyBinding> bindings;
    const char* modifiers[] = { "", "cmd-", "shift-", "alt-", "shift-cmd-", "ctrl-", "alt-cmd-" };
    const char* keys[] = { "a",    "b", "c", "d", "g", "h", "i",  "j",  "l",     "m",   "enter", "up",
                           "down", "1", "2", "3", "/", ";", "f2", "f5", "space", "tab", "escape" };
    const char* others[] = { "Sidebar", "Dialog", "Popover", "Menu", "Settings", "Toolbar" };
    const char* declining[] = { "Field", "TaskEditor", "TaskRow", "Workspace" };
    // These go in first and count towards the total. Their action is one that each node's listener
    // passes on, so they add steps to the measured escape without ending it.
    for (const char* context : declining) {
        bindings.emplace_back("escape", make_action("bench::Declined"), context);
    }
    // The modifier changes at each step and the key at every seventh, so the 7 * 23 = 161
    // keystrokes come round again with other contexts. For example, i = 0 binds "a" in "Root &&
    // !Sidebar", and i = 161 binds "a" again in "(Toolbar || Quenza) && !Input". The literals 7,
    // 23 and 6 are the lengths of modifiers, keys and others and must change with them.
    for (size_t i = 0; bindings.size() < extra_binding_count; ++i) {
        std::string keystroke = fmt::format("{}{}", modifiers[i % 7], keys[(i / 7) % 23]);
        std::string key = keys[(i / 7) % 23];
        std::string on_path = focus_path[i % focus_path.size()];
        std::string off_path = others[i % 6];
        std::string context;
        // Four predicate shapes in rotation: a negation, a group with an alternative, a plain name
        // off the path, and a nesting of two names from the path.
        switch (i % 4) {
        case 0:
            context = fmt::format("{} && !{}", on_path, off_path);
            break;
        case 1:
            context = fmt::format("({} || {}) && !Input", off_path, on_path);
            break;
        case 2:
            context = off_path;
            break;
        default:
            // The left name stands three places after on_path in focus_path and wraps at the end:
            // i = 3 gives "TaskEditor > TaskList", and i = 7 gives "Root > Notes".
            context = fmt::format("{} > {}", focus_path[(i + 3) % focus_path.size()], on_path);
        }
        // Plain escape stays as the four above and the default tables have it.
        if (keystroke == "escape") {
            // This happens at i = 154, 315 and 476, which get Settings, Menu and Popover. Without
            // it, i = 476 would bind escape to bench::Extra in "TaskEditor && !Popover", which
            // holds on the focus path. The listener for Extra does not propagate, so it would take
            // the key before the app's Cancel saw it.
            context = off_path;
        }
        bindings.emplace_back(keystroke, make_action("bench::Extra"), context);
    }
    return bindings;
}

// An app with the full keymap and one window whose frame builder rebuilds the focus path. Member
// order matters: app is constructed from platform, and focus from app. The callbacks capture this,
// so a fixture has to stay at one address while its window lives.
struct Fixture {
    HeadlessPlatform platform;
    App app { platform };
    WindowHandle handle;
    FocusHandle focus { app.new_focus_handle() };
    int handled { 0 };

    Fixture() {
        std::vector<KeyBinding> defaults;
        for (const Row& row : default_bindings) {
            // An empty context becomes nullopt, which makes the binding unconditional, as for
            // cmd-q, cmd-h and the settings shortcut.
            defaults.emplace_back(row.keystroke, make_action(row.action),
                                  *row.context ? std::optional<std::string_view>(row.context) : std::nullopt);
        }
        // The defaults go in before the extras, and each batch keeps the order of its table, so
        // the keymap holds the bindings in registration order.
        app.bind_keys(std::move(defaults));
        app.bind_keys(extra_bindings());
        handle = *app.open_window({}, [this](Window& window, App&) {
            window.set_frame_builder([this](Window& w, App&) { build(w); });
        });
        // The window has to exist before it can take focus. The run that follows draws a frame
        // through build(), which ties this handle to the Input node; until then no node carries it
        // and a key would have no path to follow.
        focus.focus(*app.window(handle));
        platform.run_until_parked();
    }

    // Each element handles the actions its code handles; the field lets escape go on, as a
    // single-line field does, and so do the other elements that bind escape.
    void build(Window& w) {
        DispatchTree& tree = w.next_frame().dispatch_tree;
        // A listener that returns without calling app_propagate takes the action. This one passes
        // it on, so the search for a handler continues.
        auto decline = [](const Action&, DispatchPhase, Window&, App& app) { app_propagate(app); };
        for (const char* context : focus_path) {
            // Nothing is popped inside this loop, so each context becomes a child of the one
            // before it and the tree is ten levels deep. The context, focus handle and listeners
            // set below apply to the node just pushed.
            tree.push_node();
            tree.set_key_context(*KeyContext::parse(context));
            std::string_view name = context;
            if (name == "Root") {
                for (const char* action : { "root::Tab", "root::TabPrev", "input::Copy" }) {
                    tree.on_action(make_action(action)->type(), decline);
                }
            } else if (name == "Quenza") {
                // Covers the names from quenza::NewTask up to but not including bench::Extra, so
                // settings::OpenSettings is among them. The action made here serves only to supply
                // its type.
                for (size_t i = action_index("quenza::NewTask"); i < action_index("bench::Extra"); ++i) {
                    tree.on_action(action_makers[i]()->type(), [this](const Action& action,
                                                                      DispatchPhase phase, Window&, App&) {
                        // Listeners are called with a phase, and counting the bubble phase alone
                        // gives one count per keystroke, which the check in BM_KeystrokeDispatch
                        // relies on. The other actions in the range are taken too, but not
                        // counted.
                        if (phase == DispatchPhase::Bubble && action.name() == "quenza::Cancel") {
                            ++handled;
                        }
                    });
                }
            } else if (name == "Input") {
                tree.set_focus_handle(focus);
                // Starts at input::Backspace, so input::Copy and input::SelectAll, which stand
                // earlier in the table among the shared names, get no listener on this node.
                // input::Escape is inside the range and is therefore declined.
                for (size_t i = action_index("input::Backspace"); i < action_index("quenza::NewTask"); ++i) {
                    tree.on_action(action_makers[i]()->type(), decline);
                }
            }
            // Every node gets both listeners, whatever its context, so a bench action finds one
            // wherever on the path its binding matched.
            tree.on_action(make_action("bench::Declined")->type(), decline);
            tree.on_action(make_action("bench::Extra")->type(),
                           [](const Action&, DispatchPhase, Window&, App&) {});
        }
        // One pop for each push above, which leaves the tree balanced when the frame is finished.
        for (size_t i = 0; i < focus_path.size(); ++i) {
            tree.pop_node();
        }
    }
};

// Setup stays outside the timed loop: the fixture is built and the keystroke parsed once. Each
// escape is declined for Input, Field, TaskEditor, TaskRow and Workspace before Quenza takes it.
// The handler only counts and asks for no redraw, so the tree from the first frame serves all
// iterations.
void BM_KeystrokeDispatch(benchmark::State& state) {
    Fixture f;
    Window& window = *f.app.window(f.handle);
    PlatformInput input = KeyDownEvent { *Keystroke::parse("escape") };
    for (auto _ : state) {
        auto result = window.dispatch_event(input);
        benchmark::DoNotOptimize(result);
    }
    // The fixture is new for each call, so handled starts at 0 and must equal the iterations of
    // this run. A lower count means that another listener took escape, a higher one that a
    // keystroke was counted twice; either way the time would describe some other path.
    if (f.handled != static_cast<int>(state.iterations())) {
        state.SkipWithError("the keystroke did not reach its handler");
    }
    // The default rows plus the 500 extras, reported so that a time can be read against the size
    // of the keymap it was taken with.
    state.counters["bindings"] = static_cast<double>(f.app.keymap().bindings().size());
}
// main() looks the result up by this function's name, so a rename has to be made there as well.
BENCHMARK(BM_KeystrokeDispatch);

struct Model {
    int value { 0 };
};

// Measures an update that changes a value and notifies one observer. The platform's queue is not
// run inside the loop, so the time covers just what update() does before it returns.
void BM_EntityUpdateNotify(benchmark::State& state) {
    HeadlessPlatform platform;
    App app(platform);
    auto model = app.new_entity<Model>([] { return Model {}; });
    int observed = 0;
    // Held in a local that outlives the loop, so the subscription exists for every timed update.
    Subscription observer = app.observe(model, [&](const Entity<Model>&, App&) { ++observed; });
    for (auto _ : state) {
        model.update(app, [](Model& m, Context<Model>& cx) {
            ++m.value;
            cx.notify();
        });
    }
    // Makes the count a used value, so the compiler cannot drop the observer's increments as dead
    // work.
    benchmark::DoNotOptimize(observed);
}
BENCHMARK(BM_EntityUpdateNotify);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Can be read only after the benchmarks have run. The reporter's time is in nanoseconds and
    // the goal in microseconds, so 4,200 ns becomes 4.2. If there is no time to report, transform
    // leaves the result empty and skips the division.
    auto dispatch_us =
        reporter.cpu_time("BM_KeystrokeDispatch").transform([](double ns) { return ns / 1000; });
    bench::print_goal("keystroke_dispatch", dispatch_us, " us", "<", 5);
    // The exit code is 0 whether or not the goal was met, so the result has to be read from the
    // printed line.
    return 0;
}
