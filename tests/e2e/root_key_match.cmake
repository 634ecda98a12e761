cmake_minimum_required(VERSION 3.25)
# orx and the stubs it wraps trust one root key.
# 1. cmake/check_stub_root_key.cmake, which every native build runs on the Windows stub it
#    installs, passes the real stubs against the key they were built with (the test key) and
#    fails them against another.
# 2. A configure with another ORX_ROOT_KEY than the Windows stub's build (WIN32_BUILD) stops
#    with a message that names both, before anything is built.
set(check ${SOURCE}/cmake/check_stub_root_key.cmake)
foreach(stub "${WIN32_STUB}" "${LINUX_STUB}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSTUB=${stub} -DKEY=${SOURCE}/tests/keys/test-root.pub
                          -P ${check}
                  RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(failed)
    message(FATAL_ERROR "${stub} against the key it was built with failed:\n${out}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DSTUB=${stub} -DKEY=${SOURCE}/tests/keys/other-root.pub
                          -P ${check}
                  RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT failed OR NOT out MATCHES "trusts another root key")
    message(FATAL_ERROR "${stub} against another root key was not refused:\n${out}")
  endif()
endforeach()
# A program without a marker is no stub.
execute_process(COMMAND ${CMAKE_COMMAND} -DSTUB=${CMAKE_COMMAND} -DKEY=${SOURCE}/tests/keys/test-root.pub
                        -P ${check}
                RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT failed OR NOT out MATCHES "carries no stub marker")
  message(FATAL_ERROR "a program without a marker passed:\n${out}")
endif()

file(REMOVE_RECURSE "${BUILD}")
execute_process(COMMAND ${CMAKE_COMMAND} -S "${SOURCE}" -B "${BUILD}" -G Ninja -DORX_TOOL_ONLY=ON
                        -DCMAKE_BUILD_TYPE=Release -DORX_ROOT_KEY=${SOURCE}/tests/keys/other-root.pub
                        -DORX_WIN32_BUILD_DIR=${WIN32_BUILD}
                RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(REMOVE_RECURSE "${BUILD}")
if(NOT failed)
  message(FATAL_ERROR "a configure with another root key than the Windows stub's passed")
endif()
string(REGEX REPLACE "[ \n]+" " " flat "${out}")
if(NOT flat MATCHES "other-root.pub, but the Windows stub.s build")
  message(FATAL_ERROR "the configure failed for another reason:\n${out}")
endif()
message(STATUS "stubs and configure checked against their root key")
