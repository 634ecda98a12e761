# Password-protected and signed self-extractors run for real (tests/e2e/crypto_runs.py): the
# Linux stub in a pseudo-terminal and unattended, the Windows stub under Wine through its dialogs.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND AND TARGET orx AND TARGET orx-sfx)
  set(runs ${CMAKE_CURRENT_SOURCE_DIR}/crypto_runs.py)
  add_test(NAME crypto_runs_linux COMMAND ${Python3_EXECUTABLE} ${runs} LinuxStubCrypto)
  set_tests_properties(crypto_runs_linux PROPERTIES LABELS e2e TIMEOUT 600
    ENVIRONMENT "ORX=$<TARGET_FILE:orx>")
  if(TEST wine_template)
    add_test(NAME crypto_runs_wine COMMAND ${Python3_EXECUTABLE} ${runs} WindowsStubCryptoUnderWine)
    set_tests_properties(crypto_runs_wine PROPERTIES LABELS wine TIMEOUT 1200
      FIXTURES_REQUIRED wine_prefix
      ENVIRONMENT "ORX=$<TARGET_FILE:orx>;ORX_WIN32_STUB=${ORX_WIN32_STUB};ORX_WIN32_DRIVER=${ORX_WIN32_DRIVER};ORX_RUN_WINE=${CMAKE_CURRENT_SOURCE_DIR}/wine/run-wine.sh;ORX_WINE_TEMPLATE=${ORX_WINE_TEMPLATE}")
  endif()
endif()
