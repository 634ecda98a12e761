# Fails when the stub at STUB is 98304 bytes or more (the payload search start): the payload search starts at that offset,
# so a larger stub would search its own tail and the archive could start past the reader's
# 131072-byte window. Prints the size either way.
if(NOT EXISTS "${STUB}")
  message(FATAL_ERROR "no stub at ${STUB}")
endif()
file(SIZE "${STUB}" size)
math(EXPR room "98304 - ${size}")
math(EXPR over "${size} - 98304")
if(size GREATER_EQUAL 98304)
  message(FATAL_ERROR "${STUB}: ${size} bytes, ${over} bytes over the 98304-byte limit")
endif()
message(STATUS "${STUB}: ${size} bytes, ${room} bytes below the 98304-byte limit")
