// add_cfunction's data step: every piece of data in a CFunction's objects, named as the source
// names it, with the functions that use it and the way round.
//
// A CFunction is only its code words, copied to an address of the interpreter's choosing; any
// data section would be left behind. The linker script fails such a link too, but it cannot say
// which source holds what, so the step reads each object's sections, symbols and relocations
// before the link and reports, for each data section, what it holds and which functions use it:
//
//   greet.c: .rodata holds the string constant "Hello" used by greet: a CFunction cannot hold
//   data. Keep the text among the instructions with CFUNCTION_STRING (cfunction.h)
//
// The names the object does not carry (the initial values of a local array are an anonymous
// constant; GCC's name of a function's static does not tell the function) come from the source's
// debugging records (SourceNames).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "elf_object.h"

namespace cfconv::objects {

// A local array, structure or union of a function.
struct LocalAggregate {
  std::string function;
  std::string kind;  // "array", "structure", "union"
  std::string name;
  std::uint32_t line = 0;  // where it is declared
};

// A function's static variable or constant, where the object keeps it.
struct FunctionStatic {
  std::string section;
  std::uint32_t offset = 0;
  std::string name;
  std::string function;
};

// What an object's debugging records tell the step; empty for an object without them.
struct SourceNames {
  // The source line of the code at the offset of the section: nothing where no line record
  // covers it, 0 where the records say the code is of no line (a compiler's copy of values).
  std::function<std::optional<std::uint32_t>(std::string_view section, std::uint32_t offset)> lineAt;
  std::vector<LocalAggregate> aggregates;
  std::vector<FunctionStatic> statics;
};

// One data section of an object, what it holds and who uses it.
struct DataFinding {
  std::string family;                 // .rodata for .rodata.str1.4: the name the reader knows
  std::vector<std::string> pieces;    // "the constant squares", "the string constant \"Hello\""
  std::vector<std::string> users;     // the functions, when the pieces do not say them
  std::vector<std::string> ways;      // the ways round, each a sentence
};

// The data sections of the object, in section order, then its common symbols.
std::vector<DataFinding> FindData(const ObjectFile& object, const SourceNames& names);

// "greet.c: .rodata holds ... used by greet: a CFunction cannot hold data. Keep ...".
std::string FindingText(const std::string& source, const DataFinding& finding);

// "a", "a and b", "a, b and c".
std::string JoinWords(const std::vector<std::string>& words);

}  // namespace cfconv::objects
