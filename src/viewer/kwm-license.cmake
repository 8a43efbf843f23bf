# The kwm-license executable. The version line carries the source revision, taken from git when
# the build is configured; outside a git checkout it is forty zeros.
set(KWM_SOURCE_REVISION "0000000000000000000000000000000000000000")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse HEAD
                  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                  OUTPUT_VARIABLE kwm_git_revision
                  RESULT_VARIABLE kwm_git_result
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(kwm_git_result EQUAL 0 AND kwm_git_revision MATCHES "^[0-9a-f]+$")
    string(LENGTH "${kwm_git_revision}" kwm_git_revision_length)
    if(kwm_git_revision_length EQUAL 40)
      set(KWM_SOURCE_REVISION "${kwm_git_revision}")
    endif()
  endif()
endif()
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/source_revision.hpp.in
               ${CMAKE_BINARY_DIR}/generated/viewer/source_revision.hpp @ONLY)

add_library(kwm_viewer STATIC main_flow.cpp summary.cpp viewer_error.cpp)
target_include_directories(kwm_viewer PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(kwm_viewer PUBLIC kwm_viewer_core kwm_license kwm_l10n kwm_common)

add_executable(kwm-license main.cpp)
target_link_libraries(kwm-license PRIVATE kwm_viewer)
if(kwm_static_program)
  # No dynamic loader work at start-up: most of a run is start-up.
  target_link_options(kwm-license PRIVATE -static)
endif()
