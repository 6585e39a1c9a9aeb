/*
 * Passes finished log entries to one replaceable writer; setup builds and configures that writer
 * before installing the handler, and the quiet mode raises the threshold and gives the platform
 * log an empty sink.
 */
#include "app/shell/ProgramLog.h"

#include "platform/ns/Log.h"

std::unique_ptr<logging::FDLogWriter> g_logWriter;

void ProgramLogHandler(const logging::LogEntry& entry) {
  if (g_logWriter) g_logWriter->Write(entry);
}

void SetUpProgramLog() {
  logging::SetLogThreshold(-1);
  g_logWriter.reset();
  g_logWriter = std::make_unique<logging::FDLogWriter>(2);
  g_logWriter->setShowPid(false);
  g_logWriter->setShowThreadId(true);
  g_logWriter->setShowDate(false);
  g_logWriter->setShowTicks(false);
  logging::SetLogHandler(&ProgramLogHandler);
}

void QuietenProgramLog() {
  logging::SetLogThreshold(logging::LOG_WARNING);
  ns::Log::setSink([](std::string_view) {});
}
