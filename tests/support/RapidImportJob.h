#pragma once
// What a rapid import job needs around it on a test database, shared by the worker tests and the
// rapid import benchmark: the tables and procedures its workers' posts reach, the action engine's
// factories, the definition keys as the job reads them, and one run of a job.

#include "Errors.h"
#include "UMarvexEVAL.h"
#include "uImport.h"
#include "uQvImport.h"
#include "uServerRoutines.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace rapidjob {

// The tables and procedures a worker's post uses besides the structure's own: the user groups
// its action engine reads, the failed statements' log and, on PostgreSQL, the thread assignment
// and the script procedures.
inline QStringList WorkerTableStatements(bool pg)
{
    QStringList out{QStringLiteral("create table QVUSERLEVELGROUPS (username varchar(50), usergroup varchar(50))"),
                    QStringLiteral("create table qvonlineconvlog (script text, errmsg varchar(4000), tablename "
                                   "varchar(100))")};
    if (pg) {
        const QStringList fns = ServerRoutines::PostgreScriptFunctions(QStringLiteral("public"));
        out << fns[0] << fns[1];
    }
    return out;
}

// The action engine's qvimport runs jobs, and its workers post through the data import.
inline void InstallWorkers()
{
    InstallDataImport();
    InstallRapidImport();
}

// The definition keys (and any other variable) as the job reads them from its evaluator.
inline void SetKeys(TMarvexEVAL& eval, const QList<QPair<QString, QString>>& keys)
{
    for (const auto& k : keys)
        eval.RegisterVar(k.first, QChar(u'c'), k.second);
}

// One job's outcome: the failure text (empty when it ran to its end, also with the status
// "Error"), its job number and temporary table.
struct TJobRun {
    QString Failure, JobId, TempTable;
};

// Runs the job of the definition def (the evaluator's keys when empty) on file, as user.
inline TJobRun RunJob(TQvProvider* provider, TMarvexEVAL* eval, const QString& file, const QString& def = QString(),
                      const QString& user = QStringLiteral("tester"))
{
    TQvImport job(provider);
    job.Mainparser = eval;
    job.ActionName = QStringLiteral("act");
    TJobRun run;
    try {
        job.QvImport(def, file, user);
    } catch (const EQvError& e) {
        run.Failure = e.Message();
    }
    run.JobId = job.JobId();
    if (run.Failure.isEmpty())
        run.TempTable = job.TempTable();
    return run;
}

} // namespace rapidjob
