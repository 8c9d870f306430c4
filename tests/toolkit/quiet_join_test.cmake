# The module's Join listing is made quietly, as `scripts/dev run` makes it on a fresh machine: its
# conversion, run as add_cfunction runs it (COMMAND, the target's CFUNCTION_JOIN_COMMAND) into a
# scratch listing, succeeds, writes no warning to standard error, and says in one line on standard
# output why the listing has warnings and that Merge is the module's form.
#   cmake -DCOMMAND=<conversion, |-separated> -DSCRIPTS=<cfunction/cmake> -DLISTING=<scratch.bas>
#         -P quiet_join_test.cmake
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" command "${COMMAND}")
cmake_path(GET LISTING PARENT_PATH folder)
file(MAKE_DIRECTORY ${folder})
execute_process(COMMAND ${command} -DLISTING=${LISTING} -P ${SCRIPTS}/cfunction-convert.cmake
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE ${LISTING})
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the module's Join conversion failed (${status}):\n${out}${err}")
endif()
if(err MATCHES "[Ww]arning")
  message(FATAL_ERROR "the module's Join conversion wrote to standard error:\n${err}")
endif()
if(NOT out MATCHES "-- tapsense-join.bas: its [0-9]+ warnings are not shown: the module's routines call each other by design[^\n]*Merge \\(tapsense-merge.bas\\) is the module's form\n$")
  message(FATAL_ERROR "the module's Join conversion did not say why in one line:\n${out}")
endif()
