# The documentation that is installed with the programs, and the Debian
# package (scripts/package.sh builds it; `cpack -G DEB` in a build folder
# does the same with that folder's settings).

set(TWIN_PACKAGE_MAINTAINER "TwinWard maintainers <twinward@example.org>"
    CACHE STRING "Maintainer named in the Debian package and its changelog")

# Manual pages: every man/NAME.SECTION, with the project version in its title
# line, installed compressed.
file(GLOB TWIN_MAN_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/man/*.[1-8])
set(TWIN_MAN_PAGES)
foreach(source IN LISTS TWIN_MAN_SOURCES)
  get_filename_component(page ${source} NAME)
  string(REGEX REPLACE ".*\\." "" section ${page})
  set(target ${CMAKE_CURRENT_BINARY_DIR}/man/${page})
  add_custom_command(OUTPUT ${target}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DTARGET=${target} -DVERSION=${PROJECT_VERSION}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/packaging/man_page.cmake
    DEPENDS ${source} ${CMAKE_CURRENT_SOURCE_DIR}/packaging/man_page.cmake VERBATIM)
  install(FILES ${target}.gz DESTINATION share/man/man${section})
  list(APPEND TWIN_MAN_PAGES ${target}.gz)
endforeach()

# The changelog in Debian's form, from CHANGELOG.md; it also keeps
# CHANGELOG.md's newest version equal to the project's.
set(TWIN_CHANGELOG ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${TWIN_CHANGELOG}
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian_changelog.sh
          ${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_VERSION} ${TWIN_PACKAGE_MAINTAINER}
          ${TWIN_CHANGELOG}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md ${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian_changelog.sh
  VERBATIM)
add_custom_target(twin_docs ALL DEPENDS ${TWIN_MAN_PAGES} ${TWIN_CHANGELOG})
# The copyright file in Debian's machine-readable form, naming the
# maintainer of this build.
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/copyright.in ${CMAKE_CURRENT_BINARY_DIR}/copyright @ONLY)
install(FILES ${TWIN_CHANGELOG} ${CMAKE_CURRENT_BINARY_DIR}/copyright
        DESTINATION share/doc/twinward)
# The commented example of the units' settings: etc/default/twinward of the
# prefix, /etc/default/twinward in the package.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/twinward.default DESTINATION etc/default RENAME twinward)

# The Debian package twinward_<version>_<arch>.deb.  Its dependencies come
# from dpkg-shlibdeps; the programs are stripped as dh_strip does; the package is native
# (no Debian revision), so its changelog is changelog.gz.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME twinward)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TWIN_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "duplicate-account guard for VBBS bulletin boards")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Console tools for the sysop of a VBBS bulletin-board system that find
duplicate user accounts: one caller signed up more than once, or accounts
that share a handle, a real name, a phone number or a password.
twinward checks a new account, mails the sysop a report and the caller a
notice, restricts phone numbers and reduces access as its settings ask;
twinroll lists every duplicate on the board; twinhost shows a board's
accounts and mail and builds test boards; twinwatch checks each signup as
soon as the board has written it, with systemd units for it and for a
nightly twinroll. They work on the board's own files while the board runs,
also for a board inside a DOS emulator.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_TWIN_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/strip_programs.cmake
                            ${CMAKE_CURRENT_SOURCE_DIR}/packaging/system_config.cmake)
# /etc/default/twinward is the sysop's to edit: an upgrade keeps the changes.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/conffiles "/etc/default/twinward\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)

# The package test builds its own release build in the folder "package" (the
# sanitizer build would only build the same package again).
if(TWIN_TESTS AND NOT TWIN_SANITIZE AND NOT WIN32)
  add_test(NAME package_deb
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/scripts/package_test.sh
                   ${CMAKE_CURRENT_BINARY_DIR}/package ${PROJECT_VERSION})
  set_tests_properties(package_deb PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 1800)
endif()
