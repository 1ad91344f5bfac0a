/*
 * Composes the expected console text from one message table and hands out golden bytes held in
 * embedded data. Report turns an error number into its message through MessageOf and lets
 * ReportText frame it. ParseReport goes the other way and accepts a number only if Report rebuilds
 * the same output from it, so both directions share one format. The notice and record functions
 * build function-local statics on their first call, so the references they return stay valid for
 * the rest of the test run.
 */
#include "expected_output.h"

#include <stdexcept>

#include "embedded_files.h"

namespace expected {
namespace {

struct MessageRow {
  int number;
  const char* message;
};

// The message table of the fatal error report.
constexpr MessageRow kMessages[] = {
    {5, "Illegal function call"},    {7, "Out of memory"},   {14, "Out of string space"},
    {24, "Device timeout"},          {25, "Device fault"},   {27, "Out of paper"},
    {52, "Bad file name or number"}, {53, "File not found"}, {55, "File already open"},
    {57, "Device I/O error"},        {61, "Disk full"},      {62, "Input past end of file"},
    {64, "Bad file name"},           {67, "Too many files"}, {68, "Device unavailable"},
    {70, "Permission denied"},       {71, "Disk not ready"}, {72, "Disk-media error"},
    {75, "Path/File access error"},  {76, "Path not found"},
};

constexpr std::string_view kReportMiddle = " in module GONGWISE at address ";

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Returns one of the caller's own references without a copy, so both strings must outlive the
// result; the two callers pass statics.
const std::string& Pick(std::string_view message, const std::string& on, const std::string& off) {
  if (message == kBellOnMessage) return on;
  if (message == kBellOffMessage) return off;
  throw std::invalid_argument("no golden notice for the message \"" + std::string(message) + "\"");
}

}  // namespace

std::string ConsoleLine(std::string_view text) { return std::string(text) + kLineEnd; }

std::string MessageOf(int error_number) {
  for (const MessageRow& row : kMessages) {
    if (row.number == error_number) return row.message;
  }
  return "Unprintable error";
}

std::string ReportText(std::string_view message, std::string_view address) {
  std::string text = kLineEnd;
  text.append(message);
  text.append(kReportMiddle);
  text.append(address);
  text.append(kLineEnd);
  return text;
}

std::string Report(int error_number, std::string_view address) {
  return ReportText(MessageOf(error_number), address);
}

int ParseReport(std::string_view output, std::string* address) {
  const std::size_t at = output.find(kReportMiddle);
  if (output.size() < 4 || at == std::string_view::npos || at < 2) return 0;
  const std::string_view site = output.substr(at + kReportMiddle.size());
  // After the middle text come nine address characters and the two-byte line end, hence 11. Only
  // uppercase hexadecimal digits pass below: "0A1B:00C2" does, "0a1b:00c2" gives 0.
  if (site.size() != 11 || site[4] != ':') return 0;
  for (std::size_t i = 0; i < 9; ++i) {
    if (i != 4 && !IsHexDigit(site[i])) return 0;
  }
  // Skips the leading line end. For "Disk full" the middle text starts at 11, so 9 characters are
  // taken.
  const std::string_view message = output.substr(2, at - 2);
  for (const MessageRow& row : kMessages) {
    // Comparing the whole output also checks both line ends, which the tests above only count.
    if (message == row.message && output == Report(row.number, site.substr(0, 9))) {
      if (address != nullptr) *address = std::string(site.substr(0, 9));
      return row.number;
    }
  }
  return 0;
}

const std::string& AnsiNotice(std::string_view message) {
  static const std::string on(embedded::kBellOnAnsi);
  static const std::string off(embedded::kBellOffAnsi);
  return Pick(message, on, off);
}

const std::string& PlainNotice(std::string_view message) {
  static const std::string on(embedded::kBellOnPlain);
  static const std::string off(embedded::kBellOffPlain);
  return Pick(message, on, off);
}

const std::string& BellOnRecord() {
  static const std::string record(embedded::kBellOnRecord);
  return record;
}

const std::string& BellOffRecord() {
  static const std::string record(embedded::kBellOffRecord);
  return record;
}

}  // namespace expected
