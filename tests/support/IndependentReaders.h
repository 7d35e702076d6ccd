#pragma once
// Documents written by the program read back by programs that share no code with it: a test
// asserts that the reader found nothing wrong. Each answers "" when the document is well,
// otherwise the reader's messages. (Mails are read by tests/support/eml2json.py.)

#include <QByteArray>
#include <QString>

namespace readers {

// Python's json module (`python3 -m json.tool`), which takes RFC 8259 JSON only.
QString JsonProblems(const QByteArray& utf8);

} // namespace readers
