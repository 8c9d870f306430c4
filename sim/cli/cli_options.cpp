/*
 * Turns the words of the command line into a filled-in CommandLine, or a usage error, and writes
 * the help text from the same table. A table row holds an option's written form, its help group
 * and a function that parses the value and stores it. ParseCommandLine pulls words from a scanner,
 * uses the index the scanner reports to find the row, and runs that function; a call option then
 * also takes the words after it as arguments. Table and scanner specs must therefore keep the same
 * order. The first bad word ends the parse, and conflicts between options are checked after the
 * last word, so the order they were given in doesn't matter there.
 */
#include "cli/cli_options.h"

#include "engine/option_record.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>

#include "cli/port_options.h"
#include "option_table.h"

namespace cfsim {
namespace {

// Used just to sort options under headings in the help text; parsing ignores it. A value added
// here also needs a row in the groups array of HelpText, or its options are missing from the help.
enum class Group { Calls, Machine, Bus, Ports, Output, Debugging, Other };

// One option: how it is written and helped, its group, and what it does to the command line;
// apply fails with a usage error when the value is not good.
struct Option {
  // Copied into the list that the scanner works from, and also passed to FormatOption for the
  // help, so an option's spelling and its help can't drift apart. A null value text marks an
  // option that takes no value, as --join does.
  cfconv::cmdline::OptionSpec form;
  Group group;
  // Empty for --help and --version. ParseCommandLine returns on those two before it gets to the
  // call; calling an empty std::function would throw.
  std::function<SimResult<>(CommandLine&, const std::string&)> apply;
};


// Both ends of the range are included. Since the text passes through a signed 64-bit integer,
// nothing above INT64_MAX can come back, whatever max says; ParseCount reads unsigned and covers
// the full range.
std::optional<std::uint64_t> ParseUnsigned(std::string_view text, std::uint64_t max) {
  std::optional<std::int64_t> v = ParseInteger(text);
  // The sign is tested before the cast: -1 cast to unsigned would become the largest 64-bit value
  // and pass whenever max is that large.
  if (!v || *v < 0 || static_cast<std::uint64_t>(*v) > max) return std::nullopt;
  return static_cast<std::uint64_t>(*v);
}

// A count from 1 to max for the option, decimal or 0x hexadecimal, with a message that says what
// is wrong with any other text.
SimResult<std::uint64_t> ParseCount(const char* option, const std::string& text, std::uint64_t max) {
  std::string_view digits = text;
  int base = 10;
  // std::from_chars doesn't take a 0x prefix, so it is cut off here: "0x10" becomes "10" in base
  // 16 and gives 16. A bare "0x" is too short to match, stays decimal, stops at the x and is
  // refused as no count.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
    base = 16;
  }
  std::uint64_t n = 0;
  const char* end = digits.data() + digits.size();
  // When the number is too big, from_chars still moves ptr past the digits but leaves n unchanged
  // and reports result_out_of_range. That is how "99999999999999999999" still counts as digits
  // only and gets the message about size instead of the one about form.
  auto [ptr, ec] = std::from_chars(digits.data(), end, n, base);
  // The sign test looks at what is left after the prefix, so "0x-5" is refused as well as "-5".
  const bool digitsOnly = !digits.empty() && digits[0] != '-' && digits[0] != '+' && ptr == end;
  if (!digitsOnly || (ec != std::errc() && ec != std::errc::result_out_of_range))
    return UsageError(std::string(option) + " needs a count, not '" + text + "'");
  // This has to come before the test for zero: after an overflow n is still 0, and the user would
  // be told to give a count above 0.
  if (ec == std::errc::result_out_of_range || n > max)
    return UsageError(std::string(option) + " " + text + " is more than the largest count it takes, " + std::to_string(max));
  if (n == 0) return UsageError(std::string(option) + " needs a count above 0");
  return n;
}

// The memory this process may have: the machine's, or less when a limit on the address space says so.
std::uint64_t MemoryAvailable() {
  // sysconf returns -1 when it can't tell. Either value failing gives UINT64_MAX, which works as
  // "no known limit" for the caller's comparison.
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  // Both factors are widened before the multiplication, so the product doesn't overflow where long
  // has 32 bits.
  std::uint64_t bytes = pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize) : UINT64_MAX;
  struct rlimit limit {};
  // The soft limit can lower the figure but never raise it; a failed getrlimit or an unlimited
  // address space leaves it as it was.
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) bytes = std::min<std::uint64_t>(bytes, limit.rlim_cur);
  return bytes;
}

// Rounds up to whole decimal megabytes: 1 byte gives "1 MB" and 2,000,001 bytes give "3 MB".
std::string Megabytes(std::uint64_t bytes) { return std::to_string((bytes + 999'999) / 1'000'000) + " MB"; }

// Seconds or microseconds as a plain decimal number, above 0 unless zeroOk, up to max.
std::optional<double> ParseDecimal(std::string_view text, double max, bool zeroOk) {
  double v = 0;
  const char* end = text.data() + text.size();
  // Reads with a point whatever the locale, and takes an exponent, so "1.5e3" is 1500. Hexadecimal
  // isn't read here: "0x10" stops after the 0, and ptr != end refuses it.
  auto [ptr, ec] = std::from_chars(text.data(), end, v, std::chars_format::general);
  // from_chars also accepts "inf" and "nan". NaN must be stopped here, because its comparisons in
  // the range test below are false and would let it through.
  if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(v)) return std::nullopt;
  if (v < 0 || (v == 0 && !zeroOk) || v > max) return std::nullopt;
  return v;
}

// "A,B" split at its comma.
bool SplitPair(const std::string& text, char separator, std::string* a, std::string* b) {
  // Splits at the first separator and leaves both outputs untouched when there is none. Either
  // half may be empty, and "1,2,3" gives "1" and "2,3"; it is left to the number parsers of the
  // callers to refuse such halves.
  const std::size_t at = text.find(separator);
  if (at == std::string::npos) return false;
  *a = text.substr(0, at);
  *b = text.substr(at + 1);
  return true;
}

SimResult<> ApplyCall(CommandLine& line, const std::string& name, CallStyle style) {
  // The argument list starts empty. TakeCallArguments fills it through line.calls.back(), so the
  // new request has to be the last element when this returns.
  line.calls.push_back(CallRequest{name, style, {}});
  return {};
}

SimResult<> ApplyDevice(CommandLine& line, const std::string& v) {
  DeviceSettings& d = line.config.device;
  if (v == "present") {
    d.mode = DeviceMode::Present;
  } else if (v == "absent") {
    d.mode = DeviceMode::Absent;
  } else if (v == "hold") {
    d.mode = DeviceMode::HoldingScl;
  } else if (v.rfind("stretch:", 0) == 0) {
    // The 8 is the length of "stretch:". Zero is allowed, and an empty rest such as "stretch:"
    // fails in ParseDecimal.
    std::optional<double> us = ParseDecimal(std::string_view(v).substr(8), 1e9, true);
    if (!us) return UsageError("--device stretch:MICROSECONDS needs a number of microseconds");
    d.mode = DeviceMode::Stretching;
    // A microsecond is 1e6 picoseconds, so 2.5 becomes 2,500,000. The upper limit of 1e9
    // microseconds gives 1e15, well inside the range of llround's result.
    d.stretchPs = static_cast<std::uint64_t>(std::llround(*us * 1e6));
  } else {
    return UsageError("unknown device mode " + v);
  }
  return {};
}

SimResult<> ApplyI2cDevice(CommandLine& line, const std::string& v) {
  const std::size_t colon = v.find(':');
  // Without a colon, find returns npos and substr then yields the whole text, so the address alone
  // needs no case of its own. Splitting at the first colon leaves later ones in the file name.
  const std::string address = v.substr(0, colon);
  std::optional<std::uint64_t> a = ParseUnsigned(address, 0x7F);
  if (!a) return UsageError("--i2c-device needs a 7-bit address (0 to 0x7F), not '" + address + "'");
  I2cDeviceOption d{static_cast<std::uint8_t>(*a), colon == std::string::npos ? "" : v.substr(colon + 1)};
  // An empty file name means registers that start at 0, so "ADDRESS:" with nothing after it must
  // be told apart from plain "ADDRESS" here, while the colon is still known.
  if (colon != std::string::npos && d.file.empty()) return UsageError("--i2c-device " + v + ": no file after the colon");
  // Addresses are compared as parsed numbers, so two spellings of one address clash too. The clash
  // with the touch controller can't be tested yet, as a --device option may still follow;
  // ParseCommandLine does it at the end.
  for (const I2cDeviceOption& other : line.devices) {
    if (other.address == d.address) return UsageError("two --i2c-device at address " + address);
  }
  line.devices.push_back(d);
  return {};
}

const std::vector<Option>& Options() {
  // Built once, on the first call, and then shared by reference. A row's position is the option's
  // index in the scanner's results, and rows of one group show up in the help in this order.
  static const std::vector<Option> options = {
      {{"call", 0, "NAME [ARG...]",
       "call as BASIC does, with up to ten arguments: a block's name enters its\n"
       "entry (a Merge block's main, a Join block's function), which gets\n"
       "pointers to BASIC values (INTEGER 5, FLOAT 1.5, STRING \"text\", arrays\n"
       "[1,2]); BLOCK.FUNCTION or a function's name reaches a function inside,\n"
       "which gets 32-bit values"}, Group::Calls,
       [](CommandLine& l, const std::string& v) -> SimResult<> { return ApplyCall(l, v, CallStyle::ByPlace); }},
      {{"call-basic", 0, "NAME [ARG...]", "call with pointers to BASIC values and a 64-bit result"}, Group::Calls,
       [](CommandLine& l, const std::string& v) -> SimResult<> { return ApplyCall(l, v, CallStyle::Basic); }},
      {{"call-plain", 0, "NAME [ARG...]", "call with 32-bit values and a 32-bit result"}, Group::Calls,
       [](CommandLine& l, const std::string& v) -> SimResult<> { return ApplyCall(l, v, CallStyle::Plain); }},
      {{"elf", 0, "IMAGE",
       "the ELF image the listing came from: messages name the C line of each\n"
       "instruction, calls may name any function of it, and its records check\n"
       "the entry's result and arguments; an image of other code is a warning"}, Group::Machine,
       [](CommandLine& l, const std::string& v) -> SimResult<> {
         l.elfPath = v;
         return SimResult<>{};
       }},
      {{"join", 0, nullptr,
       "an image given in LISTING's place is converted as cfconv-cli --join does\n"
       "(default: as --merge)"}, Group::Machine,
       [](CommandLine& l, const std::string&) -> SimResult<> {
         l.join = true;
         return SimResult<>{};
       }},
      {{"block", 0, "NAME", "load only this CFunction block (default: every block)"}, Group::Machine,
       [](CommandLine& l, const std::string& v) -> SimResult<> {
         l.blockName = v;
         return SimResult<>{};
       }},
      {{"load", 0, "ADDRESS",
       "load address of the first block in program flash (default 0x9D030000);\n"
       "the other blocks follow it"}, Group::Machine,
       [](CommandLine& l, const std::string& v) -> SimResult<> {
         std::optional<std::uint64_t> n = ParseUnsigned(v, 0xFFFFFFFF);
         if (!n) return UsageError("--load needs an address");
         l.config.loadAddress = static_cast<std::uint32_t>(*n);
         return SimResult<>{};
       }},
      {{"clock", 0, "HZ", "CPU clock frequency (default 40000000)"}, Group::Machine,
       [](CommandLine& l, const std::string& v) -> SimResult<> {
         std::optional<std::uint64_t> n = ParseUnsigned(v, 0xFFFFFFFF);
         // ParseUnsigned lets 0 through, so a zero clock needs its own test.
         if (!n || *n == 0) return UsageError("--clock needs a frequency in Hz");
         l.config.cpuHz = static_cast<std::uint32_t>(*n);
         return SimResult<>{};
       }},
      {{"service-cycles", 0, "N", "CPU cycles one host service call costs (default 50)"}, Group::Machine,
       [](CommandLine& l, const std::string& v) -> SimResult<> {
         // Zero is a valid cost here, which is why this uses ParseUnsigned and not ParseCount.
         std::optional<std::uint64_t> n = ParseUnsigned(v, 1'000'000);
         if (!n) return UsageError("--service-cycles needs a count from 0 to 1000000");
         l.config.serviceCycles = static_cast<std::uint32_t>(*n);
         return SimResult<>{};
       }},
      {{"time-limit", 0, "SECONDS", "simulated time after which a call is abandoned (default 200)"}, Group::Machine,
       [](CommandLine& l, const std::string& v) -> SimResult<> {
         std::optional<double> s = ParseDecimal(v, 1e6, false);
         if (!s) return UsageError("--time-limit needs seconds");
         // A second is 1e12 picoseconds. The largest accepted value, 1e6 seconds, gives 1e18,
         // which fits in 64 bits (about 1.8e19); raising the limit past that would overflow the
         // cast.
         l.config.timeLimitPs = static_cast<std::uint64_t>(*s * 1e12);
         return SimResult<>{};
       }},
      {{"max-instructions", 0, "N",
       "instructions run after which a call is abandoned (default 100000000;\n"
       "the turns of a skipped wait do not count)"}, Group::Machine,
       [](CommandLine& l, const std::string& v) -> SimResult<> {
         SimResult<std::uint64_t> n = ParseCount("--max-instructions", v, UINT64_MAX);
         // The error is moved into a new result because n holds a count and the function returns a
         // result without a value. The same pattern recurs wherever a helper's failure is passed
         // on.
         if (!n) return cfconv::Unexpected(std::move(n.error()));
         l.config.maxInstructions = *n;
         return SimResult<>{};
       }},
      {{"no-skip", 0, nullptr,
       "run waits on the core timer and polls of pins and port registers\n"
       "instruction by instruction instead of jumping to their end (the\n"
       "results are the same, only slower; a poll nothing ends runs into the\n"
       "limits)"}, Group::Machine,
       [](CommandLine& l, const std::string&) -> SimResult<> {
         l.config.skipWaits = false;
         return SimResult<>{};
       }},
      {{"float", 0, "double|single",
       "how BASIC's FLOATs lie in RAM: 64-bit doubles (default, the MX470's\n"
       "current firmware) or 32-bit floats (older firmware, the smaller chip)"}, Group::Machine,
       [](CommandLine& l, const std::string& v) -> SimResult<> {
         if (v == "double") {
           l.config.floatFormat = FloatFormat::Double;
         } else if (v == "single") {
           l.config.floatFormat = FloatFormat::Single;
         } else {
           return UsageError("--float needs double or single, not '" + v + "'");
         }
         return SimResult<>{};
       }},
      {{"option", 0, "NAME=VALUE",
       "set a field of the host's option record by its name, with its type\n"
       "(char, int, unsigned int, float): --option TOUCH_XSCALE=0.125; after --pins"}, Group::Bus,
       [](CommandLine& l, const std::string& v) -> SimResult<> {
         SimResult<OptionSetting> s = ParseOptionSetting(v);
         if (!s) return cfconv::Unexpected(std::move(s.error()));
         // Settings are collected in the order given and not applied here.
         l.options.push_back(std::move(*s));
         return SimResult<>{};
       }},
      {{"pins", 0, "SCL,SDA", "put pin numbers in the option record before the first call"}, Group::Bus,
       [](CommandLine& l, const std::string& v) -> SimResult<> {
         std::string a, b;
         std::optional<std::int64_t> scl, sda;
         if (SplitPair(v, ',', &a, &b)) {
           scl = ParseInteger(a);
           sda = ParseInteger(b);
         }
         // Without a comma both values stay empty, and the tests for that come first, so neither
         // is dereferenced. The range takes in signed and unsigned bytes alike because the pin is
         // kept in eight signed bits: 200 is stored as -56, the same as if -56 had been written.
         if (!scl || !sda || *scl < -128 || *scl > 255 || *sda < -128 || *sda > 255)
           return UsageError("--pins needs SCL,SDA, pin numbers from 0 to 255");
         l.pins = {static_cast<std::int8_t>(*scl), static_cast<std::int8_t>(*sda)};
         return SimResult<>{};
       }},
      {{"device", 0, "MODE",
       "the touch controller: present | absent | stretch:MICROSECONDS |\n"
       "hold (SCL held low)"}, Group::Bus,
       ApplyDevice},
      {{"touch", 0, "X,Y", "the touch controller reports one touch point at X,Y"}, Group::Bus,
       [](CommandLine& l, const std::string& v) -> SimResult<> {
         std::string a, b;
         std::optional<std::uint64_t> x, y;
         if (SplitPair(v, ',', &a, &b)) {
           x = ParseUnsigned(a, 4095);
           y = ParseUnsigned(b, 4095);
         }
         // One message covers a missing comma, text that is no number and a value out of range,
         // since each of them leaves x or y empty. A second --touch replaces the first.
         if (!x || !y) return UsageError("--touch needs X,Y from 0 to 4095");
         l.touch = {static_cast<std::uint16_t>(*x), static_cast<std::uint16_t>(*y)};
         return SimResult<>{};
       }},
      {{"reg", 0, "REG=VALUE", "set a register of the touch controller"}, Group::Bus,
       [](CommandLine& l, const std::string& v) -> SimResult<> {
         std::string a, b;
         std::optional<std::uint64_t> r, x;
         if (SplitPair(v, '=', &a, &b)) {
           r = ParseUnsigned(a, 255);
           x = ParseUnsigned(b, 255);
         }
         if (!r || !x) return UsageError("--reg needs REG=VALUE, both 0 to 255");
         // Repeated settings of one register are all kept, in the order given.
         l.registers.emplace_back(static_cast<std::uint8_t>(*r), static_cast<std::uint8_t>(*x));
         return SimResult<>{};
       }},
      {{"i2c-device", 0, "ADDRESS[:FILE]",
       "put a register device at a 7-bit address on the bus: 256 registers, a\n"
       "pointer that the first byte written sets and that counts up with every\n"
       "byte; FILE holds REGISTER=VALUE lines; repeatable"}, Group::Bus,
       ApplyI2cDevice},
      {{"stack", 0, "BYTES",
       "the stack a call may use below its start (default 4096); deeper is an\n"
       "error"}, Group::Machine,
       ApplyStack},
      {{"allow-ram", 0, "START:LENGTH",
       "let the code use a range of RAM besides its stack, its arguments and\n"
       "the host's records (a buffer whose address it is given); repeatable"}, Group::Machine,
       ApplyAllowRam},
      {{"pin-level", 0, "PIN=0|1",
       "the level an input pin reads when no device and no pull resistor\n"
       "decides it (default 0); repeatable"}, Group::Ports,
       ApplyPinLevel},
      {{"pulses", 0, "PIN[,PIN...]",
       "report the high and low phases of these port pins per call, and every\n"
       "edge in the JSON"}, Group::Ports,
       ApplyPulses},
      {{"i2c-pins", 0, "SCL,SDA",
       "put the bus, with its devices, on two port pins (RB8,RB9) instead of the\n"
       "host's pins: open drain with pull-ups"}, Group::Ports,
       ApplyI2cPins},
      {{"vcd", 0, "FILE",
       "write SCL, SDA and the port pins that calls drive or that change as a\n"
       "VCD waveform"}, Group::Output,
       [](CommandLine& l, const std::string& v) -> SimResult<> {
         l.vcdPath = v;
         return SimResult<>{};
       }},
      {{"vcd-edges", 0, "N",
       "edges of each call written to the VCD file (default 100000); the\n"
       "rest are counted, and the file says how many"}, Group::Output,
       [](CommandLine& l, const std::string& v) -> SimResult<> {
         SimResult<std::uint64_t> n = ParseCount("--vcd-edges", v, UINT64_MAX);
         if (!n) return cfconv::Unexpected(std::move(n.error()));
         l.vcdEdges = *n;
         return SimResult<>{};
       }},
      {{"json", 0, "FILE", "write every call as JSON (fields: see cfsim(1), JSON OUTPUT)"}, Group::Output,
       [](CommandLine& l, const std::string& v) -> SimResult<> {
         l.jsonPath = v;
         return SimResult<>{};
       }},
      {{"max-records", 0, "N",
       "records of each kind (host calls, bus events, edges, problems, pin notes)\n"
       "kept per call; the rest are counted (default 100000)"}, Group::Output,
       [](CommandLine& l, const std::string& v) -> SimResult<> {
         // The largest count is chosen so that the multiplication below can't overflow: the
         // division rounds down, so count times twice the record size stays within UINT64_MAX.
         SimResult<std::uint64_t> n = ParseCount("--max-records", v, UINT64_MAX / (2 * Board::kRecordBytes));
         if (!n) return cfconv::Unexpected(std::move(n.error()));
         // The lists of a call may grow to twice what they hold as they fill.
         const std::uint64_t need = *n * 2 * Board::kRecordBytes;
         // The comparison is with the machine's total memory or the address space limit, not with
         // what is free now. When the memory can't be determined, MemoryAvailable gives UINT64_MAX
         // and no count is refused here.
         if (need > MemoryAvailable()) {
           return UsageError("--max-records " + v + " would let one call keep about " + Megabytes(need) +
                             " of records, more than the " + Megabytes(MemoryAvailable()) + " of memory here");
         }
         l.config.maxRecords = static_cast<std::size_t>(*n);
         return SimResult<>{};
       }},
      {{"gdb", 0, "[HOST:]PORT",
       "wait for gdb on PORT (at 127.0.0.1 unless HOST is given; 0: a free\n"
       "port, which standard error names), stopped before the first call:\n"
       "then in gdb, target remote :PORT"}, Group::Debugging,
       [](CommandLine& l, const std::string& v) -> SimResult<> {
         SimResult<gdb::Endpoint> endpoint = gdb::ParseEndpoint(v);
         if (!endpoint) return cfconv::Unexpected(std::move(endpoint.error()));
         l.gdb = *endpoint;
         return SimResult<>{};
       }},
      {{"profile", 0, "FILE",
       "write where the instructions and the simulated time went, per function\n"
       "and C line, with the calls between them, in callgrind's format (for\n"
       "callgrind_annotate, KCachegrind); needs the image (--elf)"}, Group::Output,
       [](CommandLine& l, const std::string& v) -> SimResult<> {
         l.profilePath = v;
         return SimResult<>{};
       }},
      {{"coverage", 0, "FILE",
       "write how often each C line was entered and each function called, as\n"
       "an lcov tracefile (for lcov, genhtml); needs the image (--elf)"}, Group::Output,
       [](CommandLine& l, const std::string& v) -> SimResult<> {
         l.coveragePath = v;
         return SimResult<>{};
       }},
      {{"no-services", 0, nullptr,
       "leave the host calls out of the text report (the JSON keeps them)"}, Group::Output,
       [](CommandLine& l, const std::string&) -> SimResult<> {
         l.showServices = false;
         return SimResult<>{};
       }},
      {{"help", 'h', nullptr, "display this information"}, Group::Other, nullptr},
      {{"version", 'V', nullptr, "display this program's version number"}, Group::Other, nullptr},
  };
  return options;
}

std::vector<cfconv::cmdline::OptionSpec> Specs() {
  std::vector<cfconv::cmdline::OptionSpec> specs;
  // Must keep the table's order and leave no row out: ParseCommandLine uses an index into this
  // list to look up a row of Options().
  for (const Option& o : Options()) specs.push_back(o.form);
  return specs;
}

// Matches by prefix, which covers --call, --call-basic and --call-plain. A new option whose name
// starts with "call" would be treated as a call too, so its apply would have to append to
// line.calls.
bool IsCall(const Option& o) { return std::string_view(o.form.name).rfind("call", 0) == 0; }

// A word that starts with "-" and a letter is an option; "-5", "--5" and "-inf" are arguments of
// a call.
bool LooksLikeOption(std::string_view word) {
  if (IsNegativeSpecialFloat(word)) return false;  // -inf and -nan are FLOAT arguments
  std::size_t i = 0;
  while (i < word.size() && i < 2 && word[i] == '-') ++i;
  // At most two dashes are skipped, and an ASCII letter must follow: "--pins" and "-h" are
  // options, while "-", "-5" and "---x" are not. "--" has nothing after its dashes and gives false
  // as well, so TakeCallArguments tests for it separately.
  return i > 0 && i < word.size() && ((word[i] >= 'a' && word[i] <= 'z') || (word[i] >= 'A' && word[i] <= 'Z'));
}

}  // namespace

std::string UsageText() {
  return "Usage: cfsim LISTING [options] (--call|--call-basic|--call-plain) NAME [ARG...] ...\n";
}

std::string HelpText() {
  std::string out = UsageText();
  out +=
      " Run functions of a CFunction listing in an emulated PIC32MX (MIPS32r2, little-endian).\n"
      " LISTING may be a whole BASIC program: its CFunction blocks are read, its other lines\n"
      " skipped, and an error in a block names the program's line (LISTING:LINE: ...). An ELF\n"
      " image in its place is converted first, as cfconv-cli does, and gives its C lines (--elf).\n"
      " The host's call table is at 0x9D000000; an FT6206 touch controller sits on the two pins\n"
      " that the option record's LCD_CD (SCL) and LCD_Reset (SDA) name, or on two port pins\n"
      " (--i2c-pins). The I/O ports B to G answer at 0xBF886000.\n";
  // Sets the order of the headings in the help.
  const std::pair<Group, const char*> groups[] = {
      {Group::Calls, "Calls"}, {Group::Machine, "The machine"}, {Group::Bus, "The bus and devices"},
      {Group::Ports, "The I/O ports"},
      {Group::Output, "Output"}, {Group::Debugging, "Debugging"}, {Group::Other, "Other"}};
  constexpr std::size_t kHelpColumn = 26;
  for (const auto& [group, title] : groups) {
    out += std::string(" ") + title + ":\n";
    // The whole table is walked again for each heading, so rows of a group needn't stand together:
    // --stack comes after the bus options in the table but is listed under the machine.
    for (const Option& o : Options()) {
      if (o.group == group) out += cfconv::cmdline::FormatOption(o.form, kHelpColumn);
    }
  }
  out +=
      " Numbers may be decimal or 0x hexadecimal, negative with a leading -. The exit status is\n"
      " 0 when every call returned, 1 when a call ends in an error or a file cannot be read or\n"
      " written, 2 on a usage error.\n";
  return out;
}

// The words after a call's name, up to the next option, are its arguments.
SimResult<> TakeCallArguments(cfconv::cmdline::OptionScanner& scanner, CallRequest& call) {
  // Peek leaves the word in place, so the option that ends the list is still there for the
  // scanner's next step. Every other word is taken as an argument, including one meant as the
  // listing: in "--call F prog.bas" the file name is refused as not a number. The listing must
  // stand before the call or after a later option.
  for (const char* next = scanner.Peek(); next != nullptr && !LooksLikeOption(next) && std::string_view(next) != "--";
       next = scanner.Peek()) {
    const std::string word = next;
    scanner.Take();
    SimResult<BasicValue> v = ParseBasicValue(word);
    // A word that opens as a string or an array was plainly meant as one, so the parser's own
    // message says what is wrong inside it; for other words the shorter message below is enough.
    if (!v && (word.front() == '"' || word.front() == '['))
      return UsageError("argument " + word + " of " + call.name + ": " + v.error().message);
    if (!v) return UsageError("argument '" + word + "' of " + call.name + " is not a number");
    // Tested before the append, so args never grows past the limit. The word is parsed first, so a
    // malformed word beyond the limit is reported as malformed, not as one too many.
    if (call.args.size() == kMaxCallArguments)
      return UsageError(call.name + ": a call takes at most " + std::to_string(kMaxCallArguments) + " arguments");
    call.args.push_back(std::move(*v));
  }
  return {};
}

SimResult<ParsedCommandLine> ParseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  // A reference into parsed, so what the options store is already in place when parsed is
  // returned.
  CommandLine& line = parsed.line;
  const std::vector<Option>& options = Options();
  const std::vector<cfconv::cmdline::OptionSpec> specs = Specs();
  cfconv::cmdline::OptionScanner scanner(specs, args);
  using Kind = cfconv::cmdline::ScannedWord::Kind;
  for (cfconv::cmdline::ScannedWord word = scanner.Next(); word.kind != Kind::End; word = scanner.Next()) {
    if (word.kind == Kind::Problem) return UsageError(word.problem);
    if (word.kind == Kind::Operand) {
      // There is room for a single listing; a second word that belongs to no option or call is an
      // error.
      if (!line.listingPath.empty()) return UsageError("unexpected argument " + word.value);
      line.listingPath = word.value;
      continue;
    }
    const Option& option = options[word.option];
    // This has to come before apply, which these two rows don't have. Returning at once also skips
    // the checks at the end, so "cfsim --help" works without a listing or a call. A mistake in an
    // earlier word has already been returned as an error by then.
    if (option.form.letter == 'h' || option.form.letter == 'V') {
      parsed.action = option.form.letter == 'h' ? CommandAction::Help : CommandAction::Version;
      return parsed;
    }
    if (SimResult<> applied = option.apply(line, word.value); !applied) return cfconv::Unexpected(std::move(applied.error()));
    if (IsCall(option)) {
      // back() is the request that this option's apply has just appended. Reading its arguments
      // here, before the loop asks for the next word, keeps the scanner from seeing them as
      // operands.
      if (SimResult<> taken = TakeCallArguments(scanner, line.calls.back()); !taken)
        return cfconv::Unexpected(std::move(taken.error()));
    }
  }
  // Waits until the last word has been read, because "--device absent" may come after the
  // --i2c-device that needs the address.
  for (const I2cDeviceOption& d : line.devices) {
    if (d.address == Ft6206::kAddress && line.config.device.mode != DeviceMode::Absent)
      return UsageError("--i2c-device at 0x38, the touch controller's address (--device absent takes it off the bus)");
  }
  if (line.i2cPins && line.pins) return UsageError("--pins and --i2c-pins both say where the bus is: give one");
  // The order of these checks picks the message: with nothing on the command line, the user hears
  // about the missing listing before the missing call.
  if (line.listingPath.empty()) return UsageError("no listing given");
  if (!line.elfPath.empty() && line.join) return UsageError("--join converts an image given in LISTING's place: with --elf the listing is given");
  if (line.calls.empty()) return UsageError("no call given");
  // action still has its default, Run, at this point; the other two values are returned from
  // inside the loop.
  return parsed;
}

}  // namespace cfsim
