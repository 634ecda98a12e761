# sfx_bench: self-extractors of the benchmark corpus built and run beside makeself, 7-Zip's
# console SFX, unzipsfx and tar -x (bench/setup-peers installs them). A target to run by hand
# (cmake --build --preset native --target sfx_bench), not a test: a full run takes about 26 minutes today;
# SFX_BENCH_ARGS=--quick gives a one-round run on a subset in about a minute.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
  set(SFX_BENCH_ARGS "" CACHE STRING "arguments of bench/sfx_bench for the target sfx_bench")
  separate_arguments(orx_sfx_bench_args UNIX_COMMAND "${SFX_BENCH_ARGS}")
  set(orx_sfx_bench_win32 "${ORX_WIN32_BUILD_DIR}")
  if(NOT orx_sfx_bench_win32)
    set(orx_sfx_bench_win32 ${CMAKE_SOURCE_DIR}/build/win32)
  endif()
  add_custom_target(sfx_bench
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/sfx_bench
            --build ${CMAKE_BINARY_DIR} --win32-build ${orx_sfx_bench_win32} ${orx_sfx_bench_args}
    DEPENDS orx orx-sfx
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    USES_TERMINAL)
endif()
