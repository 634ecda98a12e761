# Branded self-extractors and the places of the payload (tests/e2e/branding_runs.py): the icon
# and version resources as wrestool lists and extracts them, the branded Windows program under
# Wine (unattended, its dialog's icon, signed), and payloads behind padded stubs on both stubs.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND AND TARGET orx AND TARGET orx-sfx)
  set(runs ${CMAKE_CURRENT_SOURCE_DIR}/branding_runs.py)
  add_test(NAME branding_runs COMMAND ${Python3_EXECUTABLE} ${runs} BrandedResources LinuxPayloadPlaces)
  set_tests_properties(branding_runs PROPERTIES LABELS e2e TIMEOUT 600
    ENVIRONMENT "ORX=$<TARGET_FILE:orx>;ORX_LINUX_STUB=$<TARGET_FILE:orx-sfx>;ORX_WIN32_STUB=${ORX_WIN32_STUB};ORX_WIN32_STUB_LIMIT=${ORX_STUB_SIZE_LIMIT_WINDOWS}")
  if(TEST wine_template)
    add_test(NAME branding_runs_wine COMMAND ${Python3_EXECUTABLE} ${runs} BrandedUnderWine)
    set_tests_properties(branding_runs_wine PROPERTIES LABELS wine TIMEOUT 900
      FIXTURES_REQUIRED wine_prefix
      ENVIRONMENT "ORX=$<TARGET_FILE:orx>;ORX_WIN32_STUB=${ORX_WIN32_STUB};ORX_WIN32_STUB_LIMIT=${ORX_STUB_SIZE_LIMIT_WINDOWS};ORX_WIN32_DRIVER=${ORX_WIN32_DRIVER};ORX_RUN_WINE=${CMAKE_CURRENT_SOURCE_DIR}/wine/run-wine.sh;ORX_WINE_TEMPLATE=${ORX_WINE_TEMPLATE}")
  endif()
endif()
