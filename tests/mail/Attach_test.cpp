// The attachments of a structure's mail on both servers, sent to the SMTP sink: the attachment
// list, stored attachments, print and PDF forms, report templates, renaming, archives, cleanup
// and the files that must never be taken or mailed.

#include "MailServerTest.h"

#include "UserInterface.h"
#include "uDisplayTypes.h"
#include "uXSMTP.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QString Sha(const QByteArray& b)
{
    return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex());
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& b)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(b);
}

class MailAttach : public MailServerTest {
protected:
    void SetUp() override
    {
        MailServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        QV_REQUIRE_SMTP(sink);
        Sink = sink;
        Scope = std::make_unique<TScopedUI>(Rec);
        gf->MailHost = Sink.Host;
        gf->MailPort = QString::number(Sink.Port);
        gf->MailFrom = QStringLiteral("po@example.test");
        StorePo();
        DbAdmin->Exec("insert into prints (sname, name, caption, printdoctype, blobno) values ('tpo', 'inv1', 'Invoice Form', 'R', 1)");
        DbAdmin->Exec("insert into prints (sname, name, caption, printdoctype, blobno) values ('tpo', 'dl1', 'Delivery', 'R', 1)");
        DbAdmin->Exec("insert into prints (sname, name, caption, printdoctype, blobno) values ('tpo', 'old', 'Old', 'R', 2)");
        DbAdmin->Exec("insert into pdfprops (transid, name, caption) values ('po', 'invpdf', 'Invoice')");
        Parser = std::make_unique<TMarvexEVAL>(Provider.get());
        Smtp = std::make_unique<TXSMTP>();
        Smtp->Qvpro = Provider.get();
        Smtp->Parser = Parser.get();
        Smtp->StructType = QStringLiteral("tstruct");
        Smtp->StructName = QStringLiteral("po");
        Smtp->RecId = QStringLiteral("1001");
        // The print events write a small document named after the form.
        Smtp->OnPrintDocForm = [this](bool, const QString&, const QString& form, const QString& file) {
            Printed << form;
            Write(file, "print of " + form.toUtf8());
        };
        Smtp->OnPrintPDFaws = [this](double rid, const QString& form, const QString& file) {
            Printed << form;
            Write(file, "pdf of " + form.toUtf8() + " for " + QByteArray::number(rid));
            return QString();
        };
    }
    void TearDown() override
    {
        Smtp.reset();
        Parser.reset();
        Scope.reset();
        MailServerTest::TearDown();
    }

    QList<SinkMail> Send(const QString& attach, const QList<QPair<QString, QString>>& more = {})
    {
        To = UniqueAddress();
        IXMLDocument d = LoadXMLData(QStringLiteral("<root></root>"));
        TXMLNode r = d->DocumentElement();
        r.AddChild("mailto").SetText(To);
        r.AddChild("cc").SetText("");
        r.AddChild("subject").SetText("attachments");
        r.AddChild("msoutlook").SetText("");
        r.AddChild("attach").SetText(attach);
        for (const auto& m : more)
            r.AddChild(m.first).SetText(m.second);
        Smtp->SendMail(r);
        return MailsTo(Sink, To);
    }

    SmtpSink Sink;
    std::unique_ptr<TMarvexEVAL> Parser;
    std::unique_ptr<TXSMTP> Smtp;
    QStringList Printed;
    QString To;
    TRecorderUI Rec;
    std::unique_ptr<TScopedUI> Scope;
};

TEST_P(MailAttach, EverythingTheStructureOffers)
{
    StoreAttachment("1001", "a.txt", "stored a");
    StoreAttachment("1001", "b.csv", "stored b");
    StoreAttachment("1001", "c.pdf", "stored c");
    StoreAttachment("1002", "other.txt", "not this record");
    QStringList imagesAsked;
    Smtp->OnGetImagesForAttachment = [&](const QString& a, const QString& r) {
        imagesAsked << a << r;
        const QString f = gf->StartPath + "img/photo.png";
        Write(f, "png");
        return f;
    };
    const QList<SinkMail> m = Send("*.*");
    // No report-template table: said once, no templates listed.
    EXPECT_EQ(Rec.Texts(), QStringList{"Dozurilinktable not found"});
    EXPECT_EQ(Smtp->AttachmentItems(), "w__delivery;w__invoice form;p__invoice;a__a.txt;a__b.csv;a__c.pdf");
    EXPECT_EQ(imagesAsked, (QStringList{"i__*.*", "r__*.*"}));
    ASSERT_EQ(m.size(), 1);
    QStringList names = m[0].PartNames();
    names.sort();
    EXPECT_EQ(names, (QStringList{"a.txt", "b.csv", "c.pdf", "delivery", "invoice", "invoice form", "photo.png"}));
    for (const auto& p : m[0].Parts()) {
        const QJsonObject o = p.toObject();
        if (o["name"] == "b.csv") {
            EXPECT_EQ(o["sha256"].toString(), Sha("stored b"));
        }
        if (o["name"] == "invoice") {
            EXPECT_EQ(o["sha256"].toString(), Sha("pdf of invoice for 1001"));
        }
    }
    // Generated files and copies are gone after the send.
    EXPECT_FALSE(QFile::exists(gf->StartPath + "delivery"));
    EXPECT_FALSE(QFile::exists(gf->StartPath + "PDF/invoice"));
    EXPECT_FALSE(QFile::exists(gf->StartPath + "img/photo.png"));
    // The send's folder is gone; the session's own folder of stored attachments is left empty.
    const QStringList folders = QDir(gf->StartPath + "temp").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(folders.size(), 1) << folders.join(' ').toStdString();
    EXPECT_TRUE(folders[0].startsWith("attach-")) << folders[0].toStdString();
    EXPECT_TRUE(QDir(gf->StartPath + "temp/" + folders[0]).isEmpty());
}

// The list offers a record's stored attachments by their first piece (blobno 1): the store writes
// that number itself, a table without a default for it is listed as well.
TEST_P(MailAttach, StoredAttachmentsCarryTheirFirstPieceNumber)
{
    DbAdmin->Exec("alter table poattach alter column blobno drop default");
    StoreAttachment("1001", "n.txt", "no default");
    EXPECT_EQ(QString::number(DbAdmin->Scalar("select blobno from poattach where recid = '1001$n.txt'").toDouble()), "1");
    const QList<SinkMail> m = Send("a__*");
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(m[0].PartNames(), QStringList{"n.txt"});
}

TEST_P(MailAttach, PatternsByKind)
{
    StoreAttachment("1001", "x.pdf", "x");
    StoreAttachment("1001", "y.txt", "y");
    EXPECT_EQ(Send("w__*")[0].PartNames().size(), 2);
    EXPECT_EQ(Printed, (QStringList{"delivery", "invoice form"}));
    EXPECT_EQ(Send("a__*.pdf")[0].PartNames(), QStringList{"x.pdf"});
}

TEST_P(MailAttach, PdfFormFoundWithoutExtension)
{
    const QList<SinkMail> m = Send("p__invoice.pdf");
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(Printed, QStringList{"invoice.pdf"});
    EXPECT_EQ(m[0].PartNames(), QStringList{"invoice.pdf"});
}

TEST_P(MailAttach, ReportTemplateWithRecordIdPrefix)
{
    DbAdmin->Exec("create table qvfastlink (transid varchar(20), caption varchar(50), output varchar(10))");
    DbAdmin->Exec("insert into qvfastlink values ('po', 'statement', 'pdf')");
    Parser->RegisterVar("qvp_fastreportwithrecid", 'c', "T");
    QStringList calls;
    Smtp->OnFastReportPrint = [&](double rid, const QString& form, const QString& file, const QString&) {
        calls << form << file;
        // The report output writes the file under the attached name.
        Write(QFileInfo(file).absolutePath() + "/" + QString::number(rid) + "-" + QFileInfo(file).fileName(), "report");
        return QString();
    };
    const QList<SinkMail> m = Send("f__statement.pdf");
    EXPECT_EQ(calls, (QStringList{"statement.pdf", gf->StartPath + "FastAttachments/statement.pdf"}));
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(m[0].PartNames(), QStringList{"1001-statement.pdf"});
    EXPECT_FALSE(QFile::exists(gf->StartPath + "FastAttachments/1001-statement.pdf"));
}

TEST_P(MailAttach, RenameListByPositionAndVariable)
{
    const QString a = gf->StartPath + "files/a.pdf", b = gf->StartPath + "files/b.xlsx";
    Write(a, "A");
    Write(b, "B");
    Parser->RegisterVar("custfile", 'c', "Customer");
    const QList<SinkMail> m = Send(a + ";" + b, {{"attachrenamelist", "Invoice;:custfile"}});
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(m[0].PartNames(), (QStringList{"Invoice.pdf", "Customer.xlsx"}));
    // The user's files keep their names; the renamed copies are gone.
    EXPECT_EQ(ReadAll(a), "A");
    EXPECT_EQ(ReadAll(b), "B");
    EXPECT_FALSE(QFile::exists(gf->StartPath + "files/Invoice.pdf"));
}

TEST_P(MailAttach, RenameRefusedOrTaken)
{
    // A name taken in the folder: the file goes under its old name.
    Write(gf->StartPath + "PDF/taken", "someone else's");
    Send("p__invoice", {{"attachrenamelist", "taken"}});
    EXPECT_EQ(MailsTo(Sink, To)[0].PartNames(), QStringList{"invoice"});
    EXPECT_TRUE(TraceLines.contains("Failed to rename the file from " + gf->StartPath + "PDF/invoice to " + gf->StartPath
                                    + "PDF/taken"));
    EXPECT_EQ(ReadAll(gf->StartPath + "PDF/taken"), "someone else's");
    // A new name that climbs out of the folder is refused.
    const QList<SinkMail> m = Send("p__invoice", {{"attachrenamelist", "../evil"}});
    EXPECT_EQ(m[0].PartNames(), QStringList{"invoice"});
    EXPECT_FALSE(QFile::exists(gf->StartPath + "evil"));
}

TEST_P(MailAttach, CompressedAndDeleted)
{
    DbAdmin->Exec("insert into pdfprops (transid, name, caption) values ('po', 'rep', 'report')");
    const QList<SinkMail> m = Send("p__report.pdf", {{"ChkCompress", "true"}});
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(m[0].PartNames(), QStringList{"report.zip"});
    EXPECT_FALSE(QFile::exists(gf->StartPath + "PDF/report.zip"));
    EXPECT_FALSE(QFile::exists(gf->StartPath + "PDF/report.pdf"));
}

// An archive the user names is mailed as it is: never packed again, never deleted.
TEST_P(MailAttach, UsersArchiveSentAsItIs)
{
    for (const QString name : {"terms.zip", "terms.rar"}) {
        const QString file = gf->StartPath + "files/" + name;
        Write(file, "PK the user's archive");
        const QList<SinkMail> m = Send(file, {{"ChkCompress", "true"}});
        ASSERT_EQ(m.size(), 1) << name.toStdString();
        EXPECT_EQ(m[0].PartNames(), QStringList{name});
        ASSERT_EQ(m[0].Parts().size(), 1);
        EXPECT_EQ(m[0].Parts()[0].toObject()["sha256"].toString(), Sha("PK the user's archive"));
        EXPECT_EQ(ReadAll(file), "PK the user's archive");
    }
}

// A stored attachment that cannot be copied out stays in the list, so the send fails on the
// missing file instead of going out without it.
TEST_P(MailAttach, StoredAttachmentThatCannotBeCopiedFailsTheSend)
{
    const QString store = gf->StartPath + "attstore";
    Write(store + "/po/1001-Terms.pdf", "stored terms");
    Parser->RegisterVar("QvpAttachmentPath", 'c', store);
    To = UniqueAddress();
    try {
        Send("a__terms.pdf");
        ADD_FAILURE() << "the mail went out without its attachment";
    } catch (const EQvError& e) {
        EXPECT_TRUE(e.Message().startsWith("Cannot open file ")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains("terms.pdf")) << e.Message().toStdString();
    }
    EXPECT_TRUE(MailsTo(Sink, To).isEmpty());
    EXPECT_EQ(ReadAll(store + "/po/1001-Terms.pdf"), "stored terms");
    // The same name in the folder's own case goes out.
    EXPECT_EQ(Send("a__Terms.pdf")[0].PartNames(), QStringList{"Terms.pdf"});
}

TEST_P(MailAttach, StaleFilesAndSettingsNeverTaken)
{
    StoreAttachment("1001", "a.txt", "the stored one");
    StoreAttachment("1001", "Qvprops.xml", "<stored/>");
    Write(gf->StartPath + "a.txt", "stale file of another record");
    Write(gf->StartPath + "Qvprops.xml", "<settings secret=\"1\"/>");
    const QList<SinkMail> m = Send("a__a.txt;a__qvprops.xml");
    ASSERT_EQ(m.size(), 1);
    ASSERT_EQ(m[0].Parts().size(), 2);
    EXPECT_EQ(m[0].Parts()[0].toObject()["sha256"].toString(), Sha("the stored one"));
    EXPECT_EQ(m[0].Parts()[1].toObject()["sha256"].toString(), Sha("<stored/>"));
    EXPECT_EQ(ReadAll(gf->StartPath + "a.txt"), "stale file of another record");
    EXPECT_EQ(ReadAll(gf->StartPath + "Qvprops.xml"), "<settings secret=\"1\"/>");
}

TEST_P(MailAttach, PlainFilesMustExistAndReferencesStayInside)
{
    try {
        Send(gf->StartPath + "nothere.pdf");
        FAIL();
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(), "Cannot find file " + gf->StartPath + "nothere.pdf");
    }
    EXPECT_EQ(Smtp->LastError(), "Cannot find file " + gf->StartPath + "nothere.pdf");
    // A file named through a value must lie in the attachment folder.
    const QString folder = gf->StartPath + "attachments";
    Parser->RegisterVar("QvpAttachmentPath", 'c', folder);
    Parser->RegisterVar("f", 'c', "/etc/passwd");
    EXPECT_THROW(Send(":f"), EQvError);
    EXPECT_TRUE(MailsTo(Sink, To).isEmpty());
    const QString inside = folder + "/files/ok.txt";
    Write(inside, "ok");
    Parser->RegisterVar("f", 'c', inside);
    EXPECT_EQ(Send(":f")[0].PartNames(), QStringList{"ok.txt"});
    // A relative name is read against the attachment folder.
    Parser->RegisterVar("f", 'c', "files/ok.txt");
    const QList<SinkMail> m = Send(":f");
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(m[0].PartNames(), QStringList{"ok.txt"});
    EXPECT_EQ(m[0].Parts()[0].toObject()["sha256"].toString(), Sha("ok"));
    EXPECT_EQ(ReadAll(inside), "ok");
}

// A plain file named by a value (a record's field, a variable) comes only from the attachment
// folder, a relative name read against it; with no attachment folder no file is taken from a
// value. The program's own folder is no root: its settings, passwords and logs never go out,
// by name, by climbing, through a link or a hard link. Both the structure's and the iview's
// (archived) plain items.
TEST_P(MailAttach, AValueNeverMailsTheProgramsFiles)
{
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString home = gf->StartPath, folder = home + "attachments/";
    Write(home + "qvinstall.ini", "[db]\npassword=install secret");
    Write(home + "Errorslog/qvpmgrerrorlog.txt", "log secret");
    Write(home + "Structures/app/app.qvprops", "definition secret");
    Write(outside.path() + "/far.txt", "far secret");
    Write(folder + "po/ok.txt", "ok");
    Write(folder + "po/Qvprops.xml", "settings secret");
    Write(folder + "po/.qvinstall.ini.Ab12Cd", "temporary secret");
    Write(folder + "po/tracemsg.txt", "trace secret");
    ASSERT_TRUE(QFile::link(home + "qvinstall.ini", folder + "po/in.txt"));
    ASSERT_TRUE(QFile::link(outside.path() + "/far.txt", home + "far.txt"));
    ASSERT_EQ(::link(QFile::encodeName(home + "qvinstall.ini").constData(),
                     QFile::encodeName(folder + "po/hard.txt").constData()),
              0);
    const QString noFolder = " named by a value is not attached: no attachment folder (QvpAttachmentPath) is set";
    const QString outsideFolder = " is not in the attachment folder " + folder;
    const QString isPrivate = " is one of the program's private files and is not attached";
    const struct {
        QString value;
        bool withFolder;
        QString message; // the whole message, "The file " + value before a reason that starts with a blank
    } cases[] = {
        {"qvinstall.ini", false, noFolder},
        {home + "qvinstall.ini", false, noFolder},
        {"far.txt", false, noFolder},
        {"qvinstall.ini", true, "Cannot find file qvinstall.ini"},
        {"../qvinstall.ini", true, outsideFolder},
        {home + "qvinstall.ini", true, outsideFolder},
        {home + "Structures/../qvinstall.ini", true, outsideFolder},
        {home + "Errorslog/qvpmgrerrorlog.txt", true, outsideFolder},
        {home + "Structures/app/app.qvprops", true, outsideFolder},
        {home + "far.txt", true, outsideFolder},
        {"po/in.txt", true, outsideFolder},
        {"po/hard.txt", true, isPrivate},
        {"po/Qvprops.xml", true, isPrivate},
        {"po/.qvinstall.ini.Ab12Cd", true, isPrivate},
        {"po/tracemsg.txt", true, isPrivate},
    };
    for (const char* type : {"tstruct", "iview"}) {
        Smtp->StructType = QLatin1String(type);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(type) + " " + c.value.toStdString());
            Parser->RegisterVar("QvpAttachmentPath", 'c', c.withFolder ? folder : QString());
            Parser->RegisterVar("f", 'c', c.value);
            try {
                Send(":f", {{"ChkCompress", QLatin1String(type) == QLatin1String("iview") ? "true" : ""}});
                ADD_FAILURE() << "sent";
            } catch (const EQvError& e) {
                EXPECT_EQ(e.Message(), c.message.startsWith(u' ') ? "The file " + c.value + c.message : c.message);
            }
            EXPECT_TRUE(MailsTo(Sink, To).isEmpty());
        }
        // The file of the attachment folder goes out; the archived one holds the same bytes.
        Parser->RegisterVar("QvpAttachmentPath", 'c', folder);
        Parser->RegisterVar("f", 'c', "po/ok.txt");
        const QList<SinkMail> m = Send(":f", {{"ChkCompress", QLatin1String(type) == QLatin1String("iview") ? "true" : ""}});
        ASSERT_EQ(m.size(), 1) << type;
        EXPECT_EQ(m[0].PartNames(), QStringList{QLatin1String(type) == QLatin1String("iview") ? "ok.zip" : "ok.txt"});
    }
    EXPECT_TRUE(QDir(home + "temp").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// A written plain item names any path, but never one of the program's private files, its traces
// or another send's files: by name, through a link or a hard link. What goes out is a copy made
// in the send's own folder; the file itself stays where it is, untouched.
TEST_P(MailAttach, AWrittenPathMailsAnyFileButThePrivateOnes)
{
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString home = gf->StartPath;
    const QStringList privates{"qvinstall.ini", ".qvinstall.ini.Xy12Zw", ".tester.pwd.q1W2e3", "Errorslog/qvpmgrerrorlog.txt",
                               "QvScriptTrace/j1.txt", "dLog20261228.txt", "dataupd.txt", "iviewtbl2.txt",
                               "RunPatchesTrace_ASImport.txt", "tracemsg.txt", "temp/mail1_2/other.pdf",
                               "temp/po_12/photo.jpg"};
    for (const QString& n : privates)
        Write(home + n, "secret " + n.toUtf8());
    ASSERT_TRUE(QFile::link(home + "qvinstall.ini", outside.path() + "/linked.pdf"));
    ASSERT_EQ(::link(QFile::encodeName(home + "qvinstall.ini").constData(),
                     QFile::encodeName(outside.path() + "/hard.pdf").constData()),
              0);
    QStringList names = privates;
    for (QString& n : names)
        n = home + n;
    names << home + "Structures/../qvinstall.ini" << outside.path() + "/linked.pdf" << outside.path() + "/hard.pdf";
    for (const char* type : {"tstruct", "iview"}) {
        Smtp->StructType = QLatin1String(type);
        for (const QString& name : names) {
            SCOPED_TRACE(std::string(type) + " " + name.toStdString());
            try {
                Send(name);
                ADD_FAILURE() << "sent";
            } catch (const EQvError& e) {
                EXPECT_EQ(e.Message(), "The file " + name + " is one of the program's private files and is not attached");
            }
            EXPECT_TRUE(MailsTo(Sink, To).isEmpty());
        }
        const QString file = outside.path() + "/terms.pdf";
        Write(file, "terms");
        const QList<SinkMail> m = Send(file);
        ASSERT_EQ(m.size(), 1) << type;
        EXPECT_EQ(m[0].PartNames(), QStringList{"terms.pdf"});
        EXPECT_EQ(m[0].Parts()[0].toObject()["sha256"].toString(), Sha("terms"));
        EXPECT_EQ(ReadAll(file), "terms");
    }
    // The sends' own folders are gone; the files planted under temp/ stay.
    EXPECT_EQ(QDir(home + "temp").entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{"mail1_2", "po_12"}));
}

// A stored attachment of the attachment folder ("QvpAttachmentPath"/<structure>/<record>-<name>)
// is taken as a plain file named by a value is: opened once, links followed, and refused when the
// file read lies outside that folder, is one of the program's files, or has a second link (even
// one inside the folder); the others go out as copies and the folder's files stay as they were.
TEST_P(MailAttach, AStoredAttachmentOfTheFolderNeverMailsTheProgramsFiles)
{
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString home = gf->StartPath, folder = home + "attstore", po = folder + "/po/";
    Write(home + "qvinstall.ini", "[db]\npassword=install secret");
    Write(home + "Structures/app/app.qvprops", "<mail><password>mail secret</password></mail>");
    Write(outside.path() + "/far.txt", "far secret");
    Write(po + "1001-ok.txt", "ok");
    Write(po + "1001-twice.txt", "twice");
    const auto symlink = [](const QString& target, const QString& at) { ASSERT_TRUE(QFile::link(target, at)); };
    const auto hard = [](const QString& target, const QString& at) {
        ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
    };
    symlink(home + "qvinstall.ini", po + "1001-cfg.txt");
    symlink(home + "Structures/app/app.qvprops", po + "1001-props.txt");
    symlink(outside.path() + "/far.txt", po + "1001-far.txt");
    symlink(po + "1001-ok.txt", po + "1001-inside.txt");
    hard(home + "qvinstall.ini", po + "1001-hardcfg.txt");
    hard(home + "Structures/app/app.qvprops", po + "1001-hardprops.txt");
    hard(po + "1001-twice.txt", po + "1002-twice.txt");
    Parser->RegisterVar("QvpAttachmentPath", 'c', folder);
    const QString outsideFolder = " is not in the attachment folder " + folder;
    const QString isPrivate = " is one of the program's private files and is not attached";
    const QString hardLink = " has more than one link (a hard link) and is not attached";
    const struct {
        const char* name;
        QString reason;
    } cases[] = {
        {"cfg.txt", outsideFolder},       {"props.txt", outsideFolder}, {"far.txt", outsideFolder},
        {"hardcfg.txt", isPrivate},       {"hardprops.txt", hardLink},  {"twice.txt", hardLink},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Send(QStringLiteral("a__") + QLatin1String(c.name));
            ADD_FAILURE() << "sent";
        } catch (const EQvError& e) {
            EXPECT_EQ(e.Message(), "The file " + po + "1001-" + QLatin1String(c.name) + c.reason);
        }
        EXPECT_TRUE(MailsTo(Sink, To).isEmpty());
    }
    // An attachment folder set to one of the program's own folders mails none of its files.
    Write(home + "Structures/po/1001-def.txt", "definition");
    Parser->RegisterVar("QvpAttachmentPath", 'c', home + "Structures");
    try {
        Send("a__def.txt");
        ADD_FAILURE() << "sent";
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(), "The file " + home + "Structures/po/1001-def.txt" + isPrivate);
    }
    EXPECT_TRUE(MailsTo(Sink, To).isEmpty());
    Parser->RegisterVar("QvpAttachmentPath", 'c', folder);
    // A file of the folder, and a link to one inside it, go out with their bytes.
    const QList<SinkMail> m = Send("a__ok.txt;a__inside.txt");
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(m[0].PartNames(), (QStringList{"ok.txt", "inside.txt"}));
    for (const auto& p : m[0].Parts())
        EXPECT_EQ(p.toObject()["sha256"].toString(), Sha("ok"));
    EXPECT_EQ(ReadAll(po + "1001-ok.txt"), "ok");
    EXPECT_EQ(ReadAll(home + "qvinstall.ini"), "[db]\npassword=install secret");
    EXPECT_EQ(ReadAll(home + "Structures/app/app.qvprops"), "<mail><password>mail secret</password></mail>");
    EXPECT_TRUE(QDir(home + "temp").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// A stored attachment is never copied over a file already in the send's folder under its name:
// that file is attached as it is. (Here the iview's plain item of the same name came first.)
TEST_P(MailAttach, AStoredAttachmentLeavesAFileOfItsNameInTheSendAsItIs)
{
    const QString folder = gf->StartPath + "attstore";
    Write(folder + "/po/1001-terms.pdf", "stored terms");
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString plain = outside.path() + "/terms.pdf";
    Write(plain, "the user's terms");
    Parser->RegisterVar("QvpAttachmentPath", 'c', folder);
    TStringGridData grid;
    grid.SetColCount(2);
    grid.SetRowCount(2);
    grid.SetCells(1, 0, "1001");
    grid.SetCells(1, 1, "1001");
    Smtp->sg = &grid;
    Smtp->ColNames = {"recordid"};
    Smtp->StructType = QStringLiteral("iview");
    Smtp->AssTStruct = QStringLiteral("po");
    const QList<SinkMail> m = Send(plain + ";a__terms.pdf");
    Smtp->sg = nullptr;
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(m[0].PartNames(), (QStringList{"terms.pdf", "terms.pdf"}));
    for (const auto& p : m[0].Parts())
        EXPECT_EQ(p.toObject()["sha256"].toString(), Sha("the user's terms"));
    EXPECT_EQ(ReadAll(folder + "/po/1001-terms.pdf"), "stored terms");
    EXPECT_EQ(ReadAll(plain), "the user's terms");
}

TEST_P(MailAttach, LoadAttachMeansNoList)
{
    Smtp->LoadAttach = true;
    try {
        Send("w__invoice form");
        FAIL();
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(), "Cannot find file w__invoice form");
    }
    EXPECT_TRUE(Printed.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Servers, MailAttach, ::testing::Values("PG", "MY"));

} // namespace

namespace {

void Plant(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A send folder as a send leaves it: its lock file, an attachment and a subfolder of copies.
void PlantSendFolder(const QString& folder)
{
    Plant(folder + "/.send.lock", "");
    Plant(folder + "/a.pdf", "a");
    Plant(folder + "/2/b.pdf", "b");
}

} // namespace

// The clean-up of ended sends removes a folder whose lock is free, keeps one whose send holds its
// lock, and never follows a link: one planted at a send folder's name, or swapped in for a real
// send folder between the listing and the removal, leaves its target as it was, on every try.
TEST(SendFolders, TheCleanUpRemovesEndedSendsAndNeverFollowsALink)
{
    QTemporaryDir home, outside;
    ASSERT_TRUE(home.isValid() && outside.isValid());
    const QString temp = home.path() + "/temp/";
    PlantSendFolder(temp + "mail1_3");
    PlantSendFolder(temp + "mail1_4");
    PlantSendFolder(outside.path() + "/target");
    ASSERT_TRUE(QFile::link(outside.path() + "/target", temp + "mail1_5"));
    {
        const int held = ::open(QFile::encodeName(temp + "mail1_4/.send.lock").constData(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        TXSMTP::RemoveEndedSendFolders(temp);
        ::close(held);
    }
    EXPECT_EQ(QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{"mail1_4", "mail1_5"}));
    EXPECT_TRUE(QFile::exists(temp + "mail1_4/2/b.pdf"));
    const QStringList targetFiles{".send.lock", "2", "a.pdf"};
    EXPECT_EQ(QDir(outside.path() + "/target").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              targetFiles);
    ASSERT_TRUE(QFile::remove(temp + "mail1_5"));

    // A real send folder and a link to the outside folder change places again and again while
    // the clean-up runs.
    const QByteArray real = QFile::encodeName(temp + "mail1_6"), swap = QFile::encodeName(temp + "swap");
    for (int attempt = 0; attempt < 40; ++attempt) {
        SCOPED_TRACE(attempt);
        QFile::remove(temp + "mail1_6");
        QFile::remove(temp + "swap");
        QDir(temp + "mail1_6").removeRecursively();
        QDir(temp + "swap").removeRecursively();
        PlantSendFolder(temp + "mail1_6");
        ASSERT_TRUE(QFile::link(outside.path() + "/target", temp + "swap"));
        if (::renameat2(AT_FDCWD, real.constData(), AT_FDCWD, swap.constData(), RENAME_EXCHANGE) != 0) {
            if (errno == EINVAL || errno == ENOSYS)
                GTEST_SKIP() << "the file system of " << temp.toStdString() << " cannot exchange two names";
            FAIL() << std::strerror(errno);
        }
        std::atomic<bool> stop{false};
        std::thread swapper([&] {
            while (!stop.load())
                if (::renameat2(AT_FDCWD, real.constData(), AT_FDCWD, swap.constData(), RENAME_EXCHANGE) != 0)
                    std::this_thread::yield(); // the real folder was removed: nothing left to swap
        });
        TXSMTP::RemoveEndedSendFolders(temp);
        stop.store(true);
        swapper.join();
        EXPECT_EQ(QDir(outside.path() + "/target").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                  targetFiles);
        EXPECT_TRUE(QFile::exists(outside.path() + "/target/2/b.pdf"));
    }
}
