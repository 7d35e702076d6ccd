#include "URichText.h"

#include "Cp1252.h"

#include <QFile>

TCharFormat TRichLine::FormatAt(qsizetype i, const TCharFormat& fallback) const
{
    if (Formats.isEmpty())
        return fallback;
    if (i < 0)
        i = 0;
    if (i >= Formats.size())
        i = Formats.size() - 1;
    return Formats.at(i);
}

void TRichLine::Insert(qsizetype at, const QString& s, const TCharFormat& fmt)
{
    at = std::clamp<qsizetype>(at, 0, Text.size());
    Text.insert(at, s);
    for (qsizetype k = 0; k < s.size(); ++k)
        Formats.insert(at, fmt);
}

void TRichLine::Remove(qsizetype at, qsizetype n)
{
    if (at < 0 || at >= Text.size() || n <= 0)
        return;
    n = std::min(n, Text.size() - at);
    Text.remove(at, n);
    Formats.remove(at, n);
}

void TRichLine::Replace(qsizetype at, qsizetype n, const QString& s, const TCharFormat& fmt)
{
    Remove(at, n);
    Insert(at, s, fmt);
}

void TRichLine::Append(const TRichLine& other)
{
    Text += other.Text;
    Formats += other.Formats;
}

void TRichText::SetPlainText(const QString& text)
{
    Lines.clear();
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    const QStringList parts = t.split(u'\n');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i == parts.size() - 1 && parts[i].isEmpty() && i > 0)
            break;
        AddPlainLine(parts[i]);
    }
}

QString TRichText::PlainText() const
{
    return PlainLines().join(u'\n');
}

QStringList TRichText::PlainLines() const
{
    QStringList out;
    out.reserve(Lines.size());
    for (const TRichLine& l : Lines)
        out.append(l.Text);
    return out;
}

bool TRichText::IsBlank() const
{
    for (const TRichLine& l : Lines)
        if (!l.Text.trimmed().isEmpty())
            return false;
    return true;
}

bool TRichText::LoadFromFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = f.readAll();
    if (data.startsWith("{\\rtf")) {
        LoadRtf(data);
    } else if (data.startsWith("\xEF\xBB\xBF")) {
        SetPlainText(QString::fromUtf8(data.mid(3)));
    } else {
        SetPlainText(FromCp1252(data));
    }
    return true;
}

namespace {

struct TRtfState {
    TCharFormat Fmt;
    int Skip = 0;  // a destination that prints nothing
    int UcSkip = 1;
    bool FontTable = false;
    bool ColourTable = false;
};

}  // namespace

void TRichText::LoadRtf(const QByteArray& rtf)
{
    Lines.clear();
    QList<TRtfState> stack;
    TRtfState st;
    st.Fmt = DefaultFormat;
    QMap<int, QString> fonts;
    QList<TGeneralFunctions::TColor> colours;
    int curFont = -1;
    QString fontName;
    int red = 0, green = 0, blue = 0;
    bool colourSeen = false;
    TRichLine line;
    int pendingSkip = 0;

    auto put = [&](QChar c) {
        if (pendingSkip > 0) {
            --pendingSkip;
            return;
        }
        if (st.Skip)
            return;
        if (st.FontTable) {
            if (c == u';') {
                fonts.insert(curFont, fontName.trimmed());
                fontName.clear();
            } else {
                fontName += c;
            }
            return;
        }
        if (st.ColourTable) {
            if (c == u';') {
                colours.append(colourSeen ? TGeneralFunctions::TColor(red | (green << 8) | (blue << 16)) : 0);
                red = green = blue = 0;
                colourSeen = false;
            }
            return;
        }
        line.Text += c;
        line.Formats.append(st.Fmt);
    };
    auto endLine = [&]() {
        Lines.append(line);
        line = TRichLine();
    };

    const qsizetype n = rtf.size();
    qsizetype i = 0;
    bool newGroup = false;
    while (i < n) {
        const char c = rtf[i];
        if (c == '{') {
            stack.append(st);
            newGroup = true;
            ++i;
            continue;
        }
        if (c == '}') {
            if (st.FontTable && !fontName.trimmed().isEmpty()) {
                fonts.insert(curFont, fontName.trimmed());
                fontName.clear();
            }
            if (!stack.isEmpty())
                st = stack.takeLast();
            newGroup = false;
            ++i;
            continue;
        }
        if (c == '\\') {
            ++i;
            if (i >= n)
                break;
            const char d = rtf[i];
            if (d == '\\' || d == '{' || d == '}') {
                put(QChar(QLatin1Char(d)));
                ++i;
                newGroup = false;
                continue;
            }
            if (d == '\'') {
                const int v = rtf.mid(i + 1, 2).toInt(nullptr, 16);
                i += 3;
                put(QChar(Cp1252ToUnicode(static_cast<unsigned char>(v))));
                newGroup = false;
                continue;
            }
            if (d == '*') {
                st.Skip = 1;
                ++i;
                continue;
            }
            if (d == '~') {
                put(QChar(0xA0));
                ++i;
                continue;
            }
            if (d == '\r' || d == '\n') {
                if (!st.Skip && !st.FontTable && !st.ColourTable)
                    endLine();
                ++i;
                continue;
            }
            if (!std::isalpha(static_cast<unsigned char>(d))) {
                ++i;  // \- \_ and the like
                continue;
            }
            qsizetype s = i;
            while (i < n && std::isalpha(static_cast<unsigned char>(rtf[i])))
                ++i;
            const QByteArray word = rtf.mid(s, i - s);
            bool hasNum = false;
            int num = 0;
            qsizetype ns = i;
            if (i < n && (rtf[i] == '-' || std::isdigit(static_cast<unsigned char>(rtf[i])))) {
                ++i;
                while (i < n && std::isdigit(static_cast<unsigned char>(rtf[i])))
                    ++i;
                num = rtf.mid(ns, i - ns).toInt();
                hasNum = true;
            }
            if (i < n && rtf[i] == ' ')
                ++i;
            const bool first = newGroup;
            newGroup = false;
            if (word == "fonttbl") {
                st.FontTable = true;
            } else if (word == "colortbl") {
                st.ColourTable = true;
            } else if (first && (word == "stylesheet" || word == "info" || word == "pict" || word == "object"
                                 || word == "header" || word == "footer" || word == "listtable"
                                 || word == "listoverridetable" || word == "generator" || word == "themedata"
                                 || word == "latentstyles" || word == "rsidtbl" || word == "xmlnstbl")) {
                st.Skip = 1;
            } else if (word == "f") {
                if (st.FontTable)
                    curFont = num;
                else
                    st.Fmt.Name = fonts.value(num, st.Fmt.Name);
            } else if (word == "red" && st.ColourTable) {
                red = num, colourSeen = true;
            } else if (word == "green" && st.ColourTable) {
                green = num, colourSeen = true;
            } else if (word == "blue" && st.ColourTable) {
                blue = num, colourSeen = true;
            } else if (word == "cf") {
                st.Fmt.Color = (num >= 0 && num < colours.size()) ? colours[num] : 0;
            } else if (word == "fs") {
                if (hasNum && num > 0)
                    st.Fmt.Size = num / 2;
            } else if (word == "b") {
                st.Fmt.Style = (hasNum && num == 0) ? quint8(st.Fmt.Style & ~1) : quint8(st.Fmt.Style | 1);
            } else if (word == "i") {
                st.Fmt.Style = (hasNum && num == 0) ? quint8(st.Fmt.Style & ~2) : quint8(st.Fmt.Style | 2);
            } else if (word == "ul") {
                st.Fmt.Style = (hasNum && num == 0) ? quint8(st.Fmt.Style & ~4) : quint8(st.Fmt.Style | 4);
            } else if (word == "ulnone") {
                st.Fmt.Style = quint8(st.Fmt.Style & ~4);
            } else if (word == "strike") {
                st.Fmt.Style = (hasNum && num == 0) ? quint8(st.Fmt.Style & ~8) : quint8(st.Fmt.Style | 8);
            } else if (word == "plain") {
                st.Fmt = DefaultFormat;
                if (fonts.contains(0))
                    st.Fmt.Name = fonts.value(0);
            } else if (word == "par" || word == "line") {
                if (!st.Skip && !st.FontTable && !st.ColourTable)
                    endLine();
            } else if (word == "tab") {
                put(u'\t');
            } else if (word == "uc") {
                st.UcSkip = num;
            } else if (word == "u") {
                put(QChar(char16_t(num < 0 ? num + 65536 : num)));
                pendingSkip = st.UcSkip;
                continue;
            } else if (word == "lquote") {
                put(QChar(0x2018));
            } else if (word == "rquote") {
                put(QChar(0x2019));
            } else if (word == "ldblquote") {
                put(QChar(0x201C));
            } else if (word == "rdblquote") {
                put(QChar(0x201D));
            } else if (word == "emdash") {
                put(QChar(0x2014));
            } else if (word == "endash") {
                put(QChar(0x2013));
            } else if (word == "bullet") {
                put(QChar(0x2022));
            }
            pendingSkip = 0;
            continue;
        }
        newGroup = false;
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (pendingSkip > 0) {
            --pendingSkip;
            ++i;
            continue;
        }
        put(QChar(Cp1252ToUnicode(static_cast<unsigned char>(c))));
        ++i;
    }
    if (!line.Text.isEmpty())
        endLine();
}
