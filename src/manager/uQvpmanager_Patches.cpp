// The patch-script runner: files of statements, each between a line "<<" and a line ">>", run on
// the current session, every statement traced with its result; a failing statement is traced and
// the run goes on.

#include "uQvpmanager.h"
#include "uQvpmanagerPrivate.h"

#include "Errors.h"
#include "PrivateFile.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UserInterface.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDbDrivers.h"
#include "uGeneralFunctions.h"
#include "uXDS.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

namespace {

const QString kEol = QStringLiteral("\r\n");

} // namespace

void TfmQvpmanger::WriteTrace(const QString& line)
{
    if (ErrTraceFile)
        ErrTraceFile->write((line + kEol).toUtf8());
}

void TfmQvpmanger::RunPatchFolder(const QString& recvpatchespath, const QString& ScriptFor)
{
    if (recvpatchespath.isEmpty())
        return;
    ErrTraceFile = std::make_unique<QFile>(QDir::current().filePath(QStringLiteral("RunPatchesTrace_") + ScriptFor
                                                                   + QStringLiteral(".txt")));
    // Owner-only, as every trace of the program.
    if (const QString message = OpenOwnerOnly(*ErrTraceFile); !message.isEmpty()) {
        ErrTraceFile.reset();
        throw EQvError(QStringLiteral("Cannot write the patch trace file: ") + message);
    }
    WriteTrace(QStringLiteral("Executing patches"));
    SetStatus(lblStatus, QStringLiteral("Executing patches..."));
    slist = std::make_unique<TStringList>();
    sqltext = std::make_unique<TStringList>();
    QString kept;
    try {
        ux.reset(Dbm->GetXDS(nullptr));
        if (forupdate) {
            ExecutePatchFile(recvpatchespath);
        } else {
            const QString folder = IncludeTrailingPathDelimiter(QDir::fromNativeSeparators(recvpatchespath));
            TStringList names;
            Dbm->gf->GetSortedFileList(names, folder + QStringLiteral("*.sql"));
            for (int i = 0; i < names.Count(); ++i) {
                try {
                    ExecutePatchFile(folder + names.Strings(i));
                } catch (const std::exception& e) {
                    kept = ErrorMessage(e);
                }
            }
        }
    } catch (...) {
        // One file named by the caller that cannot be read goes back to the caller.
        sqltext.reset();
        slist.reset();
        ux.reset();
        ErrTraceFile.reset();
        throw;
    }
    if (!kept.isEmpty())
        WriteTrace(QStringLiteral("Error : ") + kept);
    sqltext.reset();
    slist.reset();
    if (ux)
        ux->close();
    ux.reset();
    WriteTrace(QStringLiteral("Patch Execution Completed"));
    ErrTraceFile->close();
    ErrTraceFile.reset();
    SetStatus(lblStatus, QStringLiteral("Patch Execution completed."));
}

void TfmQvpmanger::ExecutePatchFile(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return;
    const QString started = QStringLiteral("Executing patch file ") + path;
    WriteTrace(started);
    SetStatus(lblStatus, started);
    slist->Clear();
    sqltext->Clear();
    slist->LoadFromFile(path);
    for (int i = 0; i < slist->Count(); ++i) {
        try {
            const QString line = slist->Strings(i);
            const QString marker = Trim(line);
            if (marker == QLatin1String("<<")) {
                sqltext->Clear();
            } else if (marker == QLatin1String(">>")) {
                QString statement;
                for (int j = 0; j < sqltext->Count(); ++j)
                    statement += sqltext->Strings(j) + kEol;
                ExecutePatchStatement(statement);
            } else {
                sqltext->Add(line);
            }
        } catch (const std::exception& e) {
            WriteTrace(QStringLiteral("Error while Executing Query : ") + u'\r' + QStringLiteral("Error : ")
                       + ErrorMessage(e));
        }
        // A file of thousands of statements keeps the window repainting.
        RefreshWindow(false);
    }
    const QString finished = QStringLiteral("Execution completed for patch file ") + path;
    WriteTrace(finished);
    SetStatus(lblStatus, finished);
}

void TfmQvpmanger::ExecutePatchStatement(const QString& statement)
{
    WriteTrace(QStringLiteral(" "));
    WriteTrace(QStringLiteral("Executing : ") + statement);
    const QString t = LowerCase(Trim(statement));
    const bool definition = t.startsWith(QLatin1String("create ")) || t.startsWith(QLatin1String("declare "));
    const TDbKind kind = Dbm->Connection ? Dbm->Connection->Kind() : TDbKind::Unknown;
    TDbxConnection* direct = ux->Connection ? ux->Connection->dbx.get() : nullptr;
    if (definition && kind == TDbKind::Oracle && direct) {
        // Straight to the connection: a colon in a routine body is not a parameter.
        direct->ExecuteDirect(statement);
    } else if (definition && kind == TDbKind::Postgre && direct) {
        // Inside the caller's transaction a failed statement is undone to its savepoint, so the
        // transaction stays usable.
        const bool inTransaction = direct->InTransaction();
        if (inTransaction)
            direct->ExecuteDirect(QStringLiteral("savepoint a"));
        try {
            direct->ExecuteDirect(statement);
        } catch (const EQvError&) {
            if (inTransaction)
                direct->ExecuteDirect(QStringLiteral("rollback to a"));
            throw;
        }
    } else {
        ux->SetSqlText(statement);
        ux->execsql();
    }
    WriteTrace(QStringLiteral("Query executed successfully."));
}
