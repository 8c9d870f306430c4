/*
 * Gives the debugger's TCP stream one owner. ParseEndpoint turns the option's text into a host and
 * port, Accept listens there and takes one peer, and the Connection then holds that socket until
 * it closes. The descriptor fd_ is the whole state: -1 means closed, and a send or receive that
 * finds the peer gone sets it so, which callers see through Open or the result. Receive blocks,
 * while ReceiveWaiting takes only what has already arrived.
 */
#include "gdb/connection.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace cfsim::gdb {
namespace {

// "HOST:PORT" of a bound socket, numeric.
std::string SocketName(int fd) {
  // Large enough for an IPv4 or an IPv6 address. The address is read back from the socket because
  // port 0 lets the system choose.
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return "?";
  char host[NI_MAXHOST];
  char port[NI_MAXSERV];
  if (getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host, sizeof host, port, sizeof port,
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return "?";
  }
  // An IPv6 host has colons of its own, so it is bracketed: "[::1]:3333".
  const bool v6 = address.ss_family == AF_INET6;
  return (v6 ? "[" : "") + std::string(host) + (v6 ? "]:" : ":") + port;
}

}  // namespace

SimResult<Endpoint> ParseEndpoint(std::string_view text) {
  Endpoint endpoint;
  std::string_view port = text;
  // The last colon splits, so "[::1]:3333" gives "[::1]" and "3333"; ":3333" keeps the default
  // host.
  if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    std::string_view host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (!host.empty()) endpoint.host = std::string(host);
  }
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  // The number must use up the whole text: "33x" stops at the x, and 70000 parses but is out of
  // range.
  if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value > 65535) {
    return UsageError("--gdb needs [HOST:]PORT, a port from 0 to 65535, not '" + std::string(text) + "'");
  }
  endpoint.port = static_cast<std::uint16_t>(value);
  return endpoint;
}

SimResult<Connection> Connection::Accept(const Endpoint& endpoint, void (*announce)(const std::string& where)) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(endpoint.port);
  if (const int e = getaddrinfo(endpoint.host.c_str(), port.c_str(), &hints, &found); e != 0) {
    return Failure("--gdb: cannot listen on " + endpoint.host + ": " + gai_strerror(e));
  }
  int listener = -1;
  std::string why = "no address";
  // The first address that binds and listens wins; why keeps the latest failure for the message.
  for (addrinfo* a = found; a != nullptr && listener < 0; a = a->ai_next) {
    listener = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (listener < 0) {
      why = std::strerror(errno);
      continue;
    }
    const int yes = 1;
    // Lets a new run bind the port while connections of an earlier one linger in TIME_WAIT.
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (bind(listener, a->ai_addr, a->ai_addrlen) != 0 || listen(listener, 1) != 0) {
      why = std::strerror(errno);
      close(listener);
      listener = -1;
    }
  }
  freeaddrinfo(found);
  if (listener < 0) return Failure("--gdb: cannot listen on " + endpoint.host + ":" + port + ": " + why);
  // Only now, after listen, can a debugger that reacts at once be queued.
  announce(SocketName(listener));
  int fd = -1;
  do {
    fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  // Saved first, because close may change errno.
  const int acceptError = errno;
  close(listener);
  if (fd < 0) return Failure(std::string("--gdb: no debugger connected: ") + std::strerror(acceptError));
  // Every packet is a turn of a conversation: waiting to fill a segment only adds delay.
  const int yes = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  return Connection(fd);
}

// The source gives up the descriptor, so its destructor cannot close the socket under the new
// owner.
Connection::Connection(Connection&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

Connection::~Connection() { Close(); }

void Connection::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool Connection::Send(std::string_view bytes) {
  while (fd_ >= 0 && !bytes.empty()) {
    // send may take only part of the bytes, so the loop goes on with the rest. MSG_NOSIGNAL turns
    // a vanished peer into an error instead of a SIGPIPE that would end the process.
    const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Close();
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return fd_ >= 0;
}

std::string Connection::Receive() {
  char buffer[4096];
  while (fd_ >= 0) {
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n > 0) return std::string(buffer, static_cast<std::size_t>(n));
    if (n < 0 && errno == EINTR) continue;
    Close();
  }
  return {};
}

std::string Connection::ReceiveWaiting(bool* gone) {
  *gone = false;
  std::string out;
  while (fd_ >= 0) {
    pollfd p{fd_, POLLIN, 0};
    // A timeout of 0 makes poll answer at once.
    if (poll(&p, 1, 0) <= 0 || (p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) break;
    char buffer[4096];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) break;
    Close();
    *gone = true;
  }
  return out;
}

}  // namespace cfsim::gdb
