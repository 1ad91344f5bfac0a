// The status record on the fake host: the input, after its first byte, is
// the status file; the first byte's lowest bit makes it a character device.
//
// Invariants: on a disk file the bell is on exactly when the file has at
// least 116 bytes, none of its first 114 is 1A, and bytes 115 and 116 are
// 00 01; on a character device 1A is an ordinary byte. The file is read in
// requests of 512 bytes (one request, two for a file of 1 to 118 bytes
// without 1A), or of 1 byte on a device; nothing is written; the channel
// is closed; nothing is printed; the exit code is 0.
#include <cstddef>
#include <cstdint>
#include <string>

#include "expected_output.h"
#include "fake_host.h"
#include "fuzz_checks.h"
#include "notice/status_record.h"

namespace {

using fuzz_checks::Require;

const std::string kPath = "C:\\BBS\\NODE1\\STATUS.DAT";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool device = (data[0] & 1) != 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  fake::Reset();
  fake::Host().files[kPath] = fake::FakeFile{bytes, device};
  Text message;
  Require(fake::RunToEnd([&] { message = ReadPageBellMessage("status.dat"); }) == 0, "exit code");
  Require(fake::Host().standard_output.empty(), "output", fake::Host().standard_output);

  const bool no_end_byte = device || bytes.substr(0, 114).find('\x1a') == std::string::npos;
  const bool on =
      bytes.size() >= 116 && no_end_byte && bytes[114] == '\x00' && bytes[115] == '\x01';
  Require(message == (on ? expected::kBellOnMessage : expected::kBellOffMessage), "message",
          std::string(message));
  Require(fake::Host().files.size() == 1 && fake::Host().files[kPath].bytes == bytes,
          "file changed");

  int reads = 0;
  for (const fake::Request& r : fake::Host().requests) {
    Require(r.service != "write" && r.service != "create", "a write or create");
    if (r.service == "read") {
      ++reads;
      Require(r.count == (device ? 1 : 512), "read count");
    }
  }
  int expected_reads = 1;
  if (device) {
    expected_reads = bytes.size() <= 118 ? static_cast<int>(bytes.size()) + 1 : 119;
  } else if (!bytes.empty() && bytes.size() <= 118 && bytes.find('\x1a') == std::string::npos) {
    expected_reads = 2;
  }
  Require(reads == expected_reads, "number of reads", std::to_string(reads));
  Require(!fake::Host().requests.empty() && fake::Host().requests.back().service == "close",
          "not closed at the end");
  return 0;
}
