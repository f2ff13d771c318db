# Sources that are compiled alone rather than batched with their neighbours (see QUENZA_UNITY):
# each holds a file-local helper whose name another source of the same target also uses, or
# headers whose macros must not reach the sources after it. Paths are from the repository root.
set(quenza_unity_alone
    app/main_view/motion.cpp
    app/main_window/task_list.cpp
    core/cloud/worker.cpp
    core/replica/prepare.cpp
    core/replica/tests/cycle_test.cpp
    ui/render/cairo_renderer.cpp
    ui/text/text_run.cpp
    velloc/input/tests/layout_geometry_test.cpp
    velloc/input/text_input.cpp
    velloc/input/undo_manager.cpp
    velloc/scroll_bounce.cpp
    velloc/scrollbar.cpp
    velloc/text/format/html_import.cpp
    velloc/text/format/markdown_import.cpp
    velloc/text/format/markdown_inline.cpp
    velloc/text/key_bindings.cpp
    velloc/text/text_view.cpp
    velloc/text/render/word_range.cpp
    velloc/text/render/local_image_source.cpp
    velloc/text/tests/data_image_test.cpp
    velloc/text/tests/inline_object_test.cpp
    velloc/text/tests/measured_list_test.cpp
    velloc/text/tests/selection_test.cpp
    velloc/text_selection/tests/scope_test.cpp
    ui/platform/sdl/window_move.cpp
    ui/platform/sdl/x11_frame.cpp
    ui/platform/sdl/tests/x11_cover.cpp
    bench/startup_watch.cpp
    core/store/trash.cpp)

# Marks the listed sources of a target; called from the module helpers, in the directory scope
# that owns the target's source properties.
function(quenza_unity_exclusions)
    foreach(source IN LISTS ARGN)
        get_filename_component(absolute "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}" "${absolute}")
        if(relative IN_LIST quenza_unity_alone)
            set_source_files_properties("${source}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
    endforeach()
endfunction()
