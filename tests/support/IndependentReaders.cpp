/*
 * Runs other programs on documents and turns their output and exit codes into strings a test can
 * assert on. RunPython returns what a script printed and reports success through a flag, while
 * RunProgram returns only complaints. The readers that need openpyxl or html5lib first ask
 * PythonWith for an interpreter that has the module and run their script with it. Files are passed
 * by path as script arguments, in-memory documents through standard input.
 */
#include "IndependentReaders.h"

#include <QProcess>
#include <QStringList>

namespace readers {

namespace {

// Runs python3 with the script, the input on its standard input; "" or the script's output.
QString RunPython(const QStringList& args, const QByteArray& input, bool* ran = nullptr,
                  const QString& python = QStringLiteral("python3"), int timeoutMs = 60000)
{
    // The flag is written only after the process has finished; the two early returns leave it at
    // the caller's value.
    QProcess p;
    p.start(python, args);
    if (!p.waitForStarted(30000))
        return QStringLiteral("python3 could not be started");
    p.write(input);
    // The end of input is what lets a script that reads all of standard input go on; without it
    // the run would last until the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs))
        return QStringLiteral("the reader did not finish");
    if (ran)
        *ran = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    // Standard error is appended, so a traceback reaches the caller as the answer when the script
    // fails.
    return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
}

} // namespace

QString PythonWith(const QString& module)
{
    // The import is really tried, in a new process at each call, and only exit code 0 counts. The
    // module name is pasted into Python code, so it must be a plain importable name.
    for (const QString& python : {QStringLiteral("python3"), QStringLiteral("/usr/bin/python3")}) {
        QProcess p;
        p.start(python, {QStringLiteral("-c"), QStringLiteral("import ") + module});
        if (p.waitForStarted(30000) && p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit
            && p.exitCode() == 0)
            return python;
    }
    return QString();
}

QString MissingReader(const QString& module)
{
    if (!PythonWith(module).isEmpty())
        return QString();
    return QStringLiteral("Python's ") + module + QStringLiteral(" is not installed (scripts/setup installs it)");
}

QString OpenpyxlRead(const QString& file, bool* ok)
{
    // Values other than text and None become strings, since JSON has no form for a date: the
    // number 5 comes back as "5". A formula comes back as its text, not its result.
    static const char* script = R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.active
rows = [[c.value if c.value is None or isinstance(c.value, str) else str(c.value) for c in r] for r in ws.iter_rows()]
print(json.dumps({"sheets": wb.sheetnames, "active": rows}))
)";
    const QString python = PythonWith(QStringLiteral("openpyxl"));
    *ok = false;
    if (python.isEmpty())
        return QStringLiteral("openpyxl is not installed");
    return RunPython({QStringLiteral("-c"), QString::fromUtf8(script), file}, QByteArray(), ok, python);
}

QString OpenpyxlCells(const QString& file, bool* ok)
{
    // The default function is called only for values JSON cannot hold, such as dates, so numbers
    // stay numbers here, unlike in OpenpyxlRead.
    static const char* script = R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print(json.dumps([[[c.data_type, c.value, c.number_format] for c in r] for r in ws.iter_rows()],
                 default=lambda v: v.isoformat()))
)";
    const QString python = PythonWith(QStringLiteral("openpyxl"));
    *ok = false;
    if (python.isEmpty())
        return QStringLiteral("openpyxl is not installed");
    return RunPython({QStringLiteral("-c"), QString::fromUtf8(script), file}, QByteArray(), ok, python);
}

QString LibreOfficeSum(const QString& file, const QString& range, const QString& workDir, bool* ok)
{
    // With a used range of A1:C10, col is 4: the formula goes into D1 and is read back as field 3
    // of the first CSV record. The private profile in the work directory keeps the run apart from
    // the user's own LibreOffice, and the fixed locale keeps the machine's number format out of
    // the answer. Success is judged by the CSV being there.
    static const char* script = R"py(
import csv, os, subprocess, sys, openpyxl
book, cells, work = sys.argv[1], sys.argv[2], sys.argv[3]
wb = openpyxl.load_workbook(book)
ws = wb.active
col = ws.max_column + 1
ws.cell(row=1, column=col, value="=SUM(%s)" % cells)
copy = os.path.join(work, "sum.xlsx")
wb.save(copy)
r = subprocess.run(["soffice", "-env:UserInstallation=file://" + os.path.join(work, "lo-profile"), "--headless",
                    "--norestore", "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir", work, copy],
                   capture_output=True, timeout=240,
                   env=dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8", LANGUAGE=""))
out = os.path.join(work, "sum.csv")
if not os.path.exists(out):
    sys.exit("LibreOffice made no CSV: %s %s" % (r.stdout, r.stderr))
with open(out, newline="", encoding="utf-8") as f:
    print(list(csv.reader(f))[0][col - 1], end="")
)py";
    const QString python = PythonWith(QStringLiteral("openpyxl"));
    *ok = false;
    if (python.isEmpty())
        return QStringLiteral("openpyxl is not installed");
    QProcess which;
    // "command" is built into the shell, hence sh; it exits non-zero when soffice is not on the
    // path.
    which.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("command -v soffice")});
    if (!which.waitForFinished(30000) || which.exitCode() != 0)
        return QStringLiteral("soffice is not installed");
    // 300 s is longer than the script's own 240 s limit for soffice, so that limit strikes first
    // and its message reaches the caller.
    return RunPython({QStringLiteral("-c"), QString::fromUtf8(script), file, range, workDir}, QByteArray(), ok, python,
                     300000);
}

QString Html5libBodyText(const QByteArray& page, const QString& encoding, bool* ok)
{
    // Without namespaces the body is found by its bare tag name. The text is written as UTF-8
    // bytes, past Python's output encoding, because RunPython decodes UTF-8.
    static const char* script = R"(
import sys, html5lib
doc = html5lib.parse(sys.stdin.buffer.read(), transport_encoding=sys.argv[1], namespaceHTMLElements=False)
body = doc.find("body")
sys.stdout.buffer.write(("".join(body.itertext()) if body is not None else "").encode("utf-8"))
)";
    const QString python = PythonWith(QStringLiteral("html5lib"));
    *ok = false;
    if (python.isEmpty())
        return QStringLiteral("html5lib is not installed");
    return RunPython({QStringLiteral("-c"), QString::fromUtf8(script), encoding}, page, ok, python);
}

QString CsvRecords(const QString& file, const QString& delimiter, const QString& codec, bool* ok)
{
    // newline="" leaves line ends to the csv module, so a line break inside a quoted field stays
    // in that field. Only the standard library is used, so no interpreter has to be looked for.
    static const char* script = R"py(
import csv, json, sys
with open(sys.argv[1], encoding=sys.argv[3], newline="") as f:
    print(json.dumps(list(csv.reader(f, delimiter=sys.argv[2]))))
)py";
    return RunPython({QStringLiteral("-c"), QString::fromUtf8(script), file, delimiter, codec}, QByteArray(), ok);
}

QString JsonProblems(const QByteArray& utf8)
{
    bool ok = false;
    const QString out = RunPython({QStringLiteral("-m"), QStringLiteral("json.tool")}, utf8, &ok);
    // On success json.tool prints the document again, which is dropped. A refusal without output
    // still gets a word, as an empty answer means no problems.
    return ok ? QString() : (out.isEmpty() ? QStringLiteral("refused") : out);
}

namespace {

// Runs the program with the input on its standard input: "" when it ends well, else its messages.
QString RunProgram(const QString& program, const QStringList& args, const QByteArray& input)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(30000))
        return program + QStringLiteral(" could not be started");
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000))
        return program + QStringLiteral(" did not finish");
    // Normal output, such as iconv's converted text, is no complaint and is thrown away.
    p.readAllStandardOutput();
    const QString err = QString::fromUtf8(p.readAllStandardError());
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return QString();
    return program + QStringLiteral(": ") + (err.isEmpty() ? QStringLiteral("refused") : err);
}

} // namespace

QString XmllintProblems(const QByteArray& xml)
{
    return RunProgram(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("-")}, xml);
}

QString Cp1252Problems(const QByteArray& bytes)
{
    // Both decoders are asked and their complaints joined, so the answer is empty only when both
    // accept the bytes; 0x81, for one, has no character in this code page.
    QString problems = RunProgram(QStringLiteral("iconv"),
                                  {QStringLiteral("-f"), QStringLiteral("WINDOWS-1252"), QStringLiteral("-t"), QStringLiteral("UTF-8")},
                                  bytes);
    bool ok = false;
    const QString python = RunPython({QStringLiteral("-c"), QStringLiteral("import sys; sys.stdin.buffer.read().decode('cp1252')")},
                                     bytes, &ok);
    if (!ok)
        problems += QStringLiteral("python cp1252: ") + python;
    return problems;
}

} // namespace readers
