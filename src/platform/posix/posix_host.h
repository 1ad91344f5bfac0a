// What the POSIX implementation files of the host layer share.
#ifndef GONGWISE_PLATFORM_POSIX_POSIX_HOST_H
#define GONGWISE_PLATFORM_POSIX_POSIX_HOST_H

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace host::posix {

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

// The reply for a failed request, and the extended error it leaves: the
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

// True when the resolved path is on drive C:, the only drive of the host.
bool IsOnDriveC(std::string_view dos_path);

// A directory met while names were looked up; kept for the whole run
// (its spelling and listing, not a descriptor).
struct Directory;

// Where the last component of a resolved path stands: where the walk
// begins, the typed directories after it, the directory that holds the
// component once it is found, and the component as typed (empty when the
// path ends in a separator: the directory itself). The components view
// the resolved path, which must outlive the location.
struct Location {
  Directory* start = nullptr;
  std::vector<std::string_view> components;
  Directory* directory = nullptr;
  std::string name;
};

// The answers of a sync on a file system that has nothing to sync (a file
// or directory kept in memory, or by a service that syncs on its own).
bool SyncUnsupported(int error);

// Notes that the entry was created in the directory: the next close of a
// file written there puts the directory on the disk too.
void NoteEntryCreated(Directory& directory, std::string_view name);

// Puts the directory's entries on the disk when an entry was created in it
// since the last time. 0, or the errno of the failure.
int SyncDirectoryIfCreated(Directory& directory);

// Splits a resolved path on drive C: into its location; asks the system
// nothing. The working directory's part of the path is taken as the host
// spells it.
void FindLocation(std::string_view dos_path, Location& location);

// Finds the directories of the location: each by its exact spelling, else
// by the first entry in byte order that matches ignoring the case of a-z,
// listing each directory at most once per run; in a directory that may be
// searched but not listed, by the exact spelling or the all-lower-case
// one. False, with the errno, when a directory on the way is missing or is
// not a directory (ENOTDIR), or cannot be listed.
bool FindDirectory(Location& location, int& error);

// Opens the location's entry: the exact spelling, else the entry the
// directory's spellings give; with O_CREAT and no such entry (a listing
// that found none is read once more first), the name as typed is created,
// never through a link, and `created` is set. Links are followed only
// when trusted (their owner is the effective user, root, or the owner of
// what they lead to); any other is EACCES. The descriptor, or -1 with
// errno and the request it belongs to (the open, or a directory on the
// way).
int OpenAtLocation(Location& location, int flags, mode_t mode, Request& failed, bool& created);

// Unit names: the names that stand for a device of the host in any
// directory, whatever the extension (unlike the device names with a colon,
// KYBD: and the like, which the name rules refuse before any host sees
// them). The last component's name part decides.
enum class UnitName {
  kNone,
  kNull,      // NUL
  kTerminal,  // CON, the controlling terminal
  kMissing,   // AUX, PRN, COM1-COM4, LPT1-LPT3: no such device here
};

UnitName FindUnitName(std::string_view name);

}  // namespace host::posix

#endif
