# A user's own project against the installed toolkit, run by ctest:
#   cmake -DBUILD_DIR=<this build> -DWORK=<scratch folder> -DCHECKS=ON|OFF -P install_test.cmake
# Installs the build into a scratch prefix, copies an installed example out of the tree, gives
# it nothing but find_package(CFunction REQUIRED) and add_cfunction(), configures it with
# CMAKE_PREFIX_PATH, builds it with SOURCE_DATE_EPOCH set and without, and runs its listing and
# its program (PROGRAM) under the installed cfsim; the manual pages name the prefix's files; PROGRAM's copy follows the program and the
# sources and never writes the program. Floating constants build with either compiler.
# With the converter's check (CHECKS), a converter warning stops a Merge build, and a Join build
# only with FATAL_JOIN_WARNINGS.
cmake_minimum_required(VERSION 3.25)

set(prefix ${WORK}/prefix)
set(project ${WORK}/project)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

macro(step what)
  execute_process(${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}\n${err}")
  endif()
endmacro()

step("cmake --install" COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
# Lintian's overrides belong to the Debian package alone.
if(EXISTS ${prefix}/share/lintian)
  message(FATAL_ERROR "cmake --install put share/lintian into the user's prefix")
endif()
foreach(file include/cfunction/cfunction.h include/cfunction/pic32ports.h include/cfunction/math.h
             lib/cfunction/cfunction.ld lib/cfunction/startup.o
             lib/cfunction/libcfruntime.a lib/cmake/CFunction/CFunctionConfig.cmake
             share/doc/cfconv/writing-cfunctions.md share/doc/cfconv/LICENSE
             share/doc/cfconv/examples/divide/divmod.c)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# The manual pages name the files of the prefix they were installed under.
foreach(page cfconv cfconv-cli cfsim)
  execute_process(COMMAND gzip -dc ${prefix}/share/man/man1/${page}.1.gz OUTPUT_VARIABLE text
                  RESULT_VARIABLE status)
  string(REPLACE "-" "\\-" escaped "${prefix}/share/doc/cfconv/writing-cfunctions.md")
  string(FIND "${text}" "${escaped}" at)
  string(FIND "${text}" "/usr/share" usr)
  if(NOT status EQUAL 0 OR at EQUAL -1 OR NOT usr EQUAL -1)
    message(FATAL_ERROR "the installed ${page}.1 does not name the guide at ${prefix}/share/doc/cfconv "
                        "alone (${status}):\n${text}")
  endif()
endforeach()

file(COPY ${prefix}/share/doc/cfconv/examples/divide/ DESTINATION ${project})
file(READ ${project}/CMakeLists.txt lists)
if(NOT lists MATCHES "find_package\\(CFunction REQUIRED\\)" OR
   NOT lists MATCHES "add_cfunction\\(divmod [^)]*PROGRAM divide\\.bas\\)")
  message(FATAL_ERROR "the example's CMakeLists.txt is not the user's few lines:\n${lists}")
endif()
file(READ ${project}/divide.bas program_before)

step("configuring the user project"
     COMMAND ${CMAKE_COMMAND} -S ${project} -B ${project}/build -DCMAKE_PREFIX_PATH=${prefix})
step("building the user project"
     COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=86400
             ${CMAKE_COMMAND} --build ${project}/build)
file(READ ${project}/build/divmod.bas listing)
if(NOT listing MATCHES "^'  File divmod\\.bas  written 02-Jan-1970  00:00:00")
  message(FATAL_ERROR "the listing's date does not follow SOURCE_DATE_EPOCH:\n${listing}")
endif()
# Without SOURCE_DATE_EPOCH the listing carries the build's own time.
file(REMOVE ${project}/build/divmod.bas)
string(TIMESTAMP before "%d-%b-%Y")
step("building the user project without SOURCE_DATE_EPOCH"
     COMMAND ${CMAKE_COMMAND} -E env --unset=SOURCE_DATE_EPOCH ${CMAKE_COMMAND} --build ${project}/build)
string(TIMESTAMP after "%d-%b-%Y")
file(STRINGS ${project}/build/divmod.bas first LIMIT_COUNT 1)
if(NOT first MATCHES "^'  File divmod\\.bas  written (${before}|${after})  [0-9][0-9]:[0-9][0-9]:[0-9][0-9]")
  message(FATAL_ERROR "the listing is not dated with the build's day (${after}):\n${first}")
endif()

step("running the listing under cfsim"
     COMMAND ${prefix}/bin/cfsim ${project}/build/divmod.bas --call main 1000000000007 1000 0)
if(NOT out MATCHES "result 1000000000 \\(64-bit\\)")
  message(FATAL_ERROR "cfsim did not report the quotient:\n${out}")
endif()

# PROGRAM: the build folder gets the user's program with the block put in after its last line;
# the program itself is never written; cfsim runs the copy.
file(READ ${project}/divide.bas program_after)
file(READ ${project}/build/divide.bas copy)
if(NOT program_after STREQUAL program_before)
  message(FATAL_ERROR "the build wrote the user's program ${project}/divide.bas")
endif()
string(FIND "${copy}" "${program_before}'  File divmod.bas  written " at)
if(NOT at EQUAL 0 OR NOT copy MATCHES "\nCFunction divmod\n.*\nEnd CFunction\n$")
  message(FATAL_ERROR "build/divide.bas is not the program with the block after it:\n${copy}")
endif()
step("running the program under cfsim"
     COMMAND ${prefix}/bin/cfsim ${project}/build/divide.bas --call main 1000000000007 1000 0)
if(NOT out MATCHES "result 1000000000 \\(64-bit\\)")
  message(FATAL_ERROR "cfsim did not run the block in the program:\n${out}")
endif()
# Rebuilt when the program changes, and when a source does; the block stays where it stands.
file(APPEND ${project}/divide.bas "' a line the user added\n")
file(APPEND ${project}/divmod.c "long long twice(long long *a) { return *a * 2; }\n")
step("building the changed user project" COMMAND ${CMAKE_COMMAND} --build ${project}/build)
file(READ ${project}/build/divide.bas copy)
if(NOT copy MATCHES "\n' a line the user added\n'  File divmod.bas  written [^\n]*\n'\nCFunction divmod\n.*'twice\n")
  message(FATAL_ERROR "build/divide.bas does not follow the changed program and source:\n${copy}")
endif()
# A second build with the copy's block in the program keeps it where it stands.
file(WRITE ${project}/divide.bas "${copy}' after the block\n")
step("building with the block inside the program" COMMAND ${CMAKE_COMMAND} --build ${project}/build)
file(READ ${project}/build/divide.bas again)
if(NOT again MATCHES "\nEnd CFunction\n' after the block\n$")
  message(FATAL_ERROR "the block did not stay where the program has it:\n${again}")
endif()

# Floating constants written plainly build, with no data, into a CFunction that stores their
# bits (2.54 and 0.5f): with the default compiler, and with COMPILER CLANG when clang is there.
find_program(CLANG NAMES clang-14 clang)
set(compilers "")
if(CLANG)
  set(compilers CLANG)
endif()
foreach(compiler "" ${compilers})
  set(dir ${WORK}/floats${compiler})
  set(option "")
  if(compiler)
    set(option " COMPILER ${compiler}")
  endif()
  file(WRITE ${dir}/CMakeLists.txt
    "cmake_minimum_required(VERSION 3.25)\nproject(floats LANGUAGES NONE)\n"
    "find_package(CFunction REQUIRED)\nadd_cfunction(floats SOURCES floats.c${option})\n")
  file(WRITE ${dir}/floats.c
    "float half(void) { return 0.5f; }\n"
    "double inch(void) { return 2.54; }\n"
    "long long main(long long *k, long long *h) {\n"
    "    union { double d; long long bits; } inches = {inch()};\n"
    "    union { float f; int bits; } f = {half()};\n"
    "    *k = inches.bits;\n    *h = f.bits;\n    return 1;\n}\n")
  step("configuring the float project${option}" COMMAND ${CMAKE_COMMAND} -S ${dir} -B ${dir}/build
       -DCMAKE_PREFIX_PATH=${prefix})
  step("building the float project${option}" COMMAND ${CMAKE_COMMAND} --build ${dir}/build)
  step("running the float project${option} under cfsim"
       COMMAND ${prefix}/bin/cfsim ${dir}/build/floats.bas --call main 0 0)
  if(NOT out MATCHES "result 1 \\(64-bit\\), arguments after the call: 4612901990326777938, 1056964608")
    message(FATAL_ERROR "the CFunction built${option} did not store 2.54 and 0.5f:\n${out}")
  endif()
endforeach()

# PROGRAM refused at configure time: with MODE BOTH, and where the copy would be the program.
function(configure_refused what lists build expected)
  set(dir ${WORK}/refused-${what})
  file(WRITE ${dir}/CMakeLists.txt
    "cmake_minimum_required(VERSION 3.25)\nproject(refused LANGUAGES NONE)\n"
    "find_package(CFunction REQUIRED)\n${lists}\n")
  file(WRITE ${dir}/main.c "long long main(long long *a) { return *a; }\n")
  file(WRITE ${dir}/app.bas "Print main(1)\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${dir} -B ${dir}/${build} -DCMAKE_PREFIX_PATH=${prefix}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REPLACE "\n" " " text "${out}${err}")
  string(REGEX REPLACE " +" " " text "${text}")
  string(FIND "${text}" "${expected}" at)
  if(status EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "PROGRAM (${what}) was not refused with \"${expected}\" (${status}):\n${out}${err}")
  endif()
endfunction()
configure_refused(both "add_cfunction(main SOURCES main.c MODE BOTH PROGRAM app.bas)" build
                  "PROGRAM takes the blocks of one listing")
configure_refused(in-source "add_cfunction(main SOURCES main.c PROGRAM app.bas)" .
                  "would replace the program itself")

# A function with an absolute jump: the converter warns in both modes.
function(build_jumping mode extra out_status out_text)
  set(dir ${WORK}/jumping-${mode}${extra})
  file(WRITE ${dir}/CMakeLists.txt
    "cmake_minimum_required(VERSION 3.25)\nproject(jumping LANGUAGES NONE)\n"
    "find_package(CFunction REQUIRED)\nadd_cfunction(jumping SOURCES jumping.S MODE ${mode} ${extra})\n")
  file(WRITE ${dir}/jumping.S
    "        .set noreorder\n        .text\n"
    "        .globl main\n        .type main, @function\nmain:   jr $ra\n        move $v0, $zero\n"
    "        .size main, . - main\n"
    "        .globl leap\n        .type leap, @function\nleap:   j 1f\n        nop\n"
    "1:      jr $ra\n        move $v0, $zero\n        .size leap, . - leap\n")
  step("configuring the ${mode} project" COMMAND ${CMAKE_COMMAND} -S ${dir} -B ${dir}/build
       -DCMAKE_PREFIX_PATH=${prefix})
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${dir}/build
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${out_status} ${status} PARENT_SCOPE)
  set(${out_text} "${out}${err}" PARENT_SCOPE)
endfunction()
if(CHECKS)
  build_jumping(MERGE "" status text)
  if(status EQUAL 0 OR NOT text MATCHES "warning: j ")
    message(FATAL_ERROR "a Merge listing with a converter warning was built (${status}):\n${text}")
  endif()
  build_jumping(JOIN "" status text)
  if(NOT status EQUAL 0 OR NOT text MATCHES "warning: j " OR NOT EXISTS ${WORK}/jumping-JOIN/build/jumping.bas)
    message(FATAL_ERROR "a Join listing with a converter warning was not built, or without the "
                        "warning shown (${status}):\n${text}")
  endif()
  build_jumping(JOIN FATAL_JOIN_WARNINGS status text)
  if(status EQUAL 0)
    message(FATAL_ERROR "FATAL_JOIN_WARNINGS did not stop the Join build:\n${text}")
  endif()
endif()

file(REMOVE_RECURSE ${WORK})
message(STATUS "the installed toolkit built and ran a user project")
