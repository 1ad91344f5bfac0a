// How the errors of a POSIX host become the answers, extended errors and
// critical conditions that the run-time expects of its host.
//
//   ENOENT                         answer 2 (3 when a directory is missing)
//   ENOTDIR, ENAMETOOLONG, ELOOP   answer 3
//   EMFILE, ENFILE                 answer 4
//   EACCES, EPERM, EISDIR          answer 5, extended error 5
//   a lock held by another program answer 5, extended error 33
//   EAGAIN, ETXTBSY at an open     answer 5, extended error 32 (a lease or
//                                  a running program holds the file)
//   ENOSPC, EDQUOT at an open      answer 5, extended error 82 (no entry)
//   anything else at an open       answer 1: none of the answers above, so
//                                  the open's "any other answer" (53, 67)
//   ENOSPC, EDQUOT, EFBIG writing  the disk is full (a short write)
//   EROFS                          condition: write-protected
//   EIO                            condition: general failure
//   ENOMEDIUM                      condition: not ready
//   EMEDIUMTYPE                    condition: unknown media
//   ENXIO, ENODEV                  condition: unknown unit
//   EAGAIN on a character device   condition: not ready
//   anything else in a transfer    answer 5, extended error 5
#include <cerrno>

#include "platform/posix/posix_host.h"

namespace {

// Extended errors of the critical conditions are 19 plus the condition.
constexpr int kExtendedConditionBase = 19;
constexpr int kExtendedAccessDenied = 5;

int last_extended_error = 0;

host::Reply ReportCondition(host::Condition condition, bool character_device) {
  last_extended_error = kExtendedConditionBase + static_cast<int>(condition);
  return host::HardwareFailureReply(condition, character_device);
}

}  // namespace

namespace host {

int GetExtendedError() { return last_extended_error; }

namespace posix {

Reply Refuse(std::uint16_t answer, int extended_error) {
  last_extended_error = extended_error;
  return RefusedReply(answer);
}

Reply ReplyForErrno(int error, Request request, bool character_device) {
  switch (error) {
    case EROFS:
      return ReportCondition(host::Condition::kWriteProtected, character_device);
    case EIO:
      return ReportCondition(host::Condition::kGeneralFailure, character_device);
    case ENOMEDIUM:
      return ReportCondition(host::Condition::kNotReady, character_device);
    case EMEDIUMTYPE:
      return ReportCondition(host::Condition::kUnknownMedia, character_device);
    case ENXIO:
    case ENODEV:
      return ReportCondition(host::Condition::kUnknownUnit, character_device);
    default:
      break;
  }
  switch (request) {
    case Request::kOpen:
      switch (error) {
        case ENOENT:
          return Refuse(kAnswerFileNotFound, kAnswerFileNotFound);
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
          return Refuse(kAnswerPathNotFound, kAnswerPathNotFound);
        case EMFILE:
        case ENFILE:
          return Refuse(kAnswerTooManyOpenFiles, kAnswerTooManyOpenFiles);
        case EAGAIN:
        case ETXTBSY:
          return Refuse(kAnswerAccessDenied, kExtendedSharingViolation);
        case ENOSPC:
        case EDQUOT:
          return Refuse(kAnswerAccessDenied, kExtendedCannotMakeEntry);
        case EACCES:
        case EPERM:
        case EISDIR:
          return Refuse(kAnswerAccessDenied, kExtendedAccessDenied);
        default:
          return Refuse(kAnswerInvalidFunction, kAnswerInvalidFunction);
      }
    case Request::kLock:
      if (error == EAGAIN || error == EWOULDBLOCK || error == EACCES) {
        return Refuse(kAnswerAccessDenied, kExtendedLockViolation);
      }
      return Refuse(kAnswerInvalidFunction, kAnswerInvalidFunction);
    case Request::kWrite:
      if (error == ENOSPC || error == EDQUOT || error == EFBIG) {
        last_extended_error = 0;
        return DiskFullReply(0, character_device);
      }
      break;
    case Request::kTransfer:
      break;
  }
  if (error == EAGAIN && character_device) {
    return ReportCondition(host::Condition::kNotReady, character_device);
  }
  return Refuse(kAnswerAccessDenied, kExtendedAccessDenied);
}

}  // namespace posix
}  // namespace host
