// The call site of every step of the program that can fail, as the fatal
// error report prints it (BBBB:OOOO). docs/call-sites.md lists them for
// sysops; keep the two in step. Numbers are never reused.
#ifndef GONGWISE_NOTICE_CALL_SITES_H
#define GONGWISE_NOTICE_CALL_SITES_H

#include "runtime/termination.h"

// Block 0010: the command line.
inline constexpr CallSite kSiteReadCommandLine{0x0010, 0x0008};
inline constexpr CallSite kSiteSplitNames{0x0010, 0x0018};

// Block 0020: the status record.
inline constexpr CallSite kSiteOpenStatus{0x0020, 0x0010};
inline constexpr CallSite kSiteTestStatusEnd{0x0020, 0x0020};
inline constexpr CallSite kSiteReadStatus{0x0020, 0x0030};
inline constexpr CallSite kSiteCloseStatus{0x0020, 0x0040};
inline constexpr CallSite kSiteTakeFlagText{0x0020, 0x0050};

// Block 0030: the ANSI notice.
inline constexpr CallSite kSiteNameAnsiNotice{0x0030, 0x0008};
inline constexpr CallSite kSiteOpenAnsiNotice{0x0030, 0x0010};
inline constexpr CallSite kSiteWriteAnsiNotice{0x0030, 0x0020};
inline constexpr CallSite kSiteCloseAnsiNotice{0x0030, 0x0030};

// Block 0040: the plain notice.
inline constexpr CallSite kSiteNamePlainNotice{0x0040, 0x0008};
inline constexpr CallSite kSiteOpenPlainNotice{0x0040, 0x0010};
inline constexpr CallSite kSiteWritePlainNotice{0x0040, 0x0020};
inline constexpr CallSite kSiteClosePlainNotice{0x0040, 0x0030};

// Block 0090, the close-down of channel 1, is the run-time's own
// (runtime/file_channel.cpp): 0090:0010.

#endif
