# Build step of add_cfunction's PROGRAM, run at every build: writes the copy of the user's BASIC
# program with the blocks of every add_cfunction that names it put in (cfconv-cli --into), in the
# order of the add_cfunction calls.
#
#   cmake -DCONVERTER=cfconv-cli -DBLOCKS=<file>.blocks.cmake -DPROGRAM=app.bas -DCOPY=build/app.bas
#         -DRECORD=<file>.written -P cfunction-program.cmake
#
# BLOCKS (written by add_cfunction) sets blocks, the CFunctions' names, and for each block_<name>:
# its mode, its check option, its image and its listing. RECORD holds what this step wrote last:
# the SHA-256 of the copy, and that of what it was made from (the program, the converter, each
# block's mode, check and image). The copy is made again when what it is made from has changed, or
# when it is gone; otherwise nothing happens. The copy is the user's to load onto the chip, and so
# the file they may edit or save back from the chip: a copy that differs from the record is never
# overwritten, the build stops and says how to go on. The program itself is only read. Nothing is
# written unless every block went in; the copy is then replaced in one rename.

cmake_minimum_required(VERSION 3.25)
include(${BLOCKS})

# Set but empty is unset, as reproducible-build tools take it.
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  unset(ENV{SOURCE_DATE_EPOCH})
endif()

# What the copy is made from, as one hash.
file(SHA256 ${PROGRAM} sources)
file(SHA256 ${CONVERTER} converter)
string(APPEND sources " ${converter}")
foreach(name IN LISTS blocks)
  list(GET block_${name} 2 image)
  file(SHA256 ${image} made_from)
  string(APPEND sources " ${name} ${block_${name}} ${made_from}")
endforeach()
string(SHA256 sources "${sources}")

cmake_path(GET PROGRAM FILENAME program_file)
set(written "")
set(written_from "")
if(EXISTS ${RECORD})
  file(STRINGS ${RECORD} record)
  list(LENGTH record count)
  if(count EQUAL 2)
    list(GET record 0 written)
    list(GET record 1 written_from)
  endif()
endif()
if(EXISTS ${COPY})
  if(written_from STREQUAL sources)
    return()  # up to date, or changed by the user with nothing new to put in
  endif()
  file(SHA256 ${COPY} found)
  if(NOT found STREQUAL written)
    message(FATAL_ERROR "${COPY} was changed since the build wrote it, or was not written by the "
                        "build: it is not overwritten, nothing was written. Put the change into the "
                        "program ${PROGRAM}, from which the build makes the copy, or remove ${COPY} "
                        "to have the copy made again from the program.")
  endif()
endif()

# Each block name goes into the copy once: a block of two CFunctions (two Join listings with a
# function of one name, or a Merge block named like another's function) would be replaced by the
# second, and the first CFunction would be missing from the program.
foreach(name IN LISTS blocks)
  list(GET block_${name} 3 listing)
  file(STRINGS ${listing} lines REGEX "^CFunction [A-Za-z0-9_]+")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^CFunction ([A-Za-z0-9_]+)" line "${line}")
    string(TOLOWER "${CMAKE_MATCH_1}" key)  # BASIC's names ignore case
    if(DEFINED holder_${key})
      message(FATAL_ERROR "add_cfunction(${holder_${key}}) and add_cfunction(${name}) both have a "
                          "block ${CMAKE_MATCH_1}, and ${program_file} can hold only one: rename the "
                          "function in one of them, or give one of them MODE MERGE")
    endif()
    set(holder_${key} ${name})
  endforeach()
endforeach()

set(next ${COPY}.new)
file(REMOVE ${next})
set(from ${PROGRAM})
foreach(name IN LISTS blocks)
  list(GET block_${name} 0 mode)
  list(GET block_${name} 1 check)
  list(GET block_${name} 2 image)
  # The listing's own conversion showed the converter's warnings; only a failure's are shown.
  execute_process(
    COMMAND ${CONVERTER} --${mode} ${check} --name ${name} ${image} --into ${from} ${next}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    file(REMOVE ${next})
    message(FATAL_ERROR "${out}${err}cfconv-cli could not put ${name} into ${program_file} "
                        "(exit status ${status}): ${COPY} is left as it was")
  endif()
  set(from ${next})
endforeach()

set(verb "Wrote")
if(EXISTS ${COPY})
  set(verb "Updated")
endif()
file(SHA256 ${next} made)
file(RENAME ${next} ${COPY})
file(WRITE ${RECORD} "${made}\n${sources}\n")
list(JOIN blocks ", " names)
message(STATUS "${verb} ${COPY}: ${program_file} with ${names}")
