// The user's own configuration of the application on a desktop: plain-text files in the
// user's configuration folder, $XDG_CONFIG_HOME/orvanta/ (else ~/.config/orvanta/).
//
// A file holds "name = value" lines; blanks around the name and the value are dropped, a
// value may be put in double quotes, a line whose first non-blank character is "#" and a
// blank line are skipped, and of a name given twice the last line counts.
//
// Such a file may hold secrets (service keys), so it is read only when it is a regular
// file of this user; one that others may read is made the user's alone (mode 0600 or
// narrower) before it is read. What a file says is never logged: a problem names the line
// by its number.
//
// Safe to call from any thread.
#pragma once

#include <map>
#include <string>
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
  // What the log should say of the file: what was wrong or changed (the path, a line
  // number; never a value).
  const std::vector<std::string>& notes() const { return notes_; }

  // Parses the text of a file (no file checks): for the reader and for tests.
  static ConfigFile parse(const std::string& path, const std::string& text);

 private:
  std::string path_;
  bool found_ = false;
  std::map<std::string, std::string> values_;
  std::vector<std::string> notes_;
};

}  // namespace ns
