/*
 * Reads contacts from vCard files in the sandbox's Contacts folder and formats their names and
 * addresses. A file's text is unfolded into logical lines, each line is parsed into a property,
 * and the properties are applied to the card that is open at that point. The store does this
 * afresh on each fetch and only while access is authorized. The authorization state is shared by
 * the whole process and guarded by one mutex. The formatters are independent of the store and work
 * on any contact or address.
 */
#include "platform/contacts/Contacts.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/dispatch/Queue.h"
#include "platform/ns/Sandbox.h"

namespace contacts {

namespace {

// Guards gStatus and gAnswer. The request count is atomic because accessRequestCount reads it
// without the lock.
std::mutex gAccessMutex;
AuthorizationStatus gStatus = AuthorizationStatus::NotDetermined;
// The answer a request receives while the status is still undetermined.
bool gAnswer = true;
std::atomic<int> gRequests{0};

std::string Lower(std::string text) {
  // Taking the character as unsigned matters: tolower is undefined for the negative values that
  // bytes above 127 have where char is signed.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

std::string Trim(std::string_view text) {
  size_t a = 0, b = text.size();
  while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
  return std::string(text.substr(a, b - a));
}

// Splits a value at unescaped separators and resolves the escapes of both versions.
std::vector<std::string> SplitValue(std::string_view value, char separator) {
  // There is at least one part even for an empty value, so callers may use front() unchecked. With
  // ';' as separator, "a\;b;c" gives "a;b" and "c", and a lone backslash at the very end is kept
  // as it is.
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == '\\' && i + 1 < value.size()) {
      char next = value[++i];
      parts.back().push_back(next == 'n' || next == 'N' ? '\n' : next);
    } else if (c == separator) {
      parts.emplace_back();
    } else {
      parts.back().push_back(c);
    }
  }
  return parts;
}

// Resolves escapes as SplitValue does, for values in which separators are ordinary text.
std::string Unescape(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      char next = value[++i];
      out.push_back(next == 'n' || next == 'N' ? '\n' : next);
    } else {
      out.push_back(value[i]);
    }
  }
  return out;
}

std::string DecodeBase64(std::string_view text) {
  auto digit = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    // Both the standard and the URL-safe alphabet are accepted.
    if (c == '+' || c == '-') return 62;
    if (c == '/' || c == '_') return 63;
    return -1;
  };
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int d = digit(c);
    if (d < 0) continue;  // padding, blanks and line breaks
    // Old bits may fall off the top, since only the lowest count bits are still wanted. For
    // "TWFu", T and W give 19 and 22, together 12 bits; the upper 8 are 77, the letter M, and 4
    // bits wait for the next digit.
    bits = (bits << 6) | uint32_t(d);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(char((bits >> count) & 0xFF));
    }
  }
  // Fewer than 8 bits left over are filler and are dropped.
  return out;
}

struct Property {
  std::string name;                                         // upper case, without group
  std::vector<std::pair<std::string, std::string>> params;  // upper-case names
  std::string value;                                        // raw
  // Expects the name in upper case and the value in lower case. A parameter may occur several
  // times or hold a list: "TYPE=home,pref" matches both "home" and "pref".
  bool hasParamValue(const std::string& name, const std::string& lowerValue) const {
    for (const auto& [key, v] : params) {
      if (key != name) continue;
      for (const std::string& one : SplitValue(v, ',')) {
        if (Lower(one) == lowerValue) return true;
      }
    }
    return false;
  }
};

// Splits "item1.ADR;TYPE=home:;;1 Main St" into the name ADR, the parameter TYPE with the value
// home, and the raw value after the colon. A line without an unquoted colon yields nothing, which
// also disposes of blank lines.
std::optional<Property> ParseLine(std::string_view line) {
  bool quoted = false;
  size_t colon = std::string_view::npos;
  for (size_t i = 0; i < line.size(); ++i) {
    // A quoted parameter value may itself contain a colon or semicolon, so separators count only
    // outside quotes.
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == ':' && !quoted) {
      colon = i;
      break;
    }
  }
  if (colon == std::string_view::npos) return std::nullopt;
  Property property;
  property.value = std::string(line.substr(colon + 1));
  std::string_view head = line.substr(0, colon);
  std::vector<std::string> pieces;
  std::string current;
  quoted = false;
  for (char c : head) {
    if (c == '"') quoted = !quoted;
    if (c == ';' && !quoted) {
      pieces.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  pieces.push_back(current);
  std::string name = pieces.front();
  // Drops the group prefix, which ties related lines together but plays no part here.
  if (size_t dot = name.rfind('.'); dot != std::string::npos) name = name.substr(dot + 1);
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  property.name = name;
  for (size_t i = 1; i < pieces.size(); ++i) {
    std::string key, value;
    if (size_t eq = pieces[i].find('='); eq != std::string::npos) {
      key = pieces[i].substr(0, eq);
      value = pieces[i].substr(eq + 1);
      value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
    } else {
      key = "TYPE";  // a version-2.1 bare type
      value = pieces[i];
    }
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    property.params.emplace_back(key, value);
  }
  return property;
}

// Returns the first type that says what kind of address it is, in lower case: "TYPE=pref,HOME"
// gives "home". If only ignored types are present the label is empty, and the caller must supply a
// wording.
std::string AddressLabel(const Property& property) {
  static const char* kIgnored[] = {"pref", "postal", "parcel", "dom", "intl", "internet"};
  for (const auto& [key, v] : property.params) {
    if (key != "TYPE") continue;
    for (const std::string& one : SplitValue(v, ',')) {
      std::string lower = Lower(Trim(one));
      if (std::find(std::begin(kIgnored), std::end(kIgnored), lower) == std::end(kIgnored) && !lower.empty())
        return lower;
    }
  }
  return {};
}

// Values are split while still raw, so that an escaped semicolon stays inside its part. A repeated
// N, ORG or UID replaces the earlier one, whereas each ADR adds an address; properties not named
// here are ignored.
void ApplyProperty(Contact& contact, const Property& property) {
  if (property.name == "N") {
    std::vector<std::string> parts = SplitValue(property.value, ';');
    // Pads a short value with empty parts so that the fixed indexes below exist.
    parts.resize(5);
    contact.familyName = Trim(parts[0]);
    contact.givenName = Trim(parts[1]);
    contact.middleName = Trim(parts[2]);
    contact.namePrefix = Trim(parts[3]);
    contact.nameSuffix = Trim(parts[4]);
  } else if (property.name == "ORG") {
    // Only the first component is kept; units listed after it are dropped.
    contact.organizationName = Trim(SplitValue(property.value, ';').front());
  } else if (property.name == "UID") {
    contact.identifier = Trim(Unescape(property.value));
  } else if (property.name == "ADR") {
    std::vector<std::string> parts = SplitValue(property.value, ';');
    parts.resize(7);
    PostalAddress address;
    // Falls back to the first component, the post office box, when no street is given.
    address.street = Trim(parts[2].empty() ? parts[0] : parts[2]);
    address.city = Trim(parts[3]);
    address.state = Trim(parts[4]);
    address.postalCode = Trim(parts[5]);
    address.country = Trim(parts[6]);
    // An address with nothing in it would otherwise show up as a blank row.
    if (address == PostalAddress{}) return;
    contact.postalAddresses.push_back({AddressLabel(property), address});
  } else if (property.name == "PHOTO") {
    const std::string& value = property.value;
    // A picture comes either as a data URI, decoded after its comma, or as plain base64 announced
    // by the ENCODING parameter. Anything else, such as a web address, leaves the picture as it
    // was.
    if (value.rfind("data:", 0) == 0) {
      size_t comma = value.find(',');
      if (comma != std::string::npos && value.substr(0, comma).find(";base64") != std::string::npos)
        contact.thumbnailImageData = DecodeBase64(std::string_view(value).substr(comma + 1));
    } else if (property.hasParamValue("ENCODING", "b") || property.hasParamValue("ENCODING", "base64")) {
      contact.thumbnailImageData = DecodeBase64(value);
    }
  }
}

// Undoes line folding: a line starting with a blank or tab continues the one before it, and just
// that one character is removed. "12 Ma" followed by " in St" becomes "12 Main St".
std::vector<std::string> UnfoldedLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Start may equal the size: text ending in a line break yields one last empty line, and then the
  // loop stops.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && (line.front() == ' ' || line.front() == '\t') && !lines.empty()) {
      lines.back().append(line.substr(1));
    } else {
      lines.emplace_back(line);
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

// Decides the order of the city line, and covers Australia too. ApplyProperty sets no country
// code, so for parsed cards the country name alone decides, and an address without a country
// counts as the other style.
bool IsNorthAmericanStyle(const PostalAddress& address) {
  std::string code = Lower(address.isoCountryCode);
  std::string country = Lower(address.country);
  return code == "us" || code == "ca" || code == "au" || country == "usa" || country == "united states" ||
         country == "united states of america" || country == "canada" || country == "australia";
}

}  // namespace

std::vector<std::shared_ptr<Contact>> ParseVCards(std::string_view text, const std::string& source) {
  std::vector<std::shared_ptr<Contact>> cards;
  std::shared_ptr<Contact> current;
  for (const std::string& line : UnfoldedLines(text)) {
    std::optional<Property> property = ParseLine(line);
    if (!property) continue;
    if (property->name == "BEGIN" && Lower(Trim(property->value)) == "vcard") {
      current = std::make_shared<Contact>();
      continue;
    }
    // Properties outside a card are skipped.
    if (!current) continue;
    if (property->name == "END" && Lower(Trim(property->value)) == "vcard") {
      cards.push_back(std::move(current));
      current.reset();
      continue;
    }
    ApplyProperty(*current, *property);
  }
  // A last card whose END is missing is still kept.
  if (current) cards.push_back(std::move(current));
  for (size_t i = 0; i < cards.size(); ++i) {
    // The index counts all cards of the source, including those with an identifier of their own:
    // the second card of "friends.vcf" becomes "friends.vcf#1". Reordering the cards therefore
    // changes such identifiers.
    if (cards[i]->identifier.empty()) cards[i]->identifier = source + "#" + std::to_string(i);
  }
  return cards;
}

AuthorizationStatus Store::authorizationStatusForEntityType(EntityType) {
  std::lock_guard lock(gAccessMutex);
  return gStatus;
}

// The first request settles the status, and later ones get the same result without being counted.
void Store::requestAccessForEntityType(EntityType type, std::function<void(bool granted)> completion) {
  bool granted;
  {
    std::lock_guard lock(gAccessMutex);
    if (gStatus == AuthorizationStatus::NotDetermined) {
      ++gRequests;
      gStatus = gAnswer ? AuthorizationStatus::Authorized : AuthorizationStatus::Denied;
    }
    granted = gStatus == AuthorizationStatus::Authorized;
  }
  (void)type;
  if (!completion) return;
  // Runs after the lock is released and on a background queue, so the completion may call the
  // store again but must switch to the main thread for interface work.
  dispatch::async(dispatch::globalQueue(), [completion = std::move(completion), granted] { completion(granted); });
}

std::string Store::contactsDirectory() { return (std::filesystem::path(ns::Sandbox::home()) / "Contacts").string(); }

// Reads every file on the calling thread. The error text is set only when access is lacking; a
// folder that cannot be opened gives an empty list and no error.
std::vector<std::shared_ptr<Contact>> Store::unifiedContacts(std::string* error) const {
  if (authorizationStatusForEntityType(EntityType::Contacts) != AuthorizationStatus::Authorized) {
    if (error) *error = "Access to the contacts was not granted.";
    return {};
  }
  std::vector<std::shared_ptr<Contact>> all;
  std::error_code ec;
  std::filesystem::path folder = contactsDirectory();
  std::vector<std::filesystem::path> files;
  // Stepping with increment(ec) keeps a failing directory read from throwing, as ++ would.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string extension = Lower(it->path().extension().string());
    if (extension == ".vcf" || extension == ".vcard") files.push_back(it->path());
  }
  // Directory order is unspecified; sorting makes the result repeatable.
  std::sort(files.begin(), files.end());
  for (const std::filesystem::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    // A file that cannot be opened contributes no text and so no cards.
    buffer << in.rdbuf();
    for (auto& card : ParseVCards(buffer.str(), file.filename().string())) all.push_back(std::move(card));
  }
  return all;
}

// Setting NotDetermined lets the next request be decided and counted afresh, as the count starts
// again from zero.
void Store::setAuthorizationStatus(AuthorizationStatus status) {
  std::lock_guard lock(gAccessMutex);
  gStatus = status;
  gRequests = 0;
}

// Leaves the current status alone; it matters only to a request made while that is undetermined.
void Store::setAccessAnswer(bool granted) {
  std::lock_guard lock(gAccessMutex);
  gAnswer = granted;
}

int Store::accessRequestCount() { return gRequests.load(); }

// Joins the parts present with single blanks and falls back to the organization. No value means
// that the contact has neither.
std::optional<std::string> ContactFormatter::stringFromContact(const Contact& contact, ContactFormatterStyle) {
  std::string name;
  for (const std::string* part :
       {&contact.namePrefix, &contact.givenName, &contact.middleName, &contact.familyName, &contact.nameSuffix}) {
    if (part->empty()) continue;
    if (!name.empty()) name.push_back(' ');
    name += *part;
  }
  if (name.empty()) name = contact.organizationName;
  if (name.empty()) return std::nullopt;
  return name;
}

// Puts the family name first: "Ann Lee" sorts as "Lee Ann". With neither name, the formatted name
// stands in, such as the organization.
std::string ContactFormatter::sortKey(const Contact& contact) {
  std::string key = contact.familyName;
  if (!contact.givenName.empty()) key += (key.empty() ? "" : " ") + contact.givenName;
  if (key.empty()) key = stringFromContact(contact, ContactFormatterStyle::FullName).value_or("");
  return key;
}

// Writes street, city line and country on separate lines, leaving out empty ones and ending
// without a line break. The city line reads "Springfield, IL 62704" in one style and "10115
// Berlin" in the other.
std::string PostalAddressFormatter::stringFromPostalAddress(const PostalAddress& address, PostalAddressFormatterStyle) {
  std::vector<std::string> lines;
  if (!address.street.empty()) lines.push_back(address.street);
  std::string cityLine;
  // The gap goes in only between pieces, so a missing piece leaves no stray blank or comma.
  auto add = [&cityLine](const std::string& piece, const char* gap) {
    if (piece.empty()) return;
    if (!cityLine.empty()) cityLine += gap;
    cityLine += piece;
  };
  if (IsNorthAmericanStyle(address)) {
    add(address.city, " ");
    add(address.state, address.city.empty() ? " " : ", ");
    add(address.postalCode, " ");
  } else {
    add(address.postalCode, " ");
    add(address.city, " ");
    add(address.state, " ");
  }
  if (!cityLine.empty()) lines.push_back(cityLine);
  if (!address.country.empty()) lines.push_back(address.country);
  std::string out;
  for (const std::string& line : lines) {
    if (!out.empty()) out.push_back('\n');
    out += line;
  }
  return out;
}

}  // namespace contacts
