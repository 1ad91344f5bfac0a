#include "notice/notice_writer.h"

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
constexpr char kHorizontalByte = '\xC4';

constexpr std::string_view kMoreOff = "@MOREOFF@";
constexpr std::string_view kTwoBlanks = "  ";

void WriteAnsiNotice(std::string_view message, std::string_view run, CallSite site) {
  WriteChannelLine(kMoreOff, site);

  WriteChannelText(kWhiteOnBlack, site);
  WriteChannelText(kRightHalfBlock, site);
  WriteChannelText(kWhiteOnWhite, site);
  WriteChannelText(kCornerDownRight, site);
  WriteChannelText(kHorizontal, site);
  WriteChannelText(kHorizontal, site);
  WriteChannelText(run, site);
  WriteChannelText(kHorizontal, site);
  WriteChannelText(kHorizontal, site);
  WriteChannelText(kBlackOnWhite, site);
  WriteChannelText(kCornerDownLeft, site);
  WriteChannelText(kGreyOnBlack, site);
  WriteChannelLine(kLeftHalfBlock, site);

  WriteChannelText(kWhiteOnBlack, site);
  WriteChannelText(kRightHalfBlock, site);
  WriteChannelText(kWhiteOnWhite, site);
  WriteChannelText(kVertical, site);
  WriteChannelText(kBlackOnWhite, site);
  WriteChannelText(kTwoBlanks, site);
  WriteChannelText(message, site);
  WriteChannelText(kTwoBlanks, site);
  WriteChannelText(kVertical, site);
  WriteChannelText(kGreyOnBlack, site);
  WriteChannelLine(kLeftHalfBlock, site);

  WriteChannelText(kWhiteOnBlack, site);
  WriteChannelText(kRightHalfBlock, site);
  WriteChannelText(kWhiteOnWhite, site);
  WriteChannelText(kCornerUpRight, site);
  WriteChannelText(kBlackOnWhite, site);
  WriteChannelText(kHorizontal, site);
  WriteChannelText(kHorizontal, site);
  WriteChannelText(run, site);
  WriteChannelText(kHorizontal, site);
  WriteChannelText(kHorizontal, site);
  WriteChannelText(kCornerUpLeft, site);
  WriteChannelText(kGreyOnBlack, site);
  WriteChannelLine(kLeftHalfBlock, site);

  WriteChannelLine("", site);

  WriteChannelText(kMagentaOnBlack, site);
  WriteChannelText(" Gongwise Version 2.0", site);
  WriteChannelText(kGreyOnBlack, site);
  WriteChannelLine(" by Quillfen", site);

  WriteChannelLine("", site);

  WriteChannelText(kWhiteOnBlack, site);
  WriteChannelText(kRightHalfBlock, site);
  WriteChannelText(kBlackOnWhite, site);
  WriteChannelText(" Press ENTER to continue. ", site);
  WriteChannelText(kGreyOnBlack, site);
  WriteChannelText(kLeftHalfBlock, site);
  WriteChannelText("@OK@", site);
  WriteChannelLine(kReset, site);
}

void WritePlainNotice(std::string_view message, CallSite site) {
  WriteChannelLine(kMoreOff, site);
  WriteChannelLine(message, site);
  WriteChannelLine("", site);
  WriteChannelLine("Gongwise Version 2.0 by Quillfen", site);
  WriteChannelLine("", site);
  WriteChannelLine("Press ENTER to continue.@OK@", site);
  WriteChannelLine("", site);
}

}  // namespace

void WriteChannelText(std::string_view text, CallSite site) {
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
