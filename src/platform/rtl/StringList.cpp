/*
 * Holds strings, each with an object pointer, and turns the list into and out of name=value pairs,
 * delimited text, lines and files. Add and the parsers go through AddObject, which finds the place
 * by binary search when the list is sorted and appends otherwise. Find depends on the order
 * CompareStrings gives, so the calls that put a string at a chosen index refuse to work on a
 * sorted list. Loading decodes the bytes, splits them into lines and keeps the encoding found,
 * which saving with Detect uses again.
 */
#include "StringList.h"

#include "Cp1252.h"
#include "Errors.h"
#include "TextUtils.h"

#include <QFile>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

constexpr bool IsBlank(QChar c) // #1..' '
{
    return c.unicode() >= 1 && c.unicode() <= 0x20;
}

// The marks have no terminating zero, so their size is passed in; checking it first keeps the
// comparison inside short or empty input.
bool StartsWith(const QByteArray& bytes, const char* bom, qsizetype size)
{
    return bytes.size() >= size && std::equal(bom, bom + size, bytes.constData());
}

// Pairs bytes into UTF-16 units, leaving a surrogate pair as its two units. An odd last byte is
// dropped: 5 bytes give 2 units.
QString FromUtf16Bytes(const char* data, qsizetype byteCount, bool bigEndian)
{
    const qsizetype n = byteCount / 2;
    QString r(n, Qt::Uninitialized);
    QChar* out = r.data();
    // Read as unsigned, because a plain char may be signed: 0xE9 would then widen to a negative
    // number and spoil the upper bits of the unit.
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    for (qsizetype i = 0; i < n; ++i) {
        // Little-endian 41 00 gives lo 0x41 and hi 0, so U+0041; for big-endian 00 41 the offsets
        // swap and give the same.
        const unsigned lo = p[2 * i + (bigEndian ? 1 : 0)];
        const unsigned hi = p[2 * i + (bigEndian ? 0 : 1)];
        out[i] = QChar(char16_t(lo | (hi << 8)));
    }
    return r;
}

} // namespace

// -------------------------------------------------------------------------------------------
// Encodings

QString DecodeText(const QByteArray& bytes, TTextEncoding encoding, TTextEncoding* used)
{
    static const char kUtf8Bom[] = {'\xEF', '\xBB', '\xBF'};
    static const char kUtf16LeBom[] = {'\xFF', '\xFE'};
    static const char kUtf16BeBom[] = {'\xFE', '\xFF'};
    TTextEncoding found = encoding;
    QString text;
    switch (encoding) {
    case TTextEncoding::Detect:
        if (StartsWith(bytes, kUtf8Bom, 3)) {
            found = TTextEncoding::UTF8;
            text = QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
        } else if (StartsWith(bytes, kUtf16LeBom, 2)) {
            found = TTextEncoding::UTF16LE;
            text = FromUtf16Bytes(bytes.constData() + 2, bytes.size() - 2, false);
        } else if (StartsWith(bytes, kUtf16BeBom, 2)) {
            // The units are put in order while decoding and the encoding is reported as UTF16LE,
            // so a big-endian file that is loaded and then saved with Detect is written
            // little-endian.
            found = TTextEncoding::UTF16LE;
            text = FromUtf16Bytes(bytes.constData() + 2, bytes.size() - 2, true);
        } else {
            // Without a mark the bytes are taken as Windows-1252 even if they would be valid
            // UTF-8: C3 A9 becomes two characters, not one. A caller that expects unmarked UTF-8
            // has to ask for it.
            found = TTextEncoding::Ansi;
            text = FromCp1252(bytes);
        }
        break;
    case TTextEncoding::Ansi:
        text = FromCp1252(bytes);
        break;
    case TTextEncoding::UTF8:
    case TTextEncoding::UTF8NoBOM:
        // Both UTF-8 requests decode alike; what is reported depends on whether the mark was
        // there, so a later save with Detect keeps or omits it as the file did.
        if (StartsWith(bytes, kUtf8Bom, 3)) {
            found = TTextEncoding::UTF8;
            text = QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
        } else {
            found = TTextEncoding::UTF8NoBOM;
            text = QString::fromUtf8(bytes);
        }
        break;
    case TTextEncoding::UTF16LE: {
        const qsizetype skip = StartsWith(bytes, kUtf16LeBom, 2) ? 2 : 0;
        text = FromUtf16Bytes(bytes.constData() + skip, bytes.size() - skip, false);
        break;
    }
    }
    if (used)
        *used = found;
    return text;
}

QByteArray EncodeText(const QString& text, TTextEncoding encoding)
{
    switch (encoding) {
    case TTextEncoding::UTF8:
        return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
    case TTextEncoding::UTF8NoBOM:
        return text.toUtf8();
    case TTextEncoding::UTF16LE: {
        // Two bytes for the mark and two for each unit: "A" becomes FF FE 41 00. Splitting units
        // by shifts gives this order whatever the machine's own byte order.
        QByteArray r(2 + 2 * text.size(), Qt::Uninitialized);
        char* out = r.data();
        out[0] = '\xFF';
        out[1] = '\xFE';
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            out[2 + 2 * i] = char(c & 0xFF);
            out[3 + 2 * i] = char(c >> 8);
        }
        return r;
    }
    // Detect names no encoding to write, so it falls back to Windows-1252 here; SaveToFile
    // replaces it with the list's own encoding before calling.
    case TTextEncoding::Detect:
    case TTextEncoding::Ansi:
        break;
    }
    return ToCp1252(text);
}

// -------------------------------------------------------------------------------------------
// Items

void TStringList::IndexError(int index)
{
    throw EQvError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

void TStringList::SortedError()
{
    throw EQvError(QStringLiteral("Operation not allowed on sorted list"));
}

void TStringList::CheckIndex(int index) const
{
    if (index < 0 || index >= Count())
        IndexError(index);
}

const QString& TStringList::Strings(int index) const
{
    CheckIndex(index);
    return FItems[index].S;
}

void TStringList::SetStrings(int index, const QString& s)
{
    if (FSorted)
        SortedError();
    CheckIndex(index);
    FItems[index].S = s;
}

void* TStringList::Objects(int index) const
{
    CheckIndex(index);
    return FItems[index].Obj;
}

// Allowed on a sorted list too, since the order depends on the strings alone.
void TStringList::SetObjects(int index, void* object)
{
    CheckIndex(index);
    FItems[index].Obj = object;
}

void TStringList::InsertItem(int index, const QString& s, void* object)
{
    FItems.insert(index, TItem{s, object});
}

int TStringList::Add(const QString& s)
{
    return AddObject(s, nullptr);
}

// Returns where the string now stands. Duplicates are looked for only when the list is sorted; an
// unsorted list appends without a check, whatever FDuplicates says.
int TStringList::AddObject(const QString& s, void* object)
{
    int index = Count();
    if (FSorted && Find(s, index)) {
        // The existing item stays as it is, and the object passed in is not stored.
        if (FDuplicates == dupIgnore)
            return index;
        if (FDuplicates == dupError)
            throw EQvError(QStringLiteral("String list does not allow duplicates"));
    }
    // In a sorted list that accepts duplicates, index is that of the first equal item, so the new
    // one goes in before its equals.
    InsertItem(index, s, object);
    return index;
}

void TStringList::AddStrings(const TStringList& strings)
{
    if (&strings == this) {
        // Adding to the list while the loop below walks its own items would change them under the
        // iterator, so a copy is walked instead.
        const TStringList copy = strings;
        AddStrings(copy);
        return;
    }
    for (const TItem& item : strings.FItems)
        AddObject(item.S, item.Obj);
}

void TStringList::Assign(const TStringList& source)
{
    if (&source != this)
        *this = source;
}

void TStringList::Insert(int index, const QString& s)
{
    InsertObject(index, s, nullptr);
}

void TStringList::InsertObject(int index, const QString& s, void* object)
{
    if (FSorted)
        SortedError();
    // An index equal to Count is allowed and appends.
    if (index < 0 || index > Count())
        IndexError(index);
    InsertItem(index, s, object);
}

// Obj is a bare pointer: nothing here frees what it points to, so the owner must do that.
void TStringList::Delete(int index)
{
    CheckIndex(index);
    FItems.removeAt(index);
}

void TStringList::Clear()
{
    FItems.clear();
}

void TStringList::Exchange(int index1, int index2)
{
    if (FSorted)
        SortedError();
    CheckIndex(index1);
    CheckIndex(index2);
    if (index1 != index2)
        FItems.swapItemsAt(index1, index2);
}

// newIndex is the item's place after the move: in a, b, c, moving 0 to 2 gives b, c, a.
void TStringList::Move(int curIndex, int newIndex)
{
    if (FSorted)
        SortedError();
    CheckIndex(curIndex);
    CheckIndex(newIndex);
    if (curIndex != newIndex)
        FItems.move(curIndex, newIndex);
}

// Replaces an item's text for the name=value setters. The caller must pass a valid index; in a
// sorted list the item may end up at another one, as it is taken out and added again with its
// object under the usual duplicate rule.
void TStringList::PutKeepingOrder(int index, const QString& s)
{
    if (!FSorted) {
        FItems[index].S = s;
        return;
    }
    void* object = FItems[index].Obj;
    Delete(index);
    AddObject(s, object);
}

// -------------------------------------------------------------------------------------------
// Searching and sorting

int TStringList::CompareStrings(QStringView a, QStringView b) const
{
    const int c = a.compare(b, FCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
    return (c > 0) - (c < 0);
}

// Binary search for the first item not less than s, so index is also the place to insert s when it
// is not found. The list must already be in CompareStrings order.
bool TStringList::Find(const QString& s, int& index) const
{
    int lo = 0;
    int hi = Count();
    bool found = false;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const int c = CompareStrings(FItems[mid].S, s);
        if (c < 0) {
            lo = mid + 1;
        } else {
            // A match does not end the search, so the first of several equals is found: for b in
            // a, b, b, c, mid is 2, then 1, then 0, and index ends at 1.
            hi = mid;
            if (c == 0)
                found = true;
        }
    }
    index = lo;
    return found;
}

int TStringList::IndexOf(const QString& s) const
{
    if (FSorted) {
        int index = -1;
        return Find(s, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (CompareStrings(FItems[i].S, s) == 0)
            return i;
    return -1;
}

int TStringList::IndexOfObject(const void* object) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[i].Obj == object)
            return i;
    return -1;
}

void TStringList::Sort()
{
    // A sorted list is left alone, so callers that need a real sort must run it while FSorted is
    // false.
    if (FSorted || Count() < 2)
        return;
    std::stable_sort(FItems.begin(), FItems.end(), [this](const TItem& a, const TItem& b) {
        return CompareStrings(a.S, b.S) < 0;
    });
}

void TStringList::CustomSort(const TStringListSortCompare& compare)
{
    if (FSorted || Count() < 2)
        return;
    // Indexes are sorted rather than items, because compare reads the strings through the list by
    // index and the items must stay put until the order is settled.
    std::vector<int> order(FItems.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return compare(*this, a, b) < 0; });
    QList<TItem> sorted;
    sorted.reserve(FItems.size());
    for (const int i : order)
        sorted.append(FItems[i]);
    FItems = std::move(sorted);
}

void TStringList::SetSorted(bool sorted)
{
    if (sorted == FSorted)
        return;
    if (sorted)
        Sort();
    // Set after Sort, which would return at once if the flag were already on.
    FSorted = sorted;
}

void TStringList::SetCaseSensitive(bool caseSensitive)
{
    if (caseSensitive == FCaseSensitive)
        return;
    FCaseSensitive = caseSensitive;
    if (FSorted) {
        // The old order may not hold under the new comparison, and Find would then miss items. The
        // flag is lowered so that Sort does its work. Items that have become equal are all kept.
        FSorted = false;
        Sort();
        FSorted = true;
    }
}

// -------------------------------------------------------------------------------------------
// name=value

QString TStringList::Names(int index) const
{
    const QString& s = Strings(index);
    const qsizetype p = s.indexOf(FNameValueSeparator);
    return p < 0 ? QString() : s.left(p);
}

// Walks the list even when it is sorted and gives the first match. Items without a separator are
// passed over, so an empty name matches "=x" but not "x".
int TStringList::IndexOfName(const QString& name) const
{
    for (int i = 0; i < Count(); ++i) {
        const QString& s = FItems[i].S;
        const qsizetype p = s.indexOf(FNameValueSeparator);
        if (p >= 0 && CompareStrings(QStringView(s).left(p), name) == 0)
            return i;
    }
    return -1;
}

QString TStringList::Values(const QString& name) const
{
    const int i = IndexOfName(name);
    if (i < 0)
        return QString();
    const QString& s = FItems[i].S;
    // Only the first separator counts: with "=", the item "a=b=c" has the value "b=c".
    return s.mid(s.indexOf(FNameValueSeparator) + 1);
}

void TStringList::SetValues(const QString& name, const QString& value)
{
    const int i = IndexOfName(name);
    // An empty value removes the first item of that name, and does nothing if there is none.
    if (value.isEmpty()) {
        if (i >= 0)
            Delete(i);
        return;
    }
    const QString item = name + FNameValueSeparator + value;
    if (i < 0)
        Add(item);
    else
        PutKeepingOrder(i, item);
}

QString TStringList::ValueFromIndex(int index) const
{
    // A negative index gives an empty value, so the result of IndexOfName can be passed straight
    // in; an index past the end still raises.
    if (index < 0)
        return QString();
    const QString& s = Strings(index);
    const qsizetype p = s.indexOf(FNameValueSeparator);
    return p < 0 ? QString() : s.mid(p + 1);
}

void TStringList::SetValueFromIndex(int index, const QString& value)
{
    if (value.isEmpty()) {
        if (index >= 0)
            Delete(index);
        return;
    }
    // With no item to change, one with an empty name is added, such as "=x".
    if (index < 0) {
        Add(FNameValueSeparator + value);
        return;
    }
    PutKeepingOrder(index, Names(index) + FNameValueSeparator + value);
}

// -------------------------------------------------------------------------------------------
// Texts

QString TStringList::Text() const
{
    qsizetype size = 0;
    // The 2 is for the line break each item gets, the last one included.
    for (const TItem& item : FItems)
        size += item.S.size() + 2;
    QString r;
    r.reserve(size);
    for (const TItem& item : FItems) {
        r += item.S;
        r += QLatin1String("\r\n");
    }
    return r;
}

// Splits at CR, LF or CR LF. "a\r\n\nb" gives "a", an empty item and "b"; a break at the very end
// adds no item, so what Text writes comes back with the same number of lines. A sorted list still
// orders the lines and applies its duplicate rule.
void TStringList::SetText(const QString& text)
{
    Clear();
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype start = i;
        while (i < n && text[i] != QLatin1Char('\r') && text[i] != QLatin1Char('\n'))
            ++i;
        Add(text.mid(start, i - start));
        if (i < n && text[i] == QLatin1Char('\r'))
            ++i;
        if (i < n && text[i] == QLatin1Char('\n'))
            ++i;
    }
}

QString TStringList::GetDelimited(QChar delimiter, QChar quote) const
{
    // A lone empty item is written as two quotes, since an empty result would look the same as an
    // empty list.
    if (Count() == 1 && FItems[0].S.isEmpty())
        return QString(2, quote);
    QString r;
    for (int i = 0; i < Count(); ++i) {
        const QString& s = FItems[i].S;
        bool needsQuotes = false;
        for (const QChar c : s) {
            if (c.unicode() == 0) // Delphi scans a PChar: nothing after a #0 is looked at
                break;
            if (c == quote || c == delimiter || (!FStrictDelimiter && IsBlank(c))) {
                needsQuotes = true;
                break;
            }
        }
        if (i > 0)
            r += delimiter;
        r += needsQuotes ? AnsiQuotedStr(s, quote) : s;
    }
    return r;
}

void TStringList::SetDelimited(const QString& text, QChar delimiter, QChar quote)
{
    Clear();
    QStringView v(text);
    // Text from the first #0 on is ignored, and IsBlank leaves #0 out of the blanks.
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        v = v.left(nul);
    const qsizetype n = v.size();
    const bool strict = FStrictDelimiter;
    qsizetype p = 0;
    auto skipBlanks = [&] {
        if (!strict)
            while (p < n && IsBlank(v[p]))
                ++p;
    };
    skipBlanks();
    while (p < n) {
        QString s;
        if (v[p] == quote) {
            s = AnsiExtractQuotedStr(v, p, quote);
        } else {
            const qsizetype start = p;
            // Outside strict mode a blank ends an item as a delimiter does: "a b,c" gives a, b and
            // c, while strict mode gives "a b" and c.
            while (p < n && (strict || v[p].unicode() > 0x20) && v[p] != delimiter)
                ++p;
            s = v.mid(start, p - start).toString();
        }
        Add(s);
        skipBlanks();
        if (p < n && v[p] == delimiter) {
            // A delimiter as the last character stands before one more, empty item: "a," gives "a"
            // and "", and "," gives two empty items.
            if (p + 1 == n)
                Add(QString());
            ++p;
            skipBlanks();
        }
    }
}

QString TStringList::DelimitedText() const
{
    return GetDelimited(FDelimiter, FQuoteChar);
}

void TStringList::SetDelimitedText(const QString& text)
{
    SetDelimited(text, FDelimiter, FQuoteChar);
}

QString TStringList::CommaText() const
{
    return GetDelimited(QLatin1Char(','), QLatin1Char('"'));
}

void TStringList::SetCommaText(const QString& text)
{
    SetDelimited(text, QLatin1Char(','), QLatin1Char('"'));
}

// -------------------------------------------------------------------------------------------
// Files

void TStringList::LoadFromFile(const QString& path, TTextEncoding encoding)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EQvError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.errorString()));
    const QByteArray bytes = f.readAll();
    // readAll returns what it got even when reading failed, so the error is checked before the
    // list is touched; a failed open or read leaves the old items.
    if (f.error() != QFileDevice::NoError)
        throw EQvError(QStringLiteral("Cannot read file \"%1\". %2").arg(path, f.errorString()));
    f.close();
    TTextEncoding used = TTextEncoding::Ansi;
    const QString text = DecodeText(bytes, encoding, &used);
    SetText(text);
    FEncoding = used;
}

void TStringList::SaveToFile(const QString& path, TTextEncoding encoding) const
{
    const QByteArray bytes =
        EncodeText(Text(), encoding == TTextEncoding::Detect ? FEncoding : encoding);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EQvError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, f.errorString()));
    // write may only fill QFile's buffer; flush brings out a failure such as a full disk while it
    // can still be raised. The old content is already gone by then, as opening truncates the file.
    if (f.write(bytes) != bytes.size() || !f.flush())
        throw EQvError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, f.errorString()));
}

// -------------------------------------------------------------------------------------------
// Interop

QStringList ToQStringList(const TStringList& list)
{
    // Only the strings cross over, here and in the function below; objects and the list's settings
    // are left behind.
    QStringList r;
    r.reserve(list.Count());
    for (int i = 0; i < list.Count(); ++i)
        r.append(list[i]);
    return r;
}

TStringList FromQStringList(const QStringList& list)
{
    TStringList r;
    for (const QString& s : list)
        r.Add(s);
    return r;
}
