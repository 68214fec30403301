# The session runtime on a shown session (the display tests' host-view
# fixture): scans and scanned commands, print data, linking, screen lines,
# host test mode, screen buttons.
qx_add_test(NAME test_client_runtime_screens
  SOURCES scan_path_test.cpp print_data_test.cpp session_runtime_test.cpp shell_commands_test.cpp key_road_vt.cpp ../display/view_fixture.cpp ../display/host_view_fixture.cpp
  LIBS qx_client qxreplay_trace)
target_compile_definitions(test_client_runtime_screens PRIVATE
  QX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  QX_BUILT_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
add_dependencies(test_client_runtime_screens client_data_files)

# The power commands and the scanner reload with the tests' device and
# scanner libraries (tests/client/peripherals).
qx_add_test(NAME test_client_shell_devices
  SOURCES device_power_test.cpp ../peripherals/scanner_fixture.cpp
  LIBS qx_client)
add_dependencies(test_client_shell_devices qxtestdevice qxtestscan)

# Whole files and .bmp files against ImageMagick's fixtures.
qx_add_test(NAME test_client_bmp_file SOURCES bmp_file_test.cpp LIBS qx_client)
target_compile_definitions(test_client_bmp_file PRIVATE QX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

# The running-scripts dialog over looping scripts (the script tests'
# fixtures), driven through the automation interface.
qx_add_test(NAME test_client_running_scripts SOURCES running_scripts_test.cpp LIBS qx_client)
target_compile_definitions(test_client_running_scripts PRIVATE
  QX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  QX_BUILT_RESOURCE_MODULE="${CMAKE_BINARY_DIR}/bin/VUDidaduv.sbx")
add_dependencies(test_client_running_scripts VUDidaduv)

# The power questions and the running-scripts dialog on the sdl display
# under Xvfb, answered with the desktop's keys and mouse.
find_package(X11 QUIET)
get_property(QX_HAVE_SDL GLOBAL PROPERTY QX_HAVE_SDL)
if(QX_HAVE_SDL AND TARGET X11::Xtst)
  qx_add_test(NAME test_client_shell_dialogs_on_sdl SOURCES shell_dialogs_on_sdl_test.cpp
              LIBS qx_client X11::X11 X11::Xtst)
  target_compile_definitions(test_client_shell_dialogs_on_sdl PRIVATE
    QX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QX_BUILT_RESOURCE_MODULE="${CMAKE_BINARY_DIR}/bin/VUDidaduv.sbx")
  add_dependencies(test_client_shell_dialogs_on_sdl VUDidaduv)
else()
  message(STATUS "SDL2 or XTest (libxtst-dev) missing: test_client_shell_dialogs_on_sdl is not built")
endif()

# Sounds, time-outs, volume and the command keys on a shown session; the
# audio is the platform's model output, which keeps every call.
qx_add_test(NAME test_client_sounds_keys
  SOURCES sounds_test.cpp timeouts_test.cpp command_keys_test.cpp vthp_bell.cpp key_road_vt.cpp ../display/view_fixture.cpp ../display/host_view_fixture.cpp
  LIBS qx_client qxreplay_trace qx_rcscript)
target_compile_definitions(test_client_sounds_keys PRIVATE
  QX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  QX_BUILT_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
add_dependencies(test_client_sounds_keys client_data_files)

# The tones through SDL's disk audio driver, measured by sox (Debian sox).
qx_add_test(NAME test_client_tones_sox SOURCES tones_sox_test.cpp LIBS qx_client)
