/*
 * Sends the two display files byte by byte over the one file channel, the framed ANSI text first
 * and then the plain one. WriteNotices opens a file, lets a layout function send its lines, and
 * closes it before the next open, because both files use the same channel. Each line travels as a
 * list of pieces through WriteNoticeLine down to PutByte. The call site goes along with it, so
 * that a failure is reported under the notice being written.
 */
#include "notice/notice_writer.h"

#include <initializer_list>

#include "notice/call_sites.h"
#include "runtime/file_channel.h"
#include "runtime/text.h"

namespace {

// Colour sequences: ESC and a select-graphic-rendition request.
constexpr std::string_view kWhiteOnBlack = "\x1b[1;37;40m";
constexpr std::string_view kWhiteOnWhite = "\x1b[1;37;47m";
constexpr std::string_view kBlackOnWhite = "\x1b[0;30;47m";
constexpr std::string_view kGreyOnBlack = "\x1b[1;30;40m";
constexpr std::string_view kMagentaOnBlack = "\x1b[1;35;40m";
constexpr std::string_view kReset = "\x1b[0m";

// Code page 437 characters, one byte each.
constexpr std::string_view kCornerDownRight = "\xDA";
constexpr std::string_view kCornerDownLeft = "\xBF";
constexpr std::string_view kCornerUpRight = "\xC0";
constexpr std::string_view kCornerUpLeft = "\xD9";
constexpr std::string_view kHorizontal = "\xC4";
constexpr std::string_view kVertical = "\xB3";
constexpr std::string_view kRightHalfBlock = "\xDE";
constexpr std::string_view kLeftHalfBlock = "\xDD";
// The same byte as kHorizontal, but as a character, to fill a Text with.
constexpr char kHorizontalByte = '\xC4';

constexpr std::string_view kMoreOff = "@MOREOFF@";
constexpr std::string_view kTwoBlanks = "  ";
constexpr std::string_view kAnsiBanner = " Gongwise Version 2.0";
constexpr std::string_view kAnsiAuthor = " by Quillfen";
constexpr std::string_view kAnsiPrompt = " Press ENTER to continue. ";
constexpr std::string_view kOk = "@OK@";
constexpr std::string_view kPlainBanner = "Gongwise Version 2.0 by Quillfen";
constexpr std::string_view kPlainPrompt = "Press ENTER to continue.@OK@";

// One line of a notice: its pieces one after the other, the last one with
// the line end. No pieces make an empty line.
void WriteNoticeLine(CallSite site, std::initializer_list<std::string_view> pieces) {
  // Counts the pieces still to come: with three pieces it goes 2, 1, 0, and only the piece that
  // meets 0 gets the line end.
  std::size_t left = pieces.size();
  for (std::string_view piece : pieces) {
    if (--left > 0) {
      WriteChannelText(piece, site);
    } else {
      WriteChannelLine(piece, site);
    }
  }
  // The loop does not run for an empty list, so the bare line end is written here.
  if (pieces.size() == 0) WriteChannelLine("", site);
}

// The eight lines of the ANSI notice. `run` is the message's width of
// horizontal lines.
void WriteAnsiNotice(std::string_view message, std::string_view run, CallSite site) {
  WriteNoticeLine(site, {kMoreOff});
  // The top and left edges are bright white on white, the right and bottom ones black, which makes
  // the box look raised. The two horizontals on either side of the run match the two blanks beside
  // the message: for 45 characters, 2 + 45 + 2 = 49 cells between the corners.
  WriteNoticeLine(site, {kWhiteOnBlack, kRightHalfBlock, kWhiteOnWhite, kCornerDownRight,
                         kHorizontal, kHorizontal, run, kHorizontal, kHorizontal, kBlackOnWhite,
                         kCornerDownLeft, kGreyOnBlack, kLeftHalfBlock});
  WriteNoticeLine(site, {kWhiteOnBlack, kRightHalfBlock, kWhiteOnWhite, kVertical, kBlackOnWhite,
                         kTwoBlanks, message, kTwoBlanks, kVertical, kGreyOnBlack, kLeftHalfBlock});
  WriteNoticeLine(site, {kWhiteOnBlack, kRightHalfBlock, kWhiteOnWhite, kCornerUpRight,
                         kBlackOnWhite, kHorizontal, kHorizontal, run, kHorizontal, kHorizontal,
                         kCornerUpLeft, kGreyOnBlack, kLeftHalfBlock});
  WriteNoticeLine(site, {});
  WriteNoticeLine(site, {kMagentaOnBlack, kAnsiBanner, kGreyOnBlack, kAnsiAuthor});
  WriteNoticeLine(site, {});
  // The reset comes last, so that the colours do not carry over into whatever is shown next.
  WriteNoticeLine(site, {kWhiteOnBlack, kRightHalfBlock, kBlackOnWhite, kAnsiPrompt, kGreyOnBlack,
                         kLeftHalfBlock, kOk, kReset});
}

// The seven lines of the plain notice.
void WritePlainNotice(std::string_view message, CallSite site) {
  WriteNoticeLine(site, {kMoreOff});
  WriteNoticeLine(site, {message});
  WriteNoticeLine(site, {});
  WriteNoticeLine(site, {kPlainBanner});
  WriteNoticeLine(site, {});
  WriteNoticeLine(site, {kPlainPrompt});
  WriteNoticeLine(site, {});
}

}  // namespace

void WriteChannelText(std::string_view text, CallSite site) {
  // The cast keeps the box bytes positive: C4 goes out as 196, not -60, where char is signed.
  for (char c : text) PutByte(static_cast<unsigned char>(c), site);
}

void WriteChannelLine(std::string_view text, CallSite site) {
  WriteChannelText(text, site);
  PutByte(0x0D, site);
  PutByte(0x0A, site);
}

void WriteNotices(std::string_view message, std::string_view notice_base_name) {
  const std::size_t width = message.size();
  const Text run = RunTextStep(kSiteNameAnsiNotice, [&] { return Text(width, kHorizontalByte); });

  // RunSequence has already turned away a base name with a point, so this adds the only extension.
  const Text ansi_name =
      RunTextStep(kSiteNameAnsiNotice, [&] { return Text(notice_base_name) + ".ans"; });
  OpenForWriting(ansi_name, kSiteOpenAnsiNotice);
  WriteAnsiNotice(message, run, kSiteWriteAnsiNotice);
  CloseChannel(kSiteCloseAnsiNotice);

  const Text plain_name =
      RunTextStep(kSiteNamePlainNotice, [&] { return Text(notice_base_name) + ".bbs"; });
  OpenForWriting(plain_name, kSiteOpenPlainNotice);
  WritePlainNotice(message, kSiteWritePlainNotice);
  CloseChannel(kSiteClosePlainNotice);
}
