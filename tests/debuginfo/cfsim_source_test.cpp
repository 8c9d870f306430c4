// cfsim with the image a listing came from: the C place of every instruction its messages name,
// in the text and in the JSON; the checks the records allow before a call; calls of functions
// the listing leaves out; an image in the listing's place; a stale image.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <nlohmann/json.hpp>

#include "run_command.h"
#include "test_files.h"

namespace {

using cfconv::testing::RunInFolder;
using cfconv::testing::TemporaryFolder;
using nlohmann::json;

// Runs the cfsim program as a user would, each test in a temporary folder of its own, and checks
// the exit status, the two output streams and the JSON report against each other. The helper Cfsim
// adds --json run.json to the arguments and parses that file, so one CfsimRun carries both the
// text and the JSON of the same run. The inputs are two small programs, faults.c and places.c,
// each as an image and as the listing made from it. Line numbers, function names and one listing
// word are written out in the tests, so a change to either C file has to be carried over here.
struct CfsimRun {
  cfconv::testing::FolderRunResult result;
  json report;
};

// The report stays a null json when run.json has no text; tests that read the report without
// relying on the exit status check for that first.
CfsimRun Cfsim(const TemporaryFolder& folder, const std::string& args) {
  CfsimRun run;
  run.result = RunInFolder(folder.path, "", CFSIM_PATH, args + " --json run.json");
  const std::string text = cfconv::testing::ReadFile(folder.path / "run.json");
  if (!text.empty()) run.report = json::parse(text);
  return run;
}

// Single quotes keep a path with blanks in it one argument; the path itself must hold no single
// quote.
std::string Quoted(const std::string& path) { return "'" + path + "'"; }

TEST(CfsimSource, AFaultAndAWarningNameTheirCLineInTheTextAndInTheJson) {
  TemporaryFolder folder;
  // One run, two calls: the first warns in peek, the second fails in poke, and the failure makes
  // the exit status 1. The report lists the calls in command line order.
  const CfsimRun run = Cfsim(folder, Quoted(FAULTS_LISTING) + " --elf " + Quoted(FAULTS_IMAGE) +
                                    " --call main 2 0 --call main 1 5");
  ASSERT_EQ(run.result.status, 1) << run.result.err;
  // The store in poke, inlined nowhere (the toolkit builds without inlining), on line 8.
  EXPECT_NE(run.result.out.find("(faults.c:8 in poke)"), std::string::npos) << run.result.out;
  EXPECT_NE(run.result.out.find("(faults.c:13 in peek)"), std::string::npos) << run.result.out;
  ASSERT_EQ(run.report["calls"].size(), 2u);
  const json& read = run.report["calls"][0];
  ASSERT_FALSE(read["warnings"].empty()) << read.dump(1);
  // The whole object is compared, so an extra key or an entry in inlined_into fails the test as
  // much as a wrong line does.
  EXPECT_EQ(read["warnings"][0]["source"], (json{{"file", "faults.c"}, {"line", 13}, {"function", "peek"},
                                                 {"inlined_into", json::array()}}));
  const json& store = run.report["calls"][1];
  EXPECT_FALSE(store["ok"].get<bool>());
  EXPECT_TRUE(store["error_line"].is_number());
  EXPECT_EQ(store["error_source"], (json{{"file", "faults.c"}, {"line", 8}, {"function", "poke"},
                                         {"inlined_into", json::array()}}));
}

TEST(CfsimSource, APinNoteNamesTheLineOfTheServiceCall) {
  TemporaryFolder folder;
  const CfsimRun run = Cfsim(folder, Quoted(FAULTS_IMAGE) + " --call main 3 5");
  // A pin note does not fail the run: the status stays 0, where a faulting call gives 1.
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_NE(run.result.out.find("pin 5 driven before it was set up (faults.c:23 in main)"), std::string::npos)
      << run.result.out;
  const json& notes = run.report["calls"][0]["pin_notes"];
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0]["source"]["line"], 23);
}

TEST(CfsimSource, WithoutAnImageNothingChanges) {
  TemporaryFolder folder;
  const CfsimRun run = Cfsim(folder, Quoted(FAULTS_LISTING) + " --call main 1 5");
  EXPECT_EQ(run.result.status, 1);
  EXPECT_EQ(run.result.out.find("faults.c"), std::string::npos) << run.result.out;
  // The same call faults as in the first test, but without the image the message can name only the
  // block, debugfaults, and the JSON has null for the C place.
  EXPECT_NE(run.result.out.find(" in debugfaults: "), std::string::npos) << run.result.out;
  EXPECT_TRUE(run.report["calls"][0]["error_source"].is_null());
}

TEST(CfsimSource, AnImageInTheListingsPlaceRunsAsItsListingDoesAndNamesAnyOfItsFunctions) {
  TemporaryFolder folder;
  const CfsimRun listing = Cfsim(folder, Quoted(PLACES_LISTING) + " --call main 3 4");
  // Each double for __gtdf2 is given as two words, low word first: 0 0x40000000 is 2.0 and 0
  // 0x3FF00000 is 1.0.
  const CfsimRun image = Cfsim(folder, Quoted(PLACES_IMAGE) + " --call main 3 4 --call __gtdf2 0 0x40000000 0 0x3FF00000");
  ASSERT_EQ(listing.result.status, 0) << listing.result.err;
  ASSERT_EQ(image.result.status, 0) << image.result.err;
  EXPECT_EQ(image.report["calls"][0]["result"], listing.report["calls"][0]["result"]);
  // Equal instruction counts say more than equal results: a different path through the code could
  // still return the same value.
  EXPECT_EQ(image.report["calls"][0]["instructions"], listing.report["calls"][0]["instructions"]);
  // A runtime helper alone, with plain values: 2.0 > 1.0.
  EXPECT_EQ(image.report["calls"][1]["function"], "__gtdf2");
  EXPECT_GT(image.report["calls"][1]["result"].get<int>(), 0);
  // A name neither has is still an error.
  const CfsimRun missing = Cfsim(folder, Quoted(PLACES_IMAGE) + " --call no_such_function");
  EXPECT_NE(missing.result.status, 0);
  // --join is for an image: with a listing, or beside --elf, it is a usage error.
  EXPECT_EQ(Cfsim(folder, Quoted(PLACES_LISTING) + " --join --call main 3 4").result.status, 2);
  // Status 2 is the usage error, apart from the 1 of a run whose call fails.
  EXPECT_EQ(Cfsim(folder, Quoted(PLACES_LISTING) + " --elf " + Quoted(PLACES_IMAGE) + " --join --call main 3 4")
                .result.status,
            2);
}

TEST(CfsimSource, JoinBlocksLieWhereTheImageHasTheirFunctions) {
  TemporaryFolder folder;
  const CfsimRun run = Cfsim(folder, Quoted(PLACES_IMAGE) + " --join --call entry 1.5 2.5 '\"ab\"' 7");
  ASSERT_FALSE(run.report.is_null()) << run.result.err;
  const json& blocks = run.report["blocks"];
  ASSERT_EQ(blocks.size(), 2u);
  // As far apart as nm says the functions are in the image.
  std::map<std::string, std::uint32_t> symbols;
  // Each nm line is read as value, type and name, which holds as long as every symbol has a value;
  // an undefined one prints only two fields and would shift the rest.
  std::istringstream nm(cfconv::testing::RunCommand("mipsel-linux-gnu-nm " + Quoted(PLACES_IMAGE)).output);
  for (std::string value, type, name; nm >> value >> type >> name;)
    symbols[name] = static_cast<std::uint32_t>(std::stoull(value, nullptr, 16));
  EXPECT_EQ(blocks[0]["name"], "entry");
  // Only the distance is compared, since the blocks need not lie at the image's own addresses:
  // with entry at 9D000100 and scaled at 9D000180 it would be 0x80 in both.
  EXPECT_EQ(blocks[1]["address"].get<std::uint32_t>() - blocks[0]["address"].get<std::uint32_t>(),
            symbols["scaled"] - symbols["entry"])
      << blocks.dump();
}

TEST(CfsimSource, TheRecordsCheckTheResultAndEachArgumentBeforeTheCall) {
  TemporaryFolder folder;
  struct Case {
    std::string args;
    std::vector<std::string> expected;  // in the warnings, in order
  };
  // The float size of the run decides which pointer is the wrong one. Without --float single the
  // 2.5 for the float * draws the warning; with it the 1.5 for the double * does, and the advice
  // names the other size. In the last case a FLOAT stands where the string belongs.
  const std::vector<Case> cases = {
      {"--call-basic entry 1 2.5 '\"ab\"' 7",
       {"entry (places.c:13) returns int, 32 bits", "parameter 1 d of entry (places.c:13) is double *, given an INTEGER",
        "parameter 2 f of entry (places.c:13) is float *, given a FLOAT", "--float single"}},
      {"--float single --call-basic entry 1.5 2.5 '\"ab\"' 7", {"parameter 1 d of entry (places.c:13) is double *", "--float double"}},
      {"--call-basic entry 1.5 2.5 2.5 7", {"parameter 3 s of entry (places.c:13) is unsigned char *, given a FLOAT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const CfsimRun run = Cfsim(folder, Quoted(PLACES_IMAGE) + " " + c.args);
    ASSERT_FALSE(run.report.is_null()) << run.result.err;
    std::string texts;
    for (const json& w : run.report["calls"][0]["warnings"]) texts += w["text"].get<std::string>() + "\n";
    // Each search starts where the last hit began, not behind it. That keeps the order, yet lets
    // two expected pieces, such as a parameter and the --float advice, lie in the same warning.
    std::size_t at = 0;
    for (const std::string& e : c.expected) {
      const std::size_t found = texts.find(e, at);
      ASSERT_NE(found, std::string::npos) << e << " in\n" << texts;
      at = found;
    }
    EXPECT_EQ(run.report["calls"][0]["warnings"][0]["source"]["line"], 13);
  }
  // The right types: no warning from the records.
  const CfsimRun good = Cfsim(folder, Quoted(PLACES_IMAGE) + " --call main 3 4");
  EXPECT_TRUE(good.report["calls"][0]["warnings"].empty()) << good.report["calls"][0]["warnings"].dump(1);
}

TEST(CfsimSource, InAProgramOfSeveralCFunctionsTheImagesBlockHasItsPlacesAndTheOthersNone) {
  TemporaryFolder folder;
  // Both listings go into one program, while the image given below belongs to the second block
  // only. The calls therefore name the blocks, debugplaces and debugfaults, instead of main.
  cfconv::testing::WriteFile(folder.path / "program.bas",
                             cfconv::testing::ReadFile(PLACES_LISTING) + cfconv::testing::ReadFile(FAULTS_LISTING));
  const CfsimRun run = Cfsim(folder, "program.bas --elf " + Quoted(FAULTS_IMAGE) +
                                         " --call debugplaces 3 4 --call debugfaults 1 5");
  EXPECT_EQ(run.result.status, 1);
  // The block that is not the image's must not be reported as a stale one, so nothing on the error
  // stream may say warning.
  EXPECT_EQ(run.result.err.find("warning"), std::string::npos) << run.result.err;
  EXPECT_NE(run.result.out.find("(faults.c:8 in poke)"), std::string::npos) << run.result.out;
  ASSERT_EQ(run.report["calls"].size(), 2u);
  EXPECT_TRUE(run.report["calls"][0]["warnings"].empty()) << "debugplaces is not the image's: no checks";
  EXPECT_EQ(run.report["calls"][1]["error_source"]["function"], "poke");
}

TEST(CfsimSource, AnImageOfOtherCodeIsAWarningNamingBothFilesAndGivesNoPlaces) {
  TemporaryFolder folder;
  const CfsimRun run = Cfsim(folder, Quoted(FAULTS_LISTING) + " --elf " + Quoted(PLACES_IMAGE) + " --call main 1 5");
  // The listing still runs when the image does not fit it: the 1 comes from the faulting call, and
  // the mismatch is only a warning.
  EXPECT_EQ(run.result.status, 1);
  EXPECT_NE(run.result.err.find(std::string("warning: ") + PLACES_IMAGE), std::string::npos) << run.result.err;
  EXPECT_NE(run.result.err.find(FAULTS_LISTING), std::string::npos) << run.result.err;
  // A C place is printed as file.c:line, so the absence of ".c:" covers both source files.
  EXPECT_EQ(run.result.out.find(".c:"), std::string::npos) << run.result.out;
  EXPECT_TRUE(run.report["calls"][0]["error_source"].is_null());
  // The image's own block with a word changed: the build that made the listing is not the image's.
  std::string listing = cfconv::testing::ReadFile(PLACES_LISTING);
  // The new word has the same length and differs in its last digit alone, so the block keeps its
  // name and size and only a comparison of the words can tell it from the image's. If places.c is
  // built differently and this word goes away, the assertion below stops the test here.
  const std::size_t word = listing.find("000417C2");
  ASSERT_NE(word, std::string::npos);
  listing.replace(word, 8, "000417C3");
  cfconv::testing::WriteFile(folder.path / "stale.bas", listing);
  const CfsimRun stale = Cfsim(folder, "stale.bas --elf " + Quoted(PLACES_IMAGE) + " --call main 3 4");
  EXPECT_NE(stale.result.err.find("differs from block debugplaces of stale.bas"), std::string::npos) << stale.result.err;
  // A file that is no image: an error, as for any file that cannot be read.
  cfconv::testing::WriteFile(folder.path / "not-an-image", std::string("\x7F" "ELF and nothing more"));
  const CfsimRun broken = Cfsim(folder, Quoted(FAULTS_LISTING) + " --elf not-an-image --call main 0 1");
  // The file begins with the four ELF magic bytes, so looking at those alone would not refuse it.
  // The command line is well formed, hence 1 and not the usage error's 2.
  EXPECT_EQ(broken.result.status, 1);
  EXPECT_NE(broken.result.err.find("not-an-image"), std::string::npos) << broken.result.err;
}

}  // namespace
