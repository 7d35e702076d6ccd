#pragma once
// Calls on a fixture's evaluator `e`: evaluations that must succeed or fail, and variables
// registered and read by name. Mixed into the fixtures whose evaluator runs on a server session.

#include "UParse.h"

#include <gtest/gtest.h>

#include <memory>

class EvalCalls {
protected:
    QString Eval(const QString& expr)
    {
        EXPECT_TRUE(e->Evaluate(expr)) << expr.toStdString() << ": " << e->ErrorMsg.toStdString();
        return e->Value;
    }
    // The message of an evaluation that must fail.
    QString Fails(const QString& expr)
    {
        EXPECT_FALSE(e->Evaluate(expr)) << expr.toStdString() << " gave " << e->Value.toStdString();
        return e->ErrorMsg;
    }
    void Chr(const char* name, const QString& value) { e->RegisterVar(QString::fromLatin1(name), u'c', value); }
    void Num(const char* name, const QString& value) { e->RegisterVar(QString::fromLatin1(name), u'n', value); }
    QString Var(const char* name) { return e->GetVarValue(QString::fromLatin1(name)); }

    std::unique_ptr<TEVAL> e;
};
