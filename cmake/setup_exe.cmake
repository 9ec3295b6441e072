# Makes the installer at build time, with the version the build has just written:
#   cmake -DMAKENSIS=... -DSCRIPT=installer/zuraded.nsi -DSTAGE=<its files> -DGENERATED=<dir>
#         -DOUTPUT=<setup.exe> -P setup_exe.cmake
cmake_minimum_required(VERSION 3.25)

file(STRINGS "${GENERATED}/version.txt" version LIMIT_COUNT 1)
file(STRINGS "${GENERATED}/zuraded_version.h" numbers REGEX "^#define ZURADED_VERSION_NUMBERS ")
string(REGEX REPLACE "^#define ZURADED_VERSION_NUMBERS " "" numbers "${numbers}")
string(REPLACE "," "." numbers "${numbers}")
execute_process(COMMAND "${MAKENSIS}" -V2 -WX -INPUTCHARSET UTF8 "-DVERSION=${version}"
                        "-DVERSION_NUMBERS=${numbers}" "-DSTAGE=${STAGE}" "-DOUTFILE=${OUTPUT}" "${SCRIPT}"
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "makensis failed (${rc})")
endif()
