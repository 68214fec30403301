# The terminal window's key, character, stylus and scroll messages and the
# keyboard state of the application object.
qx_add_test(NAME test_client_keymsgs SOURCES keymsgs_test.cpp key_road_vt.cpp LIBS qx_client)
target_compile_definitions(test_client_keymsgs PRIVATE QX_BUILT_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
add_dependencies(test_client_keymsgs client_data_files VUDidaduv)
