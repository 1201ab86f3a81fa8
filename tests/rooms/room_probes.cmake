# Builds that must fail: a one-line source compiled with exactly the header
# folders a room's own files get, including a header of a room above it.
# Each must stop at that #include; the controls, which include only from the
# room itself and below, must build, so a failure means the arrow and not a
# broken probe.  The tests build in this build folder, so they take turns
# with the installs that do too.

# One probe: `twin_probe_<name>`, compiled as room `room` sees the tree.
function(twin_room_probe name room)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/room_probes/${name}.cc)
  set(text "")
  foreach(header ${ARGN})
    string(APPEND text "#include \"${header}\"\n")
  endforeach()
  file(CONFIGURE OUTPUT ${source} CONTENT "${text}" @ONLY)
  add_library(twin_probe_${name} OBJECT EXCLUDE_FROM_ALL ${source})
  target_include_directories(twin_probe_${name} PRIVATE
                             $<TARGET_PROPERTY:twin_${room},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(twin_probe_${name} PRIVATE
                             $<TARGET_PROPERTY:twin_${room},INTERFACE_COMPILE_DEFINITIONS>)
  add_test(NAME room_probe_${name}
           COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target twin_probe_${name})
  set_tests_properties(room_probe_${name} PROPERTIES RESOURCE_LOCK twin_build_install)
endfunction()

# A probe whose build must stop because `header` is not to be found.
function(twin_upward_probe name room header)
  twin_room_probe(${name} ${room} ${header})
  string(REPLACE "." "\\." pattern "${header}")
  set_tests_properties(room_probe_${name} PROPERTIES
                       PASS_REGULAR_EXPRESSION "${pattern}.*(No such file|not found)")
endfunction()

twin_upward_probe(platform_sees_no_kit platform kit/text.h)
twin_upward_probe(kit_sees_no_host kit host/host_failure.h)
twin_upward_probe(host_sees_no_config host config/board_settings.h)
twin_upward_probe(config_sees_no_scan config scan/dupe_scan.h)
twin_upward_probe(scan_sees_no_checker scan checker/checker_run.h)
twin_upward_probe(frame_sees_no_scan frame scan/dupe_scan.h)
twin_upward_probe(frame_sees_no_checker frame checker/checker_run.h)
twin_upward_probe(similar_sees_no_scan similar scan/dupe_scan.h)
twin_upward_probe(checker_sees_no_toolbox checker toolbox/board_folder.h)
twin_upward_probe(lister_sees_no_toolbox lister toolbox/board_folder.h)
twin_upward_probe(toolbox_sees_no_checker toolbox checker/checker_run.h)
twin_upward_probe(checker_sees_no_lister checker lister/lister_run.h)
twin_upward_probe(watcher_sees_no_checker watcher checker/checker_run.h)

# Controls: each room sees itself and every room below it.
twin_room_probe(checker_sees_below checker checker/checker_run.h frame/host_stop.h scan/dupe_scan.h
                config/board_settings.h host/network_lookup.h kit/text.h platform/files.h)
twin_room_probe(toolbox_sees_below toolbox toolbox/board_folder.h frame/dry_run_report.h
                config/builtin_messages.h host/host_paths.h)
twin_room_probe(watcher_sees_below watcher watcher/watch_run.h frame/program_main.h host/user_file.h)
