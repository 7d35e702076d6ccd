#pragma once
// The trace and log writer of one session, reached as gf.DoDebug.
//  - Msg: step-by-step trace lines, written to the trace file only while Active is on; otherwise
//    collected in memory (while debugcomp is set) or dropped, without touching the disk.
//  - Log: error and event lines, always appended to the log file (a service session writes
//    none unless rapid posting is on).
// Each line is one open, append and close of its file, CRLF-ended, in Windows-1252. A text that
// opens a step starts with ">>" and gets an empty line in front of it. Writers never raise.
// The files are created readable by their owner only (0600); a symlink at a file's place is
// not followed (the line fails as the file could not be opened).

#include "StringList.h"

#include <QString>
#include <functional>

using TOnDebug = std::function<void(const QString& s)>;

class TDoDebug {
public:
    TDoDebug();
    ~TDoDebug();
    TDoDebug(const TDoDebug&) = delete;
    TDoDebug& operator=(const TDoDebug&) = delete;

    bool Active() const { return fActive; }
    void SetActive(bool value);

    void WriteMsg(const QString& s);
    void CollectMsg(const QString& s);
    void Log(const QString& s);
    void clear() {}
    // Whether a trace line would reach anything: false only while the default collector would
    // drop it. Callers on hot paths ask first, so they build no text that nobody reads.
    bool Tracing() const;

    bool fActive = false;
    // The trace entry point; bound to WriteMsg while Active, to CollectMsg otherwise.
    TOnDebug Msg;
    // Told every line Log is given (also where a service session writes none), so a host can judge its own run by
    // what it logged rather than by a log file that other processes share.
    TOnDebug OnLog;
    QString filename;
    QString debugcomp;
    QString exedetails;
    QString Qvp_logfname;
    TStringList tracefile;
    bool isservice = false;
    bool bWriteFlag = true;
    bool IsRapidPost = false;
};

// The day trace of the structure builder: written only while the file "traceequaltotrue.txt"
// exists in the program folder, to "dLog" + yymmdd + ".txt" there. Raises EQvError when the
// file cannot be written.
void WriteTraceLine(const QString& s);

// Appends one text as a CRLF line in Windows-1252 (with an empty line first when it starts with
// ">>"); returns 0 or the system's error number. Shared by the writers above.
int AppendTraceText(const QString& path, const QString& s);
