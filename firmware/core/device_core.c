/* The hardware key's protocol core (see device_core.h for the protocol and the OTP model). */
#include "device_core.h"

#include "sha256.h"

/* Turns lines from the serial link into actions on a 20-row OTP store whose writes can only set
   bits, each guarded by a button press. qcd_receive builds lines in dev->line. HandleLine either
   answers a line at once or parks it in dev->pending with its 32-byte argument. qcd_tick then runs
   DoChallenge, DoLock or DoStore on a press, or drops the command on timeout. Settle derives
   dev->state from the rows at init and after every lock or store, and HandleLine's checks rely on
   that state. Every write goes through WriteRow, and failures are reported as numbered steps. */
static const char kHex[] = "0123456789abcdef";

const char *qcd_state_word(enum qcd_state state) {
  switch (state) {
    case QCD_EMPTY: return "EMPTY";
    case QCD_PARTIAL: return "PARTIAL";
    case QCD_LOCKED: return "LOCKED";
    case QCD_READY: return "READY";
  }
  /* Reached only for a value outside the four enumerators, which is then shown as PARTIAL. */
  return "PARTIAL";
}

enum qcd_state qcd_get_state(const struct qcd_device *dev) { return dev->state; }

static void Send(struct qcd_device *dev, const char *line) {
  dev->platform->send_line(dev->platform->ctx, line);
}

static int ReadRow(struct qcd_device *dev, unsigned row, uint16_t *value) {
  *value = 0;
  /* The value is zeroed first, so a failed read leaves 0 in *value and callers such as Settle see
     a blank row. */
  return dev->platform->otp_read(dev->platform->ctx, row, value) == 0;
}

/* Programs `value` into a row and checks it reads back exactly. 0 on success, else the
 * step: writeStep when the write fails, writeStep + 1 when the row reads back otherwise. */
static unsigned WriteRow(struct qcd_device *dev, unsigned row, uint16_t value, unsigned writeStep) {
  uint16_t back = 0;
  if (dev->platform->otp_write(dev->platform->ctx, row, value) != 0) return writeStep;
  /* A failed read-back reports step 8, whatever writeStep is. */
  if (!ReadRow(dev, row, &back)) return 8;
  return back == value ? 0 : writeStep + 1;
}

static void SecretRows(const uint8_t secret[QCD_SECRET_SIZE], uint16_t rows[QCD_SECRET_SIZE / 2 + 1]) {
  uint8_t digest[QCD_SHA256_SIZE];
  struct qcd_sha256 s;
  unsigned i;
  /* Rows are packed with the first byte low: secret bytes 0x12, 0x34 give the row 0x3412. */
  for (i = 0; i < QCD_SECRET_SIZE / 2; ++i) rows[i] = (uint16_t)(secret[2 * i] | (secret[2 * i + 1] << 8));
  qcd_sha256_init(&s);
  qcd_sha256_update(&s, secret, QCD_SECRET_SIZE);
  qcd_sha256_final(&s, digest);
  /* Bit 0 is forced to 1, so the check value is never 0 and a blank check row can never match it. */
  rows[QCD_SECRET_SIZE / 2] = (uint16_t)(digest[0] | (digest[1] << 8) | 1u);
  qcd_wipe(digest, sizeof digest);
}

/* Reads the stored secret; 0 when it is there and matches its check, else the step. */
static unsigned ReadSecret(struct qcd_device *dev, uint8_t secret[QCD_SECRET_SIZE]) {
  uint16_t rows[QCD_SECRET_SIZE / 2 + 1];
  uint16_t value = 0, check = 0;
  unsigned i, step = 0;
  /* The loop stops at the first failed read and reports step 8. */
  for (i = 0; i < QCD_SECRET_SIZE / 2 && step == 0; ++i) {
    if (!ReadRow(dev, QCD_ROW_SECRET + i, &value)) step = 8;
    secret[2 * i] = (uint8_t)value;
    secret[2 * i + 1] = (uint8_t)(value >> 8);
  }
  if (step == 0 && !ReadRow(dev, QCD_ROW_CHECK, &check)) step = 8;
  if (step == 0) {
    SecretRows(secret, rows);
    if (rows[QCD_SECRET_SIZE / 2] != check) step = 7;
  }
  qcd_wipe(rows, sizeof rows);
  value = 0;
  /* On any failure the caller gets a zeroed secret, never a partly read one. */
  if (step != 0) qcd_wipe(secret, QCD_SECRET_SIZE);
  return step;
}

static void Settle(struct qcd_device *dev) {
  uint16_t lock0 = 0, lock1 = 0, complete = 0, value = 0;
  int blank = 1, readable = 1;
  unsigned row;
  uint8_t secret[QCD_SECRET_SIZE];
  /* Every row is read, even after a failure, so that all three marker rows are picked up. */
  for (row = 0; row < QCD_OTP_ROWS; ++row) {
    if (!ReadRow(dev, row, &value)) readable = 0;
    if (value != 0) blank = 0;
    if (row == QCD_ROW_LOCK0) lock0 = value;
    if (row == QCD_ROW_LOCK1) lock1 = value;
    if (row == QCD_ROW_COMPLETE) complete = value;
  }
  value = 0;
  dev->secret_damaged = 0;
  /* An unreadable row makes the board PARTIAL even when the lock rows look complete. */
  if (!readable) {
    dev->state = QCD_PARTIAL;
  } else if (lock0 != QCD_LOCK_PATTERN || lock1 != QCD_LOCK_PATTERN) {
    dev->state = blank ? QCD_EMPTY : QCD_PARTIAL;
  } else if (complete != QCD_SECRET_PATTERN) {
    dev->state = QCD_LOCKED;
  } else {
    dev->state = QCD_READY;
    /* A marked secret that fails its check still reports READY; secret_damaged records it and
       challenges then get the failing step. */
    dev->secret_damaged = ReadSecret(dev, secret) != 0;
    qcd_wipe(secret, sizeof secret);
  }
}

static void SendStatus(struct qcd_device *dev) {
  /* "TESSARY-PICO 2 " word ' ' revision ' ' build */
  char line[QCD_MAX_LINE + 1];
  const char *word = qcd_state_word(dev->state);
  const char *prefix = "TESSARY-PICO 2 ";
  unsigned n = 0, revision = dev->platform->revision, build = dev->platform->build;
  char digits[4];
  unsigned d;
  while (*prefix) line[n++] = *prefix++;
  while (*word) line[n++] = *word++;
  line[n++] = ' ';
  /* An out-of-range revision or build is shown as 2 or 1. The line holds at most 15 + 7 + 6 = 28
     characters, well inside the buffer. */
  if (revision < 2 || revision > 9) revision = 2;
  line[n++] = (char)('0' + revision);
  line[n++] = ' ';
  if (build < 1 || build > 999) build = 1;
  d = 0;
  /* Digits come out lowest first and are copied back in reverse: a build of 42 stores '2','4' and
     prints "42". */
  while (build > 0) {
    digits[d++] = (char)('0' + build % 10);
    build /= 10;
  }
  while (d > 0) line[n++] = digits[--d];
  line[n] = 0;
  Send(dev, line);
}

static void SendStep(struct qcd_device *dev, unsigned step) {
  char line[12] = "E OTP ";
  unsigned n = 6;
  /* Prints the step without leading zeros: step 8 gives "E OTP 8", and the buffer fits up to three
     digits. */
  if (step >= 100) line[n++] = (char)('0' + step / 100 % 10);
  if (step >= 10) line[n++] = (char)('0' + step / 10 % 10);
  line[n++] = (char)('0' + step % 10);
  line[n] = 0;
  Send(dev, line);
}

static void Restart(struct qcd_device *dev) {
  /* dead is set before the platform restart, so if that call returns, qcd_receive and qcd_tick
     ignore everything until qcd_init. */
  dev->dead = 1;
  dev->pending = QCD_NONE;
  qcd_wipe(dev->argument, sizeof dev->argument);
  dev->platform->restart(dev->platform->ctx);
}

static void EndPending(struct qcd_device *dev) {
  dev->pending = QCD_NONE;
  qcd_wipe(dev->argument, sizeof dev->argument);
  if (dev->platform->waiting) dev->platform->waiting(dev->platform->ctx, 0);
}

static void DoChallenge(struct qcd_device *dev) {
  uint8_t secret[QCD_SECRET_SIZE];
  uint8_t response[QCD_SHA256_SIZE];
  char line[2 + 2 * QCD_SHA256_SIZE + 1];
  /* The challenge is still in dev->argument here; EndPending wipes it, so it runs only after the
     HMAC has been computed or on failure. */
  unsigned i, step = ReadSecret(dev, secret);
  if (step != 0) {
    EndPending(dev);
    SendStep(dev, step);
    return;
  }
  qcd_hmac_sha256(secret, QCD_SECRET_SIZE, dev->argument, QCD_SECRET_SIZE, response);
  qcd_wipe(secret, sizeof secret);
  EndPending(dev);
  line[0] = 'R';
  line[1] = ' ';
  for (i = 0; i < QCD_SHA256_SIZE; ++i) {
    /* Each byte becomes two lowercase digits, high nibble first: 0xa7 gives "a7". */
    line[2 + 2 * i] = kHex[response[i] >> 4];
    line[3 + 2 * i] = kHex[response[i] & 15];
  }
  line[2 + 2 * QCD_SHA256_SIZE] = 0;
  qcd_wipe(response, sizeof response);
  Send(dev, line);
  qcd_wipe(line, sizeof line);
}

static void DoLock(struct qcd_device *dev) {
  static const unsigned kRows[2] = {QCD_ROW_LOCK0, QCD_ROW_LOCK1};
  unsigned i, step = 0;
  uint16_t value = 0;
  /* The pending command is cleared before any row is touched, so a press during the writes cannot
     start it again. */
  EndPending(dev);
  /* Rows are handled in order 0 then 1, and the loop stops at the first failure, so row 1 is never
     written after row 0 failed. A row already holding the pattern is skipped. */
  for (i = 0; i < 2 && step == 0; ++i) {
    if (!ReadRow(dev, kRows[i], &value)) {
      step = 8;
    } else if (value != QCD_LOCK_PATTERN) {
      /* A bit outside the pattern cannot be cleared again. */
      step = (value & (uint16_t)~QCD_LOCK_PATTERN) ? 2 : WriteRow(dev, kRows[i], QCD_LOCK_PATTERN, 1);
    }
  }
  /* The state is re-read even after a failure, so it reflects whatever was actually programmed. */
  Settle(dev);
  if (step != 0) {
    SendStep(dev, step);
  } else if (dev->platform->lock_needs_restart) {
    Send(dev, "RESTART");
    Restart(dev);
  } else {
    Send(dev, "OK");
  }
}

static void DoStore(struct qcd_device *dev) {
  uint16_t rows[QCD_SECRET_SIZE / 2 + 1];
  uint16_t old = 0;
  unsigned i, step = 0;
  /* The rows are derived before EndPending wipes dev->argument, which holds the secret to store. */
  SecretRows(dev->argument, rows);
  EndPending(dev);
  /* Check every row first: either the whole secret fits over what an interrupted store
   * left behind, or nothing is written. */
  for (i = 0; i <= QCD_SECRET_SIZE / 2 && step == 0; ++i) {
    if (!ReadRow(dev, QCD_ROW_SECRET + i, &old)) step = 8;
    else if (old & (uint16_t)~rows[i]) step = 3;
  }
  /* Rows already equal to their target are skipped, so a store repeated after an interruption
     writes only what is missing. */
  for (i = 0; i <= QCD_SECRET_SIZE / 2 && step == 0; ++i) {
    if (!ReadRow(dev, QCD_ROW_SECRET + i, &old)) step = 8;
    else if (old != rows[i]) step = WriteRow(dev, QCD_ROW_SECRET + i, rows[i], 4);
  }
  qcd_wipe(rows, sizeof rows);
  old = 0;
  if (step == 0) {
    /* The completion row goes last, so a board is READY only once every secret row and the check
       verified. A mismatch on it (7) is reported as 6, while a read failure stays 8. */
    step = WriteRow(dev, QCD_ROW_COMPLETE, QCD_SECRET_PATTERN, 6);
    if (step == 7) step = 6;
  }
  Settle(dev);
  if (step != 0) {
    SendStep(dev, step);
    return;
  }
  Send(dev, "RESTART");
  Restart(dev);
}

static int ParseHexArgument(const char *text, unsigned length, uint8_t out[QCD_SECRET_SIZE]) {
  unsigned i;
  /* The argument must be exactly 64 characters, and only lowercase digits are accepted. On failure
     out may be partly written. */
  if (length != 2 * QCD_SECRET_SIZE) return 0;
  for (i = 0; i < length; ++i) {
    const char c = text[i];
    unsigned v;
    if (c >= '0' && c <= '9') v = (unsigned)(c - '0');
    else if (c >= 'a' && c <= 'f') v = (unsigned)(c - 'a' + 10);
    else return 0;
    /* An even position overwrites the byte with its high nibble, and the odd one ORs in the low
       nibble: "a7" gives 0xa0 | 7 = 0xa7. */
    if (i % 2 == 0) out[i / 2] = (uint8_t)(v << 4);
    else out[i / 2] |= (uint8_t)v;
  }
  return 1;
}

static void StartPending(struct qcd_device *dev, enum qcd_pending what, uint32_t now_ms) {
  /* A press made before the command must not count for it. */
  (void)dev->platform->button_pressed(dev->platform->ctx);
  dev->pending = what;
  dev->pending_since = now_ms;
  if (dev->platform->waiting) dev->platform->waiting(dev->platform->ctx, 1);
}

static void HandleLine(struct qcd_device *dev, uint32_t now_ms) {
  const char *line = dev->line;
  const unsigned n = dev->line_len;
  uint8_t argument[QCD_SECRET_SIZE];
  /* The status line is answered at once and leaves any pending command untouched. */
  if (n == 1 && line[0] == 'V') {
    SendStatus(dev);
    return;
  }
  if (n == 1 && line[0] == 'L') {
    /* Any waiting command is dropped, even when the lock then answers at once. */
    if (dev->pending != QCD_NONE) EndPending(dev);
    if (dev->state == QCD_LOCKED || dev->state == QCD_READY) Send(dev, "OK");
    else StartPending(dev, QCD_LOCK, now_ms);
    return;
  }
  /* Any C or S line that fails parsing falls through to "E FORMAT". */
  if (n >= 2 && (line[0] == 'C' || line[0] == 'S') && line[1] == ' ' &&
      ParseHexArgument(line + 2, n - 2, argument)) {
    /* The earlier command is dropped before the state checks, so a rejected command still cancels
       it. */
    if (dev->pending != QCD_NONE) EndPending(dev);
    if (line[0] == 'C' && dev->state != QCD_READY) {
      Send(dev, "E EMPTY");
    } else if (line[0] == 'S' && dev->state == QCD_READY) {
      Send(dev, "E EXISTS");
    } else if (line[0] == 'S' && dev->state != QCD_LOCKED) {
      Send(dev, "E STATE");
    } else {
      unsigned i;
      for (i = 0; i < QCD_SECRET_SIZE; ++i) dev->argument[i] = argument[i];
      StartPending(dev, line[0] == 'C' ? QCD_CHALLENGE : QCD_STORE, now_ms);
    }
    qcd_wipe(argument, sizeof argument);
    return;
  }
  qcd_wipe(argument, sizeof argument);
  Send(dev, "E FORMAT");
}

void qcd_init(struct qcd_device *dev, const struct qcd_platform *platform, uint32_t now_ms) {
  (void)now_ms;
  /* Zeroing the whole struct also clears dead, the line buffer and the argument; now_ms is not
     used. */
  qcd_wipe(dev, sizeof *dev);
  dev->platform = platform;
  dev->pending = QCD_NONE;
  Settle(dev);
}

void qcd_receive(struct qcd_device *dev, const uint8_t *bytes, size_t count, uint32_t now_ms) {
  size_t i;
  for (i = 0; i < count && !dev->dead; ++i) {
    const uint8_t b = bytes[i];
    if (b == '\n') {
      /* An overlong line is rejected whole at its LF, and an empty line gets no answer. */
      if (dev->line_overlong) Send(dev, "E FORMAT");
      else if (dev->line_len > 0) HandleLine(dev, now_ms);
      /* The buffer is zeroed after each line, so line bytes past line_len are always 0. */
      qcd_wipe(dev->line, sizeof dev->line);
      dev->line_len = 0;
      dev->line_overlong = 0;
    } else if (b == '\r') {
      /* ignored */
    } else if (dev->line_len < QCD_MAX_LINE) {
      dev->line[dev->line_len++] = (char)b;
    } else {
      dev->line_overlong = 1;
    }
  }
}

void qcd_tick(struct qcd_device *dev, uint32_t now_ms) {
  uint32_t limit;
  int pressed;
  if (dev->dead) return;
  /* The button is polled even when nothing waits, so a press made while idle is used up and never
     counts later. */
  pressed = dev->platform->button_pressed(dev->platform->ctx);
  if (dev->pending == QCD_NONE) return;
  if (pressed) {
    switch (dev->pending) {
      case QCD_CHALLENGE: DoChallenge(dev); break;
      case QCD_LOCK: DoLock(dev); break;
      case QCD_STORE: DoStore(dev); break;
      case QCD_NONE: break;
    }
    return;
  }
  limit = dev->platform->press_timeout_ms ? dev->platform->press_timeout_ms : QCD_DEFAULT_PRESS_TIMEOUT_MS;
  /* Unsigned subtraction survives wrap-around: with pending_since 0xFFFFFFF0 and now_ms 0x10 the
     wait is 32 ms. A press seen in the same tick wins over the timeout. */
  if ((uint32_t)(now_ms - dev->pending_since) >= limit) {
    EndPending(dev);
    Send(dev, "E TIMEOUT");
  }
}

void qcd_response(const uint8_t secret[QCD_SECRET_SIZE], const uint8_t challenge[32], uint8_t response[32]) {
  /* Computes the same HMAC that DoChallenge sends as the "R" reply. */
  qcd_hmac_sha256(secret, QCD_SECRET_SIZE, challenge, 32, response);
}
