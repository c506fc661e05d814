# Runs packtri_bench --quick --versus VERSUS (the modules of another build)
# on GROUPS, and requires a run to its end in which each group of TAKEN has
# a figure of the other build's call and each group of REFUSED has none and
# a note of the refusal instead.
#
#   cmake -DBENCH=... -DVERSUS=dir -DGROUPS=a,b -DTAKEN=a -DREFUSED=b -DCSV=file -P check_versus.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var BENCH VERSUS GROUPS CSV)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_versus.cmake: ${var} is not set")
  endif()
endforeach()

execute_process(COMMAND ${BENCH} --quick --only ${GROUPS} --versus ${VERSUS} --csv ${CSV}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "packtri_bench ended with ${status}:\n${err}\n${out}")
endif()

# The groups whose CSV rows include the other build's calls ("versus call",
# or "versus packtri dense" and the like of small calls).
file(STRINGS ${CSV} rows REGEX ",versus ")
set(timed)
foreach(row ${rows})
  string(REGEX REPLACE ",.*" "" group "${row}")
  list(APPEND timed "${group}")
endforeach()

string(REPLACE "," ";" taken "${TAKEN}")
string(REPLACE "," ";" refused "${REFUSED}")
set(faults)
foreach(group ${taken})
  if(NOT group IN_LIST timed)
    string(APPEND faults "${group}: no figure of the other build's call\n")
  endif()
endforeach()
foreach(group ${refused})
  if(group IN_LIST timed)
    string(APPEND faults "${group}: the other build's call timed, though it refuses the input\n")
  endif()
  # The note stands under the group's heading, before its first figure.
  string(FIND "${out}" "\n${group}, n = " heading)
  if(heading EQUAL -1)
    string(APPEND faults "${group}: not run\n")
    continue()
  endif()
  string(SUBSTRING "${out}" ${heading} -1 section)
  if(NOT section MATCHES "^\n[^\n]*\n  no versus call: [^\n]*/(un)?packtri[^\n /]* refuses a [^\n]*: refusing: ")
    string(APPEND faults "${group}: no note of the refusal under its heading\n")
  endif()
endforeach()
if(faults)
  message(FATAL_ERROR "${faults}\n${out}")
endif()
