# The data files the client ships beside its program, built into build/bin
# by qxdata: emulate.msg and CHARSET.BIN from their text sources here, and
# EBCDIC.BIN from ICU's converter through the client's code-page layer.
add_executable(qxdata ${CMAKE_CURRENT_LIST_DIR}/../tools/qxdata.cpp)
target_link_libraries(qxdata PRIVATE qx_client)
qx_warnings(qxdata)

set(QX_DATA_DIR ${CMAKE_BINARY_DIR}/bin)
# A build step never shows anything to a person, whatever display the
# shell that started the build asks for.
set(QX_NO_DISPLAY ${CMAKE_COMMAND} -E env --unset=QX_DISPLAY)
add_custom_command(
  OUTPUT ${QX_DATA_DIR}/emulate.msg
  COMMAND ${QX_NO_DISPLAY} $<TARGET_FILE:qxdata> emulate ${CMAKE_CURRENT_LIST_DIR}/emulate_msg.txt ${QX_DATA_DIR}/emulate.msg
  DEPENDS qxdata ${CMAKE_CURRENT_LIST_DIR}/emulate_msg.txt
  COMMENT "Building emulate.msg" VERBATIM)
add_custom_command(
  OUTPUT ${QX_DATA_DIR}/CHARSET.BIN
  COMMAND ${QX_NO_DISPLAY} $<TARGET_FILE:qxdata> charset ${CMAKE_CURRENT_LIST_DIR}/charset.txt ${QX_DATA_DIR}/CHARSET.BIN
  DEPENDS qxdata ${CMAKE_CURRENT_LIST_DIR}/charset.txt
  COMMENT "Building CHARSET.BIN" VERBATIM)
add_custom_command(
  OUTPUT ${QX_DATA_DIR}/EBCDIC.BIN
  COMMAND ${QX_NO_DISPLAY} $<TARGET_FILE:qxdata> ebcdic ${QX_DATA_DIR}/EBCDIC.BIN
  DEPENDS qxdata
  COMMENT "Building EBCDIC.BIN from ICU's code page 37" VERBATIM)
add_custom_target(client_data_files ALL
  DEPENDS ${QX_DATA_DIR}/emulate.msg ${QX_DATA_DIR}/CHARSET.BIN ${QX_DATA_DIR}/EBCDIC.BIN)
add_dependencies(Sablirox client_data_files)
