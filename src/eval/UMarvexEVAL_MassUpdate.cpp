// Changes of one field property across many structures (the change-management console), and
// re-saving the transactions a query lists.

#include "UMarvexEVAL.h"
#include "UMarvexEVALPrivate.h"
#include "UParseDatasets.h"

#include "Cp1252.h"
#include "DateTime.h"
#include "Errors.h"
#include "Streams.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uXDS.h"

#include <QFile>

using namespace qvmarvex;

namespace {

struct TChangeKind {
    const char* What;
    const char* Code;
    const char* Column;
};

const TChangeKind kChangeKinds[] = {
    {"caption", "a2", "caption"},
    {"expression", "a13", "expression"},
    {"validation", "a14", "valexpr"},
    {"sql", "a22", "fldSQl"},
    {"source field in genmap", "a8", "srcfld"},
    {"source field in mdmap", "a5", "srcfld"},
    {"source field in fillgrid", "a7", "srcfld"},
};

// The report, one line per call, written as it goes.
class TReport {
public:
    explicit TReport(const QString& path) : FFile(path)
    {
        if (!FFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw EQvError(QStringLiteral("Cannot write the report ") + path);
    }
    void Line(const QString& s)
    {
        FFile.write(ToCp1252(s));
        FFile.write("\r\n");
    }
    void Close() { FFile.close(); }
    QString Path() const { return FFile.fileName(); }

private:
    QFile FFile;
};

// Case-insensitive replacement of every occurrence, as the console's search does.
QString ReplaceAllIgnoringCase(const QString& s, const QString& search, const QString& replace)
{
    return StringReplace(s, search, replace, rfReplaceAll | rfIgnoreCase);
}

} // namespace

void TMarvexEVAL::DoMassUpdate()
{
    TDBManager* dbm = Session();
    if (!WorkOnStoreData || !fStoreData || !dbm || !dbm->Connection)
        return;
    TReport report(gf->StartPath + QStringLiteral("Results.txt"));
    std::unique_ptr<TXDS> workOwner(dbm->GetXDS(nullptr));
    work = workOwner.get();
    struct TClearWork {
        TXDS*& w;
        ~TClearWork() { w = nullptr; }
    } clearWork{work};
    qveval::TCallDataset list(dbm->GetXDS(nullptr), QStringLiteral("MarvexEval_AppMgr"));

    auto Input = [&](const char* name) { return fStoreData->GetFieldValue(QString::fromLatin1(name), 1); };
    const QString changewhat = LowerCase(Input("changewhat"));
    const QString searchstr = Input("searchstr");
    const QString replacestr = Input("replacestr");
    const QString readonly = LowerCase(Input("readonly"));
    const QString visible = LowerCase(Input("visible"));
    const TChangeKind* kind = nullptr;
    for (const TChangeKind& k : kChangeKinds)
        if (changewhat == QLatin1String(k.What))
            kind = &k;
    const QString code = kind ? QString::fromLatin1(kind->Code) : QString();
    const QString column = kind ? QString::fromLatin1(kind->Column) : QString();
    const QString connection = gf->connectionname;

    report.Line(QStringLiteral("Change Management Console Update Summary"));
    report.Line(QStringLiteral("************************************"));

    IXMLDocument xml;
    bool open = false; // the current structure's transaction
    auto Finish = [&](const QString& tstruct) {
        report.Line(QStringLiteral("Updating Tstruct : ") + tstruct);
        if (!OnCallStoreDependency || !xml) {
            // Nothing stores the structure: what its rows changed is not kept either, and the next
            // structure does not start inside this one's transaction.
            if (open)
                dbm->RollBack(connection);
            open = false;
            return;
        }
        QString error = OnCallStoreDependency(xml, tstruct);
        if (error.isEmpty()) {
            try {
                qvp->SetStructure(QStringLiteral("tstructs"), tstruct, QString(), xml, false);
            } catch (const EQvError& e) {
                error = e.Message();
            }
        }
        if (!error.isEmpty()) {
            dbm->RollBack(connection);
            report.Line(QStringLiteral("Error : ") + error);
        } else {
            dbm->Commit(connection);
            report.Line(QStringLiteral("Tstruct : ") + tstruct + QStringLiteral(" has been updated successfully."));
        }
        report.Line(QString());
        open = false;
    };

    auto UpdateFieldRow = [&](const QString& tstruct, const QString& fname, const QString& value) {
        try {
            work->ClearEdit();
            work->Edit(QStringLiteral("QvpFlds"), QStringLiteral("tstruct = :tstruct and fname = :fname"),
                       {{QStringLiteral("tstruct"), tstruct}, {QStringLiteral("fname"), fname}});
            if (!column.isEmpty() && column != QLatin1String("fldSQl"))
                work->Submit(column, value, QStringLiteral("c"));
            if (visible != QLatin1String("n/a"))
                work->Submit(QStringLiteral("hidden"),
                             visible == QLatin1String("yes") ? QStringLiteral("F") : QStringLiteral("T"),
                             QStringLiteral("c"));
            if (readonly != QLatin1String("n/a"))
                work->Submit(QStringLiteral("readonly"),
                             readonly == QLatin1String("yes") ? QStringLiteral("T") : QStringLiteral("F"),
                             QStringLiteral("c"));
            work->Post();
            if (column == QLatin1String("fldSQl")) {
                TStringStream stream(value, TStreamEncoding::UTF8);
                work->WriteStream(column, QStringLiteral("QvpFlds"), QStringLiteral("tstruct = :tstruct and fname = :fname"),
                                  TWhereParams{{QStringLiteral("tstruct"), tstruct}, {QStringLiteral("fname"), fname}},
                                  stream, false);
            }
        } catch (const EQvError& e) {
            Trace(QStringLiteral("Error while updating QvpFlds table. ") + e.Message());
        }
    };

    try {
        qveval::SetStatement(*list, QStringLiteral("select * from Qvp_AppMgr order by tstruct"));
        list->open();
        TClientDataSet& cds = *list->CDS;
        const TField* fTstruct = cds.FindField(QStringLiteral("tstruct"));
        const TField* fFname = cds.FindField(QStringLiteral("fname"));
        if (!fTstruct || !fFname)
            throw EQvError(QStringLiteral("Qvp_AppMgr needs the columns tstruct and fname"));
        QString previous;
        for (cds.First(); !cds.Eof(); cds.Next()) {
            const QString tstruct = CellText(fTstruct);
            const QString fname = LowerCase(CellText(fFname));
            if (!previous.isEmpty() && previous != tstruct)
                Finish(previous);
            if (previous != tstruct || !xml) {
                xml = qvp->GetStructure(QStringLiteral("tstructs"), tstruct, QString(), QString());
                // A row naming no structure (or one the store cannot read) has nothing to change:
                // the whole run stops with that, as a failing read of the list does.
                if (!xml)
                    throw EQvError(QStringLiteral("The definition of the structure '") + tstruct +
                                   QStringLiteral("' cannot be read"));
                TXMLNode root = xml->DocumentElement();
                root.SetAttributes(QStringLiteral("mupd"), QStringLiteral("y"));
                root.SetAttributes(QStringLiteral("mupddt"),
                                   FormatDateTime(gf->ShortDateFormat.ShortDateFormat, Now(), gf->ShortDateFormat));
                dbm->StartTransaction(connection);
                open = true;
            }
            previous = tstruct;
            const TXMLNode element = xml->DocumentElement().ChildNodes().FindNode(fname);
            if (element.IsNull())
                continue;
            TXMLNode property;
            QString current;
            if (code == QLatin1String("a22")) {
                const TXMLNode a7 = element.ChildNodes().FindNode(QStringLiteral("a7"));
                property = a7.IsNull() ? TXMLNode() : a7.ChildNodes().FindNode(QStringLiteral("a22"));
                if (!property.IsNull()) {
                    bool hasElements = false;
                    QStringList lines;
                    for (const TXMLNode& n : property.ChildNodes())
                        if (n.NodeType() == ntElement) {
                            hasElements = true;
                            lines << n.Text();
                        }
                    current = Trim(hasElements ? lines.join(QStringLiteral("\r\n")) : property.Text());
                }
            } else if (!code.isEmpty()) {
                property = element.ChildNodes().FindNode(code);
                if (!property.IsNull())
                    current = property.Text();
            }
            QString value;
            if (!property.IsNull()) {
                if (!searchstr.isEmpty() || replacestr.isEmpty())
                    value = ReplaceAllIgnoringCase(current, searchstr, replacestr);
                else
                    value = replacestr;
                if (code == QLatin1String("a22")) {
                    property.ChildNodes().Clear();
                    for (qsizetype p = 0; p < value.size(); p += 100)
                        property.AddChild(QStringLiteral("l")).SetText(value.mid(p, 100));
                } else {
                    property.SetText(value);
                }
            }
            if (readonly != QLatin1String("n/a"))
                element.ChildNodes()[QStringLiteral("a10")].SetText(readonly == QLatin1String("yes") ? QStringLiteral("True")
                                                                                                   : QStringLiteral("False"));
            if (visible != QLatin1String("n/a"))
                element.ChildNodes()[QStringLiteral("a8")].SetText(visible == QLatin1String("yes") ? QStringLiteral("False")
                                                                                                  : QStringLiteral("True"));
            UpdateFieldRow(tstruct, fname, value);
        }
        Finish(previous);
    } catch (...) {
        if (open)
            dbm->RollBack(connection);
        throw;
    }
    report.Close();
    if (OnShowReport)
        OnShowReport();
}

void TMarvexEVAL::SQLReSave(const QString& SQLText)
{
    TDBManager* dbm = Session();
    if (!dbm || !dbm->Connection || !OnLoadAndSave)
        return;
    Trace(QStringLiteral("   Executing SQlReSave Procedure"));
    work = dbm->GetXDS(nullptr);
    qveval::TCallDataset q(work, QStringLiteral("MarvexEval_SQLReSave"));
    work = nullptr;
    qveval::SetStatement(*q, SQLText);
    ReplaceParams(&*q);
    q->open();
    TClientDataSet& cds = *q->CDS;
    const TField* transid = cds.FindField(QStringLiteral("transid"));
    const TField* recordid = cds.FindField(QStringLiteral("recordid"));
    if (!transid || !recordid)
        return;
    for (cds.First(); !cds.Eof(); cds.Next()) {
        const QString t = CellText(transid);
        const QString r = CellText(recordid);
        const QString error = OnLoadAndSave(t, r, QStringLiteral("f"));
        if (!error.isEmpty()) {
            Trace(QStringLiteral("    Error is resaving. Transid=") + t + QStringLiteral(" recordid=") + r);
            Trace(QStringLiteral("    ") + error);
        }
    }
}
