# A user's own project against the installed toolkit, run by ctest:
#   cmake -DBUILD_DIR=<this build> -DWORK=<scratch folder> -P install_test.cmake
# Installs the build into a scratch prefix, copies an installed example out of the tree, gives
# it nothing but find_package(CFunction REQUIRED) and add_cfunction(), configures it with
# CMAKE_PREFIX_PATH, builds it with SOURCE_DATE_EPOCH set, and runs its listing under the
# installed cfsim.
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
foreach(file include/cfunction/cfunction.h lib/cfunction/cfunction.ld lib/cfunction/startup.o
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

step("running the listing under cfsim"
     COMMAND ${prefix}/bin/cfsim ${project}/build/divmod.bas --call main 1000000000007 1000 0)
if(NOT out MATCHES "result 1000000000 \\(64-bit\\)")
  message(FATAL_ERROR "cfsim did not report the quotient:\n${out}")
endif()
file(REMOVE_RECURSE ${WORK})
message(STATUS "the installed toolkit built and ran a user project")
