#pragma once
// An action engine on a session that never reaches a server: its evaluator, its replies, the
// trace lines and the log file of the session, and actions written as XML.

#include "OfflineSessionTest.h"

#include "UMarvexEVAL.h"
#include "XmlDoc.h"
#include "uDoCoreAction.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"

#include <QFile>
#include <QStringList>

#include <memory>

class ActionTest : public OfflineSessionTest {
protected:
    void SetUp() override
    {
        OfflineSessionTest::SetUp();
        gf().StartPath = Home() + u'/';
        gf().DoDebug->Qvp_logfname = HomePath(QStringLiteral("log.txt"));
        gf().DoDebug->Msg = [this](const QString& s) { Traces.append(s); };
        gf().Qvp_logstr = QStringLiteral("LOG");
        gf().userroles = QStringLiteral("default");
        Engine = std::make_unique<TDoCoreAction>(Store.get());
    }
    void TearDown() override
    {
        Engine.reset();
        OfflineSessionTest::TearDown();
    }

    TGeneralFunctions& gf() { return *Session->gf; }
    TMarvexEVAL& Parser() { return *Engine->CoreParser; }

    // Makes the document and points the engine at its root.
    void SetAction(const QString& xml)
    {
        Doc = LoadXMLData(xml);
        Engine->root = Doc->DocumentElement();
    }
    // Runs the action; its result, or "raised: " + the message.
    QString Run(const QString& xml)
    {
        SetAction(xml);
        try {
            return Engine->Execute();
        } catch (const std::exception& e) {
            return QStringLiteral("raised: ") + ErrorMessage(e);
        }
    }
    QString LogText() const
    {
        QFile f(HomePath(QStringLiteral("log.txt")));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }

    std::unique_ptr<TDoCoreAction> Engine;
    IXMLDocument Doc;
    QStringList Traces;
};
