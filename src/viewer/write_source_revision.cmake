# Writes the header with the version and the source revision; the build runs this script every
# time. configure_file leaves the header untouched when its text is unchanged, so a build with the
# same revision recompiles nothing. The revision is forty zeros unless the source folder is itself
# the top of a git checkout (a source tree unpacked inside some other repository is not).
#
# Inputs (-D): SOURCE_DIR, GIT_EXECUTABLE (may be empty), VERSION, INPUT, OUTPUT.
set(KWM_VERSION "${VERSION}")
set(KWM_SOURCE_REVISION "0000000000000000000000000000000000000000")
if(GIT_EXECUTABLE)
  execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --show-toplevel HEAD
                  WORKING_DIRECTORY "${SOURCE_DIR}"
                  OUTPUT_VARIABLE git_output
                  RESULT_VARIABLE git_result
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(git_result EQUAL 0)
    string(REPLACE "\n" ";" git_lines "${git_output}")
    list(LENGTH git_lines git_line_count)
    if(git_line_count EQUAL 2)
      list(GET git_lines 0 git_top)
      list(GET git_lines 1 git_revision)
      file(REAL_PATH "${git_top}" git_top)
      file(REAL_PATH "${SOURCE_DIR}" source_top)
      string(LENGTH "${git_revision}" git_revision_length)
      if(git_top STREQUAL source_top AND git_revision MATCHES "^[0-9a-f]+$"
         AND git_revision_length EQUAL 40)
        set(KWM_SOURCE_REVISION "${git_revision}")
      endif()
    endif()
  endif()
endif()
configure_file("${INPUT}" "${OUTPUT}" @ONLY)
