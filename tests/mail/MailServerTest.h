#pragma once
// The mail tables on a fresh database of the PostgreSQL or the MariaDB test server: the
// definition tables, a structure "po" whose definition offers stored attachments, its print
// forms (prints), PDF forms (pdfprops), its attachment table poAttach, the e-mail definitions
// (EmailDef) and a small customer table for the row mails.

#include "DbTestSupport.h"
#include "SmtpSink.h"

#include "Errors.h"
#include "UMarvexEVAL.h"
#include "XmlDoc.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"

#include <QHash>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

class MailServerTest : public DbOnServerTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        DbHomeTest::SetUp();
        QV_REQUIRE_SERVER(server, GetParam());
        Pg = QLatin1String(GetParam()) == QLatin1String("PG");
        CreateTestDatabase(server, GetParam(), "qvmail");
        CreateConnectionNumbers(*DbAdmin, GetParam());
        for (const QString& s : DefinitionTableStatements(Pg))
            DbAdmin->Exec(s);
        const QString blob = Pg ? QStringLiteral("bytea") : QStringLiteral("longblob");
        const QString text = Pg ? QStringLiteral("text") : QStringLiteral("longtext");
        DbAdmin->Exec("create table poattach (recordid varchar(20), recid varchar(200), filename varchar(100), blobno "
                      "numeric(3) default 1, template " + blob + ")");
        DbAdmin->Exec("create table emaildef (emaildefname varchar(50), qvp_emailsource varchar(20), qvp_emailtransid "
                      "varchar(10), qvp_emailiview varchar(20), qvp_emailto varchar(200), qvp_emailcc varchar(200), "
                      "qvp_emailbcc varchar(200), qvp_emailsubject varchar(200), qvp_emailattachment varchar(200), "
                      "qvp_emailbody " + text + ", qvp_emailattachrenamelist varchar(200))");
        DbAdmin->Exec("create table mailcust (name varchar(20), email varchar(100), region varchar(20))");
        WriteHomeFile(Server.User + ".pwd", ScramblePassword(Server.Password).toLatin1());
        WriteApps({{"app", {Pg ? "postgre" : "mariadb", HostPort(Server), Server.User + "\\" + Db, "dbx", "", ""}}});
        Session = NewSession();
        Session->SetDefaultValues = false;
        Session->ConnectToDatabase("app");
        ASSERT_GE(Session->Connection->ConnectNo, 0) << LogText().toStdString();
        gf = Session->gf;
        gf->Qvp_logstr = QStringLiteral("LOG");
        gf->username = QStringLiteral("tester");
        gf->connectionname = Session->Connection->ConnectionName;
        gf->lowercase_tablenames = !Pg;
        gf->StartPath = QFileInfo(HomePath(QStringLiteral("x"))).absolutePath() + QLatin1Char('/');
        gf->AppName = QStringLiteral("app");
        QDir().mkpath(gf->StartPath + QStringLiteral("Structures/app"));
        gf->DoDebug->Msg = [this](const QString& s) { TraceLines << s; };
        Provider = std::make_unique<TQvProvider>(Session.get());
    }
    void TearDown() override
    {
        if (gf && gf->DoDebug)
            gf->DoDebug->Msg = nullptr;
        Provider.reset();
        Session.reset();
        DbOnServerTest::TearDown();
    }

    static QString Lit(const QString& s) { return "'" + QString(s).replace("'", "''") + "'"; }

    // The structure po; its first element's a18 says it has an attachment table.
    void StorePo(bool attachTable = true)
    {
        const QString xml = QStringLiteral("<po name=\"po\"><po cat=\"tstruct\"><a1>po</a1><a18>")
                            + (attachTable ? "true" : "false")
                            + "</a18></po><dc1 cat=\"dc\"><a3>1</a3><a5>po</a5></dc1><docno cat=\"field\"><a1>docno</a1>"
                              "<a3>Character</a3><a4>20</a4><a5>0</a5></docno></po>";
        Provider->SetStructure("tstructs", "po", "Purchase Order", LoadXMLData(xml), false);
    }

    // A stored attachment of record recid with that name and content.
    void StoreAttachment(const QString& recid, const QString& name, const QByteArray& content)
    {
        const QString dir = gf->StartPath + QStringLiteral("upload/");
        QDir().mkpath(dir);
        QFile f(dir + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        Provider->SetAttachments("poattach", recid, dir + name);
        QFile::remove(dir + name);
    }

    // An iview definition whose report SQL is sql. With columns the definition has its master
    // element (with the further children of `master`, name and text) and one character column
    // of width 80 per name, read from that SQL.
    void StoreIview(const QString& name, const QString& sql, const QStringList& columns = {},
                    const QList<QPair<QString, QString>>& master = {},
                    const QHash<QString, QList<QPair<QString, QString>>>& columnProps = {})
    {
        IXMLDocument d = LoadXMLData(QStringLiteral("<root></root>"));
        TXMLNode root = d->DocumentElement();
        if (!columns.isEmpty()) {
            TXMLNode m = root.AddChild(QStringLiteral("iv"));
            m.SetAttributes(QStringLiteral("cat"), QStringLiteral("iview"));
            m.AddChild(QStringLiteral("a0")).SetText(name);
            m.AddChild(QStringLiteral("a2")).SetText(name);
            for (const auto& [child, text] : master)
                m.AddChild(child).SetText(text);
        }
        TXMLNode q = root.AddChild(QStringLiteral("q1"));
        q.SetAttributes(QStringLiteral("cat"), QStringLiteral("sql"));
        q.AddChild(QStringLiteral("a1")).SetText(QStringLiteral("q1"));
        q.AddChild(QStringLiteral("a4")).SetText(QStringLiteral("ReportSql"));
        q.AddChild(QStringLiteral("a2")).SetText(sql);
        for (const QString& c : columns) {
            TXMLNode x = root.AddChild(c);
            x.SetAttributes(QStringLiteral("cat"), QStringLiteral("querycol"));
            x.AddChild(QStringLiteral("a1")).SetText(QStringLiteral("q1"));
            x.AddChild(QStringLiteral("a2")).SetText(c);
            x.AddChild(QStringLiteral("a3")).SetText(c.toUpper());
            // A column's own properties (a4 "Numeric", a5 its decimals, ...) in place of these.
            const QList<QPair<QString, QString>> own = columnProps.value(c);
            const auto value = [&](const QString& code, const QString& plain) {
                for (const auto& [k, v] : own)
                    if (k == code)
                        return v;
                return plain;
            };
            x.AddChild(QStringLiteral("a4")).SetText(value(QStringLiteral("a4"), QStringLiteral("Character")));
            x.AddChild(QStringLiteral("a5")).SetText(value(QStringLiteral("a5"), QStringLiteral("0")));
            x.AddChild(QStringLiteral("a17")).SetText(value(QStringLiteral("a17"), QStringLiteral("80")));
            for (const auto& [k, v] : own)
                if (k != QLatin1String("a4") && k != QLatin1String("a5") && k != QLatin1String("a17"))
                    x.AddChild(k).SetText(v);
        }
        Provider->SetStructure("iviews", name, name, d, false);
    }

    bool Pg = false;
    std::unique_ptr<TDBManager> Session;
    TGeneralFunctions* gf = nullptr;
    std::unique_ptr<TQvProvider> Provider;
    QStringList TraceLines;
};
