# Prepared target folders and hostile archives run through orx x and both stubs
# (tests/e2e/attack_runs.py): links, hard links, names that name nothing, failed entries that
# must keep the file they would replace, shared temporary folders, long paths, signals.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND AND TARGET orx AND TARGET orx-sfx)
  set(attacks ${CMAKE_CURRENT_SOURCE_DIR}/attack_runs.py)
  add_test(NAME attack_runs_linux COMMAND ${Python3_EXECUTABLE} ${attacks}
           ToolRuns LinuxStubRuns LinuxTextDialogRuns SharedTargetRuns LongPathRuns SignalRuns
           SplitFileRuns)
  set_tests_properties(attack_runs_linux PROPERTIES LABELS e2e TIMEOUT 300
    ENVIRONMENT "ORX=$<TARGET_FILE:orx>")
  if(TEST wine_template)
    add_test(NAME attack_runs_wine COMMAND ${Python3_EXECUTABLE} ${attacks}
             WindowsStubUnderWineRuns)
    set_tests_properties(attack_runs_wine PROPERTIES LABELS wine TIMEOUT 600
      FIXTURES_REQUIRED wine_prefix
      ENVIRONMENT "ORX=$<TARGET_FILE:orx>;ORX_WIN32_STUB=${ORX_WIN32_STUB};ORX_RUN_WINE=${CMAKE_CURRENT_SOURCE_DIR}/wine/run-wine.sh;ORX_WINE_TEMPLATE=${ORX_WINE_TEMPLATE}")
  endif()
endif()
