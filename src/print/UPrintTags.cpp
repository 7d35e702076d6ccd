#include "UPrintTags.h"

#include "Cp1252.h"
#include "Errors.h"
#include "uDisplayTypes.h"

#include <QFile>
#include <QLocale>

namespace PrintTags {

QString TagName(const QString& tag)
{
    const qsizetype blank = tag.indexOf(u' ');
    if (blank >= 0)
        return tag.left(blank).trimmed().toUpper();
    const qsizetype close = tag.indexOf(u'}');
    if (close < 0)
        return QString();
    return tag.left(close).trimmed().toUpper();
}

QString TagParams(const QString& tag)
{
    const qsizetype blank = tag.indexOf(u' ');
    return blank < 0 ? QString() : tag.mid(blank + 1);
}

QString ParamValue(const QString& params, const QString& name)
{
    const qsizetype at = params.indexOf(name);
    if (at < 0)
        return QString();
    const qsizetype eq = params.indexOf(u'=', at + name.size());
    if (eq < 0)
        return QString();
    qsizetype end = params.indexOf(u';', eq + 1);
    if (end < 0)
        end = params.indexOf(u'}', eq + 1);
    if (end < 0)
        return QString();  // an unclosed tag has no value
    return params.mid(eq + 1, end - eq - 1);
}

quint8 ParamFontStyle(const QString& params)
{
    const qsizetype at = params.indexOf(QStringLiteral("FONTSTYLE"));
    if (at < 0)
        return 0;
    const QString rest = params.mid(at);
    quint8 style = 0;
    if (rest.contains(QStringLiteral("FSBOLD")))
        style |= TFont::fsBold;
    if (rest.contains(QStringLiteral("FSITALIC")))
        style |= TFont::fsItalic;
    if (rest.contains(QStringLiteral("FSUNDERLINE")))
        style |= TFont::fsUnderline;
    if (rest.contains(QStringLiteral("FSSTRIKOUT")))
        style |= TFont::fsStrikeOut;
    return style;
}

TColor ReadColour(const QString& text)
{
    return StringToColor(text.trimmed());
}

QString ColourStartValue(const QString& tag)
{
    QString rest = TagParams(tag);
    const qsizetype close = rest.indexOf(u'}');
    if (close >= 0)
        rest.truncate(close);
    return rest.left(7).toUpper().trimmed();
}

int ReadInt(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text.trimmed()));
    return v;
}

double ReadInches(const QString& text)
{
    const QString t = text.trimmed();
    bool ok = false;
    double v = QLocale().toDouble(t, &ok);
    if (!ok)
        v = QLocale::c().toDouble(t, &ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(t));
    return v;
}

QString InchesText(double inches)
{
    return QLocale().toString(inches, 'g', 7);
}

QString SpoolText(const QString& line)
{
    const qsizetype at = line.indexOf(QChar(0x00BF));
    return at < 0 ? line : line.mid(at + 1);
}

QByteArray EncodeLines(const QStringList& lines)
{
    QByteArray out;
    for (const QString& l : lines) {
        out += ToCp1252(l);
        out += "\r\n";
    }
    return out;
}

QStringList ReadLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray data = f.readAll();
    QString text;
    if (data.startsWith("\xEF\xBB\xBF"))
        text = QString::fromUtf8(data.mid(3));
    else
        text = FromCp1252(data);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool WriteLines(const QString& path, const QStringList& lines, bool append)
{
    QFile f(path);
    if (!f.open(append ? (QIODevice::WriteOnly | QIODevice::Append) : (QIODevice::WriteOnly | QIODevice::Truncate)))
        return false;
    return f.write(EncodeLines(lines)) >= 0;
}

QString CollectTag(const QString& s, qsizetype& i)
{
    qsizetype close = s.indexOf(u'}', i);
    if (close < 0)
        close = s.size() - 1;
    const QString tag = s.mid(i, close - i + 1);
    i = close;
    return tag;
}

}  // namespace PrintTags
