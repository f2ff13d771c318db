#pragma once

// `Quenza`, the main view's state: it owns the task store and everything the task window
// shows or animates — the current view and tab, the selection, the drafts and editors with
// their undo sessions, drag and popup state and the row motion. The drawing reads the fields
// every frame and calls the methods from its listeners; every change to the store from the
// UI goes through here. The methods are split by concern over the files of this folder.
// Main thread only.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/main_view/kept_typing.h"
#include "app/main_view/native_menu.h"
#include "app/main_view/pending_edits.h"
#include "app/main_view/purge_dialog.h"
#include "app/main_view/view_types.h"
#include "core/store/store.h"
#include "ui/app.h"
#include "ui/elements/element.h"
#include "ui/elements/scroll_handle.h"
#include "velloc/input/input_state.h"

namespace quenza {

using store::Project;
using store::Store;
using store::Task;
class Quenza;
// Blank by the store's rule (Unicode White_Space), so the view never hands the store a title it
// would refuse.
bool is_blank(std::string_view text);
using Cx = ui::Context<Quenza>;
// The text fields of the window: titles and project names single-line, notes multi-line.
using TextField = velloc::InputBaseState;

// The small view drawn under the pointer during a drag; the drawing owns its looks.
struct DragPreview {
    bool compact { false };
    bool task_preview { true };
    ui::Point<float> pointer_offset;
    size_t count { 1 };
    std::string title;
    float width { 0 };
    bool has_link { false };
    bool has_notes { false };
    // Project drags: a root project shows its icon, a subproject a blank of the same width.
    bool project_icon { false };

    ui::AnyElement render(ui::Window& window, ui::Context<DragPreview>& cx);
};

// A popup the view asked to show: its JSON, the actions by tag, where and for which request.
struct ShownMenu {
    std::string json;
    std::vector<MenuAction> actions;
    ui::Point<float> position;
    std::uint64_t generation { 0 };
};

enum class SlideKind { TaskList = 0, SidebarProjects = 1 };

enum class SidebarVisibility { Unknown, Shown, Hidden };

class Quenza {
public:
    static Quenza create(Store store, ui::Window& window, Cx& cx);
    // From a part store (see store::Opening) holding the first rows of the restored view, with
    // the sidebar's counts read beside it. Nothing is written until `finish_loading`, and the
    // window's input waits until `hand_over` (store_opener.h) lets it through.
    static Quenza create_loading(Store part, FirstScreen first, ui::Window& window, Cx& cx);
    // Takes the whole store in place of the part, and rings the pings that fell due.
    void finish_loading(Store whole, Cx& cx);
    // What the part store cannot count, while the view draws from one.
    std::optional<FirstScreen> loading;
    // The whole main window, drawn from this state every frame.
    ui::AnyElement render(ui::Window& window, Cx& cx);

    // --- View and tab ---
    View list_kind;
    ListChoice list { ListChoice::Now };
    bool notes_shown { false };
    struct RememberedView {
        View view;
        ListChoice list { ListChoice::Now };
        bool notes_shown { false };
    };
    std::optional<RememberedView> remembered_view;

    // --- Editing, drafts and undo sessions ---
    std::optional<TaskId> editing_task;
    std::optional<ProjectId> renaming_project;
    std::optional<Task> task_session;
    std::optional<Project> project_session;
    bool new_task_open { false };
    std::optional<ProjectId> draft_project;
    std::optional<TaskId> draft_after;
    bool new_project_open { false };
    std::optional<ProjectId> draft_parent;
    std::uint64_t draft_generation { 0 };
    std::map<TaskId, CreatedTask> created_tasks;
    std::optional<std::string> error;
    PendingEdits pending;
    // The app quits once what the window holds is stored; meanwhile the window says so.
    bool saving { false };

    // --- Selection ---
    std::optional<TaskId> cursor;
    std::optional<TaskId> anchor;
    std::vector<TaskId> selected_tasks;
    std::optional<TrashItem> trash_cursor;
    std::optional<TrashItem> trash_anchor;
    std::vector<TrashItem> selected_trash;
    std::optional<TrashItem> trash_target;

    // --- Store, text fields, focus and scrolling ---
    Store store;
    // The window the view was created in.
    ui::WindowHandle window_handle;
    ui::Entity<TextField> new_task_title;
    ui::Entity<TextField> new_task_notes;
    ui::Entity<TextField> project_name;
    ui::Entity<TextField> task_title;
    ui::Entity<TextField> task_notes;
    ui::Entity<TextField> list_notes;
    ui::FocusHandle list_focus;
    ui::ScrollHandle list_scroll;
    ui::ScrollHandle sidebar_scroll;
    ui::ScrollHandle notes_scroll;
    std::shared_ptr<std::optional<ListItem>> scroll_request { std::make_shared<std::optional<ListItem>>() };
    std::vector<ui::Subscription> subscriptions;

    // --- Drag and drop ---
    std::vector<TaskId> dragged_ids;
    std::optional<ProjectId> dragged_project;
    std::optional<TaskSlot> task_slot;
    std::optional<TaskSlot> previous_task_slot;
    std::optional<ProjectSlot> project_slot;
    std::optional<ProjectSlot> previous_project_slot;
    std::uint64_t slot_generation { 0 };
    std::optional<ui::WeakEntity<DragPreview>> drag_preview;
    std::shared_ptr<std::optional<ui::Bounds<float>>> list_bounds {
        std::make_shared<std::optional<ui::Bounds<float>>>()
    };
    std::shared_ptr<std::optional<ui::Bounds<float>>> sidebar_bounds {
        std::make_shared<std::optional<ui::Bounds<float>>>()
    };

    // --- Popups ---
    std::optional<std::pair<MenuTarget, std::uint64_t>> menu_target;
    // The popup handed to the menu bridge and not yet closed.
    std::optional<ShownMenu> shown_menu;
    std::uint64_t menu_generation { 0 };
    std::shared_ptr<PurgeDialog> purge_dialog { std::make_shared<RecordingPurgeDialog>() };

    // --- Motion and drawing bookkeeping ---
    std::optional<SyncMotion> sync_motion;
    std::map<TaskId, ui::Instant> completing;
    std::map<TaskId, ui::Instant> filter_exits;
    struct FilterMembers {
        View view;
        std::set<TaskId> ids;
    };
    std::optional<FilterMembers> filter_members;
    std::map<ListItem, HeadingExit> heading_exits;
    std::optional<HeadingFrame> heading_frame;
    std::map<TaskId, ui::Point<float>> slide_offsets;
    std::map<ProjectId, float> group_slide_offsets;
    std::map<ProjectId, ui::Point<float>> project_slides;
    std::array<std::optional<ui::Instant>, 2> slide_started;
    std::array<std::uint64_t, 2> slide_epochs {};
    MarkerMap started_markers;
    MarkerMap ping_markers;
    // Keyed by (database path, task sync id); the value is `ping_kept`.
    std::map<std::pair<std::optional<std::string>, std::string>, bool> focused_tasks;
    std::optional<std::pair<TaskId, ui::Instant>> editor_opening;
    std::optional<std::pair<TaskId, std::optional<ui::Instant>>> editor_closing;
    std::uint64_t editor_changes { 0 };
    std::vector<SidebarClosingGap> sidebar_closing_gaps;
    std::vector<float> tab_offsets;
    // The tab highlight's geometry before and after its last move; the generation restarts its slide.
    struct TabPill {
        float from_left { 0 };
        float from_width { 0 };
        float left { 0 };
        float width { 0 };
        std::uint64_t generation { 0 };
        // The labels of the tabs it stands under: under another set it jumps.
        std::vector<std::string> labels;
    };
    std::optional<TabPill> tab_pill;
    std::array<SidebarVisibility, 6> sidebar_visible {};
    std::array<std::uint64_t, 6> sidebar_generations {};
    std::optional<TaskId> last_editing;
    std::shared_ptr<std::optional<float>> draft_title_height { std::make_shared<std::optional<float>>() };
    std::shared_ptr<std::optional<ui::Bounds<float>>> draft_bounds {
        std::make_shared<std::optional<ui::Bounds<float>>>()
    };
    std::shared_ptr<std::optional<float>> draft_notes_height { std::make_shared<std::optional<float>>() };
    // Measured content heights of the open task card and the new-task card (the opening
    // animations' targets), and the new-task card's eased opening progress.
    std::shared_ptr<std::optional<float>> card_height { std::make_shared<std::optional<float>>() };
    std::shared_ptr<std::optional<float>> draft_height { std::make_shared<std::optional<float>>() };
    std::shared_ptr<std::optional<float>> draft_progress { std::make_shared<std::optional<float>>() };
    bool menus_started { false };
    std::uint8_t notes_follow_frames { 0 };
    // Frames in which the task list still brings the new-task draft into view (after it opened
    // or its text changed), and the draft's height when it last did.
    std::uint8_t draft_follow_frames { 0 };
    std::optional<float> draft_followed_height;
    // Frames in which the task list still brings the open card's caret into view (after its
    // text changed).
    std::uint8_t caret_follow_frames { 0 };
    // Frames in which the sidebar still brings the project-name row into view (after it opened
    // or its name changed), and the row's bounds as the last frame drew them.
    std::uint8_t name_follow_frames { 0 };
    std::shared_ptr<std::optional<ui::Bounds<float>>> name_row_bounds {
        std::make_shared<std::optional<ui::Bounds<float>>>()
    };

    // --- Sidebar and keyboard guard ---
    float sidebar_width { 216 };
    float sidebar_width_shown { 216 };
    bool sidebar_resizing { false };
    bool enter_down { false };
    bool created_on_enter { false };
    // A left press on the header that has not moved the window yet.
    bool window_drag_armed { false };

    // --- Construction and the remembered view ---
    void remember_view(Cx& cx);

    // --- Views and the visible list ---
    std::vector<const Task*> visible_tasks() const;
    // The same list without a copy; valid until the store or the view changes.
    const std::vector<const Task*>& visible_rows() const;
    // Each visible row's index by id when the cached list is current, else none: lets per-frame
    // upkeep of a few rows skip the pass over all of them.
    const std::unordered_map<TaskId, size_t>* visible_row_index() const;
    // Where a task stands in the visible list, if it is there.
    std::optional<size_t> visible_position(TaskId id) const;
    // The visible list while one frame is drawn: nothing changes the store or the view between
    // the frame's upkeep and the end of its drawing, so every builder reads the same list.
    const std::vector<const Task*>* frame_visible_tasks { nullptr };
    // What the visible list is computed from: the store's revision and the view fields it reads.
    struct VisibleListKey {
        std::uint64_t revision { 0 };
        View list_kind;
        ListChoice list { ListChoice::Now };
        std::vector<TaskId> completing;
        std::vector<TaskId> filter_exits;

        bool operator==(const VisibleListKey&) const = default;
    };
    VisibleListKey visible_list_key() const;
    // The visible list, each row's group key and which filtered views have tasks, kept across
    // frames and computed anew only when their key changed.
    struct VisibleListCache {
        VisibleListKey key;
        std::vector<const Task*> tasks;
        std::vector<std::optional<ProjectId>> group_keys;
        std::map<ListKind, bool> has_tasks;
        // Each row's index in `tasks`: a few rows are placed without a pass over all of them.
        std::unordered_map<TaskId, size_t> rows;
        // Filled by the drawing when first needed, for this list: where each group of rows
        // starts and how far down it stands at one row height, so that a frame goes straight
        // to the rows near the viewport.
        struct Groups {
            float row_height { 0 };
            float heading_gap { 0 };
            // The first row of each group, then the row count.
            std::vector<size_t> starts;
            // Each group's offset from the top of the list, then the height of the whole list.
            std::vector<float> tops;
        };
        std::optional<Groups> groups;
        // The selection in list order (for drag payloads), with the selection it was taken from.
        std::optional<std::pair<std::vector<TaskId>, std::vector<TaskId>>> ordered_selection;
    };
    std::optional<VisibleListCache> visible_cache;
    // The list the heading snapshot was last taken of.
    std::optional<VisibleListKey> heading_key;
    // The list the markers last settled on, nothing fading: a frame of the same list needs no
    // pass over its rows.
    std::optional<VisibleListKey> settled_markers_key;
    // The visible list read between frames (commands, their selection upkeep, row positions),
    // kept on the same terms as the cache: several reads after one change compute it once.
    struct VisibleTasksBetweenFrames {
        VisibleListKey key;
        std::vector<const Task*> tasks;
    };
    mutable std::optional<VisibleTasksBetweenFrames> visible_between_frames;
    // The cache, brought up to date.
    const VisibleListCache& current_visible_list();
    // The sidebar's counts read only the store, so they are kept for one revision.
    std::optional<std::pair<std::uint64_t, SidebarCounts>> sidebar_counts;
    std::vector<TrashItem> visible_trash_items() const;
    bool view_has_tasks(ListKind kind) const;
    // Archive or Trash rows in date groups, newest first, the undated group last.
    std::vector<std::pair<std::optional<Date>, std::vector<ListItem>>> date_groups() const;
    bool is_live_project(std::optional<ProjectId> id) const;
    std::optional<ProjectId> group_key(const Task& task) const;

    // --- Row positions and switching ---
    Positions list_positions(ui::App& app) const;
    std::vector<Scope> sidebar_scopes() const;
    void step_scope(bool forward, ui::Window& window, Cx& cx);
    void step_tab(bool forward, ui::Window& window, Cx& cx);
    void select_scope(View view, ui::Window& window, Cx& cx);
    void select_list(ListChoice choice, ui::Window& window, Cx& cx);
    void select_notes(ui::Window& window, Cx& cx);
    // The list value a view forces, applied by the drawing every frame.
    void settle_list_value();

    // --- Selection and keyboard navigation ---
    void select(size_t index, ui::Window& window, Cx& cx);
    void first(ui::Window& window, Cx& cx);
    void last(ui::Window& window, Cx& cx);
    void next(ui::Window& window, Cx& cx);
    void previous(ui::Window& window, Cx& cx);
    void extend_selection(int step, bool union_flag, ui::Window& window, Cx& cx);
    void extend_next(ui::Window& window, Cx& cx) { extend_selection(1, false, window, cx); }
    void extend_previous(ui::Window& window, Cx& cx) { extend_selection(-1, false, window, cx); }
    void union_next(ui::Window& window, Cx& cx) { extend_selection(1, true, window, cx); }
    void union_previous(ui::Window& window, Cx& cx) { extend_selection(-1, true, window, cx); }
    void select_task_with_modifiers(TaskId id, ClickModifiers modifiers);
    void select_trash_with_modifiers(TrashItem item, ClickModifiers modifiers);
    std::vector<TaskId> selected_task_ids() const;
    void retain_visible_selection();
    std::optional<TaskId> selection_after_removal(const std::vector<TaskId>& removed) const;
    void select_all_dispatch(ui::Window& window, Cx& cx);
    void move_selection(bool up, ui::Window& window, Cx& cx);

    // --- Commands, sessions and autosave ---
    bool report(const base::Result<void>& result, Cx& cx);
    std::optional<std::int64_t> report_id(const base::Result<std::int64_t>& result, Cx& cx);
    void begin_task_session();
    void begin_project_session();
    void end_task_session();
    void end_project_session();
    void flush_sessions();
    // `keyed`: the field's own change as the person types, which never waits for a lock.
    void autosave_title(Cx& cx, bool keyed = false);
    void autosave_task_notes(Cx& cx, bool keyed = false);
    void autosave_project_notes(Cx& cx, bool keyed = false);
    void load_project_notes(Cx& cx);
    // Writes what typing and a failed Enter left unwritten (the tick, once a second).
    void retry_pending_writes(ui::Window& window, Cx& cx);
    // Before the app goes: one try at writing what was typed and not yet stored, a non-empty
    // new-task draft and a typed project name included, without waiting for another process's
    // lock. True once nothing is left.
    bool store_before_quit(Cx& cx);
    // What is still unstored, for the file the next start stores it from; then dropped from
    // the view once it is kept there.
    KeptTyping unwritten_typing(Cx& cx) const;
    void forget_unwritten(Cx& cx);
    void begin_edit(TaskId id, ui::Window& window, Cx& cx);
    void sync_after_history(Cx& cx);
    void undo(ui::Window& window, Cx& cx);
    void redo(ui::Window& window, Cx& cx);
    void open_task_link(std::string_view url, Cx& cx);
    void open_selected_link(ui::Window& window, Cx& cx);
    void start_task_and_open_link(TaskId id, std::string_view url, ui::Window& window, Cx& cx);
    void toggle_flagged(ui::Window& window, Cx& cx);
    void toggle_started(ui::Window& window, Cx& cx);
    void toggle_started_task(TaskId id, ui::Window& window, Cx& cx);
    void move_now(ui::Window& window, Cx& cx) { set_task_list(ListChoice::Now, window, cx); }
    void move_next(ui::Window& window, Cx& cx) { set_task_list(ListChoice::Next, window, cx); }
    void set_task_list(ListChoice choice, ui::Window& window, Cx& cx);
    void ping_now(ui::Window& window, Cx& cx);
    void complete(ui::Window& window, Cx& cx);
    void edit_task(ui::Window& window, Cx& cx);
    void delete_tasks(ui::Window& window, Cx& cx);
    void move_project_action(std::optional<ProjectId> project, ui::Window& window, Cx& cx);
    void add_subproject_action(ProjectId project, ui::Window& window, Cx& cx);
    void rename_project_action(ProjectId project, ui::Window& window, Cx& cx);
    void start_project_rename(ProjectId project, ui::Window& window, Cx& cx);
    void delete_project_action(ProjectId project, ui::Window& window, Cx& cx);
    void move_subproject_action(ProjectId project, std::optional<ProjectId> root, Cx& cx);
    void restore_trash(ui::Window& window, Cx& cx);

    // --- Drafts ---
    void new_task(ui::Window& window, Cx& cx);
    void finish_new_task(ui::Window& window, Cx& cx);
    // False when an open row with a typed name could not be stored: it stays open as it was.
    bool start_new_project(ui::Window& window, Cx& cx);
    void finish_new_project(ui::Window& window, Cx& cx);
    void save(ui::Window& window, Cx& cx);
    // `drag_was_active`: the framework just stopped an active drag.
    void cancel(bool drag_was_active, ui::Window& window, Cx& cx);

    // --- Refresh after sync ---
    void refresh_from_sync(const std::filesystem::path& database, ui::Window& window, Cx& cx);

    // --- Row motion ---
    void start_slide(SlideKind kind, Cx& cx);
    void slide_from(const Positions& old_positions, Cx& cx);
    void toggle(TaskId id, ui::Window& window, Cx& cx);
    void finish_lingering(ui::Instant instant, Cx& cx);

    // --- Focus, scrolling and click-away ---
    void sync_task_focus(bool window_active, Cx& cx);
    bool selection_started() const;
    // The drawing calls this with each row's measured bounds (window coordinates): the row that
    // `scroll_request` names is brought into view on the next frame, edge to edge.
    void scroll_row_into_view(const ListItem& item, ui::Bounds<float> row, ui::Window& window);
    void clickaway(ui::Window& window, Cx& cx);

    // --- Popups ---
    void show_context_menu(MenuTarget target, NativeMenu menu, ui::Point<float> position, ui::Window& window,
                           Cx& cx);
    void show_task_menu(TaskId id, ui::Point<float> position, ui::Window& window, Cx& cx);
    void show_archive_menu(TaskId id, ui::Point<float> position, ui::Window& window, Cx& cx);
    void show_trash_menu(TrashItem item, ui::Point<float> position, ui::Window& window, Cx& cx);
    void show_project_menu(ProjectId id, ui::Point<float> position, ui::Window& window, Cx& cx);
    TaskMenuAction task_menu_command(TaskId clicked, TaskMenuCommand command) const;
    void task_menu_action(const TaskMenuAction& action, ui::Window& window, Cx& cx);
    void trash_menu_action(const TrashMenuAction& action, ui::Window& window, Cx& cx);
    // The bridge reports the end of the popup of `generation`, with the chosen tag if any.
    void menu_closed(std::uint64_t generation, std::optional<std::int64_t> tag, ui::Window& window, Cx& cx);
    void run_menu_action(const MenuAction& action, ui::Window& window, Cx& cx);

    // --- Purge confirmation ---
    void purge_trash(ui::Window& window, Cx& cx);

    // --- Drag and drop ---
    void clear_drag();
    void begin_task_drag(const TaskDrag& drag, ui::WeakEntity<DragPreview> preview, Cx& cx);
    void set_task_slot(std::optional<TaskSlot> slot, Cx& cx);
    void drop_tasks_at_slot(const TaskDrag& drag, TaskSlot slot, ui::Point<float> pointer, ui::Window& window,
                            Cx& cx);
    void drop_tasks_at_end(const TaskDrag& drag, std::optional<ProjectId> project, ListChoice list,
                           ui::Window& window, Cx& cx);
    void drop_tasks_on_list(const TaskDrag& drag, ListChoice list, ui::Window& window, Cx& cx);
    void drop_tasks_in_project(const TaskDrag& drag, std::optional<ProjectId> project, ui::Window& window,
                               Cx& cx);
    void drop_tasks_on_project(const TaskDrag& drag, ProjectId project, ui::Window& window, Cx& cx);
    void begin_project_drag(ProjectId id, ui::WeakEntity<DragPreview> preview, Cx& cx);
    void set_project_slot(SlotSide side, ProjectId neighbour, bool nest, Cx& cx);
    void drop_project_at_slot(const ProjectDrag& drag, ui::Point<float> pointer, Cx& cx);
    void set_preview_compact(bool compact, Cx& cx);
    std::optional<ui::Point<float>> landing_offset(const std::optional<ui::Bounds<float>>& bounds, float dx,
                                                   float dy, ui::Point<float> pointer, Cx& cx) const;
    std::vector<ProjectId> project_drag_rows() const;

    // --- Leaving rows, headings and markers ---
    void sync_filter_exits(Cx& cx);
    float filter_opacity(TaskId id, ui::Instant now) const;
    void sync_heading_exits(Cx& cx);
    void sync_started_markers(Cx& cx);
    static float marker_strength(TaskId id, bool shown, const MarkerMap& markers, ui::Instant now);

private:
    static Quenza build(Store store, ui::Window& window, Cx& cx);
    Quenza(Store store, ui::Entity<TextField> new_task_title, ui::Entity<TextField> new_task_notes,
           ui::Entity<TextField> project_name, ui::Entity<TextField> task_title,
           ui::Entity<TextField> task_notes, ui::Entity<TextField> list_notes, ui::FocusHandle list_focus);

    std::vector<const Task*> compute_visible_tasks() const;
    bool compute_view_has_tasks(ListKind kind) const;
    std::string field_text(const ui::Entity<TextField>& field, ui::App& app) const;
    void set_field(const ui::Entity<TextField>& field, std::string text, ui::App& app);
    void focus_field(const ui::Entity<TextField>& field, ui::Window& window, ui::App& app);
    void clear_selections();
    void switch_to_now();
    bool by_project() const;
    std::optional<std::string> store_path() const;
    void begin_typed_write();
    void end_typed_write(bool written);
    // Writes the kept typing after an autosave and reports it (see autosave_title).
    void write_autosave(bool keyed, Cx& cx);
    // Writes the kept typing, oldest first, and records the sessions it completes.
    base::Result<void> write_typing();
    // The same, at the end of a session: the error line says how it went.
    void retry_typing();
    // The store halves of finishing the drafts; none when the write failed (reported).
    std::optional<TaskId> write_new_task(Cx& cx);
    std::optional<ProjectId> write_project_name(Cx& cx);
    void after_task_placement(const std::vector<TaskId>& ids, ui::Window& window);
    void restore_navigation_view(ui::App& app);
    void lift_started(const std::vector<TaskId>& targets);
};

// The view a "navigation.view" preference names, when it is one the store has.
std::optional<Quenza::RememberedView> navigation_view(std::string_view value, const Store& store);

} // namespace quenza
