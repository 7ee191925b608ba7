// The reply of the update endpoint and the version comparison, as tables of cases and a
// randomized run that would fault on any read or write outside the buffers.
#include "about/update_reply.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <random>
#include <string>
#include <vector>

namespace {

// The rows fix the version that the published text is measured against as 1.3. Fields are compared
// from the left as numbers, a missing field counts as 0, and the first difference decides. V1.4 is
// not newer because its first field reads as 0, below 1, and the 4 no longer matters.
// 18446744073709551619 is 2^64 + 3: arithmetic that wrapped at 64 bits would see 3 and find the
// versions equal.
TEST(IsNewerVersion, ComparesFieldByFieldAsNumbers) {
  struct Case {
    const char* name;
    const wchar_t* published;
    bool newer;
  } const cases[] = {
      {"equal", L"1.3", false},
      {"a zero field more is equal", L"1.3.0", false},
      {"a third field", L"1.3.1", true},
      {"next minor", L"1.4", true},
      {"10 is more than 3", L"1.10", true},
      {"next major", L"2", true},
      {"older with more fields", L"1.2.9", false},
      {"older and shorter", L"1", false},
      {"below one", L"0.9", false},
      {"a letter first reads as 0", L"V1.4", false},
      {"a line break first reads as 0", L"\n1.4", false},
      {"a blank first reads as 0", L" 1.4", false},
      {"empty", L"", false},
      {"a trailing dot", L"1.3.", false},
      {"only zeros after the end of 1.3", L"1.3.0.0.0", false},
      {"a late non-zero field", L"1.3.0.0.1", true},
      {"leading zeros", L"01.03", false},
      {"leading zeros, newer", L"1.0000000000000000000000000004", true},
      {"a letter after the last field", L"1.3a", false},
      {"a digit after letters past the last field", L"1.3.x5", true},
      {"a field beyond 64 bits", L"1.18446744073709551619", true},
      {"a huge first field", L"99999999999999999999999999999.0", true},
      {"a huge older field", L"0.99999999999999999999999999999", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isNewerVersion(c.published), c.newer);
  }
}

std::wstring repeated(wchar_t unit, size_t count) { return std::wstring(count, unit); }

TEST(ParseUpdateReply, ReadsTheVersionAndTheAddress) {
  // The longest version that is kept. The < has to come at index 31 or earlier, counted after the
  // leading blanks: 31 digits and a blank put it at index 32 and the address is lost, although the
  // trimmed version fits, while 30 digits and a blank put it at index 31 and the address is read.
  const std::wstring digits31 = L"1234567890123456789012345678901";
  // More than the 511 units kept of an address. Trimming follows the cut: of 509 letters, two
  // blanks and a b, the cut drops the b and trimming then takes both blanks.
  const std::wstring address600 = repeated(L'a', 600);
  struct Case {
    const char* name;
    std::wstring reply;
    bool ok;
    std::wstring version;
    std::wstring address;
  } const cases[] = {
      {"version only", L"1.4", true, L"1.4", L""},
      {"version, line break, address", L"1.4\r\n<https://example.test/t.zip>", true, L"1.4",
       L"https://example.test/t.zip"},
      {"leading blanks and tabs", L"  \t \t1.4<a>", true, L"1.4", L"a"},
      {"a line break before the version stays", L"\n1.4", true, L"\n1.4", L""},
      {"a line break after leading blanks stays", L" \r\n2<x>", true, L"\r\n2", L"x"},
      {"trailing white space of the version", L"1.4 \t\r\n", true, L"1.4", L""},
      {"white space around the address", L"1.4<  http://x/y \t\r\n>tail", true, L"1.4",
       L"  http://x/y"},
      {"text after > is ignored", L"1.4<a>1.9<b>", true, L"1.4", L"a"},
      {"an address without >", L"1.4<http://x", true, L"1.4", L"http://x"},
      {"an empty address", L"1.4<>", true, L"1.4", L""},
      {"> belongs to the version", L"1.4>", true, L"1.4>", L""},
      {"letters around a digit", L"beta 2", true, L"beta 2", L""},
      {"empty", L"", false, L"", L""},
      {"only blanks", L" \t ", false, L"", L""},
      {"starts with <", L"<http://x/1.4>", false, L"", L""},
      {"no digit", L"version<http://x>", false, L"version", L"http://x"},
      {"only white space before <", L"  \r\n<1.4>", false, L"", L"1.4"},
      {"31 units, then <", digits31 + L"<addr>", true, digits31, L"addr"},
      {"40 units: cut, address not recognised", digits31 + L"234567890<addr>", true, digits31,
       L""},
      {"31 units and a blank before <", digits31 + L" <addr>", true, digits31, L""},
      {"30 units and a blank before <", digits31.substr(0, 30) + L" <addr>", true,
       digits31.substr(0, 30), L"addr"},
      {"an address of 600 units is cut to 511", L"2<" + address600 + L">", true, L"2",
       address600.substr(0, 511)},
      {"blanks at the cut are dropped", L"2<" + repeated(L'a', 509) + L"  b>", true, L"2",
       repeated(L'a', 509)},
      {"blanks past the cut", L"2<" + repeated(L'a', 511) + L"   >", true, L"2",
       repeated(L'a', 511)},
      {"Chinese text", L"版本 1.5<下载>", true, L"版本 1.5", L"下载"},
      // A file saved with a UTF-8 byte-order mark read as "\xFEFF1.4", which compares as
      // no version at all, so a newer version was reported as current.
      {"a byte-order mark before the version", L"\xFEFF" L"1.4\r\n<a>", true, L"1.4", L"a"},
      {"a byte-order mark, then blanks", L"\xFEFF \t1.4", true, L"1.4", L""},
      {"only one byte-order mark is skipped", L"\xFEFF\xFEFF" L"1.4", true, L"\xFEFF" L"1.4", L""},
      {"a byte-order mark alone", L"\xFEFF", false, L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateResult result{};
    const bool ok = parseUpdateReply(c.reply.c_str(), &result);
    EXPECT_EQ(ok, c.ok);
    // For a rejected reply this table checks the return value alone; the version and address
    // columns of such rows are not compared.
    if (!ok) continue;
    EXPECT_EQ(std::wstring(result.version), c.version);
    EXPECT_EQ(std::wstring(result.downloadUrl), c.address);
  }
}

// A chunk is taken whole or not at all. 4095 + 4095 gives exactly 8190 and is accepted; 4096 +
// 4095 would give 8191, so it is refused and the length stays 4096.
TEST(AppendReplyChunk, KeepsTheBodyWithin8190Bytes) {
  struct Case {
    const char* name;
    uint32_t length;
    uint32_t chunk;
    bool appended;
    uint32_t lengthAfter;
  } const cases[] = {
      {"first chunk", 0, 4095, true, 4095},
      {"second chunk reaches the limit", 4095, 4095, true, 8190},
      {"one byte past the limit", 8190, 1, false, 8190},
      {"a chunk that would end one byte past", 4096, 4095, false, 4096},
      {"the last byte", 8189, 1, true, 8190},
      {"an empty chunk", 8190, 0, true, 8190},
  };
  std::vector<char> chunk(4095, 'c');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<char> body(8192, 'b');
    // The two bytes past the limit carry their own mark, so a write beyond 8190 shows in the
    // checks after the loop.
    body[8190] = body[8191] = '#';
    uint32_t length = c.length;
    EXPECT_EQ(appendReplyChunk(body.data(), &length, chunk.data(), c.chunk), c.appended);
    EXPECT_EQ(length, c.lengthAfter);
    // Zero for a refused chunk, which makes the loop below demand that the whole body is still b.
    const uint32_t written = c.appended ? c.chunk : 0;
    for (uint32_t i = 0; i < 8190; i++) {
      const char expected = i >= c.length && i < c.length + written ? 'c' : 'b';
      ASSERT_EQ(body[i], expected) << "byte " << i;
    }
    EXPECT_EQ(body[8190], '#');
    EXPECT_EQ(body[8191], '#');
  }
}

// Two pages, the second one inaccessible: a text or record placed right before it
// faults on the first unit read or written past its end.
class GuardedPage {
 public:
  // Both pages come from one allocation, and the second then loses all access. VirtualProtect
  // needs somewhere to store the previous protection even though it is not used here. A failed
  // allocation leaves base_ null, which ready() reports.
  GuardedPage() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    pageSize_ = info.dwPageSize;
    base_ = (char*)VirtualAlloc(nullptr, 2 * pageSize_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    DWORD previous;
    if (base_) VirtualProtect(base_ + pageSize_, pageSize_, PAGE_NOACCESS, &previous);
  }
  ~GuardedPage() {
    if (base_) VirtualFree(base_, 0, MEM_RELEASE);
  }
  bool ready() const { return base_ != nullptr; }
  // Space for bytes ending exactly at the guard.
  void* end(size_t bytes) const { return base_ + pageSize_ - bytes; }
  size_t size() const { return pageSize_; }

 private:
  char* base_ = nullptr;
  size_t pageSize_ = 0;
};

// The empty check comes first because back() on an empty string is undefined, and random replies
// do produce empty versions.
bool endsWithWhiteSpace(const std::wstring& text) {
  if (text.empty()) return false;
  const wchar_t last = text.back();
  return last == L' ' || last == L'\t' || last == L'\r' || last == L'\n';
}

TEST(ParseUpdateReply, RandomRepliesStayInBoundsAndWithinTheLimits) {
  GuardedPage replyPage;
  GuardedPage resultPage;
  ASSERT_TRUE(replyPage.ready() && resultPage.ready());
  // Delimiters and blanks are listed twice so that they are drawn more often. A byte-order mark is
  // left out on purpose of the checks below: they skip blanks and tabs only, and would not match a
  // reply whose mark the parser had skipped.
  static const wchar_t alphabet[] = L"  \t\t\r\n<<>>..0123456789Vab/:x\x4e2d\xffff";
  const size_t alphabetSize = ARRAYSIZE(alphabet) - 1;
  std::mt19937 generator(20260511);
  // Keeps the text and its terminator inside one page: with 4096-byte pages that is 2047 units,
  // above the largest limit of 700.
  const size_t maxLength = replyPage.size() / sizeof(wchar_t) - 1;
  for (int round = 0; round < 200000; round++) {
    // Short replies mostly, long ones often enough to cross the 31 and 511 unit limits.
    const size_t limit = round % 4 == 0 ? 700 : round % 4 == 1 ? 40 : 12;
    const size_t length = std::uniform_int_distribution<size_t>(0, limit)(generator);
    std::wstring reply;
    for (size_t i = 0; i < length && i < maxLength; i++)
      reply += alphabet[std::uniform_int_distribution<size_t>(0, alphabetSize - 1)(generator)];
    // The terminator becomes the last unit before the guard. A reply of 5 units starts 12 bytes
    // before it, and reading past the terminator faults.
    auto* text = (wchar_t*)replyPage.end((reply.size() + 1) * sizeof(wchar_t));
    memcpy(text, reply.c_str(), (reply.size() + 1) * sizeof(wchar_t));
    auto* result = (UpdateResult*)resultPage.end(sizeof(UpdateResult));
    // With no zero bytes to begin with, a forgotten terminator cannot be there by luck, and newer
    // and failed hold a pattern the parser must leave alone.
    memset(result, 0x5a, sizeof(UpdateResult));
    const int32_t untouched = result->newer;

    const bool ok = parseUpdateReply(text, result);
    isNewerVersion(text);

    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(result->newer, untouched);
    ASSERT_EQ(result->failed, untouched);
    // Bounded by the array size, so a version without a terminator fails the next check before a
    // wstring is built from it.
    const size_t versionLength = wcsnlen(result->version, UPDATE_VERSION_UNITS);
    ASSERT_LT(versionLength, (size_t)UPDATE_VERSION_UNITS) << "the version is terminated";
    const std::wstring version(result->version);
    size_t start = 0;
    while (start < reply.size() && (reply[start] == L' ' || reply[start] == L'\t')) start++;
    const std::wstring field = reply.substr(start);
    ASSERT_EQ(field.compare(0, version.size(), version), 0) << "the version starts the reply";
    ASSERT_EQ(version.find(L'<'), std::wstring::npos);
    ASSERT_FALSE(endsWithWhiteSpace(version));
    // Holds in both directions and looks at the version alone: a digit found only in the address
    // does not make a reply valid.
    ASSERT_EQ(ok, version.find_first_of(L"0123456789") != std::wstring::npos);
    isNewerVersion(result->version);
    if (!ok) continue;
    const size_t addressLength = wcsnlen(result->downloadUrl, UPDATE_ADDRESS_UNITS);
    ASSERT_LT(addressLength, (size_t)UPDATE_ADDRESS_UNITS) << "the address is terminated";
    const std::wstring address(result->downloadUrl);
    if (address.empty()) continue;
    const size_t open = field.find(L'<');
    // This also fails when there is no < at all, since npos is the largest size_t.
    ASSERT_LE(open, (size_t)31) << "an address only directly after the version";
    ASSERT_EQ(field.compare(open + 1, address.size(), address), 0);
    ASSERT_EQ(address.find(L'>'), std::wstring::npos);
    ASSERT_FALSE(endsWithWhiteSpace(address));
  }
}

}  // namespace
