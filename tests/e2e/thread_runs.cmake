# One decoding thread against several on the same self-extractors (tests/e2e/thread_runs.py):
# the Linux stub in a pseudo-terminal, the Windows stub unattended under Wine.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND AND TARGET orx AND TARGET orx-sfx)
  set(runs ${CMAKE_CURRENT_SOURCE_DIR}/thread_runs.py)
  add_test(NAME thread_runs_linux COMMAND ${Python3_EXECUTABLE} ${runs} LinuxStubThreads)
  set_tests_properties(thread_runs_linux PROPERTIES LABELS e2e TIMEOUT 600
    ENVIRONMENT "ORX=$<TARGET_FILE:orx>")
  if(TEST wine_template)
    add_test(NAME thread_runs_wine COMMAND ${Python3_EXECUTABLE} ${runs} WindowsStubThreads)
    set_tests_properties(thread_runs_wine PROPERTIES LABELS wine TIMEOUT 900
      FIXTURES_REQUIRED wine_prefix
      ENVIRONMENT "ORX=$<TARGET_FILE:orx>;ORX_WIN32_STUB=${ORX_WIN32_STUB};ORX_RUN_WINE=${CMAKE_CURRENT_SOURCE_DIR}/wine/run-wine.sh;ORX_WINE_TEMPLATE=${ORX_WINE_TEMPLATE}")
  endif()
endif()
