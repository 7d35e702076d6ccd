// The binding of the table and routine steps to their dispatcher names, and the few frame pieces
// those steps share: the stored and lower-cased connection types, the column addition and the
// column probe, each answered by the recording seam under a sink.

#include "uUpdateMgr.h"

#include "ClientDataSet.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uQvProviderDdl.h"
#include "uXDS.h"

// Ties step names to the methods that carry them out, so that an upgrade step can be started from
// a string, and gives those methods small helpers for running statements and asking about columns.
// A name leads through SetStep to a lambda, which calls the method on this manager. StoredDbType
// is the common source of the connection type, used as it stands for the dialect in
// CreateFieldStep and lower-cased by ConnDbType. StatementSink changes the path of ExecDirect and
// ProbeHasField: while it is set, neither touches a dataset.
void TupdateMgr::BindStepsOfTablesToProcedures()
{
    // The keys are lower case even where the method is not, as with createqvpdraft and
    // CreateQvpDraft. The compiler checks the member pointer but not the string, so a misspelt key
    // still builds. Several names differ by little and are separate steps:
    // addfieldsinqvworkflowtable adds its columns in one statement, while
    // addingfieldsinqvworkflowtable probes for them one by one. A method fits this table only if
    // it takes no arguments and returns void.
    const std::pair<const char*, void (TupdateMgr::*)()> steps[] = {
        {"createstructtables", &TupdateMgr::createstructtables},
        {"updatestructtables", &TupdateMgr::updatestructtables},
        {"alterqvpfldstable", &TupdateMgr::alterqvpfldstable},
        {"alterstructtables", &TupdateMgr::alterstructtables},
        {"alterhistorytable", &TupdateMgr::alterhistorytable},
        {"createqvpcustomtypes", &TupdateMgr::createqvpcustomtypes},
        {"createandaltertablesformassupdate", &TupdateMgr::createandaltertablesformassupdate},
        {"createtableforpromotion", &TupdateMgr::createtableforpromotion},
        {"alterquveralogtable", &TupdateMgr::alterquveralogtable},
        {"createalterquveralogtable", &TupdateMgr::createalterquveralogtable},
        {"createalterqvaudittable", &TupdateMgr::createalterqvaudittable},
        {"createsequence", &TupdateMgr::createsequence},
        {"alterquveralogtablefordbtime", &TupdateMgr::alterquveralogtablefordbtime},
        {"createimportdetailstables", &TupdateMgr::CreateImportDetailsTables},
        {"createqvtranscontroltable", &TupdateMgr::createqvtranscontroltable},
        {"createtableforsqlperfomance", &TupdateMgr::createtableforsqlperfomance},
        {"createtablesforqdxinoracle", &TupdateMgr::createtablesforqdxinoracle},
        {"alterqvpexchangetable", &TupdateMgr::alterqvpexchangetable},
        {"alteroutboundtable", &TupdateMgr::alteroutboundtable},
        {"createtablesforqdxinmysql", &TupdateMgr::createtablesforqdxinmysql},
        {"inouttoqdxinout", &TupdateMgr::inouttoqdxinout},
        {"altertableforsendrecvpkts", &TupdateMgr::altertableforsendrecvpkts},
        {"alterattachworkflowtbl", &TupdateMgr::alterattachworkflowtbl},
        {"createdueactinqvtasks", &TupdateMgr::createdueactinqvtasks},
        {"addcolfinalapproveindeltasks", &TupdateMgr::addcolfinalapproveindeltasks},
        {"alterqvusers", &TupdateMgr::alterqvusers},
        {"addleftfields", &TupdateMgr::addleftfields},
        {"createalterqvlanguagetable", &TupdateMgr::createalterqvlanguagetable},
        {"createqvfastreportstables", &TupdateMgr::createqvfastreportstables},
        {"alterqvfastlink", &TupdateMgr::alterqvfastlink},
        {"createpublishpropstable", &TupdateMgr::createpublishpropstable},
        {"createqvp_versions", &TupdateMgr::createqvp_versions},
        {"alterqvlanguage", &TupdateMgr::alterqvlanguage},
        {"createqvprintingtable", &TupdateMgr::createqvprintingtable},
        {"createtableforreportjobs", &TupdateMgr::createtableforreportjobs},
        {"createqvpdraft", &TupdateMgr::CreateQvpDraft},
        {"alterqvcustomviewstable", &TupdateMgr::alterqvcustomviewstable},
        {"addfieldsiniviewsubtotals", &TupdateMgr::addfieldsiniviewsubtotals},
        {"addfieldsiniviewsql", &TupdateMgr::addfieldsiniviewsql},
        {"addfieldsiniviewparams", &TupdateMgr::addfieldsiniviewparams},
        {"addfieldsiniviewbuttons", &TupdateMgr::addfieldsiniviewbuttons},
        {"addfieldsiniviewmain", &TupdateMgr::addfieldsiniviewmain},
        {"addfieldsiniviewcolumns", &TupdateMgr::addfieldsiniviewcolumns},
        {"createtableiviewhyperlink", &TupdateMgr::createtableiviewhyperlink},
        {"createtableiviewhypparamvalues", &TupdateMgr::createtableiviewhypparamvalues},
        {"addstructurefordigitalsignature", &TupdateMgr::addstructurefordigitalsignature},
        {"alterqvpagestableforintelliview", &TupdateMgr::alterqvpagestableforintelliview},
        {"addtablesfordotnetchanges", &TupdateMgr::addtablesfordotnetchanges},
        {"alterstructurefordigitalsignature", &TupdateMgr::alterstructurefordigitalsignature},
        {"alterqvpexchangetableforprefix", &TupdateMgr::alterqvpexchangetableforprefix},
        {"addmacidinqvaudittable", &TupdateMgr::addmacidinqvaudittable},
        {"addfieldsinqvscheduler", &TupdateMgr::addfieldsinqvscheduler},
        {"addfieldsinpublishpropstableforcloud", &TupdateMgr::addfieldsinpublishpropstableforcloud},
        {"addfieldsinpublishpropstable", &TupdateMgr::addfieldsinpublishpropstable},
        {"adddebugfldinqvuserstable", &TupdateMgr::adddebugfldinqvuserstable},
        {"addfieldsinqvworkflowtable", &TupdateMgr::addfieldsinqvworkflowtable},
        {"addpublishdbversion", &TupdateMgr::addpublishdbversion},
        {"addingfieldsinqvworkflowtable", &TupdateMgr::addingfieldsinqvworkflowtable},
        {"addfieldsfortstructprops", &TupdateMgr::addfieldsfortstructprops},
        {"createtstructtables", &TupdateMgr::createtstructtables},
        {"updatestructtablesforquvera98", &TupdateMgr::updatestructtablesforquvera98},
        {"addqvpclouddevsettingstable", &TupdateMgr::addqvpclouddevsettingstable},
        {"alteriviewrelatedtables", &TupdateMgr::alteriviewrelatedtables},
        {"updateiviewtables", &TupdateMgr::updateiviewtables},
        {"addquverajobstables", &TupdateMgr::addquverajobstables},
        {"alterquverajobstables", &TupdateMgr::alterquverajobstables},
        {"adddefinitionindexes", &TupdateMgr::adddefinitionindexes},
        {"alterconstraintsinqvattachworkflowtable", &TupdateMgr::alterconstraintsinqvattachworkflowtable},
        {"alterconnectionandlogtable", &TupdateMgr::alterconnectionandlogtable},
        {"addfieldsforworkflowmail", &TupdateMgr::addfieldsforworkflowmail},
        {"addquveramobiletablechanges", &TupdateMgr::addquveramobiletablechanges},
        {"addqvpweblogstable", &TupdateMgr::addqvpweblogstable},
        {"addwsconfigtable", &TupdateMgr::addwsconfigtable},
        {"createqvptstconfig", &TupdateMgr::createqvptstconfig},
        {"alterqvusersforaes", &TupdateMgr::alterqvusersforaes},
        {"createnoderelatedtables", &TupdateMgr::createnoderelatedtables},
        {"createtablesforsearchmode", &TupdateMgr::createtablesforsearchmode},
        {"addshortcutintoqvpages", &TupdateMgr::addshortcutintoqvpages},
        {"createappsearchtable", &TupdateMgr::createappsearchtable},
        {"addstructureforperfiviewchanges", &TupdateMgr::addstructureforperfiviewchanges},
        {"createmysqlsequence", &TupdateMgr::createmysqlsequence},
        {"addqvimportdefaultscripts", &TupdateMgr::addqvimportdefaultscripts},
    };
    // The member pointer is copied into the lambda as r because the array is local and gone once
    // this method returns; a reference to it would then dangle. The manager itself is captured by
    // pointer, so a step must not be run after the manager is destroyed.
    for (const auto& [name, routine] : steps)
        SetStep(QLatin1String(name), [this, r = routine] { (this->*r)(); });
}

// The type is read and lower-cased anew at each call, so nothing here has to be refreshed when the
// stored type changes. A stored "MS SQL" comes back as "ms sql".
QString TupdateMgr::ConnDbType() const
{
    return LowerCase(StoredDbType());
}

// Returns true when the statement ran and false when it was refused with an error that is not
// fatal; a fatal one leaves as an exception. The column is not looked up first, so a caller that
// may meet an existing column has to probe for it before calling.
bool TupdateMgr::CreateFieldStep(const QString& table, const QString& name, const QString& type, int width, int dec)
{
    // The dialect is filled from the stored type and the provider's current settings, so qvp, its
    // dbm and that object's gf must all be in place before this is called.
    QvProviderDdl::TDialect d;
    d.dbType = StoredDbType();
    d.unicodeMarker = qvp->dbm->gf->MsSql_Unicode_Char;
    d.lowerCaseTables = qvp->dbm->gf->lowercase_tablenames;
    // The upgrade's own statement, not the designer's add-field (which shows its refusal in a
    // box and returns): a refused column is counted and logged as every step statement is, and
    // leaves its step to do again.
    try {
        // The column clause is rendered first and then wrapped in the table's statement, both from
        // the same dialect so that the two halves agree. Both builders run inside the try, so an
        // EQvError from either is handled like a refusal by the server.
        ExecStatement(QvProviderDdl::AddColumnSql(d, table, QvProviderDdl::ColumnClause(d, name, type, width, dec, false)));
        return true;
    } catch (const EQvError& e) {
        // The fatal test comes before the trace and the false result, so a fatal error is never
        // taken for a refused column. The bare throw passes on the original exception object.
        if (IsFatal(e))
            throw;
        Trace(e.Message());
        return false;
    }
}

// Unlike CreateFieldStep, this catches nothing: an error reaches the caller, who decides whether
// the step goes on. With a sink set the text is handed over and no dataset is requested.
void TupdateMgr::ExecDirect(const QString& sql)
{
    if (StatementSink) {
        StatementSink(sql);
        return;
    }
    // The unique_ptr owns the dataset, so it is released even when execsql throws and the close
    // below is not reached.
    std::unique_ptr<TXDS> x(qvp->dbm->GetXDS(nullptr));
    x->SetBuffered(true);
    x->CDS->SetCommandText(sql);
    x->execsql();
    x->close();
}

// Without a sink the table name is not used: the caller must pass a probe that is not null and
// already stands on that table. With a sink the probe is not touched.
bool TupdateMgr::ProbeHasField(TXDS* probe, const QString& table, const QString& field)
{
    // When a sink is set but SinkFieldFound is not, the answer is false, so the column counts as
    // missing. The callback takes the field first and the table second, the reverse of this
    // method's own order.
    if (StatementSink)
        return SinkFieldFound && SinkFieldFound(field, table);
    return probe->findfield(field) != nullptr;
}
