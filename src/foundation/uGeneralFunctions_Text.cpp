// Text helpers of the settings object: items of separated lists, replacing and removing,
// padding and masks, quoting, and lookups among the children of an XML node.
//
// Comma-separated lists are how the whole system passes several values in one text, so these
// helpers are called at hundreds of places and must keep their exact, sometimes quirky, rules
// (items untrimmed, quotes without meaning, no rescanning in FindAndReplace, rescanning in
// ReplaceStr).

#include "uGeneralFunctions.h"

#include "TextUtils.h"

#include <QRegularExpression>
#include <QtGlobal>

#include <algorithm>
#include <climits>

namespace {

QString RemoveAll(const QString& s, QChar ch)
{
    QString out = s;
    out.remove(ch);
    return out;
}

// Trims, then turns every run of blanks (U+0020 only) into one.
QString CollapseBlanks(const QString& s)
{
    const QString t = Trim(s);
    QString out;
    out.reserve(t.size());
    for (const QChar c : t) {
        if (c == u' ' && out.endsWith(u' '))
            continue;
        out += c;
    }
    return out;
}

// Removes every character at the first occurrence of sep, one at a time, while sep occurs.
QString DeleteWhileFound(const QString& s, const QString& sep)
{
    if (sep.isEmpty())
        return s;
    QString out = s;
    for (int p = Pos(sep, out); p > 0; p = Pos(sep, out))
        Delete(out, p, 1);
    return out;
}

} // namespace

// ---- Items of separated lists --------------------------------------------------------------

QString TGeneralFunctions::GetNthString(const QString& SrcString, int StrPos) const
{
    return GetNthString(SrcString, StrPos, QChar(u','));
}

QString TGeneralFunctions::GetNthString(const QString& SrcString, int StrPos, QChar Separator) const
{
    QString result;
    int item = 1;
    for (const QChar c : SrcString) {
        if (c == Separator) {
            if (++item > StrPos)
                break;
        } else if (item == StrPos) {
            result += c;
        }
    }
    return result;
}

QString TGeneralFunctions::GetNthString(const QString& SrcString, int StrPos, const QString& Separator) const
{
    if (Separator.size() == 1)
        return GetNthString(SrcString, StrPos, Separator.at(0));
    if (Separator.isEmpty())
        return QString();
    QString result;
    int item = 1;
    qsizetype i = 0;
    while (i < SrcString.size()) {
        if (QStringView(SrcString).mid(i).startsWith(Separator)) {
            if (++item > StrPos)
                break;
            i += Separator.size();
        } else {
            if (item == StrPos)
                result += SrcString.at(i);
            ++i;
        }
    }
    return result;
}

int TGeneralFunctions::GetSeperatorCount(const QString& SrcStr, QChar Seperator) const
{
    return int(SrcStr.count(Seperator));
}

int TGeneralFunctions::CountNumberOfComma(const QString& FieldValue) const
{
    return int(FieldValue.count(u','));
}

int TGeneralFunctions::PosOfLastSeperator(const QString& Str, const QString& Seperator) const
{
    // Compared with single characters, so only a one-character separator can ever match.
    if (Seperator.size() != 1)
        return 0;
    return int(Str.lastIndexOf(Seperator.at(0))) + 1;
}

int TGeneralFunctions::SubStringOccurences(const QString& subString, const QString& sourceString,
                                           bool caseSensitive) const
{
    if (subString.isEmpty())
        return 0;
    const QString sub = caseSensitive ? subString : LowerCase(subString);
    const QString src = caseSensitive ? sourceString : LowerCase(sourceString);
    int count = 0;
    for (qsizetype p = src.indexOf(sub); p >= 0; p = src.indexOf(sub, p + sub.size()))
        ++count;
    return count;
}

std::unique_ptr<TStringList> TGeneralFunctions::SplitString(const QString& S, const QString& Delimiter) const
{
    auto list = std::make_unique<TStringList>();
    if (S.isEmpty())
        return list;
    if (Delimiter.size() != 1) {
        list->Add(S);
        return list;
    }
    const QChar d = Delimiter.at(0);
    QString piece;
    for (const QChar c : S) {
        if (c == d) {
            list->Add(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    // A trailing delimiter adds no empty last item.
    if (!piece.isEmpty())
        list->Add(piece);
    return list;
}

QString TGeneralFunctions::GetQuotedStr(const QString& DelimitedStr, const QString& Delimiter) const
{
    const QString delim = Delimiter.isEmpty() ? QStringLiteral(",") : Delimiter;
    QString result;
    for (int i = 1;; ++i) {
        const QString item = GetNthString(DelimitedStr, i, delim);
        if (item.isEmpty())
            break;
        if (i > 1)
            result += u',';
        result += QuotedStr(item);
    }
    return result;
}

QString TGeneralFunctions::getValueBetweenCurlyBraces(const QString& dccaptionStr) const
{
    QString rest = dccaptionStr;
    QString result;
    for (;;) {
        const qsizetype open = rest.indexOf(u'{');
        const qsizetype close = rest.indexOf(u'}');
        if (open < 0 || close < 0)
            break;
        const QString piece = close > open ? rest.mid(open + 1, close - open - 1) : QString();
        // An empty result takes the piece without a comma, so an empty first pair leaves no
        // leading comma.
        if (result.isEmpty())
            result = piece;
        else
            result += QLatin1Char(',') + piece;
        rest = rest.mid(close + 1);
    }
    return result;
}

QString TGeneralFunctions::GetValueFromStringList(const QString& InputStr, const QString& ValSide) const
{
    const qsizetype eq = InputStr.indexOf(u'=');
    if (ValSide == QLatin1StringView("r"))
        return eq < 0 ? Trim(InputStr) : Trim(InputStr.mid(eq + 1));
    if (ValSide == QLatin1StringView("l"))
        return eq < 0 ? QString() : Trim(InputStr.left(eq));
    return QString();
}

// ---- Replacing and removing ------------------------------------------------------------------

QString TGeneralFunctions::FindAndReplace(const QString& S, const QString& FindWhat, const QString& ReplaceWith) const
{
    if (FindWhat.isEmpty())
        return S;
    return StringReplace(S, FindWhat, ReplaceWith, rfReplaceAll);
}

QString TGeneralFunctions::ReplaceStr(const QString& s, const QString& findstr, const QString& replstr) const
{
    if (findstr.isEmpty())
        return s;
    // Rescanning a replacement that holds the searched text would never end; such a call gets
    // one left-to-right pass instead.
    if (replstr.contains(findstr))
        return FindAndReplace(s, findstr, replstr);
    QString out = s;
    qsizetype p = out.indexOf(findstr);
    while (p >= 0) {
        out.replace(p, findstr.size(), replstr);
        // The text before p held no occurrence, so a new one can start no earlier than where
        // it would overlap the replacement: searching from there finds the same first
        // occurrence as searching from the start, without going over the text again.
        p = out.indexOf(findstr, qMax<qsizetype>(0, p - findstr.size() + 1));
    }
    return out;
}

QString TGeneralFunctions::RemoveCommas(const QString& S) const
{
    return DeleteWhileFound(S, LocThousandSeparator);
}

QString TGeneralFunctions::ServerNumberText(const QString& Shown) const
{
    QString s = RemoveCommas(Shown);
    if (!LocDecimalSeparator.isEmpty() && LocDecimalSeparator != QLatin1String("."))
        s.replace(LocDecimalSeparator, QStringLiteral("."));
    return s;
}

QString TGeneralFunctions::ShownNumberText(const QString& Server) const
{
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(QStringLiteral("\\s*[-+]?[0-9]*\\.?[0-9]+(?:[eE][-+]?[0-9]+)?\\s*")));
    if (LocDecimalSeparator.isEmpty() || LocDecimalSeparator == QLatin1String(".") || !Server.contains(u'.')
        || !form.match(Server).hasMatch())
        return Server;
    QString s = Server;
    s.replace(u'.', LocDecimalSeparator);
    return s;
}

QString TGeneralFunctions::RemoveSeparator(const QString& S) const
{
    return DeleteWhileFound(S, LocThousandSeparator);
}

QString TGeneralFunctions::RemoveSpecificChar(QChar ch, const QString& S) const
{
    return RemoveAll(S, ch);
}

QString TGeneralFunctions::RemoveAmpherSand(const QString& PString) const
{
    return RemoveAll(PString, u'&');
}

QString TGeneralFunctions::RemoveSlash(const QString& PString) const
{
    return RemoveAll(PString, u'/');
}

QString TGeneralFunctions::RemoveSpace(const QString& PString) const
{
    return RemoveAll(PString, u' ');
}

QString TGeneralFunctions::RemoveExtraSpaces(const QString& PString) const
{
    return CollapseBlanks(PString);
}

QString TGeneralFunctions::TrimToSingleSpace(const QString& s) const
{
    return CollapseBlanks(s);
}

QString TGeneralFunctions::RemoveDynamicFilterCBraces(const QString& Input) const
{
    static const QString kOpen = QStringLiteral("{dynamicfilter");
    QString out = Input;
    // Lower-casing touches only A..Z, so positions in lower agree with those in out.
    QString lower = LowerCase(out);
    qsizetype from = 0;
    for (;;) {
        const qsizetype start = lower.indexOf(kOpen, from);
        if (start < 0)
            break;
        const qsizetype close = lower.indexOf(u'}', start + kOpen.size());
        // An unclosed section has no end to cut at: it is kept as written rather than guessed
        // at, and no later one can be closed either.
        if (close < 0)
            break;
        out.remove(start, close - start + 1);
        lower.remove(start, close - start + 1);
        // Go on behind the cut, so that the two sides of a removed section never join into a
        // new one.
        from = start;
    }
    return out;
}

QString TGeneralFunctions::ReplaceSpecialChars(const QString& sVal) const
{
    QString out;
    out.reserve(sVal.size());
    for (const QChar c : sVal) {
        // The identifier test trims first, so a lone control character trims to nothing and
        // is kept.
        if (c != u' ' && IsAlphaNumeric(QString(c)))
            out += c;
    }
    return out;
}

QString TGeneralFunctions::ReplaceInvalidFileNameChars(const QString& FileName) const
{
    // The tokens hold none of the nine characters, so no replacement can form a new one.
    static const struct {
        const char16_t* Find;
        const char16_t* Token;
    } kTokens[] = {{u"/", u"~fsl~"}, {u"\\", u"~bsl~"}, {u":", u"~cln~"}, {u"*", u"~ast~"},  {u"?", u"~que~"},
                   {u"\"", u"~dq~"}, {u"<", u"~lt~"},   {u">", u"~gt~"},  {u"|", u"~pipe~"}};
    QString out = FileName;
    for (const auto& t : kTokens)
        out = ReplaceStr(out, QString::fromUtf16(t.Find), QString::fromUtf16(t.Token));
    return out;
}

QString TGeneralFunctions::FormatXmlString(const QString& str) const
{
    // "&" first, so the ampersands of the entities added next are not escaped again.
    QString out = FindAndReplace(str, QStringLiteral("&"), QStringLiteral("&amp;"));
    out = FindAndReplace(out, QStringLiteral("'"), QStringLiteral("&apos;"));
    return FindAndReplace(out, QStringLiteral("\""), QStringLiteral("&quot;"));
}

QString TGeneralFunctions::DoubleQuotedStr(const QString& S) const
{
    return AnsiQuotedStr(S, u'"');
}

// ---- Padding, repeating and masks ----------------------------------------------------------

QString TGeneralFunctions::Pad(const QString& S, int MaxLength, QChar c) const
{
    if (S.size() >= MaxLength)
        return S;
    return S + StringOfChar(c, MaxLength - int(S.size()));
}

QString TGeneralFunctions::RightPad(const QString& S, int MaxLength, QChar c) const
{
    return Pad(S, MaxLength, c);
}

QString TGeneralFunctions::LeftPad(const QString& S, int MaxLength, QChar c) const
{
    if (S.size() >= MaxLength)
        return S;
    return StringOfChar(c, MaxLength - int(S.size())) + S;
}

QString TGeneralFunctions::RepeatString(const QString& s, int n) const
{
    if (n <= 0)
        return QString();
    return s.repeated(n);
}

QString TGeneralFunctions::AddString(const QString& str, int RepeatTime) const
{
    return RepeatString(str, RepeatTime);
}

QString TGeneralFunctions::MakeFormatString(int Width, int Decimals) const
{
    // Widened, so that extreme arguments cannot overflow the count.
    const qint64 hashes = Decimals > 0 ? qint64(Width) - Decimals - 2 : qint64(Width) - Decimals;
    QString mask = StringOfChar(u'#', hashes <= 0 ? 0 : int(std::min<qint64>(hashes, INT_MAX)));
    if (Decimals > 0)
        mask += QLatin1Char('0') + LocDecimalSeparator;
    mask += StringOfChar(u'0', Decimals);
    return mask;
}

int TGeneralFunctions::ConvertCRCNo(int Total) const
{
    // The check number's fixed table: the divisors are tried in this order and the first that
    // divides the total selects the amount subtracted; a total that none divides loses
    // kOtherAmount. Whatever makes a check number and whatever compares one both come here, so
    // this table is the only place it is defined.
    static constexpr struct {
        int Divisor;
        int Amount;
    } kCheck[] = {{13, 6}, {11, 5}, {7, 4}, {5, 3}, {3, 2}};
    static constexpr int kOtherAmount = 1;

    int amount = kOtherAmount;
    for (const auto& k : kCheck) {
        if (Total % k.Divisor == 0) {
            amount = k.Amount;
            break;
        }
    }
    // In 64 bits, so the smallest totals cannot overflow before they are clamped to 0.
    const qint64 result = qint64(Total) - amount;
    return result < 0 ? 0 : int(result);
}

// ---- XML node lookups -------------------------------------------------------------------

TXMLNode TGeneralFunctions::SeekNode(const TXMLNode& N, const QString& Name, const QString& Attr,
                                     const QString& Value) const
{
    if (N.IsNull())
        return TXMLNode();
    for (const TXMLNode& child : N.ChildNodes()) {
        if (!child.HasAttribute(Attr))
            continue;
        if (child.NodeName() == Name && child.Attributes(Attr) == Value)
            return child;
    }
    return TXMLNode();
}

TXMLNode TGeneralFunctions::SeekNode(const TXMLNode& N, const QString& Name, const QString& Value) const
{
    if (N.IsNull())
        return TXMLNode();
    for (const TXMLNode& child : N.ChildNodes()) {
        // NodeValue raises when a child of that name holds elements: the caller hears of it.
        if (child.NodeName() == Name && child.NodeValue() == Value)
            return child;
    }
    return TXMLNode();
}

TXMLNode TGeneralFunctions::FindNode(const TXMLNode& n, const QString& name) const
{
    if (n.IsNull())
        return TXMLNode();
    const QString wanted = LowerCase(name);
    for (const TXMLNode& child : n.ChildNodes()) {
        if (LowerCase(child.NodeName()) == wanted)
            return child;
    }
    return TXMLNode();
}

TXMLNode TGeneralFunctions::writenode(const TXMLNode& pnode, const QString& name, const QString& value) const
{
    // There is nowhere to write into a missing node.
    if (pnode.IsNull())
        return TXMLNode();
    TXMLNode child = pnode.ChildNodes().FindNode(name);
    if (child.IsNull())
        child = pnode.AddChild(name);
    child.SetNodeValue(value);
    return child;
}
