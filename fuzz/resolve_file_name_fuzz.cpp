// ResolveFileName on the fake host: current drive C, and a current
// directory chosen by the first byte (the root, BBS\NODE1, or one of 115
// characters); the rest of the input is the name.
//
// Invariants of an accepted name: the resolved path holds at most 128
// characters, begins with the drive character and a colon (the name's own
// drive, upper-cased, or C), holds no letter a-z, keeps every component in
// the eight-plus-three form, and resolves again to itself. The wildcard
// mark is set when the path's last component holds * or ?, and only when
// the name's last component held one (a wildcard among the dropped
// characters of a long extension still sets it); resolving the path again
// sets it exactly when the path's last component holds one.
// A refused name is refused with error 64 (or 68 for a relative name on a
// drive with no current directory), the same way each time.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fake_host.h"
#include "fuzz_checks.h"
#include "runtime/file_names.h"

namespace {

using fuzz_checks::Require;

constexpr CallSite kSite{0x0020, 0x0010};

const std::string kDirectories[] = {
    "",
    "BBS\\NODE1",
    "BBS\\NODE1\\ABCDEFGH.IJK\\ABCDEFGH.IJK\\ABCDEFGH.IJK\\ABCDEFGH.IJK\\ABCDEFGH.IJK\\"
    "ABCDEFGH.IJK\\ABCDEFGH.IJK\\ABCDEFGH.IJK\\X",
};

struct Outcome {
  bool accepted = false;
  ResolvedPath resolved;
  std::string output;
};

Outcome Resolve(const std::string& name, const std::string& directory) {
  fake::Reset();
  fake::Host().current_directories = {{'C', directory}};
  Outcome outcome;
  Require(fake::RunToEnd([&] {
            outcome.resolved = ResolveFileName(name, kSite);
            outcome.accepted = true;
          }) == 0,
          "exit code");
  outcome.output = fake::Host().standard_output;
  return outcome;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; }
bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool IsRefused(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || std::string("\"+,:;<=>[]|").find(c) != std::string::npos;
}

void CheckComponents(const std::string& path) {
  std::size_t start = 2;
  for (std::size_t i = 2; i <= path.size(); ++i) {
    if (i < path.size() && !IsSeparator(path[i])) continue;
    const std::string component = path.substr(start, i - start);
    start = i + 1;
    if (component.empty()) continue;
    Require(component[0] != '.', "a component begins with a point", path);
    const std::size_t point = component.find('.');
    Require(
        component.find('.', point == std::string::npos ? point : point + 1) == std::string::npos,
        "two points in a component", path);
    const std::size_t name_part = point == std::string::npos ? component.size() : point;
    Require(name_part <= 8, "name part longer than 8", path);
    Require(point == std::string::npos || component.size() - point - 1 <= 3,
            "extension longer than 3", path);
    for (char c : component) Require(!IsRefused(c), "refused character in the path", path);
  }
}

bool LastComponentHasWildcard(const std::string& text, std::size_t first) {
  std::size_t start = text.size();
  while (start > first && !IsSeparator(text[start - 1])) --start;
  return text.find_first_of("*?", start) != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string& directory = kDirectories[data[0] % 3];
  const std::string name(reinterpret_cast<const char*>(data) + 1, size - 1);

  const Outcome first = Resolve(name, directory);
  if (!first.accepted) {
    const bool drive_given = name.size() >= 2 && name[1] == ':';
    const bool relative = !drive_given || name.size() == 2 || !IsSeparator(name[2]);
    const bool no_directory = drive_given && relative && Upper(name[0]) != 'C';
    const int expected_error = no_directory ? 68 : 64;
    Require(first.output == expected::Report(expected_error, "0020:0010"), "refusal", first.output);
    Require(Resolve(name, directory).output == first.output, "a different refusal the second time");
    return 0;
  }
  const std::string path(first.resolved.path);
  Require(first.output.empty(), "output of an accepted name", first.output);
  Require(path.size() <= 128, "longer than 128", path);
  Require(path.size() >= 2 && path[1] == ':', "no drive and colon", path);
  const char drive = name.size() >= 2 && name[1] == ':' ? Upper(name[0]) : 'C';
  Require(path[0] == drive, "wrong drive", path);
  for (char c : path) Require(!(c >= 'a' && c <= 'z'), "a lower-case letter", path);
  CheckComponents(path);
  if (LastComponentHasWildcard(path, 2))
    Require(first.resolved.wildcard, "wildcard mark not set", path);
  if (first.resolved.wildcard)
    Require(LastComponentHasWildcard(name, 0), "wildcard mark set", path);

  const Outcome again = Resolve(path, directory);
  Require(again.accepted, "the resolved path is refused", path + " " + again.output);
  Require(again.resolved.path == path, "resolves to something else",
          path + " -> " + std::string(again.resolved.path));
  Require(again.resolved.wildcard == LastComponentHasWildcard(path, 2), "wildcard mark again",
          path);
  return 0;
}
