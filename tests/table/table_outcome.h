// What every host's driver of the behaviour table shares: a row's files
// made and read back, what a run left (Outcome), and the checks of it
// that hold on every host.
#ifndef GONGWISE_TESTS_TABLE_TABLE_OUTCOME_H
#define GONGWISE_TESTS_TABLE_TABLE_OUTCOME_H

#include <map>
#include <string>

#include "table/table_rows.h"
#include "test_support.h"

namespace table {

constexpr int kTimeoutSeconds = 60;

// The text screen: its columns and rows, the character and attribute of
// each cell, row by row, and the cursor, both counted from 0.
struct Screen {
  int columns = 80;
  int rows = 25;
  std::string cells;
  int row = 0;
  int column = 0;
  bool operator==(const Screen&) const = default;
};

// What the probe writes down (SCRPROBE D).
struct MachineState {
  bool taken = false;  // the probe's file was there and whole
  Screen screen;
  int break_setting = 0;
  int block_paragraphs = 0;
  bool key_waiting = false;
  std::string vectors;  // 23h and 24h, offset and segment of each
};

struct Outcome {
  std::string output = {};
  Files files = {};
  std::map<std::string, std::string> attributes = {};  // of the files on B:, as mattrib shows them
  MachineState before = {};
  MachineState after = {};
  int extended_error_requests = -1;  // counted by the probe, when it was asked to
  // 1 when the run wrote in the memory above its block, 0 when it did not,
  // -1 when the probe did not look (it looks when it made the block).
  int memory_above_written = -1;
  std::string trouble = {};  // how the run itself went wrong, empty when it did not
};

// Every file under the directory, by its path below it, into files.
void ListFiles(const std::string& root, const std::string& below, Files& files);

// The files but those on B: ("B:/NAME").
Files WithoutDriveB(const Files& files);

// The row's directories and files under root, open to every user but for
// the read-only files (DOSBox runs as another user when the tests run as
// root).
void MakeRowFiles(const TableRow& c, const std::string& root);

// The files before the run with those written put in.
Files ExpectedFiles(const Files& before, const Files& written);

// The path with '\\' between its parts.
std::string DosPath(const std::string& path);

// Empty when the run exited with 0, else what went wrong.
std::string TroubleOf(const std::string& what, const testing_support::RunResult& run);

// The outcome's trouble, standard output and files, as the host should leave them.
void ExpectOutcome(const char* host, const Outcome& outcome, const std::string& output,
                   const Files& files);

}  // namespace table

#endif
