// A broad table of expressions, computed by Evaluate and by EvalPrepared in three sessions
// (decimal point; decimal comma with a thousands point; a thousands separator that is also the
// decimal point, so that every number goes through its text) and with two sets of variable
// values read by the same prepared handles. Every prepared run must give what Evaluate gives, and
// both must give what they gave when the table was recorded (PreparedGolden.txt next to this
// file): the evaluator's number handling may get faster, its results never change.
//
// The whole table runs twice, without and with trace lines, which must not change a result.
//
// QV_WRITE_GOLDEN=1 writes the file from the current build instead of comparing with it.

#include "EvalTestSupport.h"

#include "Errors.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <exception>
#include <string>

namespace {

// Name, type letter and the values of the two sets (written with "." as decimal point and ","
// as thousands separator; the comma session swaps the two).
struct TVarDef {
    const char* Name;
    char Type;
    const char* First;
    const char* Second;
};

const TVarDef kVars[] = {
    {"n1", 'n', "12", "3"},
    {"n2", 'n', "45.5", "0.3"},
    {"n3", 'n', "3.25", "-0"},
    {"n4", 'n', "-2.5", "1000000000000000000000"},
    {"n5", 'n', "0.1", "0.00001"},
    {"n6", 'n', "123456789012345678", "2.675"},
    {"n7", 'n', "0.000001234", "-0.0000001"},
    {"n8", 'n', "0.1234567890123456789", "99999999999999.9"},
    {"n9", 'n', "", "7"},
    {"n10", 'n', "1,234.50 Kg", "(12)"},
    {"n11", 'n', "999999999999999", "1e5"},
    {"n12", 'n', "0.0000000001", "123456.789012345"},
    {"c1", 'c', "12", "0.5"},
    {"c2", 'c', "abc", "null"},
    {"c3", 'c', " ", "1"},
    {"c4", 'c', "12abc", ""},
    {"d1", 'd', "10/01/2024", "29/02/2024"},
    {"d2", 'd', "01/01/2024", ""},
    {"t1", 't', "long text", "1"},
    {"v1", 'v', "7", "2.5"},
};

// Operands of the binary table.
const char* const kOperands[] = {
    "n1", "n2", "n4", "n5", "n6", "n7", "n8", "n9", "n11", "n12", "c1", "c2", "c3", "d1", "t1", "v1",
    "2", "0.5", "0", "0.0000001", "{b}", "{12}", "{}", "{null}", "{1}",
};

const char kOperators[] = "+-*/><=#$&|";

// Further forms: chains, brackets, functions, literals that look like operators.
const char* const kForms[] = {
    "qty*rate+tax",
    "n1 * n2 + n3",
    "n1*n2 + n3 - n4/4 + n5*n6 - abs(n4) + n7/2 + n8*1.5 - n9 + (n1+n3)*2 - n2/3",
    "0.1 + 0.2",
    "0.1 * 3",
    "1.1 * 1.1",
    "0.3 - 0.1",
    "1 / 3",
    "2 / 3 * 3",
    "10 / 3 + 0",
    "1 / 3 * 3 - 1",
    "100000000000000000 + 1",
    "99999999999999.9 + 0.01",
    "999999999999999 * 10",
    "999999999999999 + 1",
    "123456789012345 * 1000000",
    "1000000 * 1000000 * 1000000 * 1000000",
    "1000000 * 1000000 * 1000000 * 1000000 + 1",
    "0.0000001 * 0.0000001",
    "0.0000001 + 0",
    "0.0001 - 0",
    "0.001 / 1000",
    "0.00001 * 1",
    "0.00001 * 0.5",
    "1 / 7 * 7",
    "2.675 * 100",
    "1.005 * 1000",
    "0.5 + 0.25 * 4 - 1 / 8",
    "n5 + n5 + n5",
    "n5 * n5 * n5",
    "(n5 + n5 + n5) * 10",
    "n6 + 1",
    "n6 * 1",
    "n6 / 1",
    "n6 - n6",
    "n8 + 0",
    "n8 * 1",
    "n8 * 1 + 0",
    "(n8 + 0) * 1",
    "n7 * 1",
    "n7 + 0",
    "n12 + 0",
    "n12 * 1",
    "n12 * 1000000",
    "n11 + n11",
    "n11 * n11",
    "n11 / 7",
    "n10 + 1",
    "n4 * n4 - n4",
    "0 - n4",
    "-5",
    "-n1",
    "5 6",
    "n1 n2 +",
    "n1 + c1",
    "c1 + n1",
    "c1 * 2 + 1",
    "c4 + 1 + n1",
    "n1 + 1 + c4",
    "v1 + 1",
    "v1 * v1 + n1",
    "{1} & {1}",
    "n1 = 12 & n2 > 45",
    "n1 > 1 | n2 < 1",
    "(n1 > 1) + (n2 > 1) + (n3 > 1)",
    "n1 / 0",
    "n1 / n9 + 1",
    "n1 / (n1 - n1)",
    "n1 / (0.1 + 0.2 - 0.3)",
    "d1 - d2",
    "d1 + 1",
    "d1 > d2",
    "d1 = d2",
    "d1 - d2 + 0.5",
    "(d1 - d2) * 2",
    "{+} + {x}",
    "{(} + {)} + {,}",
    "{a{b}c} + {d}",
    "{1.5} * 2",
    "{1,5} * 2",
    "{ 7 } * 2",
    "{(3)} * 2",
    "{null} + 1",
    "{NULL} = {}",
    "{~e~} + 1",
    "abs(n4)",
    "abs(0 - 5) * abs(0 - 2)",
    "abs(n4) + abs(n4 * 2)",
    "abs(n8)",
    "abs(n7)",
    "abs(n12)",
    "abs(n6)",
    "abs(n9)",
    "abs(c1)",
    "abs(1 / 3)",
    "abs(0.1 + 0.2)",
    "abs(n4) * 1",
    "abs(abs(n4) - 10)",
    "val(n2) + 1",
    "val(c1) * 2",
    "val({1,234.5})",
    "round(n2 / 3, 2)",
    "round(2.5, 0) + rnd(12.25, 10)",
    "round(n8, 10)",
    "round(n6, 2)",
    "iif(n1 > 1, n2, n3)",
    "iif(n1 > 1, n2, n3) + 1",
    "iif(n1 < 1, {yes}, {no})",
    "upper(c2) + n1",
    "upper(c2) + lower({XY})",
    "substr({abcdef}, 1 + 1, n1 / 4)",
    "getlength(c2) * 10 / 4",
    "getlength({})",
    "str(n2)",
    "str(n8) + {x}",
    "findandreplace({a,b}, {,}, {;})",
    "power(2, 10)",
    "power(n2, 2)",
    "eval({2*3})",
    "eval({n1*n2})",
    "amtword(123.45)",
    "",
    "   ",
};

// A value of the comma session: decimal point and thousands separator swapped.
QString Swapped(const char* s)
{
    QString out = QString::fromLatin1(s);
    for (QChar& c : out) {
        if (c == u'.')
            c = u',';
        else if (c == u',')
            c = u'.';
    }
    return out;
}

// An expression of the comma session: decimal points become commas (the argument separators
// stay; a decimal comma inside an argument list then separates arguments, as it does there).
QString CommaExpression(const QString& s)
{
    QString out = s;
    out.replace(u'.', u',');
    return out;
}

struct TSession {
    const char* Name;
    QChar Decimal;
    QChar Thousands;
    const char* LocDecimal;
    const char* LocThousands;
    bool Swap;
};

const TSession kSessions[] = {
    {"point", u'.', u',', ".", ",", false},
    {"comma", u',', u'.', ",", ".", true},
    {"text", u'.', u',', ".", ".", false},
};

class PreparedGoldenTest : public EvalTest {
protected:
    // The outcome of one computation as one field: "=" value "|" type, or "!" and the message.
    QString RunEvaluate(const QString& expr)
    {
        try {
            if (!e->Evaluate(expr))
                return QStringLiteral("!") + e->ErrorMsg;
            return QStringLiteral("=") + e->Value + QStringLiteral("|") + QString(e->ExpressionType);
        } catch (const EQvError& x) {
            return QStringLiteral("!") + x.Message();
        }
    }
    QString RunPrepared(int handle)
    {
        try {
            e->Value = QStringLiteral("stale");
            e->ExpressionType = u'?';
            if (!e->EvalPrepared(handle))
                return QStringLiteral("!false");
            return QStringLiteral("=") + e->Value + QStringLiteral("|") + QString(e->ExpressionType);
        } catch (const EQvError& x) {
            return QStringLiteral("!") + x.Message();
        } catch (const std::exception& x) {
            return QStringLiteral("!") + QString::fromUtf8(x.what());
        }
    }
};

TEST_F(PreparedGoldenTest, PreparedRunsGiveWhatEvaluateGaveWhenRecorded)
{
    QStringList expressions;
    for (const char* l : kOperands)
        for (const char* r : kOperands)
            for (const char* op = kOperators; *op; ++op)
                expressions.append(QString::fromStdString(std::string(l) + ' ' + *op + ' ' + r));
    // Three operands, both groupings, for a smaller pool.
    const char* const small[] = {"n2", "n5", "n8", "n12", "c1", "0.5", "{b}"};
    const char* const ops3 = "+-*/>";
    for (const char* a : small)
        for (const char* b : small)
            for (const char* c : small)
                for (const char* p = ops3; *p; ++p) {
                    const char* q = ops3 + (p - ops3 + 2) % 5;
                    const std::string x = std::string(a) + ' ' + *p + ' ';
                    const std::string y = std::string(b) + ' ' + *q + ' ' + c;
                    expressions.append(QString::fromStdString(x + y));
                    expressions.append(QString::fromStdString(x + '(' + y + ')'));
                }
    for (const char* f : kForms)
        expressions.append(QString::fromLatin1(f));

    // Without trace lines first (the evaluator may take shorter routes then), then with them.
    int mismatches = 0;
    auto RunTable = [&](bool trace) {
        QStringList lines;
        gf->DoDebug->debugcomp = trace ? QStringLiteral("eval") : QString();
        for (const TSession& s : kSessions) {
            FormatSettings().DecimalSeparator = s.Decimal;
            FormatSettings().ThousandSeparator = s.Thousands;
            gf->LocDecimalSeparator = QString::fromLatin1(s.LocDecimal);
            gf->LocThousandSeparator = QString::fromLatin1(s.LocThousands);
            Recreate();
            auto Text = [&](const char* t) { return s.Swap ? Swapped(t) : QString::fromLatin1(t); };
            std::vector<int> index;
            for (const TVarDef& v : kVars)
                index.push_back(e->RegisterVar(QString::fromLatin1(v.Name), QChar(QLatin1Char(v.Type)), Text(v.First)));
            e->RegisterVar(QStringLiteral("qty"), u'n', QStringLiteral("12"));
            e->RegisterVar(QStringLiteral("rate"), u'n', Text("45.5"));
            e->RegisterVar(QStringLiteral("tax"), u'n', Text("3.25"));

            std::vector<int> handles;
            for (const QString& x : expressions) {
                const QString expr = s.Swap ? CommaExpression(x) : x;
                handles.push_back(e->Prepare(expr));
            }
            QStringList outcomes(expressions.size());
            for (int set = 0; set < 2; ++set) {
                if (set == 1)
                    for (std::size_t i = 0; i < std::size(kVars); ++i)
                        e->SetVarValue(index[i], QChar(QLatin1Char(kVars[i].Type)), Text(kVars[i].Second));
                for (int k = 0; k < int(expressions.size()); ++k) {
                    const QString expr = s.Swap ? CommaExpression(expressions[k]) : expressions[k];
                    const QString byText = RunEvaluate(expr);
                    const QString prepared = handles[std::size_t(k)] < 0 ? QStringLiteral("-") : RunPrepared(handles[std::size_t(k)]);
                    // Once more: a run leaves its lists as they were.
                    const QString again = handles[std::size_t(k)] < 0 ? QStringLiteral("-") : RunPrepared(handles[std::size_t(k)]);
                    if (again != prepared || (byText.startsWith(u'=') && prepared != byText)) {
                        if (++mismatches <= 20)
                            ADD_FAILURE() << s.Name << " set " << set << ": " << expr.toStdString() << ": Evaluate "
                                          << byText.toStdString() << ", prepared " << prepared.toStdString() << ", again "
                                          << again.toStdString();
                    }
                    // The prepared outcome is written only where it differs (failures may).
                    outcomes[k] += QLatin1Char('\t') + byText;
                    if (prepared != byText)
                        outcomes[k] += QStringLiteral(" ~> ") + prepared;
                }
            }
            lines.append(QStringLiteral("# ") + QLatin1String(s.Name));
            for (int k = 0; k < int(expressions.size()); ++k)
                lines.append((s.Swap ? CommaExpression(expressions[k]) : expressions[k]) + outcomes[k]);
            lines.append(QStringLiteral("# log lines\t%1").arg(LogLines().size()));
            ClearLog();
            ClearTrace();
        }
        return lines;
    };
    const QStringList lines = RunTable(false);
    const QStringList traced = RunTable(true);
    EXPECT_EQ(mismatches, 0);
    ASSERT_EQ(traced.size(), lines.size());
    for (int i = 0; i < int(lines.size()); ++i)
        if (traced[i] != lines[i] && ++mismatches <= 40)
            ADD_FAILURE() << "without trace " << lines[i].toStdString() << "\nwith trace    " << traced[i].toStdString();
    EXPECT_EQ(mismatches, 0);

    const QString path = QDir(QStringLiteral(QV_TEST_SOURCE_DIR)).filePath(QStringLiteral("PreparedGolden.txt"));
    if (qEnvironmentVariableIntValue("QV_WRITE_GOLDEN") == 1) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(lines.join(u'\n').toUtf8());
        f.write("\n");
        return;
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const QStringList golden = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(golden.size(), lines.size());
    int changed = 0;
    for (int i = 0; i < int(lines.size()); ++i)
        if (golden[i] != lines[i] && ++changed <= 20)
            ADD_FAILURE() << "was  " << golden[i].toStdString() << "\nnow  " << lines[i].toStdString();
    EXPECT_EQ(changed, 0);
}

} // namespace
