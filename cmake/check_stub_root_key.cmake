# Fails unless the stub STUB trusts the root key in the file KEY: the fingerprint in the stub's
# marker (shell/stub_marker.h: "ORX-STUB", kind, revision, flags, 0, then the first 16 bytes of
# the key file's SHA-256) must be the key's. A stub that is not built yet passes: orx says so
# when it needs it. Run at every build of orx, so that a tool and a Windows stub from two
# configures with different ORX_ROOT_KEY never go out together.
if(NOT EXISTS "${STUB}")
  return()
endif()
file(SHA256 "${KEY}" hash)
string(SUBSTRING "${hash}" 0 32 want)
file(READ "${STUB}" hex HEX)
string(FIND "${hex}" "4f52582d53545542" at)
# A hex digit pair is one byte: the match must start on a byte.
while(at GREATER_EQUAL 0)
  math(EXPR odd "${at} % 2")
  if(odd EQUAL 0)
    break()
  endif()
  math(EXPR next "${at} + 1")
  string(SUBSTRING "${hex}" ${next} -1 rest)
  string(FIND "${rest}" "4f52582d53545542" found)
  if(found LESS 0)
    set(at -1)
  else()
    math(EXPR at "${next} + ${found}")
  endif()
endwhile()
if(at LESS 0)
  message(FATAL_ERROR "${STUB} carries no stub marker: it is not a stub of this system, or "
                      "one built before stubs carried their root key")
endif()
math(EXPR fp "${at} + 24")
string(SUBSTRING "${hex}" ${fp} 32 have)
if(NOT have STREQUAL want)
  message(FATAL_ERROR "${STUB} trusts another root key (fingerprint ${have}) than ORX_ROOT_KEY "
                      "${KEY} (${want}) of this build: configure and build that stub with the "
                      "same -DORX_ROOT_KEY, or name its build with -DORX_WIN32_BUILD_DIR=")
endif()
