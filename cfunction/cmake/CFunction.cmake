# add_cfunction(): builds a CFunction from C sources with Debian's mipsel cross compiler and
# converts it into a CFunction listing with cfconv-cli.
#
#   add_cfunction(<name> SOURCES <files...> [MODE MERGE|JOIN|BOTH] [FATAL_JOIN_WARNINGS]
#                 [COMPILER GCC|CLANG] [COMPILE_OPTIONS <options...>] [PROGRAM <file.bas>]
#                 [NO_DEBUG_INFO])
#
# Builds the image <name> in the current binary folder (target <name>_cfunction) and writes <name>.bas (MODE MERGE, the
# default, or JOIN) or <name>-merge.bas and <name>-join.bas (BOTH). A Merge listing is converted
# with the converter's warnings fatal; a Join listing shows them, and makes them fatal only with
# FATAL_JOIN_WARNINGS (see docs/writing-cfunctions.md, "Merge and Join"). C sources are
# compiled with Debian's mipsel GCC, or with COMPILER CLANG by Debian's clang, which builds
# floating constants (0.5f, 2.54) into the code where GCC keeps them as data; assembly sources
# always go to GCC. PROGRAM names the user's BASIC program: a copy of it with the listing's
# blocks put in, in place of its blocks of the same names, is written into the binary folder
# under the program's file name (cfconv-cli --into); the program itself is never written.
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
#   CFUNCTION_RUNTIME_LIBRARY            the 64-bit arithmetic helpers, an archive
#   CFUNCTION_CONVERTER                  cfconv-cli (a path or a generator expression)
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
  cmake_parse_arguments(PARSE_ARGV 1 CF "FATAL_JOIN_WARNINGS;NO_DEBUG_INFO" "MODE;COMPILER;PROGRAM" "SOURCES;COMPILE_OPTIONS")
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
  string(TOUPPER "${CF_COMPILER}" CF_COMPILER)
  if(CF_COMPILER STREQUAL "CLANG" AND NOT CFUNCTION_CLANG)
    message(FATAL_ERROR "add_cfunction(${name}): COMPILER CLANG, but clang is not found: install "
                        "Debian's clang package (apt-get install clang)")
  elseif(NOT CF_COMPILER MATCHES "^(|GCC|CLANG)$")
    message(FATAL_ERROR "add_cfunction(${name}): COMPILER must be GCC or CLANG, not ${CF_COMPILER}")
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
  set(sources "")
  # The compile command of each C source, without its output, for the data step's names.
  set(commands "set(compile_dir [==[${CMAKE_CURRENT_SOURCE_DIR}]==])\n")
  foreach(source IN LISTS CF_SOURCES)
    cmake_path(GET source FILENAME file)
    cmake_path(GET source STEM LAST_ONLY stem)
    if(stem IN_LIST stems)
      message(FATAL_ERROR "add_cfunction(${name}): two sources named ${stem}; rename one")
    endif()
    list(APPEND stems ${stem})
    cfunction_compile_rule(${name} ${source} "${CF_COMPILER}" "${options}" ${objdir}/${stem}.o
                           command)
    string(APPEND commands "${command}")
    list(APPEND objects ${objdir}/${stem}.o)
    list(APPEND sources ${file})
  endforeach()

  set(commands_file ${objdir}/compile-commands.cmake)
  set(previous "")
  if(EXISTS ${commands_file})
    file(READ ${commands_file} previous)
  endif()
  if(NOT previous STREQUAL commands)
    file(WRITE ${commands_file} "${commands}")
  endif()

  # The start-up object goes first: its .text is empty, and an empty input section after the
  # code would pad the block to the next 16 bytes.
  set(image ${out}/${name})
  string(REPLACE ";" "|" object_arg "${objects}")
  string(REPLACE ";" "|" source_arg "${sources}")
  add_custom_command(
    OUTPUT ${image}
    COMMAND ${CMAKE_COMMAND} -DREADELF=${CFUNCTION_READELF} -DOBJECTS=${object_arg}
            -DSOURCES=${source_arg} -DCOMMANDS=${commands_file} -DCOMPILER=${CF_COMPILER}
            -P ${scripts}/cfunction-check-objects.cmake
    COMMAND ${CFUNCTION_GCC} ${CFUNCTION_LINK_FLAGS} -T ${CFUNCTION_LINKER_SCRIPT}
            ${CFUNCTION_STARTUP_OBJECT} ${objects} ${CFUNCTION_RUNTIME_LIBRARY} -o ${image}
    DEPENDS ${objects} ${CFUNCTION_LINKER_SCRIPT} ${CFUNCTION_STARTUP_OBJECT}
            ${CFUNCTION_RUNTIME_LIBRARY} ${scripts}/cfunction-check-objects.cmake
            ${scripts}/cfunction-data-sections.cmake
            ${CFUNCTION_TOOL_TARGETS}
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
    add_custom_command(
      OUTPUT ${listing}
      COMMAND ${CMAKE_COMMAND} -DCONVERTER=${CFUNCTION_CONVERTER} -DMODE=${mode} -DNAME=${name}
              -DCHECK=${check} -DIMAGE=${image} -DLISTING=${listing}
              -P ${scripts}/cfunction-convert.cmake
      DEPENDS ${image} ${scripts}/cfunction-convert.cmake ${CFUNCTION_TOOL_TARGETS}
      COMMENT "Converting ${name} (${mode})"
      VERBATIM)
    list(APPEND listings ${listing})
    string(TOUPPER ${mode} upper)
    set(listing_${upper} ${listing})
  endforeach()

  # The user's program with the blocks put in, made from the image as the listing is.
  set(outputs ${image} ${listings})
  if(CF_PROGRAM)
    add_custom_command(
      OUTPUT ${program_copy}
      COMMAND ${CMAKE_COMMAND} -DCONVERTER=${CFUNCTION_CONVERTER} -DMODE=${modes} -DNAME=${name}
              -DCHECK=${check} -DIMAGE=${image} -DPROGRAM=${program} -DLISTING=${program_copy}
              -P ${scripts}/cfunction-convert.cmake
      DEPENDS ${image} ${program} ${scripts}/cfunction-convert.cmake ${CFUNCTION_TOOL_TARGETS}
      COMMENT "Putting ${name} into ${CF_PROGRAM}"
      VERBATIM)
    list(APPEND outputs ${program_copy})
  endif()

  # The target is not called <name>: a file and a target of one name in the top binary folder
  # would make one rule of the two.
  add_custom_target(${name}_cfunction ALL DEPENDS ${outputs})
  set_target_properties(${name}_cfunction PROPERTIES
    CFUNCTION_IMAGE ${image}
    CFUNCTION_OBJECTS "${objects}"
    CFUNCTION_LISTINGS "${listings}"
    CFUNCTION_MERGE_LISTING "${listing_MERGE}"
    CFUNCTION_JOIN_LISTING "${listing_JOIN}"
    CFUNCTION_PROGRAM "${program_copy}")
endfunction()

# The rule that compiles one source of add_cfunction(<name>) into object: .S files with GCC's
# assembler flags, C files with GCC's recipe or, with COMPILER CLANG, clang's recipe and its
# compile step. Sets out_command to the data step's line for a C source (its compile command
# without the output), or to nothing.
function(cfunction_compile_rule name source compiler options object out_command)
  set(scripts ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE path)
  cmake_path(GET source FILENAME file)
  cmake_path(GET object STEM LAST_ONLY stem)
  set(include -I${CFUNCTION_INCLUDE_DIR})
  set(step_script "")
  set(command "")
  if(file MATCHES "\\.[sS]$")
    set(compile ${CFUNCTION_GCC} ${CFUNCTION_ASM_FLAGS} ${options} ${include}
                -MD -MF ${object}.d -c ${path} -o ${object})
  elseif(compiler STREQUAL "CLANG")
    set(command "set(compile_${stem} [==[${CFUNCTION_CLANG};${CFUNCTION_CLANG_C_FLAGS};${options};${include};${path}]==])\n")
    string(REPLACE ";" "|" flag_arg "${CFUNCTION_CLANG_C_FLAGS};${options};${include};-MD;-MF;${object}.d;-MT;${object}")
    set(step_script ${scripts}/cfunction-clang-compile.cmake)
    set(compile ${CMAKE_COMMAND} -DCLANG=${CFUNCTION_CLANG} -DFLAGS=${flag_arg} -DSOURCE=${path}
                -DOBJECT=${object} -P ${step_script})
  else()
    set(command "set(compile_${stem} [==[${CFUNCTION_GCC};${CFUNCTION_C_FLAGS};${options};${include};${path}]==])\n")
    set(compile ${CFUNCTION_GCC} ${CFUNCTION_C_FLAGS} ${options} ${include}
                -MD -MF ${object}.d -c ${path} -o ${object})
  endif()
  add_custom_command(
    OUTPUT ${object}
    COMMAND ${compile}
    DEPENDS ${path} ${step_script}
    DEPFILE ${object}.d
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}  # relative -I options name source folders
    COMMENT "Compiling ${name}: ${file}"
    VERBATIM)
  set(${out_command} "${command}" PARENT_SCOPE)
endfunction()

# The program PROGRAM of add_cfunction(<name>) and where its copy goes: the binary folder, under
# the program's file name. Refused at configure time: BOTH (a program takes one listing's blocks),
# a copy that would be the program itself (a build in the source folder) or one of the listings.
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
  set(${out_program} ${path} PARENT_SCOPE)
  set(${out_copy} ${copy} PARENT_SCOPE)
endfunction()
