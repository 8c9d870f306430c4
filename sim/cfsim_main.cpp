// cfsim: runs the functions of a CFunction listing in an emulated PIC32 with a simulated host,
// I2C bus and FT6206 touch controller, and reports what they did.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "listing_reader.h"
#include "machine.h"
#include "report.h"
#include "sim_time.h"
#include "vcd.h"

namespace {

constexpr const char* kUsage =
    "Usage: cfsim LISTING [options] (--call|--call-basic|--call-plain) NAME [ARG...] ...\n";

constexpr const char* kHelp =
    " Run functions of a CFunction listing in an emulated PIC32MX (MIPS32r2, little-endian).\n"
    " The host's call table is at 0x9D000000; an FT6206 touch controller sits on the two pins\n"
    " that the option record's LCD_CD (SCL) and LCD_Reset (SDA) name.\n"
    " Options:\n"
    "  --block NAME           the CFunction block to load (default: the block that holds the\n"
    "                         first call's function, else the first)\n"
    "  --load ADDRESS         load address in program flash (default 0x9D030000)\n"
    "  --clock HZ             CPU clock frequency (default 40000000)\n"
    "  --service-cycles N     CPU cycles one host service call costs (default 50)\n"
    "  --time-limit SECONDS   simulated time after which a call is abandoned (default 200)\n"
    "  --device MODE          present | absent | stretch:MICROSECONDS | hold (SCL held low)\n"
    "  --touch X,Y            report one touch point at X,Y\n"
    "  --reg REG=VALUE        set a register of the touch controller\n"
    "  --pins SCL,SDA         put pin numbers in the option record before the first call\n"
    "  --vcd FILE             write SCL and SDA as a VCD waveform\n"
    "  --no-services          leave the host calls out of the report\n"
    "  --call NAME ARG...     call a function; main (the entry of a Merge block) gets its arguments\n"
    "                         as pointers to 64-bit BASIC integers, any other function 32-bit values\n"
    "  --call-basic NAME ...  call with pointers to BASIC integers and a 64-bit result\n"
    "  --call-plain NAME ...  call with 32-bit values and a 32-bit result\n"
    "  -h --help              display this information\n"
    " Numbers may be decimal or 0x hexadecimal. The exit status is 1 when a call ends in an\n"
    " emulation error, 2 on a usage error.\n";

struct CallRequest {
  std::string name;
  int style = 0;  // 0 by name, 1 BASIC, 2 plain
  std::vector<long long> args;
};

bool ParseNumber(const std::string& text, long long* value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const bool negative = text[0] == '-';
  const char* digits = text.c_str() + (negative ? 1 : 0);
  unsigned long long v = std::strtoull(digits, &end, 0);
  if (*digits == '\0' || *end != '\0' || errno != 0) return false;
  *value = negative ? -static_cast<long long>(v) : static_cast<long long>(v);
  return true;
}

int UsageError(const std::string& problem) {
  std::cerr << "cfsim: " << problem << "\n" << kUsage;
  return 2;
}

std::string Hex32(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", v);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  std::string listingPath;
  std::string blockName;
  std::string vcdPath;
  cfsim::MachineConfig config;
  bool showServices = true;
  std::vector<CallRequest> calls;
  std::vector<std::pair<int, int>> registers;
  bool haveTouch = false;
  long long touchX = 0, touchY = 0;
  bool havePins = false;
  long long sclPin = 0, sdaPin = 0;

  std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= args.size()) return false;
      *out = args[++i];
      return true;
    };
    std::string v;
    long long n = 0;
    if (a == "-h" || a == "--help") {
      std::cout << kUsage << kHelp;
      return 0;
    } else if (a == "--call" || a == "--call-basic" || a == "--call-plain") {
      CallRequest c;
      c.style = a == "--call" ? 0 : a == "--call-basic" ? 1 : 2;
      if (!value(&c.name)) return UsageError(a + " needs a function name");
      while (i + 1 < args.size() && ParseNumber(args[i + 1], &n)) {
        c.args.push_back(n);
        ++i;
      }
      if (c.args.size() > 4) return UsageError("a call takes at most four arguments");
      calls.push_back(c);
    } else if (a == "--block") {
      if (!value(&blockName)) return UsageError("--block needs a name");
    } else if (a == "--load") {
      if (!value(&v) || !ParseNumber(v, &n) || n < 0 || n > 0xFFFFFFFFLL) return UsageError("--load needs an address");
      config.loadAddress = static_cast<std::uint32_t>(n);
    } else if (a == "--clock") {
      if (!value(&v) || !ParseNumber(v, &n) || n <= 0 || n > 0xFFFFFFFFLL) return UsageError("--clock needs a frequency in Hz");
      config.cpuHz = static_cast<std::uint32_t>(n);
    } else if (a == "--service-cycles") {
      if (!value(&v) || !ParseNumber(v, &n) || n < 0 || n > 1000000) return UsageError("--service-cycles needs a count");
      config.serviceCycles = static_cast<std::uint32_t>(n);
    } else if (a == "--time-limit") {
      char* end = nullptr;
      if (!value(&v)) return UsageError("--time-limit needs seconds");
      double s = std::strtod(v.c_str(), &end);
      if (*end != '\0' || !(s > 0) || s > 1e6) return UsageError("--time-limit needs seconds");
      config.timeLimitPs = static_cast<std::uint64_t>(s * 1e12);
    } else if (a == "--device") {
      if (!value(&v)) return UsageError("--device needs a mode");
      if (v == "present") config.device.mode = cfsim::DeviceMode::Present;
      else if (v == "absent") config.device.mode = cfsim::DeviceMode::Absent;
      else if (v == "hold") config.device.mode = cfsim::DeviceMode::HoldingScl;
      else if (v.rfind("stretch:", 0) == 0) {
        char* end = nullptr;
        double us = std::strtod(v.c_str() + 8, &end);
        if (*end != '\0' || !(us >= 0) || us > 1e9) return UsageError("--device stretch:MICROSECONDS");
        config.device.mode = cfsim::DeviceMode::Stretching;
        config.device.stretchPs = static_cast<std::uint64_t>(us * 1e6);
      } else {
        return UsageError("unknown device mode " + v);
      }
    } else if (a == "--touch") {
      if (!value(&v)) return UsageError("--touch needs X,Y");
      std::size_t comma = v.find(',');
      if (comma == std::string::npos || !ParseNumber(v.substr(0, comma), &touchX) ||
          !ParseNumber(v.substr(comma + 1), &touchY) || touchX < 0 || touchX > 4095 || touchY < 0 || touchY > 4095)
        return UsageError("--touch needs X,Y from 0 to 4095");
      haveTouch = true;
    } else if (a == "--reg") {
      if (!value(&v)) return UsageError("--reg needs REG=VALUE");
      std::size_t eq = v.find('=');
      long long r = 0, x = 0;
      if (eq == std::string::npos || !ParseNumber(v.substr(0, eq), &r) || !ParseNumber(v.substr(eq + 1), &x) ||
          r < 0 || r > 255 || x < 0 || x > 255)
        return UsageError("--reg needs REG=VALUE, both 0 to 255");
      registers.emplace_back(static_cast<int>(r), static_cast<int>(x));
    } else if (a == "--pins") {
      if (!value(&v)) return UsageError("--pins needs SCL,SDA");
      std::size_t comma = v.find(',');
      if (comma == std::string::npos || !ParseNumber(v.substr(0, comma), &sclPin) ||
          !ParseNumber(v.substr(comma + 1), &sdaPin))
        return UsageError("--pins needs SCL,SDA");
      havePins = true;
    } else if (a == "--vcd") {
      if (!value(&vcdPath)) return UsageError("--vcd needs a file name");
    } else if (a == "--no-services") {
      showServices = false;
    } else if (!a.empty() && a[0] == '-') {
      return UsageError("unknown option " + a);
    } else if (listingPath.empty()) {
      listingPath = a;
    } else {
      return UsageError("unexpected argument " + a);
    }
  }
  if (listingPath.empty()) return UsageError("no listing given");
  if (calls.empty()) return UsageError("no call given");

  std::ifstream in(listingPath, std::ios::binary);
  if (!in) {
    std::cerr << "cfsim: cannot open " << listingPath << "\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  cfsim::ListingReadResult listing = cfsim::ReadListing(text.str());
  if (!listing.ok()) {
    std::cerr << "cfsim: " << listingPath << ": " << listing.error << "\n";
    return 1;
  }
  if (listing.blocks.empty()) {
    std::cerr << "cfsim: " << listingPath << ": no CFunction block\n";
    return 1;
  }
  // Without --block: the block that holds the first call's function, else the first block.
  const cfsim::ListingBlock* block = &listing.blocks.front();
  if (blockName.empty()) {
    for (const cfsim::ListingBlock& b : listing.blocks) {
      bool holds = cfsim::SameBlockName(b.name, calls.front().name);
      for (const cfsim::ListingFunction& f : b.functions) holds = holds || f.name == calls.front().name;
      if (holds) {
        block = &b;
        break;
      }
    }
  } else {
    block = cfsim::FindBlock(listing.blocks, blockName);
    if (block == nullptr) {
      std::cerr << "cfsim: " << listingPath << " has no block " << blockName << "\n";
      return 1;
    }
  }

  std::string error;
  std::unique_ptr<cfsim::Machine> machine = cfsim::Machine::Create(*block, config, &error);
  if (!machine) {
    std::cerr << "cfsim: " << error << "\n";
    return 1;
  }
  for (auto [r, x] : registers) machine->GetBoard().Device().SetRegister(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(x));
  if (haveTouch) machine->GetBoard().Device().SetTouch(1, static_cast<std::uint16_t>(touchX), static_cast<std::uint16_t>(touchY));
  if (havePins) {
    machine->SetOptionByte(cfsim::kOptionLcdCd, static_cast<std::int8_t>(sclPin));
    machine->SetOptionByte(cfsim::kOptionLcdReset, static_cast<std::int8_t>(sdaPin));
  }

  std::cout << "block " << block->name << ": " << block->words.size() << " words at " << Hex32(config.loadAddress)
            << ", entry " << Hex32(machine->EntryAddress()) << ", CPU clock " << config.cpuHz << " Hz\n";
  int status = 0;
  for (const CallRequest& c : calls) {
    std::optional<std::uint32_t> address = machine->FunctionAddress(c.name);
    if (!address) {
      std::cerr << "cfsim: block " << block->name << " has no function " << c.name << "\n";
      status = 1;
      break;
    }
    // BASIC calls a Merge block's entry, main; the other functions take plain values.
    const bool entryOfMerge = !block->functions.empty() && *address == machine->EntryAddress();
    const bool basic = c.style == 1 || (c.style == 0 && (c.name == "main" || entryOfMerge));
    std::vector<cfsim::CallArg> callArgs;
    for (long long v : c.args) callArgs.push_back(cfsim::CallArg{basic, v});
    cfsim::CallResult r = machine->Call(*address, callArgs);

    std::cout << "\ncall " << c.name << "(";
    for (std::size_t i = 0; i < c.args.size(); ++i) std::cout << (i ? ", " : "") << c.args[i];
    std::cout << ") at " << Hex32(*address) << (basic ? " with BASIC integers" : "") << "\n";
    std::cout << "  time " << cfsim::FormatTime(r.startPs) << " .. " << cfsim::FormatTime(r.endPs) << " ("
              << cfsim::FormatDuration(r.endPs - r.startPs) << "), " << r.instructions << " instructions\n";
    if (r.ok) {
      if (basic) {
        std::cout << "  result " << r.Result64() << " (64-bit)\n";
      } else {
        std::cout << "  result " << static_cast<std::int32_t>(r.v0) << " (" << Hex32(r.v0) << ")\n";
      }
    } else {
      std::cout << "  ERROR: " << r.error << "\n";
      status = 1;
    }
    const cfsim::Board& board = machine->GetBoard();
    if (showServices) {
      std::cout << "  host calls:\n";
      for (std::size_t i = r.firstService; i < board.Services().size(); ++i)
        std::cout << "    " << cfsim::FormatServiceCall(board.Services()[i]) << "\n";
    }
    std::vector<std::string> transfers = cfsim::FormatTransfers(board.Monitor().Events(), r.firstEvent);
    std::cout << "  bus:" << (transfers.empty() ? " nothing" : "") << "\n";
    for (const std::string& t : transfers) std::cout << "    " << t << "\n";
    const auto& violations = board.Monitor().Violations();
    if (r.firstViolation < violations.size()) {
      std::cout << "  bus problems:\n";
      for (std::size_t i = r.firstViolation; i < violations.size(); ++i)
        std::cout << "    " << cfsim::FormatTime(violations[i].timePs) << "  " << violations[i].text << "\n";
    }
    const auto& notes = board.Notes();
    if (r.firstNote < notes.size()) {
      std::cout << "  pin notes:\n";
      for (std::size_t i = r.firstNote; i < notes.size(); ++i)
        std::cout << "    " << cfsim::FormatTime(notes[i].timePs) << "  " << notes[i].text << "\n";
    }
    if (!r.ok) break;
  }

  std::cout << "\nbus timing (fast mode):\n";
  for (const std::string& line : cfsim::FormatTimingReport(machine->GetBoard().Monitor())) std::cout << "  " << line << "\n";
  if (!vcdPath.empty()) {
    const cfsim::Board& board = machine->GetBoard();
    if (!cfsim::WriteVcd(vcdPath, board.InitialScl(), board.InitialSda(), board.Edges(), machine->NowPs(), &error)) {
      std::cerr << "cfsim: " << error << "\n";
      return 1;
    }
  }
  return status;
}
