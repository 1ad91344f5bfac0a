// The trust rule on status values alone: which names no account but the
// owner of what they name and root could have made, what the run may do
// with them, and the clause that refuses the rest. No file is made here.
#include "platform/linux/trust_rule.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <ostream>

namespace {

using host::linux_host::EntryFacts;
using host::linux_host::JudgeEntry;
using host::linux_host::Reason;
using host::linux_host::Use;
using host::linux_host::Verdict;

constexpr uid_t kRoot = 0;
constexpr uid_t kAccount = 65534;  // the BBS account
constexpr uid_t kThird = 1234;     // another account again

struct Entry {
  mode_t type = S_IFREG;
  uid_t owner = kAccount;
  nlink_t names = 1;
};

struct Holder {
  uid_t owner = kAccount;
  mode_t mode = 0755;
};

struct RuleCase {
  const char* name = "";
  Entry entry = {};
  std::optional<Holder> directory = {};  // not looked at yet when empty
  std::optional<uid_t> target = {};      // the owner of what a link leads to, when looked at
  uid_t user = kRoot;
  Use use = Use::kWrite;
  Verdict verdict = Verdict::kAllowed;
  Reason reason = Reason::kNone;  // the clause that refused it
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class TrustRuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(TrustRuleTest, DecidesFromTheStatusValues) {
  const RuleCase& c = GetParam();
  struct stat entry = {};
  entry.st_mode = c.entry.type | 0644;
  entry.st_uid = c.entry.owner;
  entry.st_nlink = c.entry.names;
  struct stat directory = {};
  if (c.directory) {
    directory.st_mode = S_IFDIR | c.directory->mode;
    directory.st_uid = c.directory->owner;
    directory.st_nlink = 2;
  }
  struct stat target = {};
  if (c.target) {
    target.st_mode = S_IFREG | 0644;
    target.st_uid = *c.target;
    target.st_nlink = 1;
  }
  const EntryFacts facts{.entry = &entry,
                         .directory = c.directory ? &directory : nullptr,
                         .target = c.target ? &target : nullptr,
                         .user = c.user,
                         .use = c.use};

  const host::linux_host::Judgement judgement = JudgeEntry(facts);

  EXPECT_EQ(judgement.verdict, c.verdict);
  EXPECT_EQ(judgement.reason, c.reason);
}

constexpr Entry kAccountsFile{};
constexpr Entry kRootsFile{.owner = kRoot};
constexpr Entry kRootsFileTwice{.owner = kRoot, .names = 2};
constexpr Entry kAccountsFileTwice{.names = 2};
constexpr Entry kAccountsLink{.type = S_IFLNK};
constexpr Entry kRootsLink{.type = S_IFLNK, .owner = kRoot};
constexpr Entry kRootsLinkTwice{.type = S_IFLNK, .owner = kRoot, .names = 2};
constexpr Holder kAccountsDirectory{};
constexpr Holder kRootsDirectory{.owner = kRoot};
constexpr Holder kRootsSharedDirectory{.owner = kRoot, .mode = 02775};
constexpr Holder kRootsStickyDirectory{.owner = kRoot, .mode = 01777};

INSTANTIATE_TEST_SUITE_P(
    Rule, TrustRuleTest,
    ::testing::Values(
        // --- What could hold the run, refused whatever the directory ---
        RuleCase{.name = "DirectoryOnTheWay", .entry = {.type = S_IFDIR, .names = 5}},
        RuleCase{.name = "AccountsFifo",
                 .entry = {.type = S_IFIFO},
                 .use = Use::kRead,
                 .verdict = Verdict::kRefused,
                 .reason = Reason::kOthersFifo},
        RuleCase{.name = "AccountsSocket",
                 .entry = {.type = S_IFSOCK},
                 .verdict = Verdict::kRefused,
                 .reason = Reason::kOthersSocket},
        RuleCase{
            .name = "OwnFifoRead", .entry = {.type = S_IFIFO}, .user = kAccount, .use = Use::kRead},
        // Another account's character device is its terminal as far as a
        // look that opens nothing can tell.
        RuleCase{.name = "AccountsCharacterDevice",
                 .entry = {.type = S_IFCHR},
                 .directory = kRootsDirectory,
                 .verdict = Verdict::kRefused,
                 .reason = Reason::kOthersDevice},
        RuleCase{.name = "OwnCharacterDeviceRead",
                 .entry = {.type = S_IFCHR, .owner = kRoot},
                 .use = Use::kRead},
        RuleCase{.name = "RootsBlockDeviceWritten",
                 .entry = {.type = S_IFBLK, .owner = kRoot},
                 .directory = kRootsDirectory,
                 .verdict = Verdict::kRefused,
                 .reason = Reason::kBlockDevice},
        RuleCase{.name = "OwnBlockDeviceRead",
                 .entry = {.type = S_IFBLK, .owner = kRoot},
                 .use = Use::kRead,
                 .verdict = Verdict::kRefused,
                 .reason = Reason::kBlockDevice},
        // --- Files only read: their names stand where they stand ---
        RuleCase{.name = "RootsFileRead", .entry = kRootsFile, .use = Use::kRead},
        RuleCase{.name = "RootsFileTwiceRead", .entry = kRootsFileTwice, .use = Use::kRead},
        RuleCase{.name = "RootsCharacterDeviceTwiceReadAsksForTheDirectory",
                 .entry = {.type = S_IFCHR, .owner = kRoot, .names = 2},
                 .use = Use::kRead,
                 .verdict = Verdict::kNeedsDirectory},
        RuleCase{.name = "RootsCharacterDeviceTwiceReadInTheAccountsDirectory",
                 .entry = {.type = S_IFCHR, .owner = kRoot, .names = 2},
                 .directory = kAccountsDirectory,
                 .use = Use::kRead,
                 .verdict = Verdict::kRefused,
                 .reason = Reason::kThirdAccountsDirectory},
        // --- Files written: decided by the directory, whatever their names ---
        RuleCase{.name = "WrittenFileAsksForItsDirectory",
                 .entry = kRootsFile,
                 .verdict = Verdict::kNeedsDirectory},
        RuleCase{.name = "WrittenFileTwiceAsksForItsDirectory",
                 .entry = kRootsFileTwice,
                 .verdict = Verdict::kNeedsDirectory},
        // In place where only the owner and root could have named it.
        RuleCase{
            .name = "RootsFileInRootsDirectory", .entry = kRootsFile, .directory = kRootsDirectory},
        RuleCase{.name = "AccountsFileInItsOwnDirectory",
                 .entry = kAccountsFile,
                 .directory = kAccountsDirectory},
        RuleCase{.name = "AccountsFileInRootsDirectory",
                 .entry = kAccountsFile,
                 .directory = kRootsDirectory},
        RuleCase{.name = "AccountsFileInRootsStickyDirectory",
                 .entry = kAccountsFile,
                 .directory = kRootsStickyDirectory},
        RuleCase{.name = "RootsFileTwiceInRootsDirectory",
                 .entry = kRootsFileTwice,
                 .directory = kRootsDirectory},
        RuleCase{.name = "AccountsFileTwiceInItsOwnDirectory",
                 .entry = kAccountsFileTwice,
                 .directory = kAccountsDirectory},
        RuleCase{.name = "AccountsFileTwiceInRootsDirectory",
                 .entry = kAccountsFileTwice,
                 .directory = kRootsDirectory},
        RuleCase{.name = "RootsCharacterDeviceInRootsDirectory",
                 .entry = {.type = S_IFCHR, .owner = kRoot},
                 .directory = kRootsDirectory},
        // One name where another account could have named it: made afresh.
        RuleCase{.name = "RootsFileInTheAccountsDirectory",
                 .entry = kRootsFile,
                 .directory = kAccountsDirectory,
                 .verdict = Verdict::kReplaced},
        RuleCase{.name = "AccountsFileInAThirdAccountsDirectory",
                 .entry = kAccountsFile,
                 .directory = Holder{.owner = kThird},
                 .verdict = Verdict::kReplaced},
        RuleCase{.name = "AccountsFileInRootsSharedNodeDirectory",
                 .entry = kAccountsFile,
                 .directory = kRootsSharedDirectory,
                 .user = kAccount,
                 .verdict = Verdict::kReplaced},
        RuleCase{.name = "AccountsFileInAThirdAccountsStickyDirectory",
                 .entry = kAccountsFile,
                 .directory = Holder{.owner = kThird, .mode = 01777},
                 .verdict = Verdict::kReplaced},
        RuleCase{.name = "RootsCharacterDeviceInTheAccountsDirectory",
                 .entry = {.type = S_IFCHR, .owner = kRoot},
                 .directory = kAccountsDirectory,
                 .verdict = Verdict::kReplaced},
        // A second name where another account could have made it: refused,
        // sticky or not (an ACL's grant shows as the group's bits).
        RuleCase{.name = "RootsFileTwiceInTheAccountsDirectory",
                 .entry = kRootsFileTwice,
                 .directory = kAccountsDirectory,
                 .verdict = Verdict::kRefused,
                 .reason = Reason::kSeveralNames},
        RuleCase{.name = "RootsFileTwiceInTheAccountsDirectoryForTheAccount",
                 .entry = kRootsFileTwice,
                 .directory = kAccountsDirectory,
                 .user = kAccount,
                 .verdict = Verdict::kRefused,
                 .reason = Reason::kSeveralNames},
        RuleCase{.name = "RootsFileTwiceInASharedNodeDirectory",
                 .entry = kRootsFileTwice,
                 .directory = kRootsSharedDirectory,
                 .verdict = Verdict::kRefused,
                 .reason = Reason::kSeveralNames},
        RuleCase{.name = "RootsFileTwiceInAStickyDirectory",
                 .entry = kRootsFileTwice,
                 .directory = kRootsStickyDirectory,
                 .verdict = Verdict::kRefused,
                 .reason = Reason::kSeveralNames},
        RuleCase{.name = "RootsFileTwiceInAGroupStickyDirectory",
                 .entry = kRootsFileTwice,
                 .directory = Holder{.owner = kRoot, .mode = 01775},
                 .verdict = Verdict::kRefused,
                 .reason = Reason::kSeveralNames},
        RuleCase{.name = "RootsFileTwiceInAnOtherWritableDirectory",
                 .entry = kRootsFileTwice,
                 .directory = Holder{.owner = kRoot, .mode = 0757},
                 .verdict = Verdict::kRefused,
                 .reason = Reason::kSeveralNames},
        RuleCase{.name = "AccountsFileTwiceInAThirdAccountsDirectory",
                 .entry = kAccountsFileTwice,
                 .directory = Holder{.owner = kThird},
                 .verdict = Verdict::kRefused,
                 .reason = Reason::kSeveralNames},
        RuleCase{.name = "RootsCharacterDeviceTwiceInTheAccountsDirectory",
                 .entry = {.type = S_IFCHR, .owner = kRoot, .names = 2},
                 .directory = kAccountsDirectory,
                 .verdict = Verdict::kRefused,
                 .reason = Reason::kSeveralNames},
        RuleCase{.name = "RootsFifoTwiceInTheAccountsDirectory",
                 .entry = {.type = S_IFIFO, .owner = kRoot, .names = 2},
                 .directory = kAccountsDirectory,
                 .verdict = Verdict::kRefused,
                 .reason = Reason::kSeveralNames},
        // --- Symbolic links ---
        RuleCase{.name = "LinkAsksForItsDirectory",
                 .entry = kRootsLink,
                 .verdict = Verdict::kNeedsDirectory},
        // Allowed when root's or the runner's link stands in a directory of its owner or root.
        RuleCase{.name = "RootsLinkInRootsDirectory",
                 .entry = kRootsLink,
                 .directory = kRootsDirectory,
                 .user = kAccount},
        RuleCase{.name = "RunnersLinkInItsOwnDirectory",
                 .entry = kAccountsLink,
                 .directory = kAccountsDirectory,
                 .user = kAccount},
        // Refused when the directory belongs to another account than the link's owner.
        RuleCase{.name = "RootsLinkInTheAccountsDirectory",
                 .entry = kRootsLink,
                 .directory = kAccountsDirectory,
                 .verdict = Verdict::kRefused,
                 .reason = Reason::kThirdAccountsDirectory},
        RuleCase{.name = "AccountsLinkInAThirdAccountsStickyDirectory",
                 .entry = kAccountsLink,
                 .directory = Holder{.owner = kThird, .mode = 01777},
                 .target = kAccount,
                 .verdict = Verdict::kRefused,
                 .reason = Reason::kThirdAccountsDirectory},
        // Refused when a group may write the directory, even the link owner's own.
        RuleCase{.name = "AccountsLinkInItsGroupWritableDirectory",
                 .entry = kAccountsLink,
                 .directory = Holder{.mode = 0775},
                 .target = kAccount,
                 .verdict = Verdict::kRefused,
                 .reason = Reason::kOthersMayWrite},
        // Allowed when a link with one name stands in a sticky directory of root.
        RuleCase{.name = "RootsLinkInRootsStickyDirectory",
                 .entry = kRootsLink,
                 .directory = kRootsStickyDirectory},
        // Refused when a link with a second name stands there: anyone could have made it.
        RuleCase{.name = "RootsLinkTwiceInRootsStickyDirectory",
                 .entry = kRootsLinkTwice,
                 .directory = kRootsStickyDirectory,
                 .verdict = Verdict::kRefused,
                 .reason = Reason::kOthersMayWrite},
        RuleCase{.name = "RootsLinkTwiceInRootsDirectory",
                 .entry = kRootsLinkTwice,
                 .directory = kRootsDirectory},
        RuleCase{.name = "RootsLinkTwiceInTheAccountsDirectory",
                 .entry = kRootsLinkTwice,
                 .directory = kAccountsDirectory,
                 .verdict = Verdict::kRefused,
                 .reason = Reason::kThirdAccountsDirectory},
        // Another account's link: decided by what it leads to.
        RuleCase{.name = "AccountsLinkAsksForItsTarget",
                 .entry = kAccountsLink,
                 .directory = kAccountsDirectory,
                 .verdict = Verdict::kNeedsTarget},
        // Allowed when it leads to the account's own file; refused otherwise.
        RuleCase{.name = "AccountsLinkToItsOwnFile",
                 .entry = kAccountsLink,
                 .directory = kAccountsDirectory,
                 .target = kAccount},
        RuleCase{.name = "AccountsLinkInRootsStickyDirectoryToItsOwnFile",
                 .entry = kAccountsLink,
                 .directory = kRootsStickyDirectory,
                 .target = kAccount},
        RuleCase{.name = "AccountsLinkToRootsFile",
                 .entry = kAccountsLink,
                 .directory = kAccountsDirectory,
                 .target = kRoot,
                 .verdict = Verdict::kRefused,
                 .reason = Reason::kOthersLinkToOthersFile},
        RuleCase{.name = "AccountsLinkTwiceToItsOwnFileInRootsStickyDirectory",
                 .entry = {.type = S_IFLNK, .names = 2},
                 .directory = kRootsStickyDirectory,
                 .target = kAccount,
                 .verdict = Verdict::kRefused,
                 .reason = Reason::kOthersMayWrite}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return info.param.name; });

}  // namespace
