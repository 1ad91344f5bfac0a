// The tables that turn a host's own error codes into the replies of the
// host services: each row names a code (or a range of codes), the kinds of
// request it holds for, and what the request then answers. The first row
// that fits decides; each table ends with the rows for codes it does not
// name. The hosts keep their own tables (linux/errno_answers.cpp,
// win32/error_answers.cpp); this header is what they share.
#ifndef GONGWISE_PLATFORM_ANSWER_TABLE_H
#define GONGWISE_PLATFORM_ANSWER_TABLE_H

#include <cstdint>
#include <span>

#include "platform/host.h"

namespace host {

enum class Outcome : std::uint8_t {
  kRefused,          // the answer code and the extended error of the row
  kCondition,        // the critical condition of the row
  kConditionOfCode,  // the critical condition numbered the code less the range's first code
  kDiskFull,         // a write that the full medium stopped
};

// A code that no host gives: the rows for every code not named before.
inline constexpr long kAnyCode = -1000000;
// As extended error: the host's own code.
inline constexpr int kExtendedIsCode = -2;

struct AnswerRow {
  long first_code;
  long last_code;     // the same as first_code for one code
  unsigned requests;  // bits of the host's request kinds
  bool device_only;   // only for a character device
  Outcome outcome;
  std::uint16_t answer;  // kRefused
  int extended_error;    // kRefused
  Condition condition;   // kCondition
};

// The bit of a host's kind of request (an enum counted from 0).
template <typename Request>
constexpr unsigned RequestBit(Request request) {
  return 1U << static_cast<unsigned>(request);
}

constexpr AnswerRow RefusedRow(long code, unsigned requests, std::uint16_t answer,
                               int extended_error) {
  return {code, code, requests, false, Outcome::kRefused, answer, extended_error, {}};
}
constexpr AnswerRow ConditionRow(long code, unsigned requests, Condition condition) {
  return {code, code, requests, false, Outcome::kCondition, 0, 0, condition};
}
constexpr AnswerRow DiskFullRow(long code, unsigned requests) {
  return {code, code, requests, false, Outcome::kDiskFull, 0, 0, {}};
}

// The first row that fits; a table ends with kAnyCode rows for every kind
// of request, so there always is one.
inline const AnswerRow& FindAnswerRow(std::span<const AnswerRow> rows, long code, unsigned request,
                                      bool character_device) {
  for (const AnswerRow& row : rows) {
    const bool code_fits =
        row.first_code == kAnyCode || (code >= row.first_code && code <= row.last_code);
    if (code_fits && (row.requests & request) != 0 && (!row.device_only || character_device)) {
      return row;
    }
  }
  return rows.back();
}

// The reply of the row, with the extended error it carries.
inline Reply ReplyOfRow(const AnswerRow& row, long code, bool character_device) {
  constexpr int kExtendedConditionBase = 19;  // extended errors of conditions: 19 + condition
  switch (row.outcome) {
    case Outcome::kRefused:
      return RefusedReply(row.answer, row.extended_error == kExtendedIsCode
                                          ? (code > 0xFFFF ? 0xFFFF : static_cast<int>(code))
                                          : row.extended_error);
    case Outcome::kCondition:
    case Outcome::kConditionOfCode: {
      const Condition condition = row.outcome == Outcome::kCondition
                                      ? row.condition
                                      : static_cast<Condition>(code - row.first_code);
      return HardwareFailureReply(condition, character_device,
                                  kExtendedConditionBase + static_cast<int>(condition));
    }
    case Outcome::kDiskFull:
      break;
  }
  return DiskFullReply(0, character_device);
}

}  // namespace host

#endif
