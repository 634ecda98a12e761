# Self-extractors made by orx sfx and run for real (tests/e2e/sfx_runs.py): the Linux stub
# unattended and in a pseudo-terminal, the Windows stub unattended under Wine.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND AND TARGET orx AND TARGET orx-sfx)
  set(runs ${CMAKE_CURRENT_SOURCE_DIR}/sfx_runs.py)
  add_test(NAME sfx_runs_linux COMMAND ${Python3_EXECUTABLE} ${runs} LinuxStub LinuxStubSwitches LinuxStubBareRoot
                                 LinuxTextDialog)
  set_tests_properties(sfx_runs_linux PROPERTIES LABELS e2e TIMEOUT 600
    ENVIRONMENT "ORX=$<TARGET_FILE:orx>;ORX_E2E_BIG=1")
  if(TEST wine_template)
    add_test(NAME sfx_runs_wine COMMAND ${Python3_EXECUTABLE} ${runs} WindowsStubUnderWine)
    set_tests_properties(sfx_runs_wine PROPERTIES LABELS wine TIMEOUT 900
      FIXTURES_REQUIRED wine_prefix
      ENVIRONMENT "ORX=$<TARGET_FILE:orx>;ORX_E2E_BIG=1;ORX_WIN32_STUB=${ORX_WIN32_STUB};ORX_MARKER_EXE=${ORX_WIN32_BUILD_DIR}/tests/e2e/win32/marker.exe;ORX_RUN_WINE=${CMAKE_CURRENT_SOURCE_DIR}/wine/run-wine.sh;ORX_WINE_TEMPLATE=${ORX_WINE_TEMPLATE}")
  endif()
endif()

# The Debian package (cpack) unpacked into a folder of its own and used from there: the installed
# orx makes, lists, tests and runs a Linux and a Windows self-extractor. The package holds the
# Windows stub, so the test needs the win32 build.
if(Python3_FOUND AND TARGET orx AND TARGET orx-sfx AND EXISTS ${ORX_WIN32_STUB}
   AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  add_test(NAME package_deb COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/package_runs.py)
  set_tests_properties(package_deb PROPERTIES LABELS e2e TIMEOUT 600
    ENVIRONMENT "ORX_BUILD_DIR=${CMAKE_BINARY_DIR};ORX_SOURCE_DIR=${CMAKE_SOURCE_DIR};ORX_WIN32_BUILD_DIR=${ORX_WIN32_BUILD_DIR};ORX_VERSION=${PROJECT_VERSION};ORX_RUN_WINE=${CMAKE_CURRENT_SOURCE_DIR}/wine/run-wine.sh;ORX_WINE_TEMPLATE=${ORX_WINE_TEMPLATE}")
  if(TEST wine_template)
    set_tests_properties(package_deb PROPERTIES FIXTURES_REQUIRED wine_prefix)
  endif()
endif()
