/*
 * Builds the data and the form that the export tests work on. SeededApp makes an application on
 * the given server, prepares its folders and has Seed fill its store and tables; Form then opens
 * the export form on that store, and Tick and Column work on the form's lists. PrintTemplate and
 * ReportTemplate return the same bytes on each call, so a test can compare what ReadFile returns
 * with what Seed stored.
 */
#include "ExportTestSupport.h"

#include "ClientDataSet.h"
#include "XmlDoc.h"
#include "uCompress.h"
#include "uDBManager.h"
#include "uExportDef.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uReportTemplates.h"
#include "uXDS.h"

#include <QDir>
#include <QFile>
#include <QTreeWidget>

void ExportDefTest::SetUp()
{
    TransferTest::SetUp();
    FScoped = std::make_unique<TScopedUI>(Rec);
}

void ExportDefTest::TearDown()
{
    // The scoped UI goes before the base class tears down, the reverse of SetUp, where it is made
    // last.
    FScoped.reset();
    TransferTest::TearDown();
}

QByteArray ExportDefTest::PrintTemplate()
{
    // 23 bytes of text, 200 zero bytes and 6 closing bytes, 229 in all; FF FE is not valid UTF-8.
    // A copy that stops at the first zero or passes through text would no longer match.
    QByteArray bytes("RTF{template of inv1}\r\n");
    bytes += QByteArray(200, '\0');
    bytes += QByteArray("\xff\xfe end", 6);
    return bytes;
}

QByteArray ExportDefTest::ReportTemplate()
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><TfrxReport Version=\"6\"><page name=\"p1\"/>"
                             "</TfrxReport>");
}

namespace {

void Store(TQvProvider& store, const char* sname, const QString& name, const QString& caption, const QString& xml)
{
    IXMLDocument doc = LoadXMLData(xml);
    store.SetStructure(QLatin1String(sname), name, caption, doc, false);
}

// A statement with bound text values (an invalid value for a null).
void ExecBound(TDBManager& dbm, const QString& sql, const QList<QPair<QString, QVariant>>& values)
{
    std::unique_ptr<TXDS> x(dbm.GetXDS(nullptr));
    x->SetBuffered(true);
    x->CDS->SetCommandText(sql);
    for (const auto& v : values) {
        TParam* p = x->CDS->Params().ParamByName(v.first);
        // An invalid value sets the parameter's type and no text, because its toString() would
        // bind an empty string, which is not a null on every server.
        if (v.second.isValid())
            p->SetAsString(v.second.toString());
        else
            p->SetDataType(ftString);
    }
    x->execsql();
    x->close();
}

} // namespace

void ExportDefTest::Seed(TTransferApp& app)
{
    TQvProvider& store = *app.Store;
    TDBManager& dbm = *app.Dbm;
    Store(store, "tstructs", QStringLiteral("sord"), QStringLiteral("Sales Order"),
          QStringLiteral("<root><sord cat=\"tstruct\"><a1>sord</a1><a2>Sales Order</a2></sord></root>"));
    store.SetStructure(QStringLiteral("lviews"), QStringLiteral("sord"), QStringLiteral("Sales Order"),
                       QStringLiteral("all"), QStringLiteral("sord"),
                       LoadXMLData(QStringLiteral("<root><list cols=\"a,b\"/></root>")), false);
    Store(store, "printprops", QStringLiteral("inv1"), QStringLiteral("inv1"),
          QStringLiteral("<root caption=\"Invoice\" doctype=\"r\"><line>1</line></root>"));
    Store(store, "printprops", QStringLiteral("dlv1"), QStringLiteral("dlv1"),
          QStringLiteral("<root caption=\"Delivery\" doctype=\"d\"/>"));
    // This row must exist before WriteBlob below, which picks it by name; its template starts as
    // null. The type is 'R' here and 'd' for dlv1, so both letter cases occur.
    ExecBound(dbm,
              QStringLiteral("insert into prints (name, caption, sname, printdoctype, template, blobno) values (:n, :c, "
                             ":s, :t, :b, 1)"),
              {{"n", "inv1"}, {"c", "inv1"}, {"s", "tsord"}, {"t", "R"}, {"b", QVariant()}});
    {
        // The application's name in the file name keeps applications with different names from
        // sharing one temporary file.
        const QString file = QDir::temp().filePath(QStringLiteral("qv_h27_print_%1.trt").arg(app.Name));
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(PrintTemplate());
        // Closing flushes the bytes to disk before WriteBlob is given the path.
        f.close();
        dbm.WriteBlob(QStringLiteral("template"), QStringLiteral("prints"), QStringLiteral("name = 'inv1'"), file, true);
        QFile::remove(file);
    }
    ExecBound(dbm,
              QStringLiteral("insert into prints (name, caption, sname, printdoctype, blobno) values (:n, :c, :s, :t, 1)"),
              {{"n", "dlv1"}, {"c", "dlv1"}, {"s", "tsord"}, {"t", "d"}});
    Store(store, "pdfprops", QStringLiteral("pdf1"), QStringLiteral("pdf1"),
          QStringLiteral("<root><pdf page=\"A4\"/></root>"));
    // Store takes no transid, so an update fills the column once the row is there; the pagetssord
    // row below gets its parent and types the same way.
    ExecOn(dbm, QStringLiteral("update pdfprops set transid = 'sord' where name = 'pdf1'"));
    // 'SOrd' differs from 'sord' only in case, so where the server compares case-sensitively a
    // lookup must fold case to find this row.
    ExecOn(dbm, QStringLiteral("insert into dozurilink (transid, caption, output) values ('SOrd', 'Invoice Report', "
                               "'pdf')"));
    const QString source = QDir::temp().filePath(QStringLiteral("qv_h27_report_%1.fr3").arg(app.Name));
    {
        // The end of this block destroys f and so closes the file before WriteFastReportDefault
        // gets its path.
        QFile f(source);
        f.open(QIODevice::WriteOnly);
        f.write(ReportTemplate());
    }
    WriteFastReportDefault(store, QStringLiteral("Invoice Report"), source);
    QFile::remove(source);
    Store(store, "qvpages", QStringLiteral("pagetssord"), QStringLiteral("Sales Order"),
          QStringLiteral("<root name=\"pagetssord\" caption=\"Sales Order\"><item/></root>"));
    ExecOn(dbm, QStringLiteral("update qvpages set parent = 'home', type = 'p', pagetype = 'web' where name = "
                               "'pagetssord'"));
    Store(store, "iviews", QStringLiteral("ivsales"), QStringLiteral("Sales View"),
          QStringLiteral("<root><ivsales cat=\"iview\"><a0>ivsales</a0><a2>Sales View</a2></ivsales></root>"));
    Store(store, "qvpages", QStringLiteral("pageivivsales"), QStringLiteral("Sales View"),
          QStringLiteral("<root name=\"pageivivsales\" caption=\"Sales View\"/>"));
    Store(store, "qvpages", QStringLiteral("Main"), QStringLiteral("Main Page"),
          QStringLiteral("<root name=\"Main\" caption=\"Main Page\"/>"));
    ExecOn(dbm, QStringLiteral("create table QV_LAYOUTDESIGN_SAVED (TRANSID varchar(30), LAYOUT varchar(100), NO "
                               "numeric(5))"));
    // With case ignored, two of the three rows belong to sord; the row of 'other' shows whether a
    // selection by transid keeps foreign rows out.
    ExecOn(dbm, QStringLiteral("insert into QV_LAYOUTDESIGN_SAVED (TRANSID, LAYOUT, NO) values ('sord', 'grid', 1), "
                               "('SOrd', 'form', 2), ('other', 'x', 3)"));
    ExecOn(dbm, QStringLiteral("create table QV_LAYOUTDESIGN (TRANSID varchar(30), LAYOUT varchar(100))"));
}

TTransferApp* ExportDefTest::SeededApp(const TestServer& server, const char* kind)
{
    TTransferApp* app = NewApp(server, kind);
    if (!app)
        return nullptr;
    // The local folders the launcher makes: the definition cache and the temporary files.
    QDir().mkpath(HomePath(QStringLiteral("Structures/") + app->Name));
    QDir().mkpath(HomePath(QStringLiteral("temp")));
    try {
        // An exception while seeding becomes a test failure and a nullptr, so callers must check
        // the result before using it.
        Seed(*app);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "seeding failed: " << e.what();
        return nullptr;
    }
    app->Dbm->gf->username = QStringLiteral("admin");
    return app;
}

std::unique_ptr<TfmExportDef> ExportDefTest::Form(TTransferApp& app)
{
    auto f = std::make_unique<TfmExportDef>();
    // The form gets a plain pointer while app.Store keeps ownership, so the application must
    // outlive the returned form.
    f->Qvpro = app.Store.get();
    f->ProgressWaitMs = 0;
    f->show();
    return f;
}

void ExportDefTest::Tick(QTreeWidget* list, const QString& name, int column, bool on)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(column) == name) {
            // The check box sits in column 0 whichever column was searched. Just the first
            // top-level row with exactly this text, case included, is changed.
            list->topLevelItem(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
            return;
        }
    ADD_FAILURE() << "no item " << name.toStdString();
}

QStringList ExportDefTest::Column(QTreeWidget* list, int column)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(column);
    return out;
}

QByteArray ExportDefTest::ReadFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened gives the marker text, which tells it apart from an empty file,
    // read as an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
