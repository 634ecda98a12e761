# Fails when the stub at STUB is 68000 bytes or more: the payload search starts at that offset,
# so a larger stub would search its own tail and the archive could start past the reader's
# 131072-byte window. Prints the size either way.
if(NOT EXISTS "${STUB}")
  message(FATAL_ERROR "no stub at ${STUB}")
endif()
file(SIZE "${STUB}" size)
math(EXPR room "68000 - ${size}")
math(EXPR over "${size} - 68000")
if(size GREATER_EQUAL 68000)
  message(FATAL_ERROR "${STUB}: ${size} bytes, ${over} bytes over the 68000-byte limit")
endif()
message(STATUS "${STUB}: ${size} bytes, ${room} bytes below the 68000-byte limit")
