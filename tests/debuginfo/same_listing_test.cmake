# The listings of an image with debugging records are those of the same sources built without,
# byte for byte, in Merge and in Join; and the records are there in the one and not in the other.
#
#   cmake -DCONVERTER=cfconv-cli -DREADELF=readelf -DPAIRS=target:name:with:without|... -DWORK=folder
#         -P same_listing_test.cmake

cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
string(REPLACE "|" ";" pairs "${PAIRS}")
set(failures "")

function(has_line_records image out)
  execute_process(COMMAND ${READELF} -SW ${image} OUTPUT_VARIABLE sections RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "readelf cannot read ${image}")
  endif()
  if(sections MATCHES "\\.debug_line " AND sections MATCHES "\\.debug_info ")
    set(${out} ON PARENT_SCOPE)
  else()
    set(${out} OFF PARENT_SCOPE)
  endif()
endfunction()

foreach(pair IN LISTS pairs)
  string(REPLACE ":" ";" fields "${pair}")
  list(GET fields 0 target)
  list(GET fields 1 name)
  list(GET fields 2 with)
  list(GET fields 3 without)
  has_line_records(${with} records)
  if(NOT records)
    list(APPEND failures "${with} has no line records")
  endif()
  has_line_records(${without} records)
  if(records)
    list(APPEND failures "${without} has debugging records")
  endif()
  foreach(mode merge join)
    foreach(kind with without)
      set(listing ${WORK}/${target}-${mode}-${kind}.bas)
      # A fixed date line: the rest is the image's.
      execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=1700000000
                              ${CONVERTER} --${mode} --name ${name} ${${kind}} ${listing}
                      RESULT_VARIABLE status_${kind} ERROR_VARIABLE ignored)
    endforeach()
    if(NOT status_with STREQUAL status_without)
      list(APPEND failures "${target} (${mode}): exit status ${status_with} with records, ${status_without} without")
    endif()
    # A Join of main alone has no block to write: refused alike, nothing to compare.
    set(differ 0)
    if(status_with EQUAL 0)
      execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${target}-${mode}-with.bas
                              ${WORK}/${target}-${mode}-without.bas RESULT_VARIABLE differ)
    endif()
    if(NOT differ EQUAL 0)
      list(APPEND failures "${target} (${mode}): the listing differs with records (${WORK}/${target}-${mode}-*.bas)")
    endif()
  endforeach()
endforeach()

list(LENGTH pairs count)
if(failures)
  string(REPLACE ";" "\n  " failures "${failures}")
  message(FATAL_ERROR "of ${count} images:\n  ${failures}")
endif()
message(STATUS "${count} images: the same listings with and without debugging records")
