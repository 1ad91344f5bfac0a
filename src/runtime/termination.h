// How a run starts and ends: the console flags, the close-down actions,
// the normal end and the fatal error report. Every way out ends the
// process with exit code 0; callers' batch files rely on it.
#ifndef GONGWISE_RUNTIME_TERMINATION_H
#define GONGWISE_RUNTIME_TERMINATION_H

#include <cstdint>
#include <string_view>

// The place in the program's own steps from which a failing operation was
// called, printed as BBBB:OOOO. The values are fixed constants, listed in
// docs/call-sites.md, so the same failure gives the same address in every
// build.
struct CallSite {
  std::uint16_t block;
  std::uint16_t offset;
};

using CloseDownAction = void (*)();

// Takes over device errors, sets the console flags (standard output first,
// then standard input) and switches break checking off.
void StartRun();

// Registers an action that both ends run, in the order of registration,
// before the settings taken over by StartRun are given back.
void RegisterCloseDownAction(CloseDownAction action);

// Writes the text and the line end 0D 0A to standard output; a failure to
// write is ignored.
void WriteConsoleLine(std::string_view text);

// The normal end: close-down, settings given back, exit code 0.
[[noreturn]] void EndRun();

// The fatal error report for the error number at the call site, then the
// close-down, the pause prompt when both standard handles are the console,
// and exit code 0.
[[noreturn]] void ReportFatalError(int error_number, CallSite site);

// The console flags as StartRun set them.
bool StandardInputIsConsole();
bool StandardOutputIsConsole();

#endif
