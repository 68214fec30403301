# The VT/HP layer: sequence tables, the layer, vendor commands, host output
# and the differential run against libvterm (skipped without it).
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(VTERM QUIET IMPORTED_TARGET vterm)
endif()

qx_add_test(NAME test_client_emulation_vt
  SOURCES vt_sequences_test.cpp vt_layer_test.cpp vt_vendor_test.cpp vt_output_test.cpp
          vt_diff_test.cpp vt_config_test.cpp ../config/termcfg_writer.cpp
          vt_keys_test.cpp vt_block_test.cpp vt_runs_test.cpp
          hp_parser_test.cpp hp_transfer_test.cpp hp_keys_test.cpp hp_terminfo_test.cpp
  LIBS qx_vt_screen_dump qx_client)
target_compile_definitions(test_client_emulation_vt PRIVATE
  QX_VT_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures/vt")
if(VTERM_FOUND)
  target_link_libraries(test_client_emulation_vt PRIVATE PkgConfig::VTERM)
  target_compile_definitions(test_client_emulation_vt PRIVATE QX_HAVE_LIBVTERM=1)
endif()
