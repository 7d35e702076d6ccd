#include "uMarvexQueryInternal.h"

#include "Errors.h"
#include "Format.h"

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

bool FixedText(const QString& v, int decimals, QString& out)
{
    double d = 0;
    if (!v.trimmed().isEmpty() && !TryStrToFloat(v, d))
        return false;
    out = FloatToStrF(d, ffFixed, 15, decimals);
    return true;
}

double LeadingNumber(const QString& v)
{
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
