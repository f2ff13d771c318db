// A code editor's pointer and action features with fake providers in virtual time: the hover
// popover's 150 ms rest and its range, the definition underline with the command key and its
// click, go to definition with its stale-answer checks and targets, and code actions with the
// keys routed to an open menu.

#include <gtest/gtest.h>

#include "velloc/input/actions.h"
#include "velloc/input/tests/field_fixture.h"

namespace velloc::test {
namespace {

using namespace std::chrono_literals;

// Starts a task that gives `answer`, a value or an error, once `delay` of virtual time has passed.
// The answer is taken by value, so a test that changes a fake's `next` afterwards does not alter a
// request already running.
template<typename T>
ProviderTask<T> pointer_answer_after(ui::App& app, ui::Duration delay, base::Result<T> answer) {
    // The answer is moved into the lambda because the task resumes from the timer after this
    // function has returned, when its parameters are gone.
    return app.spawn_async([answer = std::move(answer), delay](ui::App& app) -> ProviderTask<T> {
        co_await app.timer(delay);
        co_return answer;
    });
}

// Logs the offset of a question and answers with whatever `next` holds at that moment.
class PointerFakeHover : public HoverProvider {
public:
    ProviderTask<std::optional<lsp::Hover>> hover(const rope::Rope&, size_t offset, ui::Window&,
                                                  ui::App& app) override {
        // Logged when the question comes in, not when its answer lands, so a request that is later
        // cancelled still counts.
        asked.push_back(offset);
        return pointer_answer_after(app, delay, next);
    }
    std::vector<size_t> asked;
    // The default answer has text but no range, which leaves the field to pick the range to keep
    // the popover for.
    base::Result<std::optional<lsp::Hover>> next { std::optional(
        lsp::Hover { { { lsp::MarkupKind::Markdown, "x" } }, std::nullopt }) };
    // Tests that expect a question without the rest advance the clock by just this much.
    ui::Duration delay { 10ms };
};

// The same scheme for definitions. The default answer is an empty list, so a test that wants a
// jump has to set `next` first.
class PointerFakeDefinitions : public DefinitionProvider {
public:
    ProviderTask<std::vector<lsp::LocationLink>> definitions(const rope::Rope&, size_t offset, ui::Window&,
                                                             ui::App& app) override {
        asked.push_back(offset);
        return pointer_answer_after(app, delay, next);
    }
    std::vector<size_t> asked;
    base::Result<std::vector<lsp::LocationLink>> next { std::vector<lsp::LocationLink> {} };
    ui::Duration delay { 10ms };
};

// A code action provider with a fixed id and one action per title. It logs the ranges it is asked
// about and the titles it is told to perform, so a test can tell which of two providers an item
// went back to.
class PointerFakeActions : public CodeActionProvider {
public:
    PointerFakeActions(std::string id, std::vector<std::string> titles)
        : m_id(std::move(id)), m_titles(std::move(titles)) {}
    // A new string is made on every call, so providers have to be matched by the text of the id
    // and not by its pointer.
    lsp::SharedText id() const override { return std::make_shared<const std::string>(m_id); }
    ProviderTask<std::vector<lsp::CodeAction>> code_actions(const ui::Entity<InputBaseState>&, size_t start,
                                                            size_t end, ui::Window&, ui::App& app) override {
        // Logged ahead of the `fail` check, so failed requests are counted too.
        ranges.push_back({ start, end });
        std::vector<lsp::CodeAction> actions;
        for (const auto& title : m_titles) {
            actions.push_back({ .title = title });
        }
        if (fail) {
            // The type is spelled out because it cannot be deduced from a std::unexpected, which
            // holds just the error.
            return pointer_answer_after<std::vector<lsp::CodeAction>>(
                app, 5ms, std::unexpected(base::Error("no actions")));
        }
        return pointer_answer_after(app, 5ms, base::Result<std::vector<lsp::CodeAction>>(std::move(actions)));
    }
    ProviderTask<std::monostate> perform(const ui::Entity<InputBaseState>&, lsp::CodeAction action,
                                         bool apply, ui::Window&, ui::App&) override {
        performed.push_back(action.title);
        EXPECT_TRUE(apply);
        return ProviderTask<std::monostate>::ready(std::monostate {});
    }
    std::vector<ByteRange> ranges;
    std::vector<std::string> performed;
    bool fail { false };

private:
    std::string m_id;
    std::vector<std::string> m_titles;
};

// A range within one line, in zero-based line and column numbers. `to` may lie past the line's
// end, which one hover test uses.
lsp::Range pointer_range_on_line(uint32_t line, uint32_t from, uint32_t to) {
    return { { line, from }, { line, to } };
}

// A code editor with fake hover and definition providers. In the default text "alpha" is 0..5,
// "beta" 6..10, "gamma" 11..16, "delta" 17..22 and "epsilon" 23..30; the offsets in the tests
// below refer to these.
struct PointerEditorFixture {
    // Both fakes are declared before `f` because members are built in order and the setup lambda
    // of `f` reads them.
    std::shared_ptr<PointerFakeHover> hovers = std::make_shared<PointerFakeHover>();
    std::shared_ptr<PointerFakeDefinitions> definitions = std::make_shared<PointerFakeDefinitions>();
    FieldFixture f { EditorMode {}, [this](InputBaseState s) {
                        s.lsp->hover_provider = hovers;
                        s.lsp->definition_provider = definitions;
                        return s;
                    } };
    explicit PointerEditorFixture(std::string_view text = "alpha beta gamma\ndelta epsilon\n") {
        f.set(text, { { 0, 0 } });
        frame();
    }
    // Settles waiting work, asks for a frame, then settles what that set off. point_of() reads
    // positions from the layout, so the layout has to be up to date before the next pointer event.
    void frame() {
        f.t.platform.run_until_parked();
        f.platform_window().request_frame();
        f.t.platform.run_until_parked();
    }
    // Moves virtual time on and then draws, so that answers which came due are in the state and on
    // screen when the test looks.
    void advance(ui::Duration d) {
        f.t.platform.advance_clock(d);
        frame();
    }
    // The window position of a text offset. It is nudged 2 px right and 5 px down from the
    // character's top left corner, so that it hits inside the character and not on its edge. The
    // field must have been laid out.
    ui::Point<ui::Pixels> point_of(size_t offset) {
        const InputBaseState& s = f.state();
        auto at = s.line_and_position_for_offset(offset);
        EXPECT_TRUE(at && s.input_bounds);
        return { ui::px(s.input_bounds->origin.x.value + at->point.x.value + 2),
                 ui::px(s.input_bounds->origin.y.value + at->point.y.value + 5) };
    }
    // Moves the pointer and draws, but does not advance the clock; a test adds the rest itself
    // with advance().
    void move_to(size_t offset, ui::Modifiers modifiers = {}) {
        ui::MouseMoveEvent event { point_of(offset), std::nullopt, modifiers, false };
        f.platform_window().simulate_event(ui::PlatformInput { event });
        frame();
    }
    const InputBaseState& state() { return f.state(); }
};

ui::Modifiers command_modifier() {
    ui::Modifiers m;
    m.platform = true;
    return m;
}

// Follows one popover through its life: the wait for the pointer to rest, the range that keeps it,
// a move to another range and an empty answer.
TEST(HoverPopover, AsksOnceAfterThePointerRestsAndKeepsItsRange) {
    PointerEditorFixture e;
    // Ten moves 20 ms apart: one question, 150 ms after the last, at its offset.
    for (size_t i = 0; i < 10; ++i) {
        // Alternates between "alpha" and "gamma". The last move, with i = 9, goes to 12, the one
        // offset that may be asked about.
        e.move_to(i % 2 == 0 ? 1 : 12);
        e.advance(20ms);
    }
    EXPECT_TRUE(e.hovers->asked.empty());
    // The loop already spent 20 ms after the last move, so this reaches 170 ms: the question goes
    // out at 150 and its 10 ms answer is in by 160.
    e.advance(150ms);
    ASSERT_EQ(e.hovers->asked, (std::vector<size_t> { 12 }));
    ASSERT_TRUE(e.state().hover);
    // No range in the answer: the word under the pointer.
    EXPECT_EQ(e.state().hover_range, (ByteRange { 11, 16 }));
    // Moves inside the shown range ask nothing; a move outside asks at once.
    e.move_to(14);
    // Longer than the rest and the answer delay together, so a question wrongly started by the
    // move would show up in the count.
    e.advance(200ms);
    EXPECT_EQ(e.hovers->asked.size(), 1u);
    e.hovers->next = std::optional(
        lsp::Hover { { { lsp::MarkupKind::PlainText, "d" } }, pointer_range_on_line(1, 0, 99) });
    e.move_to(20);
    // Just the answer's delay with no time for a rest: while a popover is shown, leaving its range
    // does not wait 150 ms again.
    e.advance(10ms);
    EXPECT_EQ(e.hovers->asked.size(), 2u);
    // A range past the end of its line stops at that line's end.
    EXPECT_EQ(e.state().hover_range, (ByteRange { 17, 30 }));
    // An answer of none removes the popover.
    e.hovers->next = std::optional<lsp::Hover> {};
    // Offset 3 is outside the shown range 17..30, so this asks at once as well.
    e.move_to(3);
    e.advance(10ms);
    EXPECT_FALSE(e.state().hover);
}

// Three cases in which the popover must not follow the pointer in the usual way, each starting
// from a known hover state.
TEST(HoverPopover, TheMultiCursorChordClearsDragsDoNotAskAndErrorsChangeNothing) {
    PointerEditorFixture e;
    e.move_to(2);
    e.advance(200ms);
    ASSERT_TRUE(e.state().hover);
    ui::Modifiers chord;
    chord.alt = true;
    chord.platform = true;
    // The offset is the same as before, so it is the modifiers and not the movement that clear the
    // popover.
    e.move_to(2, chord);
    EXPECT_FALSE(e.state().hover);

    // A provider error keeps what is shown.
    e.move_to(2);
    e.advance(200ms);
    ASSERT_TRUE(e.state().hover);
    e.hovers->next = std::unexpected(base::Error("server went away"));
    // Offset 8 is in "beta", outside the shown word "alpha", so the question goes out at once and
    // its error lands within the 50 ms.
    e.move_to(8);
    e.advance(50ms);
    EXPECT_TRUE(e.state().hover);

    // During a drag selection nothing is asked.
    size_t asked = e.hovers->asked.size();
    // Removes the popover left from the error case, so the drag starts with nothing shown.
    e.f.update([](InputBaseState& s, ui::Window&, InputBaseState::Cx& cx) { s.clear_hover_state(cx); });
    e.f.platform_window().simulate_mouse_down(e.point_of(1));
    e.f.platform_window().simulate_mouse_move(e.point_of(13));
    // The button is still down while the rest time passes. It is released afterwards with no more
    // time added, so the count covers the drag alone.
    e.advance(200ms);
    e.f.platform_window().simulate_mouse_up(e.point_of(13));
    EXPECT_EQ(e.hovers->asked.size(), asked);
}

// The command key turns a hover into a definition request, and a click with it follows the result.
TEST(DefinitionHover, CommandMoveUnderlinesAndCommandClickJumps) {
    PointerEditorFixture e;
    // The two targets differ, 17..22 ("delta") for the first link and 0..1 for the second, so the
    // final selection shows which one was followed.
    e.definitions->next = std::vector<lsp::LocationLink> {
        { std::nullopt, "file:///same.txt", pointer_range_on_line(1, 0, 5), pointer_range_on_line(1, 0, 5) },
        { std::nullopt, "file:///other.txt", pointer_range_on_line(0, 0, 1), pointer_range_on_line(0, 0, 1) },
    };
    // A hover waiting for its rest is replaced by the definition request.
    e.move_to(7);
    e.move_to(7, command_modifier());
    // Past the 150 ms rest, so a hover still waiting from the plain move would have been asked by
    // now.
    e.advance(200ms);
    EXPECT_TRUE(e.hovers->asked.empty());
    ASSERT_EQ(e.definitions->asked, (std::vector<size_t> { 7 }));
    // The links name no range of their own in the source text, so the underline covers the word
    // around offset 7, "beta".
    EXPECT_EQ(e.state().hover_definition.range, (ByteRange { 6, 10 }));
    // Inside the underline nothing is asked again.
    e.move_to(9, command_modifier());
    e.advance(20ms);
    EXPECT_EQ(e.definitions->asked.size(), 1u);

    // Command-alt-click is an ordinary click.
    ui::Modifiers command_alt = command_modifier();
    command_alt.alt = true;
    e.f.platform_window().simulate_event(
        ui::PlatformInput { ui::MouseDownEvent { ui::MouseButton::Left, e.point_of(8), command_alt, 1 } });
    e.f.platform_window().simulate_event(
        ui::PlatformInput { ui::MouseUpEvent { ui::MouseButton::Left, e.point_of(8), command_alt, 1 } });
    e.frame();
    // 17..22 is the first link's target; selecting it here would mean the click had jumped.
    EXPECT_NE(e.state().selections.active().range, (ByteRange { 17, 22 }));

    // Command-click follows the first link: the target is selected, the caret not placed at the click.
    e.move_to(8, command_modifier());
    e.f.platform_window().simulate_event(ui::PlatformInput {
        ui::MouseDownEvent { ui::MouseButton::Left, e.point_of(8), command_modifier(), 1 } });
    e.f.platform_window().simulate_event(ui::PlatformInput {
        ui::MouseUpEvent { ui::MouseButton::Left, e.point_of(8), command_modifier(), 1 } });
    e.frame();
    EXPECT_EQ(e.state().selections.active().range, (ByteRange { 17, 22 }));

    // Moving without the command key removes the underline.
    e.move_to(1);
    EXPECT_TRUE(e.state().hover_definition.links->empty());
}

// Something changes between the request and its answer, and the jump must not happen. The last
// part runs the same request undisturbed, to show that the answer does select its target
// otherwise.
TEST(GoToDefinition, StaleAnswersAreDropped) {
    struct Case {
        const char* name;
        // Runs after the request has started and before the clock moves, while the answer is still
        // 10 ms away.
        std::function<void(PointerEditorFixture&)> meanwhile;
    };
    std::vector<Case> cases {
        { "cursor moved", [](PointerEditorFixture& e) { e.f.keys("right"); } },
        { "text changed", [](PointerEditorFixture& e) { e.f.type("z"); } },
        { "focus left",
          [](PointerEditorFixture& e) {
              e.f.window().blur();
              e.frame();
          } },
        { "field reset",
          [](PointerEditorFixture& e) {
              // Resets the language state alone; text, caret and focus stay as they were.
              e.f.update([](InputBaseState& s, ui::Window&, InputBaseState::Cx&) { s.lsp->reset(); });
          } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PointerEditorFixture e;
        e.definitions->next = std::vector<lsp::LocationLink> {
            { std::nullopt, "file:///x", pointer_range_on_line(1, 6, 13), pointer_range_on_line(1, 6, 13) },
        };
        // Away from the start of the text, so that the "right" key in the first case takes the
        // caret from 2 to 3.
        e.f.update([](InputBaseState& s, ui::Window&, InputBaseState::Cx&) { s.set_cursor_to(2); });
        e.f.update([](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
            s.on_action_go_to_definition(w, cx);
        });
        c.meanwhile(e);
        e.advance(50ms);
        EXPECT_NE(e.state().selections.active().range, (ByteRange { 23, 30 }));
    }
    // Undisturbed, the answer selects the first link's target.
    PointerEditorFixture e;
    e.definitions->next = std::vector<lsp::LocationLink> {
        { std::nullopt, "file:///x", pointer_range_on_line(1, 6, 13), pointer_range_on_line(1, 6, 13) },
        { std::nullopt, "file:///y", pointer_range_on_line(0, 0, 5), pointer_range_on_line(0, 0, 5) },
    };
    e.f.update([](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
        s.on_action_go_to_definition(w, cx);
    });
    e.advance(50ms);
    EXPECT_EQ(e.state().selections.active().range, (ByteRange { 23, 30 }));
}

// The host's handler is told first in every case. If it declines, a lower-case http or https
// address goes to the platform's opener, and the other addresses select the range in the field's
// own text.
TEST(GoToDefinition, TargetsGoToTheHostTheOpenerOrTheOwnText) {
    struct Case {
        const char* uri;
        bool handler_takes;
        bool opened;
        // 0..0 is the fixture's starting caret, meaning the field's selection was left alone;
        // 6..10 is the link's range, "beta".
        ByteRange selected;
    };
    std::vector<Case> cases {
        { "https://example.com/doc", false, true, { 0, 0 } },
        { "http://example.com/doc", false, true, { 0, 0 } },
        { "HTTP://example.com/doc", false, false, { 6, 10 } },
        { "javascript:alert(1)", false, false, { 6, 10 } },
        { "file:///etc/passwd", false, false, { 6, 10 } },
        { "https://example.com/doc", true, false, { 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        PointerEditorFixture e;
        std::vector<lsp::ShowDocumentParams> shown;
        bool takes = c.handler_takes;
        e.f.update([&](InputBaseState& s, ui::Window&, InputBaseState::Cx&) {
            s.lsp->show_document_handler = std::make_shared<ShowDocumentHandler>(
                [&shown, takes](const lsp::ShowDocumentParams& params, ui::Window&, ui::App&) {
                    shown.push_back(params);
                    return takes;
                });
        });
        lsp::LocationLink link { std::nullopt, c.uri, pointer_range_on_line(0, 6, 10),
                                 pointer_range_on_line(0, 6, 10) };
        e.f.update([&](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
            s.go_to_definition(link, w, cx);
        });
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].external, std::string_view(c.uri).starts_with("http"));
        EXPECT_EQ(shown[0].selection, link.target_selection_range);
        EXPECT_EQ(e.f.t.platform.opened_urls().size(), c.opened ? 1u : 0u);
        EXPECT_EQ(e.state().selections.active().range, c.selected);
    }
}

struct ActionEditorFixture {
    std::shared_ptr<PointerFakeActions> first =
        std::make_shared<PointerFakeActions>("first", std::vector<std::string> { "A", "B" });
    std::shared_ptr<PointerFakeActions> second =
        std::make_shared<PointerFakeActions>("second", std::vector<std::string> { "C" });
    std::vector<std::string> routed;
    // What the menu answers to a routed action: true means it used the key, false hands the key
    // back to the field. It is read at each call, so a test can switch it while the menu is open.
    bool menu_takes { true };
    FieldFixture f { EditorMode {}, [this](InputBaseState s) {
                        s.lsp->code_action_providers = { first, second };
                        s.overlay_action_handler = std::make_shared<OverlayActionHandler>(
                            [this](InputOverlayKind kind, const ui::Action& action, ui::Window&,
                                   InputBaseState::Cx&) {
                                routed.push_back(std::string(kind == InputOverlayKind::Completion
                                                                 ? "completion:"
                                                                 : "actions:") +
                                                 std::string(action.name()));
                                return menu_takes;
                            });
                        return s;
                    } };
    // Selects "two", 4..7, the range the providers should receive. The first line with its newline
    // is 14 bytes, so "four" starts at 14.
    ActionEditorFixture() { f.set("one two three\nfour five\n", { { 4, 7 } }); }
    // Unlike the pointer fixture this asks for no frame, as the tests using it do not work with
    // pixel positions.
    void advance(ui::Duration d) { f.t.platform.advance_clock(d); }
    const InputBaseState& state() { return f.state(); }
};

// Gathers items from both providers into one list, sends one back to its source, and then covers a
// provider that has gone and one that fails.
TEST(CodeActions, EveryProviderIsAskedAndItemsKeepTheirOrderAndProvider) {
    ActionEditorFixture e;
    e.f.keys("cmd-.");
    e.advance(20ms);
    ASSERT_TRUE(e.state().code_action_menu_open);
    ASSERT_EQ(e.state().code_action_items.size(), 3u);
    std::vector<std::string> got;
    for (const auto& item : e.state().code_action_items) {
        got.push_back(item.action.title + "@" + *item.provider_id);
    }
    EXPECT_EQ(got, (std::vector<std::string> { "A@first", "B@first", "C@second" }));
    // The selection is passed on as it stands, and one key press asks the provider once.
    EXPECT_EQ(e.first->ranges, (std::vector<ByteRange> { { 4, 7 } }));

    // The item goes back to its own provider; a provider removed meanwhile performs nothing.
    CodeActionItem c = e.state().code_action_items[2];
    e.f.update(
        [&](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) { s.perform_code_action(c, w, cx); });
    EXPECT_EQ(e.second->performed, (std::vector<std::string> { "C" }));
    e.f.update([&](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
        // Takes out "second", the last in the list, while the test still holds its item; the id
        // then matches no provider.
        s.lsp->code_action_providers.pop_back();
        s.perform_code_action(c, w, cx);
    });
    EXPECT_EQ(e.second->performed.size(), 1u);

    // When every provider fails the menu closes.
    e.first->fail = true;
    // "first" is the one provider left, so its failure means there are no answers at all, and the
    // three items from before must go too.
    e.f.keys("cmd-.");
    e.advance(20ms);
    EXPECT_FALSE(e.state().code_action_menu_open);
    EXPECT_TRUE(e.state().code_action_items.empty());
}

TEST(CodeActions, AnswersAfterFocusLeftOpenNothing) {
    ActionEditorFixture e;
    e.f.keys("cmd-.");
    // No time has passed since the key press, so both 5 ms answers are still on their way when
    // focus leaves.
    e.f.window().blur();
    e.advance(20ms);
    EXPECT_FALSE(e.state().code_action_menu_open);
    EXPECT_TRUE(e.state().code_action_items.empty());
}

// The same keys are sent with no menu, with a menu that takes them and with one that declines, and
// the caret shows who handled them.
TEST(CodeActions, KeysGoToTheOpenMenuFirst) {
    ActionEditorFixture e;
    // No menu: up and down move the caret and reach no menu.
    e.f.keys("down");
    EXPECT_TRUE(e.routed.empty());
    // Beyond 14 means the caret is inside the second line, so the field itself handled the key.
    EXPECT_GT(e.state().cursor_offset(), 14u);
    e.f.keys("cmd-.");
    e.advance(20ms);
    ASSERT_TRUE(e.state().code_action_menu_open);
    // Taken with the menu open, as the reference for both the taken keys and the declined one
    // below.
    size_t caret = e.state().cursor_offset();
    e.f.keys("up down");
    EXPECT_EQ(e.state().cursor_offset(), caret);
    EXPECT_EQ(e.routed, (std::vector<std::string> { "actions:input::MoveUp", "actions:input::MoveDown" }));
    // Secondary-enter reaches the menu but keeps it open; Enter closes it.
    e.f.update([](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
        EXPECT_TRUE(s.handle_action_for_context_menu(input::Enter { true, false }, w, cx));
    });
    EXPECT_TRUE(e.state().code_action_menu_open);
    e.f.keys("enter");
    EXPECT_FALSE(e.state().code_action_menu_open);
    // The Enter that closed the menu must not also have put a newline into the text.
    EXPECT_EQ(e.state().value(), "one two three\nfour five\n");
    // A menu that declines a key lets the field do its ordinary work.
    e.f.keys("cmd-.");
    e.advance(20ms);
    e.menu_takes = false;
    // The caret is on "four five", so when the field gets the key there is still the empty last
    // line, at 24, to move to.
    e.f.keys("down");
    EXPECT_NE(e.state().cursor_offset(), caret);
}

} // namespace
} // namespace velloc::test
