# The data files the client ships beside its program, built into build/bin
# by qxdata: emulate.msg and CHARSET.BIN from their text sources here,
# EBCDIC.BIN from ICU's converter through the client's code-page layer, and
# KeyMap.asc from the built-in key tables through the client's writer, the
# on-screen keyboards (.KBB) from keyboards.txt through the shared writer,
# and termtype.dat (which Yarrowby needs) from the built-in terminal types.
add_executable(qxdata ${CMAKE_CURRENT_LIST_DIR}/../tools/qxdata.cpp)
target_link_libraries(qxdata PRIVATE qx_client)
qx_warnings(qxdata)

set(QX_DATA_DIR ${CMAKE_BINARY_DIR}/bin)
# qxdata is the client's own code: its global objects look into a device
# root as the program starts, which for the build is one of its own. A
# build step never shows anything to a person, whatever display the shell
# that started the build asks for.
set(QX_DATA_TOOL ${CMAKE_COMMAND} -E env --unset=QX_DISPLAY QX_DEVICE_ROOT=${CMAKE_CURRENT_BINARY_DIR}/qxdata-device
    $<TARGET_FILE:qxdata>)
add_custom_command(
  OUTPUT ${QX_DATA_DIR}/emulate.msg
  COMMAND ${QX_DATA_TOOL} emulate ${CMAKE_CURRENT_LIST_DIR}/emulate_msg.txt ${QX_DATA_DIR}/emulate.msg
  DEPENDS qxdata ${CMAKE_CURRENT_LIST_DIR}/emulate_msg.txt
  COMMENT "Building emulate.msg" VERBATIM)
add_custom_command(
  OUTPUT ${QX_DATA_DIR}/CHARSET.BIN
  COMMAND ${QX_DATA_TOOL} charset ${CMAKE_CURRENT_LIST_DIR}/charset.txt ${QX_DATA_DIR}/CHARSET.BIN
  DEPENDS qxdata ${CMAKE_CURRENT_LIST_DIR}/charset.txt
  COMMENT "Building CHARSET.BIN" VERBATIM)
add_custom_command(
  OUTPUT ${QX_DATA_DIR}/EBCDIC.BIN
  COMMAND ${QX_DATA_TOOL} ebcdic ${QX_DATA_DIR}/EBCDIC.BIN
  DEPENDS qxdata
  COMMENT "Building EBCDIC.BIN from ICU's code page 37" VERBATIM)
add_custom_command(
  OUTPUT ${QX_DATA_DIR}/KeyMap.asc
  COMMAND ${QX_DATA_TOOL} keymap ${QX_DATA_DIR}/KeyMap.asc
  DEPENDS qxdata
  COMMENT "Building KeyMap.asc from the built-in key tables" VERBATIM)
set(QX_KEYBOARD_FILES EmNONE.KBB Em5250.KBB Em3270.KBB EmVT.KBB EmHP.KBB EmWEB.KBB EmNum.KBB)
list(TRANSFORM QX_KEYBOARD_FILES PREPEND ${QX_DATA_DIR}/ OUTPUT_VARIABLE QX_KEYBOARD_OUTPUTS)
add_custom_command(
  OUTPUT ${QX_KEYBOARD_OUTPUTS}
  COMMAND ${QX_DATA_TOOL} keyboards ${CMAKE_CURRENT_LIST_DIR}/keyboards.txt ${QX_DATA_DIR}
  DEPENDS qxdata ${CMAKE_CURRENT_LIST_DIR}/keyboards.txt
  COMMENT "Building the on-screen keyboards" VERBATIM)
add_custom_command(
  OUTPUT ${QX_DATA_DIR}/termtype.dat
  COMMAND ${QX_DATA_TOOL} termtype ${QX_DATA_DIR}/termtype.dat
  DEPENDS qxdata
  COMMENT "Building termtype.dat from the built-in terminal types" VERBATIM)
add_custom_target(client_data_files ALL
  DEPENDS ${QX_DATA_DIR}/emulate.msg ${QX_DATA_DIR}/CHARSET.BIN ${QX_DATA_DIR}/EBCDIC.BIN
          ${QX_DATA_DIR}/KeyMap.asc ${QX_KEYBOARD_OUTPUTS} ${QX_DATA_DIR}/termtype.dat)
add_dependencies(Sablirox client_data_files)
