# Writes the version header and a one-line version file into OUTPUT_DIR, at every build.
# The version is the project's (VERSION), followed by "+<commit>" when SOURCE_DIR is a git
# checkout and ".dirty" when tracked files differ from that commit. The files are rewritten
# only when the text changes, so an unchanged version rebuilds nothing.
#   cmake -DSOURCE_DIR=... -DOUTPUT_DIR=... -DVERSION=1.2.3 -P version.cmake
cmake_minimum_required(VERSION 3.25)

set(full "${VERSION}")
find_program(git_program git)
if(git_program AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${git_program}" -C "${SOURCE_DIR}" rev-parse --short=7 HEAD
                  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE rc ERROR_QUIET)
  if(rc EQUAL 0 AND commit)
    string(APPEND full "+${commit}")
    execute_process(COMMAND "${git_program}" -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
                    OUTPUT_VARIABLE changes RESULT_VARIABLE rc ERROR_QUIET)
    if(rc EQUAL 0 AND NOT changes STREQUAL "")
      string(APPEND full ".dirty")
    endif()
  endif()
endif()

# The four numbers of a Windows version resource: major, minor, patch, 0.
string(REPLACE "." ";" parts "${VERSION}")
list(APPEND parts 0 0 0)
list(SUBLIST parts 0 3 parts)
list(APPEND parts 0)
list(JOIN parts "," numbers)

set(header "// Written by cmake/version.cmake at build time.
#pragma once
#define ZURADED_VERSION \"${full}\"
#define ZURADED_VERSION_NUMBERS ${numbers}
")
function(write_if_changed name text)
  set(old "")
  if(EXISTS "${OUTPUT_DIR}/${name}")
    file(READ "${OUTPUT_DIR}/${name}" old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${OUTPUT_DIR}/${name}" "${text}")
  endif()
endfunction()
write_if_changed(zuraded_version.h "${header}")
write_if_changed(version.txt "${full}\n")
