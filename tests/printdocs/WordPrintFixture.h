#pragma once
// Print tests without a server: a session that is described but never opened, its settings as an
// application with "." decimals and "," thousands gives them, a recording user interface, an
// evaluator for the print settings, and the session's log in the program folder.

#include "DocxFixture.h"
#include "OfflineSessionTest.h"

#include "Format.h"
#include "UMarvexEVAL.h"
#include "UserInterface.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

class WordPrintTest : public OfflineSessionTest {
protected:
    WordPrintTest() : SavedSettings(FormatSettings()), Scope(Recorder) { FormatSettings() = TFormatSettings::Invariant(); }
    ~WordPrintTest() override { FormatSettings() = SavedSettings; }

    void SetUp() override
    {
        OfflineSessionTest::SetUp();
        TGeneralFunctions& gf = *Session->gf;
        gf.StartPath = Home() + u'/';
        gf.SesCount = 7;
        gf.CurrencySeparator = QStringLiteral(".");
        gf.LocThousandSeparator = QStringLiteral(",");
        gf.LocDecimalSeparator = QStringLiteral(".");
        gf.Millions = true;
        gf.Qvp_logstr = QStringLiteral("LOG");
        gf.DoDebug->Qvp_logfname = HomePath(QStringLiteral("session.log"));
        Parser = std::make_unique<TMarvexEVAL>(Store.get());
        Parser->OpenDocument = [this](const QString& f) {
            Opened << f;
            return true;
        };
        SavedPath = qgetenv("PATH");
    }
    void TearDown() override
    {
        qputenv("PATH", SavedPath);
        Parser.reset();
        OfflineSessionTest::TearDown();
    }

    QString LogText() const
    {
        QFile f(HomePath(QStringLiteral("session.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    }

    // A program named `name` on PATH that appends its arguments, one line per run, to
    // `name`.args in the program folder.
    QString FakeProgram(const QString& name)
    {
        const QString dir = HomePath(QStringLiteral("fakebin"));
        QDir().mkpath(dir);
        const QString path = dir + u'/' + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(HomePath(name + ".args")).toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", (dir + u':' + QString::fromLocal8Bit(SavedPath)).toLocal8Bit());
        return path;
    }
    QStringList FakeRuns(const QString& name) const
    {
        QFile f(HomePath(name + ".args"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // PATH without any soffice.
    void NoOffice() { qputenv("PATH", "/nonexistent"); }

    TFormatSettings SavedSettings;
    TRecorderUI Recorder;
    TScopedUI Scope;
    std::unique_ptr<TMarvexEVAL> Parser;
    QStringList Opened;
    QByteArray SavedPath;
};
