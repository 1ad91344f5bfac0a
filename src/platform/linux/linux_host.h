// What the Linux implementation files of the host layer share.
#ifndef GONGWISE_PLATFORM_LINUX_LINUX_HOST_H
#define GONGWISE_PLATFORM_LINUX_LINUX_HOST_H

#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>

#include <string>
#include <string_view>

#include "platform/host.h"

namespace host::linux_host {

// What kind of request failed, for the mapping of errno to a reply.
enum class Request {
  kOpen,       // the open or create of the file itself
  kDirectory,  // a directory on the way to it: opened, listed, synced at a create
  kLock,       // the sharing lock taken at an open
  kTransfer,   // read, close, status and settings of an open handle
  kWrite,      // a write, the cut of a file, its sync at the close
};

// Refusals that the host layer makes itself, named like errnos in the
// table of errno_answers.cpp (no errno is negative).
enum NamedRefusal : int {
  kDirectoryAsFile = -1,  // a directory named where a file is opened
  kReadOnlyFile = -2,     // a file without any write permission opened for writing
  kNoSuchDrive = -3,      // a drive other than C:
  kMissingUnit = -4,      // AUX, PRN, COM1-COM4, LPT1-LPT3
  kNoFreeHandle = -5,     // the host layer's table of handles is full
};

// The reply for a failed request, with the extended error it carries: the
// first row of the table that fits.
Reply ReplyForErrno(int error, Request request, bool character_device);

// Terminal settings the run changes are kept here first, the caller's and
// the run's, so that every way out gives them back and a continued stop
// takes the run's again. `when` is TCSANOW or TCSADRAIN.
void KeepTerminalSettings(int descriptor, const termios& saved, const termios& changed);
void GiveBackTerminalSettings(int descriptor, int when);
// Gives back all kept settings, while in the terminal's foreground; safe
// inside a signal handler.
void GiveBackAllTerminalSettings();
// While the pause prompt waits, a hang-up ends the wait instead of the run.
void NoteWaitingForKey(bool waiting);
bool HungUp();

// The host's spelling of the working directory, as getcwd gives it.
// Empty when the system cannot give it.
std::string_view WorkingDirectory();

// A directory met while names were looked up; kept for the whole run
// (its spelling and what its listing found, not a descriptor).
struct Directory;

// What an open of a resolved path gives: the descriptor and the status of
// what it opened, or the reply that refuses it; for a file found or
// created in a directory, that directory.
struct Opened {
  int descriptor = -1;
  struct stat status = {};
  Reply refusal;
  Directory* directory = nullptr;
};

// Opens a resolved path (a drive letter, a colon, the rest): the drive
// (C: only), the padding of its names, the unit names (NUL, CON, and the
// missing AUX, PRN, COMn, LPTn, each only in a directory that exists), the
// host's spelling of each component; with O_CREAT and no such entry,
// creates it. Every open follows the links rule of OpenHostPath.
Opened OpenResolved(std::string_view dos_path, int flags, mode_t mode);

// Puts the directory's entries on the disk when an entry was created in it
// since the last time. 0, or the errno of the failure.
int SyncDirectoryIfCreated(Directory& directory);

// The answers of a sync on a file system that has nothing to sync (a file
// or directory kept in memory, or by a service that syncs on its own).
bool SyncUnsupported(int error);

// What OpenHostPath opened: the descriptor (-1 when it was refused or
// failed), whether the entry was created, the status of what was opened
// (not filled for a directory opened for listing), and the errno of a
// failure (EACCES for what the trust rule refuses), 0 when opened.
struct HostFile {
  int descriptor = -1;
  bool created = false;
  struct stat status = {};
  int error = 0;
};

// Opens a host path, relative to the working directory or from the root,
// by the trust rule (trust_rule.h): links followed only where no account
// but their owner and root could have arranged them; nothing but a
// directory opened before it is judged; an existing file that is written
// written in place only where no other account could have named it there,
// else replaced by a new one when it has one name, refused when it has
// more. With O_CREAT and no entry of that name, the entry is created,
// never through a link; an existing one is opened as above.
HostFile OpenHostPath(const std::string& path, int flags, mode_t mode);

}  // namespace host::linux_host

#endif
