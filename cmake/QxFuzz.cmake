# libFuzzer targets (tests/fuzz): configure a separate build with clang and
# QX_BUILD_FUZZ=ON, e.g.
#   cmake -S . -B build-fuzz -G Ninja -DQX_BUILD_FUZZ=ON \
#         -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
# Everything is then built with coverage for the fuzzer and with
# AddressSanitizer and UndefinedBehaviorSanitizer, or with the sanitizers
# QX_FUZZ_SANITIZERS names: a build with UndefinedBehaviorSanitizer alone
# fuzzes the page-engine targets about twice as fast, beside this one
# (tests/fuzz/README.md). Without the option the
# targets are built with a plain driver that replays their seed corpus
# (see tests/fuzz/README.md).
option(QX_BUILD_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
if(QX_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QX_BUILD_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++-14)")
  endif()
  set(QX_FUZZ_SANITIZERS "address,undefined" CACHE STRING
      "Sanitizers of the fuzz build: address,undefined, address, undefined or none")
  set(QX_FUZZ_NO_SANITIZE "" CACHE STRING "Checks left out of the fuzz build (-fno-sanitize=), for measuring")
  if(QX_FUZZ_SANITIZERS STREQUAL "none")
    # Coverage alone, for measuring what the sanitizers cost; the
    # undefined-behaviour runtime is linked only for its coverage callbacks,
    # which the programs built along without libFuzzer need.
    add_compile_options(-fsanitize=fuzzer-no-link -fno-omit-frame-pointer)
    add_link_options(-fsanitize=undefined)
  else()
    add_compile_options(-fsanitize=fuzzer-no-link,${QX_FUZZ_SANITIZERS} -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=${QX_FUZZ_SANITIZERS})
  endif()
  if(QX_FUZZ_NO_SANITIZE)
    add_compile_options(-fno-sanitize=${QX_FUZZ_NO_SANITIZE})
  endif()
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
  qx_take_shared_test_sources(sources shared ${F_UNPARSED_ARGUMENTS})
  add_executable(${name} ${sources})
  if(QX_BUILD_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  endif()
  qx_warnings(${name})
  # qx_fuzz_main (tests/fuzz): the device root and, in the normal build,
  # the corpus driver, compiled once for every target.
  target_link_libraries(${name} PRIVATE qx_fuzz_main ${shared} ${F_LIBS})
  if(F_CORPUS AND NOT QX_BUILD_FUZZ)
    add_test(NAME ${name}_corpus COMMAND ${name} -mutations ${F_MUTATIONS} ${F_CORPUS})
  endif()
endfunction()
