#include "platform/launcher/HomeClaim.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

namespace ui {

namespace {

constexpr const char* kLockName = "orvanta.lock";
constexpr const char* kSocketName = "orvanta.socket";
// A message holds at most this many bytes: every link at its longest, a line each.
constexpr size_t kMaxMessageBytes = kMaxHandedLinks * (kMaxHandedLinkBytes + 1);
// How long either side waits for the other to speak: a peer that stops half way ties
// up nothing for good.
constexpr int kPeerPatienceSeconds = 10;

bool Fits(const std::string& path) { return !path.empty() && path.size() < sizeof(sockaddr_un{}.sun_path); }

// FNV-1a: the same folder gives the same name in every process of every build.
std::string NameOf(const std::string& text) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  char name[40];
  std::snprintf(name, sizeof name, "orvanta-%016llx.socket", static_cast<unsigned long long>(hash));
  return name;
}

sockaddr_un AddressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  return address;
}

void SetPatience(int fd) {
  timeval patience{kPeerPatienceSeconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
}

bool PeerIsOwnUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer && peer.uid == geteuid();
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Reads to the end of the peer's sending, up to `limit` bytes; false on an error, a
// timeout or more than the limit.
bool ReadAll(int fd, size_t limit, std::string* out) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (out->size() + static_cast<size_t>(n) > limit) return false;
    out->append(buffer, static_cast<size_t>(n));
  }
}

// The links of a message, or false when it is not one: lines that are each a link, each
// ended by a line break, no more than the most a start hands over.
bool ParseMessage(const std::string& message, std::vector<std::string>* links) {
  if (!message.empty() && message.back() != '\n') return false;
  size_t start = 0;
  while (start < message.size()) {
    const size_t end = message.find('\n', start);
    std::string_view line(message.data() + start, end - start);
    if (!isHandableLink(line) || links->size() >= kMaxHandedLinks) return false;
    links->emplace_back(line);
    start = end + 1;
  }
  return true;
}

}  // namespace

bool isHandableLink(std::string_view link) {
  if (link.empty() || link.size() > kMaxHandedLinkBytes || link.front() == '-') return false;
  for (unsigned char c : link) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

std::string homeClaimSocketPath(const std::string& cachesFolder) {
  std::string beside = cachesFolder;
  if (!beside.empty() && beside.back() != '/') beside += '/';
  beside += kSocketName;
  if (Fits(beside)) return beside;
  // A deep home: the user's runtime folder, under a name of the folder.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || runtime[0] != '/') return {};
  std::error_code ec;
  const std::string folder = std::filesystem::weakly_canonical(cachesFolder, ec).string();
  const std::string there = std::string(runtime) + "/" + NameOf(ec ? cachesFolder : folder);
  return Fits(there) ? there : std::string();
}

struct HomeClaim::Listener {
  std::string path;
  int socket = -1;
  int wake[2] = {-1, -1};
  Deliver deliver;
  std::thread thread;

  void serve() {
    for (;;) {
      pollfd fds[2] = {{socket, POLLIN, 0}, {wake[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      if ((fds[0].revents & POLLIN) == 0) continue;
      const int client = ::accept4(socket, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      answer(client);
      ::close(client);
    }
  }

  void answer(int client) {
    // Another user's program could reach a socket in a shared folder: it is not heard.
    if (!PeerIsOwnUser(client)) return;
    SetPatience(client);
    std::string message;
    std::vector<std::string> links;
    if (!ReadAll(client, kMaxMessageBytes, &message) || !ParseMessage(message, &links)) {
      WriteAll(client, "refused\n");
      return;
    }
    const bool window = deliver && deliver(std::move(links));
    WriteAll(client, window ? "ok window\n" : "ok\n");
  }

  ~Listener() {
    if (thread.joinable()) {
      const char stop = 1;
      while (::write(wake[1], &stop, 1) < 0 && errno == EINTR) {
      }
      thread.join();
    }
    if (socket >= 0) {
      ::close(socket);
      ::unlink(path.c_str());
    }
    for (int fd : wake)
      if (fd >= 0) ::close(fd);
  }
};

std::unique_ptr<HomeClaim> HomeClaim::claim(const std::string& cachesFolder, Deliver deliver, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(cachesFolder, ec);
  const std::string lockPath = (std::filesystem::path(cachesFolder) / kLockName).string();
  const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) {
    *error = "cannot open " + lockPath + ": " + std::strerror(errno);
    return nullptr;
  }
  int locked;
  while ((locked = ::flock(lock, LOCK_EX | LOCK_NB)) < 0 && errno == EINTR) {
  }
  if (locked < 0) {
    const int why = errno;
    ::close(lock);
    if (why != EWOULDBLOCK) *error = "cannot lock " + lockPath + ": " + std::strerror(why);
    return nullptr;
  }
  std::unique_ptr<HomeClaim> claim(new HomeClaim);
  claim->lockFd_ = lock;

  const std::string path = homeClaimSocketPath(cachesFolder);
  if (path.empty()) return claim;  // it runs alone all the same; later starts are told so
  auto listener = std::make_unique<Listener>();
  listener->path = path;
  listener->deliver = std::move(deliver);
  // Whoever held the claim before is gone (the lock is ours): a socket left behind by a
  // run that crashed goes.
  ::unlink(path.c_str());
  listener->socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = AddressOf(path);
  if (listener->socket < 0 ||
      ::bind(listener->socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
    *error = "cannot listen on " + path + ": " + std::strerror(errno);
    if (listener->socket >= 0) ::close(std::exchange(listener->socket, -1));
    return nullptr;
  }
  if (::chmod(path.c_str(), 0600) < 0 || ::listen(listener->socket, 8) < 0 || ::pipe2(listener->wake, O_CLOEXEC) < 0) {
    *error = "cannot listen on " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  Listener* serving = listener.get();
  listener->thread = std::thread([serving] { serving->serve(); });
  claim->listener_ = std::move(listener);
  return claim;
}

HomeClaim::~HomeClaim() {
  // The socket goes while the lock is still held, so no new claimant's socket is removed.
  listener_.reset();
  if (lockFd_ >= 0) ::close(lockFd_);
}

bool HomeClaim::listening() const { return listener_ != nullptr; }

HandOver handLinksToClaimant(const std::string& cachesFolder, const std::vector<std::string>& links,
                             std::string* error, bool* windowForward) {
  if (windowForward) *windowForward = false;
  if (links.size() > kMaxHandedLinks) {
    *error = "more than " + std::to_string(kMaxHandedLinks) + " links at once";
    return HandOver::Refused;
  }
  std::string message;
  for (const std::string& link : links) {
    if (!isHandableLink(link)) {
      *error = "\"" + link.substr(0, 80) + "\" is no link to hand over";
      return HandOver::Refused;
    }
    message += link;
    message += '\n';
  }
  const std::string path = homeClaimSocketPath(cachesFolder);
  if (path.empty()) {
    *error = "no socket name fits for " + cachesFolder;
    return HandOver::NobodyListening;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = std::string("cannot make a socket: ") + std::strerror(errno);
    return HandOver::NobodyListening;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  const sockaddr_un address = AddressOf(path);
  int connected;
  while ((connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address)) < 0 &&
         errno == EINTR) {
  }
  if (connected < 0) {
    *error = "nothing listens on " + path + ": " + std::strerror(errno);
    return HandOver::NobodyListening;
  }
  if (!PeerIsOwnUser(fd)) {
    *error = path + " belongs to another user";
    return HandOver::Refused;
  }
  SetPatience(fd);
  std::string answer;
  if (!WriteAll(fd, message) || ::shutdown(fd, SHUT_WR) < 0 || !ReadAll(fd, 64, &answer)) {
    *error = "the run listening on " + path + " did not answer";
    return HandOver::Refused;
  }
  if (answer != "ok\n" && answer != "ok window\n") {
    *error = "the run listening on " + path + " refused the links";
    return HandOver::Refused;
  }
  if (windowForward) *windowForward = answer == "ok window\n";
  return HandOver::Delivered;
}

}  // namespace ui
