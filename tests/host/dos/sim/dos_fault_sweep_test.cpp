// The fault sweep of the MS-DOS host on the simulated DOS, as the POSIX
// one (tests/fault/fault_sweep_test.cpp) does it with strace: each
// scenario runs once cleanly on DOS 2.10 and on DOS 3.30; then every int
// 21h request of that run answers, in turn and once or from then on, with
// each refusal code, each extended error, a short write and each critical
// condition. Each run must end with exit code 0 and either go on as the
// clean run did or print exactly one fatal error report at an address
// that docs/call-sites.md lists for that error, with the notices in the
// states a failure there may leave them in; it must leave the status file
// alone, close every handle it opened, give back the break setting and
// the vectors, and ask nothing that DOS refuses a program.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "dos_sim.h"
#include "fault_support.h"

namespace {

using dos_sim::Dos;

struct Scenario {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;
  std::string tail;
  std::string clean_output;
  std::string clean_message;  // empty: the notices stay as they were
};

std::vector<Scenario> Scenarios() {
  return {
      {"NoticesReplaced",
       {{"STATUS.DAT", expected::BellOnRecord()},
        {"PAGE.ANS", fault::LongOldAnsiNotice()},
        {"PAGE.BBS", "old\r\n"}},
       "status.dat page",
       "",
       expected::kBellOnMessage},
      {"NoticesCreated",
       {{"STATUS.DAT", expected::BellOffRecord()}},
       "status.dat page",
       "",
       expected::kBellOffMessage},
      {"MissingStatusFile",
       {{"PAGE.ANS", fault::LongOldAnsiNotice()}},
       "status.dat page",
       expected::Report(53, "0020:0010"),
       ""},
      {"UsageComplaint",
       {{"STATUS.DAT", expected::BellOnRecord()}},
       "status.dat",
       expected::ConsoleLine(expected::kBothFilesComplaint),
       ""},
  };
}

struct Outcome {
  fault::WorkFiles files;
  std::string output;  // what the program meant to write on standard output
  dos_sim::ProgramEnded ended;
  dos_sim::Machine machine;
};

// What the program meant to write through handle 1: every write's bytes,
// but of a short write only what it took, as the rest is asked for again
// (a write that took nothing ends the text, which is then lost).
std::string IntendedOutput(const dos_sim::Machine& m) {
  std::string output;
  for (const dos_sim::Request& r : m.requests) {
    if (r.ah != 0x40 || r.before.bx != 1) continue;
    const bool short_write = r.planted && r.answer.kind == dos_sim::Answer::Kind::kShort;
    output += short_write && r.answer.code > 0 ? r.bytes.substr(0, r.answer.code) : r.bytes;
  }
  return output;
}

class DosSweep {
 public:
  DosSweep() : work_(dir_.File("C")) {}

  Outcome Run(const Scenario& s, dos_sim::Version version,
              const std::vector<dos_sim::Plant>& plants, Outcome* before) {
    std::filesystem::remove_all(work_);
    std::filesystem::create_directory(work_);
    for (const auto& [name, bytes] : s.files) {
      testing_support::WriteFile(Path(name), bytes);
      fault::SetOldTimes(Path(name));
    }
    if (before != nullptr) Take(*before);
    dos_sim::Boot(work_, s.tail);
    Dos().major = version.major;
    Dos().minor = version.minor;
    Dos().break_on = true;
    Dos().plants = plants;
    Outcome after;
    after.ended = dos_sim::RunProgram();
    Take(after);
    after.output = IntendedOutput(Dos());
    after.machine = Dos();
    return after;
  }

 private:
  std::string Path(const std::string& name) const { return testing_support::PathIn(work_, name); }
  void Take(Outcome& o) const {
    o.files.status = fault::Snapshot(Path("STATUS.DAT"));
    o.files.ansi = fault::Snapshot(Path("PAGE.ANS"));
    o.files.plain = fault::Snapshot(Path("PAGE.BBS"));
    o.files.listing = testing_support::ListDirectory(work_);
  }

  testing_support::TempDir dir_;
  std::string work_;
};

std::string Judge(const fault::CallSiteDocument& document, const Scenario& s, const Outcome& clean,
                  const Outcome& before, const Outcome& run) {
  std::vector<std::string> faults = run.machine.faults;
  if (run.ended.exit_code != 0 || run.ended.dos1_end)
    faults.emplace_back("not ended by 4Ch with 0");
  fault::JudgeWorkFiles(document, s.clean_message, clean.output, clean.files, before.files,
                        run.output, run.files, faults);
  for (const auto& [handle, file] : run.machine.handles) {
    if (handle >= 5) faults.push_back("handle " + std::to_string(handle) + " left open");
  }
  // The setting cannot come back when its own request is refused.
  const bool break_refused =
      std::any_of(run.machine.requests.begin(), run.machine.requests.end(),
                  [](const dos_sim::Request& r) { return r.planted && r.ah == 0x33; });
  if (!run.machine.break_on && !break_refused) faults.emplace_back("break checking left off");
  for (const std::uint8_t v : {0x23, 0x24}) {
    if (run.machine.vectors[v].offset != dos_sim::SystemVector(v).offset) {
      faults.push_back("vector " + std::to_string(v) + " not given back");
    }
  }
  std::string joined;
  for (const std::string& f : faults) joined += (joined.empty() ? "" : "; ") + f;
  return joined;
}

// The answers planted at a request of the clean run.
std::vector<dos_sim::Answer> AnswersFor(const dos_sim::Request& r, dos_sim::Version version) {
  std::vector<dos_sim::Answer> answers;
  for (const std::uint16_t code : {1, 2, 3, 4, 5, 6, 12}) answers.push_back(dos_sim::Carry(code));
  if (version.major >= 3) {
    for (const int extended : {32, 33, 82}) answers.push_back(dos_sim::Carry(5, extended));
  }
  const bool device_request =
      r.ah == 0x3C || r.ah == 0x3D || r.ah == 0x3E || r.ah == 0x3F || r.ah == 0x40;
  if (device_request) {
    for (std::uint8_t condition = 0; condition <= 0x0C; ++condition) {
      answers.push_back(dos_sim::Critical(condition));
    }
    if (version.major >= 3) answers.push_back(dos_sim::Critical(0x0C, 32));
  }
  if (r.ah == 0x40 && r.before.cx > 0) {
    answers.push_back(dos_sim::Short(0));
    answers.push_back(dos_sim::Short(static_cast<std::uint16_t>(r.before.cx - 1)));
  }
  return answers;
}

std::string Describe(const dos_sim::Request& r, int number, const dos_sim::Answer& a,
                     bool from_on) {
  std::string text = "request " + std::to_string(number) + " (" + std::to_string(r.ah) + "/" +
                     std::to_string(r.al) + ") ";
  switch (a.kind) {
    case dos_sim::Answer::Kind::kCarry:
      text += "carry " + std::to_string(a.code) + " extended " + std::to_string(a.extended);
      break;
    case dos_sim::Answer::Kind::kCritical:
      text += "critical " + std::to_string(a.condition) + " extended " + std::to_string(a.extended);
      break;
    case dos_sim::Answer::Kind::kShort:
      text += "short write of " + std::to_string(a.code);
      break;
  }
  return text + (from_on ? " (from then on)" : " (once)");
}

TEST(DosFaultSweep, EveryFailingRequestEndsTheRunAsDocumented) {
  const fault::CallSiteDocument document = fault::ReadCallSiteDocument();
  DosSweep sweep;
  std::size_t cases = 0;
  std::vector<std::string> failures;
  for (const Scenario& s : Scenarios()) {
    for (const dos_sim::Version version : {dos_sim::Version{2, 10}, dos_sim::Version{3, 30}}) {
      Outcome before;
      const Outcome clean = sweep.Run(s, version, {}, &before);
      ASSERT_EQ(clean.machine.faults, std::vector<std::string>{}) << s.name;
      ASSERT_EQ(clean.output, s.clean_output) << s.name;
      ASSERT_EQ(clean.machine.standard_output, s.clean_output) << s.name;
      const std::vector<dos_sim::Request> requests = clean.machine.requests;
      for (std::size_t i = 0; i < requests.size(); ++i) {
        if (requests[i].ah == 0x30) continue;  // the version: no answer but the version
        const int number = static_cast<int>(i) + 1;
        for (const dos_sim::Answer& answer : AnswersFor(requests[i], version)) {
          for (const bool from_on : {false, true}) {
            ++cases;
            Outcome at_start;
            const Outcome run = sweep.Run(s, version, {{number, from_on, answer}}, &at_start);
            const std::string verdict = Judge(document, s, clean, at_start, run);
            if (!verdict.empty()) {
              failures.push_back(std::string(s.name) + " on DOS " + std::to_string(version.major) +
                                 "." + std::to_string(version.minor) + ": " +
                                 Describe(requests[i], number, answer, from_on) + ": " + verdict);
            }
          }
        }
      }
    }
  }
  std::cout << "DOS fault sweep: " << cases << " cases run, " << failures.size() << " failed\n";
  for (std::size_t i = 0; i < failures.size() && i < 50; ++i) {
    std::cout << "  FAILED " << failures[i] << "\n";
  }
  EXPECT_EQ(failures.size(), 0U);
}

}  // namespace
