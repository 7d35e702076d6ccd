// Structures read from the definition store of the PostgreSQL and the MariaDB of
// scripts/test-servers: construction by name, the probe of the primary table on the bulk path,
// and the value lists of select fields with their cache files.
#include "DefinitionText.h"

#include "DbTestSupport.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "StringList.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uQvProvider.h"
#include "uXDS.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <memory>

namespace {

const QString kList = QStringLiteral("<a25><v>Open</v><v>Closed</v></a25>");

QString StatusField(const QString& list, const QString& name = QStringLiteral("status"))
{
    return Field(name, QStringLiteral("<a6>select</a6><a7>") + list + QStringLiteral("<a23>True</a23></a7>"));
}

class LoadFromStore : public DbOnServerTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        DbHomeTest::SetUp();
        QV_REQUIRE_SERVER(server, GetParam());
        Pg = QLatin1String(GetParam()) == QLatin1String("PG");
        CreateTestDatabase(server, GetParam(), "qvsdload");
        for (const QString& sql : DefinitionTableStatements(Pg))
            DbAdmin->Exec(sql);
        WriteAppLogin(Server, GetParam(), *Admin, Db, QStringLiteral("Struct_Load_Pw_4"), User);
        Session = ConnectAppSession(GetParam());
        ASSERT_TRUE(Session->ErrorStr.isEmpty()) << Session->ErrorStr.toStdString();
        gf = Session->gf;
        gf->Qvp_logstr = QStringLiteral("LOG");
        gf->StartPath = Home() + QLatin1Char('/');
        gf->AppName = QStringLiteral("app");
        gf->connectionname = QStringLiteral("app");
        gf->username = QStringLiteral("tester");
        gf->userroles = QStringLiteral("default");
        QDir().mkpath(HomePath(QStringLiteral("Structures/app"))); // the store's cache folder
        Store = std::make_unique<TQvProvider>(Session.get());
        Nullcds = gf->nullcds;
    }
    void TearDown() override
    {
        Store.reset();
        Session.reset();
        DbOnServerTest::TearDown();
    }

    std::unique_ptr<TStructDef> Load(const QString& elements)
    {
        Doc = LoadXMLData(Definition(elements));
        return std::make_unique<TStructDef>(Store.get(), QStringLiteral("sinv"), QString(), QString(), Doc);
    }

    static QStringList Values(const TFld& f)
    {
        QStringList out;
        TClientDataSet& cds = *f.QSelect->CDS;
        for (cds.First(); !cds.Eof(); cds.Next())
            out << cds.Fields(0)->AsString();
        return out;
    }

    QString CacheFile(const QString& name) const { return HomePath(QStringLiteral("Structures/app/") + name); }

    QStringList FilesUnderHome() const
    {
        QStringList out;
        QDirIterator it(Home(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << it.next();
        out.sort();
        return out;
    }

    bool Pg = false;
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Store;
    TGeneralFunctions* gf = nullptr;
    IXMLDocument Doc;
    QString Nullcds;
};

TEST_P(LoadFromStore, StoredStructureIsConstructedByName)
{
    IXMLDocument doc = LoadXMLData(Definition(Dc(1, "<a5>sinvt</a5>") + Field("docno") + Field("amount"),
                                              "<a1>sinv</a1><a2>Sales Invoice</a2>", QString())
                                       .replace("cat=\"tstruct\"", "cat=\"tstruct\" wsflds=\"docno\""));
    Store->SetStructure("tstructs", "sinv", "Sales Invoice", doc, false);

    TStructDef s(Store.get(), "SINV", "", "");
    EXPECT_EQ(s.Transid, "sinv");
    EXPECT_EQ(s.Caption, "Sales Invoice");
    EXPECT_EQ(FieldNames(s), (QStringList{"docno", "amount"}));
    EXPECT_EQ(s.PrimaryTable, "sinvt");
    ASSERT_TRUE(s.XML());
    // Only a document handed to the constructor marks the quick data of a web service.
    EXPECT_FALSE(s.QuickDataFlag);

    // Not stored: an empty structure, no error.
    TStructDef none(Store.get(), "nosuch", "", "");
    EXPECT_TRUE(none.frames.empty() && none.flds.empty());
    EXPECT_TRUE(none.Transid.isEmpty());
    EXPECT_FALSE(none.XML());
    EXPECT_EQ(none.GetField("docno"), nullptr);

    // The on-demand flavour without a document loads in full and keeps none.
    TStructDef q(Store.get(), "sinv", IXMLDocument());
    EXPECT_EQ(FieldNames(q), (QStringList{"docno", "amount"}));
    EXPECT_FALSE(q.XML());
    EXPECT_EQ(q.Transid, "sinv");
    q.Parser = nullptr;
    EXPECT_THROW(q.CreateSelectedFlds("", "", "", "", "", ""), EQvError);
}

TEST_P(LoadFromStore, PrimaryTableIsProbedOnlyOnTheBulkPath)
{
    DbAdmin->Exec("create table sinvt (sinvtid numeric(16), createdon date, siteno numeric(5), docno varchar(10))");
    const QString elements = Dc(1, "<a5>sinvt</a5>") + Field("docno");
    EXPECT_FALSE(Load(elements)->IsCreatedOnDefined);
    gf->IsRapidPost = true;
    auto s = Load(elements);
    EXPECT_TRUE(s->IsCreatedOnDefined && s->IsSiteNoDefined);
    EXPECT_FALSE(s->IsModifiedOnDefined || s->IsUserNameDefined);
}

TEST_P(LoadFromStore, ValueListsAreServedFromTheirCacheWhileTheyHoldTheSameList)
{
    const QString file = CacheFile("sinv_status.cds");
    auto first = Load(Dc(1) + StatusField(kList));
    const pFld f = first->flds[0].get();
    EXPECT_EQ(Values(*f), (QStringList{"Open", "Closed"}));
    EXPECT_EQ(f->SelType, "l");
    EXPECT_EQ(f->searchcol, 0);
    EXPECT_TRUE(f->FromList && f->Autoselect);
    ASSERT_TRUE(QFile::exists(file));

    // A statement that cannot run shows that the second load reads the file.
    gf->nullcds = QStringLiteral("select nosuchcolumn from nosuchtable");
    EXPECT_EQ(Values(*Load(Dc(1) + StatusField(kList))->flds[0]), (QStringList{"Open", "Closed"}));

    // A changed list is built again (the statement is needed) and cached anew.
    const QString changed = QStringLiteral("<a25><v>Open</v><v>Held</v><v>Closed</v></a25>");
    EXPECT_THROW(Load(Dc(1) + StatusField(changed)), EQvError);
    gf->nullcds = Nullcds;
    EXPECT_EQ(Values(*Load(Dc(1) + StatusField(changed))->flds[0]), (QStringList{"Open", "Held", "Closed"}));
    gf->nullcds = QStringLiteral("select nosuchcolumn from nosuchtable");
    EXPECT_EQ(Values(*Load(Dc(1) + StatusField(changed))->flds[0]), (QStringList{"Open", "Held", "Closed"}));

    // A damaged file is built again.
    gf->nullcds = Nullcds;
    {
        QFile damaged(file);
        ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
        ASSERT_TRUE(damaged.resize(damaged.size() / 2));
    }
    EXPECT_EQ(Values(*Load(Dc(1) + StatusField(changed))->flds[0]), (QStringList{"Open", "Held", "Closed"}));
    gf->nullcds = QStringLiteral("select nosuchcolumn from nosuchtable");
    EXPECT_EQ(Values(*Load(Dc(1) + StatusField(changed))->flds[0]), (QStringList{"Open", "Held", "Closed"}));
}

TEST_P(LoadFromStore, ValueListCachesAreTheOwnersOnly)
{
    // The list caches lie beside the settings cache: files 0600 and folders 0700 under the
    // usual umask, and wider modes found when a cache serves are narrowed.
    const mode_t old = ::umask(022);
    const QString file = CacheFile("sinv_status.cds");
    const QString folder = QFileInfo(file).absolutePath(), structures = QFileInfo(folder).absolutePath();
    const auto mode = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    QDir(structures).removeRecursively();
    EXPECT_EQ(Values(*Load(Dc(1) + StatusField(kList))->flds[0]), (QStringList{"Open", "Closed"}));
    EXPECT_EQ(mode(file), 0600);
    EXPECT_EQ(mode(folder), 0700);
    EXPECT_EQ(mode(structures), 0700);
    ::chmod(QFile::encodeName(file).constData(), 0644);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    ::chmod(QFile::encodeName(structures).constData(), 0755);
    // Served from the file (the statement cannot run), its modes narrowed.
    gf->nullcds = QStringLiteral("select nosuchcolumn from nosuchtable");
    EXPECT_EQ(Values(*Load(Dc(1) + StatusField(kList))->flds[0]), (QStringList{"Open", "Closed"}));
    gf->nullcds = Nullcds;
    EXPECT_EQ(mode(file), 0600);
    EXPECT_EQ(mode(folder), 0700);
    EXPECT_EQ(mode(structures), 0700);
    ::umask(old);
}

TEST_P(LoadFromStore, ValueListsOfAServiceOrOfOddNamesWriteNoFile)
{
    const QStringList before = FilesUnderHome();
    gf->IsService = true;
    EXPECT_EQ(Values(*Load(Dc(1) + StatusField(kList))->flds[0]), (QStringList{"Open", "Closed"}));
    EXPECT_FALSE(QFile::exists(CacheFile("sinv_status.cds")));
    gf->IsService = false;

    // A field name that is no plain file name gets its list without a file anywhere.
    auto s = Load(Dc(1) + QStringLiteral("<bad cat=\"field\"><a1>../x</a1><a3>Character</a3><a4>10</a4><a5>0</a5>"
                                         "<a6>select</a6><a7>")
                  + kList + QStringLiteral("</a7></bad>"));
    EXPECT_EQ(Values(*s->flds[0]), (QStringList{"Open", "Closed"}));
    EXPECT_EQ(FilesUnderHome(), before);
}

INSTANTIATE_TEST_SUITE_P(Servers, LoadFromStore, ::testing::Values("PG", "MY"));

} // namespace
