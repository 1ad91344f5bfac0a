// Allocation failure on the real host: the allocation probe is the program
// with global allocation functions that fail at the Nth allocation (or
// from the Nth on). For every N of a run, the run must end with exit code
// 0 and the one report of error 7, "Out of memory", or error 14, "Out of
// string space", at a documented call site: never a crash, never an
// exception out of main. The files are left as a failure of that step
// may leave them: the status file alone, and a notice only once its turn came.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "fault_support.h"

namespace {

using fault::FileSnapshot;

struct AllocationCase {
  const char* name;
  std::vector<std::string> directories;                    // made first
  std::vector<std::pair<std::string, std::string>> files;  // in the working directory
  std::vector<std::string> arguments;
  std::string status_name, ansi_name, plain_name;  // on disk
  std::string message;                             // of a clean run
};

void PrintTo(const AllocationCase& c, std::ostream* out) { *out << c.name; }

const std::string kOldAnsi = "old ANSI notice\r\n";
const std::string kOldPlain = "old plain notice\r\n";

// The call sites of the report, as docs/call-sites.md lists them.
const std::set<std::string> kSites = {"0010:0008", "0010:0018", "0020:0010", "0020:0020",
                                      "0020:0030", "0020:0040", "0020:0050", "0030:0008",
                                      "0030:0010", "0030:0020", "0030:0030", "0040:0008",
                                      "0040:0010", "0040:0020", "0040:0030", "0090:0010"};

// The error and site of a report, or empty when the output is not exactly
// one report of error 7 or 14.
std::pair<int, std::string> ParseReport(const std::string& output) {
  for (int error : {7, 14}) {
    for (const std::string& site : kSites) {
      if (output == fault::Report(error, site)) return {error, site};
    }
  }
  return {0, ""};
}

bool NoticeAllowed(const FileSnapshot& before, const FileSnapshot& after,
                   const std::string& new_text, bool written_before) {
  if (written_before) return after.bytes == new_text;
  if (fault::SameFile(before, after)) return true;
  return !before.exists && after.exists && after.bytes.empty();
}

struct ProbeRun {
  fault::RunResult captured;
  FileSnapshot status, ansi, plain;
  std::vector<std::string> listing;
};

class AllocationFailureTest : public ::testing::TestWithParam<AllocationCase> {
 protected:
  // Runs the probe on a fresh copy of the case's files.
  ProbeRun RunProbe(const std::vector<std::string>& environment, ProbeRun* before) {
    const AllocationCase& c = GetParam();
    fault::TempDir dir;
    const std::string work = dir.File("node");
    mkdir(work.c_str(), 0755);
    for (const std::string& name : c.directories) mkdir((fault::PathIn(work, name)).c_str(), 0755);
    for (const auto& [name, bytes] : c.files) {
      fault::WriteFile(fault::PathIn(work, name), bytes);
      fault::SetOldTimes(fault::PathIn(work, name));
    }
    if (before != nullptr) {
      before->status = fault::Snapshot(fault::PathIn(work, c.status_name));
      before->ansi = fault::Snapshot(fault::PathIn(work, c.ansi_name));
      before->plain = fault::Snapshot(fault::PathIn(work, c.plain_name));
      before->listing = fault::ListDirectory(work);
    }
    fault::Launch launch;
    launch.argv = {GONGWISE_PROBE_PATH};
    for (const std::string& a : c.arguments) launch.argv.push_back(a);
    launch.working_directory = work;
    launch.environment = environment;
    for (std::string& e : launch.environment) {
      const std::size_t at = e.find("@/");
      if (at != std::string::npos) e.replace(at, 1, dir.path());
    }
    ProbeRun run;
    run.captured = fault::Run(launch, 30);
    run.status = fault::Snapshot(fault::PathIn(work, c.status_name));
    run.ansi = fault::Snapshot(fault::PathIn(work, c.ansi_name));
    run.plain = fault::Snapshot(fault::PathIn(work, c.plain_name));
    run.listing = fault::ListDirectory(work);
    if (environment.size() == 1 && environment[0].rfind("GONGWISE_COUNT_ALLOCATIONS=", 0) == 0) {
      count_ = std::stoul(fault::ReadFile(dir.File("count")));
    }
    return run;
  }

  unsigned long count_ = 0;
};

TEST_P(AllocationFailureTest, EveryAllocationFailingEndsWithError7Or14) {
  const AllocationCase& c = GetParam();
  ProbeRun before;
  const ProbeRun clean = RunProbe({"GONGWISE_COUNT_ALLOCATIONS=@/count"}, &before);
  ASSERT_TRUE(clean.captured.exited && clean.captured.exit_code == 0);
  ASSERT_EQ(clean.captured.standard_output, "");
  ASSERT_EQ(clean.ansi.bytes, fault::AnsiNotice(c.message));
  ASSERT_EQ(clean.plain.bytes, fault::PlainNotice(c.message));
  const unsigned long total = count_;
  ASSERT_GT(total, 0u);

  std::map<std::string, std::vector<std::string>> by_report;
  std::vector<std::string> failures;
  int runs = 0;
  for (const bool persistent : {false, true}) {
    for (unsigned long n = 1; n <= total; ++n) {
      const std::string setting = std::to_string(n) + (persistent ? "+" : "");
      ProbeRun start;
      const ProbeRun run = RunProbe({"GONGWISE_FAIL_ALLOCATION=" + setting}, &start);
      ++runs;
      std::vector<std::string> faults;
      const fault::Ending& ending = run.captured;
      if (!ending.exited || ending.exit_code != 0) faults.push_back(fault::Describe(ending));
      if (!run.captured.standard_error.empty()) {
        std::string text = run.captured.standard_error;
        std::replace(text.begin(), text.end(), '\n', ' ');
        faults.push_back("standard error: " + text);
      }
      const auto [error, site] = ParseReport(run.captured.standard_output);
      if (error == 0) {
        faults.push_back("standard output: \"" + run.captured.standard_output + "\"");
      } else {
        by_report[fault::MessageOf(error) + " at " + site].push_back(setting);
        // The status file is only read; a failure before the notices leaves
        // them alone, one at the plain notice leaves the ANSI notice whole.
        const bool ansi_written = site.substr(0, 4) == "0040";
        if (!fault::SameFile(start.status, run.status))
          faults.emplace_back("the status file changed");
        if (!NoticeAllowed(start.ansi, run.ansi, fault::AnsiNotice(c.message), ansi_written)) {
          faults.push_back("the ANSI notice holds " + std::to_string(run.ansi.bytes.size()) +
                           " bytes");
        }
        if (!NoticeAllowed(start.plain, run.plain, fault::PlainNotice(c.message), false)) {
          faults.push_back("the plain notice holds " + std::to_string(run.plain.bytes.size()) +
                           " bytes");
        }
      }
      std::set<std::string> allowed(start.listing.begin(), start.listing.end());
      allowed.insert(clean.listing.begin(), clean.listing.end());
      for (const std::string& name : run.listing) {
        if (!allowed.contains(name)) faults.push_back("a file " + name + " was created");
      }
      if (!faults.empty()) {
        std::string line = "allocation " + setting + ":";
        for (const std::string& f : faults) line += " " + f + ";";
        failures.push_back(line);
      }
    }
  }
  std::cout << "allocation failure " << c.name << ": " << total << " allocations, " << runs
            << " runs, " << runs - static_cast<int>(failures.size()) << " passed\n";
  for (const auto& [report, numbers] : by_report) {
    std::string list;
    for (const std::string& n : numbers) list += (list.empty() ? "" : " ") + n;
    std::cout << "  " << report << ": " << list << "\n";
  }
  std::string all;
  for (const std::string& f : failures) all += "\n  " + f;
  EXPECT_TRUE(failures.empty()) << failures.size() << " runs failed:" << all;
}

INSTANTIATE_TEST_SUITE_P(Runs, AllocationFailureTest,
                         ::testing::Values(AllocationCase{"FoundIgnoringCase",
                                                          {},
                                                          {{"status.dat", fault::BellOnRecord()},
                                                           {"page.ans", kOldAnsi},
                                                           {"page.bbs", kOldPlain}},
                                                          {"status.dat", "page"},
                                                          "status.dat",
                                                          "page.ans",
                                                          "page.bbs",
                                                          fault::kBellOnMessage},
                                           AllocationCase{"NoticesCreatedInSubdirectories",
                                                          {"Notices", "Notices/Node1"},
                                                          {{"STATUS.DAT", fault::BellOffRecord()}},
                                                          {"status.dat", "notices\\node1\\page"},
                                                          "STATUS.DAT",
                                                          "Notices/Node1/PAGE.ANS",
                                                          "Notices/Node1/PAGE.BBS",
                                                          fault::kBellOffMessage}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
