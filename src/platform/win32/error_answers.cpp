// How the error codes of a Windows host become the answers, extended
// errors and critical conditions that the run-time expects of its host.
// The system's codes below 83 are the disk operating system's own, so
// most pass straight through and the extended error is the system's code.
//
//   2 file not found, 4 too many open files, 5 access denied
//                                  the same answer
//   3 path not found, 15 invalid drive, 53 and 67 network path or name
//   not found, 123 invalid name, 161 bad path name, 206 name too long,
//   267 not a directory            answer 3
//   32 sharing violation, 33 lock violation
//                                  answer 5 (another program holds the file)
//   19 to 31                       the critical condition 19 below the code
//   55 device gone                 condition: unknown unit
//   1112 no media                  condition: not ready
//   1117 device I/O error          condition: general failure
//   1785 unrecognised media        condition: unknown media
//   39, 112 disk full at an open   answer 5, extended error 82 (no entry)
//   39, 112 disk full writing      the disk is full (a short write)
//   anything else                  answer 5, the system's code as extended error
#include "platform/win32/win32_host.h"

namespace {

// Extended errors of the critical conditions are 19 plus the condition.
constexpr int kExtendedConditionBase = 19;
constexpr DWORD kFirstConditionCode = ERROR_WRITE_PROTECT;  // 19
constexpr DWORD kLastConditionCode = ERROR_GEN_FAILURE;     // 31

int last_extended_error = 0;

host::Reply ReportCondition(host::Condition condition, bool character_device) {
  last_extended_error = kExtendedConditionBase + static_cast<int>(condition);
  return host::HardwareFailureReply(condition, character_device);
}

int AsExtendedError(DWORD error) { return error > 0xFFFF ? 0xFFFF : static_cast<int>(error); }

}  // namespace

namespace host {

int GetExtendedError() { return last_extended_error; }

namespace win32 {

Reply Refuse(std::uint16_t answer, int extended_error) {
  last_extended_error = extended_error;
  return RefusedReply(answer);
}

Reply ReplyForError(DWORD error, Request request, bool character_device) {
  if (error >= kFirstConditionCode && error <= kLastConditionCode) {
    return ReportCondition(static_cast<Condition>(error - kFirstConditionCode), character_device);
  }
  switch (error) {
    case ERROR_DEV_NOT_EXIST:
      return ReportCondition(Condition::kUnknownUnit, character_device);
    case ERROR_NO_MEDIA_IN_DRIVE:
      return ReportCondition(Condition::kNotReady, character_device);
    case ERROR_IO_DEVICE:
      return ReportCondition(Condition::kGeneralFailure, character_device);
    case ERROR_UNRECOGNIZED_MEDIA:
      return ReportCondition(Condition::kUnknownMedia, character_device);
    case ERROR_FILE_NOT_FOUND:
      return Refuse(kAnswerFileNotFound, ERROR_FILE_NOT_FOUND);
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
      return Refuse(kAnswerPathNotFound, AsExtendedError(error));
    case ERROR_TOO_MANY_OPEN_FILES:
      return Refuse(kAnswerTooManyOpenFiles, ERROR_TOO_MANY_OPEN_FILES);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return Refuse(kAnswerAccessDenied, AsExtendedError(error));
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      if (request == Request::kWrite) {
        last_extended_error = 0;
        return DiskFullReply(0, character_device);
      }
      if (request == Request::kOpen) return Refuse(kAnswerAccessDenied, kExtendedCannotMakeEntry);
      break;
    default:
      break;
  }
  return Refuse(kAnswerAccessDenied, AsExtendedError(error));
}

}  // namespace win32
}  // namespace host
