// The step catalogue.

#include "uUpdateMgrVerDetails.h"

#include "Errors.h"
#include "StringList.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"

namespace {

struct TCatalogueVersion {
    const char* verno;
    std::initializer_list<const char*> steps;
};

// Rows in catalogue order; a version's steps run in the order given. Names keep the case they
// are stored in (the status label shows them so); the dispatcher compares them lower-cased.
const TCatalogueVersion kCatalogue[] = {
    {"3.2", {"update32"}},
    {"3.3", {"update33"}},
    {"7.1", {"alignmentcorrection", "updateprintform"}},
    {"7.3", {"update731", "update733", "update736", "createpageorder", "upgradetstruct"}},
    {"7.4", {"update741"}},
    {"7.4.3.0", {"UpdatePorderOneTime"}},
    {"7.4.3.6", {"updateimgtable"}},
    {"7.4.4.8", {"update7444", "createformsizetable"}},
    {"7.5.0.0", {"CreatelViewTable", "upgradetree"}},
    {"7.6.0.4", {"upgraderelation"}},
    {"7.6.1.11", {"upgradetstruct"}},
    {"7.6.1.12", {"createqvscheduler"}},
    {"7.6.1.14", {"creategraphtable"}},
    {"7.6.3.0", {"createpdfimagetable"}},
    {"7.6.3.4", {"upgradetstruct"}},
    {"7.6.4.1", {"upgradetstruct"}},
    {"7.6.4.2", {"updatepdfformat"}},
    {"7.6.4.3", {"createerrorlogtable", "upgradetstruct"}},
    {"7.6.4.4", {"createqvcustomviews"}},
    {"7.6.6.0", {"createfillgriddeftable"}},
    {"7.7.1.0", {"alterprintstable", "alterconnectiontable"}},
    {"7.7.2.0", {"upgradetstruct", "createqvschematable"}},
    {"7.7.3.0", {"alterpdfimagetable", "upgradetstruct", "updateinbox", "updatedependencies"}},
    {"7.7.5.0", {"createqvpagedetail", "workflowrelated"}},
    {"7.7.6.0", {"update7760"}},
    {"7.7.6.4", {"update7763", "updateforaddfields", "upgradetstruct", "adddelegatetable"}},
    {"7.7.6.5", {"upgradetstruct"}},
    {"7.7.6.7", {"updatehistorytable", "adddelegatedtaskstable", "alterqvtaskstable", "upgradetstruct"}},
    {"7.7.7.0", {"upgradetstruct", "createpopupsizes"}},
    {"7.7.7.1", {"updatepdfflagtotstructsxml", "createmultiselecttables", "createreportingto"}},
    {"7.7.8.0", {"updpagetype"}},
    {"7.7.9.0", {"alterqvusertable"}},
    {"7.7.9.2", {"createusersequencetable"}},
    {"7.7.9.3", {"altersequencetable", "upgradetstruct"}},
    {"7.7.9.5", {"languageupdate"}},
    {"7.7.9.6", {"addactiveflag"}},
    {"7.8", {"upgradetstruct"}},
    {"7.8.1.5", {"createqvconstraints"}},
    {"7.8.1.8", {"upgradetstruct"}},
    {"8.0.0.0", {"convertstructstorage", "updateqvattachworkflow"}},
    {"8.1.0.1", {"createqvmessagetable"}},
    {"8.1.1.0", {"convertstructstorage", "createuserprofiletables"}},
    {"8.1.3.0", {"createqvsites"}},
    {"8.2.3.0", {"createcolumnimportstruct", "deletefromqvschema"}},
    {"8.2.4.0", {"createtableforlog"}},
    {"8.2.7.0", {"createprintprmstable"}},
    {"8.2.10.0", {"createpktsandlogtables"}},
    {"8.3.6.0", {"upgradetstruct"}},
    {"8.4.2.0", {"createappslevelcolumn"}},
    {"8.4.5.0", {"createwfrolescolumn"}},
    {"8.4.8.0", {"upgradetstruct"}},
    {"8.5.6.0", {"createtablesforqdxinmssql"}},
    {"8.5.7.0", {"createtablesforqdxinoracle"}},
    {"8.5.8.0", {"createtableforpromotion"}},
    {"8.5.13.0", {"alterqvpexchangetable", "alteroutboundtable"}},
    {"8.6.4.0", {"createtablesforqdxinmysql", "inouttoqdxinout"}},
    {"8.6.6.5", {"alterquveralogtable"}},
    {"8.6.8.4", {"alterattachworkflowtbl"}},
    {"8.9.0.3", {"createstructtables", "updatestructtables"}},
    {"8.9.0.4",
     {"CreateSequence", "createalterquveralogtable", "createalterqvaudittable", "createalterqvlanguagetable",
      "alterqvpfldstable"}},
    {"8.9.0.5", {"createalterqvaudittable"}},
    {"8.9.0.6", {"AlterStructTables", "alterquveralogtablefordbtime", "createqvfastreportstables"}},
    {"8.9.0.9",
     {"alterhistorytable", "createdueactinqvtasks", "altertableforsendrecvpkts", "createimportdetailstables",
      "alterqvfastlink", "addcolfinalapproveindeltasks"}},
    {"9.0.0.0", {"alterqvusers", "addleftfields", "createpublishpropstable"}},
    {"9.2.0.0", {"alterqvcustomviewstable"}},
    {"9.3.0.0", {"createqvtranscontroltable", "createqvp_versions"}},
    {"9.4.0.0", {"alterqvlanguage", "addleftfields", "createqvprintingtable", "createqvpcustomtypes"}},
    {"9.5.0.0",
     {"createandaltertablesformassupdate", "alterqvpexchangetableforprefix", "createqvsites",
      "addmacidinqvaudittable"}},
    {"9.6.0.0",
     {"createqvfastreportstables", "addstructurefordigitalsignature", "alterqvpagestableforintelliview",
      "addtablesfordotnetchanges", "alterstructurefordigitalsignature", "alterpublishpropstable",
      "createtableforsqlperfomance", "addfieldsinqvscheduler", "addfieldsinpublishpropstableforcloud"}},
    {"9.7.0.0",
     {"addfieldsiniviewsubtotals", "addfieldsiniviewsql", "addfieldsiniviewparams", "addfieldsiniviewbuttons",
      "addfieldsiniviewmain", "createtableiviewhyperlink", "createtableiviewhypparamvalues",
      "addfieldsiniviewcolumns", "addstructureforperfiviewchanges", "addfieldsinpublishpropstable",
      "createtableforreportjobs", "createmysqlsequence", "adddebugfldinqvuserstable",
      "addfieldsinqvworkflowtable"}},
    {"9.8.0.0",
     {"addfieldsfortstructprops", "createtstructtables", "alterconstraintsinqvattachworkflowtable",
      "updatestructtablesforquvera98", "addqvpclouddevsettingstable"}},
    {"9.9.0.0", {"alterconnectionandlogtable"}},
    {"10.1.0.0", {"createnoderelatedtables"}},
    {"10.2.0.0",
     {"createtablesforsearchmode", "addshortcutintoqvpages", "addfieldsforworkflowmail", "addpublishdbversion",
      "addquveramobiletablechanges"}},
    {"10.3.0.0", {"createqvpdraft", "upgradetstruct", "addqvpweblogstable", "addwsconfigtable"}},
    {"10.4.0.0", {"createqvptstconfig"}},
    {"10.5.0.0", {"createappsearchtable"}},
    {"10.8.0.0", {"addingfieldsinqvworkflowtable", "alterqvusersforaes", "alteriviewrelatedtables", "upgradetstruct"}},
    {"10.9.0.0",
     {"createandalterservicetables", "createqvexportandscripttables", "createqvimporttables",
      "addqvimportdefaultscripts", "updateiviewtables", "updateqvusersforrepostgenmap"}},
    {"11.0.0.0", {"addquverajobstables", "alterquverajobstables", "adddefinitionindexes"}},
};

} // namespace

double UpgradeVersionNumber(const TGeneralFunctions& gf, const QString& verno)
{
    try {
        return gf.GetNumericVerNo(verno);
    } catch (const EQvError&) {
        throw EQvError(QStringLiteral("Invalid version number \"%1\"").arg(verno));
    }
}

TUpdateMgrVerDetails::TUpdateMgrVerDetails(TQvProvider* qvpro) : qvp(qvpro)
{
    qvp->dbm->gf->DoDebug->Msg(QStringLiteral("<< Intializing Updation Script to Update >>"));
}

TUpdateMgrVerDetails::~TUpdateMgrVerDetails() = default;

void TUpdateMgrVerDetails::AddRec(const QString& vno, const QString& progname, const QString& sql)
{
    auto row = std::make_unique<Tverupd>(Tverupd{vno, progname, sql});
    v = row.get();
    tv.push_back(std::move(row));
}

void TUpdateMgrVerDetails::addRecord()
{
    for (const TCatalogueVersion& version : kCatalogue)
        for (const char* step : version.steps)
            AddRec(QLatin1String(version.verno), QLatin1String(step), QString());
}

void TUpdateMgrVerDetails::CheckForUpdate()
{
    TGeneralFunctions& gf = *qvp->dbm->gf;
    gf.DoDebug->Msg(QStringLiteral("Quvera  Version No = ") + gf.fileverno);
    gf.DoDebug->Msg(QStringLiteral("Project Version No     = ") + gf.appverno);
    const double app = UpgradeVersionNumber(gf, gf.appverno);
    const double exe = UpgradeVersionNumber(gf, gf.exeverno);
    const double floor = UpgradeVersionNumber(gf, gf.fileverno);
    if (!(app < exe))
        return;
    for (const auto& row : tv) {
        const double n = UpgradeVersionNumber(gf, row->verno);
        if (n >= floor && n > app) {
            updateavailable = true;
            return;
        }
    }
}

void TUpdateMgrVerDetails::addpatchrecord(TStringList& sl)
{
    for (const char* v : {"10.1", "10.2", "10.3"})
        sl.Add(QLatin1String(v));
}

void TUpdateMgrVerDetails::addImpStructRecord(TStringList& sl)
{
    for (const char* v : {"10.3", "10.4", "10.5", "10.8", "11.0"})
        sl.Add(QLatin1String(v));
}
