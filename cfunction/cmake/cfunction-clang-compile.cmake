# Build step of add_cfunction with COMPILER CLANG: compiles one C source into an object.
#
#   cmake -DCLANG=clang -DFLAGS=<options, |-separated> -DSOURCE=a.c -DOBJECT=a.o
#         -P cfunction-clang-compile.cmake
#
# Clang's MIPS back end writes an unconditional branch inside a function as an absolute J
# whenever the code is not position-independent (GCC writes a B), and a J lands at the link
# address, not where the interpreter puts the block. So the source is compiled to assembly, each
# J to a label of the function's own ($BB...) becomes the PC-relative B with the same delay slot,
# and the assembly is then assembled. Any other J stays, for the converter's check to report.

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/cfunction-recipe.cmake)

string(REPLACE "|" ";" flags "${FLAGS}")
set(assembly ${OBJECT}.s)
execute_process(COMMAND ${CLANG} ${flags} -S ${SOURCE} -o ${assembly} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${assembly} ${OBJECT})
  message(FATAL_ERROR "clang could not compile ${SOURCE}")
endif()

file(READ ${assembly} text)
string(REGEX REPLACE "\n\tj\t(\\$BB[0-9_]+)\n" "\n\tb\t\\1\n" text "${text}")
file(WRITE ${assembly} "${text}")

execute_process(COMMAND ${CLANG} ${CFUNCTION_CLANG_TARGET_FLAGS} -c ${assembly} -o ${OBJECT}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OBJECT})
  message(FATAL_ERROR "clang could not assemble ${assembly}")
endif()
