#pragma once
// Ends the program in an orderly way on SIGINT and SIGTERM (Ctrl+C in the terminal, a
// session logging out, a script stopping the demo): the handler only notes the signal, and
// the callback runs later on the event loop, where closing windows and writing files is safe.

#include <functional>

namespace zef {

// Installs the handlers once per process; a later call replaces the callback.
void QuitOnSignal(std::function<void()> onSignal);

} // namespace zef
