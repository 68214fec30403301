# The VT/HP layer.
list(APPEND EMULATION_SOURCES
  hp_emulation.cpp
  hp_transfer.cpp
  vt_block.cpp
  vt_config.cpp
  vt_handlers.cpp
  vt_layer.cpp
  vt_output.cpp
  vt_parser.cpp
  vt_vendor.cpp
  hp_screens.cpp
  hp_keys.cpp vt_keys.cpp
)
