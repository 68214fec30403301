# The application object, the session table, the idle pass and the message
# file. The tests that run the client read the data files the build makes.
set(QX_APP_TEST_DEFINES
  QX_BUILT_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
  QX_SABLIROX_PROGRAM="$<TARGET_FILE:Sablirox>")
foreach(name message_file session_dispatch idle app app_foreground app_messages start_host)
  qx_add_test(NAME test_client_${name} SOURCES ${name}_test.cpp LIBS qx_client)
  target_compile_definitions(test_client_${name} PRIVATE ${QX_APP_TEST_DEFINES})
  add_dependencies(test_client_${name} client_data_files Sablirox VUDidaduv)
endforeach()
qx_add_test(NAME test_client_session_alloc SOURCES session_alloc_test.cpp LIBS qx_client)
target_compile_definitions(test_client_startup PRIVATE QX_BUILT_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
add_dependencies(test_client_startup client_data_files)
add_dependencies(test_client_app_foreground qx_window_probe qxtestscan)
target_sources(test_client_app_foreground PRIVATE ../peripherals/scanner_fixture.cpp)
add_dependencies(test_client_session_dispatch qxtestscan)
# The Web pop-up's tests put a test browser in the session's place.
target_sources(test_client_app PRIVATE ../web/test_browser.cpp)
target_sources(test_client_session_dispatch PRIVATE ../peripherals/scanner_fixture.cpp)
