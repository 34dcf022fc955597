// Plays a user who owns a folder inside a tree that root cleans: as soon as
// root opens a file in the folder, it swaps the folder for a symbolic link to
// another folder and back, again and again, until the stop file appears.
// Usage: folder_swapper <folder> <link target> <ready file> <stop file>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {
// A few microseconds: short enough to hit the steps between two system calls.
void Pause(int rounds) {
  volatile int spin = 0;
  for (int i = 0; i < rounds; ++i) spin = spin + 1;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const std::string folder = argv[1];
  const std::string target = argv[2];
  const std::string parked = folder + ".real";
  const int watch = ::inotify_init1(IN_CLOEXEC);
  if (watch < 0 || ::inotify_add_watch(watch, folder.c_str(), IN_OPEN) < 0) {
    std::perror("inotify");
    return 1;
  }
  if (std::FILE* ready = std::fopen(argv[3], "w")) std::fclose(ready);
  // The first open of a file inside: the cleaner is at work in the folder.
  pollfd event{watch, POLLIN, 0};
  if (::poll(&event, 1, 30000) != 1) return 1;
  while (::access(argv[4], F_OK) != 0) {
    if (::rename(folder.c_str(), parked.c_str()) != 0) break;
    const bool linked = ::symlink(target.c_str(), folder.c_str()) == 0;
    Pause(20000);
    if (linked) ::unlink(folder.c_str());
    if (::rename(parked.c_str(), folder.c_str()) != 0) break;
    Pause(5000);
  }
  return 0;
}
