#pragma once
// Raw printing of a finished text file on Linux. The bytes go unchanged to a CUPS queue through
// `lp` (run by QProcess with an argument list, never through a shell) or to a path:
//  - the local setting "dosprinter" names the destination: empty for the default queue, an
//    absolute path (a device such as /dev/usb/lp0, or a file) that the bytes are written to, or
//    a queue name;
//  - a network printer is a host and a queue ("share") given by the caller.
// Queue and host names are checked: no blank, no control character, no leading "-".

#include <QString>
#include <QStringList>

class TGeneralFunctions;

namespace DirectPrint {

// A queue or host name fit to be passed to lp.
bool IsValidPrinterName(const QString& name);
// A file name without folders ("a.txt"), refused when it holds "/", "\", ".." or a control
// character or starts with "-".
bool IsValidBaseName(const QString& name);
// StartPath + name after IsValidBaseName; raises EQvError("Invalid file name ...") otherwise.
QString FileUnderStartPath(TGeneralFunctions* gf, const QString& name);

// The argument list for lp (without the program).
QStringList LpArguments(const QString& host, const QString& queue, const QString& file);

// Sends the file to the local destination of the setting "dosprinter". Raises EQvError with
// the reason when the destination is refused, lp cannot be run or reports a failure.
void PrintLocal(TGeneralFunctions* gf, const QString& file);
// Sends the file to queue on host.
void PrintNetwork(const QString& host, const QString& queue, const QString& file);
// Runs lp with the arguments (PATH decides which lp) and waits up to timeoutMs for it; raises
// EQvError when it cannot be started, does not finish in time (it is stopped) or fails.
void RunLp(const QStringList& args, int timeoutMs = 60000);

}  // namespace DirectPrint
