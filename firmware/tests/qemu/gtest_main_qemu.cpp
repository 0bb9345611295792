// Runs the GoogleTest tests linked into a QEMU test program and reports through
// semihosting: QEMU's exit status is 0 exactly when every test passed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include "semihost.h"
void initialise_monitor_handles(void);  // the C library's semihosting stdio (librdimon)

// What a hosted start-up would supply and this bare-metal one does not: the handle for
// static destructors, init/fini hooks, and the file-system calls GoogleTest links but never
// makes here (no output files are requested).
void* __dso_handle = nullptr;
void _init(void) {}
void _fini(void) {}
int mkdir(const char*, mode_t) { return -1; }
char* getcwd(char*, size_t) { return nullptr; }
}

int main() {
  initialise_monitor_handles();
  int argc = 2;
  char arg0[] = "qemu", arg1[] = "--gtest_color=no";
  char* argv[] = {arg0, arg1, nullptr};
  testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  sh_exit(rc == 0);
}
