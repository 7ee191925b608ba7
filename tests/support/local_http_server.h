#pragma once
// A plain HTTP server on a loopback port, run by a thread of the test process: the real
// other end of the version check.
#include <stdint.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

struct ServedReply {
  int status = 200;
  std::string body;
  bool silent = false;  // reads the request and never answers
};

class LocalHttpServer {
 public:
  LocalHttpServer();
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  bool started() const { return listening_; }
  // http://127.0.0.1:<port> followed by path.
  std::wstring url(const std::wstring& path = L"/update.txt") const;
  void setReply(const ServedReply& reply);
  int requestCount() const;
  std::string lastRequestLine() const;
  std::string lastUserAgent() const;

 private:
  void run();
  // Sockets are kept as their integer value, so this header needs no Winsock header
  // (which must come before windows.h).
  void serve(uintptr_t client);
  bool stopping() const { return stop_.load(); }

  uintptr_t listener_ = 0;
  bool listening_ = false;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;  // guards the fields below
  ServedReply reply_;
  int requests_ = 0;
  std::string requestLine_;
  std::string userAgent_;
  std::thread thread_;
};
