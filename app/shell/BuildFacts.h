// What the build knew of the program it made: the day it was built (UTC, "2026-03-01")
// and the git branch and commit of the source, each "unknown" where git could not tell.
// The build writes their definitions (cmake/BuildFacts.cmake).
//
// Thread safety: constant texts, any thread.
#pragma once

const char* BuildDate();
const char* GitBranch();
const char* GitCommit();
