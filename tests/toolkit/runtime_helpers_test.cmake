# The runtime of add_cfunction's link is an archive: an image holds only the helpers its code
# calls. Run by ctest:
#   cmake -DNM=mipsel-linux-gnu-nm -DADDINTS=image -DDIVMOD=image -P runtime_helpers_test.cmake
cmake_minimum_required(VERSION 3.25)

set(failures 0)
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
message(STATUS "the runtime helpers linked: all checks passed")
