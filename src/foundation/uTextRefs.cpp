#include "uTextRefs.h"

#include <QStringView>

std::vector<TRefPiece> RefPieces(const QString& text, const TRefLookup& lookup, bool fileNames)
{
    static const auto nameChar = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
    };
    std::vector<TRefPiece> out;
    qsizetype from = 0, at = 0;
    for (;;) {
        const qsizetype p = text.indexOf(u':', at);
        if (p < 0)
            break;
        qsizetype e = p + 1;
        const bool file =
            fileNames && QStringView(text).mid(p + 1, 8).compare(QLatin1String("qvpfile_"), Qt::CaseInsensitive) == 0;
        if (file)
            while (e < text.size() && text[e] != u' ' && text[e] != u'\n' && text[e] != u'\r')
                ++e;
        else
            while (e < text.size() && nameChar(text[e]))
                ++e;
        at = e;
        if (e == p + 1)
            continue; // a colon with no name after it is written text
        const QString name = text.mid(p + 1, e - p - 1);
        QString value;
        if (file)
            value = name;
        else if (!lookup(name, value))
            continue; // no such variable: the colon and the name stay as written
        out.push_back({text.mid(from, p - from), false});
        out.push_back({value, true});
        from = e;
    }
    out.push_back({text.mid(from), false});
    return out;
}

QString JoinRefPieces(const std::vector<TRefPiece>& pieces)
{
    QString s;
    for (const TRefPiece& p : pieces)
        s += p.Text;
    return s;
}
