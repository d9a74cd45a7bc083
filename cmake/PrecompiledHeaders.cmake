# Precompiled headers, applied once every folder has declared its targets, so that no folder's
# CMakeLists.txt needs a line for them.
#
# Most of a test program's compile time goes into parsing the C++ library, gtest and the toolkit;
# these are parsed once per build into a precompiled header that every test program reuses. The
# program's library, large and all toolkit, has one of its own. The other libraries have none:
# their sources read little beyond the C++ library, and GCC takes the code of a precompiled C++
# library for the project's own, so its false findings on the bounds of joined strings would show
# (the test programs leave those two checks out).
#
# A precompiled header only serves a compile whose flags it was made with: GCC ignores it (with a
# -Winvalid-pch warning) when the position-independent code, a sanitizer or a macro that its headers
# read differ, and clang refuses the compile when a macro defined in both differs. So each header is
# made by an owner target that takes the same usage requirements as the programs that reuse it, and
# a program reuses a header only when the definitions and options it takes from the libraries it
# links are exactly those of the owner, and only when it links what the header's inline code calls
# (gmock; for the toolkit's windows, the program's library). One that matches no owner builds
# without.
#
# The clang build of the sanitizer tests and the fuzz targets uses them too: parsing the toolkit is
# two fifths of an instrumented compile of a source of the program's library, and parsing gtest
# most of a test source's compile there. -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON turns them off.

set(tavrel_pch_std_headers
  <algorithm> <array> <atomic> <chrono> <cstdint> <cstring> <functional> <map> <memory> <mutex>
  <optional> <set> <string> <thread> <vector>)
set(tavrel_pch_test_headers ${tavrel_pch_std_headers} <gtest/gtest.h> <gmock/gmock.h>)
set(tavrel_pch_toolkit_headers
  <wx/wx.h> <wx/config.h> <wx/filename.h> <wx/image.h> <wx/tglbtn.h> <wx/xml/xml.h> <wx/xrc/xmlres.h>)

# The compile definitions and options that <target> takes, transitively, from the libraries it
# links, sorted. Left out are generator expressions and definitions of a quoted text (a path, a
# name), which no header of the C++ library, gtest or the toolkit reads; the target's own flags are
# left out too, as they are the folder's warnings and switches of the project's own code.
function(tavrel_usage_flags out target)
  set(flags "")
  get_target_property(todo ${target} LINK_LIBRARIES)
  if(NOT todo)
    set(todo "")
  endif()
  set(seen "")
  while(todo)
    list(POP_FRONT todo dependency)
    if(dependency MATCHES "\\$<" OR NOT TARGET ${dependency} OR dependency IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${dependency})
    foreach(property INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_OPTIONS INTERFACE_LINK_LIBRARIES)
      get_target_property(values ${dependency} ${property})
      if(NOT values)
        continue()
      endif()
      if(property STREQUAL INTERFACE_LINK_LIBRARIES)
        list(APPEND todo ${values})
      else()
        list(APPEND flags ${values})
      endif()
    endforeach()
  endwhile()
  list(FILTER flags EXCLUDE REGEX "\\$<")
  list(TRANSFORM flags REPLACE "^-D" "")
  list(FILTER flags EXCLUDE REGEX "^[A-Za-z_0-9]+=\".*\"$")
  set(${out}_LINKED "${seen}" PARENT_SCOPE)
  list(REMOVE_DUPLICATES flags)
  list(SORT flags)
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()

# tavrel_pch_owner(<name> HEADERS ... LINKS ... [FOR_LINKERS_OF <library>]): an object library that
# makes a precompiled header of HEADERS for executables (position-independent executable code) with
# the usage requirements of LINKS. FOR_LINKERS_OF: only programs that link <library> reuse it, as
# the header's inline code calls into it.
#
# An owner is declared in the folder of the tests it serves, beside what it links, so that it lies
# on their floor: the window tests' owners in Tavrel/tests and Tavrel/core/tests.
function(tavrel_pch_owner name)
  if(NOT tavrel_precompiled_headers)
    return()
  endif()
  cmake_parse_arguments(P "" "FOR_LINKERS_OF" "HEADERS;LINKS" ${ARGN})
  set(source ${CMAKE_BINARY_DIR}/CMakeFiles/${name}.cpp)
  file(WRITE ${source} "// The precompiled header's own compile; it makes no code.\n")
  add_library(${name} OBJECT ${source})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(${name} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
  target_link_libraries(${name} PRIVATE ${P_LINKS})
  target_precompile_headers(${name} PRIVATE ${P_HEADERS})
  set_target_properties(${name} PROPERTIES TAVREL_PCH_FOR_LINKERS_OF "${P_FOR_LINKERS_OF}")
  set_property(GLOBAL APPEND PROPERTY TAVREL_PCH_OWNERS ${name})
endfunction()

function(tavrel_apply_precompiled_headers)
  tavrel_pch_owner(tavrel_pch_test HEADERS ${tavrel_pch_test_headers} LINKS GTest::gmock GTest::gtest
                   FOR_LINKERS_OF GTest::gmock)
  get_property(owners GLOBAL PROPERTY TAVREL_PCH_OWNERS)
  # The owner declared last is tried first: the folders of the higher floors are declared after
  # those below, and a shell test, which links the floors' libraries too, takes the shell's header.
  list(REVERSE owners)
  foreach(owner ${owners})
    tavrel_usage_flags(owner_flags_${owner} ${owner})
  endforeach()

  tavrel_targets_below(targets ${PROJECT_SOURCE_DIR})
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL EXECUTABLE)
      continue()
    endif()
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    if(own OR reused OR target IN_LIST owners)
      continue()
    endif()
    tavrel_usage_flags(flags ${target})
    foreach(owner ${owners})
      get_target_property(needed ${owner} TAVREL_PCH_FOR_LINKERS_OF)
      if(needed AND NOT needed IN_LIST flags_LINKED)
        continue()
      endif()
      if("${flags}" STREQUAL "${owner_flags_${owner}}")
        target_precompile_headers(${target} REUSE_FROM ${owner})
        # GCC takes the code of a precompiled C++ library for the program's own, so the false
        # findings on the bounds of joined strings that it keeps quiet about in system headers
        # would show in the optimised builds.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
          target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow)
        endif()
        break()
      endif()
    endforeach()
  endforeach()
endfunction()

if(CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$" AND NOT CMAKE_DISABLE_PRECOMPILE_HEADERS)
  set(tavrel_precompiled_headers ON)
else()
  set(tavrel_precompiled_headers OFF)
endif()

# Called once every folder has declared its targets.
function(tavrel_precompile_headers)
  if(NOT tavrel_precompiled_headers)
    return()
  endif()
  # The windows' libraries are large and linked by everything with windows: their base makes a
  # header with its own flags, and the floors above it, built with the same flags, reuse it.
  if(TARGET tavrel_core)
    target_precompile_headers(tavrel_core PRIVATE ${tavrel_pch_std_headers} ${tavrel_pch_toolkit_headers})
    foreach(floor tavrel_panels tavrel_firmware tavrel_devicetools tavrel_app)
      if(TARGET ${floor})
        target_precompile_headers(${floor} REUSE_FROM tavrel_core)
      endif()
    endforeach()
  endif()
  tavrel_apply_precompiled_headers()
endfunction()
