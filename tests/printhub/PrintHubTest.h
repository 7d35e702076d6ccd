#pragma once
// The print hub on a fresh database of each test server: the entry fixture's tables and its
// structure "sinv" (header docno/amt, item grid) stored in the definition tables, saved records,
// print forms (printprops with their templates in prints), report templates (redirozozedur with
// their link rows), the print queue (QvPrinting, QVPRINTJOBS) and iviews with a report SQL.

#include "EntryServerTest.h"

#include "DocxFixture.h"
#include "Errors.h"
#include "UMarvexEVAL.h"
#include "uDoDebug.h"
#include "uDozuriRun.h"
#include "uPrintDocs.h"
#include "uQvProvider.h"

#include <QHash>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <functional>

class PrintHubTest : public EntryServerTest {
protected:
    void CreateTables() override
    {
        EntryServerTest::CreateTables();
        for (const QString& sql : DefinitionTableStatements(Pg))
            DbAdmin->Exec(sql);
        const QString n = Num(), ts = Stamp() + QStringLiteral(" null");
        DbAdmin->Exec("create table qvprinting (jobid varchar(30), jobname varchar(30), transid varchar(10), recordid "
                      + n + "(16), filename varchar(100), filepath varchar(200), printfilename varchar(50), status "
                            "varchar(40), threadno " + n + "(3), jobdate " + ts + ", enddatetime " + ts
                      + ", paramsnamevalue varchar(200), source varchar(5))");
        DbAdmin->Exec("create table qvprintjobs (jobname varchar(30), iviewname varchar(20), printfilename varchar(50))");
        DbAdmin->Exec("create table redirozozedur (caption varchar(50), design " + Blob() + ", blobno " + n + "(3))");
        DbAdmin->Exec("create table dozurilink (transid varchar(15), caption varchar(50), output varchar(50), "
                      "efont varchar(1))");
    }
    QString Blob() const { return Pg ? QStringLiteral("bytea") : QStringLiteral("longblob"); }
    // A text literal; MariaDB reads a backslash in a literal as an escape, so it is doubled there.
    QString Quote(const QString& s) const
    {
        QString t = QString(s).replace("'", "''");
        if (!Pg)
            t.replace("\\", "\\\\");
        return "'" + t + "'";
    }
    QString Scalar(const QString& sql) { return DbAdmin->Scalar(sql); }
    QString BlobOf(const QByteArray& bytes) const
    {
        const QString hex = QString::fromLatin1(bytes.toHex());
        return Pg ? "decode('" + hex + "', 'hex')" : "X'" + hex + "'";
    }

    void SetUp() override
    {
        EntryServerTest::SetUp();
        if (IsSkipped())
            return;
        gf->StartPath = Home() + u'/';
        gf->AppName = QStringLiteral("app");
        gf->connectionname = Session->Connection->ConnectionName;
        QDir().mkpath(HomePath(QStringLiteral("Structures/app")));
        gf->DoDebug->Msg = [this](const QString& s) { Traces << s; };
        Provider->SetStructure("tstructs", "sinv", "Invoice",
                               LoadXMLData(Definition(EntryElements(), QStringLiteral("<a1>sinv</a1>"))), false);
        Parser = std::make_unique<TMarvexEVAL>(Provider.get());
    }
    void TearDown() override
    {
        if (gf && gf->DoDebug)
            gf->DoDebug->Msg = nullptr;
        Parser.reset();
        EntryServerTest::TearDown();
    }

    // A saved record: header docno / amt and one grid row per item; its record id.
    double SaveRecord(const QString& docno, const QString& amt = "12.5", const QStringList& items = {"a", "b"})
    {
        auto f = MakeForm();
        Submit(*f, items, docno, amt);
        SaveThroughCaller(*f);
        EXPECT_TRUE(f->ErrorStr.isEmpty()) << f->ErrorStr.toStdString();
        return Scalar("select tid from t where docno = " + Quote(docno)).toDouble();
    }

    // A hub as the action engine hands it over for a caller without a loaded record.
    std::unique_ptr<TPrintDocs> Hub()
    {
        auto h = std::make_unique<TPrintDocs>();
        h->Qvp = Provider.get();
        h->Transid = QStringLiteral("sinv");
        h->parser = Parser.get();
        h->CallFromIview = true;
        return h;
    }

    // A print form: its definition in printprops and, for a template, the file in prints.
    void StoreForm(const QString& name, const QString& doctype, const QString& file, const QString& props,
                   const QString& datasource = QString(), const QByteArray& templ = QByteArray())
    {
        const QString xml = "<root name=\"" + name + "\" doctype=\"" + doctype + "\" filename=\"" + file + "\">"
                            + (datasource.isEmpty() ? QString() : "<datasource>" + datasource + "</datasource>")
                            + "<props>" + props.toHtmlEscaped() + "</props></root>";
        DbAdmin->Exec("insert into printprops (name, caption, blobno, props) values (" + Quote(name) + ", " + Quote(name)
                      + ", 1, " + Quote(xml) + ")");
        if (!templ.isNull())
            DbAdmin->Exec("insert into prints (name, sname, template, printdoctype, caption, blobno) values (" + Quote(name)
                          + ", 'sinv', " + BlobOf(templ) + ", 'M', " + Quote(name) + ", 1)");
    }
    // A word template of the given body, as bytes.
    QByteArray Docx(const QString& body)
    {
        const QString path = HomePath("scratch.docx");
        docxfix::WriteDocx(path, body);
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        const QByteArray b = f.readAll();
        f.close();
        QFile::remove(path);
        return b;
    }

    // A report template (compressed, as the import stores it) with its link row.
    void StoreReport(const QString& caption, const QString& design, const QString& output = QStringLiteral("pdf"))
    {
        DbAdmin->Exec("insert into redirozozedur (caption, blobno) values (" + Quote(caption) + ", 1)");
        const QString src = HomePath(caption + ".src.fr3");
        QFile f(src);
        f.open(QIODevice::WriteOnly);
        f.write(design.toUtf8());
        f.close();
        TDozuriRun r(Provider.get());
        r.WriteFastReport("caption = " + Quote(caption), src, HomePath(caption + ".cmp"));
        DbAdmin->Exec("insert into dozurilink (transid, caption, output, efont) values ('sinv', " + Quote(caption) + ", "
                      + Quote(output) + ", 't')");
    }
    // A one-band report design showing the record's docno.
    static QString DocnoDesign(const QString& title = QStringLiteral("Invoice"))
    {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport Version=\"6.0\" ScriptText.Text=\"begin&#13;&#10;"
               "&#13;&#10;end.\"><TfrxDataPage Name=\"Data\"><TfrxDBXQuery Name=\"q1\" UserName=\"q1\" SQL.Text=\"select "
               "docno from t where docno = :docno\"><Parameters><item Name=\"docno\" DataType=\"ftString\" "
               "Expression=\"\"/></Parameters></TfrxDBXQuery></TfrxDataPage><TfrxReportPage Name=\"Page1\" "
               "PaperWidth=\"210\" PaperHeight=\"297\" Orientation=\"poPortrait\" LeftMargin=\"10\" TopMargin=\"10\" "
               "RightMargin=\"10\" BottomMargin=\"10\"><TfrxReportTitle Name=\"ReportTitle1\" Top=\"0\" Height=\"40\">"
               "<TfrxMemoView Name=\"Title\" Left=\"0\" Top=\"0\" Width=\"400\" Height=\"20\" Font.Name=\"Arial\" "
               "Font.Size=\"10\" Text=\"" + title + "\"/></TfrxReportTitle><TfrxMasterData Name=\"MasterData1\" Top=\"60\" "
               "Height=\"20\" DataSet=\"q1\" DataSetName=\"q1\"><TfrxMemoView Name=\"m1\" Left=\"0\" Top=\"0\" "
               "Width=\"400\" Height=\"20\" Font.Name=\"Arial\" Font.Size=\"10\" Text=\"No [q1.&#34;docno&#34;]\"/>"
               "</TfrxMasterData></TfrxReportPage></TfrxReport>\n";
    }

    // An iview whose report SQL is sql; with columns, a runnable one: its master node (the
    // caption and the given properties, code -> value) and one character column per name.
    void StoreIview(const QString& name, const QString& sql, const QStringList& columns = {},
                    const QList<std::pair<QString, QString>>& props = {},
                    const QHash<QString, QList<std::pair<QString, QString>>>& columnProps = {})
    {
        IXMLDocument d = LoadXMLData(QStringLiteral("<root></root>"));
        TXMLNode root = d->DocumentElement();
        if (!columns.isEmpty()) {
            TXMLNode m = root.AddChild(QStringLiteral("iv"));
            m.SetAttributes(QStringLiteral("cat"), QStringLiteral("iview"));
            m.AddChild(QStringLiteral("a0")).SetText(name);
            m.AddChild(QStringLiteral("a2")).SetText(name);
            for (const auto& [code, value] : props)
                m.AddChild(code).SetText(value);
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
            const QList<std::pair<QString, QString>> own = columnProps.value(c);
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

    bool Traced(const QString& line) const { return Traces.contains(line); }
    // The message f raises, empty when it raises nothing.
    static QString Raised(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const EQvError& e) {
            return e.Message();
        }
        return QString();
    }
    // The text of a PDF as pdftotext lays it out.
    static QString Pdftotext(const QString& file)
    {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    static QByteArray ReadAll(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    std::unique_ptr<TMarvexEVAL> Parser;
    QStringList Traces;
};
