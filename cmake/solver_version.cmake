# Writes the header with the program's version and, when the source is a git
# checkout, its commit.  Run at every build; the header is rewritten only when
# its text changes, so that a build without a new commit recompiles nothing.
#   cmake -DSOURCE_DIR=... -DOUTPUT=.../version.h -DVERSION=1.1.0 -P solver_version.cmake
set(commit "")
find_program(GIT_EXECUTABLE git)
if(GIT_EXECUTABLE AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --short HEAD
                  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE result ERROR_QUIET)
  if(NOT result EQUAL 0)
    set(commit "")
  endif()
endif()
set(text "// Written by cmake/solver_version.cmake at build time.\n#pragma once\n#define SOLVER_VERSION \"${VERSION}\"\n#define SOLVER_COMMIT \"${commit}\"\n")
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
