# From host screen to the view: the emulator objects and attribute mappers,
# the writers, the message lines, the display driver and the status screens,
# and the whole road from a loopback host.
qx_add_test(NAME test_client_hostview
  SOURCES view_fixture.cpp host_view_fixture.cpp attribute_mapping_test.cpp host_writers_test.cpp
          message_lines_test.cpp emulator_test.cpp display_driver_test.cpp status_screens_test.cpp vt_record_access.cpp
          vt_ring_access.cpp small_changes_test.cpp hp_record_access.cpp
          loopback_host_fixture.cpp end_to_end_test.cpp session_keys_test.cpp idle_after_flood_test.cpp
          ../net/tcp_fixture.cpp
          ../../peers/peer_process.cpp
  LIBS qx_client qxreplay_trace qxhtml qx_vt_reference)
target_compile_definitions(test_client_hostview PRIVATE
  QX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  QX_BUILT_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
add_dependencies(test_client_hostview client_data_files)

# The status screens of the terminal: notices, about and server screens, the
# login options menu, program diagnostics and host test mode.
qx_add_test(NAME test_client_status_screens
  SOURCES view_fixture.cpp host_view_fixture.cpp status_notices_test.cpp diagnostics_test.cpp host_test_mode_test.cpp
          loopback_host_fixture.cpp status_references_test.cpp ../../peers/peer_process.cpp
  LIBS qx_client qxreplay_trace)
target_compile_definitions(test_client_status_screens PRIVATE
  QX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  QX_BUILT_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
add_dependencies(test_client_status_screens client_data_files)
