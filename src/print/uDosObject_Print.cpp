// Text print output: the job file in the start folder, the batch files' second lines kept up to
// date for the installation, and the job handed to the printer without a shell: "lp -o raw" for
// the local printer, smbclient for the network printer that PrinterDetails.txt names.

#include "uDosObject.h"

#include "Errors.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UserInterface.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>

namespace uDosObject {

namespace {

// Returns the lines only when there are at least two, so callers can rewrite index 1 without
// testing the count themselves. A shorter file ends the print with an error.
TStringList LoadBatch(const QString& path)
{
    TStringList lines;
    lines.LoadFromFile(path);
    if (lines.Count() < 2)
        throw EQvError(QStringLiteral("The file ") + path + QStringLiteral(" must have at least two lines"));
    return lines;
}

// The pattern needs at least one character and allows no blanks, so a name with a space before or
// after it is refused. The caller's own tests trim only to find out whether a name is empty.
bool IsHostOrShare(const QString& s)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9._-]+$"));
    return re.match(s).hasMatch();
}

} // namespace

// The result names the route Print takes; an empty result means that PrinterDetails.txt could not
// be used and the user has been told why. NetHost and NetShare are filled only for the network
// route. Handle.bat has already been saved by the time the details are checked.
QString TDosObject::ModifyHandleFile(int RandomNo)
{
    NetHost.clear();
    NetShare.clear();
    QString result = QStringLiteral("Handle.bat");
    const QString job = QStringLiteral("DPfile") + QString::number(RandomNo) + QStringLiteral(".txt");
    const QString start = StartPath();
    TStringList handle = LoadBatch(start + QStringLiteral("Handle.bat"));
    // The lower-case copy is searched and is also the base of the new line. In "type dpfile12.txt
    // >prn" p is 5 and q is 13, so the 12 characters "dpfile12.txt" give way to the new job name.
    const QString second = LowerCase(handle[1]);
    const qsizetype p = second.indexOf(QLatin1String("dpfile"));
    const qsizetype q = p >= 0 ? second.indexOf(QLatin1String(".txt"), p) : -1;
    if (p >= 0 && q >= 0)
        handle.SetStrings(1, QString(second).replace(second.mid(p, q + 4 - p), job));
    else
        handle.SetStrings(1, QStringLiteral("type ") + job + QStringLiteral(" >prn"));
    handle.SaveToFile(start + QStringLiteral("Handle.bat"), TTextEncoding::Ansi);
    const QString detailsFile = start + QStringLiteral("PrinterDetails.txt");
    if (QFile::exists(detailsFile)) {
        TStringList details;
        details.LoadFromFile(detailsFile);
        // A details file of fewer than two lines chooses no network printer, and the local route
        // stands.
        if (details.Count() > 1) {
            if (Trim(details[0]).isEmpty()) {
                Message(QStringLiteral("Please provide the computer name or the IP address where the printer is "
                                       "located in the file 'PrinterDetails.txt'"));
                return QString();
            }
            if (Trim(details[1]).isEmpty()) {
                Message(QStringLiteral("Please provide the share name of the printer in the file "
                                       "''PrinterDetails.txt'"));
                return QString();
            }
            // The two names go to smbclient as they stand, so they must be plain names.
            if (!IsHostOrShare(details[0]) || !IsHostOrShare(details[1])) {
                Message(QStringLiteral("The computer name and the share name in the file 'PrinterDetails.txt' may "
                                       "hold only letters, digits, '.', '_' and '-'"));
                return QString();
            }
            TStringList network = LoadBatch(start + QStringLiteral("HandleNetworkPrint.bat"));
            network.SetStrings(1, QStringLiteral("print /d:\\\\") + details[0] + u'\\' + details[1] + u' ' + start + job);
            network.SaveToFile(start + QStringLiteral("HandleNetworkPrint.bat"), TTextEncoding::Ansi);
            NetHost = details[0];
            NetShare = details[1];
            result = QStringLiteral("HandleNetworkPrint.bat");
        }
    }
    return result;
}

void TDosObject::Print()
{
    // The number runs from 0 to 98, so a later job can draw the same one and then replaces that
    // job file.
    const int n = int(QRandomGenerator::global()->bounded(99));
    const QString start = StartPath();
    const QString name = QStringLiteral("dpfile") + QString::number(n) + QStringLiteral(".txt");
    // QSaveFile puts the new file in place only at commit, so a failed write leaves an earlier
    // file of that name as it was.
    QSaveFile out(start + name);
    if (!out.open(QIODevice::WriteOnly) || out.write(TextFileBytes(PrintString)) < 0 || !out.commit())
        throw EQvError(QStringLiteral("Cannot create file \"") + start + name + u'"');
    const QString batch = ModifyHandleFile(n);
    if (batch.isEmpty())
        return;
    QString program;
    QStringList args;
    // The batch name only picks the route here; neither batch file is started. The smbclient
    // command names the job file without its folder, which works because the process gets the
    // start folder as its working directory.
    if (batch == QLatin1String("HandleNetworkPrint.bat")) {
        program = QStringLiteral("smbclient");
        args << QStringLiteral("//") + NetHost + u'/' + NetShare << QStringLiteral("-N") << QStringLiteral("-c")
             << QStringLiteral("print ") + name;
    } else {
        program = QStringLiteral("lp");
        args << QStringLiteral("-o") << QStringLiteral("raw") << start + name;
    }
    // Handed over and not waited for, as a print to a port is.
    if (!QProcess::startDetached(program, args, start))
        throw EQvError(QStringLiteral("Cannot start ") + program);
}

} // namespace uDosObject
