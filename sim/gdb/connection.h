// The debugger's one TCP connection: where cfsim listens ([HOST:]PORT, 127.0.0.1 unless a host
// is given), the wait for the debugger, and the bytes both ways.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sim_error.h"

namespace cfsim::gdb {

struct Endpoint {
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;  // 0: one the system picks
};

// "3333", "localhost:3333", "0.0.0.0:3333", "[::1]:3333"; a usage error for anything else.
SimResult<Endpoint> ParseEndpoint(std::string_view text);

class Connection {
 public:
  // Listens at the endpoint, calls announce with the address it listens at ("127.0.0.1:3333"),
  // and waits for one debugger; the listening socket is closed once it came.
  static SimResult<Connection> Accept(const Endpoint& endpoint, void (*announce)(const std::string& where));
  // A connection over a stream socket already open (one end of a socket pair, in tests); it
  // closes the socket when it ends.
  static Connection Adopt(int fd) { return Connection(fd); }
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  bool Open() const { return fd_ >= 0; }
  // Sends all of bytes; false (and the connection closed) when the debugger is gone.
  bool Send(std::string_view bytes);
  // Waits for bytes and returns those that came; empty (and the connection closed) when the
  // debugger is gone.
  std::string Receive();
  // The bytes that have come, without waiting; gone set when the debugger went away.
  std::string ReceiveWaiting(bool* gone);
  void Close();

 private:
  explicit Connection(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace cfsim::gdb
