// SIGINT and SIGTERM: the first asks the run to stop, a second one ends the process at once.
#pragma once

// Fetches the text of message 2032 and installs the handler for SIGINT and SIGTERM (one-shot:
// the default action comes back as the handler runs). 0, or the errno of sigaction.
int SkarpelRegisterSignalHandlers();
// Sets the interrupt flag of globalSkarpelCtx and writes the prepared text to standard output.
// Only async-signal-safe calls are made here.
void SkarpelSignalHandler(int signal_number);
