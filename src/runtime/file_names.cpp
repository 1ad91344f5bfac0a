/*
 * Turns a typed name into a path from the root of a drive, held to 128 characters. Resolve fixes
 * the drive, puts the current directory in front unless the name starts with a separator, then
 * feeds the name one character at a time to a Resolution, which appends to the path and counts
 * what the current component holds. Components of points stay in the path until a separator or the
 * end of the name closes them. A refusal does not return; it ends the run.
 */
#include "runtime/file_names.h"

#include <utility>

#include "platform/ascii.h"
#include "platform/host.h"
#include "runtime/error_messages.h"

namespace {

using ascii::IsSeparator;
using ascii::ToUpper;

constexpr std::size_t kMaxNamePart = 8;
constexpr std::size_t kMaxExtension = 3;
constexpr std::string_view kDeviceNames[] = {"KYBD", "SCRN", "CONS", "COM1", "COM2",
                                             "LPT1", "LPT2", "LPT3", "PIPE"};

bool IsRefused(char c) {
  // Compared as unsigned, because where char is signed a byte from 0x80 up would be negative and
  // pass for a control character.
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20) return true;
  switch (c) {
    case '"':
    case '+':
    case ',':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '[':
    case ']':
    case '|':
      return true;
    default:
      return false;
  }
}

bool IsWildcard(char c) { return c == '*' || c == '?'; }

// The component being resolved: where it starts in the path and what it
// holds so far.
struct Component {
  std::size_t start = 0;
  std::size_t name_length = 0;
  std::size_t extension_length = 0;
  std::size_t leading_points = 0;  // a component of "." or ".."
  bool has_point = false;
  bool wildcard = false;
};

struct Resolution {
  Text path;
  Component component;
  CallSite site;

  [[noreturn]] void Refuse() const { ReportFatalError(kErrorBadFileName, site); }

  void Append(char c) {
    if (path.size() == kMaxResolvedPathLength) Refuse();
    path.push_back(c);
  }

  void BeginComponent() { component = Component{path.size(), 0, 0, 0, false, false}; }

  // Drops a "." or ".." component; ".." also drops the component before it.
  // The path then ends with the separator before the dropped part.
  void DropPointComponent() {
    path.resize(component.start);
    if (component.leading_points == 2) {
      // With C:\A\B\.. the component starts at 7 and the separator is at 6; the search stops at 5,
      // which leaves C:\A\. With C:\.. it starts and stays at 2, the root separator, and is
      // refused.
      const std::size_t separator = component.start - 1;  // ends the previous component
      std::size_t previous = separator;
      while (previous > 2 && !IsSeparator(path[previous - 1])) --previous;
      if (previous <= 2) Refuse();  // nothing before: above the root
      path.resize(previous);
    }
  }

  void TakeSeparator(char c) {
    if (component.leading_points > 0) {
      DropPointComponent();
    } else {
      // Appended only here: after a dropped point component the path already ends with a
      // separator.
      Append(c);
    }
    BeginComponent();
  }

  void TakePoint() {
    Component& part = component;
    // A point is a leading one only while the component is still empty; later it divides name from
    // extension.
    if (part.leading_points > 0 || path.size() == part.start) {
      if (++part.leading_points > 2) Refuse();
      Append('.');
      return;
    }
    if (part.has_point) Refuse();
    part.has_point = true;
    Append('.');
  }

  void TakeOrdinary(char c) {
    Component& part = component;
    if (part.leading_points > 0) Refuse();
    if (IsWildcard(c)) part.wildcard = true;
    // A ninth character opens the extension by itself: ABCDEFGHIJKLM becomes ABCDEFGH.IJK. The
    // point counts as used, so one typed later in that component is refused.
    if (!part.has_point && part.name_length == kMaxNamePart) {
      part.has_point = true;
      Append('.');
    }
    if (part.has_point) {
      if (part.extension_length == kMaxExtension) return;  // dropped without notice
      ++part.extension_length;
    } else {
      ++part.name_length;
    }
    Append(c);
  }
};

ResolvedPath Resolve(std::string_view name, CallSite site) {
  Resolution resolution{Text(), Component(), site};
  Text& path = resolution.path;
  path.reserve(kMaxResolvedPathLength);

  char drive = 0;
  if (name.size() >= 2 && name[1] == ':') {
    drive = ToUpper(name[0]);
    name.remove_prefix(2);
  } else {
    drive = host::GetCurrentDrive();
  }
  path.push_back(drive);
  path.push_back(':');

  if (name.empty() || !IsSeparator(name.front())) {
    char directory[kMaxResolvedPathLength];
    std::size_t length = 0;
    if (!host::GetCurrentDirectory(drive, directory, sizeof directory, length)) {
      ReportFatalError(kErrorDeviceUnavailable, site);
    }
    resolution.Append('\\');
    // A directory longer than the buffer cannot fit in a resolved path.
    if (length > sizeof directory) resolution.Refuse();
    for (std::size_t i = 0; i < length; ++i) resolution.Append(directory[i]);
    // At the root the directory is empty and the path already ends with the separator.
    if (path.back() != '\\') resolution.Append('\\');
  }
  resolution.BeginComponent();

  for (char raw : name) {
    const char c = ToUpper(raw);
    if (IsRefused(c)) resolution.Refuse();
    if (IsSeparator(c)) {
      resolution.TakeSeparator(c);
    } else if (c == '.') {
      resolution.TakePoint();
    } else {
      resolution.TakeOrdinary(c);
    }
  }
  // A name ending in . or .. has no separator after it to trigger the drop.
  if (resolution.component.leading_points > 0) {
    resolution.DropPointComponent();
    resolution.BeginComponent();
  }
  return ResolvedPath{std::move(path), resolution.component.wildcard};
}

}  // namespace

bool IsDeviceName(std::string_view name) {
  // The colon is required: COM1 without it is not a device name here and goes through the file
  // name rules.
  if (name.size() < 5 || name[4] != ':') return false;
  char head[4];
  for (std::size_t i = 0; i < 4; ++i) head[i] = ToUpper(name[i]);
  const std::string_view upper(head, 4);
  for (std::string_view device : kDeviceNames) {
    if (upper == device) return true;
  }
  return false;
}

ResolvedPath ResolveFileName(std::string_view name, CallSite site) {
  return RunTextStep(site, [&] { return Resolve(name, site); });
}
