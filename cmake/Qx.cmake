# Project-wide helpers for targets and tests.

# Warnings as errors on our own code only.
function(qx_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-unused-parameter)
endfunction()

# qx_add_test(NAME name SOURCES ... LIBS ...)
# One GoogleTest binary; each test case becomes a ctest entry, listed when
# ctest runs rather than at build time.
function(qx_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  qx_warnings(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE qx_testsupport ${T_LIBS} GTest::gtest GTest::gmock)
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 120)
endfunction()

# qx_client_subsystem(name SOURCES ... [LIBS ...])
# One static library per client subsystem (qx_<name>). Subsystems call each
# other freely, so the program and the tests link them all as one group
# through the interface target qx_client.
function(qx_client_subsystem name)
  cmake_parse_arguments(S "" "" "SOURCES;LIBS" ${ARGN})
  add_library(qx_${name} STATIC ${S_SOURCES})
  target_include_directories(qx_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(qx_${name} PUBLIC qxplatform ${S_LIBS})
  qx_warnings(qx_${name})
  set_property(GLOBAL APPEND PROPERTY QX_CLIENT_LIBS qx_${name})
endfunction()
