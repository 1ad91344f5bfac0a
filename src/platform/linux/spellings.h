// The directories a run meets while it looks names up, and the host's
// spelling of a typed name in one of them: the exact spelling, then the
// all-lower-case one, then the first entry in byte order that matches
// ignoring the case of a-z, found by one listing of the directory.
#ifndef GONGWISE_PLATFORM_LINUX_SPELLINGS_H
#define GONGWISE_PLATFORM_LINUX_SPELLINGS_H

#include <string>
#include <string_view>
#include <vector>

namespace host::linux_host {

// A directory met during the run, kept for the whole run (its spelling and
// what its listing found, not a descriptor).
struct Directory {
  std::string key;        // the typed components that led to it, for finding it again
  std::string host_path;  // "" for the working directory, "../..", "/x/y", "sub/dir"
  bool spelled = false;   // host_path is known to name a directory
  bool listed = false;
  bool kept = false;               // names holds the whole listing
  bool search_only = false;        // may be searched but not listed
  bool created = false;            // an entry was created since the last sync
  std::vector<std::string> names;  // when kept
  std::string missed;              // the typed name a listing read for it just found no entry for
};

Directory* FindKnownDirectory(std::string_view key);
Directory& RememberDirectory(std::string key, std::string host_path);

// The host path of an entry in the directory ("" for the directory itself).
std::string EntryPath(const Directory& directory, std::string_view name);
void AppendComponent(std::string& path, std::string_view component);
std::string ToLower(std::string_view text);

// The entry of the kept listing that stands for the typed name; nullptr
// when none does.
const std::string* MatchInListing(const Directory& directory, std::string_view typed);

// How a typed name is spelt in a directory: `found` when an entry stands
// for it (else `spelled` is the typed name), `fresh` when a listing was
// read for it now, `error` the errno of a listing that failed.
struct Spelling {
  int error = 0;
  bool found = false;
  bool fresh = false;
  std::string spelled = {};
};

// By the kept listing; else the exact spelling, the all-lower-case one, and
// last a listing read now (a directory that may be searched but not listed
// has only the first two). `tried`: both spellings are known to be missing.
Spelling SpellEntry(Directory& directory, std::string_view typed, bool tried = false);

// By a listing read now, whatever is kept (once more before a create: an
// entry another program made since under another spelling is found).
Spelling SpellByListing(Directory& directory, std::string_view typed);

// Notes that the entry was created in the directory: the next close of a
// file written there puts the directory on the disk too.
void NoteEntryCreated(Directory& directory, std::string_view name);

}  // namespace host::linux_host

#endif
