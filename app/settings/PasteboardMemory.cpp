/*
 * Hashes a text and compares the result with the one in the settings, so only the text remembered
 * last counts as seen: after A, B, the text A is new again.
 */
#include "app/settings/PasteboardMemory.h"

#include <openssl/evp.h>

#include "app/settings/SettingsManager.h"

std::string PasteboardFingerprint(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr)) return {};
  static const char kHex[] = "0123456789abcdef";
  std::string hex = "sha256:";
  // Two digits a byte, high half first: 0x3f adds "3f".
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

bool RememberPasteboardText(const std::string& text) {
  const std::string fingerprint = PasteboardFingerprint(text);
  std::shared_ptr<SettingsManager> settings = SettingsManager::sharedManager();
  if (fingerprint == settings->lastPasteboardText()) return false;
  settings->setLastPasteboardText(fingerprint);
  return true;
}
