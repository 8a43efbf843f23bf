# The kwm-license executable. Its version line carries the project version and the source
# revision; a step of every build refreshes the revision from git (forty zeros outside a checkout).
find_package(Git QUIET)
set(kwm_revision_header ${CMAKE_BINARY_DIR}/generated/viewer/source_revision.hpp)
add_custom_target(kwm_source_revision
  COMMAND ${CMAKE_COMMAND}
          -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
          -DGIT_EXECUTABLE=${GIT_EXECUTABLE}
          -DVERSION=${PROJECT_VERSION}
          -DINPUT=${CMAKE_CURRENT_SOURCE_DIR}/source_revision.hpp.in
          -DOUTPUT=${kwm_revision_header}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/write_source_revision.cmake
  BYPRODUCTS ${kwm_revision_header}
  COMMENT "Source revision"
  VERBATIM)

add_library(kwm_viewer STATIC main_flow.cpp summary.cpp viewer_error.cpp)
target_include_directories(kwm_viewer PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(kwm_viewer PUBLIC kwm_viewer_core kwm_license kwm_l10n kwm_common)
add_dependencies(kwm_viewer kwm_source_revision)

add_executable(kwm-license main.cpp)
target_link_libraries(kwm-license PRIVATE kwm_viewer)
if(kwm_static_program)
  # No dynamic loader work at start-up: most of a run is start-up.
  target_link_options(kwm-license PRIVATE -static)
endif()
install(TARGETS kwm-license RUNTIME DESTINATION bin)
