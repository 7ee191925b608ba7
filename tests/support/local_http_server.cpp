/*
 * Serves HTTP on the loopback address from its own thread, one connection at a time: it reads a
 * request's head, records it, sends the reply set at that moment and closes the connection. The
 * test thread and the server thread share the reply and the recorded request under one mutex.
 * Waits on sockets for incoming data are cut into short polls that look at the stop flag, which
 * lets the destructor join the thread.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "tests/support/local_http_server.h"

namespace {

constexpr size_t REQUEST_LIMIT = 16384;
constexpr long POLL_MS = 50;
constexpr DWORD CLOSE_WAIT_MS = 5000;

// Waits up to POLL_MS for the socket to become readable.
bool readable(SOCKET socket) {
  // The set is rebuilt for each call because select overwrites it. A timeout gives 0 and an error
  // gives SOCKET_ERROR, so both count as not readable; a connection closed by the peer counts as
  // readable, and recv then returns 0.
  fd_set set;
  FD_ZERO(&set);
  FD_SET(socket, &set);
  timeval wait{0, POLL_MS * 1000};
  return select(0, &set, nullptr, nullptr, &wait) == 1;
}

// The leading line break keeps the name from matching the tail of a longer header name. For
// User-Agent the key is 14 characters long, and the value runs from there to the next line break.
// The match is case-sensitive and expects one space after the colon; a missing header gives an
// empty string.
std::string headerValue(const std::string& request, const std::string& name) {
  const std::string key = "\r\n" + name + ": ";
  const size_t start = request.find(key);
  if (start == std::string::npos) return "";
  const size_t value = start + key.size();
  return request.substr(value, request.find("\r\n", value) - value);
}

const char* reasonFor(int status) {
  switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace

LocalHttpServer::LocalHttpServer() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  // The port stays 0, so the system picks a free one, and getsockname reads back which.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  if (listener == INVALID_SOCKET || bind(listener, (sockaddr*)&address, sizeof address) != 0 ||
      listen(listener, SOMAXCONN) != 0 || getsockname(listener, (sockaddr*)&address, &length) != 0) {
    if (listener != INVALID_SOCKET) closesocket(listener);
    return;
  }
  listener_ = listener;
  listening_ = true;
  port_ = ntohs(address.sin_port);
  // Started last, since run uses the listener at once.
  thread_ = std::thread([this] { run(); });
}

LocalHttpServer::~LocalHttpServer() {
  stop_ = true;
  // Joined before the listener is closed, so run never polls a closed socket.
  if (thread_.joinable()) thread_.join();
  if (listening_) closesocket((SOCKET)listener_);
  WSACleanup();
}

std::wstring LocalHttpServer::url(const std::wstring& path) const {
  return L"http://127.0.0.1:" + std::to_wstring(port_) + path;
}

void LocalHttpServer::setReply(const ServedReply& reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  reply_ = reply;
}

int LocalHttpServer::requestCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::string LocalHttpServer::lastRequestLine() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requestLine_;
}

std::string LocalHttpServer::lastUserAgent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return userAgent_;
}

void LocalHttpServer::run() {
  while (!stopping()) {
    if (!readable((SOCKET)listener_)) continue;
    SOCKET client = accept((SOCKET)listener_, nullptr, nullptr);
    if (client == INVALID_SOCKET) continue;
    serve(client);
    closesocket(client);
  }
}

void LocalHttpServer::serve(uintptr_t socket) {
  const SOCKET client = (SOCKET)socket;
  std::string request;
  char buffer[4096];
  // The whole text is searched each time because the blank line can be split between two reads. A
  // body is not waited for.
  while (!stopping() && request.find("\r\n\r\n") == std::string::npos && request.size() < REQUEST_LIMIT) {
    if (!readable(client)) continue;
    const int got = recv(client, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    request.append(buffer, got);
  }
  ServedReply reply;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted before anything is sent, so a client that has its response is already in
    // requestCount. The reply is copied so that the lock is not held while sending or staying
    // silent.
    requests_++;
    requestLine_ = request.substr(0, request.find("\r\n"));
    userAgent_ = headerValue(request, "User-Agent");
    reply = reply_;
  }
  if (reply.silent) {
    // Holds the connection open until the client gives up or the test ends.
    while (!stopping()) {
      if (readable(client) && recv(client, buffer, sizeof buffer, 0) <= 0) return;
    }
    return;
  }
  std::string response = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonFor(reply.status) +
                         "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                         std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n" +
                         reply.body;
  size_t sent = 0;
  // send may take only part of the data, so the rest is offered again from where it stopped.
  while (sent < response.size()) {
    const int now = send(client, response.data() + sent, (int)(response.size() - sent), 0);
    if (now <= 0) return;
    sent += now;
  }
  shutdown(client, SD_SEND);
  // Lets the client read everything before the socket goes away, for a while at most.
  const DWORD start = GetTickCount();
  // The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives
  // 32 ms.
  while (!stopping() && GetTickCount() - start < CLOSE_WAIT_MS) {
    if (readable(client) && recv(client, buffer, sizeof buffer, 0) <= 0) return;
  }
}
