#pragma once
// How zefctl runs a long operation: what it is doing goes to standard error as it changes
// (progress texts and status texts, unless --quiet), Ctrl-C or SIGTERM cancels it (the exchange
// under way ends at once), and its one outcome decides the exit code.

#include "link/Operation.h"

namespace zef::cli {

class CliSession;

// Runs the operation to its end and returns its outcome. A failure's message is not printed:
// the command says what failed in its own words. A command that prints the operation's course
// itself passes printTexts false.
OperationResult RunOperation(CliSession &session, Operation &operation, bool printTexts = true);

// 0 for done; 1 for cancelled or failed.
int ExitCodeOf(const OperationResult &result);

} // namespace zef::cli
