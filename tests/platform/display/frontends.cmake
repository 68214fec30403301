# The person-facing displays: their parts on their own, and the sdl and text
# displays for real under Xvfb and tmux (failing, saying why, without them).
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(VTERM QUIET IMPORTED_TARGET vterm)
endif()
get_property(QX_HAVE_SDL GLOBAL PROPERTY QX_HAVE_SDL)

set(QX_DISPLAY_UNIT_SOURCES backends_test.cpp keys_test.cpp tty_input_test.cpp tty_screen_test.cpp)
if(QX_HAVE_SDL)
  list(APPEND QX_DISPLAY_UNIT_SOURCES sdl_keys_test.cpp)
endif()
qx_add_test(NAME test_display_frontends SOURCES ${QX_DISPLAY_UNIT_SOURCES} LIBS qxplatform)
if(VTERM_FOUND)
  target_link_libraries(test_display_frontends PRIVATE PkgConfig::VTERM)
  target_compile_definitions(test_display_frontends PRIVATE QX_HAVE_LIBVTERM=1)
endif()
if(QX_HAVE_SDL)
  # The key tables' test reads SDL's key names only; linking SDL would load
  # it into the process the loading test watches.
  find_package(SDL2 REQUIRED)
  get_target_property(QX_SDL2_INCLUDES SDL2::SDL2 INTERFACE_INCLUDE_DIRECTORIES)
  target_include_directories(test_display_frontends PRIVATE ${QX_SDL2_INCLUDES})
  target_compile_definitions(test_display_frontends PRIVATE QX_HAVE_SDL=1)
endif()

find_package(X11 QUIET)
if(QX_HAVE_SDL AND TARGET X11::Xtst)
  qx_add_test(NAME test_display_sdl SOURCES sdl_display_test.cpp LIBS qxplatform X11::X11 X11::Xtst)
else()
  message(STATUS "SDL2 or XTest (libxtst-dev) missing: test_display_sdl is not built")
endif()

add_executable(qx_text_probe text_probe.cpp)
target_link_libraries(qx_text_probe PRIVATE qxplatform)
qx_warnings(qx_text_probe)
qx_add_test(NAME test_display_text SOURCES text_display_test.cpp LIBS qxplatform)
add_dependencies(test_display_text qx_text_probe)
target_compile_definitions(test_display_text PRIVATE QX_TEXT_PROBE="$<TARGET_FILE:qx_text_probe>")
