# add_cfunction(): builds a CFunction from C sources with Debian's mipsel cross compiler and
# converts it into a CFunction listing with cfconv-cli.
#
#   add_cfunction(<name> SOURCES <files...> [MODE MERGE|JOIN|BOTH] [FATAL_JOIN_WARNINGS]
#                 [COMPILER GCC|CLANG] [COMPILE_OPTIONS <options...>] [PROGRAM <file.bas>]
#                 [NO_DEBUG_INFO] [EXPECTED_JOIN_WARNINGS <why>])
#
# Builds the image <name> in the current binary folder (target <name>_cfunction) and writes <name>.bas (MODE MERGE, the
# default, or JOIN) or <name>-merge.bas and <name>-join.bas (BOTH). A Merge listing is converted
# with the converter's warnings fatal; a Join listing shows them, and makes them fatal only with
# FATAL_JOIN_WARNINGS (see docs/writing-cfunctions.md, "Merge and Join"); EXPECTED_JOIN_WARNINGS,
# for a Join listing whose blocks call each other by design, shows one line with <why> in their
# place (the target's CFUNCTION_JOIN_COMMAND is that conversion, without -DLISTING and -P). C sources are
# compiled with Debian's mipsel GCC, or with COMPILER CLANG by Debian's clang; either way
# floating constants (0.5f, 2.54) are built into the code. Assembly sources always go to GCC. PROGRAM names the user's BASIC program: a copy of it with the listing's
# blocks put in, in place of its blocks of the same names, is written into the binary folder
# under the program's file name (cfconv-cli --into) by the target <program>_program; any number
# of add_cfunction calls may name one program, and a copy changed since the build wrote it is
# never overwritten (cfunction-program.cmake). The program itself is never written.
# C and assembly sources are compiled with -g: the image carries DWARF line and variable records
# (for cfsim's C places, a debugger, profiles), which the listing never holds; its words are the
# same with and without them. NO_DEBUG_INFO leaves them out.
#
# The caller provides (CFunctionConfig.cmake does, and so does the project's own tree):
#   CFUNCTION_GCC, CFUNCTION_READELF     the cross compiler and readelf
#   CFUNCTION_CLANG                      clang, when found (COMPILER CLANG)
#   CFUNCTION_INCLUDE_DIR                the folder of cfunction.h
#   CFUNCTION_LINKER_SCRIPT              cfunction.ld
#   CFUNCTION_STARTUP_OBJECT             the start-up layer, assembled
#   CFUNCTION_RUNTIME_LIBRARY            the runtime (64-bit arithmetic, soft float, math.h), an archive
#   CFUNCTION_CONVERTER                  cfconv-cli (a path or a generator expression)
#   CFUNCTION_INLINE_CONSTANTS           cfunction-inline-constants (the same)
#   CFUNCTION_OBJECT_CHECK               cfunction-check-objects, the data step (the same)
#   CFUNCTION_GUIDE                      the path of writing-cfunctions.md, for the data step's messages
#   CFUNCTION_CONVERTER_CHECKS           ON when the converter has --fatal-warnings
#   CFUNCTION_TOOL_TARGETS               targets that build the above (empty once installed)

# Finds the cross tools. Sets CFUNCTION_TOOLS_FOUND, and CFUNCTION_TOOLS_MISSING to a message that
# names the Debian packages when something is missing.
macro(cfunction_find_tools)
  find_program(CFUNCTION_GCC mipsel-linux-gnu-gcc)
  find_program(CFUNCTION_READELF mipsel-linux-gnu-readelf)
  find_program(CFUNCTION_AR mipsel-linux-gnu-ar)
  find_program(CFUNCTION_CLANG NAMES clang-14 clang)  # only for COMPILER CLANG
  set(CFUNCTION_TOOLS_FOUND ON)
  set(CFUNCTION_TOOLS_MISSING "")
  if(NOT CFUNCTION_GCC)
    set(CFUNCTION_TOOLS_FOUND OFF)
    string(APPEND CFUNCTION_TOOLS_MISSING
      "mipsel-linux-gnu-gcc not found: install Debian's gcc-mipsel-linux-gnu package "
      "(apt-get install gcc-mipsel-linux-gnu). ")
  endif()
  if(NOT CFUNCTION_READELF OR NOT CFUNCTION_AR)
    set(CFUNCTION_TOOLS_FOUND OFF)
    string(APPEND CFUNCTION_TOOLS_MISSING
      "mipsel-linux-gnu-readelf or -ar not found: install Debian's binutils-mipsel-linux-gnu package. ")
  endif()
endmacro()

function(add_cfunction name)
  cmake_parse_arguments(PARSE_ARGV 1 CF "FATAL_JOIN_WARNINGS;NO_DEBUG_INFO" "MODE;COMPILER;PROGRAM;EXPECTED_JOIN_WARNINGS"
                        "SOURCES;COMPILE_OPTIONS")
  if(CF_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "add_cfunction(${name}): unknown arguments ${CF_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT CF_SOURCES)
    message(FATAL_ERROR "add_cfunction(${name}): no SOURCES given")
  endif()
  string(LENGTH "${name}" length)
  if(NOT name MATCHES "^[A-Za-z][A-Za-z0-9_]*$" OR length GREATER 32)
    message(FATAL_ERROR "add_cfunction(${name}): the name must be a BASIC name "
                        "(a letter, then letters, digits and underscores, at most 32 characters)")
  endif()
  if(NOT CF_MODE)
    set(CF_MODE MERGE)
  endif()
  string(TOUPPER "${CF_MODE}" CF_MODE)
  if(CF_MODE STREQUAL "MERGE")
    set(modes merge)
  elseif(CF_MODE STREQUAL "JOIN")
    set(modes join)
  elseif(CF_MODE STREQUAL "BOTH")
    set(modes merge join)
  else()
    message(FATAL_ERROR "add_cfunction(${name}): MODE must be MERGE, JOIN or BOTH, not ${CF_MODE}")
  endif()
  if(NOT CFUNCTION_GCC OR NOT CFUNCTION_READELF)
    message(FATAL_ERROR "add_cfunction(${name}): ${CFUNCTION_TOOLS_MISSING}")
  endif()
  if(NOT CFUNCTION_OBJECT_CHECK)
    message(FATAL_ERROR "add_cfunction(${name}): CFUNCTION_OBJECT_CHECK is not set "
                        "(find_package(CFunction) sets it to the toolkit's cfunction-check-objects)")
  endif()
  if(NOT CF_COMPILER)
    set(CF_COMPILER GCC)
  endif()
  if(NOT CFUNCTION_INLINE_CONSTANTS)
    message(FATAL_ERROR "add_cfunction(${name}): CFUNCTION_INLINE_CONSTANTS is not set "
                        "(find_package(CFunction) sets it to the toolkit's cfunction-inline-constants)")
  endif()
  string(TOUPPER "${CF_COMPILER}" CF_COMPILER)
  if(CF_COMPILER STREQUAL "CLANG" AND NOT CFUNCTION_CLANG)
    message(FATAL_ERROR "add_cfunction(${name}): COMPILER CLANG, but clang is not found: install "
                        "Debian's clang package (apt-get install clang)")
  elseif(NOT CF_COMPILER MATCHES "^(|GCC|CLANG)$")
    message(FATAL_ERROR "add_cfunction(${name}): COMPILER must be GCC or CLANG, not ${CF_COMPILER}")
  endif()

  if(TARGET ${name}_cfunction)
    message(FATAL_ERROR "add_cfunction(${name}): a CFunction of that name is added already")
  endif()

  include(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/cfunction-recipe.cmake)
  set(out ${CMAKE_CURRENT_BINARY_DIR})
  if(CF_PROGRAM)
    cfunction_program_paths(${name} "${CF_PROGRAM}" "${CF_MODE}" program program_copy)
  endif()
  set(objdir ${out}/${name}.objects)
  set(scripts ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  file(MAKE_DIRECTORY ${objdir})

  # One object per source, named after the source file.
  set(options ${CF_COMPILE_OPTIONS})
  if(NOT CF_NO_DEBUG_INFO)
    list(PREPEND options -g)
  endif()
  set(objects "")
  set(stems "")
  set(check_arguments "")
  if(CFUNCTION_GUIDE)
    list(APPEND check_arguments --guide ${CFUNCTION_GUIDE})
  endif()
  foreach(source IN LISTS CF_SOURCES)
    cmake_path(GET source FILENAME file)
    cmake_path(GET source STEM LAST_ONLY stem)
    if(stem IN_LIST stems)
      message(FATAL_ERROR "add_cfunction(${name}): two sources named ${stem}; rename one")
    endif()
    list(APPEND stems ${stem})
    cfunction_compile_rule(${name} ${source} "${CF_COMPILER}" "${options}" ${objdir}/${stem}.o)
    list(APPEND objects ${objdir}/${stem}.o)
    list(APPEND check_arguments --source ${file} ${objdir}/${stem}.o)
  endforeach()

  # The data step names every piece of data in the objects, as the source names it, before the
  # link refuses it with no names (cfunction-check-objects; the names come from the objects'
  # debugging records). The start-up object goes first: its .text is empty, and an empty input
  # section after the code would pad the block to the next 16 bytes.
  set(image ${out}/${name})
  add_custom_command(
    OUTPUT ${image}
    COMMAND ${CFUNCTION_OBJECT_CHECK} ${check_arguments}
    COMMAND ${CFUNCTION_GCC} ${CFUNCTION_LINK_FLAGS} -T ${CFUNCTION_LINKER_SCRIPT}
            ${CFUNCTION_STARTUP_OBJECT} ${objects} ${CFUNCTION_RUNTIME_LIBRARY} -o ${image}
    DEPENDS ${objects} ${CFUNCTION_LINKER_SCRIPT} ${CFUNCTION_STARTUP_OBJECT}
            ${CFUNCTION_RUNTIME_LIBRARY} ${CFUNCTION_TOOL_TARGETS}
    COMMENT "Linking the CFunction image ${name}"
    VERBATIM)

  set(listings "")
  foreach(mode IN LISTS modes)
    if(CF_MODE STREQUAL "BOTH")
      set(listing ${out}/${name}-${mode}.bas)
    else()
      set(listing ${out}/${name}.bas)
    endif()
    # The converter prints its warnings in any case; a Merge listing with any is broken.
    set(check "")
    if(CFUNCTION_CONVERTER_CHECKS AND (mode STREQUAL "merge" OR CF_FATAL_JOIN_WARNINGS))
      set(check --fatal-warnings)
    endif()
    set(expected "")
    if(mode STREQUAL "join" AND CF_EXPECTED_JOIN_WARNINGS)
      set(expected "-DEXPECTED=${CF_EXPECTED_JOIN_WARNINGS}")
    endif()
    set(convert ${CMAKE_COMMAND} -DCONVERTER=${CFUNCTION_CONVERTER} -DMODE=${mode} -DNAME=${name}
                -DCHECK=${check} ${expected} -DIMAGE=${image})
    set(convert_${mode} ${convert})
    add_custom_command(
      OUTPUT ${listing}
      COMMAND ${convert} -DLISTING=${listing} -P ${scripts}/cfunction-convert.cmake
      DEPENDS ${image} ${scripts}/cfunction-convert.cmake ${CFUNCTION_TOOL_TARGETS}
      COMMENT "Converting ${name} (${mode})"
      VERBATIM)
    cfunction_claim_file(${name} ${listing} "the listing of add_cfunction(${name})")
    list(APPEND listings ${listing})
    string(TOUPPER ${mode} upper)
    set(listing_${upper} ${listing})
  endforeach()

  cfunction_forget_listings(${objdir}/listings.txt "${CF_MODE}" "${listings}")

  # The target is not called <name>: a file and a target of one name in the top binary folder
  # would make one rule of the two.
  add_custom_target(${name}_cfunction ALL DEPENDS ${image} ${listings})
  set(program_target "")
  if(CF_PROGRAM)
    cfunction_put_into_program(${name} ${modes} "${check}" ${image} ${listing} "${CF_PROGRAM}"
                               ${program} ${program_copy} program_target)
  endif()
  set_target_properties(${name}_cfunction PROPERTIES
    CFUNCTION_IMAGE ${image}
    CFUNCTION_OBJECTS "${objects}"
    CFUNCTION_LISTINGS "${listings}"
    CFUNCTION_MERGE_LISTING "${listing_MERGE}"
    CFUNCTION_JOIN_LISTING "${listing_JOIN}"
    CFUNCTION_PROGRAM "${program_copy}"
    CFUNCTION_PROGRAM_TARGET "${program_target}"
    CFUNCTION_JOIN_COMMAND "${convert_join}")
endfunction()

# Removes the listings of a MODE left behind (a switch from JOIN to BOTH leaves <name>.bas beside
# <name>-merge.bas and <name>-join.bas, and from MERGE to JOIN a listing of the other mode under
# the same name): record names the files of the last configure, which are this add_cfunction's
# own outputs, and is rewritten when the mode changes.
function(cfunction_forget_listings record mode listings)
  set(text "${mode}\n${listings}\n")
  set(previous "")
  if(EXISTS ${record})
    file(READ ${record} previous)
  endif()
  if(previous STREQUAL text)
    return()
  endif()
  if(previous MATCHES "^[A-Z]+\n([^\n]*)\n$")
    foreach(old IN LISTS CMAKE_MATCH_1)
      if(EXISTS ${old})
        message(STATUS "add_cfunction: MODE is ${mode} now: removing ${old}")
        file(REMOVE ${old})
      endif()
    endforeach()
  endif()
  file(WRITE ${record} "${text}")
endfunction()

# The rule that compiles one source of add_cfunction(<name>) into object: .S files with GCC's
# assembler flags, C files with GCC's recipe or, with COMPILER CLANG, clang's recipe and its
# compile step.
function(cfunction_compile_rule name source compiler options object)
  set(scripts ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE path)
  cmake_path(GET source FILENAME file)
  set(include -I${CFUNCTION_INCLUDE_DIR})
  set(step_script "")
  if(file MATCHES "\\.[sS]$")
    set(compile ${CFUNCTION_GCC} ${CFUNCTION_ASM_FLAGS} ${options} ${include}
                -MD -MF ${object}.d -c ${path} -o ${object})
  elseif(compiler STREQUAL "CLANG")
    string(REPLACE ";" "|" flag_arg "${CFUNCTION_CLANG_C_FLAGS};${options};${include};-MD;-MF;${object}.d;-MT;${object}")
    set(step_script ${scripts}/cfunction-clang-compile.cmake)
    set(compile ${CMAKE_COMMAND} -DCLANG=${CFUNCTION_CLANG} -DFLAGS=${flag_arg} -DSOURCE=${path}
                -DOBJECT=${object} -P ${step_script})
  else()
    # To assembly, the floating constants written into the code, then assembled with the
    # recipe's flags (and the caller's -Wa, options, which only the assembler takes).
    set(assembler_options ${options})
    list(FILTER assembler_options INCLUDE REGEX "^-Wa,")
    set(compile ${CFUNCTION_GCC} ${CFUNCTION_C_FLAGS} ${options} ${include}
                -MD -MF ${object}.d -MT ${object} -S ${path} -o ${object}.s
        COMMAND ${CFUNCTION_INLINE_CONSTANTS} ${object}.s
        COMMAND ${CFUNCTION_GCC} ${CFUNCTION_C_FLAGS} ${assembler_options} -c ${object}.s -o ${object})
    if(TARGET cfunction-inline-constants)
      set(step_script cfunction-inline-constants)
    endif()
  endif()
  add_custom_command(
    OUTPUT ${object}
    COMMAND ${compile}
    DEPENDS ${path} ${step_script}
    DEPFILE ${object}.d
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}  # relative -I options name source folders
    COMMENT "Compiling ${name}: ${file}"
    VERBATIM)
endfunction()

# The program PROGRAM of add_cfunction(<name>) and where its copy goes: the binary folder, under
# the program's file name. Refused at configure time: BOTH (a program takes one listing's blocks),
# a copy that would be the program itself (a build in the source folder), a listing, or the copy
# of another program.
function(cfunction_program_paths name program mode out_program out_copy)
  if(mode STREQUAL "BOTH")
    message(FATAL_ERROR "add_cfunction(${name}): PROGRAM takes the blocks of one listing: "
                        "give MODE MERGE or MODE JOIN")
  endif()
  cmake_path(ABSOLUTE_PATH program BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE
             OUTPUT_VARIABLE path)
  if(NOT EXISTS ${path} OR IS_DIRECTORY ${path})
    message(FATAL_ERROR "add_cfunction(${name}): PROGRAM ${program}: no such file")
  endif()
  cmake_path(GET path FILENAME file)
  if(NOT file MATCHES "\\.")
    string(APPEND file ".bas")  # as the converter names a destination without an extension
  endif()
  set(copy ${CMAKE_CURRENT_BINARY_DIR}/${file})
  file(REAL_PATH ${path} real_program)
  get_filename_component(real_copy_folder ${CMAKE_CURRENT_BINARY_DIR} REALPATH)
  if(real_program STREQUAL "${real_copy_folder}/${file}")
    message(FATAL_ERROR "add_cfunction(${name}): the copy of PROGRAM ${program} would replace the "
                        "program itself: build in a folder apart from the sources")
  endif()
  if(file STREQUAL "${name}.bas")
    message(FATAL_ERROR "add_cfunction(${name}): PROGRAM ${program} has the listing's file name "
                        "${name}.bas: rename the program")
  endif()
  cfunction_claim_file(${name} ${copy} "the copy of PROGRAM ${path}")
  set(${out_program} ${path} PARENT_SCOPE)
  set(${out_copy} ${copy} PARENT_SCOPE)
endfunction()

# Claims a file of the binary folder for what (the text that names it in a message): refused at
# configure time when another add_cfunction has claimed it for something else, since the two
# rules would write one file and the build would keep whichever ran last.
function(cfunction_claim_file name path what)
  string(MD5 key "${path}")
  get_property(owner GLOBAL PROPERTY CFUNCTION_FILE_${key})
  if(owner AND NOT owner STREQUAL what)
    message(FATAL_ERROR "add_cfunction(${name}): ${what} would be written to ${path}, which is "
                        "${owner}: rename one of them")
  endif()
  set_property(GLOBAL PROPERTY CFUNCTION_FILE_${key} "${what}")
endfunction()

# Puts the blocks of add_cfunction(<name>) into the copy of its PROGRAM. Every add_cfunction that
# names the program adds its blocks to the one copy, in the order of the add_cfunction calls. The
# copy has one target (<program>_program, out_target), which runs after each CFunction's own
# target, at every build: cfunction-program.cmake makes the copy again when the program, an image
# or the list of blocks has changed, or the copy is gone, and never overwrites a copy that was
# changed since it wrote it. The copy is no rule's output on purpose: a build system deletes the
# outputs of a rule that changed, and `clean` deletes every output, and the copy is the file the
# user loads onto the chip and may have edited. The records beside it (CMakeFiles/
# cfunction-programs) hold the list of blocks and what the build wrote last.
function(cfunction_put_into_program name mode check image listing given program copy out_target)
  set(scripts ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  set(records ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/cfunction-programs)
  cmake_path(GET copy FILENAME file)
  set(blocks_file ${records}/${file}.blocks.cmake)
  string(MD5 key "${copy}")
  get_property(target GLOBAL PROPERTY CFUNCTION_COPY_${key}_TARGET)
  if(NOT target)
    cmake_path(GET copy STEM LAST_ONLY stem)
    string(MAKE_C_IDENTIFIER "${stem}_program" base)
    set(target ${base})
    set(n 1)
    while(TARGET ${target})
      math(EXPR n "${n} + 1")
      set(target ${base}_${n})
    endwhile()
    add_custom_target(${target} ALL
      COMMAND ${CMAKE_COMMAND} -DCONVERTER=${CFUNCTION_CONVERTER} -DBLOCKS=${blocks_file}
              -DPROGRAM=${program} -DCOPY=${copy} -DRECORD=${records}/${file}.written
              -P ${scripts}/cfunction-program.cmake
      VERBATIM)
    if(CFUNCTION_TOOL_TARGETS)
      add_dependencies(${target} ${CFUNCTION_TOOL_TARGETS})
    endif()
    set_property(GLOBAL PROPERTY CFUNCTION_COPY_${key}_TARGET ${target})
    # Once every add_cfunction of the folder has named its blocks (the arguments are evaluated
    # now, not when the call is made).
    cmake_language(EVAL CODE
      "cmake_language(DEFER CALL cfunction_write_program_blocks [==[${key}]==] [==[${file}]==] [==[${blocks_file}]==])")
  endif()
  add_dependencies(${target} ${name}_cfunction)

  set_property(GLOBAL APPEND PROPERTY CFUNCTION_COPY_${key}_BLOCKS ${name})
  set_property(GLOBAL PROPERTY CFUNCTION_COPY_${key}_BLOCK_${name}
    "set(block_${name} [==[${mode}]==] [==[${check}]==] [==[${image}]==] [==[${listing}]==])\n")
  set(${out_target} ${target} PARENT_SCOPE)
endfunction()

# Writes the list of the blocks that go into a program's copy (cfunction_put_into_program), once
# the folder's add_cfunction calls are all made.
function(cfunction_write_program_blocks key file blocks_file)
  get_property(names GLOBAL PROPERTY CFUNCTION_COPY_${key}_BLOCKS)
  set(text "# The CFunctions that add_cfunction puts into ${file}, in this order: mode, check, image, listing.\n")
  string(APPEND text "set(blocks ${names})\n")
  foreach(block IN LISTS names)
    get_property(line GLOBAL PROPERTY CFUNCTION_COPY_${key}_BLOCK_${block})
    string(APPEND text "${line}")
  endforeach()
  set(previous "")
  if(EXISTS ${blocks_file})
    file(READ ${blocks_file} previous)
  endif()
  if(NOT previous STREQUAL text)
    file(WRITE ${blocks_file} "${text}")
  endif()
endfunction()
