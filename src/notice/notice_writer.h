// The two display files: the ANSI notice (colour sequences and code page
// 437 box bytes) and the plain notice, both ended by CR LF line ends.
#ifndef GONGWISE_NOTICE_NOTICE_WRITER_H
#define GONGWISE_NOTICE_NOTICE_WRITER_H

#include <string_view>

#include "runtime/termination.h"

// Writes and closes NOTICEBASE.ans, then NOTICEBASE.bbs, on channel 1.
void WriteNotices(std::string_view message, std::string_view notice_base_name);

// Writes the text on channel 1, byte for byte, with no line end.
void WriteChannelText(std::string_view text, CallSite site);

// Writes the text and then the line end 0D 0A on channel 1.
void WriteChannelLine(std::string_view text, CallSite site);

#endif
