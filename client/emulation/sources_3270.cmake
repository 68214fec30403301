# The IBM 3270 data stream, its field model, keys and replies.
list(APPEND EMULATION_SOURCES
  ds3270_fields.cpp
  ds3270_keys.cpp
  ds3270_reply.cpp
  ds3270_scan.cpp
  ds3270_stream.cpp
)
