# The Windows download twinward-<version>-win64.zip (target twin_windows_zip):
# the four programs, the sample TWINWARD.CFG, the manual pages as text, the
# licence, README-Windows.txt and the logon task's XML.

find_program(TWIN_GROFF groff REQUIRED)
set(TWIN_ZIP_STAGE ${CMAKE_CURRENT_BINARY_DIR}/win64)
set(TWIN_ZIP ${CMAKE_CURRENT_BINARY_DIR}/twinward-${PROJECT_VERSION}-win64.zip)
set(TWIN_ZIP_TEXTS)
foreach(source IN LISTS TWIN_MAN_SOURCES)
  get_filename_component(page ${source} NAME)
  get_filename_component(name ${source} NAME_WE)
  set(text ${TWIN_ZIP_STAGE}/${name}.txt)
  # The page with the version in its title line (made for the package),
  # set as plain text.
  add_custom_command(OUTPUT ${text}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TWIN_ZIP_STAGE}
    COMMAND sh -c "\"$0\" -man -Tascii -P-c -P-b -P-u \"$1\" > \"$2\"" ${TWIN_GROFF}
            ${CMAKE_CURRENT_BINARY_DIR}/man/${page} ${text}
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz VERBATIM)
  list(APPEND TWIN_ZIP_TEXTS ${text})
endforeach()
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/README-Windows.txt ${TWIN_ZIP_STAGE}/README-Windows.txt @ONLY
               NEWLINE_STYLE CRLF)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/LICENSE ${TWIN_ZIP_STAGE}/LICENSE.txt NEWLINE_STYLE CRLF)
# The logon task's XML for importing by hand (the one --install-task
# writes, for an example board).
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/twinwatch-task.xml ${TWIN_ZIP_STAGE}/twinwatch-task.xml COPYONLY)
add_custom_command(OUTPUT ${TWIN_ZIP}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:twinward> $<TARGET_FILE:twinroll> $<TARGET_FILE:twinhost>
          $<TARGET_FILE:twinwatch> ${CMAKE_CURRENT_BINARY_DIR}/TWINWARD.CFG ${TWIN_ZIP_STAGE}
  COMMAND ${CMAKE_STRIP} ${TWIN_ZIP_STAGE}/twinward.exe ${TWIN_ZIP_STAGE}/twinroll.exe ${TWIN_ZIP_STAGE}/twinhost.exe
          ${TWIN_ZIP_STAGE}/twinwatch.exe
  COMMAND ${CMAKE_COMMAND} -E rm -f ${TWIN_ZIP}
  COMMAND ${CMAKE_COMMAND} -E chdir ${TWIN_ZIP_STAGE} ${CMAKE_COMMAND} -E tar cf ${TWIN_ZIP} --format=zip
          twinward.exe twinroll.exe twinhost.exe twinwatch.exe TWINWARD.CFG README-Windows.txt LICENSE.txt
          twinward.txt twinroll.txt twinhost.txt twinwatch.txt twinwatch-task.xml
  DEPENDS twinward twinroll twinhost twinwatch twin_sample_config ${TWIN_ZIP_TEXTS}
          ${TWIN_ZIP_STAGE}/README-Windows.txt ${TWIN_ZIP_STAGE}/LICENSE.txt ${TWIN_ZIP_STAGE}/twinwatch-task.xml
  VERBATIM)
add_custom_target(twin_windows_zip DEPENDS ${TWIN_ZIP})
