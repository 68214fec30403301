# The HP 700/92 session on the view: the label screen, the modes menu and
# host messages, and real curses programs behind telnetd against tmux.
qx_add_test(NAME test_client_hp_view
  SOURCES view_fixture.cpp host_view_fixture.cpp loopback_host_fixture.cpp hp_record_access.cpp
          hp_programs_test.cpp hp_screens_test.cpp ../../peers/peer_process.cpp
  LIBS qx_client qxreplay_trace)
target_compile_definitions(test_client_hp_view PRIVATE
  QX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  QX_BUILT_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
add_dependencies(test_client_hp_view client_data_files)
