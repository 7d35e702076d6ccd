#pragma once
// The program without windows, for a systemd timer or a cron line:
//   qvpmanager --run-job <name> --app <application> --user <user> [--queue] [--jobid <id>]
//              [--jobval <value>] [--schjobid <id>] [--param name(T)=value ...] [--report-table <table>]
//              [--password-file <file>]
//   qvpmanager --files-to-db --app <application> --user <user> [--password-file <file>]
//   qvpmanager --help
// The application is looked up in qvapps.xml of the current folder, which is also the program's
// folder of the run (trace files, drop folders). The user's password comes from the first line of
// standard input or from a file only its owner may read; never from an argument. The runner looks
// a named job up itself, sets what the engine leaves to its host (mail account, report table,
// iview pages, structure loader) and exits with 1, one line on standard error, when the run
// raised, logged an error, or marked rows of its job table failed.

#include <QStringList>

// True when the arguments ask for a job run without windows.
bool IsHeadlessJob(const QStringList& args);
// Runs the job the arguments name; the process's exit code.
int RunHeadlessJob(const QStringList& args);
