// The user's own folders on the desktop, outside the application's sandbox: the home and
// the XDG user folders for documents, downloads and pictures.
//
// The home is $HOME when it is an absolute path, else the home the password database
// gives this user. The folders come from $XDG_CONFIG_HOME/user-dirs.dirs (an absolute
// XDG_CONFIG_HOME only, else $HOME/.config/user-dirs.dirs), else they are the home's
// Documents, Downloads and Pictures. The file is read as data, never run by a shell: a
// line XDG_DOWNLOAD_DIR="$HOME/Downloads" names the home's Downloads, a line whose value
// starts with "/" names that path; only "$HOME" at the start of a value is expanded, a
// backslash takes the character after it as it is, trailing slashes are dropped, and any
// other line (a comment, a relative path, an unclosed quote) is passed over. A folder set
// to the home itself is xdg-user-dirs' way of switching it off: it is the home.
//
// Read anew on each call, so that a change the user makes is seen. Whether a folder
// exists is not checked.
//
// Thread safety: safe from any thread.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace ns {

enum class UserFolder { Documents, Downloads, Pictures };

class UserFolders {
 public:
  // Empty when there is none.
  static std::string home();
  // Empty when there is no home.
  static std::string folder(UserFolder which);

  // The folders a user-dirs.dirs text names, by the word between "XDG_" and "_DIR"
  // ("DOWNLOAD", "PICTURES"), with home standing for "$HOME".
  static std::map<std::string, std::string> parse(std::string_view text, const std::string& home);
};

}  // namespace ns
