#pragma once
// Small readers shared by the units of the query engine.

#include "XmlDoc.h"

#include <QString>

namespace query {

// The text of the child element named code ("" when absent or when it holds more than text).
QString ChildText(const TXMLNode& node, const QString& code);
bool HasChild(const TXMLNode& node, const QString& code);
// "&", "<" and ">" as character references; nothing else changes.
QString HtmlEscape(const QString& s);
// "true" after lower-casing.
inline bool IsTrueText(const QString& s)
{
    return s.toLower() == QLatin1String("true");
}
// A strict whole number; raises the conversion failure for anything else (an empty text too).
int WholeNumber(const QString& s);
// A name that may be part of a local file path: not empty, and no "/", "\" or "..".
bool IsSafePathPart(const QString& s);
// Fixed-point text of a number text with the given decimals (15 digits); empty counts as 0.
// False (text untouched) when it is not a number. A plain decimal text of more than 15 integer
// digits keeps its own digits (its decimals cut or padded), as NumberFixed writes such a number.
bool FixedText(const QString& v, int decimals, QString& out);
// FloatToStrF(x, ffFixed, 15, decimals), except that a number of 16 or more integer digits is
// written out in full rather than in the exponent form: its shortest digits (those that read back
// as x, at most 17), then zeros up to the point, its decimals cut or padded to decimals.
QString NumberFixed(double x, int decimals);
// The fixed text a writer shows of a row's number value: the value text's own digits when it is a
// plain decimal of more than 15 integer digits (a double would change them) and no factor divides
// it, else NumberFixed of the number x read from it.
QString RowFixed(const QString& value, double x, int decimals, bool factored);
// The text a running total is kept in: FloatToStr's, except that a total of 16 or more integer
// digits keeps its shortest digits in full (15 would lose the ones its long values differ in).
QString TotalText(double x);
// The number TotalText(x) reads back as.
double TotalTextValue(double x);
// The number a value text starts with: its first 20 characters, trimmed; blank is 0.
double LeadingNumber(const QString& v);
// The first letter of a column's data type; "c" for none.
inline QChar TypeLetter(const QString& datatype)
{
    return datatype.isEmpty() ? QChar(u'c') : datatype.at(0);
}
// A column, total or group node is active unless its "active" attribute is "F".
inline bool IsActive(const TXMLNode& t)
{
    return !(t.HasAttribute(QStringLiteral("active")) && t.Attributes(QStringLiteral("active")) == QLatin1String("F"));
}
inline bool TotalOnTop(const TXMLNode& t)
{
    return t.HasAttribute(QStringLiteral("totalontop")) && t.Attributes(QStringLiteral("totalontop")) == QLatin1String("True");
}
inline QString TF(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace query

#include <memory>
#include <vector>

namespace query {

struct TColData;

// One column group of a head row: first column and the column after the span (over all
// columns), first and last running number of the cells it spans, its heading.
struct THeadSpan {
    int sn = 0, snno = 0, en = 0, enno = 0;
    QString ghead;
    bool blank = true;
    bool hidden = false; // of the column it starts at
};
enum class THeadWalk {
    SkipHidden,    // hidden columns get no head and take no number
    VisitHidden,   // hidden columns are walked like the others
    HiddenAsBlank, // hidden columns get a one-column head without heading
};
std::vector<THeadSpan> BuildHeadSpans(const std::vector<std::unique_ptr<TColData>>& Cols, THeadWalk walk,
                                      bool& anyHeading);

} // namespace query
