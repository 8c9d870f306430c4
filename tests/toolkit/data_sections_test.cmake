# Every section of the toolkit's one list of data sections is refused by each of its users:
#   cmake -DGCC=mipsel-linux-gnu-gcc -DOBJECT_CHECK=cfunction-check-objects -DCONVERTER=cfconv-cli
#         -DSCRIPTS=<cfunction/cmake> -DLINKER_SCRIPT=cfunction.ld -DSTARTUP=startup.o -DWORK=<dir>
#         -P data_sections_test.cmake
# For each listed section, an object keeps a word there whose address main forms:
#  - add_cfunction's data step names its family;
#  - the linker script alone (the toolkit's link without the data step) fails with the ASSERT
#    of its kind;
#  - the converter's check, on an image that binutils' own script linked, says what kind of
#    data the address is in.
# A clean object beside them links, converts and passes the check, so each refusal is the data's.
cmake_minimum_required(VERSION 3.25)

include(${SCRIPTS}/cfunction-recipe.cmake)
include(${SCRIPTS}/cfunction-data-sections.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(failures "")

macro(fail text)
  string(APPEND failures "${text}\n")
endmacro()

# main forms the address of piece; `where` puts piece into its section.
function(write_source path where)
  file(WRITE ${path}
    "        .set noreorder\n        .text\n        .globl main\n        .type main, @function\n"
    "main:   lui $2, %hi(piece)\n        addiu $2, $2, %lo(piece)\n        jr $31\n        nop\n"
    "        .size main, . - main\n${where}")
endfunction()

# Links with the toolkit's script and flags, as add_cfunction does after its data step.
function(toolkit_link object image out_status out_text)
  execute_process(COMMAND ${GCC} ${CFUNCTION_LINK_FLAGS} -T ${LINKER_SCRIPT} ${STARTUP} ${object} -o ${image}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${out_status} ${status} PARENT_SCOPE)
  set(${out_text} "${out}${err}" PARENT_SCOPE)
endfunction()

function(check_image image out_status out_text)
  execute_process(COMMAND ${CONVERTER} --merge --check ${image}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${out_status} ${status} PARENT_SCOPE)
  set(${out_text} "${out}${err}" PARENT_SCOPE)
endfunction()

function(assemble source object)
  execute_process(COMMAND ${GCC} ${CFUNCTION_ASM_FLAGS} -c ${source} -o ${object}
                  RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot assemble ${source}:\n${err}")
  endif()
endfunction()

# The clean object: no data, so every step passes.
write_source(${WORK}/clean.S "        .set piece, 0x1234\n")  # an address of no section
assemble(${WORK}/clean.S ${WORK}/clean.o)
toolkit_link(${WORK}/clean.o ${WORK}/clean status text)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the clean object does not link with the linker script:\n${text}")
endif()

foreach(entry IN LISTS CFUNCTION_DATA_SECTIONS)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 kind)
  list(GET fields 1 assertion)
  list(GET fields 2 names)
  string(REPLACE " " ";" names "${names}")
  foreach(name IN LISTS names)
    # The section piece goes into: one of a pattern's subsections, with its kind's flags.
    string(REGEX REPLACE "\\.\\*$" ".piece" section "${name}")
    string(REGEX REPLACE "\\.\\*$" "" family "${name}")
    set(flags a)
    set(type @progbits)
    set(word "piece:  .word 1\n")
    if(kind STREQUAL "data" OR kind STREQUAL "bss")
      set(flags aw)
    endif()
    if(kind STREQUAL "bss")
      set(type @nobits)
      set(word "piece:  .space 4\n")
    endif()
    if(section MATCHES "^\\.t(data|bss)")
      string(APPEND flags T)
    endif()
    set(where "        .section ${section},\"${flags}\",${type}\n        .type piece, @object\n${word}"
              "        .size piece, 4\n")
    if(name STREQUAL "COMMON")
      set(family .bss)
      set(where "        .comm piece, 4, 4\n")
    endif()
    string(MAKE_C_IDENTIFIER "${section}" stem)
    write_source(${WORK}/${stem}.S "${where}")
    assemble(${WORK}/${stem}.S ${WORK}/${stem}.o)

    execute_process(COMMAND ${OBJECT_CHECK} --source ${stem}.S ${WORK}/${stem}.o
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    string(FIND "${out}${err}" "${stem}.S: ${family} holds the " at)
    if(status EQUAL 0 OR at EQUAL -1)
      fail("${section}: the data step does not name ${family} (${status}):\n${out}${err}")
    endif()

    toolkit_link(${WORK}/${stem}.o ${WORK}/${stem} status text)
    string(FIND "${text}" "${assertion}" at)
    if(status EQUAL 0 OR at EQUAL -1)
      fail("${section}: the linker script does not say \"${assertion}\" (${status}):\n${text}")
    endif()

    # binutils' default script keeps the data where the code can reach it.
    execute_process(COMMAND ${GCC} -EL -nostdlib -static -Wl,--build-id=none -Wl,-Ttext=0x9D000000
                            -Wl,-e,main ${WORK}/${stem}.o -o ${WORK}/${stem}.default
                    RESULT_VARIABLE status ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "cannot link ${section} with binutils' own script:\n${err}")
    endif()
    check_image(${WORK}/${stem}.default status text)
    if(kind STREQUAL "rodata")
      set(said "constants in ")
    elseif(family MATCHES "^\\.got")
      set(said "global offset table")
    else()
      set(said "variables in ")
    endif()
    string(FIND "${text}" "${said}" at)
    if(NOT status EQUAL 1 OR at EQUAL -1)
      fail("${section}: the converter's check does not speak of \"${said}\" (${status}):\n${text}")
    endif()
  endforeach()
endforeach()

check_image(${WORK}/clean status text)
if(NOT status EQUAL 0)
  fail("the clean image does not pass the check (${status}):\n${text}")
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
file(REMOVE_RECURSE ${WORK})
