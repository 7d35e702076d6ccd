/*
 * Prepares an application for the builder's tests and runs the builder on it. App makes the local
 * folders, signs in as "admin" and creates the designer's views, or returns null when no
 * application could be made. BuildSales relies on those views, so App has to be called first.
 */
#include "StructXMLTestSupport.h"

#include "DesignerViews.h"

#include "uCreateStructure.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"

#include <QDir>
#include <QFile>

TTransferApp* StructXMLTest::App(const TestServer& server)
{
    TTransferApp* app = NewApp(server, GetParam().Prefix);
    if (app) {
        QDir().mkpath(HomePath(QStringLiteral("Structures/") + app->Name));
        QDir().mkpath(HomePath(QStringLiteral("temp")));
        app->Dbm->gf->username = QStringLiteral("admin");
        CreateDesignerViews(*app);
    }
    return app;
}

QString StructXMLTest::HomeFile(const QString& name) const
{
    QFile f(HomePath(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

bool StructXMLTest::BuildSales(TTransferApp& app)
{
    DescribeSales(app);
    TCreateStructure b(app.Store.get());
    b.servicename = QStringLiteral("CreateStruct");
    b.SaveStructure(QStringLiteral("sales"));
    EXPECT_EQ(b.errormsg, "");
    return b.errormsg.isEmpty();
}
