# The sections that compilers and assemblers put data into, in one list. A CFunction is only its
# code words, so data in any of them would be left behind. From this list come:
#  - the linker script's data rules and ASSERTs (cfunction.ld, written at configure time);
#  - add_cfunction's data step, which names each piece of data (cfunction/objects, through
#    data_sections.h as the check has it);
#  - the converter's CFunction check, which reports code that reaches into them
#    (data_sections.h, written at configure time for converter/check).
#
# One entry per kind of data: KIND|the linker's ASSERT message|input sections. An input section
# NAME.* stands for NAME's subsections (.rodata.str1.4, .rodata.cst8); COMMON is the linker's
# name for common symbols. The first name of an entry is the output section the linker script
# gathers them into.
set(CFUNCTION_DATA_SECTIONS
  "rodata|a CFunction cannot hold read-only data|.rodata .rodata.* .rodata1 .srodata .srodata.* .sdata2 .sdata2.* .lit4 .lit8"
  "data|a CFunction cannot hold initialised or small data|.data .data.* .data1 .sdata .sdata.* .tdata .tdata.* .got .got.plt"
  "bss|a CFunction cannot hold zero-filled data|.bss .bss.* .sbss .sbss.* .sbss2 .sbss2.* .tbss .tbss.* .scommon COMMON")

# The family and kind of an input section: .rodata.str1.4 is of family .rodata, kind rodata.
# Both are empty for a section that holds no data.
function(cfunction_data_kind section out_family out_kind)
  foreach(entry IN LISTS CFUNCTION_DATA_SECTIONS)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 kind)
    list(GET fields 2 names)
    string(REPLACE " " ";" names "${names}")
    foreach(name IN LISTS names)
      string(REGEX REPLACE "\\.\\*$" "" family "${name}")
      string(LENGTH "${family}." length)
      string(SUBSTRING "${section}" 0 ${length} head)
      if(section STREQUAL family OR (NOT name STREQUAL family AND head STREQUAL "${family}."))
        set(${out_family} "${family}" PARENT_SCOPE)
        set(${out_kind} "${kind}" PARENT_SCOPE)
        return()
      endif()
    endforeach()
  endforeach()
  set(${out_family} "" PARENT_SCOPE)
  set(${out_kind} "" PARENT_SCOPE)
endfunction()

# The linker script's data rules: one output section per kind, named after its first input
# section, and an ASSERT that it stays empty.
function(cfunction_data_linker_rules out)
  set(rules "")
  set(asserts "")
  foreach(entry IN LISTS CFUNCTION_DATA_SECTIONS)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 1 message)
    list(GET fields 2 names)
    string(REGEX MATCH "^[^ ]+" output "${names}")
    string(APPEND rules "  ${output} : { *(${names}) }\n")
    string(APPEND asserts "  ASSERT(SIZEOF(${output}) == 0, \"${message}\")\n")
  endforeach()
  set(${out} "${rules}${asserts}" PARENT_SCOPE)
endfunction()

# The rows of the converter's table (data_sections.h): { "name", subsections, kind }.
function(cfunction_data_table_rows out)
  set(enum_rodata ReadOnly)
  set(enum_data Initialised)
  set(enum_bss ZeroFilled)
  set(rows "")
  foreach(entry IN LISTS CFUNCTION_DATA_SECTIONS)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 kind)
    list(GET fields 2 names)
    string(REPLACE " " ";" names "${names}")
    foreach(name IN LISTS names)
      if(name STREQUAL "COMMON")
        continue()  # common symbols are given a section by the linker
      endif()
      set(subsections false)
      if(name MATCHES "^(.*)\\.\\*$")
        set(name ${CMAKE_MATCH_1})
        set(subsections true)
      endif()
      string(APPEND rows "    {\"${name}\", ${subsections}, DataKind::${enum_${kind}}},\n")
    endforeach()
  endforeach()
  set(${out} "${rows}" PARENT_SCOPE)
endfunction()
