# Runs the decoder on INPUT and compares its exit status and output with the expected ones.
execute_process(COMMAND ${DECODER}
  INPUT_FILE ${INPUT}
  OUTPUT_VARIABLE actual_stdout
  ERROR_VARIABLE actual_stderr
  RESULT_VARIABLE status)
if(NOT status EQUAL EXPECTED_STATUS)
  message(FATAL_ERROR "exit status ${status}, expected ${EXPECTED_STATUS}\nstderr:\n${actual_stderr}")
endif()
if(DEFINED EXPECTED_STDOUT)
  file(READ ${EXPECTED_STDOUT} expected)
  if(NOT actual_stdout STREQUAL expected)
    message(FATAL_ERROR "stdout differs\nexpected:\n${expected}\nactual:\n${actual_stdout}")
  endif()
endif()
if(DEFINED EXPECTED_STDERR)
  file(READ ${EXPECTED_STDERR} expected)
  if(NOT actual_stderr STREQUAL expected)
    message(FATAL_ERROR "stderr differs\nexpected:\n${expected}\nactual:\n${actual_stderr}")
  endif()
endif()
