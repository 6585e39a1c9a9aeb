// The program's log output: one writer on the standard error stream, installed by the
// entry point before anything else runs, showing the thread id of each line and no
// process id, date or clock ticks.
//
// Thread safety: the writer is installed on the main thread before other threads start
// and lives until the process exits; the handler runs on whatever thread logs.
#pragma once

#include <memory>

#include "base/Logging.h"

// The program-wide writer. Its destructor runs when the process exits.
extern std::unique_ptr<logging::FDLogWriter> g_logWriter;

// The installed log handler: passes every finished entry to g_logWriter, and drops it
// while there is none.
void ProgramLogHandler(const logging::LogEntry& entry);

// Logs from the first debug level up, through a new writer on descriptor 2 (replacing
// and deleting any earlier one) that shows only the thread id, and installs
// ProgramLogHandler.
void SetUpProgramLog();

// The terminal as a user sees it when the log was not asked for (the entry point's
// --verbose asks): warnings and errors only, which say what went wrong and what to look
// at, and nothing of the platform log, whose lines a device keeps in its console for the
// developer rather than showing them.
void QuietenProgramLog();
