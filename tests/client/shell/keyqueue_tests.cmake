# The key queue and the key input functions on real sessions (the display
# tests' host-view fixture gives them).
qx_add_test(NAME test_client_keyqueue
  SOURCES key_queue_test.cpp key_road_vt.cpp ../display/view_fixture.cpp ../display/host_view_fixture.cpp
  LIBS qx_client qxreplay_trace)
target_compile_definitions(test_client_keyqueue PRIVATE
  QX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  QX_BUILT_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
add_dependencies(test_client_keyqueue client_data_files)
