# Compiles one-line files against the include path of a library: each case names the library,
# a header and whether the library may include it. The probes lie outside the source tree, so
# that only the include path can find a header.
include(${PATHS})

set(cases
  # library            header                      may include
  "orx_codec           codec/lz_decoder.h          yes"
  "orx_codec           common/byte_order.h         yes"
  "orx_codec           crypto/aes.h                no"
  "orx_codec           platform/platform.h         no"
  "orx_codec           archive/archive_reader.h    no"
  "orx_codec           resources/language_strings.h no"
  "orx_crypto          crypto/aes.h                yes"
  "orx_crypto          codec/lz_decoder.h          no"
  "orx_platform        platform/platform.h         yes"
  "orx_platform        common/code_pages.h         yes"
  "orx_platform        archive/archive_reader.h    no"
  "orx_archive         archive/archive_reader.h    yes"
  "orx_archive         codec/lz_decoder.h          yes"
  "orx_archive         crypto/aes.h                yes"
  "orx_archive         platform/platform.h         yes"
  "orx_archive         resources/language_strings.h yes"
  "orx_archive         shell/startup.h             no"
  "orx_archive         writer/archive_writer.h     no"
  "orx_shell           shell/startup.h             yes"
  "orx_shell           archive/archive_reader.h    yes"
  "orx_shell           writer/archive_writer.h     no"
  "orx_shell           cli/commands.h              no"
  "orx_writer          writer/archive_writer.h     yes"
  "orx_writer          archive/archive_reader.h    yes"
  "orx_writer          shell/sfx_settings.h        yes"
  "orx_writer          shell/image_end.h           yes"
  "orx_writer          shell/startup.h             no"
  "orx_writer          cli/commands.h              no"
  "orx_codec_small     codec/lz_decoder.h          yes"
  "orx_codec_small     common/result_codes.h       yes"
  "orx_codec_small     archive/archive_reader.h    no"
  "orx_archive_small   codec/lz_decoder.h          yes"
  "orx_archive_small   shell/startup.h             no"
  "orx_archive_small   resources/language_strings.h yes"
  "orx_shell_small     resources/language_strings.h yes"
  "orx_shell_small     archive/archive_reader.h    yes"
  "orx_shell_small     writer/archive_writer.h     no")

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(failures 0)
set(n 0)
foreach(c IN LISTS cases)
  string(REGEX REPLACE " +" ";" c "${c}")
  list(GET c 0 target)
  list(GET c 1 header)
  list(GET c 2 allowed)
  if(NOT DEFINED INCLUDES_${target})
    continue()  # not in this build (the size-built libraries are native only)
  endif()
  math(EXPR n "${n} + 1")
  set(probe ${WORK}/probe${n}.cpp)
  file(WRITE ${probe} "#include \"${header}\"\n")
  set(flags "")
  foreach(dir IN LISTS INCLUDES_${target})
    list(APPEND flags "-I${dir}")
  endforeach()
  execute_process(COMMAND ${COMPILER} -std=c++17 -fsyntax-only ${flags} ${probe}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(allowed STREQUAL "yes" AND NOT rc EQUAL 0)
    message(SEND_ERROR "${target} may include ${header}, but that does not compile:\n${out}")
    math(EXPR failures "${failures} + 1")
  elseif(allowed STREQUAL "no" AND rc EQUAL 0)
    message(SEND_ERROR "${target} must not include ${header}, but that compiles")
    math(EXPR failures "${failures} + 1")
  elseif(allowed STREQUAL "no" AND NOT out MATCHES "${header}: No such file")
    message(SEND_ERROR "${target} including ${header} fails for another reason than a missing "
                       "file:\n${out}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(n EQUAL 0)
  message(FATAL_ERROR "no library of the cases is in this build")
endif()
if(failures)
  message(FATAL_ERROR "${failures} include rule(s) not kept")
endif()
message(STATUS "${n} includes against the libraries' include paths as the rules say")
