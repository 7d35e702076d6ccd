#include "uMarvexQueryInternal.h"

#include "Errors.h"
#include "Format.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace query {

QString ChildText(const TXMLNode& node, const QString& code)
{
    if (!node)
        return QString();
    const TXMLNode c = node.ChildNodes().FindNode(code);
    if (!c)
        return QString();
    try {
        return c.Text();
    } catch (const EQvError&) {
        return QString();
    }
}

bool HasChild(const TXMLNode& node, const QString& code)
{
    return node && !node.ChildNodes().FindNode(code).IsNull();
}

int WholeNumber(const QString& s)
{
    return StrToInt(s);
}

bool IsSafePathPart(const QString& s)
{
    return !s.isEmpty() && !s.contains(u'/') && !s.contains(u'\\') && !s.contains(QLatin1String(".."));
}

namespace {

// Digits with decimals cut or padded to decimals, joined by the decimal separator.
QString JoinFixed(const QString& sign, QStringView whole, QStringView fraction, int decimals)
{
    QString out = sign;
    out += whole;
    if (decimals > 0) {
        out += FormatSettings().DecimalSeparator;
        out += fraction.left(decimals);
        if (fraction.size() < decimals)
            out += QString(decimals - fraction.size(), u'0');
    }
    return out;
}

// A sign, more than 15 integer digits and optionally the decimal separator and digits: a number
// too long for a double's fixed form, whose own digits are its fixed text.
bool LongDecimalText(const QString& v, int decimals, QString& out)
{
    const QString t = v.trimmed();
    const QString dec = FormatSettings().DecimalSeparator;
    qsizetype i = t.startsWith(u'-') ? 1 : 0;
    const qsizetype start = i;
    while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128)
        ++i;
    const qsizetype end = i;
    QStringView fraction;
    if (i < t.size()) {
        if (!QStringView(t).mid(i).startsWith(dec))
            return false;
        i += dec.size();
        const qsizetype f = i;
        while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128)
            ++i;
        if (i != t.size() || i == f)
            return false;
        fraction = QStringView(t).mid(f);
    }
    qsizetype lead = start;
    while (lead < end - 1 && t[lead] == u'0')
        ++lead;
    if (end - lead <= 15)
        return false;
    out = JoinFixed(start ? QStringLiteral("-") : QString(), QStringView(t).mid(lead, end - lead), fraction, decimals);
    return true;
}

} // namespace

QString NumberFixed(double x, int decimals)
{
    if (!std::isfinite(x) || std::fabs(x) < 1e15)
        return FloatToStrF(x, ffFixed, 15, decimals);
    // Qt writes the shortest digits that read back as x in full, with a point
    const QString s = QString::number(std::fabs(x), 'f', QLocale::FloatingPointShortest);
    const qsizetype point = s.indexOf(u'.');
    const QStringView whole = point < 0 ? QStringView(s) : QStringView(s).left(point);
    const QStringView fraction = point < 0 ? QStringView() : QStringView(s).mid(point + 1);
    return JoinFixed(x < 0 ? QStringLiteral("-") : QString(), whole, fraction, std::clamp(decimals, 0, 18));
}

QString RowFixed(const QString& value, double x, int decimals, bool factored)
{
    QString out;
    if (!factored && LongDecimalText(value, std::clamp(decimals, 0, 18), out))
        return out;
    return NumberFixed(x, decimals);
}

QString TotalText(double x)
{
    if (!std::isfinite(x) || std::fabs(x) < 1e15)
        return FloatToStr(x);
    QString s = QString::number(x, 'f', QLocale::FloatingPointShortest);
    const qsizetype point = s.indexOf(u'.');
    if (point >= 0)
        s.replace(point, 1, FormatSettings().DecimalSeparator);
    return s;
}

double TotalTextValue(double x)
{
    return std::isfinite(x) && std::fabs(x) >= 1e15 ? x : FloatTextValue(x);
}

bool FixedText(const QString& v, int decimals, QString& out)
{
    if (LongDecimalText(v, std::clamp(decimals, 0, 18), out))
        return true;
    double d = 0;
    if (!v.trimmed().isEmpty() && !TryStrToFloat(v, d))
        return false;
    out = NumberFixed(d, decimals);
    return true;
}

double LeadingNumber(const QString& v)
{
    // a number written out in full (more than 15 integer digits, a sign and decimals) is read
    // whole: its first 20 characters would be another number
    double whole = 0;
    if (v.size() > 20 && TryStrToFloat(v.trimmed(), whole))
        return whole;
    const QString s = v.left(20).trimmed();
    return s.isEmpty() ? 0 : StrToFloat(s);
}

QString HtmlEscape(const QString& s)
{
    // most cells hold nothing to escape: they are given back as they are, without a copy
    const char16_t* u = reinterpret_cast<const char16_t*>(s.constData());
    qsizetype k = 0;
    while (k < s.size() && u[k] != u'&' && u[k] != u'<' && u[k] != u'>')
        ++k;
    if (k == s.size())
        return s;
    QString out;
    out.reserve(s.size());
    for (const QChar ch : s) {
        if (ch == u'&')
            out += QLatin1String("&amp;");
        else if (ch == u'<')
            out += QLatin1String("&lt;");
        else if (ch == u'>')
            out += QLatin1String("&gt;");
        else
            out += ch;
    }
    return out;
}

} // namespace query
