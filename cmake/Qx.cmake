# Project-wide helpers for targets and tests.

# Warnings as errors on our own code only.
function(qx_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-unused-parameter)
endfunction()

# qx_add_test(NAME name SOURCES ... LIBS ... [PROPERTIES ...] [HEAVY filter] [AGAIN_WITH variable])
# One GoogleTest binary; each test case becomes a ctest entry, listed when
# ctest runs rather than at build time. PROPERTIES are further ctest
# properties of every case (RESOURCE_LOCK for cases that share a port).
# HEAVY is a GoogleTest filter of cases that move so much memory that they
# run alone: beside a full parallel run their copies take many times as
# long (an instrumented build gives them an hour besides).
# AGAIN_WITH names a test control read from the environment: every case
# runs a second time with it set to 1, its name ending in [variable].
function(qx_add_test)
  cmake_parse_arguments(T "" "NAME;HEAVY;AGAIN_WITH" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  qx_take_shared_test_sources(sources shared ${T_SOURCES})
  add_executable(${T_NAME} ${sources})
  qx_warnings(${T_NAME})
  target_precompile_headers(${T_NAME} REUSE_FROM qx_test_pch)
  # A program's test files compile together in batches (docs/ARCHITECTURE.md).
  # Included in a batch, a file's anonymous-namespace fixtures count as a
  # header's, which GCC warns about when a test derives from them.
  list(LENGTH sources count)
  if(count GREATER 1)
    set_target_properties(${T_NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QX_TEST_UNITY_BATCH})
    target_compile_options(${T_NAME} PRIVATE -Wno-subobject-linkage)
    foreach(source IN LISTS sources)
      get_filename_component(path ${source} ABSOLUTE)
      file(RELATIVE_PATH path ${CMAKE_SOURCE_DIR} ${path})
      if(path IN_LIST QX_TEST_UNITY_ALONE)
        set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${shared} qx_testsupport ${T_LIBS} GTest::gtest GTest::gmock)
  # The sdl display is loaded at run time by any test that opens it.
  if(TARGET qxdisplay_sdl)
    add_dependencies(${T_NAME} qxdisplay_sdl)
  endif()
  # So is the audio output, by any test that makes a sound.
  if(TARGET qxaudio_sdl)
    add_dependencies(${T_NAME} qxaudio_sdl)
  endif()
  # And the page engine, by any test that shows a page.
  if(TARGET qxhtml)
    add_dependencies(${T_NAME} qxhtml)
  endif()
  # And the IP helper, by any test that asks for the adapters (an About
  # screen, a MAC address).
  if(TARGET iphlpapi)
    add_dependencies(${T_NAME} iphlpapi)
  endif()
  # Instrumented code runs a few times slower: so may a case (the
  # sanitized run scales the tests' own waits to match).
  set(timeout 120)
  set(heavyTimeout 120)
  if(CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    set(timeout 600)
    set(heavyTimeout 3600)
  endif()
  if(T_HEAVY)
    gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_FILTER "${T_HEAVY}"
                         PROPERTIES TIMEOUT ${heavyTimeout} RUN_SERIAL TRUE ${T_PROPERTIES})
    set(others TEST_FILTER "-${T_HEAVY}")
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${others}
                       PROPERTIES TIMEOUT ${timeout} ${T_PROPERTIES})
  if(T_AGAIN_WITH)
    gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_SUFFIX "[${T_AGAIN_WITH}]"
                         PROPERTIES TIMEOUT ${timeout} ENVIRONMENT "${T_AGAIN_WITH}=1" ${T_PROPERTIES})
  endif()
endfunction()

# qx_test_objects(target): test code compiled as the test programs are
# (position-independent as a program, not as a library), so that it takes
# their precompiled header (tests/support/CMakeLists.txt).
function(qx_test_objects target)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(${target} PRIVATE -fPIE)
  target_precompile_headers(${target} REUSE_FROM qx_test_pch)
  qx_warnings(${target})
endfunction()

# qx_shared_test_source(file [LIBS ...]): a test source that many test
# programs list (a fixture, a peer's harness), compiled once for all of
# them: qx_add_test and qx_add_fuzz link these objects in place of
# compiling the file again. LIBS gives what its headers need; the folders
# the tests name by definition are defined as everywhere.
function(qx_shared_test_source file)
  cmake_parse_arguments(S "" "" "LIBS" ${ARGN})
  get_filename_component(path ${file} ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
  file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${path})
  string(MAKE_C_IDENTIFIER "qx_shared_${name}" target)
  add_library(${target} OBJECT ${path})
  qx_test_objects(${target})
  # What the libraries' headers need, but not the libraries themselves:
  # linked here, they would be linked into every program that takes these
  # (every test program links GoogleTest anyway).
  target_link_libraries(${target} PRIVATE GTest::gtest GTest::gmock)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  foreach(lib IN LISTS S_LIBS)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:${lib},INTERFACE_COMPILE_DEFINITIONS>)
  endforeach()
  target_compile_definitions(${target} PRIVATE QX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QX_BUILT_BIN_DIR="${CMAKE_BINARY_DIR}/bin" QX_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures"
    QX_PEERS_DIR="${CMAKE_SOURCE_DIR}/tests/peers" QX_BUILT_RESOURCE_MODULE="${CMAKE_BINARY_DIR}/bin/VUDidaduv.sbx")
  set_property(GLOBAL PROPERTY "QX_SHARED_TEST:${path}" ${target})
endfunction()

# qx_take_shared_test_sources(sources_var objects_var source...): splits a
# program's sources into those it compiles and the object libraries of the
# shared ones (qx_shared_test_source) among them.
function(qx_take_shared_test_sources sources_var objects_var)
  set(sources)
  set(objects)
  foreach(source IN LISTS ARGN)
    get_filename_component(path ${source} ABSOLUTE)
    get_property(target GLOBAL PROPERTY "QX_SHARED_TEST:${path}")
    if(target)
      list(APPEND objects ${target})
    else()
      list(APPEND sources ${source})
    endif()
  endforeach()
  set(${sources_var} ${sources} PARENT_SCOPE)
  set(${objects_var} ${objects} PARENT_SCOPE)
endfunction()

# qx_client_layer(name [BELOW layer] SOURCES ... [LIBS ...])
# One static library per client layer (qx_<name>), linking the library of
# the layer right below it, so each layer gets everything below it and
# nothing above: a layer reaches up only through its services table.
function(qx_client_layer name)
  cmake_parse_arguments(S "" "BELOW" "SOURCES;LIBS" ${ARGN})
  add_library(qx_${name} STATIC ${S_SOURCES})
  target_include_directories(qx_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(qx_${name} PUBLIC qxplatform ${S_LIBS})
  if(S_BELOW)
    target_link_libraries(qx_${name} PUBLIC qx_${S_BELOW})
  endif()
  qx_warnings(qx_${name})
endfunction()

# qx_add_extension(target KIND kind SOURCES ... [LIBS ...] [EXTRA_EXPORTS ...])
# An extension library the client loads at run time: <target>.so beside
# the programs, built with hidden visibility so that only what the sources
# mark QX_EXTENSION_EXPORT (shared/extension/extension_contract.h) is
# exported. KIND is the extension type number (0-9); EXTRA_EXPORTS names
# the few further symbols a test library exports for its control. The
# export-list test compares every library added here with its kind's list.
function(qx_add_extension target)
  cmake_parse_arguments(E "" "KIND" "SOURCES;LIBS;EXTRA_EXPORTS" ${ARGN})
  if(NOT E_KIND MATCHES "^[0-9]$")
    message(FATAL_ERROR "qx_add_extension(${target}): KIND must be an extension type 0-9")
  endif()
  add_library(${target} MODULE ${E_SOURCES})
  set_target_properties(${target} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
                        C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  # Static code linked in, the C++ library's template instances (which its
  # headers mark visible) and the linker's own markers must not add exports:
  # every C++-decorated name is local.
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}.exports.map)
  file(WRITE ${map} "{\n  local: _Z*; _edata; _end; __bss_start;\n};\n")
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL -Wl,--version-script=${map})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
  target_link_libraries(${target} PRIVATE qxplatform ${E_LIBS})
  qx_warnings(${target})
  list(JOIN E_EXTRA_EXPORTS "," extra)
  set_property(GLOBAL APPEND PROPERTY QX_EXTENSIONS "${target}:${E_KIND}:${extra}")
endfunction()

# qx_extension_resources(target SCRIPT script)
# An extension library's own resources (strings, dialogs, bitmaps, version):
# the script compiled into <target>.res beside <target>.so, which the loader
# reads as the resources of the library's module handle.
function(qx_extension_resources target)
  cmake_parse_arguments(R "" "SCRIPT" "" ${ARGN})
  qx_resource_module(${target}_res SCRIPT ${R_SCRIPT} OUTPUT ${target}.res)
  add_dependencies(${target} ${target}_res)
endfunction()

# Writes <build>/extensions.list, one line per extension library:
# "path kind extra,exports". Called once every folder has been read.
function(qx_write_extension_list)
  get_property(extensions GLOBAL PROPERTY QX_EXTENSIONS)
  set(content "")
  foreach(entry IN LISTS extensions)
    string(REPLACE ":" ";" fields "${entry}")
    list(GET fields 0 target)
    list(GET fields 1 kind)
    list(LENGTH fields count)
    set(extra "")
    if(count GREATER 2)
      list(GET fields 2 extra)
    endif()
    string(APPEND content "$<TARGET_FILE:${target}> ${kind} ${extra}\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/extensions.list CONTENT "${content}")
  foreach(entry IN LISTS extensions)
    string(REGEX REPLACE ":.*" "" target "${entry}")
    get_target_property(folder ${target} SOURCE_DIR)
    if(TARGET client_program AND NOT folder MATCHES "^${CMAKE_SOURCE_DIR}/tests(/|$)")
      add_dependencies(client_program ${target})
    endif()
  endforeach()
  if(TARGET test_extensions)
    foreach(entry IN LISTS extensions)
      string(REGEX REPLACE ":.*" "" target "${entry}")
      add_dependencies(test_extensions ${target})
    endforeach()
  endif()
endfunction()

# qx_compile_resources(output SCRIPT script DEPFILE file MACHINE m [SOURCE | IMAGE name])
# The one qxrc rule behind the functions below: the script compiled into
# `output`, a module or (SOURCE) a C++ source holding it, or (IMAGE) a C++
# source defining the array `name` that a library reads itself.
function(qx_compile_resources output)
  cmake_parse_arguments(R "SOURCE" "SCRIPT;DEPFILE;MACHINE;IMAGE" "" ${ARGN})
  get_filename_component(script ${R_SCRIPT} ABSOLUTE)
  set(mode)
  if(R_SOURCE)
    set(mode --source)
  endif()
  if(R_IMAGE)
    set(mode --image ${R_IMAGE})
  endif()
  get_filename_component(name ${output} NAME)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E env --unset=QX_DISPLAY $<TARGET_FILE:qxrc> -I ${CMAKE_SOURCE_DIR}
            --machine ${R_MACHINE} --depfile ${R_DEPFILE} ${mode} ${script} ${output}
    DEPENDS qxrc ${script}
    DEPFILE ${R_DEPFILE}
    COMMENT "Compiling the resources ${name}"
    VERBATIM)
endfunction()

# qx_resource_module(target SCRIPT script OUTPUT file [MACHINE arm|x86])
# A resource-only PE module compiled from a resource script by qxrc into
# build/bin/<file> (arm, the default: the device's; x86: a desktop tool's
# language bundle); the target builds it with ALL.
function(qx_resource_module target)
  cmake_parse_arguments(R "" "SCRIPT;OUTPUT;MACHINE" "" ${ARGN})
  if(NOT R_MACHINE)
    set(R_MACHINE arm)
  endif()
  set(module ${CMAKE_BINARY_DIR}/bin/${R_OUTPUT})
  qx_compile_resources(${module} SCRIPT ${R_SCRIPT} DEPFILE ${CMAKE_CURRENT_BINARY_DIR}/${target}.d
                       MACHINE ${R_MACHINE})
  add_custom_target(${target} ALL DEPENDS ${module})
endfunction()

# qx_program_resources(program SCRIPT script [MACHINE arm|x86])
# The program's own resources: the script compiled by qxrc into a source
# the program links, so that they are GetModuleHandle(nullptr)'s (x86, the
# default, for a desktop tool).
function(qx_program_resources program)
  cmake_parse_arguments(R "" "SCRIPT;MACHINE" "" ${ARGN})
  if(NOT R_MACHINE)
    set(R_MACHINE x86)
  endif()
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${program}_resources.cpp)
  qx_compile_resources(${source} SCRIPT ${R_SCRIPT} DEPFILE ${CMAKE_CURRENT_BINARY_DIR}/${program}_resources.d
                       MACHINE ${R_MACHINE} SOURCE)
  # A test program's batches (qx_add_test) leave the generated data alone.
  set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_sources(${program} PRIVATE ${source})
endfunction()

# qx_library_resources(library SCRIPT script IMAGE name)
# A library's own resources, apart from any program's: the script compiled
# into the array `name` (and `name`Size) that the library links and reads.
function(qx_library_resources library)
  cmake_parse_arguments(R "" "SCRIPT;IMAGE" "" ${ARGN})
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${library}_resources.cpp)
  qx_compile_resources(${source} SCRIPT ${R_SCRIPT} DEPFILE ${CMAKE_CURRENT_BINARY_DIR}/${library}_resources.d
                       MACHINE x86 IMAGE ${R_IMAGE})
  target_sources(${library} PRIVATE ${source})
endfunction()
