/*
 * Board emulator for the end-to-end tests: the firmware's own protocol core on Linux,
 * speaking over a socat pty pair whose host end the Wine prefix maps to a COM port.
 *
 *   pico_emulator --dir DIR --otp FILE [--revision N] [--build N] [--press-timeout-ms N]
 *                 [--restart-ms N] [--lock-restart] [--socat PATH]
 *
 * DIR/host is the pty the Windows side opens (register it as a COM port); the emulator
 * talks on DIR/dev. The OTP rows live in FILE (created blank), with the chip's rule that
 * bits are only ever set. A restart closes the pty pair and opens it again after
 * --restart-ms under the same names, as a board re-enumerating on USB would.
 *
 * Control lines on stdin:
 *   press                   the BOOTSEL button is pressed once
 *   unplug / plug           the board disappears / comes back
 *   fault CMD KIND [N]      how the board answers lines beginning with CMD (V, C, L, S or *):
 *                           extra N (N unrelated lines, then the normal answer), old (the
 *                           previous generation's identification), garbage (binary bytes),
 *                           overlong (a 200-character line), endless (a reply that never
 *                           ends), vanish (half a reply, then unplugged for --restart-ms),
 *                           silent (no answer)
 *   fault none              normal answers again
 *   otp-fail ROW | none     writes to a logical OTP row fail
 *   quit
 * Events on stdout, one per line: "up", "down", "rx <line>", "tx <line>", "press-used".
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "device_core.h"

struct emulator {
  const char *dir;
  const char *otp_path;
  const char *socat;
  char host_link[4096];
  char dev_link[4096];
  pid_t socat_pid;
  int fd;         /* our end of the pair */
  int keeper;     /* the host end, held open so that the pair outlives every host close */
  int up;
  int want_up;
  uint64_t down_until;
  int restart_pending;
  uint32_t restart_ms;
  int press;
  int otp_fail_row;
  char fault_cmd;
  char fault_kind[16];
  int fault_n;
  uint16_t otp[QCD_OTP_ROWS];
  struct qcd_platform platform;
  struct qcd_device device;
  char line[512];
  size_t line_len;
};

static uint64_t NowMs(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u;
}

static void Event(const char *format, ...) {
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
  putchar('\n');
  fflush(stdout);
}

static void WriteAll(struct emulator *e, const void *data, size_t size) {
  const uint8_t *p = data;
  if (!e->up) return;
  while (size > 0) {
    ssize_t n = write(e->fd, p, size);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      usleep(1000);
      continue;
    }
    if (n <= 0) return;
    p += n;
    size -= (size_t)n;
  }
}

static void SendRaw(struct emulator *e, const char *line) {
  WriteAll(e, line, strlen(line));
  WriteAll(e, "\r\n", 2);
  Event("tx %s", line);
}

/* ---- OTP file ---- */

static void LoadOtp(struct emulator *e) {
  FILE *f = fopen(e->otp_path, "rb");
  uint8_t bytes[2 * QCD_OTP_ROWS] = {0};
  if (f) {
    if (fread(bytes, 1, sizeof bytes, f) != sizeof bytes) memset(bytes, 0, sizeof bytes);
    fclose(f);
  }
  for (unsigned i = 0; i < QCD_OTP_ROWS; ++i) e->otp[i] = (uint16_t)(bytes[2 * i] | (bytes[2 * i + 1] << 8));
}

static int SaveOtp(struct emulator *e) {
  uint8_t bytes[2 * QCD_OTP_ROWS];
  char tmp[4200];
  FILE *f;
  for (unsigned i = 0; i < QCD_OTP_ROWS; ++i) {
    bytes[2 * i] = (uint8_t)e->otp[i];
    bytes[2 * i + 1] = (uint8_t)(e->otp[i] >> 8);
  }
  snprintf(tmp, sizeof tmp, "%s.tmp", e->otp_path);
  f = fopen(tmp, "wb");
  if (!f) return -1;
  if (fwrite(bytes, 1, sizeof bytes, f) != sizeof bytes) {
    fclose(f);
    return -1;
  }
  fclose(f);
  return rename(tmp, e->otp_path);
}

/* ---- the platform interface of the core ---- */

static void PlatformSend(void *ctx, const char *line) { SendRaw(ctx, line); }

static int PlatformButton(void *ctx) {
  struct emulator *e = ctx;
  int pressed = e->press;
  e->press = 0;
  return pressed;
}

static int PlatformOtpRead(void *ctx, unsigned row, uint16_t *value) {
  struct emulator *e = ctx;
  if (row >= QCD_OTP_ROWS) return -1;
  *value = e->otp[row];
  return 0;
}

static int PlatformOtpWrite(void *ctx, unsigned row, uint16_t value) {
  struct emulator *e = ctx;
  if (row >= QCD_OTP_ROWS || (int)row == e->otp_fail_row) return -1;
  e->otp[row] |= value;
  return SaveOtp(e) == 0 ? 0 : -1;
}

static void PlatformRestart(void *ctx) { ((struct emulator *)ctx)->restart_pending = 1; }

/* ---- the pty pair ---- */

static void Down(struct emulator *e) {
  if (e->fd >= 0) close(e->fd);
  if (e->keeper >= 0) close(e->keeper);
  e->fd = e->keeper = -1;
  if (e->socat_pid > 0) {
    kill(e->socat_pid, SIGTERM);
    waitpid(e->socat_pid, NULL, 0);
    e->socat_pid = 0;
  }
  unlink(e->host_link);
  unlink(e->dev_link);
  if (e->up) Event("down");
  e->up = 0;
  e->line_len = 0;
}

static int OpenRaw(const char *path, int flags) {
  struct termios t;
  int fd = open(path, O_RDWR | O_NOCTTY | flags);
  if (fd < 0) return -1;
  if (tcgetattr(fd, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
  }
  return fd;
}

static int Up(struct emulator *e) {
  char host[4200], dev[4200];
  struct stat st;
  pid_t pid;
  snprintf(host, sizeof host, "PTY,raw,echo=0,link=%s", e->host_link);
  snprintf(dev, sizeof dev, "PTY,raw,echo=0,link=%s", e->dev_link);
  pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
    }
    execlp(e->socat, e->socat, host, dev, (char *)NULL);
    _exit(127);
  }
  e->socat_pid = pid;
  for (int i = 0; i < 500; ++i) {
    if (stat(e->host_link, &st) == 0 && stat(e->dev_link, &st) == 0) break;
    usleep(10000);
  }
  e->fd = OpenRaw(e->dev_link, O_NONBLOCK);
  e->keeper = OpenRaw(e->host_link, O_NONBLOCK);
  if (e->fd < 0 || e->keeper < 0) {
    Down(e);
    return -1;
  }
  e->up = 1;
  LoadOtp(e);
  qcd_init(&e->device, &e->platform, (uint32_t)NowMs());
  Event("up");
  return 0;
}

/* ---- faults ---- */

/* Returns nonzero when the fault answered the line instead of the core. */
static int ApplyFault(struct emulator *e, const char *line) {
  static const char kGarbage[] = "\x01\xfe\x7f\x00\x80\xff TESSARY\x1b[0m\x02\x03";
  if (e->fault_cmd == 0 || (e->fault_cmd != '*' && line[0] != e->fault_cmd)) return 0;
  const char *kind = e->fault_kind;
  if (strcmp(kind, "extra") == 0) {
    for (int i = 0; i < e->fault_n; ++i) {
      char noise[64];
      snprintf(noise, sizeof noise, "boot message %d", i + 1);
      SendRaw(e, noise);
    }
    return 0;
  }
  if (strcmp(kind, "old") == 0) {
    SendRaw(e, "TESSARY-PICO 1 READY 3 1");
  } else if (strcmp(kind, "garbage") == 0) {
    for (int i = 0; i < 40; ++i) WriteAll(e, kGarbage, sizeof kGarbage - 1);
    WriteAll(e, "\n", 1);
    Event("tx <garbage>");
  } else if (strcmp(kind, "overlong") == 0) {
    char longLine[201];
    memset(longLine, 'x', 200);
    longLine[200] = 0;
    SendRaw(e, longLine);
  } else if (strcmp(kind, "endless") == 0) {
    WriteAll(e, line[0] == 'V' ? "TESSARY-PICO 2 REA" : "R 0123456789", line[0] == 'V' ? 18 : 12);
    Event("tx <unfinished>");
  } else if (strcmp(kind, "vanish") == 0) {
    WriteAll(e, line[0] == 'V' ? "TESSARY-PICO 2 REA" : "R 0123456789", line[0] == 'V' ? 18 : 12);
    usleep(100000);
    Down(e);
    e->down_until = NowMs() + e->restart_ms;
  }
  return 1;
}

static void HandleInput(struct emulator *e, const uint8_t *bytes, size_t count) {
  /* Lines are logged and checked for faults here; every byte still goes to the core
   * unless a fault answered its line. */
  for (size_t i = 0; i < count && e->up; ++i) {
    const uint8_t b = bytes[i];
    if (b != '\n') {
      if (e->line_len < sizeof e->line - 1) e->line[e->line_len++] = (char)b;
      continue;
    }
    e->line[e->line_len] = 0;
    if (e->line_len > 0 && e->line[e->line_len - 1] == '\r') e->line[--e->line_len] = 0;
    Event("rx %s", e->line);
    const int answered = e->line_len > 0 && ApplyFault(e, e->line);
    if (!answered && e->up) {
      qcd_receive(&e->device, (const uint8_t *)e->line, e->line_len, (uint32_t)NowMs());
      qcd_receive(&e->device, (const uint8_t *)"\n", 1, (uint32_t)NowMs());
    }
    e->line_len = 0;
  }
}

static void HandleControl(struct emulator *e, char *command) {
  char word[32] = "", arg1[32] = "", arg2[32] = "";
  int n = 0;
  command[strcspn(command, "\r\n")] = 0;
  if (sscanf(command, "%31s %31s %31s %d", word, arg1, arg2, &n) < 1) return;
  if (strcmp(word, "press") == 0) {
    e->press = 1;
  } else if (strcmp(word, "unplug") == 0) {
    e->want_up = 0;
    Down(e);
  } else if (strcmp(word, "plug") == 0) {
    e->want_up = 1;
    e->down_until = 0;
  } else if (strcmp(word, "fault") == 0) {
    if (strcmp(arg1, "none") == 0) {
      e->fault_cmd = 0;
    } else {
      e->fault_cmd = arg1[0];
      snprintf(e->fault_kind, sizeof e->fault_kind, "%s", arg2);
      e->fault_n = n;
    }
  } else if (strcmp(word, "otp-fail") == 0) {
    e->otp_fail_row = strcmp(arg1, "none") == 0 ? -1 : atoi(arg1);
  } else if (strcmp(word, "quit") == 0) {
    Down(e);
    exit(0);
  }
  Event("ok %s", word);
}

static void Usage(void) {
  fprintf(stderr, "usage: pico_emulator --dir DIR --otp FILE [--revision N] [--build N] "
                  "[--press-timeout-ms N] [--restart-ms N] [--lock-restart] [--socat PATH]\n");
  exit(2);
}

int main(int argc, char **argv) {
  static struct emulator e;
  char control[256];
  size_t control_len = 0;
  e.fd = e.keeper = -1;
  e.socat = "socat";
  e.otp_fail_row = -1;
  e.restart_ms = 500;
  e.want_up = 1;
  e.platform.ctx = &e;
  e.platform.send_line = PlatformSend;
  e.platform.button_pressed = PlatformButton;
  e.platform.otp_read = PlatformOtpRead;
  e.platform.otp_write = PlatformOtpWrite;
  e.platform.restart = PlatformRestart;
  e.platform.revision = 3;
  e.platform.build = 1;
  for (int i = 1; i < argc; ++i) {
    const char *a = argv[i];
    const char *v = i + 1 < argc ? argv[i + 1] : NULL;
    if (strcmp(a, "--lock-restart") == 0) { e.platform.lock_needs_restart = 1; continue; }
    if (!v) Usage();
    if (strcmp(a, "--dir") == 0) e.dir = v;
    else if (strcmp(a, "--otp") == 0) e.otp_path = v;
    else if (strcmp(a, "--revision") == 0) e.platform.revision = (unsigned)atoi(v);
    else if (strcmp(a, "--build") == 0) e.platform.build = (unsigned)atoi(v);
    else if (strcmp(a, "--press-timeout-ms") == 0) e.platform.press_timeout_ms = (uint32_t)atol(v);
    else if (strcmp(a, "--restart-ms") == 0) e.restart_ms = (uint32_t)atol(v);
    else if (strcmp(a, "--socat") == 0) e.socat = v;
    else Usage();
    ++i;
  }
  if (!e.dir || !e.otp_path) Usage();
  snprintf(e.host_link, sizeof e.host_link, "%s/host", e.dir);
  snprintf(e.dev_link, sizeof e.dev_link, "%s/dev", e.dir);
  signal(SIGPIPE, SIG_IGN);
  LoadOtp(&e);
  if (SaveOtp(&e) != 0) {
    fprintf(stderr, "pico_emulator: cannot write %s\n", e.otp_path);
    return 1;
  }

  for (;;) {
    struct pollfd fds[2];
    int nfds = 1;
    if (!e.up && e.want_up && NowMs() >= e.down_until) {
      if (Up(&e) != 0) {
        fprintf(stderr, "pico_emulator: cannot start socat\n");
        return 1;
      }
    }
    fds[0].fd = 0;
    fds[0].events = POLLIN;
    if (e.up) {
      fds[1].fd = e.fd;
      fds[1].events = POLLIN;
      nfds = 2;
    }
    if (poll(fds, (nfds_t)nfds, 5) < 0 && errno != EINTR) return 1;
    if (fds[0].revents & (POLLIN | POLLHUP)) {
      char c;
      ssize_t n = read(0, &c, 1);
      if (n <= 0) {
        Down(&e);
        return 0;  /* the test has gone */
      }
      if (c == '\n' || control_len == sizeof control - 1) {
        control[control_len] = 0;
        HandleControl(&e, control);
        control_len = 0;
      } else {
        control[control_len++] = c;
      }
    }
    if (e.up && nfds == 2 && (fds[1].revents & POLLIN)) {
      uint8_t buffer[256];
      ssize_t n = read(e.fd, buffer, sizeof buffer);
      if (n > 0) HandleInput(&e, buffer, (size_t)n);
    }
    if (e.up) {
      const int pressed = e.press;
      qcd_tick(&e.device, (uint32_t)NowMs());
      if (pressed && !e.press) Event("press-used");
    }
    if (e.restart_pending) {
      e.restart_pending = 0;
      if (e.up) tcdrain(e.fd);
      usleep(300000);  /* let the host read the last line before the port goes */
      Down(&e);
      e.down_until = NowMs() + e.restart_ms;
    }
  }
}
