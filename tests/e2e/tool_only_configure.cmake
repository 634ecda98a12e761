cmake_minimum_required(VERSION 3.25)
# Configures the source tree SOURCE with -DORX_TOOL_ONLY=ON in the fresh folder BUILD and fails
# unless the project itself looks for nothing but what orx needs (POSIX threads, and OpenSSL's
# libcrypto for the key generation): no GoogleTest, zlib, libdeflate, zstd, xz, no Python, so a
# machine without those -dev packages builds orx and the stubs. Also fails when the generated
# build still has tests, or lacks orx, the stub or the install rules.
file(REMOVE_RECURSE "${BUILD}")
execute_process(COMMAND ${CMAKE_COMMAND} -S "${SOURCE}" -B "${BUILD}" -G Ninja -DORX_TOOL_ONLY=ON
                        -DCMAKE_BUILD_TYPE=Release --trace-format=json-v1
                        --trace-redirect=${BUILD}.trace.json
                RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(failed)
  message(FATAL_ERROR "configuring with -DORX_TOOL_ONLY=ON failed:\n${out}")
endif()
file(STRINGS "${BUILD}.trace.json" calls REGEX "\"cmd\":\"find_(package|library|program|path)\"")
file(REMOVE "${BUILD}.trace.json")
set(allowed "find_package Threads" "find_package OpenSSL")
set(found "")
foreach(call IN LISTS calls)
  string(JSON file GET "${call}" file)
  cmake_path(IS_PREFIX SOURCE "${file}" NORMALIZE inside)
  if(NOT inside)
    continue()  # CMake's own modules, looking on behalf of an allowed call
  endif()
  string(JSON cmd GET "${call}" cmd)
  string(JSON what GET "${call}" args 0)
  if(cmd STREQUAL "find_library" OR cmd STREQUAL "find_program")
    string(JSON what GET "${call}" args 1)  # after the result variable
  endif()
  if(NOT "${cmd} ${what}" IN_LIST allowed)
    message(FATAL_ERROR "the tool-only build looks for ${what} (${cmd} in ${file})")
  endif()
  list(APPEND found "${cmd} ${what}")
endforeach()
file(READ "${BUILD}/build.ninja" ninja)
foreach(target cli/orx shell/orx-sfx)
  if(NOT ninja MATCHES "build ${target}:")
    message(FATAL_ERROR "the tool-only build does not build ${target}")
  endif()
endforeach()
if(ninja MATCHES "build tests/" OR ninja MATCHES "build bench/" OR EXISTS "${BUILD}/CTestTestfile.cmake")
  message(FATAL_ERROR "the tool-only build still has tests or benchmarks")
endif()
if(NOT EXISTS "${BUILD}/cmake_install.cmake")
  message(FATAL_ERROR "the tool-only build has no install rules")
endif()
file(REMOVE_RECURSE "${BUILD}")
list(REMOVE_DUPLICATES found)
message(STATUS "tool-only configure looked for: ${found}")
