# Build step of add_cfunction: converts the image into a CFunction listing.
#
#   cmake -DCONVERTER=cfconv-cli -DMODE=merge|join -DNAME=name [-DCHECK=--fatal-warnings]
#         -DIMAGE=image [-DPROGRAM=program.bas] [-DEXPECTED=why] -DLISTING=listing.bas
#         -P cfunction-convert.cmake
#
# With EXPECTED (add_cfunction's EXPECTED_JOIN_WARNINGS, for a Join listing whose blocks call each
# other by design), the converter's warnings are not shown when the conversion succeeds: one line
# says how many there were and why (EXPECTED); a failure shows them all.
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
set(quiet "")
if(EXPECTED)
  set(quiet ERROR_VARIABLE err)
endif()
execute_process(
  COMMAND ${CONVERTER} --${MODE} ${CHECK} --name ${NAME} ${IMAGE} ${into} ${LISTING}
  RESULT_VARIABLE status ${quiet})
if(EXPECTED AND status EQUAL 0)
  string(REGEX MATCHALL ": warning: " found "${err}")
  list(LENGTH found count)
  cmake_path(GET LISTING FILENAME file)
  message(STATUS "${file}: its ${count} warnings are not shown: ${EXPECTED}")
endif()
if(NOT status EQUAL 0)
  if(EXPECTED)
    message(NOTICE "${err}")
  endif()
  file(REMOVE ${LISTING})
  message(FATAL_ERROR "cfconv-cli could not convert ${IMAGE} (${MODE}): exit status ${status}")
endif()
