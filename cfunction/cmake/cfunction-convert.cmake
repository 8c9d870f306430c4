# Build step of add_cfunction: converts the image into a CFunction listing.
#
#   cmake -DCONVERTER=cfconv-cli -DMODE=merge|join -DNAME=name [-DCHECK=--fatal-warnings]
#         -DIMAGE=image -DLISTING=listing.bas -P cfunction-convert.cmake
#
# The listing's date line follows SOURCE_DATE_EPOCH as the build's environment has it, and is
# 1 January 1970 when that is unset, so a build is reproducible by default. A failed conversion
# leaves no listing behind, so the next build runs it again.

cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} OR "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} 0)
endif()
execute_process(
  COMMAND ${CONVERTER} --${MODE} ${CHECK} --name ${NAME} ${IMAGE} ${LISTING}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${LISTING})
  message(FATAL_ERROR "cfconv-cli could not convert ${IMAGE} (${MODE}): exit status ${status}")
endif()
