#include "qemu_machine.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "test_support.h"

namespace qemu {
namespace {

using testing_support::PathIn;
using testing_support::ReadFile;
using testing_support::WriteFile;

// The hard disk: 20 cylinders of 16 heads and 63 sectors (about 10 MB),
// one FAT16 partition from sector 63 on, as a DOS partitioning leaves it.
constexpr unsigned kCylinders = 20;
constexpr unsigned kHeads = 16;
constexpr unsigned kSectors = 63;
constexpr unsigned kPartitionStart = 63;
constexpr std::size_t kSectorBytes = 512;

std::string ImageOf(const std::string& directory, const std::string& drive) {
  const std::string image = PathIn(directory, drive + ".img");
  // mtools reaches the partition of the hard disk by its byte offset.
  return drive == "c" ? image + "@@" + std::to_string(kPartitionStart * kSectorBytes) : image;
}

testing_support::RunResult Mtools(const std::vector<std::string>& arguments) {
  testing_support::RunOptions options;
  options.program = GONGWISE_MTOOLS;
  options.environment = {"MTOOLS_SKIP_CHECK=1"};
  return testing_support::RunProgram(arguments, options);
}

std::string TroubleOf(const std::string& what, const testing_support::RunResult& run) {
  if (run.exited && run.exit_code == 0) return "";
  return what + ": " + testing_support::Describe(run) + "; " + run.standard_error;
}

// A disk of zeros with the partition table: one active FAT16 partition
// (type 04h) over the whole disk after the first track.
void WritePartitionedDisk(const std::string& path) {
  const std::size_t total = std::size_t{kCylinders} * kHeads * kSectors;
  std::string disk(total * kSectorBytes, '\0');
  auto chs = [](unsigned cylinder, unsigned head, unsigned sector) {
    return std::string{static_cast<char>(head),
                       static_cast<char>(((cylinder >> 2) & 0xC0) | sector),
                       static_cast<char>(cylinder & 0xFF)};
  };
  auto le32 = [](std::size_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return bytes;
  };
  const std::string entry = std::string(1, '\x80') + chs(0, 1, 1) + std::string(1, '\x04') +
                            chs(kCylinders - 1, kHeads - 1, kSectors) + le32(kPartitionStart) +
                            le32(total - kPartitionStart);
  disk.replace(0x1BE, entry.size(), entry);
  disk[510] = '\x55';
  disk[511] = '\xAA';
  WriteFile(path, disk);
}

std::string FillDisk(const std::string& image, const Disk& disk, const std::string& scratch) {
  for (const std::string& d : disk.directories) {
    std::string trouble = TroubleOf("mmd", Mtools({"-c", "mmd", "-i", image, "::" + d}));
    if (!trouble.empty()) return trouble;
  }
  for (const auto& [name, bytes] : disk.files) {
    WriteFile(scratch, bytes);
    std::string trouble =
        TroubleOf("mcopy", Mtools({"-c", "mcopy", "-o", "-i", image, scratch, "::" + name}));
    if (!trouble.empty()) return trouble;
  }
  for (const std::string& name : disk.read_only) {
    std::string trouble =
        TroubleOf("mattrib", Mtools({"-c", "mattrib", "+r", "-i", image, "::" + name}));
    if (!trouble.empty()) return trouble;
  }
  return "";
}

// Connects to qemu's monitor socket, waiting for it to be there.
int ConnectMonitor(const std::string& socket_path) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  if (socket_path.size() >= sizeof address.sun_path) return -1;
  socket_path.copy(address.sun_path, socket_path.size());
  for (int tries = 0; tries < 100; ++tries) {
    const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return s;
    close(s);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

// Sends one command and reads until its answer ("return" or "error").
bool Converse(int s, const std::string& command, std::string& answer) {
  const std::string line = command + "\n";
  if (send(s, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
    return false;
  }
  answer.clear();
  char buffer[512];
  while (answer.find("\"return\"") == std::string::npos &&
         answer.find("\"error\"") == std::string::npos) {
    const ssize_t got = recv(s, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  return answer.find("\"error\"") == std::string::npos;
}

}  // namespace

void LimitEmulator(int seconds, testing_support::RunOptions& options) {
  options.memory_limit = kEmulatorMemory;
  options.wrapper.insert(options.wrapper.begin(),
                         {GONGWISE_TIMEOUT, "--signal=KILL", std::to_string(seconds)});
}

std::string MakeImages(const Setup& setup, const std::string& directory) {
  const std::string a = PathIn(directory, "a.img");
  WriteFile(a, ReadFile(setup.boot_image));
  if (ReadFile(a).empty()) return "the boot diskette " + setup.boot_image + " cannot be read";
  const std::string scratch = PathIn(directory, "scratch.bin");
  std::string trouble = FillDisk(a, Disk{{}, setup.boot_files, {}}, scratch);
  if (!trouble.empty()) return trouble;
  WritePartitionedDisk(PathIn(directory, "c.img"));
  const std::string c = ImageOf(directory, "c");
  trouble =
      TroubleOf("mformat", Mtools({"-c", "mformat", "-i", c, "-T",
                                   std::to_string(kCylinders * kHeads * kSectors - kPartitionStart),
                                   "-h", std::to_string(kHeads), "-s", std::to_string(kSectors),
                                   "-H", std::to_string(kPartitionStart), "::"}));
  if (trouble.empty()) trouble = FillDisk(c, setup.c, scratch);
  if (!trouble.empty() || setup.second == SecondDrive::kNone ||
      setup.second == SecondDrive::kEmpty) {
    return trouble;
  }
  return MakeDiskette(directory, setup.b);
}

std::string MakeDiskette(const std::string& directory, const Disk& disk) {
  const std::string b = ImageOf(directory, "b");
  unlink(b.c_str());
  std::string trouble =
      TroubleOf("mformat", Mtools({"-c", "mformat", "-C", "-f", "1440", "-i", b, "::"}));
  chmod(b.c_str(), 0666);
  if (trouble.empty()) trouble = FillDisk(b, disk, PathIn(directory, "scratch.bin"));
  return trouble;
}

pid_t StartMachine(const Setup& setup, const std::string& directory, int seconds) {
  unlink(PathIn(directory, "qmp.sock").c_str());
  std::vector<std::string> arguments = {
      "-drive",
      "file=" + PathIn(directory, "a.img") + ",if=floppy,index=0,format=raw",
      "-drive",
      "file=" + PathIn(directory, "c.img") + ",if=ide,index=0,format=raw",
  };
  switch (setup.second) {
    case SecondDrive::kNone:
      break;
    case SecondDrive::kDiskette:
      arguments.insert(arguments.end(), {"-drive", "file=" + PathIn(directory, "b.img") +
                                                       ",if=floppy,index=1,format=raw"});
      break;
    case SecondDrive::kWriteProtected:
      arguments.insert(arguments.end(),
                       {"-drive", "file=" + PathIn(directory, "b.img") +
                                      ",if=floppy,index=1,format=raw,readonly=on"});
      break;
    case SecondDrive::kEmpty:
      arguments.insert(arguments.end(), {"-drive", "if=floppy,index=1"});
      break;
  }
  arguments.insert(arguments.end(),
                   // The code cache is the emulator's largest allocation: 1 GiB unless
                   // told; a DOS run needs little.
                   {"-accel", "tcg,tb-size=32", "-boot", "a", "-m", "4", "-display", "none",
                    "-parallel", "none", "-serial", "none", "-monitor", "none", "-qmp",
                    "unix:" + PathIn(directory, "qmp.sock") + ",server=on,wait=off", "-device",
                    "isa-debug-exit,iobase=0xf4,iosize=0x04"});
  testing_support::RunOptions options;
  options.program = GONGWISE_QEMU;
  options.standard_output_file = PathIn(directory, "qemu.log");
  options.standard_error_file = PathIn(directory, "qemu.err");
  LimitEmulator(seconds, options);
  return testing_support::StartProgram(arguments, options);
}

bool EndedByTheProbe(bool exited, int exit_code) { return exited && exit_code == 1; }

namespace {

// One human-monitor command through the monitor: true and its answer when
// it was taken.
bool MonitorCommand(const std::string& directory, const std::string& command, std::string& answer) {
  const int s = ConnectMonitor(PathIn(directory, "qmp.sock"));
  if (s < 0) {
    answer = "qemu's monitor cannot be reached";
    return false;
  }
  bool done = Converse(s, R"({"execute":"qmp_capabilities"})", answer);
  if (done) {
    done = Converse(
        s,
        R"({"execute":"human-monitor-command","arguments":{"command-line":")" + command + R"("}})",
        answer);
  }
  close(s);
  return done;
}

}  // namespace

std::string SendKey(const std::string& directory, const std::string& key) {
  std::string answer;
  return MonitorCommand(directory, "sendkey " + key, answer) ? ""
                                                             : "sendkey " + key + ": " + answer;
}

std::string ScreenText(const std::string& directory) {
  constexpr std::size_t kColumns = 80;
  constexpr std::size_t kRows = 25;
  std::string answer;
  if (!MonitorCommand(directory, "xp /" + std::to_string(kColumns * kRows) + "hx 0xb8000",
                      answer)) {
    return answer;
  }
  // Lines of "00000000000b8000: 0x0741 0x0742 ...": the low byte of each
  // word is the character.
  std::string characters;
  for (std::size_t at = answer.find(": "); at != std::string::npos; at = answer.find(": ", at)) {
    at += 2;
    while (answer.compare(at, 2, "0x") == 0 && at + 6 <= answer.size()) {
      const unsigned long word = std::strtoul(answer.substr(at + 2, 4).c_str(), nullptr, 16);
      const char c = static_cast<char>(word & 0xFF);
      characters += c >= 0x20 && c < 0x7F ? c : ' ';
      at += 6;
      if (answer.compare(at, 1, " ") == 0) ++at;
    }
  }
  std::string text;
  for (std::size_t row = 0; row < kRows && row * kColumns < characters.size(); ++row) {
    std::string line = characters.substr(row * kColumns, kColumns);
    line.erase(line.find_last_not_of(' ') + 1);
    text += "  | " + line + "\n";
  }
  return text;
}

Listing ReadDisk(const std::string& directory, const std::string& drive) {
  Listing listing;
  const std::string image = ImageOf(directory, drive);
  const testing_support::RunResult names = Mtools({"-c", "mdir", "-/", "-b", "-i", image, "::"});
  if (!names.exited || names.exit_code != 0) {
    // mdir fails on an empty disk.
    if (names.standard_error.find("No such file") == std::string::npos &&
        names.standard_error.find("not found") == std::string::npos) {
      listing.trouble = TroubleOf("mdir", names);
    }
    return listing;
  }
  const std::string copy = PathIn(directory, "copy.bin");
  for (const std::string& name : testing_support::SplitAt(names.standard_output, '\n')) {
    if (name.rfind("::/", 0) != 0 || name.back() == '/') continue;
    unlink(copy.c_str());
    listing.trouble = TroubleOf("mcopy", Mtools({"-c", "mcopy", "-n", "-i", image, name, copy}));
    const testing_support::RunResult attributes = Mtools({"-c", "mattrib", "-i", image, name});
    if (listing.trouble.empty()) listing.trouble = TroubleOf("mattrib", attributes);
    if (!listing.trouble.empty()) return listing;
    const std::string path = name.substr(3);
    listing.files[path] = ReadFile(copy);
    std::string letters =
        attributes.standard_output.substr(0, attributes.standard_output.find("::"));
    std::erase(letters, ' ');
    listing.attributes[path] = letters;
  }
  return listing;
}

std::string ReadDiskFile(const std::string& directory, const std::string& drive,
                         const std::string& path) {
  const testing_support::RunResult read =
      Mtools({"-c", "mtype", "-i", ImageOf(directory, drive), "::" + path});
  return read.exited && read.exit_code == 0 ? read.standard_output : "";
}

}  // namespace qemu
