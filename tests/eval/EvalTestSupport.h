#pragma once
// A session settings object with its log in a temporary folder, trace lines collected in memory,
// the invariant format settings (dd/mm/yyyy, '.', ',') and a recording user interface, and an
// evaluator over it.

#include "QStringPrint.h"
#include "UParse.h"

#include "Format.h"
#include "UserInterface.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <ostream>
#include <string>


QT_BEGIN_NAMESPACE
inline void PrintTo(QChar c, std::ostream* os)
{
    *os << '\'' << QString(c).toStdString() << '\'';
}
QT_END_NAMESPACE

class EvalTest : public ::testing::Test {
protected:
    EvalTest() : SavedSettings(FormatSettings()), Scope(Recorder)
    {
        FormatSettings() = TFormatSettings::Invariant();
        gf = std::make_unique<TGeneralFunctions>();
        gf->Qvp_logstr = QStringLiteral("LOG");
        gf->DoDebug->Qvp_logfname = Dir.filePath(QStringLiteral("errors.txt"));
        // Trace lines are collected in memory while this is set.
        gf->DoDebug->debugcomp = QStringLiteral("eval");
        e = std::make_unique<TEVAL>(gf.get());
    }
    ~EvalTest() override
    {
        e.reset();
        gf.reset();
        FormatSettings() = SavedSettings;
    }

    // A fresh evaluator over the same session (after changing its settings).
    void Recreate() { e = std::make_unique<TEVAL>(gf.get()); }

    // The lines written to the session's error file.
    QStringList LogLines() const
    {
        QFile f(gf->DoDebug->Qvp_logfname);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        return lines;
    }
    void ClearLog() const { QFile::remove(gf->DoDebug->Qvp_logfname); }

    // The trace lines collected so far.
    QStringList TraceLines() const { return ToQStringList(gf->DoDebug->tracefile); }
    void ClearTrace() const { gf->DoDebug->tracefile.Clear(); }

    // Evaluates and returns the value, failing the test when the evaluation fails.
    QString Eval(const QString& expr)
    {
        EXPECT_TRUE(e->Evaluate(expr)) << expr.toStdString() << ": " << e->ErrorMsg.toStdString();
        return e->Value;
    }

    // Expressions with their values and the number of lines each writes to the error file (-1:
    // not checked).
    struct FnCase {
        const char* expr;
        const char* value;
        int logLines;
    };
    template <std::size_t N>
    void CheckCases(const FnCase (&cases)[N])
    {
        for (const FnCase& c : cases) {
            SCOPED_TRACE(c.expr);
            const int before = int(LogLines().size());
            EXPECT_TRUE(e->Evaluate(QString::fromUtf8(c.expr))) << e->ErrorMsg.toStdString();
            EXPECT_EQ(e->Value, QString::fromUtf8(c.value));
            if (c.logLines >= 0) {
                EXPECT_EQ(int(LogLines().size()) - before, c.logLines);
            }
        }
    }

    int Num(const char* name, const QString& value) { return e->RegisterVar(QString::fromLatin1(name), u'n', value); }
    int Chr(const char* name, const QString& value) { return e->RegisterVar(QString::fromLatin1(name), u'c', value); }

    TFormatSettings SavedSettings;
    QTemporaryDir Dir;
    TRecorderUI Recorder;
    TScopedUI Scope;
    std::unique_ptr<TGeneralFunctions> gf;
    std::unique_ptr<TEVAL> e;
};
