# Fails when the stub at STUB is larger than LIMIT bytes (default 98304, where the payload search
# of earlier self-extractors starts: a larger stub would search its own tail), and prints its
# size against LIMIT and against BUDGET (default 65536: what the stub may take so that a
# publisher's icon group and version information, the language texts and the settings still fit
# in front of an archive that must begin within the first 131072 bytes). Pass -DLIMIT=65536 to
# hold a build to the budget.
if(NOT EXISTS "${STUB}")
  message(FATAL_ERROR "no stub at ${STUB}")
endif()
if(NOT DEFINED LIMIT)
  set(LIMIT 98304)
endif()
if(NOT DEFINED BUDGET)
  set(BUDGET 65536)
endif()
file(SIZE "${STUB}" size)
math(EXPR to_budget "${size} - ${BUDGET}")
if(to_budget GREATER 0)
  set(budget_text "${to_budget} bytes over the ${BUDGET}-byte budget")
else()
  math(EXPR to_budget "0 - ${to_budget}")
  set(budget_text "${to_budget} bytes within the ${BUDGET}-byte budget")
endif()
if(size GREATER LIMIT)
  math(EXPR over "${size} - ${LIMIT}")
  message(FATAL_ERROR "${STUB}: ${size} bytes, ${over} bytes over the ${LIMIT}-byte limit; ${budget_text}")
endif()
math(EXPR room "${LIMIT} - ${size}")
message(STATUS "${STUB}: ${size} bytes, ${room} bytes below the ${LIMIT}-byte limit; ${budget_text}")
