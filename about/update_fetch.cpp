#include "about/update_fetch.h"

#include <windows.h>
#include <winhttp.h>

#include "about/build_settings.h"
#include "about/update_reply.h"
#include "app/memory.h"
#include "app/messages.h"
#include "app/shared_state.h"
#include "lists/format.h"

wchar_t updateUrl[UPDATE_URL_UNITS];
wchar_t updateUserAgent[UPDATE_AGENT_UNITS];

namespace {

constexpr DWORD PHASE_TIMEOUT_MS = 5000;
constexpr int HOST_UNITS = 256;
constexpr int PATH_UNITS = 1024;
constexpr DWORD BODY_BUFFER_BYTES = 8192;
constexpr DWORD CHUNK_BUFFER_BYTES = 4096;
constexpr DWORD HTTP_OK = 200;

static_assert(ARRAYSIZE(UPDATE_HOST) <= HOST_UNITS, "TAMLO_UPDATE_HOST is longer than 255 units");
static_assert(REPLY_BODY_LIMIT + 1 <= BODY_BUFFER_BYTES, "the body and its terminator fit");

// Copies a component of the cracked URL; false when it does not fit.
bool copyComponent(const wchar_t* text, DWORD length, wchar_t* buffer, int capacity) {
  if (length > (DWORD)capacity - 1) return false;
  for (DWORD i = 0; i < length; i++) buffer[i] = text[i];
  buffer[length] = L'\0';
  return true;
}

bool statusIsOk(HINTERNET request) {
  DWORD status = 0;
  DWORD size = sizeof status;
  return WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                             WINHTTP_NO_HEADER_INDEX) &&
         status == HTTP_OK;
}

// Reads the body, cut before the chunk that would make it longer than REPLY_BODY_LIMIT,
// and converts it from UTF-8 into text; false for an empty or unconvertible body.
bool readReplyText(HINTERNET request, wchar_t* text) {
  char* body = (char*)memAlloc(BODY_BUFFER_BYTES);
  if (!body) return false;
  char chunk[CHUNK_BUFFER_BYTES];
  uint32_t length = 0;
  DWORD got = 0;
  while (WinHttpReadData(request, chunk, CHUNK_BUFFER_BYTES - 1, &got) && got > 0 &&
         appendReplyChunk(body, &length, chunk, got)) {
  }
  body[length] = '\0';
  const bool converted = replyTextOf(body, text);
  memFree(body);
  return converted;
}

// Restricts the session to TLS 1.2 and newer, so the check works where the system's default
// lacks TLS 1.2 and never falls back to an older protocol. Systems that do not know TLS 1.3
// refuse the pair, and get TLS 1.2 alone.
bool requireCurrentTls(HINTERNET session) {
  DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
  if (WinHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols))
    return true;
  protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
  return WinHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols) != FALSE;
}

// Fetches updateUrl into text; false on any failure. Certificate checks stay as WinHTTP
// has them: an untrusted or mismatched certificate fails the request.
bool fetchReplyText(wchar_t* text) {
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // (DWORD)-1 asks for pointers into updateUrl.
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = (DWORD)-1;
  if (!WinHttpCrackUrl(updateUrl, /*length=*/0, /*flags=*/0, &parts)) return false;
  wchar_t host[HOST_UNITS];
  wchar_t path[PATH_UNITS];
  if (parts.dwHostNameLength == 0 ||
      !copyComponent(parts.lpszHostName, parts.dwHostNameLength, host, HOST_UNITS) ||
      !copyComponent(parts.lpszUrlPath, parts.dwUrlPathLength, path, PATH_UNITS))
    return false;
  const INTERNET_PORT port = parts.nPort ? parts.nPort : INTERNET_DEFAULT_HTTPS_PORT;
  const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

  const wchar_t* agent = updateUserAgent[0] ? updateUserAgent : L"Tamlo/1.0";
  HINTERNET session = WinHttpOpen(agent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, /*flags=*/0);
  HINTERNET connection = nullptr;
  HINTERNET request = nullptr;
  DWORD responseTimeout = PHASE_TIMEOUT_MS;
  const bool fetched =
      session && requireCurrentTls(session) &&
      WinHttpSetTimeouts(session, PHASE_TIMEOUT_MS, PHASE_TIMEOUT_MS, PHASE_TIMEOUT_MS,
                         PHASE_TIMEOUT_MS) &&
      // Waiting for the response headers has a time-out of its own; Wine waits for them
      // without end unless it is set.
      WinHttpSetOption(session, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseTimeout,
                       sizeof responseTimeout) &&
      (connection = WinHttpConnect(session, host, port, /*reserved=*/0)) != nullptr &&
      (request = WinHttpOpenRequest(connection, L"GET", path, /*version=*/nullptr,
                                    WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                    secure ? WINHTTP_FLAG_SECURE : 0)) != nullptr &&
      WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, /*headersLength=*/0,
                         WINHTTP_NO_REQUEST_DATA, /*optionalLength=*/0, /*totalLength=*/0,
                         /*context=*/0) &&
      WinHttpReceiveResponse(request, nullptr) && statusIsOk(request) &&
      readReplyText(request, text);
  if (request) WinHttpCloseHandle(request);
  if (connection) WinHttpCloseHandle(connection);
  if (session) WinHttpCloseHandle(session);
  return fetched;
}

// https://<host>/update.txt. The end-to-end build adds the port that its environment
// variable gives, when that is a port number; otherwise the URL has no port (443).
void formatDefaultUpdateUrl() {
#ifdef TAMLO_UPDATE_PORT_VARIABLE
  constexpr DWORD PORT_UNITS = 6;  // five digits and the NUL
  wchar_t port[PORT_UNITS];
  const DWORD length = GetEnvironmentVariableW(UPDATE_PORT_VARIABLE, port, PORT_UNITS);
  bool digits = length > 0 && length < PORT_UNITS;
  for (DWORD i = 0; digits && i < length; i++) digits = port[i] >= L'0' && port[i] <= L'9';
  if (digits) {
    formatWide(updateUrl, UPDATE_URL_UNITS, L"https://%s:%s/update.txt", UPDATE_HOST, port);
    return;
  }
#endif
  formatWide(updateUrl, UPDATE_URL_UNITS, L"https://%s/update.txt", UPDATE_HOST);
}

}  // namespace

void resetUpdateSettings() {
  updateUrl[0] = L'\0';
  updateUserAgent[0] = L'\0';
}

void fillDefaultUpdateSettings() {
  if (!updateUrl[0]) formatDefaultUpdateUrl();
  if (!updateUserAgent[0])
    formatWide(updateUserAgent, UPDATE_AGENT_UNITS, L"%s", L"Tamlo-UpdateCheck/1.0");
}

unsigned __stdcall updateCheckThread(void*) {
  UpdateResult result{};
  wchar_t text[REPLY_TEXT_UNITS];
  if (fetchReplyText(text) && parseUpdateReply(text, &result))
    result.newer = isNewerVersion(result.version) ? 1 : 0;
  else
    result.failed = 1;

  auto* block = (UpdateResult*)memAlloc(sizeof(UpdateResult));
  if (block) *block = result;
  // Without a block the window still learns that the check ended, so the button comes back.
  postToMainWindow(WM_APP_UPDATE_RESULT, 0, block, nullptr);
  InterlockedExchange(&updateCheckRunning, 0);
  return 0;
}

