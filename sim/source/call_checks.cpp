/*
 * Compares a BASIC call with the debug records of the function it is about to enter and words each
 * disagreement as a warning. CheckBasicCall finds the function, checks the size of its return
 * type, then walks arguments and parameters side by side. For a pointer parameter, Mismatch judges
 * the type pointed to, and an empty string from it means no objection. Whatever the records leave
 * open passes without a warning.
 */
#include "source/call_checks.h"

namespace cfsim {
namespace {

namespace dbg = cfconv::debuginfo;

// What an argument of this type is, for a message: "an INTEGER", "a FLOAT".
std::string ArgumentKind(BasicType type) {
  switch (type) {
    case BasicType::Integer: return "an INTEGER";
    case BasicType::Float: return "a FLOAT";
    case BasicType::String: return "a STRING";
    case BasicType::IntegerArray: return "an INTEGER array";
    case BasicType::FloatArray: return "a FLOAT array";
  }
  // Reached when type holds none of the enumerators, so the function still returns a string.
  return "an argument";
}

// Why a parameter pointing to target does not take the value BASIC passes for type; empty
// when it does (or when the records cannot tell).
std::string Mismatch(const dbg::TypeFacts& target, BasicType type, FloatFormat format) {
  using dbg::TypeKind;
  // These kinds name no single number or character type to compare with, so a pointer to one of
  // them is accepted for any argument.
  if (target.kind == TypeKind::Void || target.kind == TypeKind::Unknown || target.kind == TypeKind::Structure ||
      target.kind == TypeKind::Union)
    return "";
  const std::string what = target.text + " (" + std::to_string(target.size * 8) + " bits)";
  switch (type) {
    case BasicType::Integer:
    case BasicType::IntegerArray:
      // The kind is tested before the size because a 64-bit double also has 8 bytes and would pass
      // the size test. A 4-byte int gets past this line and fails the next.
      if (target.kind == TypeKind::Float) return "BASIC passes a 64-bit integer, not " + what;
      if (target.size != 8) return "BASIC passes a 64-bit integer, which " + what + " reads only part of";
      return "";
    case BasicType::Float:
    case BasicType::FloatArray: {
      const std::uint32_t size = format == FloatFormat::Single ? 4 : 8;
      const char* kept = format == FloatFormat::Single ? "32-bit floats (--float single)" : "64-bit doubles (--float double, the default)";
      if (target.kind != TypeKind::Float) return std::string("BASIC passes a FLOAT, kept as ") + kept + ", not " + what;
      // The kind is right here but the width is not, so the message names the option that fits the
      // parameter: a 4-byte float in a run with doubles leads to "--float single".
      if (target.size != size) {
        return std::string("BASIC's FLOATs are ") + kept + " in this run, not " + what + ": run with --float " +
               (target.size == 4 ? "single" : "double") + " for firmware that keeps them so";
      }
      return "";
    }
    case BasicType::String:
      // For strings the size alone decides: any target of one byte is accepted.
      if (target.size != 1) return "BASIC passes a string (its length byte, then its bytes), not " + what;
      return "";
  }
  return "";
}

}  // namespace

std::vector<RecordWarning> CheckBasicCall(const dbg::DebugInfo& records, std::uint32_t imageAddress,
                                          const PreparedCall& call, FloatFormat format) {
  std::vector<RecordWarning> warnings;
  const dbg::FunctionRecord* f = dbg::FunctionAt(records, imageAddress);
  // The lookup goes by address, so the entry is compared as well: an address inside a function is
  // not a call of it and gets no warnings.
  if (f == nullptr || f->entry != imageAddress) return warnings;
  const std::string defined = dbg::PlaceText(records, f->declared);
  const std::string at = defined.empty() ? "" : " (" + defined + ")";
  auto placeOf = [&](const dbg::SourcePlace& place) {
    return CodePlace{std::string(dbg::FileName(records, place)), place.line, f->name, {}, dbg::PlaceText(records, place)};
  };
  // A missing return type stands for void. A 4-byte int is reported as "int, 32 bits".
  if (!f->returnType || f->returnType->size != 8) {
    const std::string type = f->returnType ? f->returnType->text + ", " + std::to_string(f->returnType->size * 8) + " bits"
                                           : "void";
    warnings.push_back({f->name + at + " returns " + type + ": a CFunction called from BASIC returns a 64-bit long long "
                        "(BASIC takes v1, the upper half, whatever it holds)",
                        placeOf(f->declared)});
  }
  // Stops at the shorter of the two lists, so surplus arguments or parameters are not reported.
  for (std::size_t i = 0; i < call.args.size() && i < f->parameters.size(); ++i) {
    const dbg::Parameter& p = f->parameters[i];
    if (!call.args[i].basicValue) continue;
    const std::string name = "parameter " + std::to_string(i + 1) + (p.name.empty() ? "" : " " + p.name) + " of " +
                             f->name + at;
    // Skips to the next argument either way, since there is no target type to judge, but an
    // unknown type is passed over in silence.
    if (p.type.kind != dbg::TypeKind::Pointer) {
      if (p.type.kind != dbg::TypeKind::Unknown)
        warnings.push_back({name + " is " + p.type.text + ", not a pointer: BASIC passes the address of each argument",
                            placeOf(p.declared)});
      continue;
    }
    if (!p.type.target) continue;
    const std::string why = Mismatch(*p.type.target, call.args[i].basicValue->type, format);
    if (!why.empty())
      warnings.push_back({name + " is " + p.type.text + ", given " + ArgumentKind(call.args[i].basicValue->type) + ": " + why,
                          placeOf(p.declared)});
  }
  return warnings;
}

}  // namespace cfsim
