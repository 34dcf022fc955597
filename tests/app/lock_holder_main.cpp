// Takes the single-instance lock as the cleaner does, named after this
// program's own file name.
//   probe: exit 6 when another process holds the lock, 0 when it was free.
//   hold:  take it, print "held", keep it until standard input closes.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "app/process_guards.h"

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (IsAnotherInstanceRunning()) return 6;
  if (mode == "hold") {
    std::puts("held");
    std::fflush(stdout);
    char byte;
    for (;;) {
      const ssize_t got = ::read(0, &byte, 1);
      if (got == 0 || (got < 0 && errno != EINTR)) break;
    }
  }
  return 0;
}
