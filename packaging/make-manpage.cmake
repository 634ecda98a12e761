# Writes the man page orx.1 (gzip-compressed, as Debian installs man pages) from the texts that
# orx prints itself, so the page and --help cannot tell different stories: orx --help gives the
# list of commands and each command's --help its section.
#   cmake -DORX=path/to/orx -DVERSION=x.y.z -DOUT=path/to/orx.1.gz -P make-manpage.cmake

# roff text from plain text: backslashes doubled, and a line that starts with . or ' would be
# read as a request, so it is guarded with the zero-width \&.
function(roff_lines text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  string(REGEX REPLACE "\n+$" "" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND "${ORX}" --help OUTPUT_VARIABLE usage RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${ORX} --help failed")
endif()
string(REGEX MATCH "Commands:\n(( +[a-z0-9]+ +[^\n]*\n)+)" block "${usage}")
string(REGEX MATCHALL "\n? +[a-z0-9]+ +[^\n]*" lines "${CMAKE_MATCH_1}")
if(NOT lines)
  message(FATAL_ERROR "orx --help lists no commands")
endif()

set(page ".TH ORX 1 \"\" \"orvex ${VERSION}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\norx \\- makes, lists, tests and extracts ORX archives and self-extractors\n")
string(APPEND page ".SH SYNOPSIS\n.B orx\n.I COMMAND\n[\\fIOPTIONS\\fR] \\fIARCHIVE\\fR [...]\n")
string(APPEND page ".SH DESCRIPTION\n.nf\n")
roff_lines("${usage}" text)
string(APPEND page "${text}\n.fi\n.SH COMMANDS\n")
foreach(line IN LISTS lines)
  string(REGEX MATCH "^\n? +([a-z0-9]+) +(.*)$" _ "${line}")
  set(command "${CMAKE_MATCH_1}")
  set(summary "${CMAKE_MATCH_2}")
  execute_process(COMMAND "${ORX}" ${command} --help OUTPUT_VARIABLE help RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${ORX} ${command} --help failed")
  endif()
  roff_lines("${summary}" summary)
  roff_lines("${help}" text)
  string(APPEND page ".SS \"orx ${command}\" \\(em ${summary}\n.nf\n${text}\n.fi\n")
endforeach()
string(APPEND page ".SH FILES\n"
  ".TP\n.I ../lib/orvex/\n"
  "beside the folder of the orx program (\\fI/usr/lib/orvex/\\fR for \\fI/usr/bin/orx\\fR): "
  "the Windows stub \\fIorx\\-sfx.exe\\fR, the Linux stub \\fIorx\\-sfx\\fR and the language "
  "files \\fIlang/*.ini\\fR. orx sfx takes its stub from there (or from the folder of orx "
  "itself) unless \\-\\-stub names one.\n")

get_filename_component(dir "${OUT}" DIRECTORY)
string(REGEX REPLACE "[.]gz$" "" plain "${OUT}")
file(WRITE "${plain}" "${page}")
file(REMOVE "${OUT}")
file(ARCHIVE_CREATE OUTPUT "${OUT}" PATHS "${plain}" FORMAT raw COMPRESSION GZip)
