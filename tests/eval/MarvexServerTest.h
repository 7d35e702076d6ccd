/*
 * Connects a session to the server named by the test parameter, then builds a definition store on
 * that session and a TMarvexEVAL on that store. The base's pointer e owns the evaluator and M is a
 * second, non-owning view of the same object, so replacing e leaves M dangling.
 */
#pragma once
// The platform evaluator on the evaluator's server fixture, with the session's definition store;
// the program folder is the session's StartPath.

#include "EvalServerTest.h"

#include "Format.h"
#include "StringList.h"
#include "UMarvexEVAL.h"
#include "UserInterface.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"

#include <QFile>

#include <memory>

class MarvexServer : public EvalServerTest {
protected:
    void SetUp() override
    {
        DbHomeTest::SetUp();
        QV_REQUIRE_SERVER(server, GetParam());
        Start(server, DatabasePrefix());
        // A fatal failure inside Start returns from Start alone, so it is checked here before
        // Session is dereferenced.
        if (HasFatalFailure())
            return;
        Session->gf->StartPath = Home() + u'/';
        Session->gf->connectionname = Session->Connection->ConnectionName;
        Store = std::make_unique<TQvProvider>(Session.get());
        e = std::make_unique<TMarvexEVAL>(Store.get());
        M = static_cast<TMarvexEVAL*>(e.get());
    }

    virtual const char* DatabasePrefix() const { return "qvmx"; }
    QString Blob() const { return Pg ? QStringLiteral("bytea") : QStringLiteral("longblob"); }
    QByteArray FileBytes(const QString& path) const
    {
        QFile f(path);
        // The marker keeps a file that cannot be opened distinct from an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no file>");
    }
    QString Eval(const QString& expr)
    {
        EXPECT_TRUE(e->Evaluate(expr)) << expr.toStdString() << ": " << e->ErrorMsg.toStdString();
        return e->Value;
    }
    void Chr(const char* name, const QString& value) { e->RegisterVar(QString::fromLatin1(name), u'c', value); }
    QString Var(const char* name) { return e->GetVarValue(QString::fromLatin1(name)); }

    TMarvexEVAL* M = nullptr;
};
