#pragma once
// Readable QString values in test failures: GoogleTest finds this printer for QString arguments.
// One definition for every test file, so test files can also be compiled together.

#include <QString>

#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE
