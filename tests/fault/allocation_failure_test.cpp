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

// The error and site of a report, or 0 when the output is not exactly one
// report of error 7 or 14 at an address docs/call-sites.md lists for it.
std::pair<int, std::string> ParseReport(const fault::CallSiteDocument& document,
                                        const std::string& output) {
  std::string site;
  const int error = expected::ParseReport(output, &site);
  if ((error == 7 || error == 14) && fault::Lists(document, error, site)) return {error, site};
  return {0, ""};
}

struct ProbeRun {
  testing_support::RunResult captured;
  FileSnapshot status, ansi, plain;
  std::vector<std::string> listing;
};

class AllocationFailureTest : public ::testing::TestWithParam<AllocationCase> {
 protected:
  // Runs the probe on a fresh copy of the case's files.
  ProbeRun RunProbe(const std::vector<std::string>& environment, ProbeRun* before) {
    const AllocationCase& c = GetParam();
    testing_support::TempDir dir;
    const std::string work = dir.File("node");
    mkdir(work.c_str(), 0755);
    for (const std::string& name : c.directories)
      mkdir((testing_support::PathIn(work, name)).c_str(), 0755);
    for (const auto& [name, bytes] : c.files) {
      testing_support::WriteFile(testing_support::PathIn(work, name), bytes);
      fault::SetOldTimes(testing_support::PathIn(work, name));
    }
    if (before != nullptr) {
      before->status = fault::Snapshot(testing_support::PathIn(work, c.status_name));
      before->ansi = fault::Snapshot(testing_support::PathIn(work, c.ansi_name));
      before->plain = fault::Snapshot(testing_support::PathIn(work, c.plain_name));
      before->listing = testing_support::ListDirectory(work);
    }
    testing_support::RunOptions launch;
    launch.program = GONGWISE_PROBE_PATH;
    launch.working_directory = work;
    launch.environment = environment;
    launch.timeout_seconds = 30;
    for (std::string& e : launch.environment) {
      const std::size_t at = e.find("@/");
      if (at != std::string::npos) e.replace(at, 1, dir.path());
    }
    ProbeRun run;
    run.captured = testing_support::RunProgram(c.arguments, launch);
    run.status = fault::Snapshot(testing_support::PathIn(work, c.status_name));
    run.ansi = fault::Snapshot(testing_support::PathIn(work, c.ansi_name));
    run.plain = fault::Snapshot(testing_support::PathIn(work, c.plain_name));
    run.listing = testing_support::ListDirectory(work);
    if (environment.size() == 1 && environment[0].rfind("GONGWISE_COUNT_ALLOCATIONS=", 0) == 0) {
      count_ = std::stoul(testing_support::ReadFile(dir.File("count")));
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
  ASSERT_EQ(clean.ansi.bytes, expected::AnsiNotice(c.message));
  ASSERT_EQ(clean.plain.bytes, expected::PlainNotice(c.message));
  const unsigned long total = count_;
  ASSERT_GT(total, 0u);

  const fault::CallSiteDocument document = fault::ReadCallSiteDocument();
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
      const testing_support::Ending& ending = run.captured;
      if (!ending.exited || ending.exit_code != 0)
        faults.push_back(testing_support::Describe(ending));
      if (!run.captured.standard_error.empty()) {
        std::string text = run.captured.standard_error;
        std::replace(text.begin(), text.end(), '\n', ' ');
        faults.push_back("standard error: " + text);
      }
      const auto [error, site] = ParseReport(document, run.captured.standard_output);
      if (error == 0) {
        faults.push_back("standard output: \"" + run.captured.standard_output + "\"");
      } else {
        by_report[expected::MessageOf(error) + " at " + site].push_back(setting);
        // The status file is only read; the notices as a failure there
        // may leave them.
        if (!fault::SameFile(start.status, run.status))
          faults.emplace_back("the status file changed");
        const std::string notices = fault::CheckNoticesAfterReport(
            site, start.ansi, run.ansi, expected::AnsiNotice(c.message), start.plain, run.plain,
            expected::PlainNotice(c.message));
        if (!notices.empty()) faults.push_back(notices);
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
                                                          {{"status.dat", expected::BellOnRecord()},
                                                           {"page.ans", kOldAnsi},
                                                           {"page.bbs", kOldPlain}},
                                                          {"status.dat", "page"},
                                                          "status.dat",
                                                          "page.ans",
                                                          "page.bbs",
                                                          expected::kBellOnMessage},
                                           AllocationCase{
                                               "NoticesCreatedInSubdirectories",
                                               {"Notices", "Notices/Node1"},
                                               {{"STATUS.DAT", expected::BellOffRecord()}},
                                               {"status.dat", "notices\\node1\\page"},
                                               "STATUS.DAT",
                                               "Notices/Node1/PAGE.ANS",
                                               "Notices/Node1/PAGE.BBS",
                                               expected::kBellOffMessage}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
