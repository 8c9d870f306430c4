# Checks of add_cfunction's build steps, run by ctest:
#   cmake -DCHECK_SCRIPT=... -DREADELF=... -DNM=... -DGREET=greet.o -DHELPER_FIRST=helper_first.o
#         -DLOCALS=locals.o [-DLOCALS_CLANG=locals-clang.o] -DCOMMANDS=compile-commands.cmake -DADDINTS=image -DDIVMOD=image
#         -P build_checks_test.cmake
# - the data step names each piece of data, its section and the functions that use it, the
#   pieces inside a function as the source wrote them, with the way round;
# - a static function first is no data: the step lets it through (the Merge block opens at the
#   section's first word);
# - the runtime is an archive: an image holds only the helpers its code calls.
cmake_minimum_required(VERSION 3.25)

set(failures 0)
macro(expect_contains text expected what)
  string(FIND "${text}" "${expected}" at)
  if(at EQUAL -1)
    message(NOTICE "FAILED: ${what}: expected\n  ${expected}\nin\n${text}")
    math(EXPR failures "${failures} + 1")
  endif()
endmacro()

function(run_check objects sources out_text out_status)
  execute_process(COMMAND ${CMAKE_COMMAND} -DREADELF=${READELF} -DOBJECTS=${objects}
                          -DSOURCES=${sources} -DCOMMANDS=${COMMANDS} -P ${CHECK_SCRIPT}
                  OUTPUT_VARIABLE o ERROR_VARIABLE e RESULT_VARIABLE status)
  set(${out_text} "${o}${e}" PARENT_SCOPE)
  set(${out_status} ${status} PARENT_SCOPE)
endfunction()

run_check("${GREET}" "greet.c" text status)
if(status EQUAL 0)
  message(NOTICE "FAILED: the data step accepted greet.c")
  math(EXPR failures "${failures} + 1")
endif()
expect_contains("${text}" "greet.c: .rodata holds the string constant \"Hello\" used by greet: a CFunction cannot hold data" "string constant")
expect_contains("${text}" "greet.c: .rodata holds the constant squares used by square: a CFunction cannot hold data" "constant table")
expect_contains("${text}" "greet.c: .data holds the variable offset used by square: a CFunction cannot hold data" "initialised variable")
expect_contains("${text}" "greet.c: .bss holds the variable calls used by square: a CFunction cannot hold data" "zero-filled variable")

run_check("${LOCALS}" "locals.c" text status)
expect_contains("${text}" "locals.c: .bss holds the static variable seen in main: a CFunction cannot hold data. Keep the value in a BASIC variable" "static local")
expect_contains("${text}" "locals.c: .rodata holds the initial values of the local array buf in main: a CFunction cannot hold data. Fill the array in the code" "initialised local array")
expect_contains("${text}" "locals.c: .rodata holds a floating constant used by scale: a CFunction cannot hold data. Build it with add_cfunction's COMPILER CLANG" "floating constant")

# Clang calls the static main.seen and keeps no floating constant as data.
if(LOCALS_CLANG)
  run_check("${LOCALS_CLANG}" "locals.c" text status)
  expect_contains("${text}" "locals.c: .bss holds the static variable seen in main: a CFunction cannot hold data." "static local (clang)")
  expect_contains("${text}" "locals.c: .rodata holds the initial values of the local array buf in main: a CFunction cannot hold data." "initialised local array (clang)")
  string(FIND "${text}" "floating" at)
  if(NOT at EQUAL -1)
    message(NOTICE "FAILED: clang kept a floating constant as data:\n${text}")
    math(EXPR failures "${failures} + 1")
  endif()
endif()

run_check("${HELPER_FIRST}" "helper_first.c" text status)
if(NOT status EQUAL 0)
  message(NOTICE "FAILED: a static function first was refused:\n${text}")
  math(EXPR failures "${failures} + 1")
endif()

function(helpers_of image out)
  execute_process(COMMAND ${NM} ${image} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  string(REGEX MATCHALL "__[a-z]+di[34]" found "${symbols}")
  list(SORT found)
  set(${out} "${found}" PARENT_SCOPE)
endfunction()
helpers_of(${ADDINTS} helpers)
if(NOT helpers STREQUAL "")
  message(NOTICE "FAILED: addints links runtime helpers it does not call: ${helpers}")
  math(EXPR failures "${failures} + 1")
endif()
helpers_of(${DIVMOD} helpers)
if(NOT helpers STREQUAL "__divdi3;__moddi3;__udivmoddi4")
  message(NOTICE "FAILED: divmod links ${helpers}, not __divdi3, __moddi3 and __udivmoddi4")
  math(EXPR failures "${failures} + 1")
endif()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} check(s) failed")
endif()
message(STATUS "add_cfunction build steps: all checks passed")
