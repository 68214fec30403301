# A precompiled platform/precompiled.h (the platform and the standard
# headers the product uses most) for the product's code: parsing the
# platform was most of a product unit's time (docs/ARCHITECTURE.md).
#
# GCC takes a precompiled header only for a unit compiled with the same
# code-generation flags (-fPIC or -fPIE, optimisation); a unit that does not
# fit parses the header as text, and -Winvalid-pch (which CMake adds, an
# error under qx_warnings) says so. So the header is made once for each set
# of flags the product's code is built with (qx_platform_pch_maker), and
# qx_platform_pch gives each target the one made with its flags.
#
# With the header, the platform's macros come before a unit's first line.
# A source takes it only where that changes nothing: reading its
# preprocessor lines in order, and the project's headers they include, it
# reaches platform/windows.h before any other directive than an include of
# a standard header that platform/precompiled.h itself includes first, of
# a project header that does the same, or of a part of the platform. A
# source that defines a macro first, includes a system or outside header
# first (whose names the platform's macros, such as ERROR or fd_set, could
# change), or never includes platform/windows.h is compiled as before.
# The rule is applied when CMake configures (a fresh build directory, as in
# CI, always has it right); after changing what a source includes first,
# configure again.

set(QX_PLATFORM_PCH_DEFAULT OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT QX_BUILD_FUZZ)
  set(QX_PLATFORM_PCH_DEFAULT ON)
endif()
option(QX_PLATFORM_PCH "Precompile the platform's header for the product's code (GCC)" ${QX_PLATFORM_PCH_DEFAULT})

set(QX_PLATFORM_PCH_HEADER platform/precompiled.h)
set(QX_PLATFORM_PCH_PLATFORM platform/windows.h)

# The standard headers platform/precompiled.h includes before the platform,
# and the files of the platform that platform/windows.h includes.
function(_qx_pch_read_header)
  file(STRINGS ${CMAKE_SOURCE_DIR}/${QX_PLATFORM_PCH_HEADER} lines REGEX "^#include <")
  set(standard)
  foreach(line IN LISTS lines)
    if(line MATCHES "^#include <([^>]+)>")
      list(APPEND standard ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(platform)
  set(pending ${CMAKE_SOURCE_DIR}/${QX_PLATFORM_PCH_PLATFORM})
  while(pending)
    list(POP_FRONT pending file)
    if(file IN_LIST platform)
      continue()
    endif()
    list(APPEND platform ${file})
    get_filename_component(dir ${file} DIRECTORY)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      if(line MATCHES "\"([^\"]+)\"")
        _qx_pch_resolve(${dir} ${CMAKE_MATCH_1} path)
        if(path)
          list(APPEND pending ${path})
        endif()
      endif()
    endforeach()
  endwhile()
  set_property(GLOBAL PROPERTY QX_PCH_STANDARD ${standard})
  set_property(GLOBAL PROPERTY QX_PCH_PLATFORM ${platform})
endfunction()

# A quoted include as the compiler finds it: beside the including file,
# else from the top of the tree (the one include folder of the product).
function(_qx_pch_resolve dir name out_var)
  set(path)
  if(EXISTS ${dir}/${name})
    get_filename_component(path ${dir}/${name} ABSOLUTE)
  elseif(EXISTS ${CMAKE_SOURCE_DIR}/${name})
    get_filename_component(path ${CMAKE_SOURCE_DIR}/${name} ABSOLUTE)
  endif()
  set(${out_var} ${path} PARENT_SCOPE)
endfunction()

# REACHED when the file reaches platform/windows.h first as described above,
# NONE when it includes only such headers and never the platform, else
# UNSAFE. Each file is read once.
function(_qx_pch_scan file out_var)
  get_property(result GLOBAL PROPERTY "QX_PCH_SCAN:${file}")
  if(result)
    set(${out_var} ${result} PARENT_SCOPE)
    return()
  endif()
  # A header met again while it is read (a cycle) adds nothing.
  set_property(GLOBAL PROPERTY "QX_PCH_SCAN:${file}" NONE)
  get_property(standard GLOBAL PROPERTY QX_PCH_STANDARD)
  get_property(platform GLOBAL PROPERTY QX_PCH_PLATFORM)
  get_filename_component(dir ${file} DIRECTORY)
  file(STRINGS ${file} lines REGEX "^[ \t]*#")
  set(result NONE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*#[ \t]*pragma[ \t]+once")
      continue()
    elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
      if(CMAKE_MATCH_1 IN_LIST standard)
        continue()
      endif()
      set(result UNSAFE)
    elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(name ${CMAKE_MATCH_1})
      if(name STREQUAL QX_PLATFORM_PCH_PLATFORM)
        set(result REACHED)
        break()
      endif()
      _qx_pch_resolve(${dir} ${name} path)
      if(NOT path)
        set(result UNSAFE)
      elseif(path IN_LIST platform)
        continue()
      else()
        _qx_pch_scan(${path} result)
        if(result STREQUAL "NONE")
          continue()
        endif()
      endif()
    else()
      set(result UNSAFE)
    endif()
    break()
  endforeach()
  set_property(GLOBAL PROPERTY "QX_PCH_SCAN:${file}" ${result})
  set(${out_var} ${result} PARENT_SCOPE)
endfunction()

# qx_platform_pch_maker(name PIC|PIE [HIDDEN]): an object library that makes
# the header with the flags of the folder it is called in and the given
# position-independence and visibility.
function(qx_platform_pch_maker name kind)
  if(NOT QX_PLATFORM_PCH)
    return()
  endif()
  cmake_parse_arguments(M "HIDDEN" "" "" ${ARGN})
  add_library(${name} OBJECT ${CMAKE_SOURCE_DIR}/cmake/platform_pch.cpp)
  if(kind STREQUAL "PIE")
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${name} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
  endif()
  if(M_HIDDEN)
    set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  endif()
  target_link_libraries(${name} PRIVATE qxplatform)
  target_precompile_headers(${name} PRIVATE "\"${QX_PLATFORM_PCH_HEADER}\"")
  qx_warnings(${name})
endfunction()

# qx_platform_pch(DIRECTORIES folder... [PIC maker] [HIDDEN maker] [PIE maker])
# At the end of configuration, when every target has its sources: each C++
# target in the folders (and below) takes the header made with its flags,
# each of its sources as the rule above says. A library compiled with -fPIC
# takes PIC's (HIDDEN's when its visibility is hidden, inlines too), a
# program compiled with -fPIE takes PIE's; a target whose compile options,
# warnings aside, are not its maker's takes none.
function(qx_platform_pch)
  if(NOT QX_PLATFORM_PCH)
    return()
  endif()
  cmake_parse_arguments(P "" "PIC;HIDDEN;PIE" "DIRECTORIES" ${ARGN})
  set(folders)
  foreach(folder IN LISTS P_DIRECTORIES)
    get_filename_component(folder ${folder} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND folders ${folder})
  endforeach()
  # A deferred call reads its arguments' variables when it runs: the values
  # go in as they are now.
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _qx_platform_pch_apply
                 [[${folders}]] [[${P_PIC}]] [[${P_HIDDEN}]] [[${P_PIE}]])")
endfunction()

function(_qx_platform_pch_apply folders pic hidden pie)
  get_property(read GLOBAL PROPERTY QX_PCH_STANDARD SET)
  if(NOT read)
    _qx_pch_read_header()
  endif()
  set(pending ${folders})
  while(pending)
    list(POP_FRONT pending folder)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${subfolders})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      _qx_platform_pch_target(${target} "${pic}" "${hidden}" "${pie}")
    endforeach()
  endwhile()
endfunction()

function(_qx_platform_pch_target target pic hidden pie)
  get_target_property(type ${target} TYPE)
  get_target_property(position ${target} POSITION_INDEPENDENT_CODE)
  get_target_property(visibility ${target} CXX_VISIBILITY_PRESET)
  get_target_property(inlines ${target} VISIBILITY_INLINES_HIDDEN)
  get_target_property(options ${target} COMPILE_OPTIONS)
  get_target_property(unity ${target} UNITY_BUILD)
  get_target_property(own ${target} PRECOMPILE_HEADERS)
  get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
  set(maker)
  if(type MATCHES "^(STATIC|SHARED|MODULE|OBJECT)_LIBRARY$" AND position)
    if(NOT visibility AND NOT inlines)
      set(maker ${pic})
    elseif(visibility STREQUAL "hidden" AND inlines)
      set(maker ${hidden})
    endif()
  elseif(type STREQUAL "EXECUTABLE" AND position AND NOT visibility AND NOT inlines)
    set(maker ${pie})
  endif()
  if(NOT maker OR unity OR own OR reused)
    return()
  endif()
  # Options of the target's own (or its folder's) other than warnings must
  # be the maker's.
  get_target_property(made_with ${maker} COMPILE_OPTIONS)
  list(REMOVE_ITEM made_with ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
  list(FILTER made_with EXCLUDE REGEX "^-[Ww]")
  list(FILTER options EXCLUDE REGEX "^-[Ww]")
  if(NOT "${options}" STREQUAL "${made_with}")
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(skipped)
  set(taken)
  set(taking FALSE)
  foreach(source IN LISTS sources)
    if(source MATCHES "\\$<" OR NOT source MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${dir})
    set(result UNSAFE)
    # A generated source (not there yet) is compiled as before.
    if(EXISTS ${path})
      _qx_pch_scan(${path} result)
    endif()
    if(result STREQUAL "REACHED")
      set(taking TRUE)
      list(APPEND taken ${path})
    else()
      list(APPEND skipped ${path})
    endif()
  endforeach()
  if(NOT taking)
    return()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${maker})
  if(skipped)
    set_source_files_properties(${skipped} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
  # GCC before 13 does not keep a header's diagnostic pragmas in a
  # precompiled header, so the checks the standard library turns off around
  # its own string copies (where they give false alarms, as in
  # std::string(a) + "b") warn in units that inline them. They only warn
  # there: turned off, -Warray-bounds would change GCC 12's code.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    foreach(path IN LISTS taken)
      get_property(options SOURCE ${path} TARGET_DIRECTORY ${target} PROPERTY COMPILE_OPTIONS)
      if(NOT "-Wno-error=array-bounds" IN_LIST options)
        set_property(SOURCE ${path} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS
                     -Wno-error=array-bounds -Wno-error=stringop-overflow -Wno-error=stringop-overread)
      endif()
    endforeach()
  endif()
endfunction()
