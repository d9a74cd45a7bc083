# The hardening of a Debian package's programs (what dpkg-buildflags gives with hardening=+all,
# plus the stack clash and control-flow protection of newer releases), applied once every folder
# has declared its targets. The installed programs are built in the ordinary build folder, so the
# code they are made of (every library and program that is no test code) is hardened there, and
# the tests check that code as it is installed. Test code keeps its flags: it is compiled at -O0
# (cmake/TestOptimisation.cmake), where the checked functions of the C library do not work, and
# is never installed. The sanitizer and fuzz builds leave the hardening out: their
# instrumentation checks what it guards, and their programs are never installed.

include(CheckCXXCompilerFlag)
include(CheckPIESupported)

function(tavrel_harden_installed_code)
  if(TAVREL_SANITIZE OR TAVREL_FUZZ)
    return()
  endif()
  set(options "")
  foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "TAVREL_HAVE${flag}" have)
    check_cxx_compiler_flag(${flag} ${have})
    if(${have})
      list(APPEND options ${flag})
    endif()
  endforeach()
  # The C library's checked string and memory functions, which need optimised code (a debug build
  # would only warn); a definition from the caller's flags gives way to this one.
  list(APPEND options $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE> $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  # Programs and libraries linked position-independent, as their code is compiled, with their
  # relocations read-only once resolved, all of them at start-up.
  check_pie_supported(LANGUAGES C CXX)
  set(link_options LINKER:-z,relro LINKER:-z,now)

  tavrel_targets_below(targets ${PROJECT_SOURCE_DIR})
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(test_code ${target} TAVREL_TEST_CODE)
    if(test_code OR NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    target_compile_options(${target} PRIVATE ${options})
    if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
      target_link_options(${target} PRIVATE ${link_options})
    endif()
  endforeach()

  # A program is marked as protected (indirect branch tracking, shadow stack) only when every
  # object it is linked from is, and the start files of Debian 12's C library (crt1.o, crti.o,
  # crtn.o) are not, so the linker marks none of its programs, though their own code is compiled
  # for it. The installed ones are marked explicitly, by the GNU linker: lld would warn about each
  # start file at every link.
  if(TAVREL_HAVE_fcf_protection AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    foreach(target Tavrel troip-passwd troip)
      if(TARGET ${target})
        target_link_options(${target} PRIVATE -fuse-ld=bfd LINKER:-z,ibt LINKER:-z,shstk)
      endif()
    endforeach()
  endif()
endfunction()

tavrel_harden_installed_code()
