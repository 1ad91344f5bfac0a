// The Linux host's errno table with the run-time's translation: for each
// errno and the request that failed, the error number a user sees. One row
// per line; a change of the mapping is a change of its rows here.
#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>

#include "platform/host.h"
#include "platform/linux/linux_host.h"
#include "runtime/failure_translation.h"

namespace {

using host::linux_host::kDirectoryAsFile;
using host::linux_host::kMissingUnit;
using host::linux_host::kNoFreeHandle;
using host::linux_host::kNoSuchDrive;
using host::linux_host::kReadOnlyFile;

// The request that failed, as the run-time meets it.
enum class At {
  kReadingOpen,  // the open for reading
  kStatusPath,   // a directory on the way to the status file: opened or listed
  kNoticePath,   // a directory on the way to a notice, or its sync at a create
  kWritingOpen,  // the first open for writing (a missing file is then created)
  kCreate,       // the create of a missing file
  kSecondOpen,   // the open after the create
  kReadingLock,  // the shared lock of an open for reading
  kWritingLock,  // the exclusive lock of an open for writing
  kTransfer,     // a read, a close, the state of an open handle
  kWrite,        // a write or the cut of a file
};

constexpr bool kDisk = false;
constexpr bool kDevice = true;
// A first open that finds no file is no error: the create follows.
constexpr int kCreateFollows = 0;

struct ErrnoRow {
  const char* errno_name;
  int error;
  At at;
  bool character_device;
  int error_number;
};

const char* NameOf(At at) {
  switch (at) {
    case At::kReadingOpen:
      return "ReadingOpen";
    case At::kStatusPath:
      return "StatusPath";
    case At::kNoticePath:
      return "NoticePath";
    case At::kWritingOpen:
      return "WritingOpen";
    case At::kCreate:
      return "Create";
    case At::kSecondOpen:
      return "SecondOpen";
    case At::kReadingLock:
      return "ReadingLock";
    case At::kWritingLock:
      return "WritingLock";
    case At::kTransfer:
      return "Transfer";
    case At::kWrite:
      return "Write";
  }
  return "";
}

void PrintTo(const ErrnoRow& row, std::ostream* out) {
  *out << row.errno_name << " at " << NameOf(row.at) << (row.character_device ? " (device)" : "");
}

host::linux_host::Request RequestOf(At at) {
  switch (at) {
    case At::kReadingOpen:
    case At::kWritingOpen:
    case At::kCreate:
    case At::kSecondOpen:
      return host::linux_host::Request::kOpen;
    case At::kStatusPath:
    case At::kNoticePath:
      return host::linux_host::Request::kDirectory;
    case At::kReadingLock:
    case At::kWritingLock:
      return host::linux_host::Request::kLock;
    case At::kTransfer:
      return host::linux_host::Request::kTransfer;
    case At::kWrite:
      return host::linux_host::Request::kWrite;
  }
  return host::linux_host::Request::kTransfer;
}

// The step of the channel whose reply the request's failure becomes.
RequestStep StepOf(At at) {
  switch (at) {
    case At::kReadingOpen:
    case At::kStatusPath:
    case At::kReadingLock:
      return RequestStep::kReadingOpen;
    case At::kNoticePath:
    case At::kWritingOpen:
    case At::kWritingLock:
      return RequestStep::kFirstOpen;
    case At::kCreate:
      return RequestStep::kCreate;
    case At::kSecondOpen:
      return RequestStep::kSecondOpen;
    case At::kTransfer:
    case At::kWrite:
      break;
  }
  return RequestStep::kTransfer;
}

class PosixErrnoTableTest : public ::testing::TestWithParam<ErrnoRow> {};

TEST_P(PosixErrnoTableTest, GivesTheErrorNumber) {
  const ErrnoRow& row = GetParam();
  const host::Reply reply =
      host::linux_host::ReplyForErrno(row.error, RequestOf(row.at), row.character_device);
  EXPECT_NE(reply.kind, host::ReplyKind::kDone);
  EXPECT_EQ(ErrorForReply(reply, StepOf(row.at), row.character_device), row.error_number);
}

#define ROW(error, at, device, number) \
  ErrnoRow { #error, error, At::at, device, number }

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, PosixErrnoTableTest, ::testing::Values(
    // errno          at            device   error
    ROW(ENOENT,       kReadingOpen, kDisk,   53),
    ROW(ENOENT,       kWritingOpen, kDisk,   kCreateFollows),
    ROW(ENOENT,       kCreate,      kDisk,   53),
    ROW(ENOENT,       kSecondOpen,  kDisk,   53),
    ROW(ENOTDIR,      kReadingOpen, kDisk,   76),
    ROW(ENOTDIR,      kWritingOpen, kDisk,   76),
    ROW(ENOTDIR,      kCreate,      kDisk,   67),
    ROW(ENAMETOOLONG, kReadingOpen, kDisk,   76),
    ROW(ELOOP,        kWritingOpen, kDisk,   76),
    ROW(EMFILE,       kReadingOpen, kDisk,   53),
    ROW(EMFILE,       kWritingOpen, kDisk,   67),
    ROW(ENFILE,       kCreate,      kDisk,   67),
    ROW(EMFILE,       kSecondOpen,  kDisk,   67),
    ROW(EACCES,       kReadingOpen, kDisk,   75),
    ROW(EACCES,       kWritingOpen, kDisk,   75),
    ROW(EACCES,       kCreate,      kDisk,   75),
    ROW(EACCES,       kSecondOpen,  kDisk,   75),
    ROW(EPERM,        kWritingOpen, kDisk,   75),
    ROW(EISDIR,       kWritingOpen, kDisk,   75),
    ROW(EAGAIN,       kReadingOpen, kDisk,   70),
    ROW(ETXTBSY,      kWritingOpen, kDisk,   70),
    ROW(EAGAIN,       kSecondOpen,  kDisk,   70),
    ROW(EAGAIN,       kCreate,      kDisk,   75),
    ROW(ENOSPC,       kReadingOpen, kDisk,   75),
    ROW(ENOSPC,       kCreate,      kDisk,   67),
    ROW(EDQUOT,       kCreate,      kDisk,   67),
    ROW(ENOSPC,       kWritingOpen, kDisk,   75),
    ROW(EINVAL,       kReadingOpen, kDisk,   53),
    ROW(EINVAL,       kWritingOpen, kDisk,   67),
    ROW(EINVAL,       kCreate,      kDisk,   67),
    ROW(EOVERFLOW,    kReadingOpen, kDisk,   53),
    ROW(EOVERFLOW,    kSecondOpen,  kDisk,   67),
    ROW(EBUSY,        kWritingOpen, kDisk,   67),
    ROW(ENOENT,       kStatusPath,  kDisk,   76),
    ROW(ENOENT,       kNoticePath,  kDisk,   76),
    ROW(ENOTDIR,      kNoticePath,  kDisk,   76),
    ROW(EACCES,       kStatusPath,  kDisk,   75),
    ROW(EMFILE,       kNoticePath,  kDisk,   67),
    ROW(EAGAIN,       kStatusPath,  kDisk,   70),
    ROW(EINVAL,       kStatusPath,  kDisk,   53),
    ROW(kDirectoryAsFile, kReadingOpen, kDisk, 75),
    ROW(kReadOnlyFile,    kWritingOpen, kDisk, 75),
    ROW(kNoSuchDrive,     kReadingOpen, kDisk, 76),
    ROW(kNoSuchDrive,     kWritingOpen, kDisk, 76),
    ROW(kMissingUnit,     kWritingOpen, kDevice, 68),
    ROW(kNoFreeHandle,    kReadingOpen, kDisk, 53),
    ROW(kNoFreeHandle,    kWritingOpen, kDisk, 67),
    ROW(EAGAIN,       kReadingLock, kDisk,   70),
    ROW(EWOULDBLOCK,  kWritingLock, kDisk,   70),
    ROW(EACCES,       kReadingLock, kDisk,   70),
    ROW(EACCES,       kWritingLock, kDisk,   70),
    // Never asked at a lock (a file system that cannot lock is used without
    // the lock), but an answer of the lock's open like any other.
    ROW(ENOLCK,       kReadingLock, kDisk,   53),
    ROW(EINVAL,       kWritingLock, kDisk,   67),
    ROW(EACCES,       kTransfer,    kDisk,   75),
    ROW(EBADF,        kTransfer,    kDisk,   75),
    ROW(EBADF,        kTransfer,    kDevice, 57),
    ROW(EAGAIN,       kTransfer,    kDisk,   75),
    ROW(EAGAIN,       kTransfer,    kDevice, 24),
    ROW(EAGAIN,       kWrite,       kDevice, 24),
    ROW(EPIPE,        kWrite,       kDisk,   75),
    ROW(EPIPE,        kWrite,       kDevice, 57),
    ROW(ENOSPC,       kWrite,       kDisk,   61),
    ROW(EDQUOT,       kWrite,       kDisk,   61),
    ROW(EFBIG,        kWrite,       kDisk,   61),
    ROW(ENOSPC,       kWrite,       kDevice, 57),
    ROW(ENOSPC,       kTransfer,    kDisk,   75),
    ROW(EROFS,        kReadingOpen, kDisk,   70),
    ROW(EROFS,        kCreate,      kDisk,   70),
    ROW(EROFS,        kWrite,       kDisk,   70),
    ROW(EIO,          kReadingOpen, kDisk,   57),
    ROW(EIO,          kTransfer,    kDisk,   57),
    ROW(EIO,          kWrite,       kDevice, 57),
    ROW(ENOMEDIUM,    kReadingOpen, kDisk,   71),
    ROW(ENOMEDIUM,    kWrite,       kDevice, 24),
    ROW(EMEDIUMTYPE,  kReadingOpen, kDisk,   72),
    ROW(EMEDIUMTYPE,  kTransfer,    kDevice, 57),
    ROW(ENXIO,        kReadingOpen, kDevice, 68),
    ROW(ENXIO,        kWritingOpen, kDisk,   68),
    ROW(ENODEV,       kTransfer,    kDisk,   68)),
    [](const ::testing::TestParamInfo<ErrnoRow>& info) {
      return std::string(info.param.errno_name) + NameOf(info.param.at) +
             (info.param.character_device ? "Device" : "") + "_" + std::to_string(info.index);
    });
// clang-format on

}  // namespace
