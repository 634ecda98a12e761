# Damaged and hostile archives against the real programs (tests/e2e/hostile_archives.py): orx,
# the Linux stub natively and in a pseudo-terminal, and the Windows stub under Wine.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND AND TARGET orx AND TARGET orx-sfx)
  set(hostile ${CMAKE_CURRENT_SOURCE_DIR}/hostile_archives.py)
  add_test(NAME hostile_archives_linux COMMAND ${Python3_EXECUTABLE} ${hostile})
  set_tests_properties(hostile_archives_linux PROPERTIES LABELS e2e TIMEOUT 300
    ENVIRONMENT "ORX=$<TARGET_FILE:orx>")
  if(TEST wine_template)
    add_test(NAME hostile_archives_wine COMMAND ${Python3_EXECUTABLE} ${hostile}
             Damage.test_windows_stub DiskFull.test_windows_stub
             Names.test_windows_stub_writes_safe_names Names.test_windows_dialog_counts_the_warnings)
    set_tests_properties(hostile_archives_wine PROPERTIES LABELS wine TIMEOUT 600
      FIXTURES_REQUIRED wine_prefix
      ENVIRONMENT "ORX=$<TARGET_FILE:orx>;ORX_WIN32_STUB=${ORX_WIN32_STUB};ORX_WIN32_DRIVER=${ORX_WIN32_DRIVER};ORX_RUN_WINE=${CMAKE_CURRENT_SOURCE_DIR}/wine/run-wine.sh;ORX_WINE_TEMPLATE=${ORX_WINE_TEMPLATE}")
  endif()
endif()
