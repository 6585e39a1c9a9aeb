// One run per home: the claim, the hand-over of links to the run that holds it, what
// is refused, and the launcher's second start.
#include "platform/launcher/HomeClaim.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/launcher/ApplicationMain.h"
#include "platform/launcher/DeviceOptions.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::TempDir;

// What the listener delivered, in order, from its thread.
struct Received {
  // Held wherever the callback or the test touches the fields from different threads at once; a
  // test that changes window takes it as well.
  std::mutex mutex;
  std::vector<std::string> links;
  // Counts calls, not links, so a start that brings no links still shows up here.
  int messages = 0;
  bool window = false;  // what the listener's run answers: whether it has a window

  // The callback keeps a pointer to this object, so a Received must outlive the claim it is given
  // to. The tests declare it before the claim, which makes it the later one to be destroyed.
  ui::HomeClaim::Deliver deliver() {
    return [this](std::vector<std::string> got) {
      std::lock_guard lock(mutex);
      ++messages;
      links.insert(links.end(), got.begin(), got.end());
      return window;
    };
  }
  // Returns a copy made under the lock, so the caller can compare it while the listener goes on.
  std::vector<std::string> all() {
    std::lock_guard lock(mutex);
    return links;
  }
};

// Gives a connected descriptor that the caller must close, or -1 when nobody accepts at the path.
int Connect(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // string::copy writes no terminator; the zeroed address and the one byte held back supply it.
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Sends the bytes as they are, as a program other than the launcher might, and returns
// the answer.
std::string SendRaw(const std::string& path, const std::string& bytes) {
  const int fd = Connect(path);
  if (fd < 0) return "no connection";
  size_t sent = 0;
  while (sent < bytes.size()) {
    // A listener may refuse and close while bytes are still being sent. MSG_NOSIGNAL turns that
    // into an error return instead of a SIGPIPE that would end the test program.
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    // A failed send only stops the sending: the answer may already be waiting and is still read
    // below.
    if (n <= 0) break;
    sent += size_t(n);
  }
  ::shutdown(fd, SHUT_WR);
  std::string answer;
  char buffer[64];
  // The shutdown above closed just the sending half, which marks the end of the message and leaves
  // this half open. The loop runs until the listener closes its end or an error comes.
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, size_t(n));
  ::close(fd);
  return answer;
}

TEST(HomeClaimTest, ASecondStartHandsItsLinksToTheFirstAndTheClaimEndsWithItsRun) {
  TempDir dir;
  // Nothing creates this directory beforehand, so the claim has to succeed on a home that does not
  // have it yet.
  const std::string caches = dir.file("home/Library/Caches");
  Received received;
  std::string error;
  auto first = ui::HomeClaim::claim(caches, received.deliver(), &error);
  ASSERT_TRUE(first) << error;
  ASSERT_TRUE(first->listening());
  const std::string socket = ui::homeClaimSocketPath(caches);
  EXPECT_EQ(socket, caches + "/orvanta.socket");
  struct stat info {};
  ASSERT_EQ(::stat(socket.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  // The mask drops the file type bits; what remains must be read and write for the owner and
  // nothing for others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // The second start finds the home held.
  EXPECT_EQ(ui::HomeClaim::claim(caches, received.deliver(), &error), nullptr);
  // A home already held is not an error: the claim comes back null with the text left empty.
  EXPECT_EQ(error, "");
  const std::vector<std::string> links = {"quenmap://l/43.73/7.42/14/", "file:///tmp/a%20walk.gpx"};
  EXPECT_EQ(ui::handLinksToClaimant(caches, links, &error), ui::HandOver::Delivered) << error;
  // Delivered before the answer: nothing to wait for.
  EXPECT_EQ(received.all(), links);
  // A start without links is heard too, and delivers no link; the run answers whether
  // its window comes forward.
  bool windowForward = true;
  // windowForward starts out true, so finding it false afterwards proves that the call wrote the
  // run's answer into it.
  EXPECT_EQ(ui::handLinksToClaimant(caches, {}, &error, &windowForward), ui::HandOver::Delivered) << error;
  EXPECT_EQ(received.messages, 2);
  EXPECT_EQ(received.all(), links);
  EXPECT_FALSE(windowForward);
  {
    // The lock must be released before the next hand-over. The callback takes the same mutex, and
    // the sender waits for its answer, so holding it across the call would block both.
    std::lock_guard lock(received.mutex);
    received.window = true;
  }
  EXPECT_EQ(ui::handLinksToClaimant(caches, {}, &error, &windowForward), ui::HandOver::Delivered) << error;
  EXPECT_TRUE(windowForward);
  {
    std::lock_guard lock(received.mutex);
    received.window = false;
  }

  // Destroying the claim stops the listening and removes the socket's file, after which the same
  // home can be claimed again, even from the same process.
  first.reset();
  EXPECT_FALSE(std::filesystem::exists(socket));
  EXPECT_EQ(ui::handLinksToClaimant(caches, links, &error), ui::HandOver::NobodyListening);
  auto next = ui::HomeClaim::claim(caches, received.deliver(), &error);
  EXPECT_TRUE(next) << error;
}

TEST(HomeClaimTest, ASocketLeftByACrashedRunBlocksNoStart) {
  TempDir dir;
  const std::string caches = dir.file("Caches");
  std::filesystem::create_directories(caches);
  const std::string socket = ui::homeClaimSocketPath(caches);
  // What a run killed while it listened leaves: the socket's file, nobody behind it.
  {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socket.copy(address.sun_path, sizeof address.sun_path - 1);
    // bind creates the file and closing the descriptor does not remove it, so the path outlives
    // the listener.
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    ::close(fd);
  }
  ASSERT_TRUE(std::filesystem::exists(socket));
  std::string error;
  // A dead socket file gives the same result as no file at all, so a starting run can go on to
  // claim the home.
  EXPECT_EQ(ui::handLinksToClaimant(caches, {"quenmap://l/1/2/3/"}, &error), ui::HandOver::NobodyListening);

  Received received;
  // The claim has to replace the dead file, as binding to a path that exists fails; the delivery
  // below shows that the new socket is the one answering.
  auto claim = ui::HomeClaim::claim(caches, received.deliver(), &error);
  ASSERT_TRUE(claim) << error;
  EXPECT_EQ(ui::handLinksToClaimant(caches, {"quenmap://l/1/2/3/"}, &error), ui::HandOver::Delivered) << error;
  EXPECT_EQ(received.all(), std::vector<std::string>{"quenmap://l/1/2/3/"});
}

TEST(HomeClaimTest, AMessageThatIsNotLinksIsRefusedWhole) {
  TempDir dir;
  const std::string caches = dir.file("Caches");
  Received received;
  std::string error;
  auto claim = ui::HomeClaim::claim(caches, received.deliver(), &error);
  ASSERT_TRUE(claim) << error;
  const std::string socket = ui::homeClaimSocketPath(caches);

  std::string tooMany;
  // Counting up to and including the limit makes one line too many, with each line valid by
  // itself.
  for (size_t i = 0; i <= ui::kMaxHandedLinks; ++i) tooMany += "quenmap://l/1/2/3/\n";
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Several cases open with a good link, so a listener that delivered line by line would be
  // caught. The long link exceeds its limit by the 12 bytes of its prefix, and the flood is one
  // byte more than the largest allowed number of full-length lines with their line ends.
  const Case cases[] = {
      {"a line without its end", "quenmap://l/1/2/3/"},
      {"an empty line", "quenmap://l/1/2/3/\n\n"},
      {"a control character", std::string("quenmap://l/1/2/3/\nfile:///tmp/a\x01.gpx\n")},
      {"a carriage return", "quenmap://l/1/2/3/\r\n"},
      {"an option", "--commands=/tmp/evil\n"},
      {"a link too long", "quenmap://l/" + std::string(ui::kMaxHandedLinkBytes, '1') + "\n"},
      {"too many links", tooMany},
      {"a flood", std::string(ui::kMaxHandedLinks * (ui::kMaxHandedLinkBytes + 1) + 1, 'a')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SendRaw(socket, c.bytes), "refused\n");
  }
  // Checked besides the links, because a delivery with an empty list would leave those unchanged.
  EXPECT_EQ(received.messages, 0);
  EXPECT_TRUE(received.all().empty());
  // The same refusals on the sending side, before anything is sent.
  for (const std::vector<std::string>& links : std::vector<std::vector<std::string>>{
           {"quenmap://l/1/2/3/", "file:///tmp/a\nquenmap://x"}, {""}, {"-x"}, {std::string(5000, 'a')}}) {
    // A line break inside a link would turn it into two lines on the wire, so the sender has to
    // refuse it as well.
    EXPECT_EQ(ui::handLinksToClaimant(caches, links, &error), ui::HandOver::Refused);
  }
  EXPECT_EQ(received.messages, 0);
  // And the listener still serves after all of it.
  EXPECT_EQ(SendRaw(socket, "quenmap://l/1/2/3/\n"), "ok\n");
  EXPECT_EQ(received.all(), std::vector<std::string>{"quenmap://l/1/2/3/"});
}

TEST(HomeClaimTest, TheLauncherHandsTheLinksToTheRunOnItsHomeAndExits0) {
  TempDir dir;
  const std::string home = dir.file("home");
  Received received;
  std::string error;
  // The claim sits in Library/Caches below the home passed to --home; the hand-over depends on the
  // launcher looking in that same place.
  auto running = ui::HomeClaim::claim(home + "/Library/Caches", received.deliver(), &error);
  ASSERT_TRUE(running) << error;

  const std::vector<std::string> links = {"quenmap://l/43.73/7.42/14/"};
  // The links reach the launcher through this setting; the arguments below hold none.
  ui::setOneRunPerHome(links);
  std::vector<std::string> args = {"/some/where/orvanta", "--home", home, "--run-for", "0"};
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must therefore stay unchanged until
  // ApplicationMain returns. The null at the end follows the convention for main's argv.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  ui::registerDelegateClass<ui::ApplicationDelegate>("HomeClaimTestDelegate");
  testing::internal::CaptureStdout();
  const int status = ui::ApplicationMain(int(args.size()), argv.data(), nullptr, "HomeClaimTestDelegate");
  // Capturing ends before the checks, so their own failure messages are not swallowed.
  const std::string out = testing::internal::GetCapturedStdout();
  // Both settings belong to the whole process and would otherwise carry over into tests run after
  // this one.
  ui::setOneRunPerHome(std::nullopt);
  ui::DeviceOptions::setCurrent({});
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "orvanta: handed 1 link to the application already running on " + home + "\n");
  EXPECT_EQ(received.all(), links);
}

}  // namespace
