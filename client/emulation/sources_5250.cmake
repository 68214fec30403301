# The IBM 5250 emulation: record layer, data stream, screen and field model.
list(APPEND EMULATION_SOURCES
  ds5250_commands.cpp
  ds5250_reads.cpp
  ds5250_records.cpp
  ds5250_replies.cpp
  ds5250_save_restore.cpp
  screen5250.cpp
  typeahead5250.cpp
  field_scan_ids.cpp
  edit5250.cpp keys5250.cpp scan5250_entry.cpp
)
