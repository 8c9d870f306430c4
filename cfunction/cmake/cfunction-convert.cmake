# Build step of add_cfunction: converts the image into a CFunction listing.
#
#   cmake -DCONVERTER=cfconv-cli -DMODE=merge|join -DNAME=name [-DCHECK=--fatal-warnings]
#         -DIMAGE=image [-DPROGRAM=program.bas] -DLISTING=listing.bas -P cfunction-convert.cmake
#
# With PROGRAM, LISTING is a copy of the program with the listing's blocks put in (--into); the
# program is only read.
#
# The listing's date line is the time of the build, so a program shows which build it holds; a
# build with SOURCE_DATE_EPOCH in its environment (as Debian's package builds have) gets that time
# instead, and is reproducible. A failed conversion leaves no listing behind, so the next build
# runs it again.

cmake_minimum_required(VERSION 3.25)

# Set but empty is unset, as reproducible-build tools take it.
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  unset(ENV{SOURCE_DATE_EPOCH})
endif()
set(into "")
if(PROGRAM)
  set(into --into ${PROGRAM})
endif()
execute_process(
  COMMAND ${CONVERTER} --${MODE} ${CHECK} --name ${NAME} ${IMAGE} ${into} ${LISTING}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${LISTING})
  message(FATAL_ERROR "cfconv-cli could not convert ${IMAGE} (${MODE}): exit status ${status}")
endif()
