# The target sanitizer_tests, which builds the tests of the layers below the windows and what they
# run, and the label "gui" on every test that needs the toolkit; applied once every folder has
# declared its targets.
#
# The sanitizer build (`make test-sanitize`) and the fuzz build (`make fuzz`) are one clang build
# with windows, so that the libraries both need are compiled once: the sanitizer stage builds
# sanitizer_tests and runs the tests not labelled "gui", the fuzz stage then builds only the fuzz
# targets and the window pieces they link. The tests are those a build without windows
# (TAVREL_GUI=OFF) has: none of the program's folder and none that links the program's library.
# Window tests carry "gui" already; the plain test programs of the windows' side get it here.
#
# The selection is by a label that the tests below the windows lack rather than one they carry: the
# test list that discovery hands to the labels' file leaves out names with brackets in them.

# Whether <target> belongs to the windows: it is in the program's folder, is one of the windows'
# libraries or links their base.
function(tavrel_is_window_target out target)
  get_target_property(dir ${target} SOURCE_DIR)
  string(FIND "${dir}/" "${PROJECT_SOURCE_DIR}/Tavrel/" in_program_folder)
  tavrel_usage_flags(flags ${target})
  if(in_program_folder EQUAL 0 OR target MATCHES "^tavrel_" OR tavrel_core IN_LIST flags_LINKED)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(tavrel_apply_sanitizer_tests)
  add_custom_target(sanitizer_tests)
  get_property(fuzz_list GLOBAL PROPERTY TAVREL_FUZZ_LIST)
  list(TRANSFORM fuzz_list REPLACE " .*" "")
  tavrel_targets_below(targets ${PROJECT_SOURCE_DIR})
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL INTERFACE_LIBRARY OR target IN_LIST fuzz_list)
      continue()
    endif()
    tavrel_is_window_target(window ${target})
    if(window)
      # A program of tavrel_test on the windows' side.
      get_target_property(test ${target} TAVREL_TEST)
      if(test)
        get_target_property(labels ${target} TAVREL_TEST_LABELS)
        if(NOT labels)
          set(labels "")
        endif()
        list(APPEND labels gui)
        tavrel_label_discovered_tests(${target} gui_labels "${labels}")
      endif()
      continue()
    endif()
    # Everything a build without windows builds, as the tests may run the programs and load the
    # libraries beside them.
    get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
    if(NOT excluded)
      add_dependencies(sanitizer_tests ${target})
    endif()
  endforeach()
endfunction()

tavrel_apply_sanitizer_tests()
