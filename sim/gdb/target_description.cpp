/*
 * Builds the XML that tells gdb which registers exist and under which numbers. TargetXml makes the
 * text on its first call and returns the same string from then on.
 */
#include "gdb/target_description.h"

namespace cfsim::gdb {
namespace {

std::string Reg(const std::string& name, int regnum, const char* extra = "") {
  return "    <reg name=\"" + name + "\" bitsize=\"32\" regnum=\"" + std::to_string(regnum) + "\"" + extra + "/>\n";
}

std::string Build() {
  std::string xml =
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE target SYSTEM \"gdb-target.dtd\">\n"
      "<target version=\"1.0\">\n"
      "  <architecture>mips:isa32r2</architecture>\n"
      "  <feature name=\"org.gnu.gdb.mips.cpu\">\n";
  for (int r = 0; r < 32; ++r) xml += Reg("r" + std::to_string(r), r);
  // Registers are grouped by feature, not by number: lo is 33 although status, 32, comes in the
  // next group. Each regnum is therefore written out.
  xml += Reg("lo", kLoRegister) + Reg("hi", kHiRegister) + Reg("pc", kPcRegister, " type=\"code_ptr\"");
  xml += "  </feature>\n  <feature name=\"org.gnu.gdb.mips.cp0\">\n";
  xml += Reg("status", kStatusRegister) + Reg("badvaddr", kBadVAddrRegister, " type=\"data_ptr\"") +
         Reg("cause", kCauseRegister);
  xml += "  </feature>\n  <feature name=\"org.gnu.gdb.mips.fpu\">\n";
  for (int f = 0; f < 32; ++f) xml += Reg("f" + std::to_string(f), kFirstFpuRegister + f, " type=\"ieee_single\"");
  // f0 to f31 take 38 to 69, so fcsr is 70 and fir 71, the last below kRegisterCount.
  xml += Reg("fcsr", kFirstFpuRegister + 32, " group=\"float\"") + Reg("fir", kFirstFpuRegister + 33, " group=\"float\"");
  xml += "  </feature>\n</target>\n";
  return xml;
}

}  // namespace

const std::string& TargetXml() {
  static const std::string xml = Build();
  return xml;
}

}  // namespace cfsim::gdb
