// A dry run learns the variables of an expression without reaching outside the evaluator.
#include "EvalTestSupport.h"

#include "StringList.h"

#include <QDir>
#include <QFile>

namespace {

using EvalDryRun = EvalTest;

TEST_F(EvalDryRun, OutsideFunctionsAreNotCalledButTheirArgumentsCount)
{
    QStringList calls;
    e->OnFireSQL = [&calls](const QString& a, const QString& b) { calls << a + "|" + b; };
    const QString file = QDir(Dir.path()).filePath("out.txt");
    Chr("path", file);
    Chr("line", "text");
    Chr("q", "x");
    Chr("cust", "acme");
    Num("qty", "3");
    e->DryRun = true;
    struct Case {
        const char* expr;
        const char* value;
        const char* vars;
    } cases[] = {
        {"firesql(q, {delete from t})", "", "q"},
        {"createfile(path, line, {})", "", "path,line"},
        {"SQLRegVar(q, {select 1}) + qty", "3", "q,qty"},
        {"settoredis(cust, line)", "", "cust,line"},
        // Functions of the evaluator itself still run.
        {"Upper(cust)", "ACME", "cust"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        e->Varsused.Clear();
        e->Evaluate(QString::fromLatin1(c.expr));
        EXPECT_EQ(e->Value, QString::fromLatin1(c.value));
        EXPECT_EQ(e->Varsused.CommaText(), QString::fromLatin1(c.vars));
    }
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(QFile::exists(file));

    // Off again: the call goes out.
    e->DryRun = false;
    EXPECT_TRUE(e->Evaluate("firesql(q, {delete from t})")) << e->ErrorMsg.toStdString();
    EXPECT_EQ(calls, QStringList{"x|delete from t"});
}

} // namespace
