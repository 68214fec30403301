# The IBM 5250 emulation: record layer, data stream, screen model, replies,
# saved screens, and the recorded sessions replayed through the replay
# tool's adapter.
qx_add_test(NAME test_client_emulation_5250
  SOURCES
    ds5250_golden_test.cpp
    ds5250_orders_test.cpp
    ds5250_records_test.cpp
    ds5250_replies_test.cpp
    ds5250_save_restore_test.cpp
    scan5250_test.cpp
    screen5250_test.cpp
    keys5250_test.cpp
  LIBS qxreplay_adapters qx_client)
target_compile_definitions(test_client_emulation_5250 PRIVATE
  QX_TN5250_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures/tn5250")
