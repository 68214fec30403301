# libFuzzer targets (tests/fuzz): configure a separate build with clang and
# QX_BUILD_FUZZ=ON, e.g.
#   cmake -S . -B build-fuzz -G Ninja -DQX_BUILD_FUZZ=ON \
#         -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
# Everything is then built with coverage for the fuzzer and with
# AddressSanitizer and UndefinedBehaviorSanitizer. Without the option the
# targets are built with a plain driver that replays their seed corpus
# (see tests/fuzz/README.md).
option(QX_BUILD_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
if(QX_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QX_BUILD_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++-14)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # clang warns about things gcc does not; warnings must not stop a fuzzing
  # build of code that the gcc build keeps warning-free.
  function(qx_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  endfunction()
endif()

# qx_add_fuzz(name sources... LIBS ... [MUTATIONS n CORPUS folders...]): a
# libFuzzer binary in the fuzz build, else the same target behind the corpus
# driver, which the suite runs over the CORPUS folders with n mutations of
# each input;
# either way in a device root of its own (fuzz_device_root.cpp).
function(qx_add_fuzz name)
  cmake_parse_arguments(F "" "MUTATIONS" "LIBS;CORPUS" ${ARGN})
  if(QX_BUILD_FUZZ)
    add_executable(${name} ${F_UNPARSED_ARGUMENTS} ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_device_root.cpp)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${name} ${F_UNPARSED_ARGUMENTS} ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_driver.cpp
                   ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_device_root.cpp)
  endif()
  qx_warnings(${name})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  if(F_CORPUS AND NOT QX_BUILD_FUZZ)
    add_test(NAME ${name}_corpus COMMAND ${name} -mutations ${F_MUTATIONS} ${F_CORPUS})
  endif()
endfunction()
