// A host for the unit tests, linked in place of the real one. Files live in
// memory; every reply can be scripted; the end of the process becomes an
// exception that the test catches.
#ifndef GONGWISE_TESTS_FAKE_HOST_H
#define GONGWISE_TESTS_FAKE_HOST_H

#include <deque>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "runtime/text.h"

// Texts in the tests' messages, byte for byte.
inline std::ostream& operator<<(std::ostream& out, const Text& text) {
  return out << std::string_view(text);
}

namespace fake {

// Thrown by host::EndProcess.
struct ProcessEnded {
  int exit_code;
};

struct FakeFile {
  std::string bytes;
  bool character_device = false;
};

// A request the run made of the host, for tests that check the sequence.
struct Request {
  std::string service;            // "open", "create", "read", "write", "close", ...,
                                  // and the pause prompt's "discard" and "key"
  std::string path;               // for open and create
  int count = 0;                  // for read and write
  std::size_t output_length = 0;  // bytes on standard output when it was made
};

struct FakeHost {
  std::string command_tail;
  bool input_is_console = false;
  bool output_is_console = false;
  bool break_checking_off = false;
  bool device_errors_taken = false;
  int keys_read = 0;
  int typed_ahead_discards = 0;
  std::string standard_output;

  char current_drive = 'C';
  std::map<char, std::string> current_directories{{'C', "BBS\\NODE1"}};

  std::map<std::string, FakeFile> files;  // by resolved path, exactly as opened

  // Scripted replies, taken one per request of that service while any are
  // queued, each whole with its extended error; a queued kDone reply lets
  // the request go ahead normally.
  std::deque<host::Reply> open_replies;
  std::deque<host::Reply> create_replies;
  std::deque<host::Reply> read_replies;
  std::deque<host::Reply> write_replies;
  std::deque<host::Reply> close_replies;
  std::deque<host::Reply> binary_mode_replies;
  // While any are queued, each write takes at most this many bytes.
  std::deque<std::uint16_t> write_accepts;

  std::vector<Request> requests;
};

// The host the fake services act on. Reset() gives a fresh one.
FakeHost& Host();
void Reset();

host::Reply Refused(std::uint16_t answer, int extended_error = 0);
host::Reply HardwareFailure(host::Condition condition, bool character_device = false,
                            int extended_error = 0);
host::Reply DiskFull(std::uint16_t accepted = 0);

// Runs the body as one run of the program (StartRun and the channel's
// close-down first) and gives the exit code with which it ended.
int RunToEnd(const std::function<void()>& body);

}  // namespace fake

#endif
