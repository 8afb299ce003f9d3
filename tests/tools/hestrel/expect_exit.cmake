# Runs the tool with `args` ("|"-separated) and checks its exit status and
# that what it printed matches `pattern`: a refusal must be the refusal meant,
# not a crash or a sanitizer's report that also exits non-zero.
string(REPLACE "|" ";" args "${args}")
execute_process(COMMAND ${tool} ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc STREQUAL "${status}")
  message(FATAL_ERROR "exit status ${rc}, expected ${status}\n${out}${err}")
endif()
if(NOT "${out}${err}" MATCHES "${pattern}")
  message(FATAL_ERROR "output does not match '${pattern}':\n${out}${err}")
endif()
