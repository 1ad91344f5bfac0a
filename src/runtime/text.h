// Text values: one byte per character, positions counted from 1 in the
// program's own terms. A text that cannot be stored for lack of memory
// ends the run with error 14, "Out of string space".
#ifndef GONGWISE_RUNTIME_TEXT_H
#define GONGWISE_RUNTIME_TEXT_H

#include <new>
#include <string>

#include "runtime/error_messages.h"
#include "runtime/termination.h"

using Text = std::string;

// Runs a step that builds a text; a failed allocation inside it ends the
// run with error 14 at the call site of that step.
template <typename Build>
auto BuildText(CallSite site, Build build) -> decltype(build()) {
  try {
    return build();
  } catch (const std::bad_alloc&) {
    ReportFatalError(kErrorOutOfStringSpace, site);
  }
}

#endif
