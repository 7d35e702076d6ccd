// Local-dataset mode of the settings object: the folder tree and list files of one application,
// the thin-client settings of config.ini and the weekly archive purge.

#include "uGeneralFunctions.h"

#include "ClientDataSet.h"
#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "uDoDebug.h"
#include "uIniFile.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kThinClient = QStringLiteral("thinclient");
const QString kDateTimeColumn = QStringLiteral("qvldsdatadatetime");
// Archived rows older than this many days are dropped.
constexpr double kArchiveKeepDays = 30;

// The current directory of the process, without a trailing slash.
QString CurrentDir()
{
    return ExcludeTrailingPathDelimiter(QDir::currentPath());
}

QString ConfigIniPath()
{
    return CurrentDir() + QStringLiteral("/config.ini");
}

bool IniTrue(const TIniFile& ini, const QString& key, const QString& def)
{
    return LowerCase(ini.ReadString(kThinClient, key, def)) == QLatin1String("true");
}

void ForceFolder(const QString& path)
{
    if (QFileInfo(path).isDir())
        return;
    if (!QDir().mkpath(path))
        throw EQvError(QStringLiteral("Cannot create the folder \"%1\"").arg(path));
}

// Replaces the list with the lines of file when the file exists.
void LoadListIfPresent(TStringList& list, const QString& file)
{
    if (QFileInfo::exists(file))
        list.LoadFromFile(file);
}

// Archived local datasets are client-dataset data-packet files, in either packet form.
void LoadArchivedDataSet(TClientDataSet& CDS, const QString& path)
{
    CDS.LoadFromFile(path);
}

// Written back as an XML data packet in UTF-8; the file is replaced only when complete.
void SaveArchivedDataSet(TClientDataSet& CDS, const QString& path)
{
    CDS.SaveToFile(path, dfXMLUTF8);
}

} // namespace

void TGeneralFunctions::CheckLDSName(const QString& Name, const QString& What)
{
    if (Name.contains(QLatin1String("..")) || Name.contains(QLatin1Char('/')) || Name.contains(QLatin1Char('\\')))
        throw EQvError(QStringLiteral("Invalid %1 \"%2\": a name must not contain \"..\", \"/\" or \"\\\"")
                           .arg(What, Name));
}

void TGeneralFunctions::IntializeLDSObjects(const QString& AppName)
{
    CheckLDSName(AppName, QStringLiteral("application name"));

    ReadConfig();

    const QString base = CurrentDir() + QStringLiteral("/LDS/") + AppName + QLatin1Char('/');
    LDSLocalPath = base + QStringLiteral("Local/");
    LDSDownloadPath = base + QStringLiteral("Download/");
    LDSUploadPath = base + QStringLiteral("Upload/");
    LDSHoldPath = base + QStringLiteral("Hold/");
    LDSArchivePath = base + QStringLiteral("Archive/");
    LDSConfigPath = base + QStringLiteral("Config/");
    ATSPingPath = StartPath + QStringLiteral("LDS/") + AppName + QStringLiteral("/Ping/");
    ATSDownloadPath = base + QStringLiteral("ATSCDSDownload/");
    ATSUploadPath = base + QStringLiteral("ATSCDSUpload/");
    ATSRequestFilePath = base + QStringLiteral("ATSCDSRequest/");
    for (const QString* folder : {&LDSLocalPath, &LDSDownloadPath, &LDSUploadPath, &LDSHoldPath, &LDSArchivePath,
                                  &LDSConfigPath, &ATSPingPath, &ATSDownloadPath, &ATSUploadPath,
                                  &ATSRequestFilePath})
        ForceFolder(*folder);

    LocalDataSet = LDSLocalPath + QStringLiteral("LocalDataSets") + QStringLiteral(".LDS");
    LocalDataSetDTime = LDSLocalPath + QStringLiteral("LocalDataSetsDTime") + QStringLiteral(".LDS");
    LDSAutoGen = LDSLocalPath + QStringLiteral("LocalAutoGen") + QStringLiteral(".LDS");
    LDSUniqueStructFields = LDSConfigPath + QStringLiteral("LDSUniqueStructFields") + QStringLiteral(".LDS");
    LDSTstructData = LDSLocalPath + QStringLiteral("LDSTstructData") + QStringLiteral(".LDS");

    LoadListIfPresent(*localDataSetNames, LocalDataSet);
    LoadListIfPresent(*LocalDataSetNamesWithDTime, LocalDataSetDTime);
    LoadListIfPresent(*LDSAutoGenList, LDSAutoGen);
    LoadListIfPresent(*LDSUniqueStructFieldList, LDSUniqueStructFields);

    PurgeLDSArchive();

    const QFileInfo tstructData(LDSTstructData);
    if (tstructData.exists()) {
        if (tstructData.lastModified().date() == QDate::currentDate())
            LDSTstructDataList->LoadFromFile(LDSTstructData);
        else if (!QFile::remove(LDSTstructData))
            throw EQvError(QStringLiteral("Cannot delete the file \"%1\"").arg(LDSTstructData));
    }
}

bool TGeneralFunctions::ReadConfig()
{
    try {
        const QString path = ConfigIniPath();
        if (!QFileInfo::exists(path)) {
            if (DoDebug)
                DoDebug->Msg(QStringLiteral("config.ini config file is missing."));
            return false;
        }
        const TIniFile ini(path);
        bStartATSWithQuveraThinClient = IniTrue(ini, QStringLiteral("startatswithquvera"), QStringLiteral("false"));
        nATSInterval = ini.ReadInteger(kThinClient, QStringLiteral("interval"), 300000);
        bDoATSPingCheck = IniTrue(ini, QStringLiteral("atspingcheck"), QStringLiteral("true"));
        bSilentATSStart = IniTrue(ini, QStringLiteral("silentatsstart"), QStringLiteral("false"));
        bEnablePOSLog = IniTrue(ini, QStringLiteral("poslog"), QStringLiteral("false"));
        return true;
    } catch (const EQvError& e) {
        if (DoDebug)
            DoDebug->Log(QStringLiteral("ReadConfig Error : ") + e.Message());
    } catch (const std::exception& e) {
        if (DoDebug)
            DoDebug->Log(QStringLiteral("ReadConfig Error : ") + QString::fromUtf8(e.what()));
    }
    return false;
}

bool TGeneralFunctions::InitPOSHTTPRIO()
{
    // The service itself is reached by the companion thin client; this session only keeps the
    // address, the project and the receive time-out that its calls use.
    try {
        const QString path = ConfigIniPath();
        if (!QFileInfo::exists(path))
            throw EQvError(QStringLiteral("Config.ini config file is missing."));
        const TIniFile ini(path);
        if (URL.isEmpty())
            URL = ini.ReadString(kThinClient, QStringLiteral("url"), QString());
        iHTTPReceiveTimeoutInMs = ini.ReadInteger(kThinClient, QStringLiteral("httptimeout"), 0);
        RemoteProject = ini.ReadString(kThinClient, QStringLiteral("remoteproject"), QString());
        return true;
    } catch (const EQvError& e) {
        if (DoDebug)
            DoDebug->Msg(QStringLiteral("GeneralFunction/InitPOSHTTPRIO Error : ") + e.Message());
        throw EQvError(e.Message());
    }
}

int TGeneralFunctions::PurgeLDSArchiveRows(TClientDataSet* CDS, TDateTime ANow) const
{
    if (!CDS || !CDS->Active() || CDS->RecordCount() == 0)
        return 0;
    TField* stamp = CDS->FindField(kDateTimeColumn);
    if (!stamp)
        return 0;
    int deleted = 0;
    bool haveDate = false;
    TDateTime remembered = 0;
    // From the last row to the first: deleting row i leaves the rows before it where they are.
    for (int i = CDS->RecordCount(); i >= 1; --i) {
        CDS->SetRecNo(i);
        if (!stamp->IsNull()) {
            if (stamp->Kind() == TValueKind::vkDateTime) {
                remembered = stamp->AsDateTime();
                haveDate = true;
            } else {
                const QString text = stamp->AsString();
                if (!text.isEmpty()) {
                    remembered = StrToDateTime(text, FormatSettings());
                    haveDate = true;
                }
            }
        }
        if (haveDate && ANow - remembered > kArchiveKeepDays) {
            CDS->Delete();
            ++deleted;
        }
    }
    return deleted;
}

void TGeneralFunctions::PurgeLDSArchive()
{
    // One archive folder per weekday, so each folder comes round again after a week.
    const QString folder = LDSArchivePath + GetDayOf(Date());
    if (!QFileInfo(folder).isDir())
        return;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // Windows matches "*.LDS" without regard to case; so do we.
        if (LowerCase(info.fileName()) == QLatin1String("thumbs.db")
            || LowerCase(info.suffix()) != QLatin1String("lds"))
            continue;
        TClientDataSet cds;
        LoadArchivedDataSet(cds, info.filePath());
        if (cds.RecordCount() == 0)
            continue; // nothing to purge, so the file is not rewritten
        PurgeLDSArchiveRows(&cds, Now());
        SaveArchivedDataSet(cds, info.filePath());
    }
}
