// One running application per home. The first start on a home claims it and listens for
// links; a later start on the same home hands its links to the one running and ends, so
// the home's settings and database never have two writers.
//
// The claim is an exclusive lock (flock) on "orvanta.lock" in the home's caches folder,
// held for the life of the process: the system lets go of it when the process ends,
// however it ends, so a crashed run blocks no later start. The links travel over a Unix
// socket beside the lock ("orvanta.socket"; in $XDG_RUNTIME_DIR under a name made from
// the folder when that path is too long for a socket), readable and writable by its user
// alone; the listener serves only peers of its own user and the sender talks only to one.
// A message is the links, a line each (none at all for a start without links); the
// listener delivers them all or, when any line is no link (see isHandableLink) or there
// are too many, none, and answers "ok" (or "ok window" when the running application's
// window comes forward) or "refused".
//
// Thread safety: a claim belongs to the thread that made it; `deliver` runs on the
// listener's own thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

inline constexpr size_t kMaxHandedLinks = 64;
inline constexpr size_t kMaxHandedLinkBytes = 4096;

// A link or file URL as a start hands it over: not empty, at most kMaxHandedLinkBytes,
// no control characters (so no line breaks), not an option (a leading '-').
bool isHandableLink(std::string_view link);

// Where the socket of the claim on the caches folder lies; empty when neither place can
// hold a socket's name.
std::string homeClaimSocketPath(const std::string& cachesFolder);

class HomeClaim {
 public:
  // Hears every later start, with its links (maybe none); returns whether the running
  // application has a window, which it brings forward.
  using Deliver = std::function<bool(std::vector<std::string> links)>;

  // Claims the caches folder (made when missing) and listens for links. Null when
  // another process holds the claim (error left empty) or when the claim cannot be made
  // (error says why).
  static std::unique_ptr<HomeClaim> claim(const std::string& cachesFolder, Deliver deliver, std::string* error);
  // Stops listening, removes the socket, then lets go of the lock.
  ~HomeClaim();
  HomeClaim(const HomeClaim&) = delete;
  HomeClaim& operator=(const HomeClaim&) = delete;

  // Whether the claim listens (false when no socket name fits).
  bool listening() const;

  struct Listener;

 private:
  HomeClaim() = default;
  int lockFd_ = -1;
  std::unique_ptr<Listener> listener_;
};

enum class HandOver {
  Delivered,        // the running one took the links
  NobodyListening,  // no socket, or nothing behind it (a stale one): nobody runs there
  Refused,          // a link is no link, the peer is another user's, or it said no
};

// Hands the links to the run that holds the claim on the caches folder. The error says
// what went wrong for anything but Delivered; `windowForward`, when given, whether the
// running application brings its window forward.
HandOver handLinksToClaimant(const std::string& cachesFolder, const std::vector<std::string>& links,
                             std::string* error, bool* windowForward = nullptr);

}  // namespace ui
