// How the errors of the Linux host become the answers, extended errors and
// critical conditions that the run-time expects of its host: one table,
// read from the top; the first row that fits the errno and the kind of
// request decides.
#include <cerrno>

#include "platform/answer_table.h"
#include "platform/linux/linux_host.h"

namespace {

using host::AnswerRow;
using host::Condition;
using host::ConditionRow;
using host::kAnyCode;
using host::Outcome;
using host::RefusedRow;
using host::linux_host::Request;

constexpr unsigned kOpen = host::RequestBit(Request::kOpen);
constexpr unsigned kDirectory = host::RequestBit(Request::kDirectory);
constexpr unsigned kLock = host::RequestBit(Request::kLock);
constexpr unsigned kTransfer = host::RequestBit(Request::kTransfer);
constexpr unsigned kWrite = host::RequestBit(Request::kWrite);
constexpr unsigned kOpening = kOpen | kDirectory;
constexpr unsigned kEvery = kOpening | kLock | kTransfer | kWrite;

constexpr int kExtendedAccessDenied = host::kAnswerAccessDenied;

constexpr AnswerRow kErrnoTable[] = {
    // What a device reports in the middle of any request.
    ConditionRow(EROFS, kEvery, Condition::kWriteProtected),
    ConditionRow(EIO, kEvery, Condition::kGeneralFailure),
    ConditionRow(ENOMEDIUM, kEvery, Condition::kNotReady),
    ConditionRow(EMEDIUMTYPE, kEvery, Condition::kUnknownMedia),
    ConditionRow(ENXIO, kEvery, Condition::kUnknownUnit),
    ConditionRow(ENODEV, kEvery, Condition::kUnknownUnit),
    ConditionRow(host::linux_host::kMissingUnit, kEvery, Condition::kUnknownUnit),
    // Opens, and the directories on the way to a name.
    RefusedRow(ENOENT, kOpen, host::kAnswerFileNotFound, host::kAnswerFileNotFound),
    RefusedRow(ENOENT, kDirectory, host::kAnswerPathNotFound, host::kAnswerPathNotFound),
    RefusedRow(ENOTDIR, kOpening, host::kAnswerPathNotFound, host::kAnswerPathNotFound),
    RefusedRow(ENAMETOOLONG, kOpening, host::kAnswerPathNotFound, host::kAnswerPathNotFound),
    RefusedRow(ELOOP, kOpening, host::kAnswerPathNotFound, host::kAnswerPathNotFound),
    RefusedRow(host::linux_host::kNoSuchDrive, kOpening, host::kAnswerPathNotFound,
               host::kAnswerPathNotFound),
    RefusedRow(EMFILE, kOpening, host::kAnswerTooManyOpenFiles, host::kAnswerTooManyOpenFiles),
    RefusedRow(ENFILE, kOpening, host::kAnswerTooManyOpenFiles, host::kAnswerTooManyOpenFiles),
    RefusedRow(host::linux_host::kNoFreeHandle, kOpening, host::kAnswerTooManyOpenFiles,
               host::kAnswerTooManyOpenFiles),
    RefusedRow(EACCES, kOpening, host::kAnswerAccessDenied, kExtendedAccessDenied),
    RefusedRow(EPERM, kOpening, host::kAnswerAccessDenied, kExtendedAccessDenied),
    RefusedRow(EISDIR, kOpening, host::kAnswerAccessDenied, kExtendedAccessDenied),
    RefusedRow(host::linux_host::kDirectoryAsFile, kOpening, host::kAnswerAccessDenied,
               kExtendedAccessDenied),
    RefusedRow(host::linux_host::kReadOnlyFile, kOpening, host::kAnswerAccessDenied,
               kExtendedAccessDenied),
    // A lease or a running program holds the file.
    RefusedRow(EAGAIN, kOpening, host::kAnswerAccessDenied, host::kExtendedSharingViolation),
    RefusedRow(ETXTBSY, kOpening, host::kAnswerAccessDenied, host::kExtendedSharingViolation),
    RefusedRow(ENOSPC, kOpening, host::kAnswerAccessDenied, host::kExtendedCannotMakeEntry),
    RefusedRow(EDQUOT, kOpening, host::kAnswerAccessDenied, host::kExtendedCannotMakeEntry),
    // A lock that another program holds (EWOULDBLOCK is EAGAIN here).
    RefusedRow(EAGAIN, kLock, host::kAnswerAccessDenied, host::kExtendedLockViolation),
    RefusedRow(EACCES, kLock, host::kAnswerAccessDenied, host::kExtendedLockViolation),
    // Writes, the cut and the sync at a close that the full medium stops.
    host::DiskFullRow(ENOSPC, kWrite),
    host::DiskFullRow(EDQUOT, kWrite),
    host::DiskFullRow(EFBIG, kWrite),
    {EAGAIN, EAGAIN, kTransfer | kWrite, true, Outcome::kCondition, 0, 0, Condition::kNotReady},
    // Codes no row names: at an open, an answer none of the open's rows
    // takes, so its "any other answer" decides; in a transfer, a refusal.
    RefusedRow(kAnyCode, kOpening | kLock, host::kAnswerInvalidFunction,
               host::kAnswerInvalidFunction),
    RefusedRow(kAnyCode, kTransfer | kWrite, host::kAnswerAccessDenied, kExtendedAccessDenied),
};

}  // namespace

namespace host {

namespace linux_host {

Reply ReplyForErrno(int error, Request request, bool character_device) {
  const AnswerRow& row =
      FindAnswerRow(kErrnoTable, error, host::RequestBit(request), character_device);
  return ReplyOfRow(row, error, character_device);
}

}  // namespace linux_host
}  // namespace host
