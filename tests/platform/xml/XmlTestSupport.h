#pragma once
// Small helpers of the XML tests: readable failure output for Qt strings and a way to catch the
// message of an expected EQvError.

#include "QStringPrint.h"
#include "Errors.h"
#include "XmlDoc.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <functional>
#include <ostream>


inline void PrintTo(const QByteArray& b, std::ostream* os)
{
    *os << '"';
    for (char c : b) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F && u != '\\') {
            *os << c;
        } else {
            static const char* hex = "0123456789ABCDEF";
            *os << "\\x" << hex[u >> 4] << hex[u & 15];
        }
    }
    *os << '"';
}

// The message of the EQvError the action raises, or "<no error>".
inline QString ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EQvError& e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

inline IXMLDocument Parse(const QString& text)
{
    return LoadXMLData(text);
}
