# The VT/HP layer: sequence tables, the layer, vendor commands, host output
# and the differential run against libvterm (skipped without it).
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(VTERM QUIET IMPORTED_TARGET vterm)
endif()

# The differential run's references, shared with the byte layers' test.
add_library(qx_vt_reference STATIC vt_reference.cpp)
target_link_libraries(qx_vt_reference PUBLIC qx_vt_screen_dump)
target_compile_definitions(qx_vt_reference PRIVATE QX_VT_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures/vt")
if(VTERM_FOUND)
  target_link_libraries(qx_vt_reference PRIVATE PkgConfig::VTERM)
  target_compile_definitions(qx_vt_reference PRIVATE QX_HAVE_LIBVTERM=1)
endif()
qx_warnings(qx_vt_reference)

qx_add_test(NAME test_client_emulation_vt
  SOURCES vt_sequences_test.cpp vt_layer_test.cpp vt_vendor_test.cpp vt_output_test.cpp
          vt_diff_test.cpp vt_config_test.cpp ../config/termcfg_writer.cpp
          vt_keys_test.cpp vt_block_test.cpp vt_runs_test.cpp
          hp_parser_test.cpp hp_transfer_test.cpp hp_keys_test.cpp hp_terminfo_test.cpp
  LIBS qx_vt_reference qx_vt_screen_dump qx_client)
target_compile_definitions(test_client_emulation_vt PRIVATE QX_HP_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures/hp")
