# The floors of the libraries below the windows, which tools/check-layers.py reads from the build
# folder: a library links only libraries of its own floor or of the floors its floor uses.
#
# A floor is declared once, lowest first, with the floors below it that its libraries may use:
#
#   tavrel_floor(<floor> [USES <floor>...])
#
# (a floor uses what the floors it names use, too), and a library is put on its floor where it is
# declared, with the target property TAVREL_FLOOR:
#
#   add_library(sim_common STATIC ...)
#   set_target_properties(sim_common PROPERTIES TAVREL_FLOOR simulated_boards)
#
# Libraries of tests, fuzz targets and benchmarks have no floor: the check holds them to the floor
# of the folder they test. The windows' floors are their folders under Tavrel/.

# tavrel_floor(<floor> [USES <floor>...]): a floor, above those it uses, which must be declared.
function(tavrel_floor name)
  cmake_parse_arguments(F "" "" "USES" ${ARGN})
  get_property(floors GLOBAL PROPERTY TAVREL_FLOORS)
  if(name IN_LIST floors)
    message(FATAL_ERROR "the floor ${name} is declared twice")
  endif()
  foreach(used ${F_USES})
    if(NOT used IN_LIST floors)
      message(FATAL_ERROR "the floor ${name} uses ${used}, which is no floor declared below it")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY TAVREL_FLOORS ${name})
  set_property(GLOBAL PROPERTY TAVREL_FLOOR_USES_${name} "${F_USES}")
endfunction()

# The targets of <dir> and of all folders below it.
function(tavrel_targets_below out dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    tavrel_targets_below(below ${subdir})
    list(APPEND targets ${below})
  endforeach()
  set(${out} "${targets}" PARENT_SCOPE)
endfunction()

# Writes the floors and the floor of every library that has one into <build>/tavrel-floors.json,
# where the layer check finds them; a library on a floor that is not declared fails the configure.
function(tavrel_write_floors)
  get_property(floors GLOBAL PROPERTY TAVREL_FLOORS)
  set(floor_entries "")
  foreach(floor ${floors})
    get_property(uses GLOBAL PROPERTY TAVREL_FLOOR_USES_${floor})
    list(TRANSFORM uses PREPEND "\"")
    list(TRANSFORM uses APPEND "\"")
    list(JOIN uses ", " uses)
    list(APPEND floor_entries "    \"${floor}\": [${uses}]")
  endforeach()
  tavrel_targets_below(targets ${PROJECT_SOURCE_DIR})
  set(library_entries "")
  foreach(target ${targets})
    get_target_property(floor ${target} TAVREL_FLOOR)
    if(NOT floor)
      continue()
    endif()
    if(NOT floor IN_LIST floors)
      message(FATAL_ERROR "${target} is put on the floor ${floor}, which is not declared (cmake/Floors.cmake)")
    endif()
    list(APPEND library_entries "    \"${target}\": \"${floor}\"")
  endforeach()
  list(JOIN floor_entries ",\n" floor_entries)
  list(JOIN library_entries ",\n" library_entries)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/tavrel-floors.json
       CONTENT "{\n  \"floors\": {\n${floor_entries}\n  },\n  \"libraries\": {\n${library_entries}\n  }\n}\n"
       @ONLY)
endfunction()
