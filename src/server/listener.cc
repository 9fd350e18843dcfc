/*
 * Turns an address text into a listening TCP socket and reports which port a socket ended up on.
 * The text is split and checked first, then resolved, and one of the resolved addresses is bound
 * and listened on; a failure at any step ends the attempt with an error that begins "listen tcp".
 * On success the caller owns the returned descriptor and must close it.
 */
#include "server/listener.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "system/errno_text.h"

namespace vitae {
namespace {

struct HostPort {
  std::string host;
  std::string port;
};

// Splits at the last colon, so "[::1]:8080" gives host "::1" and port "8080", while a bare
// "::1:8080" is refused because its host part still holds a colon. An empty host is accepted and
// later means every local address.
Result<HostPort> splitHostPort(std::string_view address) {
  auto fail = [&](std::string_view why) {
    return Error("listen tcp: address " + std::string(address) + ": " +
                 std::string(why));
  };
  size_t colon = address.rfind(':');
  if (colon == std::string_view::npos) return fail("missing port in address");
  std::string_view host = address.substr(0, colon);
  std::string_view port = address.substr(colon + 1);
  if (!host.empty() && host.front() == '[') {
    if (host.back() != ']') return fail("missing ']' in address");
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string_view::npos) {
    return fail("too many colons in address");
  }
  // At most five digits pass, so the stoi below sees 99999 at worst and cannot overflow.
  if (port.empty() || port.size() > 5) return fail("invalid port");
  for (char c : port) {
    if (!std::isdigit(static_cast<unsigned char>(c)))
      return fail("invalid port");
  }
  if (std::stoi(std::string(port)) > 65535) return fail("invalid port");
  return HostPort{std::string(host), std::string(port)};
}

// The address as the messages print it: numeric host, then ":port".
std::string describe(const sockaddr* addr, socklen_t length, bool wildcard,
                     const std::string& port) {
  if (wildcard) return ":" + port;
  char host[NI_MAXHOST];
  if (getnameinfo(addr, length, host, sizeof host, nullptr, 0,
                  NI_NUMERICHOST) != 0) {
    return ":" + port;
  }
  if (addr->sa_family == AF_INET6) return "[" + std::string(host) + "]:" + port;
  return std::string(host) + ":" + port;
}

// The first IPv4 address of `results`, else the first of any family.
const addrinfo* pick(const addrinfo* results) {
  for (const addrinfo* ai = results; ai != nullptr; ai = ai->ai_next) {
    if (ai->ai_family == AF_INET) return ai;
  }
  return results;
}

}  // namespace

Result<int> openListener(std::string_view address) {
  Result<HostPort> parts = splitHostPort(address);
  if (!parts) return parts.error();
  bool wildcard = parts->host.empty();

  addrinfo hints{};
  // The wildcard asks for IPv6 first because one such socket can take IPv4 clients too, once
  // IPV6_V6ONLY is turned off below.
  hints.ai_family = wildcard ? AF_INET6 : AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  int lookup = getaddrinfo(wildcard ? nullptr : parts->host.c_str(),
                           parts->port.c_str(), &hints, &found);
  if (lookup != 0 && wildcard) {
    // No IPv6 here: every IPv4 address instead.
    hints.ai_family = AF_INET;
    lookup = getaddrinfo(nullptr, parts->port.c_str(), &hints, &found);
  }
  if (lookup != 0) {
    return Error("listen tcp: lookup " + parts->host + ": " +
                 gai_strerror(lookup));
  }
  // The chosen entry points into this list, so the list must live until bind and listen are done.
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(found,
                                                           &freeaddrinfo);
  const addrinfo* ai = pick(found);
  std::string where =
      "listen tcp " +
      describe(ai->ai_addr, ai->ai_addrlen, wildcard, parts->port) + ": ";

  int fd =
      ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
  if (fd < 0) return Error(where + "socket: " + errnoText(errno));
  int on = 1, off = 0;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (ai->ai_family == AF_INET6 && wildcard) {
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
  }
  if (::bind(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
    // Saved before close, which may overwrite errno.
    int error = errno;
    ::close(fd);
    return Error(where + "bind: " + errnoText(error));
  }
  if (::listen(fd, SOMAXCONN) != 0) {
    int error = errno;
    ::close(fd);
    return Error(where + "listen: " + errnoText(error));
  }
  return fd;
}

// Asks the kernel, so a socket bound to port 0 yields the port really assigned, in host byte
// order. Returns -1 when the lookup fails or the socket is not an IP one.
int boundPort(int socket_fd) {
  sockaddr_storage addr{};
  socklen_t length = sizeof addr;
  if (getsockname(socket_fd, reinterpret_cast<sockaddr*>(&addr), &length) !=
      0) {
    return -1;
  }
  if (addr.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
  }
  if (addr.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
  }
  return -1;
}

}  // namespace vitae
