# Damaged and hostile archives against the real programs (tests/e2e/hostile_archives.py): orx,
# the Linux stub natively and in a pseudo-terminal, and the Windows stub under Wine.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND AND TARGET orx AND TARGET orx-sfx)
  set(hostile ${CMAKE_CURRENT_SOURCE_DIR}/hostile_archives.py)
  add_test(NAME hostile_archives_linux COMMAND ${Python3_EXECUTABLE} ${hostile})
  set_tests_properties(hostile_archives_linux PROPERTIES LABELS e2e TIMEOUT 300
    ENVIRONMENT "ORX=$<TARGET_FILE:orx>")
  if(TEST wine_template)
    # One test per group, so that each stays short.
    set(wine_env "ORX=$<TARGET_FILE:orx>;ORX_WIN32_STUB=${ORX_WIN32_STUB};ORX_WIN32_DRIVER=${ORX_WIN32_DRIVER};ORX_RUN_WINE=${CMAKE_CURRENT_SOURCE_DIR}/wine/run-wine.sh;ORX_WINE_TEMPLATE=${ORX_WINE_TEMPLATE}")
    foreach(group damage:Damage.test_windows_stub disk_full:DiskFull.test_windows_stub
                  names:Names.test_windows_stub_writes_safe_names
                  warnings:Names.test_windows_dialog_counts_the_warnings
                  permissions:Permissions.test_windows_stub_steps_over_the_records)
      string(REPLACE ":" ";" parts ${group})
      list(GET parts 0 name)
      list(GET parts 1 cases)
      add_test(NAME hostile_archives_wine_${name} COMMAND ${Python3_EXECUTABLE} ${hostile} ${cases})
      set_tests_properties(hostile_archives_wine_${name} PROPERTIES LABELS wine TIMEOUT 300
        FIXTURES_REQUIRED wine_prefix ENVIRONMENT "${wine_env}")
    endforeach()
  endif()
endif()
