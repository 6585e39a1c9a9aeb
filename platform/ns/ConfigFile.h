// The user's own configuration of the application on a desktop: plain-text files in the
// user's configuration folder, $XDG_CONFIG_HOME/orvanta/ (else ~/.config/orvanta/).
//
// A file holds "name = value" lines; a name is letters, digits, "-", "_" and ".", blanks
// around the name and the value are dropped, a value may be put in double quotes, a "#"
// at the start of a line, or outside quotes at the start of a value or after a blank,
// begins a comment that runs to the end of the line, a blank line is skipped, and of a
// name given twice the last line counts. Any other line is passed over.
//
// Such a file may hold secrets (service keys), so it is read only when it is a regular
// file of this user; one that others may read is made the user's alone (mode 0600 or
// narrower) before it is read, unless it is reached through a link to another folder,
// whose file is left as it is. What a file says is never logged: a problem names the
// line by its number, and the path is written printable (see printable).
//
// Safe to call from any thread.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ns {

class ConfigFile {
 public:
  // $XDG_CONFIG_HOME/orvanta when XDG_CONFIG_HOME is set and absolute, else
  // $HOME/.config/orvanta; empty when neither can be had.
  static std::string userFolder();

  // Reads the file at path. A missing file is no problem: nothing found.
  static ConfigFile read(const std::string& path);

  const std::string& path() const { return path_; }
  bool found() const { return found_; }
  const std::map<std::string, std::string>& values() const { return values_; }
  // The number of the line that gave the name's value; 0 for a name not given.
  int line(const std::string& name) const;
  // What the log should say of the file: what was wrong or changed (the path, a line
  // number; never a value).
  const std::vector<std::string>& notes() const { return notes_; }
  // Why a file that is there was not read at all ("is too large for a configuration
  // (more than 64 KB)", "belongs to another user"); empty when it was read or is missing.
  const std::string& refusal() const { return refusal_; }

  // The text as a log line may quote it: printable ASCII and well-formed UTF-8 as they
  // are, every other byte (controls, a broken sequence, a backslash) as "\xNN".
  static std::string printable(std::string_view text);

  // Parses the text of a file (no file checks): for the reader and for tests.
  static ConfigFile parse(const std::string& path, const std::string& text);

 private:
  std::string path_;
  bool found_ = false;
  std::map<std::string, std::string> values_;
  std::map<std::string, int> lines_;
  std::vector<std::string> notes_;
  std::string refusal_;
};

}  // namespace ns
