#pragma once
// Documents written by the program read back by programs that share no code with it: a test
// asserts that the reader found nothing wrong. Each answers "" when the document is well,
// otherwise the reader's messages. (Mails are read by tests/support/eml2json.py.)

#include <QByteArray>
#include <QString>

namespace readers {

// The Python 3 interpreter on the machine that imports the module ("python3" on the path first,
// then the system's own), or "" when none does: openpyxl and html5lib come as Debian packages
// (python3-openpyxl, python3-html5lib), which a Python of its own on the path does not see.
QString PythonWith(const QString& module);

// A test that needs a reader the machine lacks skips, unless QV_OFFICE_SMOKE is set, where it
// fails: the message to skip or fail with, "" when the reader is there.
QString MissingReader(const QString& module);

// openpyxl's reading of a workbook as JSON: {"sheets": [names], "active": [[cell values of the
// active sheet, null for an empty cell]]}. ok is false (and the answer the reader's messages) when
// openpyxl refused the file.
QString OpenpyxlRead(const QString& file, bool* ok);

// openpyxl's reading of the active sheet cell by cell, as JSON: one array per row of [data_type,
// value (a number as a number, a text as a text, a date cell's date and time in ISO form
// ("2026-12-29T00:00:00"), null for none), number_format] per cell.
QString OpenpyxlCells(const QString& file, bool* ok);

// LibreOffice's sum of a range of the workbook's active sheet: openpyxl puts the formula
// "=SUM(range)" into a cell right of the used range of a copy in workDir, LibreOffice headless
// opens the copy and writes it as CSV, and the answer is that cell as LibreOffice shows it. ok is
// false (and the answer the messages) when soffice or openpyxl is missing or fails.
QString LibreOfficeSum(const QString& file, const QString& range, const QString& workDir, bool* ok);

// html5lib's reading of an HTML page (bytes in the given charset unless a byte order mark says
// otherwise): the text of its body, its character data in document order, as a browser has it.
// ok is false (and the answer the reader's messages) when html5lib could not read the page.
QString Html5libBodyText(const QByteArray& page, const QString& encoding, bool* ok);

// Python's csv module's reading of a file (bytes in the given Python codec) with the delimiter,
// as JSON: one array of fields per record. ok is false (and the answer the reader's messages)
// when the codec or the reader refused it.
QString CsvRecords(const QString& file, const QString& delimiter, const QString& codec, bool* ok);

// Python's json module (`python3 -m json.tool`), which takes RFC 8259 JSON only.
QString JsonProblems(const QByteArray& utf8);

// xmllint's reading of an XML document (libxml2-utils).
QString XmllintProblems(const QByteArray& xml);

// Bytes as Windows-1252: what iconv (-f WINDOWS-1252) and Python's cp1252 codec, which refuse
// the five bytes the code page leaves undefined, say of them.
QString Cp1252Problems(const QByteArray& bytes);

} // namespace readers
