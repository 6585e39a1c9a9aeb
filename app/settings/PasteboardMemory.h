// The pasteboard text the application has seen already: a text the user copied inside
// the application, or was offered once on a return to the foreground, is not offered
// again. What is kept ("LastPasteboardText") is a fingerprint of the text, never the text
// itself, which may be a password copied from elsewhere; every copy and every check goes
// through here so that no other form is ever stored.
//
// Thread safety: main thread only, as the settings it writes.
#pragma once

#include <string>

// "sha256:" and the text's SHA-256 in lower-case hexadecimal.
std::string PasteboardFingerprint(const std::string& text);
// Remembers the text as seen; true when it is not the text remembered before.
bool RememberPasteboardText(const std::string& text);
