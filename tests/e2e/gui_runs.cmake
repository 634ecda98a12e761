# The Windows stub's dialogs operated by the test driver under Wine (tests/e2e/gui_runs.py);
# pictures of them land in e2e-shots/ of the build folder.
if(TEST wine_template AND Python3_FOUND AND TARGET orx)
  add_test(NAME gui_runs_wine
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/gui_runs.py WindowsDialogs)
  set_tests_properties(gui_runs_wine PROPERTIES LABELS wine TIMEOUT 900
    FIXTURES_REQUIRED wine_prefix
    ENVIRONMENT "ORX=$<TARGET_FILE:orx>;ORX_WIN32_STUB=${ORX_WIN32_STUB};ORX_WIN32_DRIVER=${ORX_WIN32_DRIVER};ORX_RUN_WINE=${CMAKE_CURRENT_SOURCE_DIR}/wine/run-wine.sh;ORX_WINE_TEMPLATE=${ORX_WINE_TEMPLATE};ORX_SHOTS=${CMAKE_BINARY_DIR}/e2e-shots")
endif()

# The texts of the self-extractors in each shipped language (tests/e2e/language_runs.py): what
# orx sfx takes and writes, the Linux stub in a pseudo-terminal, and under Wine the dialogs, with
# a picture of the main dialog per language.
if(Python3_FOUND AND TARGET orx AND TARGET orx-sfx)
  add_test(NAME language_runs_linux
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/language_runs.py LanguageFiles LinuxLanguages)
  set_tests_properties(language_runs_linux PROPERTIES LABELS e2e TIMEOUT 300
    ENVIRONMENT "ORX=$<TARGET_FILE:orx>")
endif()
if(TEST wine_template AND Python3_FOUND AND TARGET orx)
  add_test(NAME language_runs_wine
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/language_runs.py WindowsLanguages)
  set_tests_properties(language_runs_wine PROPERTIES LABELS wine TIMEOUT 900
    FIXTURES_REQUIRED wine_prefix
    ENVIRONMENT "ORX=$<TARGET_FILE:orx>;ORX_WIN32_STUB=${ORX_WIN32_STUB};ORX_WIN32_DRIVER=${ORX_WIN32_DRIVER};ORX_RUN_WINE=${CMAKE_CURRENT_SOURCE_DIR}/wine/run-wine.sh;ORX_WINE_TEMPLATE=${ORX_WINE_TEMPLATE};ORX_SHOTS=${CMAKE_BINARY_DIR}/screenshots")
endif()
