# Test code (the test programs, their support libraries and the precompiled headers they reuse:
# everything that links gtest) is compiled for a quick build rather than for speed; what it tests,
# the program's libraries, keeps the build type's optimisation.
#
# - In the optimised builds it is compiled at -O0: the gtest macros and matchers expand in every
#   test, and optimising them is a tenth to a sixth of a test source's compile; the tests spend
#   their time in the libraries, not in their own code. Debug builds keep their own level.
# - In the clang build of the sanitizer tests and the fuzz targets it needs neither the fuzzer's
#   coverage nor the optimisation that makes fuzzing fast: without both a test source compiles in
#   well under half the time, and the sanitizers check it as thoroughly.
# - The sources of one target are compiled together, up to eight in one unit: the headers of the
#   program, the toolkit and gtest, and the templates they instantiate, are then parsed and
#   instantiated once for the batch instead of once per source, which halves the compile of a
#   test program of several sources. So the names that the sources of one target define at file
#   scope (those of anonymous namespaces and static ones included) must differ, and a using
#   directive at file scope reaches the sources after it; a helper that several tests of a target
#   share goes into their common header. Compiled together, a source counts as included, so GCC
#   takes a test whose fixture sits in the source's anonymous namespace for one in a header
#   (-Wsubobject-linkage); in a test source that is what the namespace is for, so that warning is
#   left out of test code.
set(tavrel_unity_warnings $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
set(tavrel_test_optimisation $<$<CONFIG:RelWithDebInfo,Release>:-O0>)
if(TAVREL_FUZZ)
  set(tavrel_test_optimisation -O0 -fno-sanitize=fuzzer-no-link)
endif()

function(tavrel_optimise_tests_less)
  tavrel_targets_below(targets ${PROJECT_SOURCE_DIR})
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    tavrel_usage_flags(flags ${target})
    if(GTest::gtest IN_LIST flags_LINKED OR GTest::gmock IN_LIST flags_LINKED
       OR GTest::gtest_main IN_LIST flags_LINKED)
      target_compile_options(${target} PRIVATE ${tavrel_test_optimisation} ${tavrel_unity_warnings})
      set_property(TARGET ${target} PROPERTY TAVREL_TEST_CODE ON)
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    endif()
  endforeach()
endfunction()

tavrel_optimise_tests_less()
