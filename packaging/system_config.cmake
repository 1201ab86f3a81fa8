# Run by CPack on its staging folder before it packs: the settings installed
# under the prefix's etc/ go to the system's /etc, where Debian keeps them.
set(staging "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
if(IS_DIRECTORY "${staging}/usr/etc")
  if(EXISTS "${staging}/etc")
    message(FATAL_ERROR "${staging}/etc exists already")
  endif()
  file(RENAME "${staging}/usr/etc" "${staging}/etc")
endif()
