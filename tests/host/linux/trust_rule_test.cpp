// The trust rule on status values alone: which names no account but the
// owner of what they name and root could have made. No file is made here.
#include "platform/linux/trust_rule.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <ostream>

namespace {

using host::linux_host::EntryFacts;
using host::linux_host::JudgeEntry;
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
  bool terminal = false;
  uid_t user = kRoot;
  Use use = Use::kWrite;
  Verdict verdict = Verdict::kAllowed;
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
                         .terminal = c.terminal,
                         .user = c.user,
                         .use = c.use};

  EXPECT_EQ(JudgeEntry(facts), c.verdict);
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

INSTANTIATE_TEST_SUITE_P(
    Rule, TrustRuleTest,
    ::testing::Values(
        // --- Files with one name: only what could hold the run is refused ---
        // Allowed when the file has one name: no directory is looked at.
        RuleCase{.name = "RootsFileWithOneName", .entry = kRootsFile},
        RuleCase{.name = "AccountsFileWithOneName", .entry = kAccountsFile},
        RuleCase{.name = "DirectoryOnTheWay", .entry = {.type = S_IFDIR, .names = 5}},
        // Refused when another account's FIFO or socket could hold the run.
        RuleCase{.name = "AccountsFifo",
                 .entry = {.type = S_IFIFO},
                 .use = Use::kRead,
                 .verdict = Verdict::kRefused},
        RuleCase{
            .name = "AccountsSocket", .entry = {.type = S_IFSOCK}, .verdict = Verdict::kRefused},
        RuleCase{.name = "OwnFifo", .entry = {.type = S_IFIFO}, .user = kAccount},
        // Refused when it is another account's terminal; allowed when its own.
        RuleCase{.name = "AccountsTerminal",
                 .entry = {.type = S_IFCHR},
                 .terminal = true,
                 .verdict = Verdict::kRefused},
        RuleCase{
            .name = "OwnTerminal", .entry = {.type = S_IFCHR, .owner = kRoot}, .terminal = true},
        RuleCase{.name = "AccountsCharacterDeviceNotATerminal", .entry = {.type = S_IFCHR}},
        // Refused: a block device, whoever owns it, read or written.
        RuleCase{.name = "RootsBlockDeviceWritten",
                 .entry = {.type = S_IFBLK, .owner = kRoot},
                 .directory = kRootsDirectory,
                 .verdict = Verdict::kRefused},
        RuleCase{.name = "OwnBlockDeviceRead",
                 .entry = {.type = S_IFBLK, .owner = kRoot},
                 .use = Use::kRead,
                 .verdict = Verdict::kRefused},
        // --- Entries with more than one name ---
        // Decided by the directory that holds the name, once looked at.
        RuleCase{.name = "SecondNameAsksForTheDirectory",
                 .entry = kRootsFileTwice,
                 .verdict = Verdict::kNeedsDirectory},
        // Allowed when a regular file is only read: a record under each node's name.
        RuleCase{.name = "RootsFileTwiceOnlyRead", .entry = kRootsFileTwice, .use = Use::kRead},
        // Refused when a device or FIFO with a second name is read there.
        RuleCase{.name = "RootsCharacterDeviceTwiceRead",
                 .entry = {.type = S_IFCHR, .owner = kRoot, .names = 2},
                 .directory = kAccountsDirectory,
                 .use = Use::kRead,
                 .verdict = Verdict::kRefused},
        // Refused when the directory belongs to another account than the file's owner.
        RuleCase{.name = "RootsFileTwiceInTheAccountsDirectory",
                 .entry = kRootsFileTwice,
                 .directory = kAccountsDirectory,
                 .verdict = Verdict::kRefused},
        RuleCase{.name = "RootsCharacterDeviceTwiceInTheAccountsDirectory",
                 .entry = {.type = S_IFCHR, .owner = kRoot, .names = 2},
                 .directory = kAccountsDirectory,
                 .verdict = Verdict::kRefused},
        RuleCase{.name = "RootsFifoTwiceInTheAccountsDirectory",
                 .entry = {.type = S_IFIFO, .owner = kRoot, .names = 2},
                 .directory = kAccountsDirectory,
                 .verdict = Verdict::kRefused},
        // Refused when a group or others may write the directory, root's
        // own included, sticky or not (an ACL's grant shows as the group's bits).
        RuleCase{.name = "RootsFileTwiceInASharedNodeDirectory",
                 .entry = kRootsFileTwice,
                 .directory = Holder{.owner = kRoot, .mode = 02775},
                 .verdict = Verdict::kRefused},
        RuleCase{.name = "RootsFileTwiceInAStickyDirectory",
                 .entry = kRootsFileTwice,
                 .directory = Holder{.owner = kRoot, .mode = 01777},
                 .verdict = Verdict::kRefused},
        RuleCase{.name = "RootsFileTwiceInAGroupStickyDirectory",
                 .entry = kRootsFileTwice,
                 .directory = Holder{.owner = kRoot, .mode = 01775},
                 .verdict = Verdict::kRefused},
        RuleCase{.name = "RootsFileTwiceInAnOtherWritableDirectory",
                 .entry = kRootsFileTwice,
                 .directory = Holder{.owner = kRoot, .mode = 0757},
                 .verdict = Verdict::kRefused},
        // Allowed when the directory is the owner's or root's and nobody else may write it.
        RuleCase{.name = "RootsFileTwiceInRootsDirectory",
                 .entry = kRootsFileTwice,
                 .directory = kRootsDirectory},
        RuleCase{.name = "AccountsFileTwiceInItsOwnDirectory",
                 .entry = kAccountsFileTwice,
                 .directory = kAccountsDirectory},
        RuleCase{.name = "AccountsFileTwiceInRootsDirectory",
                 .entry = kAccountsFileTwice,
                 .directory = kRootsDirectory},
        RuleCase{.name = "AccountsFileTwiceInAThirdAccountsDirectory",
                 .entry = kAccountsFileTwice,
                 .directory = Holder{.owner = kThird},
                 .verdict = Verdict::kRefused},
        // Whoever runs: the account's own run too.
        RuleCase{.name = "RootsFileTwiceInTheAccountsDirectoryForTheAccount",
                 .entry = kRootsFileTwice,
                 .directory = kAccountsDirectory,
                 .user = kAccount,
                 .verdict = Verdict::kRefused},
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
                 .verdict = Verdict::kRefused},
        RuleCase{.name = "AccountsLinkInAThirdAccountsStickyDirectory",
                 .entry = kAccountsLink,
                 .directory = Holder{.owner = kThird, .mode = 01777},
                 .target = kAccount,
                 .verdict = Verdict::kRefused},
        // Refused when a group may write the directory, even the link owner's own.
        RuleCase{.name = "AccountsLinkInItsGroupWritableDirectory",
                 .entry = kAccountsLink,
                 .directory = Holder{.mode = 0775},
                 .target = kAccount,
                 .verdict = Verdict::kRefused},
        // Allowed when a link with one name stands in a sticky directory of root.
        RuleCase{.name = "RootsLinkInRootsStickyDirectory",
                 .entry = kRootsLink,
                 .directory = Holder{.owner = kRoot, .mode = 01777}},
        // Refused when a link with a second name stands there: anyone could have made it.
        RuleCase{.name = "RootsLinkTwiceInRootsStickyDirectory",
                 .entry = kRootsLinkTwice,
                 .directory = Holder{.owner = kRoot, .mode = 01777},
                 .verdict = Verdict::kRefused},
        RuleCase{.name = "RootsLinkTwiceInRootsDirectory",
                 .entry = kRootsLinkTwice,
                 .directory = kRootsDirectory},
        RuleCase{.name = "RootsLinkTwiceInTheAccountsDirectory",
                 .entry = kRootsLinkTwice,
                 .directory = kAccountsDirectory,
                 .verdict = Verdict::kRefused},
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
                 .directory = Holder{.owner = kRoot, .mode = 01777},
                 .target = kAccount},
        RuleCase{.name = "AccountsLinkToRootsFile",
                 .entry = kAccountsLink,
                 .directory = kAccountsDirectory,
                 .target = kRoot,
                 .verdict = Verdict::kRefused},
        RuleCase{.name = "AccountsLinkTwiceToItsOwnFileInRootsStickyDirectory",
                 .entry = {.type = S_IFLNK, .names = 2},
                 .directory = Holder{.owner = kRoot, .mode = 01777},
                 .target = kAccount,
                 .verdict = Verdict::kRefused}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return info.param.name; });

}  // namespace
