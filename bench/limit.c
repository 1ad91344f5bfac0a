/*
 * The least a program can do for this job on a POSIX host: read the status
 * record, pick the page-bell message, write the two notices. It makes only
 * the job's own system calls: open, read (a second read only when the first
 * one neither filled 119 bytes nor met a 1A), close; then per notice open
 * without truncation (a second open with O_CREAT only when the notice is
 * missing), ftruncate, one write of the whole text, fdatasync (a notice is
 * only written once it is on the disk), close.
 *
 * It takes the names as given (no upper-casing, no drive or case-insensitive
 * look-up), checks nothing and reports nothing: a yardstick for timing, not a
 * replacement. The extensions are .ANS and .BBS, or .ans and .bbs when the
 * notice base name ends in a lower-case letter, so that it can be handed the
 * host's own spelling of existing lower-case notices. Both notice texts are
 * built here from the notice layout.
 *
 *   limit STATUSFILE NOTICEBASE
 */
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

/* Colour sequences. */
#define WB "\x1b[1;37;40m" /* white on black */
#define WW "\x1b[1;37;47m" /* white on white */
#define BW "\x1b[0;30;47m" /* black on white */
#define GB "\x1b[1;30;40m" /* grey on black */
#define MB "\x1b[1;35;40m" /* magenta on black */
#define RESET "\x1b[0m"
#define CRLF "\r\n"

/* Code page 437 box pieces, one byte each. */
#define DR "\xDA"
#define DL "\xBF"
#define UR "\xC0"
#define UL "\xD9"
#define H "\xC4"
#define V "\xB3"
#define RHB "\xDE"
#define LHB "\xDD"
#define H5 H H H H H
#define H45 H5 H5 H5 H5 H5 H5 H5 H5 H5
#define H50 H45 H5

#define ON_MESSAGE "Page bell is on, Sysop is available for chat."
#define OFF_MESSAGE "Page bell is off, Sysop is not available for chat."

#define ANSI_NOTICE(MESSAGE, RUN)                                                                  \
  "@MOREOFF@" CRLF WB RHB WW DR H H RUN H H BW DL GB LHB CRLF WB RHB WW V BW "  " MESSAGE          \
  "  " V GB LHB CRLF WB RHB WW UR BW H H RUN H H UL GB LHB CRLF CRLF MB " Gongwise Version 2.0" GB \
  " by Quillfen" CRLF CRLF WB RHB BW " Press ENTER to continue. " GB LHB "@OK@" RESET CRLF

#define PLAIN_NOTICE(MESSAGE)                                                     \
  "@MOREOFF@" CRLF MESSAGE CRLF CRLF "Gongwise Version 2.0 by Quillfen" CRLF CRLF \
  "Press ENTER to continue.@OK@" CRLF CRLF

static const char ansi_on[] = ANSI_NOTICE(ON_MESSAGE, H45);
static const char ansi_off[] = ANSI_NOTICE(OFF_MESSAGE, H50);
static const char plain_on[] = PLAIN_NOTICE(ON_MESSAGE);
static const char plain_off[] = PLAIN_NOTICE(OFF_MESSAGE);

static void WriteNotice(const char* base, size_t base_length, const char* extension,
                        const char* text, size_t length) {
  char name[4096];
  if (base_length + 5 > sizeof name) return;
  memcpy(name, base, base_length);
  memcpy(name + base_length, extension, 5);
  /* An existing notice is opened as it is (an open with O_CREAT would take
     the directory's lock); a missing one is created. */
  int fd = open(name, O_WRONLY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  if (ftruncate(fd, 0) == 0 && write(fd, text, length) == (ssize_t)length) (void)fdatasync(fd);
  close(fd);
}

int main(int argc, char** argv) {
  if (argc != 3) return 0;
  unsigned char record[512];
  size_t taken = 0;
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  /* The record is its first 118 bytes up to a 1A; the end is known once a
     119th byte or a 1A is in hand, or a read finds nothing more. */
  for (;;) {
    const ssize_t got = read(fd, record + taken, sizeof record - taken);
    if (got <= 0) break;
    const size_t before = taken;
    taken += (size_t)got;
    if (taken >= 119 || memchr(record + before, 0x1A, (size_t)got) != NULL) break;
  }
  close(fd);
  const unsigned char* end_of_file = memchr(record, 0x1A, taken);
  const size_t length = end_of_file != NULL ? (size_t)(end_of_file - record) : taken;
  const int on = length >= 116 && record[114] == 0x00 && record[115] == 0x01;

  const size_t base_length = strlen(argv[2]);
  const int lower =
      base_length > 0 && argv[2][base_length - 1] >= 'a' && argv[2][base_length - 1] <= 'z';
  const char* ansi_extension = lower ? ".ans" : ".ANS";
  const char* plain_extension = lower ? ".bbs" : ".BBS";
  if (on) {
    WriteNotice(argv[2], base_length, ansi_extension, ansi_on, sizeof ansi_on - 1);
    WriteNotice(argv[2], base_length, plain_extension, plain_on, sizeof plain_on - 1);
  } else {
    WriteNotice(argv[2], base_length, ansi_extension, ansi_off, sizeof ansi_off - 1);
    WriteNotice(argv[2], base_length, plain_extension, plain_off, sizeof plain_off - 1);
  }
  return 0;
}
