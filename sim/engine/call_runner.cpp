/*
 * Checks requested calls, then runs them one at a time. PrepareCalls resolves each name and
 * converts its arguments, and returns no calls at all if one request is wrong. RunCall takes one
 * prepared call and gathers its result and what the bus monitor recorded.
 */
#include "engine/call_runner.h"

namespace cfsim {

SimResult<std::vector<PreparedCall>> PrepareCalls(const Machine& machine, const std::vector<CallRequest>& requests) {
  std::vector<PreparedCall> out;
  for (const CallRequest& request : requests) {
    SimResult<CallTarget> target = FindCallTarget(machine.Blocks(), machine.Places(), request.name);
    if (!target) return cfconv::Unexpected(std::move(target.error()));
    if (request.args.size() > kMaxCallArguments) {
      return UsageError(request.name + ": a call takes at most " + std::to_string(kMaxCallArguments) + " arguments");
    }
    PreparedCall call{request.name, target->address, false, {}, *target};
    // ByPlace lets the target decide: a block's entry is called as BASIC does, with addresses of
    // values, and other code gets plain values.
    call.basic = request.style == CallStyle::Basic || (request.style == CallStyle::ByPlace && target->blockEntry);
    for (const BasicValue& value : request.args) {
      if (call.basic) {
        call.args.push_back(CallArg(value));
        continue;
      }
      if (value.type != BasicType::Integer) {
        return UsageError("argument " + FormatBasicValue(value, FloatFormat::Double) + " of " + request.name +
                          " is a " + BasicTypeName(value.type) + ", and a call with plain values takes integers");
      }
      // A plain value goes whole into a 32-bit register, as a signed or an unsigned number.
      const std::int64_t v = value.integer;
      // Allows -2147483648 to 4294967295, so -1 and 4294967295 both pass and put the same bits in
      // the register.
      if (v < std::int64_t{INT32_MIN} || v > std::int64_t{UINT32_MAX})
        return UsageError("argument " + std::to_string(v) + " of " + request.name + " does not fit in 32 bits");
      call.args.push_back(CallArg{false, v});
    }
    out.push_back(std::move(call));
  }
  return out;
}

CallOutcome RunCall(Machine& machine, const PreparedCall& call) {
  CallOutcome out;
  out.call = call;
  out.result = machine.Call(call.address, call.args, call.basic);
  const BusMonitor& monitor = machine.GetBoard().Monitor();
  // The monitor is read after the call: firstEvent below the log's size means that there are
  // events from that index on.
  out.usedBus = out.result.firstEvent < monitor.Events().size();
  for (int i = 0; i < kTimingParameterCount; ++i) {
    out.figures[static_cast<std::size_t>(i)] = monitor.CallFigure(static_cast<TimingParameter>(i));
    // A timing figure with a count marks the bus as used even when the event test did not.
    out.usedBus = out.usedBus || out.figures[static_cast<std::size_t>(i)].count > 0;
  }
  return out;
}

}  // namespace cfsim
