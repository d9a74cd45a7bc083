# The installed program, laid out as a desktop program of the distribution (`cmake --install`, with
# DESTDIR, under any prefix), and its Debian package (`make package`, through CPack).
#   bin/                              Tavrel, troip-passwd
#   lib/tavrel/                       zpimpl_troip.so, which Tavrel loads at run time
#   share/tavrel/bitfiles/<model>/    flashloader.bit, one per board model
#   share/tavrel/customdevices.toml   the program's custom devices (the administrator's; not installed)
#   lib/udev/rules.d/                 the boards' access rule
#   share/applications/, share/icons/hicolor/<size>/apps/, share/man/man1/
#   share/doc/tavrel/                 README.md, copyright, changelog.gz
#   share/doc/tavrel/examples/        the demo: its boards file, bitstreams, panel file and script
# The program finds lib/tavrel and share/tavrel from its own folder (Tavrel/core/src/AppPaths.cpp holds
# the same two relative paths), so the folders are fixed here rather than taken from GNUInstallDirs.
if(NOT TARGET Tavrel)
  return()
endif()

set(tavrel_library_folder lib/tavrel)
set(tavrel_data_folder share/tavrel)

install(TARGETS Tavrel troip-passwd RUNTIME DESTINATION bin)
# A shared library is read, not run: not executable, as the distribution installs its own.
install(TARGETS troip LIBRARY DESTINATION ${tavrel_library_folder}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# The flash loaders are written by a build step into bitfiles/ beside the program.
install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/bitfiles/ DESTINATION ${tavrel_data_folder}/bitfiles
        FILES_MATCHING PATTERN flashloader.bit)
install(FILES ${PROJECT_SOURCE_DIR}/tools/70-tavrel-boards.rules DESTINATION lib/udev/rules.d)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/tavrel.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION share/doc/tavrel)
# The demo, started as the README and the manual page say, from where the distribution keeps
# examples.
install(FILES ${PROJECT_SOURCE_DIR}/examples/demo-boards.toml ${PROJECT_SOURCE_DIR}/examples/demo.xtr
              ${PROJECT_SOURCE_DIR}/examples/demo.lua ${TAVREL_DEMO_BITSTREAMS}/demo.bit
              ${TAVREL_DEMO_BITSTREAMS}/demo.bin
        DESTINATION share/doc/tavrel/examples)

# The manual pages, with the program's version, and the changelog, compressed as the
# distribution's are (gzip -9n: no name or time stamp in it, so the same text gives the same file).
set(tavrel_compressed_docs "")
function(tavrel_compressed_doc source destination)
  add_custom_command(
    OUTPUT ${source}.gz
    COMMAND gzip -9nf -k ${source}
    DEPENDS ${source}
    VERBATIM)
  install(FILES ${source}.gz DESTINATION ${destination})
  set(tavrel_compressed_docs ${tavrel_compressed_docs} ${source}.gz PARENT_SCOPE)
endfunction()
foreach(page Tavrel.1 troip-passwd.1)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/${page}.in ${CMAKE_BINARY_DIR}/packaging/${page} @ONLY)
  tavrel_compressed_doc(${CMAKE_BINARY_DIR}/packaging/${page} share/man/man1)
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/packaging/changelog COPYONLY)
tavrel_compressed_doc(${CMAKE_BINARY_DIR}/packaging/changelog share/doc/tavrel)

# The program's icon at the sizes of the desktop's icon theme, rendered from its drawing, which
# itself serves the scalable size.
set(tavrel_icon_svg ${PROJECT_SOURCE_DIR}/Tavrel/images/appicon.svg)
set(tavrel_icon_pngs "")
foreach(size 16 24 32 48 64 128 256)
  set(png ${CMAKE_BINARY_DIR}/packaging/icons/${size}x${size}/tavrel.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging/icons/${size}x${size}
    COMMAND rsvg-convert -w ${size} -h ${size} -o ${png} ${tavrel_icon_svg}
    DEPENDS ${tavrel_icon_svg}
    VERBATIM)
  list(APPEND tavrel_icon_pngs ${png})
  install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(tavrel_install_data ALL DEPENDS ${tavrel_icon_pngs} ${tavrel_compressed_docs})
install(FILES ${tavrel_icon_svg} DESTINATION share/icons/hicolor/scalable/apps RENAME tavrel.svg)

# Everything the install copies, built without the tests and benchmarks.
add_custom_target(tavrel_install_files)
add_dependencies(tavrel_install_files tavrel_run tavrel_install_data)

# The Debian package: tavrel_<version>_<architecture>.deb, under /usr, its dependencies those of the
# shared libraries the programs link (dpkg-shlibdeps), its binaries stripped as the distribution's
# are. Its maintainer scripts reload the udev rules after install and removal. CPack packs what the
# ordinary build folder installs, so the package costs no second build of the program; the
# hardening a Debian package carries comes from cmake/Hardening.cmake, and its copyright and
# changelog from packaging/.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrel)
set(CPACK_PACKAGE_VENDOR "Tavrel Developers")
set(CPACK_PACKAGE_CONTACT "Tavrel Developers <developers@tavrel.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop program for FPGA boards")
# One line of the control file per line here, each within the 80 columns the control file allows.
set(CPACK_PACKAGE_DESCRIPTION [=[
Tavrel lists the FPGA boards attached over USB 2.0, USB 3.0 or PCI Express,
configures their FPGA from a bitstream, loads panel files of controls bound to
the FPGA's endpoints, runs Lua scripts, and edits board settings, flash, clock
chips and reset profiles. troip-passwd keeps the password file of a
remote-device server.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded by GTK rather than linked: without it GTK cannot draw its own icons (check marks).
set(CPACK_DEBIAN_PACKAGE_DEPENDS librsvg2-common)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/postinst ${PROJECT_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# The install into a temporary folder, checked and started as a user would start it.
if(TAVREL_GUI)
  # The flash dialog on the demo's USB 3.0 board, run by the check from the installed program's
  # folder: it is never run from the build folder itself.
  add_executable(installed_flash_check ${PROJECT_SOURCE_DIR}/packaging/tests/InstalledFlashCheck.cpp)
  target_link_libraries(installed_flash_check PRIVATE tavrel_app_test_main devices_usb3_sim)
  add_test(NAME installed_program
           COMMAND ${PROJECT_SOURCE_DIR}/packaging/tests/installed_program_test.sh ${CMAKE_BINARY_DIR}
                   $<TARGET_FILE:installed_flash_check>)
  set_tests_properties(installed_program PROPERTIES LABELS gui TIMEOUT 300)
endif()

# The package's maintainer scripts, run against a stand-in udevadm.
set(tavrel_maintainer_scripts ${PROJECT_SOURCE_DIR}/packaging)
add_test(NAME maintainer_scripts
         COMMAND ${PROJECT_SOURCE_DIR}/packaging/tests/maintainer_scripts_test.sh ${tavrel_maintainer_scripts})

# The Debian package, built into a temporary folder and its control data and files checked.
add_test(NAME debian_package COMMAND ${PROJECT_SOURCE_DIR}/packaging/tests/debian_package_test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(debian_package PROPERTIES LABELS gui TIMEOUT 600)
