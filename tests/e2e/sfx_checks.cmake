# What orx sfx checks before it writes, with the real stubs, and orx's progress line in a
# pseudo-terminal (tests/e2e/sfx_checks.py); the Windows stub's run under Wine apart.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND AND TARGET orx AND TARGET orx-sfx)
  set(runs ${CMAKE_CURRENT_SOURCE_DIR}/sfx_checks.py)
  set(env "ORX=$<TARGET_FILE:orx>;ORX_SOURCE_DIR=${CMAKE_SOURCE_DIR};ORX_LINUX_STUB=$<TARGET_FILE:orx-sfx>;ORX_SIGNED_ONLY_STUB=$<TARGET_FILE:orx-sfx-signed-only>;ORX_WIN32_STUB=${ORX_WIN32_STUB}")
  add_test(NAME sfx_checks_linux COMMAND ${Python3_EXECUTABLE} ${runs} WrappedInputs RootKeys Progress
                                   ReplacePrompt)
  set_tests_properties(sfx_checks_linux PROPERTIES LABELS e2e TIMEOUT 600 ENVIRONMENT "${env}")
  if(TEST wine_template)
    add_test(NAME sfx_checks_wine COMMAND ${Python3_EXECUTABLE} ${runs}
             RootKeys.test_what_passes_verifies_in_the_windows_stub)
    set_tests_properties(sfx_checks_wine PROPERTIES LABELS wine TIMEOUT 600
      FIXTURES_REQUIRED wine_prefix
      ENVIRONMENT "${env};ORX_RUN_WINE=${CMAKE_CURRENT_SOURCE_DIR}/wine/run-wine.sh;ORX_WINE_TEMPLATE=${ORX_WINE_TEMPLATE}")
  endif()
endif()

# orx and both stubs trust one root key: the check of a Windows stub's marker against a key,
# and a configure whose ORX_ROOT_KEY differs from the Windows stub's build.
if(EXISTS ${ORX_WIN32_STUB})
  add_test(NAME root_key_match
           COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR} -DBUILD=${CMAKE_BINARY_DIR}/root-key-check
                   -DWIN32_BUILD=${ORX_WIN32_BUILD_DIR} -DWIN32_STUB=${ORX_WIN32_STUB}
                   -DLINUX_STUB=$<TARGET_FILE:orx-sfx>
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/root_key_match.cmake)
  set_tests_properties(root_key_match PROPERTIES LABELS e2e)
endif()
