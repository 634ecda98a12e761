# orx.exe, the tool for Windows, under Wine (tests/e2e/tool_exe_runs.py). It comes from the
# cross build (preset win64-tool, build/win64, made after this one by scripts/build, which then
# configures this build again); the test is registered once that build has produced it.
set(ORX_WIN64_BUILD_DIR "${CMAKE_SOURCE_DIR}/build/win64" CACHE PATH
    "Build folder of the win64-tool preset, whose orx.exe the Wine tests run")
set(ORX_WINE64_TEMPLATE "${CMAKE_SOURCE_DIR}/build/wine-template-win64" CACHE PATH
    "64-bit Wine prefix that the tests of orx.exe clone")
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND AND TARGET orx AND TEST wine_template AND EXISTS ${ORX_WIN64_BUILD_DIR}/cli/orx.exe)
  add_test(NAME wine_template_win64
           COMMAND ${CMAKE_COMMAND} -E env WINEARCH=win64
                   ${ORX_WINE_DIR}/make-template.sh ${ORX_WINE64_TEMPLATE})
  set_tests_properties(wine_template_win64 PROPERTIES FIXTURES_SETUP wine_prefix_win64
                       LABELS wine TIMEOUT 300)
  add_test(NAME tool_exe_runs COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tool_exe_runs.py)
  set_tests_properties(tool_exe_runs PROPERTIES LABELS wine TIMEOUT 900
    FIXTURES_REQUIRED "wine_prefix;wine_prefix_win64"
    ENVIRONMENT "ORX=$<TARGET_FILE:orx>;ORX_EXE_DIR=${ORX_WIN64_BUILD_DIR};ORX_RUN_WINE=${ORX_WINE_DIR}/run-wine.sh;ORX_WINE64_TEMPLATE=${ORX_WINE64_TEMPLATE};ORX_WINE_TEMPLATE=${ORX_WINE_TEMPLATE};ORX_WIN32_DRIVER=${ORX_WIN32_DRIVER}")
endif()

find_program(ORX_MINGW64_OBJDUMP x86_64-w64-mingw32-objdump)
if(ORX_MINGW64_OBJDUMP AND EXISTS ${ORX_WIN64_BUILD_DIR}/cli/orx.exe)
  add_test(NAME tool_exe_imports
           COMMAND ${CMAKE_COMMAND} -DEXE=${ORX_WIN64_BUILD_DIR}/cli/orx.exe
                   -DOBJDUMP=${ORX_MINGW64_OBJDUMP} -P ${CMAKE_CURRENT_SOURCE_DIR}/tool_exe_imports.cmake)
  set_tests_properties(tool_exe_imports PROPERTIES LABELS e2e)
endif()
