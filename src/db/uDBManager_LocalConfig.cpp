// The configuration a local-dataset session keeps in local files: the structure configuration
// rows of local datasets, the import definitions, and the service request that tells the
// companion service who is working with which local settings.

#include "uDBManager.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "PrivateFile.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uXDS.h"

#include <memory>

namespace {

// Runs sql through a buffered dataset named name whose client dataset is cdsName, and hands the
// open client dataset to use. The dataset is closed and freed in every case.
void WithConfigRows(TDBManager& dbm, const QString& name, const QString& cdsName, const QString& sql,
                    const std::function<void(TClientDataSet&)>& use)
{
    std::unique_ptr<TXDS> x(new TXDS(name, dbm.Connection, dbm.gf));
    try {
        x->SetBuffered(true);
        x->CDS->SetName(cdsName);
        x->CDS->SetCommandText(sql);
        x->open();
        use(*x->CDS);
    } catch (...) {
        if (x->CDS && x->CDS->Active())
            x->CDS->Close();
        throw;
    }
    if (x->CDS->Active())
        x->CDS->Close();
}

} // namespace

void TDBManager::LoadQvConfigs()
{
    LoadLDSConfig();
    LoadQvImportDefConfig();
}

void TDBManager::LoadLDSConfig()
{
    if (!gf->QvpLocalDB)
        return;
    try {
        const QString sql = QStringLiteral("select stype,structname,sfield,asprops,props from qvpstructconfig where ")
                            + gf->SQLLower + QStringLiteral("(asprops) = 'local dataset' and ") + gf->SQLLower
                            + QStringLiteral("(props) = 'lds'");
        WithConfigRows(*this, QStringLiteral("qvpstructconfig"), QStringLiteral("DBManager_LoadLDSConfig_qvpstructconfig"),
                       sql, [&](TClientDataSet& cds) {
                           gf->LDS_Config_CDS->AssignData(cds);
                           gf->LDS_Config_CDS->SaveToFile(gf->LDSConfigPath + QStringLiteral("LDSConfig.LDS"), dfBinary);
                       });
    } catch (const EQvError& e) {
        const QString line = QStringLiteral("LoadLDSConfig ") + e.Message();
        Trace(line);
        gf->DoDebug->Log(line);
    }
}

void TDBManager::LoadQvImportDefConfig()
{
    if (!gf->QvpLocalDB)
        return;
    try {
        WithConfigRows(*this, QStringLiteral("qvimportdefconfig"),
                       QStringLiteral("DBManager_LoadQvImportDefConfig_qvimportdef"),
                       QStringLiteral("select * from qvimportdef"), [&](TClientDataSet& cds) {
                           cds.SaveToFile(gf->LDSConfigPath + QStringLiteral("qvimportdef.LDS"), dfBinary);
                       });
    } catch (const EQvError& e) {
        const QString line = QStringLiteral("LoadQvImportDefConfig ") + e.Message();
        Trace(line);
        gf->DoDebug->Log(line);
    }
}

void TDBManager::WriteServiceRequest()
{
    if (!gf->QvProps || !gf->QvProps->DocumentElement())
        throw EQvError(QStringLiteral("The local settings document Qvprops.xml is not loaded"));
    IXMLDocument doc = LoadXMLData(QStringLiteral("<Transaction></Transaction>"));
    const TXMLNode root = doc->DocumentElement();
    root.SetAttributes(QStringLiteral("username"), gf->username);
    root.SetAttributes(QStringLiteral("qvpapp"), Connection ? Connection->ProjectName : QString());
    root.SetAttributes(QStringLiteral("sessionid"), gf->d_sessionid.isEmpty() ? gf->NowString() : gf->d_sessionid);
    root.SetAttributes(QStringLiteral("password"), gf->pwd);
    root.SetAttributes(QStringLiteral("lds"), QStringLiteral("t"));
    root.SetAttributes(QStringLiteral("validate"), QStringLiteral("t"));
    root.SetAttributes(QStringLiteral("trace"), QStringLiteral("false"));
    // A node of another document is added as a deep copy.
    root.ChildNodes().Add(gf->QvProps->DocumentElement());
    // The companion service reads the password from this file, so only the owner may read it.
    const QString path = gf->LDSLocalPath + QStringLiteral("ServiceRequest.LDS");
    const QByteArray bytes = doc->SaveToBytes();
    WritePrivateFile(path, bytes);
}
