// A listing's CFunction blocks put into a BASIC program in place of the program's own blocks of
// the same names, as a generated-section updater does: only the blocks' lines change. Plain
// functions on bytes (the program's and the listing's, both in the listing's encoding), so that
// every front end can use them; reading and writing the files is the caller's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "expected.h"

namespace cfconv {

// A program larger than this is no program a chip's memory could hold as text.
inline constexpr std::size_t kProgramLimit = std::size_t{16} << 20;

// Why a program cannot be updated, and where: line counts from 1; 0 is the program as a whole.
struct ProgramError {
  std::size_t line = 0;
  std::string message;
};

// Something the update left to the user, at a line of the program (counted from 1).
struct ProgramWarning {
  std::size_t line = 0;
  std::string message;
};

struct ProgramUpdateOptions {
  // The listing is a Join listing: a block of its own group in the program (under its opening
  // comment lines, or joined to one of its blocks by a lone "'" line) that the listing no
  // longer has is reported, and removed with prune.
  bool join = false;
  bool prune = false;
};

struct UpdatedProgram {
  std::string bytes;
  std::vector<ProgramWarning> warnings;
};

// The program with the listing's blocks put in. A block replaces the program's block of the same
// name (compared without regard to case) where it stands, keeping its CFunction and End
// CFunction lines and the comment lines under the first (a comment among the old words is a
// warning at its line); the listing's two opening comment lines take the place of such a pair
// among the comment lines above the first block replaced, or go directly above it; such pairs
// above the other blocks of the listing go; blocks the program lacks follow its last line.
// Every other byte stays. A line ends at CR LF, LF or a lone CR; a replaced block's new lines
// take the line end of its CFunction line, the blocks the program lacks that of its last line,
// so that a second update changes nothing. Refused: a program larger than kProgramLimit, before or
// after the update, one with a NUL byte, a block without its "End CFunction", two blocks of one
// name.
Expected<UpdatedProgram, ProgramError> UpdateProgram(std::string_view program, std::string_view listing,
                                                     const ProgramUpdateOptions& options = {});

}  // namespace cfconv
