// The driver of the classic structure save, the delete step and the all-structures run.

#include "uStructInTable.h"
#include "uStructInTableGraph.h"
#include "uStructInTablePrivate.h"

#include "ClientDataSet.h"
#include "Cp1252.h"
#include "Errors.h"
#include "PrivateFile.h"
#include "ProgramFolder.h"
#include "Streams.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDbKind.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uStructDef.h"
#include "uXDS.h"

#include <QDir>
#include <QFile>

#include <optional>

namespace {

const char* const kClassicTables[] = {"qvptstructs", "qvpflds",   "qvpdc",       "qvppopdc", "qvpmdmaps",
                                      "qvpgenmaps",  "qvpgenmapdtl", "qvpfillgrid", "qvpfgdtl"};

} // namespace

namespace structtables {

QString Flag(bool b)
{
    return b ? QStringLiteral("T") : QStringLiteral("F");
}

QString Prop(const TXMLNode& node, const QString& code)
{
    if (!node)
        return QString();
    return node.ChildNodes().FindNode(code).Text();
}

void ChildLines(const TXMLNode& node, TStringList& lines)
{
    if (!node)
        return;
    for (const TXMLNode& c : node.ChildNodes())
        lines.Add(c.NodeValue());
}

QStringList ChildValues(const TXMLNode& node)
{
    QStringList out;
    if (node)
        for (const TXMLNode& c : node.ChildNodes())
            out << c.NodeValue();
    return out;
}

} // namespace structtables

using namespace structtables;

TstructInTable::TstructInTable(TQvProvider* AQvprovider)
    : ValidateErrList(std::make_unique<TStringList>()), ConvErrList(std::make_unique<TStringList>()),
      Qvprovider(AQvprovider), sl(std::make_unique<TStringList>()), caps(std::make_unique<TStringList>()),
      purpose(std::make_unique<TStringList>()), post(std::make_unique<TStringList>())
{
    f = std::make_unique<QFile>(SaveLogPath());
    // The trace is the owner's only, as every trace of the program.
    if (const QString error = OpenOwnerOnly(*f); !error.isEmpty())
        throw EQvError(QStringLiteral("Cannot create file \"") + SaveLogPath() + QStringLiteral("\". ") + error);
}

TstructInTable::~TstructInTable()
{
    // The datasets go before the session that made them may be freed by the caller.
    try {
        if (x)
            x->close();
        if (xl)
            xl->close();
    } catch (...) {
    }
}

QString TstructInTable::SaveLogPath()
{
    return QDir(ProgramFolder()).filePath(QStringLiteral("dataupd.txt"));
}

void TstructInTable::WriteLine(const QString& line)
{
    if (!f)
        return;
    f->write(ToCp1252(line) + "\r\n");
    f->flush();
}

void TstructInTable::LogFailure(const QString& routine, const QString& message) const
{
    if (!qvp || !qvp->dbm || !qvp->dbm->gf)
        return;
    TGeneralFunctions& gf = *qvp->dbm->gf;
    gf.DoDebug->Log(gf.Qvp_logstr + QStringLiteral("\\uStructInTable\\") + routine + QStringLiteral(" - ") + message);
}

void TstructInTable::WriteLongText(TXDS& ds, const QString& column, const QString& table, const QString& condition,
                                   const TWhereParams& values, const QString& text)
{
    TStringStream stream(text, TStreamEncoding::UTF8);
    ds.WriteStream(column, table, condition, values, stream, false);
}

void TstructInTable::Structwise(const QString& name)
{
    if (ForZIR) {
        qvp = defQvp ? defQvp : Qvprovider;
        if (!zir_SaveStructure) {
            ErrMsg = QStringLiteral("Error in - ") + name + QStringLiteral(": The designer save is not available");
            return;
        }
        zir_SaveStructure(name);
        return;
    }

    sdef.reset();
    qvp = Qvprovider;
    TDBManager& dbm = *qvp->dbm;
    const QString cn = dbm.gf->connectionname;
    std::unique_ptr<TStructTableGraph> graph;
    // Whether a transaction this routine started is open.
    bool own = false;
    try {
        x.reset(dbm.GetXDS(nullptr));
        xl.reset(dbm.GetXDS(nullptr));
        // A transaction left open is ended first; a held one belongs to its holder (an import
        // run), whose open savepoint a commit here would release, so that a later failure of the
        // holder's step could no longer be undone alone.
        const bool held = dbm.Connection && dbm.Connection->TransactionHolds > 0;
        if (dbm.InTransaction() && !held)
            dbm.Commit(cn);

        WriteLine(QStringLiteral("Updating tstruct ") + name);
        // The definition is loaded before its rows go: a structure that cannot be loaded keeps
        // the rows it has.
        sdef = std::make_unique<TStructDef>(qvp, name, QString(), QString());
        if (!sdef->XML())
            throw EQvError(QStringLiteral("The structure is not stored"));
        sxml = LoadXMLData(sdef->XML()->DocumentElement().XML());
        xnode = sdef->XML()->DocumentElement();
        graph = MakeStructTableGraph(qvp, name, sdef->XML());

        dbm.StartTransaction(cn);
        own = true;
        deleteexistdata(name);
        dbm.Commit(cn);
        own = false;

        dbm.StartTransaction(cn);
        own = true;
        ErrMsg.clear();
        // Every failure of the steps rolls this transaction back whole (a pop-up frame's row,
        // which is left out alone, keeps its savepoint), so their statements need no savepoint
        // each; the graph's reads, some of which may fail and be passed by, keep theirs.
        std::optional<TSavepointRuleHold> rule;
        rule.emplace(dbm.Connection);
        const struct {
            void (TstructInTable::*step)(const QString&);
            const char* prefix;
        } steps[] = {{&TstructInTable::SaveTStruct, "save tstruct - "}, {&TstructInTable::saveflds, "save fields - "},
                     {&TstructInTable::saveDC, "save dc - "},           {&TstructInTable::saveMDMaps, "save mdmaps - "},
                     {&TstructInTable::saveGenmaps, "save genmaps - "}, {&TstructInTable::saveFillgrid, "save fillgrids - "}};
        for (const auto& s : steps) {
            (this->*s.step)(name);
            if (!ErrMsg.isEmpty())
                throw EQvError(QLatin1String(s.prefix) + ErrMsg);
        }
        rule.reset();
        const QString graphError = graph->Run();
        if (!graphError.isEmpty())
            throw EQvError(QStringLiteral("GetDependencies - ") + graphError);
        dbm.Commit(cn);
        own = false;
    } catch (const std::exception& e) {
        const QString message = ErrorMessage(e);
        LogFailure(QStringLiteral("Structwise"), message);
        try {
            // Only a transaction of this routine's own is rolled back: under a holder (an
            // upgrade or import run) a rollback with none of its own open would condemn the
            // holder's whole transaction.
            if (own && dbm.InTransaction())
                dbm.RollBack(cn);
        } catch (const std::exception& r) {
            LogFailure(QStringLiteral("Structwise"), ErrorMessage(r));
        }
        ErrMsg = QStringLiteral("Error in - ") + name + QStringLiteral(": ") + message;
        WriteLine(ErrMsg);
    }
    graph.reset();
    xnode = inode = cnode = TXMLNode();
    xml = IXMLDocument();
    sdef.reset();
}

void TstructInTable::deleteexistdata(const QString& name)
{
    qvp = Qvprovider;
    std::unique_ptr<TXDS> ds(qvp->dbm->GetXDS(nullptr));
    const TWhereParams key = {{QStringLiteral("tstruct"), name}};
    // Runs in a transaction of its own that any failure rolls back whole (Structwise), so its
    // statements need no savepoint each.
    TSavepointRuleHold rule(qvp->dbm->Connection);
    const pConnection c = qvp->dbm->Connection;
    if (c && c->Kind() == TDbKind::Postgre && c->dbx && ds->Dbx && !qvp->dbm->gf->RemoteLogin) {
        // PostgreSQL takes the deletes as one text of several statements, which fails whole as
        // each of them would: one round trip instead of one for each table.
        QStringList statements;
        for (const char* table : kClassicTables)
            statements << QStringLiteral("delete from ") + QLatin1String(table) + QStringLiteral(" where tstruct = :t")
                              + QString::number(statements.size());
        ds->SetSqlText(statements.join(QStringLiteral("; ")));
        for (int i = 0; i < statements.size(); ++i)
            ds->parambyname(QStringLiteral("t") + QString::number(i))->SetAsString(name);
        ds->execsql();
        ds->close();
        return;
    }
    for (const char* table : kClassicTables)
        ds->DeleteRecord(QLatin1String(table), QStringLiteral("tstruct = :tstruct"), key);
    ds->close();
}

const std::vector<std::pair<QString, QStringList>>& TstructInTable::WrittenColumns()
{
    // As the table steps (uStructInTable_Steps.cpp) name them, long texts included.
    static const std::vector<std::pair<QString, QStringList>> kWritten = [] {
        const std::pair<const char*, const char*> tables[] = {
            {"qvptstructs", "tstruct caption savectrlfld delctrlfld attach searchcond listview schemaname workflow "
                            "traceability allflds trackchanges trackflds allusers trackusers updatedon purpose"},
            {"qvpflds", "tstruct itype fname caption datatype datawidth modeofentry expression valexpr srctf srcfld "
                        "flddecimal dcname frmno asgrid hidden readonly savevalue ordno customdatatype stype "
                        "allowempty allowduplicate tabstop setcarry applycomma onlypositive clientvalidate mask "
                        "pattern hint pwordchar srckey sgwidth sgheight cfield srctrans scol autoselect linkfield "
                        "suggestive ctype disptype sep font color tlhw lbltlhw refreshonsave searchsql dispdet "
                        "tablename runtimefld applyrule displaytotal listvalues autogendet purpose fldsql"},
            {"qvppopdc", "tstruct frameno dcname parent parentfield heading popcond autoshow firmbind keycols "
                         "dispfield sumformat delimiter addrow showbuttons autofill"},
            {"qvpdc", "tstruct dname dcno caption tablename asgrid allowchange allowempty addrow deleterow popup "
                      "purpose"},
            {"qvpmdmaps", "tstruct mname caption extended mastrans masfld detfld msrcfld dtlsrcfld mastable "
                          "updatetype ctrlfield masdec mdappend initondel onapprove onreject purpose maptext"},
            {"qvpgenmaps", "tstruct gname caption qvpschema basedondc ctrlfldname targettstr active onapprove "
                           "onreject purpose onpost"},
            {"qvpgenmapdtl", "tstruct gname tarfld srcfld trow srow control dgroup dtype ord id"},
            {"qvpfillgrid", "tstruct fgname caption fromiview multiselect autoshow validat exeonsave firmbind footer "
                            "valexpr selecton tardc srcdc addrows gfld plist purpose fgsql"},
            {"qvpfgdtl", "tstruct fgname tarfld srcfld caption"},
        };
        std::vector<std::pair<QString, QStringList>> out;
        for (const auto& [table, columns] : tables)
            out.emplace_back(QLatin1String(table), QString::fromLatin1(columns).split(u' '));
        return out;
    }();
    return kWritten;
}

QString TstructInTable::saveallstruct()
{
    ErrMsg.clear();
    std::unique_ptr<TXDS> list(Qvprovider->dbm->GetXDS(nullptr));
    list->SetBuffered(true);
    list->CDS->SetCommandText(QStringLiteral("select name,caption,updatedon from tstructs"));
    list->open();
    struct TRow {
        QString Name, Caption, UpdatedOn;
    };
    QList<TRow> rows;
    TClientDataSet& cds = *list->CDS;
    for (cds.First(); !cds.Eof(); cds.Next())
        rows.append({cds.FieldByName(QStringLiteral("name"))->AsString(),
                     cds.FieldByName(QStringLiteral("caption"))->AsString(),
                     cds.FieldByName(QStringLiteral("updatedon"))->AsString()});
    list->close();
    bool failed = false;
    FailedStructures.clear();
    for (const TRow& row : rows) {
        getupdtime = row.UpdatedOn;
        Structwise(row.Name);
        if (!ErrMsg.isEmpty()) {
            failed = true;
            FailedStructures.push_back({Trim(row.Name), Trim(row.Caption), ErrMsg});
        }
    }
    return failed ? QStringLiteral("Error in data generation. Please refer 'dataupd.txt' file.")
                  : QStringLiteral("Data generated successfully");
}
