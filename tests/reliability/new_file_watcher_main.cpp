// Plays a user who shares a folder that root cleans: every file that appears
// in it is opened for reading the moment it appears, and read again at the
// end through the descriptor kept, whatever its permissions became later.
// Writes "<opened> <read>" to the result file: how many new files could be
// opened, and how many of those gave up any byte.
// Usage: new_file_watcher <folder> <ready file> <stop file> <result file>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const std::string folder = argv[1];
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch < 0 || ::inotify_add_watch(watch, folder.c_str(), IN_CREATE) < 0) {
    std::perror("inotify");
    return 1;
  }
  if (std::FILE* ready = std::fopen(argv[2], "w")) std::fclose(ready);
  std::vector<int> opened;
  alignas(inotify_event) char events[64 * 1024];
  while (::access(argv[3], F_OK) != 0) {
    pollfd event{watch, POLLIN, 0};
    if (::poll(&event, 1, 50) != 1) continue;
    const ssize_t length = ::read(watch, events, sizeof events);
    for (ssize_t at = 0; at < length;) {
      const auto* created = reinterpret_cast<const inotify_event*>(events + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + created->len);
      if (created->len == 0) continue;
      const int fd = ::open((folder + "/" + created->name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) opened.push_back(fd);
    }
  }
  int read = 0;
  for (const int fd : opened) {
    char byte = 0;
    if (::pread(fd, &byte, 1, 0) == 1) ++read;
  }
  std::FILE* result = std::fopen(argv[4], "w");
  if (result == nullptr) return 1;
  std::fprintf(result, "%zu %d\n", opened.size(), read);
  std::fclose(result);
  return 0;
}
