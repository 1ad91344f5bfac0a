#include "table/table_outcome.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

namespace table {

using testing_support::PathIn;
using testing_support::ReadFile;
using testing_support::WriteFile;

// Every file under the directory, by its path below it.
void ListFiles(const std::string& root, const std::string& below, Files& files) {
  const std::string directory = below.empty() ? root : PathIn(root, below);
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string path = below;
    if (!path.empty()) path += '/';
    path += name;
    struct stat status = {};
    if (stat(PathIn(root, path).c_str(), &status) != 0) continue;
    if (S_ISDIR(status.st_mode)) {
      ListFiles(root, path, files);
    } else {
      files[path] = ReadFile(PathIn(root, path));
    }
  }
  closedir(listing);
}

// The files but those on B: ("B:/NAME").
Files WithoutDriveB(const Files& files) {
  Files others;
  for (const auto& [name, bytes] : files) {
    if (name.rfind("B:/", 0) != 0) others[name] = bytes;
  }
  return others;
}

// The case's directories and files under root. DOSBox runs as another
// user when the tests run as root (see RunUnderDosbox), so they are open
// to every user, but for the read-only files.
void MakeRowFiles(const TableRow& c, const std::string& root) {
  mkdir(root.c_str(), 0777);
  chmod(root.c_str(), 0777);
  for (const std::string& d : c.directories) {
    mkdir(PathIn(root, d).c_str(), 0777);
    chmod(PathIn(root, d).c_str(), 0777);
  }
  for (const auto& [name, bytes] : WithoutDriveB(c.files)) {
    WriteFile(PathIn(root, name), bytes);
    chmod(PathIn(root, name).c_str(), 0666);
  }
  for (const std::string& name : c.read_only) chmod(PathIn(root, name).c_str(), 0444);
}

Files ExpectedFiles(const Files& before, const Files& written) {
  Files after = before;
  for (const auto& [name, bytes] : written) after[name] = bytes;
  return after;
}

std::string DosPath(const std::string& path) {
  std::string dos = path;
  std::replace(dos.begin(), dos.end(), '/', '\\');
  return dos;
}

std::string TroubleOf(const std::string& what, const testing_support::RunResult& run) {
  if (run.exited && run.exit_code == 0) return "";
  return what + ": " + testing_support::Describe(run) + "; " + run.standard_error;
}

namespace {

std::string Listing(const Files& files) {
  std::string text;
  for (const auto& [name, bytes] : files) {
    text += "\n  " + name + " (" + std::to_string(bytes.size()) + " bytes)";
  }
  return text;
}

}  // namespace

void ExpectOutcome(const char* host, const Outcome& outcome, const std::string& output,
                   const Files& files) {
  EXPECT_EQ(outcome.trouble, "") << host;
  EXPECT_EQ(outcome.output, output) << host << ": standard output";
  EXPECT_TRUE(outcome.files == files)
      << host << ": the files under C: are" << Listing(outcome.files) << "\nand should be"
      << Listing(files);
}

}  // namespace table
