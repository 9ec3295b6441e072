# Writes the version header and a one-line version file into OUTPUT_DIR, at every build.
# The version is the project's (VERSION), followed by "+<commit>" when SOURCE_DIR is a git
# checkout and ".dirty" when tracked files differ from that commit. The build number, the
# fourth of the version resource's numbers, is the count of commits up to that commit (0
# outside a git checkout), so that two builds of one version differ in Explorer too. The
# files are rewritten only when the text changes, so an unchanged version rebuilds nothing.
#   cmake -DSOURCE_DIR=... -DOUTPUT_DIR=... -DVERSION=1.2.3 -P version.cmake
cmake_minimum_required(VERSION 3.25)

set(full "${VERSION}")
set(build 0)
find_program(git_program git)
if(git_program AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${git_program}" -C "${SOURCE_DIR}" rev-parse --short=7 HEAD
                  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE rc ERROR_QUIET)
  if(rc EQUAL 0 AND commit)
    string(APPEND full "+${commit}")
    execute_process(COMMAND "${git_program}" -C "${SOURCE_DIR}" rev-list --count HEAD
                    OUTPUT_VARIABLE count OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE rc ERROR_QUIET)
    if(rc EQUAL 0 AND count MATCHES "^[0-9]+$")
      set(build ${count})
    endif()
    execute_process(COMMAND "${git_program}" -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
                    OUTPUT_VARIABLE changes RESULT_VARIABLE rc ERROR_QUIET)
    if(rc EQUAL 0 AND NOT changes STREQUAL "")
      string(APPEND full ".dirty")
    endif()
  endif()
endif()

# The four numbers of a Windows version resource: major, minor, patch, build. Each is 16
# bits wide; a build number past 65535 stays at 65535.
if(build GREATER 65535)
  set(build 65535)
endif()
string(REPLACE "." ";" parts "${VERSION}")
list(APPEND parts 0 0 0)
list(SUBLIST parts 0 3 parts)
list(APPEND parts ${build})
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
