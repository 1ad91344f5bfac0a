// File name resolution against a current drive C whose current directory is
// BBS\NODE1 (drive E has WORK, drive D has none): the drive and directory
// steps, the character classes, the eight-plus-three component rules, the
// wildcard mark and the 128-character limit. A refused name ends the run with
// the fatal error report at the caller's call site.
#include "runtime/file_names.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "expected_output.h"
#include "fake_host.h"

namespace {

// The address the reports are checked for is this site written as segment and offset, four
// upper-case hex digits each. The two constants have to be changed together.
constexpr CallSite kSite{0x0A1B, 0x00C2};
constexpr const char* kAddress = "0A1B:00C2";
constexpr const char* kBadFileName = "Bad file name";
constexpr const char* kDeviceUnavailable = "Device unavailable";

// A null refusal makes the row expect a path and a wildcard mark, and any other value makes it
// expect a report. The directory is written without drive or outer backslashes, so an empty one
// means the root.
struct NameCase {
  const char* name = "";
  std::string input;
  std::string resolved;                  // the resolved path; unused when refused
  bool wildcard = false;                 // the mark of the last component
  const char* refusal = nullptr;         // the message of the report, or none
  std::string directory = "BBS\\NODE1";  // the current directory of drive C
};

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of NameCase. Failures then show the row's name instead of a dump of the fields.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

NameCase Resolves(const char* name, std::string input, std::string resolved) {
  NameCase c;
  c.name = name;
  c.input = std::move(input);
  c.resolved = std::move(resolved);
  return c;
}

// Builds on Resolves and changes only the mark. Rows made by plain Resolves still check the mark,
// but for false.
NameCase ResolvesWild(const char* name, std::string input, std::string resolved) {
  NameCase c = Resolves(name, std::move(input), std::move(resolved));
  c.wildcard = true;
  return c;
}

// The message must not be null, because a null refusal would turn the row into one that expects
// success with an empty path.
NameCase Refused(const char* name, std::string input, const char* message = kBadFileName) {
  NameCase c;
  c.name = name;
  c.input = std::move(input);
  c.refusal = message;
  return c;
}

// Wraps a row that is already built, so it works with Resolves, ResolvesWild and Refused alike.
NameCase InDirectory(NameCase c, std::string directory) {
  c.directory = std::move(directory);
  return c;
}

// Components of seven letters and a backslash, cut to the length; the last
// byte is never a separator for the lengths used here.
std::string LongName(std::size_t length) {
  std::string text;
  while (text.size() < length) text += "ABCDEFG\\";
  // The loop adds whole groups of eight, so the text can overshoot and is cut back here. For 115
  // it grows to 120 and keeps 14 groups and "ABC"; with the 13 characters of the directory that
  // makes 128. For 124 it ends in "ABCD", and "C:\" before it and a backslash after it give 3 +
  // 124 + 1 = 128. A multiple of eight would end in a backslash.
  text.resize(length);
  return text;
}

class ResolveFileNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ResolveFileNameTest, ResolvesOrRefuses) {
  const NameCase& c = GetParam();
  fake::Reset();
  fake::Host().current_drive = 'C';
  // Drive D is left out on purpose: names relative to it must be refused, while an absolute name
  // such as d:\x\y needs no current directory and still resolves.
  fake::Host().current_directories = {{'C', c.directory}, {'E', "WORK"}};
  ResolvedPath result;
  // Set only when the call comes back. Both outcomes end with exit code 0, so the exit code alone
  // cannot tell a resolved name from a refused one.
  bool returned = false;
  const int exit_code = fake::RunToEnd([&] {
    result = ResolveFileName(c.input, kSite);
    returned = true;
  });
  EXPECT_EQ(exit_code, 0);
  if (c.refusal == nullptr) {
    // Stops the row here if the run ended early, since the result would still hold its initial
    // value. The output printed with the failure shows what was reported instead.
    ASSERT_TRUE(returned) << fake::Host().standard_output;
    EXPECT_EQ(result.path, c.resolved);
    EXPECT_EQ(result.wildcard, c.wildcard);
    EXPECT_EQ(fake::Host().standard_output, "");
  } else {
    EXPECT_FALSE(returned) << result.path;
    // The whole output is compared, so text before or after the report fails the row too.
    EXPECT_EQ(fake::Host().standard_output, expected::ReportText(c.refusal, kAddress));
  }
  // Holds for both outcomes: resolving or refusing a name must leave no request recorded at the
  // host.
  EXPECT_TRUE(fake::Host().requests.empty());
}

// The typed part is upper-cased, but the host's directory is kept as given, hence C:\bbs\node1\X.
// A drive alone gives its directory with a backslash at the end, and the root must not give two.
// The last argument makes the test names, which GoogleTest wants unique within the suite and free
// of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    CurrentDirectoryStep, ResolveFileNameTest,
    ::testing::Values(Resolves("RelativeName", "status.dat", R"(C:\BBS\NODE1\STATUS.DAT)"),
                      Resolves("ParentDirectory", R"(..\status.dat)", R"(C:\BBS\STATUS.DAT)"),
                      Resolves("OtherDriveAbsolute", R"(d:\x\y)", R"(D:\X\Y)"),
                      Resolves("SlashKeptAsTyped", "/x", "C:/X"),
                      Resolves("DriveAloneEndsWithBackslash", "c:", R"(C:\BBS\NODE1\)"),
                      Resolves("CurrentDirectoryPoint", R"(.\x)", R"(C:\BBS\NODE1\X)"),
                      Resolves("DriveThenRelativeName", "c:x", R"(C:\BBS\NODE1\X)"),
                      Resolves("OtherDriveUsesItsOwnDirectory", "e:x", R"(E:\WORK\X)"),
                      Resolves("OtherDriveAlone", "e:", R"(E:\WORK\)"),
                      Refused("UnknownDriveRelative", "d:x", kDeviceUnavailable),
                      Refused("UnknownDriveAlone", "d:", kDeviceUnavailable),
                      InDirectory(Resolves("RootGivesOneBackslash", "x", R"(C:\X)"), ""),
                      InDirectory(Resolves("RootDriveAlone", "c:", R"(C:\)"), ""),
                      InDirectory(Refused("ParentOfRoot", R"(..\x)"), ""),
                      InDirectory(Resolves("DirectoryKeptAsTheHostGivesIt", "x",
                                           R"(C:\bbs\node1\X)"),
                                  "bbs\\node1")),
    [](const auto& info) { return std::string(info.param.name); });

// A name part that runs past eight characters gets a point inserted, and the extension is cut to
// three: ABCDEFGHIJKLMN becomes ABCDEFGH.IJK and LMN is dropped. When a typed point follows the
// ninth character, as in ABCDEFGHI.ANS, the name is refused rather than cut. Starting from
// BBS\NODE1, two parent steps reach the root and a third is refused.
INSTANTIATE_TEST_SUITE_P(
    Points, ResolveFileNameTest,
    ::testing::Values(
        Refused("AboveRootOfDrive", R"(C:\..)"), Refused("AboveRootWithSlash", "/.."),
        Resolves("UpToRoot", R"(C:\BBS\..)", R"(C:\)"), Refused("TwiceAboveRoot", R"(\BBS\..\..)"),
        Resolves("TwoParents", R"(..\..\x)", R"(C:\X)"), Refused("ThreeParents", R"(..\..\..\x)"),
        Resolves("PointInTheMiddle", R"(x\.\y)", R"(C:\BBS\NODE1\X\Y)"),
        Resolves("ParentInTheMiddle", R"(x\..\y)", R"(C:\BBS\NODE1\Y)"),
        Resolves("LastPointAsIfSeparatorFollowed", R"(x\.)", R"(C:\BBS\NODE1\X\)"),
        Resolves("LastParentAsIfSeparatorFollowed", R"(x\..)", R"(C:\BBS\NODE1\)"),
        Resolves("PointAlone", ".", R"(C:\BBS\NODE1\)"),
        Resolves("ParentAlone", "..", R"(C:\BBS\)"), Refused("ExtensionAlone", ".ANS"),
        Refused("ThreePoints", "..."), Refused("CharacterAfterTwoPoints", "..X"),
        Refused("SecondPoint", "A.B.C"), Refused("TwoPointsAfterName", "A.."),
        Refused("NineCharactersThenExtension", "ABCDEFGHI.ANS"),
        Resolves("PointAtEndStays", "x.", R"(C:\BBS\NODE1\X.)"),
        Resolves("EightPlusThree", "ABCDEFGH.ABC", R"(C:\BBS\NODE1\ABCDEFGH.ABC)"),
        Resolves("NinthCharacterStartsExtension", "ABCDEFGHI", R"(C:\BBS\NODE1\ABCDEFGH.I)"),
        Resolves("PointInserted", "ABCDEFGHIJ", R"(C:\BBS\NODE1\ABCDEFGH.IJ)"),
        Resolves("ExtensionCut", "ABC.DEFG", R"(C:\BBS\NODE1\ABC.DEF)"),
        Resolves("InsertedExtensionCut", "ABCDEFGHIJKLMN", R"(C:\BBS\NODE1\ABCDEFGH.IJK)"),
        Resolves("RulesPerComponent", R"(A.BCDE\ABCDEFGHIJ)", R"(C:\BBS\NODE1\A.BCD\ABCDEFGH.IJ)"),
        Resolves("EmptyComponentKept", R"(a\\b)", R"(C:\BBS\NODE1\A\\B)"),
        Resolves("SeparatorAtEndKept", R"(x\)", R"(C:\BBS\NODE1\X\)")),
    [](const auto& info) { return std::string(info.param.name); });

// The Nul row gives its length, because a plain literal would end at the zero byte and leave the
// valid name "A". Blanks count as characters: in "a b c d e" the eighth is a blank, so the point
// goes in before the E. Rows with control or high bytes use ordinary literals, as raw strings
// would keep the escapes as text.
INSTANTIATE_TEST_SUITE_P(
    Characters, ResolveFileNameTest,
    ::testing::Values(
        Refused("Tab", "A\tB"), Refused("Nul", std::string("A\0B", 3)), Refused("Byte01", "A\x01"),
        Refused("Byte1F", "\x1F"), Refused("QuotationMark", "A\"B"), Refused("PlusSign", "A+B"),
        Refused("Comma", "A,B"), Refused("Semicolon", "A;B"), Refused("LessThan", "A<B"),
        Refused("EqualsSign", "A=B"), Refused("GreaterThan", "A>B"), Refused("LeftBracket", "A[B"),
        Refused("RightBracket", "A]B"), Refused("VerticalBar", "A|B"),
        Refused("ColonThird", "AB:C"), Refused("SecondColon", "C:X:Y"), Refused("ColonFirst", ":X"),
        Refused("ColonAlone", ":"), Resolves("LeadingBlankKept", " x", R"(C:\BBS\NODE1\ X)"),
        Resolves("InnerBlanksKept", "a b.c d", R"(C:\BBS\NODE1\A B.C D)"),
        Resolves("BlanksCountInNamePart", "a b c d e", R"(C:\BBS\NODE1\A B C D .E)"),
        Resolves("OnlyAsciiLettersUpperCased", "a{z}`~\x7F", "C:\\BBS\\NODE1\\A{Z}`~\x7F"),
        Resolves("HighBytesUnchanged", "\x81\xE4.\xFF", "C:\\BBS\\NODE1\\\x81\xE4.\xFF"),
        Resolves("DeviceWordWithoutColonIsAFile", "kybd", R"(C:\BBS\NODE1\KYBD)"),
        Resolves("ConIsAFile", "con", R"(C:\BBS\NODE1\CON)")),
    [](const auto& info) { return std::string(info.param.name); });

// The characters * and ? stay in the path and are not expanded. The mark speaks for the last
// component alone, so a*\x leaves it false, and so does a?\, whose last component is empty.
INSTANTIATE_TEST_SUITE_P(
    Wildcards, ResolveFileNameTest,
    ::testing::Values(Resolves("InDirectoryComponentGoesOn", R"(a*\x)", R"(C:\BBS\NODE1\A*\X)"),
                      ResolvesWild("StarInLastComponent", "a*.dat", R"(C:\BBS\NODE1\A*.DAT)"),
                      ResolvesWild("QuestionMarkInLastComponent", "a?b", R"(C:\BBS\NODE1\A?B)"),
                      ResolvesWild("AfterDirectory", R"(x\a?)", R"(C:\BBS\NODE1\X\A?)"),
                      Resolves("ClearedBySeparator", R"(a?\)", R"(C:\BBS\NODE1\A?\)")),
    [](const auto& info) { return std::string(info.param.name); });

// The resolved path holds at most 128 characters; "C:\BBS\NODE1\" is 13.
INSTANTIATE_TEST_SUITE_P(
    Length, ResolveFileNameTest,
    ::testing::Values(Resolves("Exactly128", LongName(115), "C:\\BBS\\NODE1\\" + LongName(115)),
                      Refused("Exactly129", LongName(116)),
                      InDirectory(Resolves("DirectoryFills128",
                                           "c:", "C:\\" + LongName(124) + "\\"),
                                  LongName(124)),
                      InDirectory(Refused("DirectoryThenOneMore", "x"), LongName(124)),
                      InDirectory(Refused("DirectoryAlone129", "c:"), LongName(125))),
    [](const auto& info) { return std::string(info.param.name); });

struct DeviceCase {
  const char* name;
  std::string input;
  bool device;
};

void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.name; }

class IsDeviceNameTest : public ::testing::TestWithParam<DeviceCase> {};

// No fake host is set up here, so the answer has to come from the text alone.
TEST_P(IsDeviceNameTest, Tells) { EXPECT_EQ(IsDeviceName(GetParam().input), GetParam().device); }

// A device is one of the known four-character words at the very start with a colon as fifth
// character, in either case; what follows the colon does not matter, as in COM1:9600,N,8,1. CON:
// fails because its colon comes fourth, and C:KYBD: because the word is not at the start. The
// empty row covers input shorter than a word.
INSTANTIATE_TEST_SUITE_P(
    Names, IsDeviceNameTest,
    ::testing::Values(DeviceCase{"Kybd", "KYBD:", true}, DeviceCase{"LowerCase", "lpt1:", true},
                      DeviceCase{"WithSettings", "COM1:9600,N,8,1", true},
                      DeviceCase{"Scrn", "scrn:", true}, DeviceCase{"Cons", "Cons:", true},
                      DeviceCase{"Com2", "com2:", true}, DeviceCase{"Lpt2", "LPT2:x", true},
                      DeviceCase{"Lpt3", "lpt3:", true}, DeviceCase{"Pipe", "pipe:", true},
                      DeviceCase{"NoColon", "KYBD", false}, DeviceCase{"Con", "CON", false},
                      DeviceCase{"ConColon", "CON:", false}, DeviceCase{"Nul", "NUL:", false},
                      DeviceCase{"Com3", "COM3:", false}, DeviceCase{"Lpt4", "LPT4:", false},
                      DeviceCase{"FifthNotColon", "KYBDX", false},
                      DeviceCase{"AfterDrive", "C:KYBD:", false},
                      DeviceCase{"Prefixed", "XKYBD:", false}, DeviceCase{"Empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
