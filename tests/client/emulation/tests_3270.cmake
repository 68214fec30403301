# The IBM 3270 emulation: data stream, structured fields and replies, keys
# and fields, and the real traffic of the recorded flows and of hercules,
# replayed through the replay tool's adapter.
qx_add_test(NAME test_client_emulation_3270
  SOURCES
    ds3270_keys_test.cpp
    ds3270_recorded_test.cpp
    ds3270_reply_test.cpp
    ds3270_stream_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/peers/peer_process.cpp
  LIBS qxreplay_adapters qx_client)
target_compile_definitions(test_client_emulation_3270 PRIVATE
  QX_TN3270_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures/tn3270")
