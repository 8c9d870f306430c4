# A user's own project against the installed toolkit, run by ctest:
#   cmake -DBUILD_DIR=<this build> -DWORK=<scratch folder> -DCHECKS=ON|OFF -P install_test.cmake
# Installs the build into a scratch prefix, copies an installed example out of the tree, gives
# it nothing but find_package(CFunction REQUIRED) and add_cfunction(), configures it with
# CMAKE_PREFIX_PATH, builds it with SOURCE_DATE_EPOCH set and without, and runs its listing under the
# installed cfsim. With the converter's check (CHECKS), a converter warning stops a Merge
# build, and a Join build only with FATAL_JOIN_WARNINGS.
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

file(COPY ${prefix}/share/doc/cfconv/examples/divide/ DESTINATION ${project})
file(READ ${project}/CMakeLists.txt lists)
if(NOT lists MATCHES "find_package\\(CFunction REQUIRED\\)" OR NOT lists MATCHES "add_cfunction\\(divmod")
  message(FATAL_ERROR "the example's CMakeLists.txt is not the user's few lines:\n${lists}")
endif()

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
