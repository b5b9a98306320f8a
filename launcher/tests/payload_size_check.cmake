# cmake -DCXX=<C++ compiler> -DGENERATOR=<generate_payload.cmake> -DINCLUDE=<folder of payload.h>
#       -DWORK=<scratch folder> [-DFORMAT=elf|coff] -P payload_size_check.cmake
# A payload table compiles while the carried file has the size it had when the table was
# generated, and fails to compile once the file grew or shrank, with this compiler's assembler.
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED FORMAT)
  set(FORMAT elf)
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(carried "${WORK}/carried.bin")
file(WRITE "${carried}" "0123456789")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -DOUTPUT=${WORK}/table.cpp -DCOUNT=1 -DNAME_0=carried.bin
          -DFILE_0=${carried} -DEXECUTABLE_0=0 -DFORMAT=${FORMAT} -P "${GENERATOR}"
  RESULT_VARIABLE generated)
if(NOT generated EQUAL 0)
  message(FATAL_ERROR "the payload table was not generated")
endif()

set(failures "")
foreach(case "unchanged|0123456789|builds" "same size, other bytes|abcdefghij|builds"
             "grown by a byte|0123456789A|fails" "shrunk by a byte|012345678|fails"
             "emptied||fails")
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 what)
  list(GET fields 1 content)
  list(GET fields 2 expected)
  file(WRITE "${carried}" "${content}")
  execute_process(
    COMMAND "${CXX}" -std=c++20 -I${INCLUDE} -c ${WORK}/table.cpp -o ${WORK}/table.o
    RESULT_VARIABLE compiled OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(compiled EQUAL 0)
    set(outcome builds)
  else()
    set(outcome fails)
  endif()
  if(NOT outcome STREQUAL expected)
    string(APPEND failures "\n  carried file ${what}: the table ${outcome}, expected it ${expected}\n${output}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "payload size check with ${CXX}:${failures}")
endif()
