// A DOS machine for the behaviour table's FreeDOS and MS-DOS rows:
// qemu-system-i386 booting a copy of a kernel's boot diskette as A:, with
// a FAT hard disk made for
// the case as C: and, when the case asks, a second diskette drive B: (a
// fresh diskette, a write-protected one, or no diskette at all). Files go
// in and out with mtools; keys reach the machine through qemu's monitor
// (QMP). The emulator ends when a program writes to port F4h (QEXIT.COM).
#ifndef GONGWISE_TESTS_DOS_QEMU_MACHINE_H
#define GONGWISE_TESTS_DOS_QEMU_MACHINE_H

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "test_support.h"

namespace qemu {

// Every emulator a test starts (qemu, DOSBox) runs under limits of its
// own, whatever becomes of the test: this much address space at most
// (RLIMIT_AS; a qemu gone wrong may otherwise grow without end), and
// killed by timeout(1) after the seconds given, even when the test that
// started it is gone. A sound qemu needs more than 512 MiB of it when the
// machine is busy: its code cache (told to be 32 MiB) and up to 64 disk
// worker threads, each reserving a stack of 8 MiB.
constexpr long long kEmulatorMemory = 1LL << 30;
void LimitEmulator(int seconds, testing_support::RunOptions& options);

using Files = std::map<std::string, std::string>;  // path ('/' between parts) -> bytes

// A FAT disk's contents: directories made first, then files, then the
// read-only attribute on some of them.
struct Disk {
  std::vector<std::string> directories;
  Files files;
  std::vector<std::string> read_only;
};

enum class SecondDrive { kNone, kDiskette, kWriteProtected, kEmpty };

struct Setup {
  std::string boot_image;  // the kernel's diskette, copied, never changed
  Files boot_files;        // added to the copy: programs, CONFIG.SYS, AUTOEXEC.BAT
  Disk c;
  SecondDrive second = SecondDrive::kNone;
  Disk b;
};

// The machine's images in the directory, made from the setup: a.img,
// c.img and b.img. Empty when it went well, else what went wrong.
std::string MakeImages(const Setup& setup, const std::string& directory);

// B: alone, b.img in the directory: a fresh diskette with the disk's files
// (DOSBox mounts the same image).
std::string MakeDiskette(const std::string& directory, const Disk& disk);

// Starts qemu on the images, headless, with its monitor on a socket in
// the directory; its output in qemu.log there. It is killed after the
// seconds given (LimitEmulator).
pid_t StartMachine(const Setup& setup, const std::string& directory, int seconds);

// True when qemu ended as QEXIT.COM ends it (exit status 1).
bool EndedByTheProbe(bool exited, int exit_code);

// A key through the monitor, as qemu's sendkey names it ("a", "ret",
// "ctrl-c", "f1"). Empty when it was taken, else what went wrong.
std::string SendKey(const std::string& directory, const std::string& key);

// The characters of the text screen (80 x 25 at B800:0000) as the machine
// shows them now, a line a row, read through the monitor; else what went
// wrong.
std::string ScreenText(const std::string& directory);

// The files of an image ("a", "b" or "c") and their attribute letters.
struct Listing {
  Files files;
  std::map<std::string, std::string> attributes;
  std::string trouble;
};
Listing ReadDisk(const std::string& directory, const std::string& drive);

// One file of an image, or "" when it is not there (yet).
std::string ReadDiskFile(const std::string& directory, const std::string& drive,
                         const std::string& path);

}  // namespace qemu

#endif
