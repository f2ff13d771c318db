// Key dispatch through nested key contexts: Root > Quenza > TaskList > Input, with the field's
// own bindings registered before the app's, as the app does at start-up.

#include <gtest/gtest.h>

#include "ui/tests/recording_input_handler.h"
#include "ui/tests/test_app.h"

namespace ui {
namespace {

// Defines an action type named after the argument, with its registered name built by joining
// literals: Save becomes "dispatch_test::Save". The macro leaves out the final semicolon, so each
// use supplies it.
#define TEST_ACTION(Name)                                                                                    \
    struct Name : ActionBase<Name> {                                                                         \
        static constexpr std::string_view action_name = "dispatch_test::" #Name;                             \
    }

TEST_ACTION(FieldEnter);
TEST_ACTION(FieldEscape);
// Bound to backspace below but given no handler in the tree or the app, so it serves as the action
// that nobody takes.
TEST_ACTION(FieldBackspace);
TEST_ACTION(FieldInsertX);
TEST_ACTION(Save);
TEST_ACTION(OpenTaskLink);
TEST_ACTION(NewTask);
TEST_ACTION(Star);
TEST_ACTION(Cancel);
TEST_ACTION(Quit);
TEST_ACTION(Next);

using test::RecordingInputHandler;

// Opens one window whose dispatch tree is four nested contexts. Action handlers write to log,
// key-up listeners to key_ups and inserted text goes to typed; a test picks the focus, sends keys
// and compares what was recorded.
class KeyDispatchTest : public ::testing::Test {
protected:
    KeyDispatchTest() {
        App& app = t.app;
        // The field's bindings come first; the app's, registered later, win at equal depth.
        app.bind_keys({
            KeyBinding("secondary-enter", std::make_unique<FieldEnter>(), "Input"),
            KeyBinding("escape", std::make_unique<FieldEscape>(), "Input"),
            KeyBinding("backspace", std::make_unique<FieldBackspace>(), "Input"),
            KeyBinding("x", std::make_unique<FieldInsertX>(), "Input"),
        });
        // cmd-enter and secondary-enter are the same keystroke, so Save and FieldEnter compete at
        // the same Input depth and the later batch decides for Save. OpenTaskLink shares the
        // keystroke too, but its predicate rules it out as soon as Input is on the path.
        app.bind_keys({
            KeyBinding("cmd-enter", std::make_unique<Save>(), "Input"),
            KeyBinding("cmd-enter", std::make_unique<OpenTaskLink>(), "TaskList && !Input"),
            KeyBinding("enter", std::make_unique<NewTask>(), "TaskList && !Input"),
            KeyBinding("s", std::make_unique<Star>(), "TaskList && !Input"),
            KeyBinding("escape", std::make_unique<Cancel>(), "Quenza"),
            KeyBinding("tab", std::make_unique<Next>(), "Quenza"),
            KeyBinding("cmd-q", std::make_unique<Quit>()),
        });
        // Reached when no node of the tree takes the action. The Quit binding has no predicate, so
        // cmd-q applies wherever the focus is.
        app.on_action<Quit>([this](const Quit&, App&) { log.push_back("app quit"); });

        // Given as a frame builder and not run once, because the nodes and listeners belong to the
        // frame being built and have to be added to it.
        handle = t.open_window([this](Window& window, App&) {
            window.set_frame_builder([this](Window& w, App& a) { build(w, a); });
        });
    }

    void build(Window& window, App&) {
        DispatchTree& tree = window.next_frame().dispatch_tree;
        // Pushes a node and leaves it open, so each call nests inside the one before. Whatever is
        // registered next on the tree belongs to the newest node, and the pops at the end of build
        // must match the calls.
        auto node = [&](const char* context) {
            tree.push_node();
            tree.set_key_context(*KeyContext::parse(context));
        };
        node("Root");
        // Capture handlers run from the root inward before any bubbling one, so this entry comes
        // ahead of "cancel" although Root is farther out than Quenza.
        tree.capture_action<Cancel>(
            [this](const Cancel&, Window&, App&) { log.push_back("root captures cancel"); });
        tree.capture_key_up(
            [this](const KeyUpEvent& e, Window&, App&) { key_ups.push_back("root " + e.keystroke.key); });

        node("Quenza");
        // These handlers sit on Quenza, which is on the path from both the list and the field.
        // Which of them a key reaches is therefore settled by the binding predicates alone.
        tree.on_action<Cancel>([this](const Cancel&, Window&, App&) { log.push_back("cancel"); });
        tree.on_action<Save>([this](const Save&, Window&, App&) { log.push_back("save"); });
        tree.on_action<OpenTaskLink>(
            [this](const OpenTaskLink&, Window&, App&) { log.push_back("open link"); });
        tree.on_action<NewTask>([this](const NewTask&, Window&, App&) { log.push_back("new task"); });
        tree.on_action<Star>([this](const Star&, Window&, App&) { log.push_back("star"); });
        tree.on_action<Next>([this](const Next&, Window&, App&) { log.push_back("next"); });

        node("TaskList");
        tree.set_focus_handle(list_focus);

        node("Input");
        tree.set_focus_handle(input_focus);
        // A single-line field lets escape and an unused enter continue outward.
        tree.on_action<FieldEscape>([this](const FieldEscape&, Window&, App& app) {
            log.push_back("field escape");
            // A handler consumes its action unless it says otherwise. This call lets the key go on
            // to the next matching binding, so escape in the field runs FieldEscape and then
            // Cancel.
            app.propagate();
        });
        // Consumes the action. From the keyboard Save wins cmd-enter first, so this entry appears
        // only when a test dispatches FieldEnter directly.
        tree.on_action<FieldEnter>(
            [this](const FieldEnter&, Window&, App&) { log.push_back("field enter"); });
        tree.on_action<FieldInsertX>([this](const FieldInsertX&, Window&, App& app) {
            log.push_back("field declines x");
            // No other binding matches x, so once it is declined here the key is treated as text
            // and typed.
            app.propagate();
        });
        tree.on_key_up([this](const KeyUpEvent& e, DispatchPhase phase, Window&, App&) {
            // The listener is told the phase, and the check keeps it to one entry per key, made on
            // the way out after the root's capture listener.
            if (phase == DispatchPhase::Bubble) {
                key_ups.push_back("field " + e.keystroke.key);
            }
        });
        // Ties the text to the field's handle: the same letter is typed with the focus here and is
        // left to the bindings with the focus on the list.
        window.handle_input(input_focus, std::make_unique<RecordingInputHandler>(typed));
        // One pop for each of the four nodes, Input first and Root last.
        tree.pop_node();
        tree.pop_node();
        tree.pop_node();
        tree.pop_node();
    }

    void focus(const FocusHandle& focus) {
        (void)handle.update(t.app, [&](Window& window, App&) { window.focus(focus); });
        // Lets the pending work, and with it the frame for the new focus, finish before a test
        // sends keys.
        t.platform.run_until_parked();
    }

    // Declared before the focus handles, whose initialisers use its app. The constructor body
    // opens the window only after every member here exists.
    test::TestApp t;
    WindowHandle handle;
    FocusHandle list_focus { t.app.new_focus_handle() };
    FocusHandle input_focus { t.app.new_focus_handle() };
    std::vector<std::string> log;
    // Kept apart from log because simulated keystrokes also release their keys, and those entries
    // would otherwise mix with the actions.
    std::vector<std::string> key_ups;
    std::string typed;
};

TEST_F(KeyDispatchTest, BindingsResolveByContextDepthOrderAndPropagation) {
    enum class Focus { List, Input };
    struct Case {
        const char* name;
        Focus focus;
        const char* keystrokes;
        std::vector<std::string> log;
        std::string typed;
    };
    // Empty results have different causes. Enter in the field matches neither NewTask, which
    // excludes Input, nor FieldEnter, which needs a modifier. In "tab backspace delete", tab runs
    // Next, backspace finds an action without a handler and delete has no binding, yet none of the
    // three may put a character into typed.
    const Case cases[] = {
        { "a deeper context wins, later batch first", Focus::Input, "cmd-enter", { "save" }, "" },
        { "TaskList && !Input holds in the list", Focus::List, "cmd-enter", { "open link" }, "" },
        { "TaskList && !Input fails inside the field", Focus::Input, "enter", {}, "" },
        { "enter in the list makes a task", Focus::List, "enter", { "new task" }, "" },
        { "a printable key in the field is text", Focus::Input, "s", {}, "s" },
        { "the same key in the list runs its binding", Focus::List, "s", { "star" }, "" },
        { "escape propagates from the field to Quenza, capture first",
          Focus::Input,
          "escape",
          { "field escape", "root captures cancel", "cancel" },
          "" },
        { "escape in the list skips the field binding",
          Focus::List,
          "escape",
          { "root captures cancel", "cancel" },
          "" },
        { "a declined printable binding still types", Focus::Input, "x", { "field declines x" }, "x" },
        { "shift gives capitals", Focus::Input, "shift-a b", {}, "Ab" },
        { "command keys never type", Focus::Input, "cmd-a ctrl-b", {}, "" },
        { "control keys never type", Focus::Input, "tab backspace delete", { "next" }, "" },
        { "unhandled actions reach app handlers", Focus::Input, "cmd-q", { "app quit" }, "" },
    };
    for (const Case& c : cases) {
        // All cases share one window and its records, so both are emptied before each.
        log.clear();
        typed.clear();
        focus(c.focus == Focus::List ? list_focus : input_focus);
        t.headless_window().simulate_keystrokes(c.keystrokes);
        EXPECT_EQ(log, c.log) << c.name;
        EXPECT_EQ(typed, c.typed) << c.name;
    }
}

TEST_F(KeyDispatchTest, InterceptorsRunFirstAndMayConsume) {
    focus(list_focus);
    bool guard_enter = true;
    std::vector<bool> repeats;
    // The interceptor stays registered for as long as this subscription is held, and it reads
    // guard_enter by reference, so the test can switch it without registering again.
    Subscription interceptor = t.app.intercept_keystrokes([&](const KeyDownEvent& event, Window&, App&) {
        repeats.push_back(event.is_held);
        if (guard_enter && event.keystroke.key == "enter") {
            log.push_back("intercepted");
            return Propagation::Stop;
        }
        return Propagation::Continue;
    });
    t.headless_window().simulate_keystrokes("enter");
    EXPECT_EQ(log, std::vector<std::string> { "intercepted" });

    // Repeats reach interceptors too.
    t.headless_window().simulate_key_down(*Keystroke::parse("enter"), true);
    // The plain press is recorded as false and the second, sent as held, as true; key releases add
    // nothing.
    EXPECT_EQ(repeats, (std::vector<bool> { false, true }));

    log.clear();
    // With the guard off the interceptor still runs but returns Continue, so enter goes on to
    // NewTask.
    guard_enter = false;
    t.headless_window().simulate_keystrokes("enter");
    EXPECT_EQ(log, std::vector<std::string> { "new task" });

    log.clear();
    // Turned on again so that only the reset can explain the result: a live interceptor would log
    // "intercepted" here.
    guard_enter = true;
    interceptor.reset();
    t.headless_window().simulate_keystrokes("enter");
    EXPECT_EQ(log, std::vector<std::string> { "new task" });
}

TEST_F(KeyDispatchTest, KeyUpRunsCaptureBeforeBubble) {
    focus(input_focus);
    // Enter has no effect when pressed in the field, yet its release is still dispatched along the
    // path.
    t.headless_window().simulate_keystrokes("enter");
    EXPECT_EQ(key_ups, (std::vector<std::string> { "root enter", "field enter" }));
}

TEST_F(KeyDispatchTest, HandledKeyDownTellsThePlatformToDropItsTextEvent) {
    focus(input_focus);
    // True means the key was used, whether by an action, as with cmd-enter, or as text, as with s.
    // Backspace in the list gives false because its only binding needs Input.
    EXPECT_TRUE(t.headless_window().simulate_keystrokes("cmd-enter"));
    EXPECT_TRUE(t.headless_window().simulate_keystrokes("s"));
    focus(list_focus);
    EXPECT_FALSE(t.headless_window().simulate_keystrokes("backspace"));
}

TEST_F(KeyDispatchTest, DispatchActionStartsAtTheFocusedElement) {
    focus(input_focus);
    Window& window = t.window(handle);
    // Dispatching an action directly ignores key binding predicates: NewTask's binding excludes
    // Input, but its handler on Quenza is on the field's path and runs. Quit goes past the tree to
    // the app's handler, and FieldBackspace finds none, so it returns false.
    EXPECT_TRUE(window.dispatch_action(NewTask {}));
    EXPECT_TRUE(window.dispatch_action(Quit {}));
    EXPECT_FALSE(window.dispatch_action(FieldBackspace {}));
    EXPECT_EQ(log, (std::vector<std::string> { "new task", "app quit" }));

    // From a given handle: the list is outside the field, so the field's handler is not on the path.
    log.clear();
    list_focus.dispatch_action(FieldEnter {}, window);
    input_focus.dispatch_action(FieldEnter {}, window);
    EXPECT_EQ(log, std::vector<std::string> { "field enter" });
}

TEST_F(KeyDispatchTest, ShortcutLabelsComeFromTheWinningBinding) {
    focus(input_focus);
    Window& window = t.window(handle);
    EXPECT_EQ(window.keystroke_for_action(Save {})->label(), "Ctrl+Enter");
    // A binding whose predicate fails at the present focus gives no label, so menus do not show a
    // shortcut that would not work there.
    EXPECT_FALSE(window.keystroke_for_action(OpenTaskLink {}));
    focus(list_focus);
    EXPECT_EQ(window.keystroke_for_action(OpenTaskLink {})->label(), "Ctrl+Enter");
}

TEST(KeyBindingDeathTest, AnInvalidBindingStopsTheProgram) {
    // The constructor checks the keystroke and the predicate itself. Each statement runs in a
    // child process that must die with a message matching the given text.
    EXPECT_DEATH(KeyBinding("cmd-nope", std::make_unique<Save>(), "Quenza"), "not a valid keystroke");
    EXPECT_DEATH(KeyBinding("cmd-n", std::make_unique<Save>(), "Quenza &&"), "invalid key context predicate");
}

} // namespace
} // namespace ui
