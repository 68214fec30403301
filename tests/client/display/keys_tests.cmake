# Keys typed into live sessions on loopback: the recorded 5250 sign-on (also
# scanned through Ormiscan on a socat pty) and a
# shell behind telnetd.
qx_add_test(NAME test_client_emukeys_e2e
  SOURCES view_fixture.cpp host_view_fixture.cpp loopback_host_fixture.cpp
          keys_end_to_end_test.cpp scan_end_to_end_test.cpp ../../peers/peer_process.cpp
  LIBS qx_client qxreplay_trace qx_kbdesign)
target_compile_definitions(test_client_emukeys_e2e PRIVATE
  QX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  QX_BUILT_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
add_dependencies(test_client_emukeys_e2e client_data_files Ormiscan VUDidaduv)

# The program itself on the text display in tmux, against telnetd.
qx_add_test(NAME test_client_emukeys_person
  SOURCES keys_in_a_terminal_test.cpp ../../peers/peer_process.cpp
  LIBS qxplatform qx_shared_script)
add_dependencies(test_client_emukeys_person Sablirox)
target_compile_definitions(test_client_emukeys_person PRIVATE QX_SABLIROX="$<TARGET_FILE:Sablirox>"
  QX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

# A host's echo shown without waiting for a timer: the host-data watch and
# the terminal told in the pass that draws.
qx_add_test(NAME test_client_echo_shown
  SOURCES view_fixture.cpp host_view_fixture.cpp loopback_host_fixture.cpp echo_shown_test.cpp
          ../../peers/peer_process.cpp
  LIBS qx_client qxreplay_trace)
target_compile_definitions(test_client_echo_shown PRIVATE
  QX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  QX_BUILT_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
add_dependencies(test_client_echo_shown client_data_files VUDidaduv)
