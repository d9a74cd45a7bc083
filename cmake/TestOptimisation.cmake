# Test code is compiled at -O1 in the optimised builds: what it tests, the program's libraries,
# keeps -O2, while the test programs, their support libraries and the precompiled headers they
# reuse (everything that links gtest), whose gtest macros and matchers expand in every test,
# compile in about a quarter less time. Debug builds keep their own level.
set(tavrel_test_optimisation $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
# In the clang build of the sanitizer tests and the fuzz targets, test code needs neither the
# fuzzer's coverage nor the optimisation that makes fuzzing fast: without both a test source
# compiles in well under half the time, and the sanitizers check it as thoroughly.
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
      target_compile_options(${target} PRIVATE ${tavrel_test_optimisation})
      set_property(TARGET ${target} PROPERTY TAVREL_TEST_CODE ON)
    endif()
  endforeach()
endfunction()

tavrel_optimise_tests_less()
