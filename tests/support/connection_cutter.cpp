// connection_cutter: sits between a program and its display server and
// cuts the connection at a chosen point, so that every point of failure
// can be tried, not only the moments a random kill happens to hit.
//
//   connection_cutter --protocol wayland|x11 --listen SOCKET --server SOCKET
//                     [--after-messages K | --after-frames N] [--status FILE]
//
// It listens on the Unix socket SOCKET (made anew), takes one client,
// connects it to the server's socket and passes everything between them as
// it comes, file descriptors too (SCM_RIGHTS). It counts the messages the
// client sends, by their framing (Wayland: a header with the message's
// size; X11: the connection set-up, then each request by its length,
// BIG-REQUESTS' too), and among them the frames the protocol shows a
// picture with (Wayland: wl_surface.commit; X11: PutImage and MIT-SHM's
// ShmPutImage, its opcode learnt from the server's answer to the client's
// QueryExtension). With --after-messages K it closes both sides right
// after passing the client's K-th message; with --after-frames N right
// after passing its N-th frame. --status FILE keeps "messages M frames F"
// there, and a line "frame F message M" for each frame, for a test that
// counts first. It knows the display protocols' framing, and nothing of
// the programs. It ends once either side has closed, or at the cut.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kMaxFds = 28;  // as many as one message may carry
// What of a message is kept to look at: its header and first arguments.
constexpr std::size_t kKept = 64;

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "connection_cutter: %s\n", why.c_str());
  std::exit(2);
}

int Listen(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) Fail("socket path too long: " + path);
  std::strcpy(address.sun_path, path.c_str());
  unlink(path.c_str());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 1) != 0) {
    Fail("cannot listen on " + path + ": " + std::strerror(errno));
  }
  return fd;
}

int Connect(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) Fail("socket path too long: " + path);
  std::strcpy(address.sun_path, path.c_str());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
  return fd;
}

// Bytes as they came in one read, with the descriptors that came along.
struct Chunk {
  std::vector<uint8_t> bytes;
  std::vector<int> fds;
};

// One read; false when the side has closed (or failed).
bool Receive(int fd, Chunk& chunk) {
  chunk.bytes.resize(64 * 1024);
  chunk.fds.clear();
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFds)];
  iovec data{chunk.bytes.data(), chunk.bytes.size()};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got;
  do {
    got = recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return false;
  chunk.bytes.resize(static_cast<std::size_t>(got));
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int received;
      std::memcpy(&received, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
      chunk.fds.push_back(received);
    }
  }
  return true;
}

// Passes `size` bytes of `chunk` on, its descriptors with the first of them;
// false when the other side has gone.
bool Send(int fd, const Chunk& chunk, std::size_t size) {
  std::size_t sent = 0;
  bool fdsSent = chunk.fds.empty();
  while (sent < size || !fdsSent) {
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFds)];
    iovec data{const_cast<uint8_t*>(chunk.bytes.data()) + sent, size - sent};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    if (!fdsSent) {
      message.msg_control = control;
      message.msg_controllen = CMSG_SPACE(sizeof(int) * chunk.fds.size());
      cmsghdr* header = CMSG_FIRSTHDR(&message);
      header->cmsg_level = SOL_SOCKET;
      header->cmsg_type = SCM_RIGHTS;
      header->cmsg_len = CMSG_LEN(sizeof(int) * chunk.fds.size());
      std::memcpy(CMSG_DATA(header), chunk.fds.data(), sizeof(int) * chunk.fds.size());
    }
    const ssize_t wrote = sendmsg(fd, &message, MSG_NOSIGNAL);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    sent += static_cast<std::size_t>(wrote);
    fdsSent = true;
  }
  return true;
}

uint32_t Number(const std::vector<uint8_t>& bytes, std::size_t at, int size, bool mostSignificantFirst) {
  uint32_t value = 0;
  for (int i = 0; i < size && at + static_cast<std::size_t>(i) < bytes.size(); ++i) {
    const int shift = mostSignificantFirst ? 8 * (size - 1 - i) : 8 * i;
    value |= uint32_t{bytes[at + static_cast<std::size_t>(i)]} << shift;
  }
  return value;
}

std::size_t Padded(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// A byte stream cut into messages by a framing: each message's length from
// its first bytes, of which up to kKept are kept for a look.
class Framing {
 public:
  // The whole message's length once `first` says it, else 0.
  using Length = std::size_t (*)(const std::vector<uint8_t>& first, Framing& framing);
  explicit Framing(Length length) : length_(length) {}

  // Feeds bytes; for each message that ends in them calls `ended` with its
  // first bytes and the offset just past its end. `ended` returns false to
  // stop.
  template <class Ended>
  void Feed(const uint8_t* bytes, std::size_t size, Ended ended) {
    for (std::size_t at = 0; at < size;) {
      if (total_ == 0) {
        first_.push_back(bytes[at++]);
        total_ = length_(first_, *this);
        if (total_ == 0) continue;
        left_ = total_ - std::min(total_, first_.size());
      } else {
        const std::size_t take = std::min(left_, size - at);
        for (std::size_t i = 0; i < take && first_.size() < kKept; ++i) first_.push_back(bytes[at + i]);
        at += take;
        left_ -= take;
      }
      if (left_ == 0) {
        const bool go = ended(first_, at);
        first_.clear();
        total_ = 0;
        if (!go) return;
      }
    }
  }

  bool mostSignificantFirst = false;
  bool setUp = false;

 private:
  Length length_;
  std::vector<uint8_t> first_;
  std::size_t total_ = 0;  // the current message's length, once known
  std::size_t left_ = 0;   // its bytes still to come
};

// Wayland: object id, then opcode and size in the host's order.
std::size_t WaylandLength(const std::vector<uint8_t>& first, Framing&) {
  return first.size() < 8 ? 0 : Number(first, 4, 4, false) >> 16;
}

// X11's client: the connection set-up (byte order, version, the lengths of
// the authorization's name and data), then requests.
std::size_t X11RequestLength(const std::vector<uint8_t>& first, Framing& framing) {
  if (!framing.setUp) {
    if (first.size() < 12) return 0;
    framing.mostSignificantFirst = first[0] == 'B';
    framing.setUp = true;
    return 12 + Padded(Number(first, 6, 2, framing.mostSignificantFirst)) +
           Padded(Number(first, 8, 2, framing.mostSignificantFirst));
  }
  if (first.size() < 4) return 0;
  const uint32_t length = Number(first, 2, 2, framing.mostSignificantFirst);
  if (length != 0) return std::size_t{length} * 4;
  // BIG-REQUESTS: the length follows, in four-byte units.
  return first.size() < 8 ? 0 : std::size_t{Number(first, 4, 4, framing.mostSignificantFirst)} * 4;
}

// X11's server: the set-up's answer, then replies, errors and events.
std::size_t X11AnswerLength(const std::vector<uint8_t>& first, Framing& framing) {
  if (!framing.setUp) {
    if (first.size() < 8) return 0;
    framing.setUp = true;
    return 8 + std::size_t{Number(first, 6, 2, framing.mostSignificantFirst)} * 4;
  }
  if (first.size() < 8) return 0;
  const bool reply = first[0] == 1, generic = (first[0] & 0x7F) == 35;
  return 32 + (reply || generic ? std::size_t{Number(first, 4, 4, framing.mostSignificantFirst)} * 4 : 0);
}

// Which of the client's messages show a picture.
class Frames {
 public:
  explicit Frames(bool x11) : x11_(x11) {}

  bool IsFrame(const std::vector<uint8_t>& message, bool mostSignificantFirst) {
    return x11_ ? X11Request(message, mostSignificantFirst) : WaylandRequest(message);
  }
  // An answer of the X server's, to learn MIT-SHM's opcode.
  void X11Answer(const std::vector<uint8_t>& answer, bool mostSignificantFirst) {
    if (answer.size() < 10 || answer[0] != 1 || shmQuery_ < 0) return;
    if (Number(answer, 2, 2, mostSignificantFirst) != static_cast<uint32_t>(shmQuery_ & 0xFFFF)) return;
    if (answer[8] != 0) shmOpcode_ = answer[9];
    shmQuery_ = -1;
  }

 private:
  bool X11Request(const std::vector<uint8_t>& request, bool mostSignificantFirst) {
    if (!setUpSeen_) {
      setUpSeen_ = true;
      return false;
    }
    ++sequence_;
    constexpr uint8_t kQueryExtension = 98, kPutImage = 72, kShmPutImage = 3;
    if (request[0] == kQueryExtension && request.size() >= 8) {
      const std::size_t length = Number(request, 4, 2, mostSignificantFirst);
      if (request.size() >= 8 + length && std::string(request.begin() + 8, request.begin() + 8 + static_cast<long>(length)) == "MIT-SHM") {
        shmQuery_ = sequence_;
      }
    }
    return request[0] == kPutImage || (shmOpcode_ >= 0 && request[0] == shmOpcode_ && request[1] == kShmPutImage);
  }

  bool WaylandRequest(const std::vector<uint8_t>& message) {
    if (message.size() < 8) return false;
    const uint32_t object = Number(message, 0, 4, false), opcode = Number(message, 4, 4, false) & 0xFFFF;
    const auto argument = [&](std::size_t index) { return Number(message, 8 + 4 * index, 4, false); };
    const auto in = [](const std::vector<uint32_t>& ids, uint32_t id) {
      return std::find(ids.begin(), ids.end(), id) != ids.end();
    };
    constexpr uint32_t kDisplay = 1, kGetRegistry = 1, kBind = 0, kCreateSurface = 0, kDestroy = 0, kCommit = 6;
    if (object == kDisplay && opcode == kGetRegistry) {
      registries_.push_back(argument(0));
    } else if (in(registries_, object) && opcode == kBind && message.size() >= 16) {
      // name, then the interface's name as a string (its length first).
      const std::size_t length = argument(1);
      const std::size_t at = 16;
      if (length > 0 && message.size() >= at + length) {
        const std::string interface(message.begin() + at, message.begin() + static_cast<long>(at + length - 1));
        const std::size_t next = at + Padded(length);
        if (interface == "wl_compositor" && message.size() >= next + 8) {
          compositors_.push_back(Number(message, next + 4, 4, false));
        }
      }
    } else if (in(compositors_, object) && opcode == kCreateSurface) {
      surfaces_.push_back(argument(0));
    } else if (in(surfaces_, object)) {
      if (opcode == kDestroy) surfaces_.erase(std::find(surfaces_.begin(), surfaces_.end(), object));
      return opcode == kCommit;
    }
    return false;
  }

  bool x11_;
  bool setUpSeen_ = false;
  int sequence_ = 0;
  int shmQuery_ = -1;   // the sequence number of QueryExtension("MIT-SHM")
  int shmOpcode_ = -1;  // MIT-SHM's major opcode, once answered
  std::vector<uint32_t> registries_, compositors_, surfaces_;
};

// The counts so far, and the message each frame ended with.
void WriteStatus(const std::string& path, long messages, const std::vector<long>& frameMessages) {
  if (path.empty()) return;
  const std::string temporary = path + ".new";
  std::FILE* file = std::fopen(temporary.c_str(), "w");
  if (file == nullptr) return;
  std::fprintf(file, "messages %ld frames %zu\n", messages, frameMessages.size());
  for (std::size_t i = 0; i < frameMessages.size(); ++i) std::fprintf(file, "frame %zu message %ld\n", i + 1, frameMessages[i]);
  std::fclose(file);
  std::rename(temporary.c_str(), path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::string protocol, listenPath, serverPath, statusPath;
  long afterMessages = -1, afterFrames = -1;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i], value = argv[i + 1];
    if (option == "--protocol") {
      protocol = value;
    } else if (option == "--listen") {
      listenPath = value;
    } else if (option == "--server") {
      serverPath = value;
    } else if (option == "--status") {
      statusPath = value;
    } else if (option == "--after-messages") {
      afterMessages = std::atol(value.c_str());
    } else if (option == "--after-frames") {
      afterFrames = std::atol(value.c_str());
    } else {
      Fail("unknown option " + option);
    }
  }
  if ((protocol != "wayland" && protocol != "x11") || listenPath.empty() || serverPath.empty() || argc % 2 == 0) {
    std::fprintf(stderr,
                 "usage: connection_cutter --protocol wayland|x11 --listen SOCKET --server SOCKET\n"
                 "                         [--after-messages K | --after-frames N] [--status FILE]\n");
    return 2;
  }
  const bool x11 = protocol == "x11";
  const int listening = Listen(listenPath);
  WriteStatus(statusPath, 0, {});
  const int client = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) Fail(std::string("accept: ") + std::strerror(errno));
  close(listening);
  unlink(listenPath.c_str());
  const int server = Connect(serverPath);
  if (server < 0) {
    close(client);
    Fail("cannot reach the server at " + serverPath + ": " + std::strerror(errno));
  }

  Framing requests(x11 ? X11RequestLength : WaylandLength), answers(X11AnswerLength);
  Frames frames(x11);
  long messages = 0;
  std::vector<long> frameMessages;
  Chunk chunk;
  bool cut = false;
  while (!cut) {
    pollfd sides[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    if (poll(sides, 2, -1) < 0) {
      if (errno == EINTR) continue;
      Fail(std::string("poll: ") + std::strerror(errno));
    }
    if (sides[1].revents != 0) {
      if (!Receive(server, chunk)) break;
      if (x11) {
        answers.mostSignificantFirst = requests.mostSignificantFirst;
        answers.Feed(chunk.bytes.data(), chunk.bytes.size(), [&](const std::vector<uint8_t>& answer, std::size_t) {
          frames.X11Answer(answer, requests.mostSignificantFirst);
          return true;
        });
      }
      const bool passed = Send(client, chunk, chunk.bytes.size());
      for (int fd : chunk.fds) close(fd);
      if (!passed) break;
    }
    if (sides[0].revents == 0) continue;
    if (!Receive(client, chunk)) break;
    std::size_t pass = chunk.bytes.size();
    requests.Feed(chunk.bytes.data(), chunk.bytes.size(), [&](const std::vector<uint8_t>& message, std::size_t end) {
      ++messages;
      if (frames.IsFrame(message, requests.mostSignificantFirst)) frameMessages.push_back(messages);
      cut = messages == afterMessages || static_cast<long>(frameMessages.size()) == afterFrames;
      if (cut) pass = end;
      return !cut;
    });
    const bool passed = Send(server, chunk, pass);
    for (int fd : chunk.fds) close(fd);
    WriteStatus(statusPath, messages, frameMessages);
    if (cut) std::printf("cut after message %ld, frame %zu\n", messages, frameMessages.size());
    if (!passed) break;
  }
  // Both sides at once, as a server that goes away closes them.
  close(client);
  close(server);
  return 0;
}
