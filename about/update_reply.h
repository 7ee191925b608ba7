#pragma once
// The reply of the update endpoint and the version comparison: pure functions of their
// input text.
#include <stdint.h>

#include "app/messages.h"

// Bytes of the reply body that are used; one more byte holds the terminator.
constexpr uint32_t REPLY_BODY_LIMIT = 8190;
// UTF-16 units the converted reply may take, terminator included.
constexpr int REPLY_TEXT_UNITS = 2047;

// Appends a chunk of the body unless that would make the body longer than
// REPLY_BODY_LIMIT bytes; false (body unchanged) when the chunk does not fit.
bool appendReplyChunk(char* body, uint32_t* length, const char* chunk, uint32_t chunkLength);

// The text of a reply: the body up to its first NUL, converted from UTF-8 (a broken
// sequence becomes U+FFFD) into text, REPLY_TEXT_UNITS units with the terminator. False
// when that part of the body is empty or its text does not fit.
bool replyTextOf(const char* body, wchar_t* text);

// Reads the version and the optional download address of a reply into result (one
// byte-order mark, then blanks and tabs first, the version up to "<", then the address up
// to ">"); false when the reply carries no usable version.
bool parseUpdateReply(const wchar_t* reply, UpdateResult* result);

// True when the published version is newer than APP_VERSION, comparing dot-separated
// decimal fields as numbers of any length.
bool isNewerVersion(const wchar_t* published);
