// A really old application upgraded through the whole catalogue ends where a new one starts: a
// new application (made as Create Application makes it) loses every table and column that a step
// of a version after the floor creates or adds, gets the old layouts the conversions read, and is
// upgraded by the driver from 7.4.3.0 (the window refuses an application that old: its language
// check reads a table that came later). Its tables, columns with their own types, nullability and
// defaults, keys and indexes, as the server's catalogue shows them, are then compared with a new
// application's; a new PostgreSQL application's is compared with a new MariaDB one's by type
// class. Every difference allowed stands in the list or the rules below with its reason.

#include "UpgradeStepsFixture.h"

#include "OldApplication.h"
#include "SchemaCatalogue.h"

#include "StringList.h"
#include "TextUtils.h"
#include "UserInterface.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uExportRRU.h"
#include "uGeneralFunctions.h"
#include "uImportRRUDef.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <optional>

#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

namespace {


// The application's schema as its server's catalogue shows it.
QStringList Catalogue(TTransferApp& app, TCatalogueDetail detail = TCatalogueDetail::Classes)
{
    return SchemaCatalogue(*app.Dbm, app.Kind == QLatin1String("PG"), detail);
}

QStringList Differences(const QStringList& mine, const QStringList& theirs)
{
    return SchemaDifferences(mine, theirs);
}

struct TAllowed {
    const char* where; // "PG", "MY" (upgraded against new on that server) or "PG-MY" (new against new)
    const char* lines; // one or more, "\n" between them
    const char* reason;
};

// Every difference allowed, by line: "+" what the first schema has alone, "-" what the second has
// alone. "+ t" stands for the table t with its columns, keys and indexes, "+ t.*" for every column
// line of t. Two rules below cover the rest (an upgraded column that keeps more, a column a step
// adds that a new application no longer has).
const TAllowed kAllowed[] = {
    {"PG", "+ pdfprops<copy>", "the PDF conversion keeps pdfprops as it was before, under a dated name"},
    {"PG", "+ qv_mobilenotify", "addquverajobstables makes it on PostgreSQL too; a new PostgreSQL application's list has none"},
    {"PG", "+ qvctx1", "createqvptstconfig makes it on every server but Oracle in varchar; a new PostgreSQL application's list has none"},
    {"PG", "+ qvp_transcheck", "addingfieldsinqvworkflowtable makes it where missing; a new PostgreSQL application's list has none"},
    {"PG", "+ tmp_qvcustomviews", "the custom views split keeps its copy of the old rows"},
    {"PG", "+ tmp_tstructs", "the storage conversion keeps the old definitions for the way back"},
    {"PG", "+ images.img text\n- images.img bytea",
     "the image conversion's Oracle statements fail here: pictures stay in their text column"},
    {"PG",
     "+ lviews key primary key (name,username,blobno)\n- lviews key primary key (name,username,transid,blobno)\n"
     "+ lviews.transid character varying(5)\n- lviews.transid character varying(5) not null",
     "createlviewtable makes the key without transid, which alterstructtables adds later as a nullable column; "
     "the narrower key holds every row the wider one holds, and stored rows without a transid keep their place"},
    {"PG",
     "- qvpcal key primary key (qvpcalid)\n+ qvpcal.qvpcalid numeric(38,0)\n- qvpcal.qvpcalid numeric(18,0) not null",
     "createlviewtable makes qvpcalid wider, nullable and without a key: it holds every value a new application's column holds"},
    {"PG", "+ qvconstraints key unique (constraint_name)", "createqvconstraints writes it so; a new application's list does not"},
    {"MY", "+ pdfprops<copy>", "the PDF conversion keeps pdfprops as it was before, under a dated name"},
    {"MY", "+ tmp_qvcustomviews", "the custom views split keeps its copy of the old rows"},
    {"MY", "+ tmp_tstructs", "the storage conversion keeps the old definitions for the way back"},
    {"MY", "- qvonlineconvlog", "its step makes it on Oracle and PostgreSQL only"},
    {"MY", "+ images.img longtext(4294967295)\n- images.img blob(65535)",
     "the image conversion's Oracle statements fail here: pictures stay in their text column"},
    {"MY",
     "+ lviews key primary key (name,username,blobno)\n- lviews key primary key (name,username,transid,blobno)\n"
     "+ lviews.transid varchar(5)\n- lviews.transid varchar(5) not null",
     "createlviewtable makes the key without transid, which alterstructtables adds later as a nullable column; "
     "the narrower key holds every row the wider one holds, and stored rows without a transid keep their place"},
    {"MY", "- qvpcal key primary key (qvpcalid)\n+ qvpcal.qvpcalid decimal(38,0)\n- qvpcal.qvpcalid decimal(18,0) not null",
     "createlviewtable makes qvpcalid wider, nullable and without a key: it holds every value a new application's column holds"},
    {"MY", "+ qvconstraints key unique (constraint_name)", "createqvconstraints writes it so; a new application's list does not"},
    {"MY", "+ qvuserprofileimage.userimage blob(65535)\n- qvuserprofileimage.userimage text(65535)",
     "createuserprofiletables makes it binary, which keeps every byte the text of a new application keeps"},
    {"MY", "+ sequence.prefix varchar(30)\n- sequence.prefix char(30)",
     "the floor's sequence table has a varchar prefix, a new application's list a char one of the same width"},
    {"PG-MY", "- connectno", "MariaDB numbers connections through a table of its own"},
    {"PG-MY", "- qv_mobilenotify", "the mobile session tables of a new application leave it out on PostgreSQL only"},
    {"PG-MY", "- qvctx1", "the web tables of a new application bring it on MariaDB (and Oracle), not on PostgreSQL"},
    {"PG-MY", "- qvp_transcheck", "a new MariaDB application's list makes it after qvprops; the PostgreSQL list has none"},
    {"PG-MY", "+ importdatadetails.infile number\n- importdatadetails.inptfile number",
     "the PostgreSQL list names the column infile, the MariaDB list inptfile"},
    {"PG-MY", "+ qvdsignmail key primary key (qvpmailid)\n- qvdsignmail key unique (qvpmailid)",
     "qvpmailid is the primary key on PostgreSQL, a unique key on MariaDB"},
    {"PG-MY", "+ qvonlineconvlog.errmsg text 8000\n- qvonlineconvlog.errmsg text 4000",
     "the message is 8000 wide on PostgreSQL, 4000 on MariaDB"},
    {"PG-MY", "+ qvschema.tablename text 128\n- qvschema.tablename text 64",
     "the table name is 128 wide on PostgreSQL, 64 on MariaDB"},
    {"PG-MY", "- connectinfo key primary key (connectno)", "MariaDB numbers connections through a table of its own"},
    {"PG-MY", "- inbound key unique (inboundid)", "MariaDB's generated key is declared unique; PostgreSQL's numbers come from inbound_seq"},
    {"PG-MY", "- outbound key unique (outboundid)", "MariaDB's generated key is declared unique; PostgreSQL's numbers come from outbound_seq"},
    {"PG-MY", "- qvmwslog.db_conntime number", "the PostgreSQL mobile log has no db_conntime column"},
    {"PG-MY", "- qvsms key unique (recordid)", "MariaDB's generated key is declared unique; PostgreSQL's numbers come from Qvsms_seq"},
};

bool Covers(const QString& entry, const QString& line)
{
    if (entry == line)
        return true;
    if (entry.endsWith(QLatin1String(".*")))
        return line.startsWith(entry.left(entry.size() - 1));
    return entry.indexOf(u' ', 2) < 0 && (line.startsWith(entry + u'.') || line.startsWith(entry + u' '));
}

// A column line of the Full catalogue taken apart: "+ t.c type[(size)][ not null][ default d]".
struct TColumnLine {
    QString Column, Base, Rest;
    QList<double> Size;
};

std::optional<TColumnLine> ColumnLine(const QString& line)
{
    const QString body = line.mid(2);
    const QString name = body.section(u' ', 0, 0);
    if (!name.contains(u'.'))
        return std::nullopt;
    QString type = body.section(u' ', 1);
    QString rest;
    for (const QLatin1String mark : {QLatin1String(" not null"), QLatin1String(" default ")}) {
        const qsizetype at = type.indexOf(mark);
        if (at >= 0) {
            rest = type.mid(at) + rest;
            type = type.left(at);
        }
    }
    TColumnLine c{name, type.section(u'(', 0, 0), rest, {}};
    if (type.contains(u'('))
        for (const QString& n : type.section(u'(', 1).chopped(1).split(u','))
            c.Size << n.toDouble();
    return c;
}

// How much text a column type keeps: -1 for no text type, a huge number for an unbounded one.
double TextWidth(const TColumnLine& c)
{
    static const QSet<QString> bounded = {"character varying", "varchar", "character", "char", "text", "longtext",
                                          "mediumtext", "tinytext"};
    if (!bounded.contains(c.Base))
        return -1;
    return c.Size.isEmpty() ? 1e18 : c.Size.first();
}

// Whether the upgraded column keeps everything the new one keeps: wider text, more digits before
// and after the point, more fractions of a second, with the same nullability and default.
bool KeepsMore(const TColumnLine& upgraded, const TColumnLine& fresh)
{
    if (upgraded.Column != fresh.Column || upgraded.Rest != fresh.Rest)
        return false;
    const double a = TextWidth(upgraded), b = TextWidth(fresh);
    if (a >= 0 && b >= 0)
        return a >= b;
    if (upgraded.Base != fresh.Base || upgraded.Size.size() != fresh.Size.size() || upgraded.Size.isEmpty())
        return false;
    if (upgraded.Size.size() == 2)
        return upgraded.Size[1] >= fresh.Size[1]
               && upgraded.Size[0] - upgraded.Size[1] >= fresh.Size[0] - fresh.Size[1];
    return upgraded.Size[0] >= fresh.Size[0];
}

// The differences nothing allows, and the entries and rules that allow none. The rules count on
// one server's schemas only (PG and MY):
// - a step makes a column wider than a new application does (a longer text, more digits): the
//   upgraded one keeps more, a "+" and a "-" line of that column;
// - a step adds a column a new application's list has not: a "+" column line alone, which takes
//   nulls, so what a new application writes goes in.
QStringList NotAllowed(const char* where, const QStringList& differences)
{
    const bool oneServer = QLatin1String(where) != QLatin1String("PG-MY");
    QStringList out;
    QSet<QString> used;
    QHash<QString, TColumnLine> mine, theirs;
    for (const QString& d : differences)
        if (const std::optional<TColumnLine> c = ColumnLine(d))
            (d.startsWith(u'+') ? mine : theirs).insert(c->Column, *c);
    bool wider = false, extra = false;
    for (const QString& d : differences) {
        bool covered = false;
        for (const TAllowed& a : kAllowed)
            if (QLatin1String(a.where) == QLatin1String(where))
                for (const QString& entry : QString::fromLatin1(a.lines).split(u'\n'))
                    if (Covers(entry, d)) {
                        covered = true;
                        used << entry;
                    }
        const std::optional<TColumnLine> c = ColumnLine(d);
        if (!covered && oneServer && c && mine.contains(c->Column) && theirs.contains(c->Column)
            && KeepsMore(mine[c->Column], theirs[c->Column]))
            covered = wider = true;
        if (!covered && oneServer && c && d.startsWith(u'+') && !theirs.contains(c->Column)
            && !c->Rest.contains(QLatin1String("not null")))
            covered = extra = true;
        if (!covered)
            out << d;
    }
    for (const TAllowed& a : kAllowed)
        if (QLatin1String(a.where) == QLatin1String(where))
            for (const QString& entry : QString::fromLatin1(a.lines).split(u'\n'))
                if (!used.contains(entry))
                    out << QStringLiteral("allowed, not met: ") + entry;
    if (oneServer && !wider)
        out << QStringLiteral("allowed, not met: an upgraded column that keeps more");
    if (oneServer && !extra)
        out << QStringLiteral("allowed, not met: a column a new application no longer has");
    return out;
}

class FreshEqualsUpgraded : public UpgradeStepsTest {
protected:
    // The application made as old as 7.4.3.0 and upgraded through the whole catalogue.
    void UpgradeFromTheFloor()
    {
        const QStringList drops = OldApplicationStatements(IsPg());
        // Again, for the tables that others named in their foreign keys.
        for (int round = 0; round < 3; ++round)
            Prepare(drops);
        for (const auto& [step, objects] : OldApplicationObjects())
            for (const QString& o : objects)
                if (!o.contains(u'.')) {
                    ASSERT_TRUE(Rows(QStringLiteral("select count(*) from information_schema.tables where "
                                                    "table_schema = ")
                                     + (IsPg() ? QStringLiteral("current_schema()") : QStringLiteral("database()"))
                                     + QStringLiteral(" and lower(table_name) = '") + o + u'\'')
                                == QStringList({"0"}))
                        << o.toStdString() << " of " << step.toStdString();
                }
        const QStringList traces = RunCatalogue(QStringLiteral("7.4.3.0"));
        // The definitions were converted and saved back, not lost on the way.
        EXPECT_FALSE(traces.filter(QStringLiteral("Upgrading TStruct Customer")).isEmpty());
        for (int i = 0; i < traces.size(); ++i)
            if (traces[i].contains(QStringLiteral("Error in upgrading")))
                ADD_FAILURE() << traces.mid(std::max(0, i - 6), 7).join(u'\n').toStdString();
        // Every statement that failed left something undone; a clean run has none.
        if (FailedStatements != 0) {
            QFile log(App->Dbm->gf->DoDebug->Qvp_logfname);
            const QString text = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
            ADD_FAILURE() << FailedStatements << " statements failed:\n"
                          << QStringList(text.split(u'\n').filter(QStringLiteral("Upgrade step "))).join(u'\n').toStdString();
        }
    }
};

class NewSchemasOfBothServers : public TransferTest {};

} // namespace

INSTANTIATE_TEST_SUITE_P(Servers, FreshEqualsUpgraded, ::testing::Values("PG", "MY"));

TEST_P(FreshEqualsUpgraded, AReallyOldApplicationUpgradedHasTheTablesColumnsAndKeysOfANewOne)
{
    UpgradeFromTheFloor();
    if (HasFatalFailure())
        return;
    TTransferApp* fresh = NewApp(App->Server, GetParam());
    ASSERT_NE(fresh, nullptr);
    const QStringList differences =
        Differences(Catalogue(*App, TCatalogueDetail::Full), Catalogue(*fresh, TCatalogueDetail::Full));
    EXPECT_EQ(NotAllowed(GetParam(), differences), QStringList()) << differences.join(u'\n').toStdString();
}

TEST_P(FreshEqualsUpgraded, ARoleExportedFromAReallyOldApplicationUpgradedImportsIntoANewOne)
{
    UpgradeFromTheFloor();
    if (HasFatalFailure())
        return;
    TRecorderUI rec;
    TScopedUI scope(rec);
    Exec(*App, QStringLiteral("insert into qvusergroups (groupno, groupname, userroles, actflag, roletype) values "
                              "(5, 'clerk', 'default', 'T', 'approver')"));
    // The role travels with every column of its row.
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    {
        TfmExportRRU f;
        f.Qvpro = App->Store.get();
        f.ProgressWaitMs = 0;
        f.show();
        f.edFolderName->setText(out.path());
        f.chkCompress->setChecked(false);
        for (int i = 0; i < f.lvRoles->topLevelItemCount(); ++i)
            if (f.lvRoles->topLevelItem(i)->text(1) == u"clerk")
                f.lvRoles->topLevelItem(i)->setCheckState(0, Qt::Checked);
        f.btnExport->click();
        ASSERT_EQ(f.Status(), "Export Successfully Completed") << rec.Texts().join(" | ").toStdString();
    }
    TTransferApp* fresh = NewApp(App->Server, GetParam());
    ASSERT_NE(fresh, nullptr);
    TStringList names;
    names.Add(QStringLiteral("clerk"));
    TImportRRUDef engine(fresh->Store.get(), false);
    engine.FImpDir = out.path() + QStringLiteral("/Export");
    engine.SelectedRole = &names;
    engine.DoImportRRU();
    EXPECT_EQ(TransferTest::Rows(*fresh, QStringLiteral("select groupno, groupname, userroles, actflag, roletype from "
                                                        "qvusergroups where groupname = 'clerk'")),
              QStringList({"5|clerk|default|T|approver"}));
}

TEST_F(NewSchemasOfBothServers, ANewPostgreSqlApplicationHasTheSchemaOfANewMariaDbOne)
{
    QV_REQUIRE_SERVER(pgServer, "PG");
    QV_REQUIRE_SERVER(myServer, "MY");
    TTransferApp* pg = NewApp(pgServer, "PG");
    TTransferApp* my = NewApp(myServer, "MY");
    ASSERT_TRUE(pg && my);
    const QStringList differences = Differences(Catalogue(*pg), Catalogue(*my));
    EXPECT_EQ(NotAllowed("PG-MY", differences), QStringList()) << differences.join(u'\n').toStdString();
}
