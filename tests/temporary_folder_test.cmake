# A test run leaves the temporary folder as it found it. Each command runs as the suite runs it,
# with its test's environment, but with TMPDIR set to a new, empty folder, which must be empty
# again when the command has ended.
#   cmake -DWORK=DIR -DCOMMAND_0=... [-DCOMMAND_1=...] -P temporary_folder_test.cmake
# A command's words are separated by "|": environment assignments (NAME=VALUE) first, then the
# program and its arguments.
set(failed OFF)
foreach(index RANGE 0 15)
  if(NOT DEFINED COMMAND_${index})
    continue()
  endif()
  string(REPLACE "|" ";" command "${COMMAND_${index}}")
  set(folder ${WORK}/tmp-${index})
  file(REMOVE_RECURSE ${folder})
  file(MAKE_DIRECTORY ${folder})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${folder} ${command}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  file(GLOB left LIST_DIRECTORIES true RELATIVE ${folder} ${folder}/* ${folder}/.*)
  list(REMOVE_ITEM left . ..)
  if(NOT status EQUAL 0 AND NOT status EQUAL 77)
    message("${out}")
    message("FAIL: ${command} ended with ${status}")
    set(failed ON)
  elseif(left)
    message("FAIL: ${command} left ${left} in its temporary folder")
    set(failed ON)
  else()
    message("clean: ${command}")
  endif()
  file(REMOVE_RECURSE ${folder})
endforeach()
if(failed)
  message(FATAL_ERROR "a test leaves files in the temporary folder")
endif()
