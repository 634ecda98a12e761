# Signed self-extractors altered after signing, and the stubs that require a signature
# (tests/e2e/altered_signature_runs.py): the Linux stub in a pseudo-terminal, without one and
# unattended, orx x and orx t; the Windows stub under Wine through its dialogs. Each group is a
# test of its own, so that they run side by side.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND AND TARGET orx AND TARGET orx-sfx)
  set(runs ${CMAKE_CURRENT_SOURCE_DIR}/altered_signature_runs.py)
  set(linux_env "ORX=$<TARGET_FILE:orx>;ORX_SIGNED_ONLY_STUB=$<TARGET_FILE:orx-sfx-signed-only>")
  foreach(pair
      "every_way=LinuxStubAltered.test_each_alteration_every_way"
      "valid=LinuxStubAltered.test_the_valid_program_still_runs_every_way"
      "above_16_mib=LinuxStubAltered.test_above_16_mib_the_question_comes_at_extract"
      "yes_then_cancel=LinuxStubAltered.test_yes_then_cancel_reports_the_failed_check"
      "signed_only_stub=LinuxSignedOnlyStub")
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 short)
    list(GET pair 1 group)
    set(name altered_signature_linux_${short})
    add_test(NAME ${name} COMMAND ${Python3_EXECUTABLE} ${runs} ${group})
    set_tests_properties(${name} PROPERTIES LABELS e2e TIMEOUT 600 ENVIRONMENT "${linux_env}")
  endforeach()
  if(TEST wine_template)
    set(wine_env "ORX=$<TARGET_FILE:orx>;ORX_WIN32_STUB=${ORX_WIN32_STUB};ORX_WIN32_SIGNED_ONLY_STUB=${ORX_WIN32_BUILD_DIR}/shell/orx-sfx-signed-only.exe;ORX_WIN32_DRIVER=${ORX_WIN32_DRIVER};ORX_MARKER_EXE=${ORX_WIN32_BUILD_DIR}/tests/e2e/win32/marker.exe;ORX_RUN_WINE=${CMAKE_CURRENT_SOURCE_DIR}/wine/run-wine.sh;ORX_WINE_TEMPLATE=${ORX_WINE_TEMPLATE}")
    foreach(short padding stub_text language_text run_after archive_data stripped
                  above_16_mib_the_question_comes_at_extract signed_only_stub)
      set(name altered_signature_wine_${short})
      add_test(NAME ${name} COMMAND ${Python3_EXECUTABLE} ${runs}
               WindowsStubAlteredUnderWine.test_${short})
      set_tests_properties(${name} PROPERTIES LABELS wine TIMEOUT 600
        FIXTURES_REQUIRED wine_prefix ENVIRONMENT "${wine_env}")
    endforeach()
  endif()
endif()
