#pragma once
// Documents written by the program read back by programs that share no code with it: a test
// asserts that the reader found nothing wrong. Each answers "" when the document is well,
// otherwise the reader's messages.

#include <QByteArray>
#include <QString>

namespace readers {

// Python's json module (`python3 -m json.tool`), which takes RFC 8259 JSON only.
QString JsonProblems(const QByteArray& utf8);

// Python's email package parsing one message with the default policy: the defects of every
// part and of every header, one a line.
QString MailProblems(const QByteArray& message);
// The decoded value of a header ("" when absent), as Python's email package reads it.
QString MailHeader(const QByteArray& message, const QString& name);

} // namespace readers
