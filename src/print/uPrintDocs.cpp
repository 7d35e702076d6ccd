// The hub's lifecycle, its own data-entry object, the structure cache of the queue, the store
// reload the PDF engine and the report runner ask for, and the names shared by the entry points.

#include "uPrintDocs.h"
#include "uPrintDocsPrivate.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "UDocObject.h"
#include "UMarvexEVAL.h"
#include "UTprovideprintdata.h"
#include "uDBManager.h"
#include "uDbCall.h"
#include "uDoDebug.h"
#include "uDosObject.h"
#include "uDozuriRun.h"
#include "uFtpStore.h"
#include "uGeneralFunctions.h"
#include "uMSWord.h"
#include "uMarvexQuery.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uStoreData.h"
#include "uStructDef.h"
#include "uValidate.h"
#include "uXDS.h"
#include "uDisplayTypes.h"

#include <QRegularExpression>

// Keeps the print hub's current record context and takes its objects apart in a fixed order. The
// raw pointers parser and storedata only borrow: CreateDBCall and SetStoreData aim storedata at
// the hub's own dbCall, while LoadPrintRecord aims both at a cached structure, so the last load
// decides what Var and FieldRow1 read. Qvp must be set before session work starts; gf and dbm
// throw without it, whereas tracing and logging do nothing. The path helpers turn backslashes into
// forward slashes before they split a name.
TBulkPrint::TBulkPrint() = default;
// Constructors and destructors are defined here because the unique_ptr members need complete types
// to be destroyed, and the header only forward-declares those.
TBulkPrint::~TBulkPrint() = default;
TPJBulkPrint::TPJBulkPrint() = default;
TPJBulkPrint::~TPJBulkPrint() = default;

namespace PrintDocsInternal {

QString MessageOf(const std::exception& e)
{
    if (const auto* q = dynamic_cast<const EQvError*>(&e))
        return q->Message();
    return QString::fromUtf8(e.what());
}

QString CheckedFolderPath(const QString& path, const QString& what)
{
    // The check runs before any splitting and covers the whole path, including tabs, line breaks
    // and the delete character.
    for (const QChar c : path)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            throw EQvError(QStringLiteral("The ") + what + QStringLiteral(" '") + path
                           + QStringLiteral("' holds a control character"));
    QString p = path;
    // Backslashes are unified first, so "a\..\b" is split like "a/../b" and refused. Only a whole
    // part counts, with blanks around it ignored: "a/..b" passes. The caller gets the path with
    // forward slashes.
    p.replace(u'\\', u'/');
    for (const QString& part : p.split(u'/'))
        if (part.trimmed() == QLatin1String(".."))
            throw EQvError(QStringLiteral("The ") + what + QStringLiteral(" '") + path
                           + QStringLiteral("' may not name a parent folder (..)"));
    return p;
}

QString BaseNameOf(const QString& name, const QString& what)
{
    return QvProviderInternal::CheckedBaseName(name, what);
}

QString FolderOf(const QString& path)
{
    QString p = path;
    p.replace(u'\\', u'/');
    return ExtractFilePath(p);
}

QString NameOf(const QString& path)
{
    QString p = path;
    p.replace(u'\\', u'/');
    return ExtractFileName(p);
}

QString WithSlash(const QString& folder)
{
    if (folder.isEmpty() || folder.endsWith(u'/') || folder.endsWith(u'\\'))
        return folder;
    return folder + u'/';
}

bool HasSecretName(const QString& name)
{
    // Matches anywhere in the name and in any case, so "UserPwd" counts. TraceValue then gives a
    // fixed four asterisks, which do not show the value's length either.
    const QString l = name.toLower();
    return l.contains(QLatin1String("pwd")) || l.contains(QLatin1String("password"))
           || l.contains(QLatin1String("authentication"));
}

QString TraceValue(const QString& name, const QString& value)
{
    return HasSecretName(name) ? QStringLiteral("****") : value;
}

QString ColText(TXDS& q, const QString& name, bool* found)
{
    // Buffered rows are read from the client dataset, others from the live query. A missing column
    // and a null in a buffered row both give an empty string; found, which may be null, tells them
    // apart.
    if (q.buffered() && q.CDS) {
        const TField* f = q.CDS->FindField(name);
        if (found)
            *found = f != nullptr;
        return f && !f->IsNull() ? f->AsString() : QString();
    }
    TXField* f = q.findfield(name);
    if (found)
        *found = f != nullptr;
    return f ? f->AsString() : QString();
}

} // namespace PrintDocsInternal

using namespace PrintDocsInternal;

TPrintDocs::TPrintDocs()
{
    ShowPrintDialogForPrint = true;
}

TPrintDocs::~TPrintDocs()
{
    // The order matters: the record-bulk documents refer to their own data-entry objects, and a
    // word-processor document is finished only here.
    if (bCreateDBCall)
        dbCall.reset();
    // Within an entry, the print data and print document go before the word-processor object, and
    // the data-entry object goes last, because the others refer to it.
    for (auto& e : BulkPrintList) {
        e->ProvidePrintData.reset();
        e->PrintDoc.reset();
        if (e->MSWord) {
            // An exception must not leave a destructor, so a document that cannot be finished is
            // logged and the loop goes on to the next entry.
            try {
                e->MSWord->EndBulkPrint();
            } catch (const std::exception& x) {
                LogLine(QStringLiteral("Destroy"), MessageOf(x));
            }
        }
        e->MSWord.reset();
        e->DbCall.reset();
    }
    BulkPrintList.clear();
    // These raw pointers own nothing; they are cleared together with the list so that none is left
    // pointing at a freed entry.
    msword = nullptr;
    BlkDBCall = nullptr;
    for (auto& e : PJBulkPrintList) {
        if (e->MSWord) {
            try {
                e->MSWord->EndBulkPrint();
            } catch (const std::exception& x) {
                LogLine(QStringLiteral("Destroy"), MessageOf(x));
            }
        }
        e->MSWord.reset();
    }
    PJBulkPrintList.clear();
    pjmsword = nullptr;
    dozuri.reset();
    for (auto* x : {&mxds, &sxds, &dxds})
        if (*x) {
            // A failed close is ignored, and the dataset is released all the same.
            try {
                (*x)->close();
            } catch (const std::exception&) {
            }
            x->reset();
        }
    iview.reset();
    FreeDbObjs();
    FileNames.reset();
    provideprintdataOwn.reset();
    PrintDocOwn.reset();
}

TGeneralFunctions& TPrintDocs::gf() const
{
    if (!Qvp || !Qvp->dbm || !Qvp->dbm->gf)
        throw EQvError(QStringLiteral("The print hub has no session"));
    return *Qvp->dbm->gf;
}

TDBManager& TPrintDocs::dbm() const
{
    if (!Qvp || !Qvp->dbm)
        throw EQvError(QStringLiteral("The print hub has no session"));
    return *Qvp->dbm;
}

void TPrintDocs::Trace(const QString& s) const
{
    // Each link is tested, including the Msg callback itself, so tracing without a session or a
    // debug object is a quiet no-op. LogLine does the same, which lets the destructor call it at
    // any stage.
    if (Qvp && Qvp->dbm && Qvp->dbm->gf && Qvp->dbm->gf->DoDebug && Qvp->dbm->gf->DoDebug->Msg)
        Qvp->dbm->gf->DoDebug->Msg(s);
}

void TPrintDocs::LogLine(const QString& routine, const QString& message) const
{
    if (Qvp && Qvp->dbm && Qvp->dbm->gf && Qvp->dbm->gf->DoDebug)
        Qvp->dbm->gf->DoDebug->Log(Qvp->dbm->gf->Qvp_logstr + QStringLiteral("\\uPrintDocs\\") + routine
                                   + QStringLiteral(" - ") + message);
}

bool TPrintDocs::IsService() const
{
    return Qvp && Qvp->dbm && Qvp->dbm->gf && Qvp->dbm->gf->IsService;
}

QString TPrintDocs::Var(const QString& name) const
{
    return parser ? parser->GetVarValue(name) : QString();
}

QString TPrintDocs::FieldRow1(const QString& name) const
{
    return storedata ? storedata->GetFieldValue(name, 1) : QString();
}

TMarvexEVAL* TPrintDocs::ParserOf(TDbObj& o) const
{
    return o.parser.get();
}

// ---- Own data-entry object and record reload -------------------------------------------------

void TPrintDocs::CreateDBCall()
{
    // A data-entry object cannot be set up without a structure, so an empty Transid is refused
    // before anything is changed.
    if (Transid.isEmpty())
        throw EQvError(QStringLiteral("Transaction is not attached."));
    // Built in a local variable first: if Settransid throws, the hub still has its former dbCall
    // and storedata.
    auto c = std::make_unique<TDbCall>();
    c->qvprovider = Qvp;
    c->Dbm = Qvp->dbm;
    c->Settransid(Transid);
    dbCall = std::move(c);
    // Borrowed from dbCall and valid only as long as it lives. The evaluator pointer is not
    // touched here.
    storedata = dbCall->StoreData.get();
    bCreateDBCall = true;
}

void TPrintDocs::SetStoreData(double recid)
{
    Trace(QStringLiteral("Executing - set storedata"));
    if (dbCall) {
        // The previous record is cleared before the new one is loaded. storedata is then set
        // again, because LoadPrintRecord may have pointed it at a cached structure in between.
        dbCall->Clear();
        dbCall->LoadData(recid);
        storedata = dbCall->StoreData.get();
        return;
    }
    // Without a data-entry object this is not an error for the caller: two trace lines are written
    // and storedata stays as it was.
    Trace(QStringLiteral("dbcall is not assigned"));
    Trace(QStringLiteral("Unable to load record to storedata for ") + FloatToStr(recid));
}

// ---- Structure cache ------------------------------------------------------------------------

TDbObj* TPrintDocs::GetDbObj(const QString& transid)
{
    // A linear, case-sensitive search by structure name; each structure is opened once and then
    // reused until FreeDbObjs.
    for (const auto& o : DbObjs)
        if (o->name == transid)
            return o.get();
    // The object joins the cache only after PrepareFields succeeds, so a failed open leaves no
    // half-prepared entry for the next call to find.
    auto o = TDbObj::Open(Qvp, transid);
    o->PrepareFields();
    DbObjs.push_back(std::move(o));
    // The vector holds owning pointers, so this address stays valid when later additions make the
    // vector grow.
    return DbObjs.back().get();
}

void TPrintDocs::LoadPrintRecord(TXDS& row)
{
    const QString transid = Trim(ColText(row, QStringLiteral("transid")));
    const QString recid = Trim(ColText(row, QStringLiteral("recordid")));
    // Rows of the same structure share one cached object, so loading a second row replaces the
    // record of the first. Finish with one record before loading the next.
    Dbobj = GetDbObj(transid);
    Dbobj->sd->LoadTrans(StrToFloat(recid));
    // Registered before FillAndValidate, so that recordid already has this row's value while the
    // fields are filled.
    Dbobj->parser->RegisterVar(QStringLiteral("recordid"), u'n', recid);
    Dbobj->val->FillAndValidate(false);
    // The hub switches to the new evaluator and store only after loading and validation succeed;
    // if a step above throws, both pointers stay with the previous context.
    parser = Dbobj->parser.get();
    storedata = Dbobj->sd.get();
}

void TPrintDocs::FreeDbObjs()
{
    Dbobj = nullptr;
    for (const auto& o : DbObjs) {
        // Only pointers into the cache are cleared. A storedata that belongs to the hub's own
        // dbCall survives, and the comparison has to come before DbObjs is emptied.
        if (storedata == o->sd.get())
            storedata = nullptr;
        if (parser == o->parser.get())
            parser = nullptr;
    }
    DbObjs.clear();
}

// ---- Names -----------------------------------------------------------------------------------

QString TPrintDocs::RemoveFileExt(const QString& name)
{
    // Only the last part of the path is tested, so a dot in a folder name alone is no extension:
    // "v1.2/bill" comes back unchanged.
    if (ExtractFileExt(NameOf(name)).isEmpty())
        return name;
    return name.left(name.indexOf(u'.'));
}

QString TPrintDocs::GetPrintSourceFormat(const QString& name)
{
    const QString form = RemoveFileExt(name);
    // A new application keeps its report templates in redirozozedur only; the older table of
    // report captions is asked when it is there.
    if (Qvp->TableFound(QStringLiteral("quverareports")))
        return Qvp->FindPrintSourceFormat(QString(), form, false);
    // With neither table present the answer is an empty string, the same as for a form that is not
    // found.
    if (!Qvp->TableFound(QStringLiteral("redirozozedur")))
        return QString();
    std::unique_ptr<TXDS> ds(dbm().GetXDS(nullptr));
    ds->SetBuffered(true);
    const QString& L = gf().SQLLower;
    // Both sides go through the database's lower-case function, so the caption matches in any
    // case. The form name is bound as a parameter and never becomes part of the statement.
    ds->CDS->SetCommandText(QStringLiteral("select distinct caption from redirozozedur where ") + L
                            + QStringLiteral("(caption)=") + L + QStringLiteral("(:caption)"));
    ds->AssignParam(0, form, QStringLiteral("c"));
    ds->open();
    const bool found = !ds->CDS->IsEmpty();
    ds->close();
    return found ? QStringLiteral("dozuri") : QString();
}

QString TPrintDocs::CommaText(const QStringList& list)
{
    QStringList out;
    for (const QString& s : list) {
        // Quotes inside an entry are doubled before it is wrapped. The entries A 1 and B give "A
        // 1",B, and x"y gives "x""y".
        if (s.contains(u' ') || s.contains(u',') || s.contains(u'"'))
            out << u'"' + QString(s).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
        else
            out << s;
    }
    return out.join(u',');
}

// ---- The ":" names of the PDF and report entries --------------------------------------------

QString TPrintDocs::ColonValue(const QString& name, int varWidth, int fieldWidth, bool serviceFallback)
{
    // For an iview the name is only looked up as a variable; otherwise it is a field of row 1. The
    // name is cut to the given width first: with a varWidth of 25, a name of 30 characters is
    // looked up by its first 25.
    if (CallFromIview)
        return Var(name.left(varWidth));
    const QString field = name.left(fieldWidth);
    QString v = FieldRow1(field);
    // In a service, a blank field value may be replaced by the evaluator's variable of the same
    // name, if the caller asks for it.
    if (serviceFallback && Trim(v).isEmpty() && IsService() && parser)
        v = parser->GetVarValue(field);
    return v;
}

QString TPrintDocs::ResolveFileValue(const QString& FileName)
{
    // A value from a field or a variable may name a folder, but no parent folder and no control
    // character.
    if (FileName.startsWith(u':'))
        return CheckedFolderPath(ColonValue(FileName.mid(1), 25, 100, false), QStringLiteral("file name"));
    // The first colon at index 8 means eight literal characters followed by a name. If fld holds
    // "out/a.pdf", "ABCDEFGH:fld" gives "ABCDEFGHout/a.pdf"; the colon itself is dropped.
    if (FileName.indexOf(u':') == 8)
        return FileName.left(8)
               + CheckedFolderPath(ColonValue(FileName.mid(9), 25, 100, false), QStringLiteral("file name"));
    // Other text is taken literally, including a drive path such as "C:/out/a.pdf", whose colon is
    // at index 1.
    return FileName;
}

std::unique_ptr<IPrintDocs> uPrintDocs::NewPrintDocs(TQvProvider* qvp)
{
    auto hub = std::make_unique<TPrintDocs>();
    // The provider is borrowed, not owned, and must outlive the hub, whose destructor still logs
    // through it.
    hub->Qvp = qvp;
    return hub;
}
