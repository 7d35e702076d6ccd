// The definition rewrite on the PostgreSQL and MariaDB of scripts/test-servers: a definition whose
// rewrite raises is told three ways (log line, trace line, message) and left as it was, whatever
// it raised, and the pass goes on with the next definition and the iviews.

#include "UpgradeStepsFixture.h"

#include "Errors.h"
#include "UserInterface.h"
#include "XmlDoc.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uStructUpgrade.h"

#include <QFile>

#include <stdexcept>

namespace {

class StructUpgradeOnServer : public UpgradeStepsTest {
protected:
    void Store(const QString& table, const QString& name, const QString& cat)
    {
        App->Store->SetStructure(table, name, name.toUpper(),
                                 LoadXMLData("<" + name + " name=\"" + name + "\" caption=\"" + name.toUpper() + "\"><"
                                             + name + " cat=\"" + cat + "\"><a1>" + name + "</a1></" + name + "></"
                                             + name + ">"),
                                 false);
    }
    // The properties of the definition's own element, as stored.
    int Properties(const QString& table, const QString& name)
    {
        const IXMLDocument d = App->Store->GetStructure(table, name, QString(), QString());
        return d->DocumentElement().ChildNodes().FindNode(name).ChildNodes().Count();
    }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Servers, StructUpgradeOnServer, ::testing::Values("PG", "MY"));

TEST_P(StructUpgradeOnServer, ADefinitionWhoseRewriteRaisesIsToldAndTheOthersAreStillRewritten)
{
    struct TCase {
        const char* what;
        std::function<void()> raise;
        QString message;
    };
    const TCase cases[] = {
        {"an error of the platform", [] { throw EQvError(QStringLiteral("a definition piece is missing")); },
         QStringLiteral("a definition piece is missing")},
        {"any other exception", [] { throw std::runtime_error("the definition is too large"); },
         QStringLiteral("the definition is too large")},
    };
    TGeneralFunctions& gf = *App->Dbm->gf;
    gf.DoDebug->Qvp_logfname = HomePath(QStringLiteral("upgrade.log"));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(gf.DoDebug->Qvp_logfname);
        for (const QString& n : {QStringLiteral("alpha"), QStringLiteral("beta")})
            Store("tstructs", n, "tstruct");
        Store("iviews", "iva", "iview");
        const int before = Properties("tstructs", "alpha");
        QStringList traces;
        const auto previous = gf.DoDebug->Msg;
        gf.DoDebug->Msg = [&traces](const QString& s) { traces << s; };
        TRecorderUI rec;
        TScopedUI scope(rec);
        TStructUpgrade u;
        u.qvp = App->Store.get();
        // The progress step of a definition lies inside its guard: it raises for alpha.
        u.pb = [&] {
            if (!traces.isEmpty() && traces.last() == QLatin1String("Upgrading TStruct ALPHA"))
                c.raise();
        };
        EXPECT_NO_THROW(u.Execute());
        gf.DoDebug->Msg = previous;

        EXPECT_EQ(rec.Texts(), QStringList({"Error in upgrading tstruct ALPHA(alpha)."}));
        EXPECT_EQ(traces.filter("Error in upgrading").join('\n'), "Error in upgrading tstruct ALPHA(alpha).");
        QFile log(gf.DoDebug->Qvp_logfname);
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromLatin1(log.readAll())
                        .contains(gf.Qvp_logstr + QStringLiteral("\\uStructUpgrade\\UpgradeTStruct - ") + c.message));
        EXPECT_EQ(Properties("tstructs", "alpha"), before) << "left as it was";
        EXPECT_GT(Properties("tstructs", "beta"), before) << "the next definition is rewritten";
        EXPECT_GT(Properties("iviews", "iva"), 1) << "and so are the iviews";
        EXPECT_TRUE(traces.contains("Structure upgradation is over")) << traces.join('\n').toStdString();
    }
}
