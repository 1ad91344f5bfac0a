// gongwise STATUSFILE NOTICEBASE
//
// Reads the host's status record and writes NOTICEBASE.ANS and
// NOTICEBASE.BBS, the page-bell notices shown to callers.
#include "notice/call_sites.h"
#include "notice/run_sequence.h"
#include "platform/host.h"
#include "runtime/file_channel.h"
#include "runtime/termination.h"
#include "runtime/text.h"

int main(int argc, char** argv) {
  StartRun();
  RegisterChannelCloseDown();
  RunSequence(TakeCommandTail(argc, argv, kSiteReadCommandLine));
}
