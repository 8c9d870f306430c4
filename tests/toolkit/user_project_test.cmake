# add_cfunction as a user meets it, in projects of their own, run by ctest:
#   cmake -DTOOLKIT=<this-toolkit.cmake> -DGUIDE=<writing-cfunctions.md> -DWORK=<scratch folder>
#         -P user_project_test.cmake
# TOOLKIT sets the toolkit of this build tree and includes CFunction.cmake, as find_package does.
# - two add_cfunction targets into one program: both blocks, in the order of the calls;
# - a copy changed after the build wrote it (a line saved back from the chip) stops the next build
#   that would rewrite it, with a message that names the copy and the way on, and keeps the line;
#   a removed copy is made again; a changed program is followed;
# - two Join listings with a block of one name stop the build, no copy written;
# - what one folder cannot hold is refused at configure time: two programs of one file name, a
#   program copy where a listing goes;
# - a change of MODE removes the listing of the mode left;
# - data in a source stops the build before the link, with the data step's lines and the guide's
#   path.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(failures 0)
macro(fail text)
  message(NOTICE "FAILED: ${text}")
  math(EXPR failures "${failures} + 1")
endmacro()

# A user project in WORK/<dir> with the given add_cfunction lines.
function(write_project dir lines)
  file(WRITE ${WORK}/${dir}/CMakeLists.txt
    "cmake_minimum_required(VERSION 3.25)\nproject(demo LANGUAGES NONE)\ninclude(${TOOLKIT})\n${lines}\n")
  file(WRITE ${WORK}/${dir}/add.c "long long main(long long *a, long long *b) { return *a + *b; }\n")
  file(WRITE ${WORK}/${dir}/rev.c "long long main(long long *a) { return -*a; }\n")
  file(WRITE ${WORK}/${dir}/demo.bas "Print add(1, 2)\r\nPrint rev(5)\r\n")
endfunction()

# Configures (when configure is set) and builds WORK/<dir>/build; the output goes to out_text.
function(build dir out_status out_text)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK}/${dir} -B ${WORK}/${dir}/build
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(status EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/${dir}/build
                    RESULT_VARIABLE status OUTPUT_VARIABLE build_out ERROR_VARIABLE build_err)
    string(APPEND out "${build_out}")
    string(APPEND err "${build_err}")
  endif()
  string(REGEX REPLACE "[ \n]+" " " text "${out}${err}")
  set(${out_status} ${status} PARENT_SCOPE)
  set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

# A file's text with its CR LF line ends as LF, for the patterns.
function(read_lines path out)
  file(READ ${path} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

macro(expect_built what)
  if(NOT status EQUAL 0)
    fail("${what}: the build failed:\n${text}")
  endif()
endmacro()
macro(expect_refused what expected)
  string(FIND "${text}" "${expected}" at)
  if(status EQUAL 0 OR at EQUAL -1)
    fail("${what}: not refused with \"${expected}\" (${status}):\n${text}")
  endif()
endmacro()

# Two CFunctions into one program.
write_project(two "add_cfunction(add SOURCES add.c PROGRAM demo.bas)\nadd_cfunction(rev SOURCES rev.c PROGRAM demo.bas)")
set(copy ${WORK}/two/build/demo.bas)
build(two status text)
expect_built("two targets into one program")
read_lines(${copy} written)
if(NOT written MATCHES "^Print add\\(1, 2\\)\nPrint rev\\(5\\)\n'[^\n]*\n'\nCFunction add\n.*End CFunction\n'[^\n]*\n'\nCFunction rev\n.*End CFunction\n$")
  fail("the copy does not hold the program, then add's block, then rev's:\n${written}")
endif()
if(NOT text MATCHES "Wrote ${copy}")
  fail("the build did not say that it wrote the copy:\n${text}")
endif()
build(two status text)
if(text MATCHES "demo.bas with")
  fail("a build with nothing changed wrote the copy again:\n${text}")
endif()

# A line saved back from the chip into the copy, then a source changed: nothing overwritten.
file(APPEND ${copy} "Print \"added on the chip\"\r\n")
file(READ ${copy} edited)
file(WRITE ${WORK}/two/rev.c "long long main(long long *a) { return 0 - *a * 2; }\n")
build(two status text)
expect_refused("an edited copy" "${copy} was changed since the build wrote it")
expect_refused("an edited copy" "Put the change into the program ${WORK}/two/demo.bas")
expect_refused("an edited copy" "or remove ${copy}")
file(READ ${copy} after)
if(NOT after STREQUAL edited)
  fail("the refused build wrote the edited copy:\n${after}")
endif()
# The way on: the copy removed, the next build makes it from the program and both sources.
file(REMOVE ${copy})
build(two status text)
expect_built("the copy removed")
read_lines(${copy} written)
if(NOT written MATCHES "CFunction add\n.*CFunction rev\n" OR written MATCHES "added on the chip")
  fail("the removed copy was not made again from the program:\n${written}")
endif()
# The program changed: the copy follows, and the build says so.
file(APPEND ${WORK}/two/demo.bas "End\r\n")
build(two status text)
expect_built("the program changed")
read_lines(${copy} written)
if(NOT written MATCHES "^Print add\\(1, 2\\)\nPrint rev\\(5\\)\nEnd\n" OR NOT text MATCHES "Updated ${copy}")
  fail("the copy does not follow the program, or the build did not say so:\n${text}\n${written}")
endif()

# Two Join listings that both have a block helper.
write_project(join "add_cfunction(one SOURCES one.c MODE JOIN PROGRAM demo.bas)\nadd_cfunction(two SOURCES two.c MODE JOIN PROGRAM demo.bas)")
file(WRITE ${WORK}/join/one.c "long long helper(long long *a) { return *a + 1; }\nlong long main(long long *a) { return *a; }\n")
file(WRITE ${WORK}/join/two.c "long long helper(long long *a) { return *a + 2; }\nlong long main(long long *a) { return *a; }\n")
build(join status text)
expect_refused("one block name in two listings" "add_cfunction(one) and add_cfunction(two) both have a block helper")
if(EXISTS ${WORK}/join/build/demo.bas)
  fail("a copy was written with a block missing")
endif()

# Refused at configure time.
write_project(names "add_cfunction(add SOURCES add.c PROGRAM demo.bas)\nadd_cfunction(rev SOURCES rev.c PROGRAM other/demo.bas)")
file(WRITE ${WORK}/names/other/demo.bas "Print rev(1)\r\n")
build(names status text)
expect_refused("two programs of one file name" "the copy of PROGRAM ${WORK}/names/other/demo.bas would be written to ${WORK}/names/build/demo.bas, which is the copy of PROGRAM ${WORK}/names/demo.bas")
write_project(listing "add_cfunction(add SOURCES add.c PROGRAM demo.bas)\nadd_cfunction(demo SOURCES rev.c)")
build(listing status text)
expect_refused("a listing where a copy goes" "the listing of add_cfunction(demo) would be written to ${WORK}/listing/build/demo.bas, which is the copy of PROGRAM")

# MODE MERGE, then BOTH: add.bas goes, the two listings of BOTH come.
write_project(mode "add_cfunction(add SOURCES add.c two.c)")
file(WRITE ${WORK}/mode/two.c "long long two(long long *a) { return 2; }\n")
build(mode status text)
expect_built("MODE MERGE")
write_project(mode "add_cfunction(add SOURCES add.c two.c MODE BOTH)")
build(mode status text)
expect_built("MODE BOTH")
if(EXISTS ${WORK}/mode/build/add.bas OR NOT EXISTS ${WORK}/mode/build/add-merge.bas OR
   NOT EXISTS ${WORK}/mode/build/add-join.bas)
  fail("MODE BOTH after MERGE did not leave exactly add-merge.bas and add-join.bas")
endif()

# A source with data: the data step's lines, and the guide where the ways round are told.
write_project(data "add_cfunction(add SOURCES add.c)")
file(WRITE ${WORK}/data/add.c "static int calls;\nlong long main(long long *a, long long *b) { calls++; return *a + *b; }\n")
build(data status text)
expect_refused("data in a source" "add.c: .bss holds the variable calls used by main: a CFunction cannot hold data. Keep the value in a BASIC variable")
expect_refused("data in a source" "The CFunction cannot be built as it is (see above); ${GUIDE} tells the way around each of these.")
if(EXISTS ${WORK}/data/build/add)
  fail("the image was linked with data in it")
endif()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} check(s) failed")
endif()
file(REMOVE_RECURSE ${WORK})
message(STATUS "PROGRAM and MODE: all checks passed")
