#pragma once
// What the units of the action engine share beyond its header.

#include "uDbObj.h"
#include "uDoCoreAction.h"

#include "UMarvexEVAL.h"
#include "XmlDoc.h"

#include <QList>
#include <QPair>

#include <memory>

// The events this engine or an installer may set on an evaluator.
#define QV_ACTION_EVENTS(X)                                                                                            \
    X(OnSQLPost)                                                                                                       \
    X(OnSetCaption)                                                                                                    \
    X(OnPostFromIview)                                                                                                 \
    X(OnDownLoadAttachment)                                                                                            \
    X(OnSendToSign)                                                                                                    \
    X(OnSaveJSONData)                                                                                                  \
    X(OnGetJsonValue)                                                                                                  \
    X(OnLoadAndSave)                                                                                                   \
    X(OnCreateIview)                                                                                                   \
    X(OnSaveIview)                                                                                                     \
    X(OnDeleteIview)                                                                                                   \
    X(OnQvPrint)                                                                                                       \
    X(OnQvImport)                                                                                                      \
    X(OnQvExecuteAPI)                                                                                                  \
    X(OnOpenTstruct)                                                                                                   \
    X(OnOpenIview)                                                                                                     \
    X(OnSave)                                                                                                          \
    X(OnPdf)                                                                                                           \
    X(OnShowMessage)                                                                                                   \
    X(OnPrintForm)                                                                                                     \
    X(OnPreviewForm)                                                                                                   \
    X(OnCancelTransaction)                                                                                             \
    X(OnDeleteTransaction)                                                                                             \
    X(OnLoadTransaction)                                                                                               \
    X(OnViewAttachment)                                                                                                \
    X(OnImportIntoGrid)                                                                                                \
    X(OnCSVImporting)                                                                                                  \
    X(OnPost)                                                                                                          \
    X(OnPostFromSqlResult)                                                                                             \
    X(OnExcelImport)                                                                                                   \
    X(OnSetValueInScript)                                                                                              \
    X(OnFieldAccess)                                                                                                   \
    X(OnPageLoad)                                                                                                      \
    X(OnPageOpen)                                                                                                      \
    X(OnDoAttach)                                                                                                      \
    X(OnFTPUploadDownload)                                                                                             \
    X(OnNotify)

class TDBManager;
class TDbCall;
class TQvProvider;

namespace ActionJobs {


// A column of the current row of a job dataset, buffered or not; empty for a missing column.
QString Col(TXDS& x, const char* name);
bool HasCol(TXDS& x, const char* name);
// Opens sql on a buffered dataset with its markers bound in order (value, type letter).
void OpenBuffered(TXDS& x, const QString& sql, const QList<QPair<QString, QString>>& values = {});
// Runs one statement with its markers bound in order (value, type letter).
void ExecBound(TDBManager& dbm, const QString& sql, const QList<QPair<QString, QString>>& values);
// Text cut to the width of Table.Column as the server reports it, so that writing a long message
// cannot itself fail. A column without a width (a text column) keeps it whole; when the server
// cannot say, MadeWidth (the width of the table as this program makes it; 0: none) applies.
QString FitColumn(TDBManager& dbm, const QString& Table, const QString& Column, const QString& Text,
                  int MadeWidth = 0);
// The width FitColumn cuts to (0: none), read from the server's catalogue as FitColumn reads it.
int ColumnWidth(TDBManager& dbm, const QString& Table, const QString& Column, int MadeWidth = 0);
// Raises, in one sentence, that the queue table a built-in job reads is missing (this program
// does not create it) and where the README describes it; does nothing when the table is there.
void NeedQueueTable(TQvProvider& qvp, const QString& job, const QString& table);
// The data-entry entry point a queue job works the records of one structure through (the
// structure's objects and maps made). A structure the definition store does not hold raises
// "structure <name> is not defined", which the job's row guard turns into that row's failure.
std::unique_ptr<TDbCall> QueueEntryPoint(TQvProvider& qvp, TDBManager& dbm, const QString& sname,
                                         bool forRepost = false);
// Text cut to a width ColumnWidth answered.
inline QString FitWidth(const QString& Text, int Width)
{
    return Width > 0 ? Text.left(Width) : Text;
}

} // namespace ActionJobs

struct TDoCoreAction::TEventSnapshot {
    TMarvexEVAL* Parser = nullptr;
    bool RaiseOnActionErr = false;
#define QV_SNAPSHOT_FIELD(e) decltype(TMarvexEVAL::e) e;
    QV_ACTION_EVENTS(QV_SNAPSHOT_FIELD)
#undef QV_SNAPSHOT_FIELD
};


// A message box's text with each ":name" of the evaluator's variables replaced once, by the
// rule mail texts follow (RefPieces): an unknown name and a colon with no name stay as written.
QString ReplaceMessageRefs(TMarvexEVAL& parser, const QString& text);

// Installs the handlers of the script functions that open forms and pages, control the form,
// attach, move files by FTP, make documents and import (the first entry of the installer list).
void InstallScriptTaskHandlers(TDoCoreAction& engine, TMarvexEVAL& parser);
// Installs the push notification handler of the script function notify.
void InstallPushHandler(TDoCoreAction& engine, TMarvexEVAL& parser);

// Reading task nodes: a parameter is a child element read by exact name (a missing one reads
// empty); a list is a child element with one element child per entry.
namespace ActionNodes {

inline TXMLNode Child(const TXMLNode& n, const char* name)
{
    return n ? n.ChildNodes().FindNode(QLatin1String(name)) : TXMLNode();
}

inline QString ChildText(const TXMLNode& n, const char* name)
{
    const TXMLNode c = Child(n, name);
    return c ? c.Text() : QString();
}

inline QList<TXMLNode> Entries(const TXMLNode& list)
{
    QList<TXMLNode> out;
    if (list)
        for (const TXMLNode& c : list.ChildNodes())
            if (c.NodeType() == ntElement)
                out.append(c);
    return out;
}

// The items of a script function's list argument: split at "|", double quotes quoting, blanks
// and control characters also ending items outside quotes.
QStringList ScriptItems(const QString& text);
// An item split at its first "="; an item without "=" has an empty name and value.
void SplitItem(const QString& item, QString& name, QString& value);
// A number attribute as its stored bytes: plain digits are read in place, anything else as
// StrToInt reads it (raising its conversion message, "'' is not a valid integer value" for
// an empty or missing one).
int IntFromUtf8(QByteArrayView v);

} // namespace ActionNodes
