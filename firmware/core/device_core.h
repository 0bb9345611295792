/*
 * The hardware key's protocol core: everything the board does between the USB serial line
 * and its one-time-programmable memory, as plain freestanding C. It makes no OS or hardware
 * calls; whatever it needs from the board comes through struct qcd_platform below. The same
 * files run in the bare-metal firmware and in the Linux board emulator of the tests.
 *
 * The core is event driven and never blocks. The board's main loop
 *   - calls qcd_init() once after every reset (it reads the OTP and settles the state),
 *   - hands every byte received on the serial line to qcd_receive(),
 *   - calls qcd_tick() often (every few milliseconds) so that a pending command can see the
 *     button and time out.
 * All three take the current time in milliseconds from any free-running 32-bit clock
 * (wrap-around is handled).
 *
 * Line protocol (ASCII; every line ends with LF, a CR is ignored; at most 80 characters):
 *   "V"                 -> "TESSARY-PICO 2 <STATE> <revision> <build>"
 *                           STATE is EMPTY, PARTIAL, LOCKED or READY.
 *   "C " + 64 hex       -> after a button press: "R " + 64 hex = HMAC-SHA256(secret, challenge)
 *                           "E EMPTY" at once when the board holds no secret.
 *   "L"                 -> after a press: lock for good; "OK", or "RESTART" and a restart when
 *                           the platform says locking takes effect only after a reset.
 *                           An already locked board answers "OK" at once.
 *   "S " + 64 hex       -> after a press: store the secret; "RESTART" and a restart.
 *                           "E EXISTS" at once when a secret is stored; "E STATE" when the
 *                           board is not locked yet.
 *   no press within press_timeout_ms           -> "E TIMEOUT"
 *   an OTP write that fails or does not verify -> "E OTP <step>" (steps listed below)
 *   anything else (unknown command, bad hex, uppercase hex, overlong line) -> "E FORMAT"
 * Hex digits are lowercase both ways. "V" is answered at once even while a command waits
 * for its press; any other command arriving then replaces the waiting one (whoever sent
 * the first has gone). Presses that arrive while nothing waits are discarded.
 *
 * OTP model: QCD_OTP_ROWS logical rows of 16 bits. A write can only set bits (0 -> 1):
 * the platform stores old | value. The core never asks for a bit to be cleared, reads every
 * row back after writing it and treats any difference as a failure. The platform maps the
 * logical rows onto the chip's real rows (and may do more when the lock rows are written,
 * such as turning off debug access and locking the pages that hold the secret).
 *   rows 0-1   lock rows: each QCD_LOCK_PATTERN when locked; written in order 0, 1
 *   rows 2-17  the 32-byte secret, two bytes per row, first byte in the low 8 bits
 *   row 18     check: the first two bytes of SHA-256(secret), low byte first, bit 0 forced 1
 *   row 19     QCD_SECRET_PATTERN once the secret is complete (written last)
 * States: EMPTY = every row blank; LOCKED = both lock rows complete and no valid secret;
 * READY = locked and rows 18-19 mark a secret; PARTIAL = anything else that is not locked
 * (an interrupted lock, say). A board whose secret rows are marked but do not match their
 * check reports READY and answers challenges with "E OTP 7" rather than with a wrong key.
 *
 * Steps of "E OTP <step>":
 *   1 a lock row could not be written      2 a lock row did not read back as written
 *   3 the secret rows hold bits the secret does not have (an earlier interrupted store)
 *   4 a secret or check row could not be written   5 it did not read back as written
 *   6 the completion row failed               7 the stored secret fails its check
 *   8 an OTP row could not be read
 *
 * Secrets are copied into the core's own buffers only for the moment they are used and
 * wiped afterwards.
 */
#ifndef QC_FIRMWARE_DEVICE_CORE_H
#define QC_FIRMWARE_DEVICE_CORE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QCD_MAX_LINE 80          /* characters of one line, LF not counted */
#define QCD_OTP_ROWS 20
#define QCD_ROW_LOCK0 0
#define QCD_ROW_LOCK1 1
#define QCD_ROW_SECRET 2         /* 16 rows */
#define QCD_ROW_CHECK 18
#define QCD_ROW_COMPLETE 19
#define QCD_LOCK_PATTERN 0x4C4Bu
#define QCD_SECRET_PATTERN 0x5EC5u
#define QCD_SECRET_SIZE 32
#define QCD_DEFAULT_PRESS_TIMEOUT_MS 30000u

/* What the core needs from the board. Every function gets ctx as its first argument. */
struct qcd_platform {
  void *ctx;
  /* Sends one line: the NUL-terminated characters (no LF inside), followed by LF. Must
   * not call back into the core. The line is complete when this returns (the core may
   * restart right after it). */
  void (*send_line)(void *ctx, const char *line);
  /* Nonzero when the button was pressed since the previous call (one press counts once;
   * debouncing is the platform's job). Called from every qcd_tick(). */
  int (*button_pressed)(void *ctx);
  /* Reads logical row `row` (0 .. QCD_OTP_ROWS-1) into *value; 0 on success. */
  int (*otp_read)(void *ctx, unsigned row, uint16_t *value);
  /* Programs the bits of `value` into logical row `row` (the row becomes old | value);
   * 0 on success. The core verifies by reading back. */
  int (*otp_write)(void *ctx, unsigned row, uint16_t value);
  /* Resets the board. Called only after a reply line was sent. May return (the emulator's
   * does); then the core is dead until the next qcd_init(). */
  void (*restart)(void *ctx);
  /* Optional (may be NULL): the core waits for a press (on != 0) or stopped waiting. For
   * the LED. */
  void (*waiting)(void *ctx, int on);
  /* Chip revision shown in the status line, 2..9 (2 is RP2350 A2). */
  unsigned revision;
  /* Firmware build shown as the status line's last number, 1..999. */
  unsigned build;
  /* Nonzero when locking takes effect only after a reset: the lock command then answers
   * "RESTART" and restarts instead of answering "OK". */
  int lock_needs_restart;
  /* How long a command waits for its press; 0 means QCD_DEFAULT_PRESS_TIMEOUT_MS. */
  uint32_t press_timeout_ms;
};

enum qcd_state { QCD_EMPTY = 0, QCD_PARTIAL = 1, QCD_LOCKED = 2, QCD_READY = 3 };

enum qcd_pending { QCD_NONE = 0, QCD_CHALLENGE, QCD_LOCK, QCD_STORE };

/* The core's whole state; the board owns it (static storage is fine). Treat as opaque. */
struct qcd_device {
  const struct qcd_platform *platform;
  enum qcd_state state;
  int secret_damaged;  /* marked complete but failing its check */
  int dead;            /* restarted: ignore everything until qcd_init */
  /* line assembly */
  char line[QCD_MAX_LINE + 1];
  unsigned line_len;
  int line_overlong;
  /* the command waiting for its press */
  enum qcd_pending pending;
  uint32_t pending_since;
  uint8_t argument[QCD_SECRET_SIZE];  /* challenge or secret of the waiting command */
};

/* Reads the OTP and sets the state. Call after every reset before anything else. */
void qcd_init(struct qcd_device *dev, const struct qcd_platform *platform, uint32_t now_ms);

/* Bytes received on the serial line, in order. Complete lines are handled at once. */
void qcd_receive(struct qcd_device *dev, const uint8_t *bytes, size_t count, uint32_t now_ms);

/* Lets a waiting command see the button or time out. Call often. */
void qcd_tick(struct qcd_device *dev, uint32_t now_ms);

/* The state as the status line reports it. */
enum qcd_state qcd_get_state(const struct qcd_device *dev);

/* The status line's state word ("EMPTY", ...). */
const char *qcd_state_word(enum qcd_state state);

/* The response a board holding `secret` gives to `challenge`: HMAC-SHA256(secret,
 * challenge). Exposed for the tests and the emulator's tools. */
void qcd_response(const uint8_t secret[QCD_SECRET_SIZE], const uint8_t challenge[32],
                  uint8_t response[32]);

#ifdef __cplusplus
}
#endif

#endif
