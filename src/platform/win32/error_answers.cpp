// How the error codes of a Windows host become the answers, extended
// errors and critical conditions that the run-time expects of its host:
// one table, read from the top; the first row that fits the code and the
// kind of request decides. The system's codes below 83 are the disk
// operating system's own, so most pass straight through and the extended
// error is the system's code.
#include "platform/answer_table.h"
#include "platform/win32/win32_host.h"

namespace {

using host::AnswerRow;
using host::Condition;
using host::ConditionRow;
using host::kAnyCode;
using host::kExtendedIsCode;
using host::Outcome;
using host::RefusedRow;
using host::win32::Request;

constexpr unsigned kOpen = host::RequestBit(Request::kOpen);
constexpr unsigned kWrite = host::RequestBit(Request::kWrite);
constexpr unsigned kEvery = kOpen | host::RequestBit(Request::kTransfer) | kWrite;

constexpr std::uint16_t kAnswerInvalidHandle = 6;

constexpr AnswerRow kErrorTable[] = {
    // 19 write-protected to 31 general failure: the critical conditions.
    {ERROR_WRITE_PROTECT, ERROR_GEN_FAILURE, kEvery, false, Outcome::kConditionOfCode, 0, 0, {}},
    ConditionRow(ERROR_DEV_NOT_EXIST, kEvery, Condition::kUnknownUnit),
    ConditionRow(ERROR_NO_MEDIA_IN_DRIVE, kEvery, Condition::kNotReady),
    ConditionRow(ERROR_IO_DEVICE, kEvery, Condition::kGeneralFailure),
    ConditionRow(ERROR_UNRECOGNIZED_MEDIA, kEvery, Condition::kUnknownMedia),
    RefusedRow(ERROR_FILE_NOT_FOUND, kEvery, host::kAnswerFileNotFound, kExtendedIsCode),
    RefusedRow(ERROR_PATH_NOT_FOUND, kEvery, host::kAnswerPathNotFound, kExtendedIsCode),
    RefusedRow(ERROR_INVALID_DRIVE, kEvery, host::kAnswerPathNotFound, kExtendedIsCode),
    RefusedRow(ERROR_BAD_NETPATH, kEvery, host::kAnswerPathNotFound, kExtendedIsCode),
    RefusedRow(ERROR_BAD_NET_NAME, kEvery, host::kAnswerPathNotFound, kExtendedIsCode),
    RefusedRow(ERROR_INVALID_NAME, kEvery, host::kAnswerPathNotFound, kExtendedIsCode),
    RefusedRow(ERROR_BAD_PATHNAME, kEvery, host::kAnswerPathNotFound, kExtendedIsCode),
    RefusedRow(ERROR_FILENAME_EXCED_RANGE, kEvery, host::kAnswerPathNotFound, kExtendedIsCode),
    RefusedRow(ERROR_DIRECTORY, kEvery, host::kAnswerPathNotFound, kExtendedIsCode),
    RefusedRow(ERROR_TOO_MANY_OPEN_FILES, kEvery, host::kAnswerTooManyOpenFiles, kExtendedIsCode),
    RefusedRow(ERROR_INVALID_HANDLE, kEvery, kAnswerInvalidHandle, kExtendedIsCode),
    // Another program holds the file.
    RefusedRow(ERROR_SHARING_VIOLATION, kEvery, host::kAnswerAccessDenied, kExtendedIsCode),
    RefusedRow(ERROR_LOCK_VIOLATION, kEvery, host::kAnswerAccessDenied, kExtendedIsCode),
    // A full disk: no entry for an open, a short write for a write.
    RefusedRow(ERROR_HANDLE_DISK_FULL, kOpen, host::kAnswerAccessDenied,
               host::kExtendedCannotMakeEntry),
    RefusedRow(ERROR_DISK_FULL, kOpen, host::kAnswerAccessDenied, host::kExtendedCannotMakeEntry),
    host::DiskFullRow(ERROR_HANDLE_DISK_FULL, kWrite),
    host::DiskFullRow(ERROR_DISK_FULL, kWrite),
    // Everything else, access denied among it: refused, with the code.
    RefusedRow(kAnyCode, kEvery, host::kAnswerAccessDenied, kExtendedIsCode),
};

}  // namespace

namespace host {

namespace win32 {

Reply ReplyForError(DWORD error, Request request, bool character_device) {
  const AnswerRow& row =
      FindAnswerRow(kErrorTable, static_cast<long>(error), RequestBit(request), character_device);
  return ReplyOfRow(row, static_cast<long>(error), character_device);
}

}  // namespace win32
}  // namespace host
