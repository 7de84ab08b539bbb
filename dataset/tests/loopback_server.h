// A small HTTP server on 127.0.0.1 for the download tests: it answers each
// path with a scripted response, runs on its own thread and stops when the
// test ends (or after a bounded time, whatever happens).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>

namespace tarvolin::dataset::testing {

struct Reply {
  std::string head;     // status line and headers, without the blank line
  std::string body;
  // Sent before the body; the connection then waits this long and closes.
  int stall_ms = 0;
  std::size_t send_bytes = std::string::npos;  // of the body; the rest is never sent
  // When not zero, the body goes out this many bytes at a time, `drip_ms` apart.
  std::size_t drip_bytes = 0;
  int drip_ms = 0;
};

class LoopbackServer {
 public:
  explicit LoopbackServer(std::map<std::string, Reply> replies) : replies_(std::move(replies)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 8) != 0) {
      ::close(fd_);
      throw std::runtime_error("bind failed");
    }
    socklen_t size = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackServer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  static Reply ok(const std::string& body) {
    return {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()), body};
  }

 private:
  void serve() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      answer(client);
      ::close(client);
    }
  }

  void answer(int client) {
    std::string request;
    char buffer[1024];
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd p{client, POLLIN, 0};
      if (::poll(&p, 1, 2000) <= 0) return;
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t start = request.find(' ') + 1;
    const std::string path = request.substr(start, request.find(' ', start) - start);
    auto it = replies_.find(path);
    const Reply reply = it != replies_.end()
                            ? it->second
                            : Reply{"HTTP/1.1 404 Not Found\r\nContent-Length: 0", ""};
    std::string bytes = reply.head + "\r\nConnection: close\r\n\r\n";
    const std::string body = reply.body.substr(0, reply.send_bytes);
    if (reply.drip_bytes == 0) {
      send_all(client, bytes + body);
    } else {
      if (!send_all(client, bytes)) return;
      for (std::size_t at = 0; at < body.size() && !stop_; at += reply.drip_bytes) {
        std::this_thread::sleep_for(std::chrono::milliseconds(reply.drip_ms));
        if (!send_all(client, body.substr(at, reply.drip_bytes))) return;
      }
    }
    if (reply.stall_ms > 0) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(reply.stall_ms);
      while (!stop_ && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
  }

  static bool send_all(int client, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }

  std::map<std::string, Reply> replies_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace tarvolin::dataset::testing
