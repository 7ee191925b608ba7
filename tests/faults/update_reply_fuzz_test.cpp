// Update replies from a seeded generator, through the real check against a local HTTP
// server and the real window. Each reply is read here as the reply format describes it,
// and the window must show that reading: the current-version label, or the newer-version
// label with the dialog, or, when the reading fails, the button back and nothing else.
#include <windows.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "about/update_check.h"
#include "about/update_dialog.h"
#include "about/update_reply.h"
#include "app/controls.h"
#include "app/ids.h"
#include "app/memory.h"
#include "app/shared_state.h"
#include "app/status_line.h"
#include "tests/about/update_dialog_watch.h"
#include "tests/faults/program_state.h"
#include "tests/support/local_http_server.h"
#include "tests/support/shell_session.h"
#include "tests/support/wide_text.h"

namespace {

constexpr uint32_t SEED = 20240611;
constexpr int REPLIES = 80;
const wchar_t* const UNCHANGED_LABEL = L"(label before the check)";
const wchar_t* const BEFORE = L"—";

// The limits of the reply as the update endpoint's format and the check's reading of it
// set them, written out here once: the reading below takes them from nowhere else.
struct ReplyLimits {
  size_t bodyBytes;      // of the body, the most that is used
  size_t chunkBytes;     // asked for in one read
  size_t textUnits;      // of the converted text, its terminator not counted
  size_t versionUnits;   // kept of the version field
  size_t addressUnits;   // kept of the download address
};
constexpr ReplyLimits REPLY_LIMITS = {8190, 4095, 2046, 31, 511};
// A longer body is read in chunks until the next one would not fit: at least this much of it.
constexpr size_t LEAST_BODY_KEPT = REPLY_LIMITS.bodyBytes - REPLY_LIMITS.chunkBytes + 1;
// What the generator appends to make a body longer than the limit.
constexpr size_t PADDING_BYTES = 9000;
static_assert(PADDING_BYTES > REPLY_LIMITS.bodyBytes, "padding passes the limit of the body");

struct Reply {
  int status;
  std::string body;
};

// What a reply says by the reply format: nothing usable (failed), or a version, perhaps
// newer than 1.3, with a download address that may be empty.
struct Reading {
  bool failed = true;
  bool newer = false;
  std::wstring version;
  std::wstring address;
};

bool isBlankOrBreak(wchar_t unit) { return unit == L'\t' || unit == L'\n' || unit == L'\r' || unit == L' '; }
bool isDigit(wchar_t unit) { return unit >= L'0' && unit <= L'9'; }

std::wstring withoutTrailingBlanks(std::wstring field) {
  while (!field.empty() && isBlankOrBreak(field.back())) field.pop_back();
  return field;
}

// The decimal field at `at`, without its leading zeros ("" for none, which reads as 0),
// stepping past it. Fields may be longer than any integer type holds.
std::wstring fieldAt(const std::wstring& text, size_t* at) {
  const size_t start = *at;
  while (*at < text.size() && isDigit(text[*at])) ++*at;
  size_t first = start;
  while (first < *at && text[first] == L'0') first++;
  return text.substr(first, *at - first);
}

// The comparison with 1.3, field by field as numbers, as the update check describes it.
bool newerThanCurrent(const std::wstring& published) {
  const std::wstring current = L"1.3";
  size_t r = 0, l = 0;
  for (;;) {
    const std::wstring mine = fieldAt(published, &r);
    const std::wstring theirs = fieldAt(current, &l);
    if (mine.size() != theirs.size()) return mine.size() > theirs.size();
    if (mine != theirs) return mine > theirs;
    if (r < published.size() && published[r] == L'.') r++;
    if (l < current.size() && current[l] == L'.') l++;
    if (r == published.size()) return false;
    if (l == current.size()) return published.find_first_of(L"123456789", r) != std::wstring::npos;
  }
}

Reading readReply(const Reply& reply) {
  Reading reading;
  if (reply.status != 200 || reply.body.empty()) return reading;
  // The text ends at the first NUL. Of a body longer than the limit at least
  // LEAST_BODY_KEPT bytes are read: the generator pads such bodies with ASCII, so without
  // a NUL in those bytes the text has more units than it may and fails.
  const size_t nul = reply.body.find('\0');
  if (reply.body.size() > REPLY_LIMITS.bodyBytes && nul >= LEAST_BODY_KEPT) return reading;
  // Those bytes as the platform decodes them, in the units the text may take.
  const std::string kept = reply.body.substr(0, nul);
  if (kept.empty()) return reading;
  std::wstring text(REPLY_LIMITS.textUnits, L'\0');
  const int units = MultiByteToWideChar(CP_UTF8, 0, kept.data(), (int)kept.size(), &text[0],
                                        (int)REPLY_LIMITS.textUnits);
  if (units == 0) return reading;
  text.resize((size_t)units);

  size_t at = 0;
  // A byte-order mark, as Windows editors write it, then blanks and tabs.
  if (at < text.size() && text[at] == 0xFEFF) at++;
  while (at < text.size() && (text[at] == L' ' || text[at] == L'\t')) at++;
  size_t end = at;
  while (end < text.size() && end - at < REPLY_LIMITS.versionUnits && text[end] != L'<') end++;
  reading.version = withoutTrailingBlanks(text.substr(at, end - at));
  if (end < text.size() && text[end] == L'<') {
    const size_t start = end + 1;
    size_t stop = start;
    while (stop < text.size() && stop - start < REPLY_LIMITS.addressUnits && text[stop] != L'>') stop++;
    reading.address = withoutTrailingBlanks(text.substr(start, stop - start));
  }
  if (reading.version.find_first_of(L"0123456789") == std::wstring::npos) return reading;
  reading.failed = false;
  reading.newer = newerThanCurrent(reading.version);
  return reading;
}

// Replies made of the parts the format knows, in right and wrong shapes, with damage.
class ReplyGenerator {
 public:
  explicit ReplyGenerator(uint32_t seed) : random_(seed) {}

  Reply next() {
    std::string body = pick({"", "", " ", "\t", "  \t ", "\xEF\xBB\xBF", "\xEF\xBB\xBF ", "\n", "\r\n"});
    if (chance(0.5))
      body += pick({"1.3", "1.3.0", "1.3.1", "1.4", "1.10", "2", "1.2.9", "1", "0.9", "V1.4", "latest", "1.3.0.0.1",
                    "01.03", "1..4", ".4", "1.3-beta", "\xEF\xBC\x91.4", "123456789012345678901234.1"});
    else
      body += run(random_() % 41, {"0", "1", "3", "4", "9", ".", ".", " ", "\t", "a", "V", "-", "\xE7\x89\x88",
                                   "\xC3\xA9", "\xF0\x9F\x98\x80"});
    body += pick({"", "", " ", "\r\n", "\n", " \t\r\n", "\r\n\r\n"});
    if (chance(0.6)) {
      body += "<" + pick({"", "", " ", "\t "});
      body += run(random_() % 601, {"a", "e", "z", "0", "7", ":", "/", ".", "_", "-", "?", "=", "%", " ", "\t", "<",
                                    "\xE4\xB8\xAD", "\xF0\x9F\x98\x80"});
      body += pick({"", " ", "\t", "\r\n", " \r\n\t"});
      if (chance(0.8)) body += ">";
    }
    body += pick({"", "", "", "\r\n", " trailing words", ">>", "<second>", "\r\n1.9"});
    if (chance(0.1)) insert(&body, pick({"\xFF", "\xC3", "\xED\xA0\x80", "\x80\x80"}));
    if (chance(0.08)) insert(&body, std::string(1, '\0'));
    if (chance(0.05)) {
      // Beyond what the check reads; a NUL early on keeps a reading possible.
      if (chance(0.5)) insert(&body, std::string(1, '\0'));
      body += std::string(PADDING_BYTES, 'x');
    }
    const int status = chance(0.08) ? (chance(0.5) ? 404 : 500) : 200;
    return {status, body};
  }

 private:
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
  std::string pick(std::initializer_list<const char*> options) {
    return *(options.begin() + random_() % options.size());
  }
  std::string run(size_t length, std::initializer_list<const char*> alphabet) {
    std::string text;
    for (size_t i = 0; i < length; i++) text += pick(alphabet);
    return text;
  }
  void insert(std::string* body, const std::string& piece) {
    body->insert(body->empty() ? 0 : random_() % body->size(), piece);
  }
  std::mt19937 random_;
};

std::string printable(const std::string& body) {
  std::string out;
  for (unsigned char c : body.substr(0, 700)) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += (char)c;
    } else {
      char escape[8];
      snprintf(escape, sizeof escape, "\\x%02X", c);
      out += escape;
    }
  }
  return body.size() > 700 ? out + "... (" + std::to_string(body.size()) + " bytes)" : out;
}

// Reply 63 of the generator ends its version with "\xF0\x9F" and a NUL. Converted with
// that NUL, Wine took it into the broken sequence and wrote U+FFFD with no terminator, so
// the version and the address were read on into whatever the buffer held after it.
TEST(UpdateReplyText, EndsWhereTheBodysTextEndsWhateverTheBufferHeld) {
  struct Row {
    const char* name;
    std::string body;
    bool converted;
    std::wstring text;
  } const rows[] = {
      {"a sequence cut short by the NUL", std::string("1.4\xF0\x9F\0\x98\x80<x>", 11), true, L"1.4\xFFFD"},
      {"a sequence cut short by the end", "1.4\xF0\x9F", true, L"1.4\xFFFD"},
      {"a lead byte alone before the NUL", std::string("1.4\xC3\0<x>", 8), true, L"1.4\xFFFD"},
      {"a whole character", "1.4\xF0\x9F\x98\x80", true, L"1.4\xD83D\xDE00"},
      {"the longest text and its terminator fit", std::string(REPLY_LIMITS.textUnits, '7'), true,
       std::wstring(REPLY_LIMITS.textUnits, L'7')},
      {"a unit more does not", std::string(REPLY_LIMITS.textUnits + 1, '7'), false, L""},
      {"an empty body", "", false, L""},
      {"a body that begins with its NUL", std::string("\0" "1.4", 4), false, L""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Left over from before: a text read past its end would take these for an address.
    std::wstring text(REPLY_TEXT_UNITS, L'<');
    std::string body = row.body;
    body.push_back('\0');
    ASSERT_EQ(replyTextOf(body.c_str(), &text[0]), row.converted);
    if (!row.converted) continue;
    EXPECT_EQ(std::wstring(text.c_str()), row.text);
  }
}

TEST(UpdateReplies, FromASeededGeneratorShowWhatTheReplyFormatReads) {
  const long liveBefore = memLiveBlocks();
  LocalHttpServer server;
  ASSERT_TRUE(server.started());
  {
    ShellSession shell;
    ASSERT_TRUE(shell.started());
    wcsncpy_s(updateUrl, UPDATE_URL_UNITS, server.url().c_str(), _TRUNCATE);
    showTab(PAGE_ABOUT);
    HWND button = shell.control(ID_UPDATE_BUTTON);
    HWND label = shell.control(ID_VERSION_LINE);
    ReplyGenerator generator(SEED);
    int readings[3] = {};  // failed, current, newer
    for (int i = 0; i < REPLIES; i++) {
      const Reply reply = generator.next();
      const Reading expected = readReply(reply);
      SCOPED_TRACE("reply " + std::to_string(i) + " of seed " + std::to_string(SEED) + ", status " +
                   std::to_string(reply.status) + ": " + printable(reply.body));
      readings[expected.failed ? 0 : expected.newer ? 2 : 1]++;
      server.setReply({reply.status, reply.body, /*silent=*/false});
      SetWindowTextW(label, UNCHANGED_LABEL);
      setStatus(BEFORE);
      UpdateDialogWatch watch;
      pressButton(ID_UPDATE_BUTTON);
      ASSERT_TRUE(pumpUntil([&] { return !updateCheckRunning && IsWindowEnabled(button); }, 30000));
      watch.stop();
      EXPECT_EQ(windowText(button), L"检测更新");
      EXPECT_EQ(updateResultSeen, 1);
      if (expected.failed) {
        EXPECT_EQ(windowText(label), UNCHANGED_LABEL);
        EXPECT_STREQ(statusText, BEFORE);
        EXPECT_FALSE(watch.seen);
      } else if (!expected.newer) {
        EXPECT_EQ(windowText(label), L"当前版本号：Ver1.3 已是最新版本") << narrow(expected.version);
        EXPECT_STREQ(statusText, BEFORE);
        EXPECT_FALSE(watch.seen);
      } else {
        EXPECT_EQ(windowText(label), L"当前版本号：Ver1.3  —  发现新版本 Ver" + expected.version);
        EXPECT_STREQ(statusText, L"发现新版本！");
        EXPECT_TRUE(watch.seen);
        EXPECT_EQ(watch.message,
                  L"检测到新版本 " + expected.version + L"！\n\n当前版本：Ver1.3\n最新版本：" + expected.version);
        EXPECT_EQ(watch.address, expected.address);
      }
      EXPECT_EQ(FindWindowW(UPDATE_DIALOG_CLASS, nullptr), nullptr);
    }
    printf("[ replies  ] %d replies of seed %u: %d failed, %d current, %d newer\n", REPLIES, SEED, readings[0],
           readings[1], readings[2]);
    EXPECT_GT(readings[0], 0);
    EXPECT_GT(readings[1], 0);
    EXPECT_GT(readings[2], 0);
    EXPECT_EQ(server.requestCount(), REPLIES);
    shell.close();
    EXPECT_TRUE(shell.released());
  }
  EXPECT_EQ(memLiveBlocks(), liveBefore);
}

}  // namespace
