#pragma once
// TStringList: the Delphi string list. Ordered QStrings, each with an optional object pointer
// that the list does not own. Delphi properties are getter/setter pairs (Sorted()/SetSorted()).
//
// Sorting, searching and name comparison follow the list's case rule: ignoring the case of every
// letter by default (QString::compare with Qt::CaseInsensitive), ordinal UTF-16 when
// CaseSensitive. Sorting is stable, so the order of items that compare equal is deterministic.
//
// Errors are EQvError with Delphi's texts: "List index out of bounds (N)", "Operation not
// allowed on sorted list", "String list does not allow duplicates".

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// What Add does on a sorted list with a string that is already there.
enum TDuplicates {
    dupIgnore, // nothing is added; Add returns the index of the existing item
    dupAccept, // the string is added (before the equal ones)
    dupError,  // EQvError("String list does not allow duplicates")
};

// The encodings of LoadFromFile / SaveToFile.
enum class TTextEncoding {
    Detect,    // load: by BOM (UTF-8, UTF-16 LE/BE), else Windows-1252; save: as loaded
    Ansi,      // Windows-1252
    UTF8,      // UTF-8, with a BOM on save
    UTF8NoBOM, // UTF-8 without a BOM
    UTF16LE,   // UTF-16 little endian, with a BOM on save
};

// Decodes file bytes. A BOM that matches the encoding is skipped. *used (when given) receives
// the encoding found: for Detect the BOM's (UTF-16 BE reports UTF16LE, the nearest one that can
// be saved), for UTF8 / UTF8NoBOM whether a BOM was there.
QString DecodeText(const QByteArray& bytes, TTextEncoding encoding = TTextEncoding::Detect,
                   TTextEncoding* used = nullptr);
// Encodes text for a file, with the BOM of UTF8 and UTF16LE. Detect encodes as Ansi.
QByteArray EncodeText(const QString& text, TTextEncoding encoding);

class TStringList;
// Compares the items index1 and index2 of list: <0, 0 or >0.
using TStringListSortCompare = std::function<int(const TStringList& list, int index1, int index2)>;

class TStringList {
public:
    TStringList() = default;

    int Count() const { return int(FItems.size()); }
    bool IsEmpty() const { return FItems.isEmpty(); }

    const QString& Strings(int index) const;
    // Not allowed on a sorted list.
    void SetStrings(int index, const QString& s);
    const QString& operator[](int index) const { return Strings(index); }
    void* Objects(int index) const;
    void SetObjects(int index, void* object);

    // Appends, or inserts at the sorted position; returns the index (see TDuplicates).
    int Add(const QString& s);
    int AddObject(const QString& s, void* object);
    // Adds every item of strings (with its object) through AddObject.
    void AddStrings(const TStringList& strings);
    // Makes this list a copy of source: items, objects and every setting.
    void Assign(const TStringList& source);
    // index may be Count(). Not allowed on a sorted list.
    void Insert(int index, const QString& s);
    void InsertObject(int index, const QString& s, void* object);
    void Delete(int index);
    void Clear();
    // Not allowed on a sorted list.
    void Exchange(int index1, int index2);
    void Move(int curIndex, int newIndex);

    // The index of the first item equal to s under the case rule (binary search when sorted),
    // -1 when none.
    int IndexOf(const QString& s) const;
    int IndexOfObject(const void* object) const;
    // Binary search, meaningful on a sorted list: true when s is there; index is the first
    // matching item or, when missing, where s would be inserted.
    bool Find(const QString& s, int& index) const;
    // Sorts an unsorted list (a sorted one already is).
    void Sort();
    // Sorts an unsorted list with compare, which sees the items at their indexes before the
    // sort; does nothing on a sorted list, as in Delphi.
    void CustomSort(const TStringListSortCompare& compare);
    // The comparison of the list's case rule: <0, 0 or >0.
    int CompareStrings(QStringView a, QStringView b) const;

    bool Sorted() const { return FSorted; }
    // Setting true sorts the list (duplicates already there stay).
    void SetSorted(bool sorted);
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates duplicates) { FDuplicates = duplicates; }
    bool CaseSensitive() const { return FCaseSensitive; }
    // Re-sorts a sorted list under the new rule.
    void SetCaseSensitive(bool caseSensitive);

    // name=value items. Names compare with the case rule; an item without the separator has
    // no name and no value.
    QChar NameValueSeparator() const { return FNameValueSeparator; }
    void SetNameValueSeparator(QChar separator) { FNameValueSeparator = separator; }
    // The text before the first separator of item index, "" when it has none.
    QString Names(int index) const;
    // The text after the separator of the first item named name, "" when none.
    QString Values(const QString& name) const;
    // Replaces the value of the item named name, or adds "name=value"; an empty value deletes
    // the item. On a sorted list the changed item moves to its sorted place (where Delphi would
    // raise).
    void SetValues(const QString& name, const QString& value);
    // The text after the first separator of item index ("" when none, or when index < 0).
    QString ValueFromIndex(int index) const;
    // Sets the value of item index, keeping its name; an empty value deletes it. As in Delphi,
    // index < 0 adds an item "=value".
    void SetValueFromIndex(int index, const QString& value);
    // The index of the first item whose name is name, -1 when none.
    int IndexOfName(const QString& name) const;

    // Every item followed by CR LF ("" for an empty list).
    QString Text() const;
    // Clears and adds the lines of text, split at CR LF, LF or CR; a final line break adds no
    // empty item.
    void SetText(const QString& text);

    // DelimitedText with Delimiter ',' and QuoteChar '"' whatever they are set to
    // (StrictDelimiter applies).
    QString CommaText() const;
    void SetCommaText(const QString& text);

    QChar Delimiter() const { return FDelimiter; }
    void SetDelimiter(QChar delimiter) { FDelimiter = delimiter; }
    QChar QuoteChar() const { return FQuoteChar; }
    void SetQuoteChar(QChar quoteChar) { FQuoteChar = quoteChar; }
    bool StrictDelimiter() const { return FStrictDelimiter; }
    void SetStrictDelimiter(bool strict) { FStrictDelimiter = strict; }

    // The items joined by Delimiter; an item is quoted (AnsiQuotedStr with QuoteChar) when it
    // holds QuoteChar, Delimiter or, unless StrictDelimiter, a character #1..' '. A list of one
    // empty item gives two quote characters.
    QString DelimitedText() const;
    // Clears and parses text as Delphi does. Unless StrictDelimiter, blanks and control
    // characters (#1..' ') also separate items and are skipped around them ("a b,c" gives a, b,
    // c). An item starting with QuoteChar is a quoted string. Empty items between delimiters
    // are kept (",," gives three), and a delimiter at the very end adds an empty item. Parsing
    // stops at a #0 character, as it does in Delphi.
    void SetDelimitedText(const QString& text);

    // Replaces the items with the lines of the file. EQvError("Cannot open file \"path\".
    // reason") when it cannot be read.
    void LoadFromFile(const QString& path, TTextEncoding encoding = TTextEncoding::Detect);
    // Writes Text() (CR LF line breaks). Detect writes in Encoding(). EQvError("Cannot create
    // file \"path\". reason") when it cannot be written.
    void SaveToFile(const QString& path, TTextEncoding encoding = TTextEncoding::Ansi) const;
    // The encoding the last LoadFromFile found (Ansi before any).
    TTextEncoding Encoding() const { return FEncoding; }

private:
    struct TItem {
        QString S;
        void* Obj = nullptr;
    };

    [[noreturn]] static void IndexError(int index);
    [[noreturn]] static void SortedError();
    void CheckIndex(int index) const;
    void InsertItem(int index, const QString& s, void* object);
    // Sets item index to s; on a sorted list the item (with its object) moves to its place.
    void PutKeepingOrder(int index, const QString& s);
    QString GetDelimited(QChar delimiter, QChar quote) const;
    void SetDelimited(const QString& text, QChar delimiter, QChar quote);

    QList<TItem> FItems;
    bool FSorted = false;
    bool FCaseSensitive = false;
    TDuplicates FDuplicates = dupIgnore;
    QChar FNameValueSeparator = QLatin1Char('=');
    QChar FDelimiter = QLatin1Char(',');
    QChar FQuoteChar = QLatin1Char('"');
    bool FStrictDelimiter = false;
    TTextEncoding FEncoding = TTextEncoding::Ansi;
};

QStringList ToQStringList(const TStringList& list);
TStringList FromQStringList(const QStringList& list);
