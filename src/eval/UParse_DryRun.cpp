// The functions a dry run does not call: those that reach outside the evaluator.
#include "UParse.h"

#include <QSet>

bool TEVAL::HasSideEffects(const QString& FncName) const
{
    static const QSet<QString> kOutside = [] {
        QSet<QString> names;
        for (const char* n : {
                 // statements and the tables behind them
                 "sqlget", "sqlnext", "sqlprior", "sqlfirst", "sqllast", "sqlreccount", "sqleof", "sqlbof",
                 "findrecord", "firesql", "bulkexecute", "constructtable", "posttotable", "savesqlresult",
                 "dostoredproc", "sqlpost", "exportsql", "postfromiview", "sqlregvar", "domrp", "verifytree",
                 "buildtreelink", "setdeps", "filestodb", "copyfilefromtabletofolder", "downloadattachment",
                 // Redis
                 "settoredis", "getfromredis", "deletefromredis",
                 // files, processes and transfers
                 "clonedir", "clonefile", "createfile", "removefile", "xcopydir", "xcopyfile", "deletedir",
                 "getcsvheader", "convertexceltocsvfile", "convertfile", "fileencode64", "ftpuploaddownload",
                 // definitions, forms and actions
                 "createtstruct", "deletestructure", "opentstruct", "openiview", "save", "pdf", "showmessage",
                 "printform", "previewform", "canceltransaction", "deletetransaction", "loadtransaction",
                 "viewattachment", "importintogrid", "csvimporting", "post", "notify", "postfromsqlresult",
                 "excelimport", "doattach", "readtstructdef", "writetstructdef", "deletetstructdef",
                 "readiviewdef", "deleteiviewdef", "readqvglodef", "clearcache"})
            names.insert(QString::fromLatin1(n));
        return names;
    }();
    return kOutside.contains(FncName);
}
