// The .xlsx reader works on the package with libzip and reads its parts with QXmlStreamReader:
// the package relations lead to the workbook, the workbook's view names the active sheet, its
// relations the sheet's part; the shared strings and the cell styles (for date formats) are read
// when present. The writer is libxlsxwriter.

#include "Spreadsheet.h"

#include "Cp1252.h"
#include "Errors.h"
#include "Format.h"
#include "RealFolder.h"
#include "TextForFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QXmlStreamReader>

#include <xlsxwriter.h>
#include <zip.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Package access

struct TZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using TZip = std::unique_ptr<zip_t, TZipCloser>;

QString ZipErrorText(int code)
{
    zip_error_t err;
    zip_error_init_with_code(&err, code);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&err));
    zip_error_fini(&err);
    return text;
}

bool StartsWithOle2Signature(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return f.read(8) == QByteArray::fromHex("D0CF11E0A1B11AE1");
}

TZip OpenPackage(const QString& fileName)
{
    if (!QFileInfo(fileName).isFile())
        throw EQvError(QStringLiteral("The workbook ") + fileName + QStringLiteral(" does not exist."));
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY, &code);
    if (!z) {
        if (StartsWithOle2Signature(fileName))
            throw EQvError(QStringLiteral("The workbook ") + fileName
                           + QStringLiteral(" is a binary workbook (.xls), which cannot be read here; "
                                            "save it as an Open XML workbook (.xlsx)."));
        throw EQvError(QStringLiteral("The workbook ") + fileName + QStringLiteral(" is not an Open XML workbook (")
                       + ZipErrorText(code) + QStringLiteral(")."));
    }
    return TZip(z);
}

// The bytes of a part, or an empty optional when the package has no such part.
std::optional<QByteArray> ReadPart(zip_t* z, const QString& name, const TSheetLimits& limits)
{
    const qint64 maxBytes = limits.MaxPartBytes;
    const QByteArray n = name.toUtf8();
    const zip_int64_t index = zip_name_locate(z, n.constData(), ZIP_FL_NOCASE);
    if (index < 0)
        return std::nullopt;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, static_cast<zip_uint64_t>(index), 0, &st) != 0)
        throw EQvError(QStringLiteral("Cannot read the part ") + name + QStringLiteral(" of the workbook: ")
                       + QString::fromLocal8Bit(zip_strerror(z)));
    const auto tooLarge = [&] {
        return EQvError(QStringLiteral("The part ") + name + QStringLiteral(" of the workbook unpacks to more than ")
                        + QString::number(maxBytes) + QStringLiteral(" bytes, which is more than can be read."));
    };
    // The stated size may lie; the count below holds all the same.
    if ((st.valid & ZIP_STAT_SIZE) && st.size > zip_uint64_t(maxBytes))
        throw tooLarge();
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(index), 0);
    if (!f)
        throw EQvError(QStringLiteral("Cannot read the part ") + name + QStringLiteral(" of the workbook: ")
                       + QString::fromLocal8Bit(zip_strerror(z)));
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const zip_int64_t got = zip_fread(f, buffer, sizeof buffer);
        if (got < 0) {
            const QString reason = QString::fromLocal8Bit(zip_file_strerror(f));
            zip_fclose(f);
            throw EQvError(QStringLiteral("Cannot read the part ") + name + QStringLiteral(" of the workbook: ")
                           + reason);
        }
        if (got == 0)
            break;
        if (bytes.size() + got > maxBytes) {
            zip_fclose(f);
            throw tooLarge();
        }
        bytes.append(buffer, static_cast<qsizetype>(got));
    }
    zip_fclose(f);
    return bytes;
}

QByteArray RequirePart(zip_t* z, const QString& name, const TSheetLimits& limits)
{
    std::optional<QByteArray> bytes = ReadPart(z, name, limits);
    if (!bytes)
        throw EQvError(QStringLiteral("The workbook has no part ") + name + QStringLiteral("."));
    return *bytes;
}

[[noreturn]] void RaiseXmlError(const QString& part, const QXmlStreamReader& r)
{
    throw EQvError(QStringLiteral("The part ") + part + QStringLiteral(" of the workbook is not well-formed XML (line ")
                   + QString::number(r.lineNumber()) + QStringLiteral(": ") + r.errorString()
                   + QStringLiteral(")."));
}

void CheckXml(const QString& part, const QXmlStreamReader& r)
{
    if (r.hasError())
        RaiseXmlError(part, r);
}

// A relation target resolved against the folder of the part that holds the relations.
QString ResolveTarget(const QString& partFolder, const QString& target)
{
    if (target.startsWith(u'/'))
        return target.mid(1);
    return QDir::cleanPath(partFolder.isEmpty() ? target : partFolder + u'/' + target);
}

QString PartFolder(const QString& part)
{
    const int slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash);
}

QString RelsOf(const QString& part)
{
    const QString folder = PartFolder(part);
    const QString name = part.mid(folder.isEmpty() ? 0 : folder.size() + 1);
    return (folder.isEmpty() ? QString() : folder + u'/') + QStringLiteral("_rels/") + name + QStringLiteral(".rels");
}

// Id -> target part of a relations part; with typeSuffix only the relations of that type.
QHash<QString, QString> ReadRelations(zip_t* z, const TSheetLimits& limits, const QString& ofPart,
                                      const QString& typeSuffix = QString())
{
    QHash<QString, QString> rels;
    const QString relsPart = RelsOf(ofPart);
    std::optional<QByteArray> bytes = ReadPart(z, relsPart, limits);
    if (!bytes)
        return rels;
    QXmlStreamReader r(*bytes);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == u"Relationship") {
            const QXmlStreamAttributes a = r.attributes();
            if (typeSuffix.isEmpty() || a.value(QLatin1String("Type")).endsWith(typeSuffix))
                rels.insert(a.value(QLatin1String("Id")).toString(), ResolveTarget(PartFolder(ofPart), a.value(QLatin1String("Target")).toString()));
        }
    }
    CheckXml(relsPart, r);
    return rels;
}

// ---------------------------------------------------------------------------------------------
// Texts

// Characters that XML cannot hold are written "_xHHHH_" in the workbook's strings.
QString DecodeEscapes(const QString& s)
{
    if (!s.contains(QStringLiteral("_x")))
        return s;
    static const QRegularExpression re(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype last = 0;
    for (QRegularExpressionMatchIterator it = re.globalMatch(s); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(s).mid(last, m.capturedStart() - last);
        out += QChar(static_cast<char16_t>(m.captured(1).toUShort(nullptr, 16)));
        last = m.capturedEnd();
    }
    out += QStringView(s).mid(last);
    return out;
}

// The text of a string item (<si> or <is>): its <t> elements, plain or in runs, without the
// phonetic hints. The reader stands on the item's start element and ends on its end element.
QString ReadStringItem(QXmlStreamReader& r)
{
    QString text;
    int phonetic = 0;
    int depth = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            ++depth;
            if (r.name() == u"rPh")
                ++phonetic;
            else if (r.name() == u"t" && phonetic == 0) {
                text += r.readElementText(QXmlStreamReader::IncludeChildElements);
                --depth;
            }
        } else if (r.isEndElement()) {
            if (depth == 0)
                break;
            if (r.name() == u"rPh")
                --phonetic;
            --depth;
        }
    }
    return DecodeEscapes(text);
}

QStringList ReadSharedStrings(zip_t* z, const TSheetLimits& limits, const QString& part)
{
    QStringList strings;
    std::optional<QByteArray> bytes = ReadPart(z, part, limits);
    if (!bytes)
        return strings;
    QXmlStreamReader r(*bytes);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == u"si") {
            if (strings.size() == limits.MaxCells)
                throw EQvError(QStringLiteral("The part ") + part + QStringLiteral(" of the workbook holds more than ")
                               + QString::number(limits.MaxCells) + QStringLiteral(" strings."));
            strings << ReadStringItem(r);
        }
    }
    CheckXml(part, r);
    return strings;
}

// Whether a number format code shows a date or a time: a d, m, y, h or s outside quoted
// texts, escaped characters and bracketed parts (colours, conditions, elapsed times).
bool IsDateFormatCode(const QString& code)
{
    bool quoted = false;
    int bracket = 0;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (quoted) {
            quoted = c != u'"';
            continue;
        }
        if (c == u'"')
            quoted = true;
        else if (c == u'\\' || c == u'_' || c == u'*')
            ++i;
        else if (c == u'[')
            ++bracket;
        else if (c == u']')
            bracket = std::max(0, bracket - 1);
        else if (bracket == 0 && QStringLiteral("dmyhsDMYHS").contains(c))
            return true;
    }
    return false;
}

bool IsBuiltInDateFormat(int id)
{
    return (id >= 14 && id <= 22) || (id >= 45 && id <= 47);
}

// Per cell style index, whether its number format is a date or time format.
QList<bool> ReadDateStyles(zip_t* z, const TSheetLimits& limits, const QString& part)
{
    QList<bool> styles;
    std::optional<QByteArray> bytes = ReadPart(z, part, limits);
    if (!bytes)
        return styles;
    QHash<int, bool> customIsDate;
    QXmlStreamReader r(*bytes);
    bool inCellXfs = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            if (r.name() == u"numFmt") {
                const QXmlStreamAttributes a = r.attributes();
                customIsDate.insert(a.value(QLatin1String("numFmtId")).toInt(), IsDateFormatCode(a.value(QLatin1String("formatCode")).toString()));
            } else if (r.name() == u"cellXfs") {
                inCellXfs = true;
            } else if (inCellXfs && r.name() == u"xf") {
                const int id = r.attributes().value(QLatin1String("numFmtId")).toInt();
                styles << (customIsDate.contains(id) ? customIsDate.value(id) : IsBuiltInDateFormat(id));
            }
        } else if (r.isEndElement() && r.name() == u"cellXfs") {
            inCellXfs = false;
        }
    }
    CheckXml(part, r);
    return styles;
}

// The zero-based column of a cell reference such as "AB12", or -1.
int ColumnOfReference(QStringView ref)
{
    int col = 0;
    qsizetype i = 0;
    for (; i < ref.size() && ref[i].isLetter(); ++i) {
        col = col * 26 + (ref[i].toUpper().unicode() - u'A' + 1);
        if (col > 16384)
            return -1;
    }
    return i == 0 ? -1 : col - 1;
}

QString DateText(double serial, bool date1904)
{
    const TDateTime dt = serial + (date1904 ? 1462.0 : 0.0);
    return std::floor(dt) == dt ? DateToStr(dt) : DateTimeToStr(dt);
}

// The reference of a cell, "A1" for (0, 0).
QString CellReference(int row, int col)
{
    QString letters;
    for (int c = col + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row + 1);
}

// The cells of a sheet that hold text, kept sparse while the sheet is read: a row is spread out
// to its last cell only once the whole used range is known to be within bounds.
class TSparseSheet {
public:
    explicit TSparseSheet(qint64 maxCells) : FMaxCells(maxCells) {}

    // False when the used range, or the cells given (a cell may be given twice), would exceed
    // the limit.
    bool Put(int row, int col, const QString& text)
    {
        if (++FCount > FMaxCells)
            return false;
        if (FRows.empty() || FRows.back().Row != row)
            FRows.push_back({row, 0, {}});
        TRow& r = FRows.back();
        r.Cells.emplace_back(col, text);
        r.Width = std::max(r.Width, col + 1);
        FWidth = std::max(FWidth, col + 1);
        return qint64(row + 1) * FWidth <= FMaxCells;
    }
    int Width() const { return FWidth; }

    TSheetRows Rows() const
    {
        TSheetRows rows;
        for (const TRow& r : FRows) {
            while (rows.size() < r.Row)
                rows << QStringList();
            QStringList cells(r.Width);
            for (const auto& [col, text] : r.Cells)
                cells[col] = text;
            rows << cells;
        }
        return rows;
    }

private:
    struct TRow {
        int Row;
        int Width;
        std::vector<std::pair<int, QString>> Cells;
    };
    std::vector<TRow> FRows;
    qint64 FMaxCells;
    int FWidth = 0;
    qint64 FCount = 0;
};

void TrimRow(QStringList& row)
{
    while (!row.isEmpty() && row.last().isEmpty())
        row.removeLast();
}

// ---------------------------------------------------------------------------------------------
// Workbook writing

// The characters no workbook can hold: XML has no form for U+0000, U+FFFE and U+FFFF (other
// readers refuse the file or lose the rest of the sheet), and the library takes its texts up to
// the first U+0000.
bool UnwritableInWorkbook(char16_t c)
{
    return c == 0 || c == 0xFFFE || c == 0xFFFF;
}

QString ValidSheetName(const QString& name, bool* leftOut = nullptr)
{
    // Control characters cannot stand in the workbook's attribute, nor U+FFFE and U+FFFF, and a
    // sheet name is cut at 31 UTF-16 units, as the format counts them, never inside a surrogate
    // pair.
    QString s;
    s.reserve(name.size());
    for (QChar c : WithoutLoneSurrogates(name)) {
        if (c.category() == QChar::Other_Control || UnwritableInWorkbook(c.unicode())) {
            if (leftOut)
                *leftOut = true;
            continue;
        }
        s += QStringLiteral("[]:*?/\\").contains(c) ? QChar(u'_') : c;
    }
    if (s.size() > 31)
        s.truncate(s[30].isHighSurrogate() ? 30 : 31);
    // Apostrophes may not open or close a sheet name.
    while (s.startsWith(u'\''))
        s.remove(0, 1);
    while (s.endsWith(u'\''))
        s.chop(1);
    return s.trimmed().isEmpty() ? QStringLiteral("Sheet1") : s;
}

// The most a cell holds, in UTF-16 units as the format counts them. The library counts the
// code points of the text it is given, escapes included, and refuses a longer one.
constexpr qsizetype kCellMax = 32767;

// Whether s holds "_xHHHH_" at i: the form a reader decodes as the character HHHH.
bool EscapeFormAt(QStringView s, qsizetype i)
{
    if (i + 7 > s.size() || s[i] != u'_' || s[i + 1] != u'x' || s[i + 6] != u'_')
        return false;
    for (qsizetype k = i + 2; k < i + 6; ++k) {
        const char16_t h = s[k].unicode();
        if (!((h >= u'0' && h <= u'9') || (h >= u'a' && h <= u'f') || (h >= u'A' && h <= u'F')))
            return false;
    }
    return true;
}

// The UTF-8 a text cell is written with. The library writes control characters as "_xHHHH_";
// a literal "_xHHHH_" of the text gets its "_" written "_x005F_", so a reader does not decode
// it. A lone surrogate becomes U+FFFD; U+0000, U+FFFE and U+FFFF are left out, and leftOut
// counts them. A text longer than a cell holds is cut there, never inside a surrogate pair; cut
// tells whether it was.
QByteArray CellUtf8(const QString& text, bool& cut, qsizetype& leftOut)
{
    cut = false;
    const qsizetype n = text.size();
    bool plain = n <= kCellMax;
    for (qsizetype i = 0; plain && i < n; ++i) {
        const char16_t c = text[i].unicode();
        plain = !QChar::isSurrogate(c) && !(c == u'_' && EscapeFormAt(text, i)) && !UnwritableInWorkbook(c);
    }
    if (plain)
        return text.toUtf8();
    QString out;
    out.reserve(std::min(n, kCellMax) + 16);
    qsizetype units = 0; // of the text a reader gets back
    qsizetype given = 0; // code points handed to the library
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            if (units + 2 > kCellMax || given + 1 > kCellMax) {
                cut = true;
                break;
            }
            out += text[i];
            out += text[i + 1];
            units += 2;
            given += 1;
            ++i;
            continue;
        }
        if (UnwritableInWorkbook(c)) {
            ++leftOut;
            continue;
        }
        const bool escape = c == u'_' && EscapeFormAt(text, i);
        if (units + 1 > kCellMax || given + (escape ? 7 : 1) > kCellMax) {
            cut = true;
            break;
        }
        if (escape)
            out += QStringLiteral("_x005F_");
        else
            out += QChar::isSurrogate(c) ? QChar(QChar::ReplacementCharacter) : text[i];
        units += 1;
        given += escape ? 7 : 1;
    }
    return out.toUtf8();
}

// The characters a sheet's texts lost to the workbook, for the one trace line of a file.
struct TLeftOut {
    qsizetype Count = 0;
    int Row = -1, Col = -1; // 0-based, of the first cell that lost one
    bool SheetName = false;

    void Note(qsizetype before, int row, int col)
    {
        if (Count > before && Row < 0) {
            Row = row;
            Col = col;
        }
    }
    void Report(const TSheetTrace& trace, const char* writer, const QString& sheet, const QString& fileName) const
    {
        if (!trace)
            return;
        const QString what = QStringLiteral(" (U+0000, U+FFFE or U+FFFF, which a workbook cannot hold)");
        if (SheetName)
            trace(QLatin1String(writer) + QStringLiteral(": the sheet name of ") + fileName
                  + QStringLiteral(" held characters (control characters, U+FFFE or U+FFFF, which a sheet name cannot "
                                   "hold); they were left out, the sheet is \"")
                  + sheet + QStringLiteral("\""));
        if (Count > 0)
            trace(QLatin1String(writer) + QStringLiteral(": ") + CharactersLeftOut(Count, what.trimmed())
                  + QStringLiteral(" of the sheet \"") + sheet + QStringLiteral("\" in ") + fileName
                  + QStringLiteral(", the first in row ") + QString::number(Row + 1) + QStringLiteral(", column ")
                  + QString::number(Col + 1) + QStringLiteral(" (") + CellReference(Row, Col) + QStringLiteral(")"));
    }
};

// A temporary file in the target's folder, closed, that the caller renames into place.
class TPartialFile {
public:
    explicit TPartialFile(const QString& target)
    {
        const QFileInfo fi(target);
        File.setFileTemplate(fi.absolutePath() + QStringLiteral("/.qvsheet-XXXXXX"));
        if (!File.open())
            throw EQvError(QStringLiteral("Cannot create a file in ") + fi.absolutePath() + QStringLiteral(": ")
                           + File.errorString());
        File.close();
    }
    QString Name() const { return File.fileName(); }
    // Moves the finished file onto the target.
    void Commit(const QString& target)
    {
        if (std::rename(QFile::encodeName(Name()).constData(), QFile::encodeName(target).constData()) != 0)
            throw EQvError(QStringLiteral("Cannot write ") + target + QStringLiteral(": ")
                           + QString::fromLocal8Bit(std::strerror(errno)));
        File.setAutoRemove(false);
    }

private:
    QTemporaryFile File;
};

[[noreturn]] void RaiseWriteError(const QString& fileName, lxw_error err)
{
    throw EQvError(QStringLiteral("Cannot write the workbook ") + fileName + QStringLiteral(": ")
                   + QString::fromLocal8Bit(lxw_strerror(err)));
}

// Whether the text is a number in the form SheetNumberText gives it.
bool IsGeneralNumber(const QString& text, double& value)
{
    if (text.isEmpty() || text.size() > 24)
        return false;
    for (QChar c : text)
        if (!(c.isDigit() || c == u'-' || c == u'+' || c == u'.' || c == u'E'))
            return false;
    bool ok = false;
    value = QLocale::c().toDouble(text, &ok);
    return ok && std::isfinite(value) && SheetNumberText(value) == text;
}

// The number a text of the display shows, read with the display's marks: an optional "-", digits
// with the group mark only between two of them, then the decimal mark and digits. decimals gets
// the digits after the mark, grouped whether a group mark stood in it. Any number of digits: the
// value is the double they read as.
bool ShownNumber(const QString& text, const TSheetNumbers& marks, double& value, int& decimals, bool& grouped)
{
    const QStringView s = QStringView(text).trimmed();
    const auto digitAt = [&](qsizetype i) { return i < s.size() && s[i] >= u'0' && s[i] <= u'9'; };
    QString plain;
    qsizetype i = 0;
    if (s.startsWith(u'-')) {
        plain += u'-';
        ++i;
    }
    if (!digitAt(i))
        return false;
    bool fraction = false;
    decimals = 0;
    grouped = false;
    while (i < s.size()) {
        if (digitAt(i)) {
            plain += s[i++];
            if (fraction)
                ++decimals;
            continue;
        }
        const QString& dec = marks.DecimalMark;
        const QString& grp = marks.GroupMark;
        if (!fraction && !dec.isEmpty() && s.mid(i).startsWith(dec) && digitAt(i + dec.size())) {
            fraction = true;
            plain += u'.';
            i += dec.size();
        } else if (!fraction && !grp.isEmpty() && s.mid(i).startsWith(grp) && digitAt(i + grp.size())) {
            grouped = true;
            i += grp.size();
        } else {
            return false;
        }
    }
    // More than the 15 digits a sheet shows of a number are still a number: the cell holds the
    // double the digits read as, which is the value itself wherever the text was written from a
    // double (its shortest digits), and the nearest one to a longer value. A text cell would
    // keep the digits but drop out of every sum of the column.
    bool ok = false;
    value = QLocale::c().toDouble(plain, &ok);
    return ok && std::isfinite(value);
}

// The number format of a date as the display writes it: the short date's fields, its separator a
// literal ("dd\\.mm\\.yyyy" for "dd/mm/yyyy" with "."), and the time's where the text has one.
QString DateCellFormat(const TFormatSettings& marks, bool withTime)
{
    const auto literal = [](QChar c) { return QStringLiteral("\\") + c; };
    QString f;
    for (const QChar c : marks.ShortDateFormat)
        f += c == u'/' ? literal(marks.DateSeparator) : QString(c);
    if (withTime)
        f += QStringLiteral(" hh") + literal(marks.TimeSeparator) + QStringLiteral("mm") + literal(marks.TimeSeparator)
             + QStringLiteral("ss");
    return f;
}

// The number formats of the shown numbers, one per count of decimals and grouping.
class TShownFormats {
public:
    explicit TShownFormats(lxw_workbook* wb) : Wb(wb) {}
    lxw_format* Of(int decimals, bool grouped)
    {
        const int key = decimals * 2 + (grouped ? 1 : 0);
        const auto it = Formats.find(key);
        if (it != Formats.end())
            return it->second;
        QByteArray code = grouped ? "#,##0" : "0";
        if (decimals > 0)
            code += '.' + QByteArray(decimals, '0');
        lxw_format* f = workbook_add_format(Wb);
        if (f)
            format_set_num_format(f, code.constData());
        Formats.emplace(key, f);
        return f;
    }

private:
    lxw_workbook* Wb;
    std::map<int, lxw_format*> Formats;
};

// ---------------------------------------------------------------------------------------------
// CSV

bool NeedsQuotes(const QString& field)
{
    for (QChar c : field)
        if (c == u',' || c == u'"' || c == u'\r' || c == u'\n')
            return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------

QString SheetNumberText(double value)
{
    if (value == 0)
        return QStringLiteral("0");
    if (std::floor(value) == value && std::fabs(value) < 1e15)
        return QString::number(value, 'f', 0);
    QString s = QString::number(value, 'g', 15);
    const qsizetype e = s.indexOf(u'e');
    if (e >= 0)
        s[e] = u'E';
    return s;
}

namespace {

// The sheet at index in tab order (-1: the active one); names, when given, gets every sheet name
// in tab order and nothing is read of the cells.
TSheetRows ReadXlsxSheetAt(const QString& fileName, int index, const TSheetLimits& limits, QStringList* names);

} // namespace

TSheetRows ReadXlsxActiveSheet(const QString& fileName, const TSheetLimits& limits)
{
    return ReadXlsxSheetAt(fileName, -1, limits, nullptr);
}

TSheetRows ReadXlsxSheet(const QString& fileName, int index, const TSheetLimits& limits)
{
    if (index < 0)
        throw EQvError(QStringLiteral("The workbook ") + fileName + QStringLiteral(" has no sheet %1.").arg(index + 1));
    return ReadXlsxSheetAt(fileName, index, limits, nullptr);
}

QStringList XlsxSheetNames(const QString& fileName, const TSheetLimits& limits)
{
    QStringList names;
    ReadXlsxSheetAt(fileName, -1, limits, &names);
    return names;
}

namespace {

TSheetRows ReadXlsxSheetAt(const QString& fileName, int index, const TSheetLimits& limits, QStringList* names)
{
    TZip zip = OpenPackage(fileName);
    zip_t* z = zip.get();

    // The workbook part, named by the package relations.
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    {
        const QHash<QString, QString> rels = ReadRelations(z, limits, QString(), QStringLiteral("/officeDocument"));
        if (!rels.isEmpty())
            workbookPart = rels.cbegin().value();
    }
    const QByteArray workbook = RequirePart(z, workbookPart, limits);

    // The sheets in tab order, the active tab and the date system.
    QStringList sheetIds;
    int activeTab = 0;
    bool date1904 = false;
    {
        QXmlStreamReader r(workbook);
        while (!r.atEnd()) {
            r.readNext();
            if (!r.isStartElement())
                continue;
            const QXmlStreamAttributes a = r.attributes();
            if (r.name() == u"workbookView" && a.hasAttribute(QLatin1String("activeTab")))
                activeTab = a.value(QLatin1String("activeTab")).toInt();
            else if (r.name() == u"workbookPr")
                date1904 = a.value(QLatin1String("date1904")) == u"1" || a.value(QLatin1String("date1904")) == u"true";
            else if (r.name() == u"sheet") {
                // The relation id is in the relationships namespace, whatever its prefix.
                QString id;
                for (const QXmlStreamAttribute& at : a)
                    if (at.name() == u"id" && at.namespaceUri().endsWith(u"/relationships"))
                        id = at.value().toString();
                sheetIds << id;
                if (names)
                    names->append(a.value(QLatin1String("name")).toString());
            }
        }
        CheckXml(workbookPart, r);
    }
    if (names)
        return TSheetRows();
    if (sheetIds.isEmpty())
        throw EQvError(QStringLiteral("The workbook ") + fileName + QStringLiteral(" has no sheet."));
    if (activeTab < 0 || activeTab >= sheetIds.size())
        activeTab = 0;
    if (index >= 0) {
        if (index >= sheetIds.size())
            throw EQvError(QStringLiteral("The workbook ") + fileName + QStringLiteral(" has no sheet %1.").arg(index + 1));
        activeTab = index;
    }

    const QHash<QString, QString> wbRels = ReadRelations(z, limits, workbookPart);
    const QString sheetPart = wbRels.value(sheetIds[activeTab]);
    if (sheetPart.isEmpty())
        throw EQvError(QStringLiteral("The workbook ") + fileName + QStringLiteral(" names no part for its active sheet."));
    QString sharedPart;
    QString stylesPart;
    {
        const QHash<QString, QString> shared = ReadRelations(z, limits, workbookPart, QStringLiteral("/sharedStrings"));
        const QHash<QString, QString> styles = ReadRelations(z, limits, workbookPart, QStringLiteral("/styles"));
        sharedPart = shared.isEmpty() ? QStringLiteral("xl/sharedStrings.xml") : shared.cbegin().value();
        stylesPart = styles.isEmpty() ? QStringLiteral("xl/styles.xml") : styles.cbegin().value();
    }
    const QStringList shared = ReadSharedStrings(z, limits, sharedPart);
    const QList<bool> dateStyles = ReadDateStyles(z, limits, stylesPart);

    TSparseSheet cells(limits.MaxCells);
    const QByteArray sheet = RequirePart(z, sheetPart, limits);
    QXmlStreamReader r(sheet);
    int rowIndex = -1;
    int colIndex = -1;
    QString cellType;
    int cellStyle = 0;
    QString value;
    bool haveInline = false;
    QString inlineText;
    auto badSheet = [&](const QString& what) -> EQvError {
        return EQvError(QStringLiteral("The sheet ") + sheetPart + QStringLiteral(" of the workbook ") + fileName
                        + QStringLiteral(" ") + what + QStringLiteral(" (line ") + QString::number(r.lineNumber())
                        + QStringLiteral(")."));
    };
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const QXmlStreamAttributes a = r.attributes();
            if (r.name() == u"row") {
                const int n = a.hasAttribute(QLatin1String("r")) ? a.value(QLatin1String("r")).toInt() - 1 : rowIndex + 1;
                if (n < 0 || n >= 1048576 || n <= rowIndex)
                    throw badSheet(QStringLiteral("has a row out of order"));
                rowIndex = n;
                colIndex = -1;
            } else if (r.name() == u"c") {
                if (rowIndex < 0)
                    throw badSheet(QStringLiteral("has a cell outside a row"));
                const int c = a.hasAttribute(QLatin1String("r")) ? ColumnOfReference(a.value(QLatin1String("r"))) : colIndex + 1;
                if (c < 0 || c >= 16384)
                    throw badSheet(QStringLiteral("has a cell reference that is not valid"));
                colIndex = c;
                cellType = a.value(QLatin1String("t")).toString();
                cellStyle = a.value(QLatin1String("s")).toInt();
                value.clear();
                haveInline = false;
                inlineText.clear();
            } else if (r.name() == u"v" && colIndex >= 0) {
                value = r.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (r.name() == u"is" && colIndex >= 0) {
                inlineText = ReadStringItem(r);
                haveInline = true;
            }
        } else if (r.isEndElement() && r.name() == u"c" && colIndex >= 0) {
            QString text;
            if (cellType == u"s") {
                bool ok = false;
                const int i = value.toInt(&ok);
                if (!value.isEmpty()) {
                    if (!ok || i < 0 || i >= shared.size())
                        throw badSheet(QStringLiteral("refers to a shared string that does not exist"));
                    text = shared[i];
                }
            } else if (cellType == u"inlineStr") {
                text = haveInline ? inlineText : DecodeEscapes(value);
            } else if (cellType == u"str" || cellType == u"e") {
                text = DecodeEscapes(value);
            } else if (cellType == u"b") {
                if (!value.isEmpty())
                    text = value.trimmed() == u"0" ? QStringLiteral("FALSE") : QStringLiteral("TRUE");
            } else if (cellType == u"d") {
                text = value; // an ISO 8601 date text, kept as written
            } else if (!value.isEmpty()) {
                bool ok = false;
                const double d = QLocale::c().toDouble(value.trimmed(), &ok);
                if (!ok)
                    throw badSheet(QStringLiteral("holds a number that is not valid: ") + value);
                const bool isDate = cellStyle >= 0 && cellStyle < dateStyles.size() && dateStyles[cellStyle];
                text = isDate && d >= 0 ? DateText(d, date1904) : SheetNumberText(d);
            }
            if (!text.isEmpty() && !cells.Put(rowIndex, colIndex, text))
                throw badSheet(QStringLiteral("has more than ") + QString::number(limits.MaxCells)
                               + QStringLiteral(" cells in the range A1:") + CellReference(rowIndex, cells.Width() - 1));
        }
    }
    CheckXml(sheetPart, r);
    return cells.Rows();
}

} // namespace

void WriteXlsx(const QString& fileName, const TSheetRows& rows, const QString& sheetName, const TSheetTrace& trace,
               const TSheetNumbers& numbers)
{
    if (rows.size() > 1048576)
        throw EQvError(QStringLiteral("Cannot write the workbook ") + fileName
                       + QStringLiteral(": a sheet holds at most 1048576 rows."));
    TPartialFile partial(fileName);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE; // rows are written in order and need not stay in memory
    options.tmpdir = nullptr;
    const QByteArray path = QFile::encodeName(partial.Name());
    lxw_workbook* wb = workbook_new_opt(path.constData(), &options);
    if (!wb)
        throw EQvError(QStringLiteral("Cannot write the workbook ") + fileName + QStringLiteral("."));
    TLeftOut leftOut;
    const QString sheet = ValidSheetName(sheetName, &leftOut.SheetName);
    lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.toUtf8().constData());
    lxw_error err = ws ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED;
    TShownFormats shown(wb);
    lxw_format* dateFormat = nullptr;
    lxw_format* dateTimeFormat = nullptr;
    for (qsizetype r = 0; r < rows.size() && err == LXW_NO_ERROR; ++r) {
        const QStringList& row = rows[r];
        const bool valueRow = numbers.ValueRows.value(r, false);
        if (row.size() > 16384) {
            workbook_close(wb);
            throw EQvError(QStringLiteral("Cannot write the workbook ") + fileName
                           + QStringLiteral(": a sheet holds at most 16384 columns."));
        }
        for (qsizetype c = 0; c < row.size() && err == LXW_NO_ERROR; ++c) {
            const QString& text = row[c];
            if (text.isEmpty())
                continue;
            double number = 0;
            int decimals = 0;
            bool grouped = false;
            if (const std::optional<double> known = numbers.CellValues.value(r).value(c); known && std::isfinite(*known)) {
                const bool readable = ShownNumber(text, numbers, number, decimals, grouped);
                err = worksheet_write_number(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), *known,
                                             readable ? shown.Of(decimals, grouped) : nullptr);
            } else if (TDateTime date = 0; valueRow && numbers.DateColumns.value(c, false)
                                           && (TryStrToDate(text, date, numbers.DateMarks)
                                               || (text.contains(u' ') && TryStrToDateTime(text, date, numbers.DateMarks)))) {
                const bool withTime = text.contains(u' ');
                lxw_format*& format = withTime ? dateTimeFormat : dateFormat;
                if (!format) {
                    format = workbook_add_format(wb);
                    format_set_num_format(format, DateCellFormat(numbers.DateMarks, withTime).toUtf8().constData());
                }
                err = worksheet_write_number(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), date, format);
            } else if (valueRow && numbers.NumericColumns.value(c, false) && ShownNumber(text, numbers, number, decimals, grouped))
                err = worksheet_write_number(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), number,
                                             shown.Of(decimals, grouped));
            else if (IsGeneralNumber(text, number))
                err = worksheet_write_number(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), number, nullptr);
            else {
                bool cut = false;
                const qsizetype before = leftOut.Count;
                const QByteArray utf8 = CellUtf8(text, cut, leftOut.Count);
                leftOut.Note(before, int(r), int(c));
                if (cut && trace)
                    trace(QStringLiteral("WriteXlsx: the text of row ") + QString::number(r + 1)
                          + QStringLiteral(", column ") + QString::number(c + 1) + QStringLiteral(" (")
                          + CellReference(int(r), int(c)) + QStringLiteral(") of the sheet \"") + sheet
                          + QStringLiteral("\" in ") + fileName + QStringLiteral(" is longer than the ")
                          + QString::number(kCellMax)
                          + QStringLiteral(" characters a cell holds and was cut there"));
                err = worksheet_write_string(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                             utf8.constData(), nullptr);
            }
        }
    }
    const lxw_error closeErr = workbook_close(wb);
    if (err != LXW_NO_ERROR)
        RaiseWriteError(fileName, err);
    if (closeErr != LXW_NO_ERROR)
        RaiseWriteError(fileName, closeErr);
    partial.Commit(fileName);
    leftOut.Report(trace, "WriteXlsx", sheet, fileName);
}

struct TStyledSheetWriter::TImpl {
    TImpl(const QString& target, const TSheetTrace& trace) : Target(target), Partial(target), Trace(trace) {}
    QString Target;
    TPartialFile Partial;
    TSheetTrace Trace;
    QString Sheet;
    TLeftOut LeftOut;
    lxw_workbook* Wb = nullptr;
    lxw_worksheet* Ws = nullptr;
    std::vector<lxw_format*> Formats;
    QByteArray Buffer;

    void Check(lxw_error err) const
    {
        if (err != LXW_NO_ERROR)
            RaiseWriteError(Target, err);
    }
    lxw_format* Format(int style) const
    {
        if (style < 0)
            return nullptr;
        if (style >= int(Formats.size()))
            throw EQvError(QStringLiteral("Unknown cell style ") + QString::number(style));
        return Formats[size_t(style)];
    }
};

TStyledSheetWriter::TStyledSheetWriter(const QString& fileName, const QString& sheetName, const TSheetTrace& trace)
    : Impl(std::make_unique<TImpl>(fileName, trace))
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = nullptr;
    const QByteArray path = QFile::encodeName(Impl->Partial.Name());
    Impl->Wb = workbook_new_opt(path.constData(), &options);
    if (!Impl->Wb)
        throw EQvError(QStringLiteral("Cannot write the workbook ") + fileName + QStringLiteral("."));
    Impl->Sheet = ValidSheetName(sheetName, &Impl->LeftOut.SheetName);
    Impl->Ws = workbook_add_worksheet(Impl->Wb, Impl->Sheet.toUtf8().constData());
    if (!Impl->Ws) {
        workbook_close(Impl->Wb);
        Impl->Wb = nullptr;
        RaiseWriteError(fileName, LXW_ERROR_MEMORY_MALLOC_FAILED);
    }
}

TStyledSheetWriter::~TStyledSheetWriter()
{
    if (Impl && Impl->Wb)
        workbook_close(Impl->Wb); // the partial file is removed with Impl
}

int TStyledSheetWriter::AddStyle(const TSheetStyle& style)
{
    lxw_format* f = workbook_add_format(Impl->Wb);
    if (!f)
        RaiseWriteError(Impl->Target, LXW_ERROR_MEMORY_MALLOC_FAILED);
    format_set_font_name(f, style.FontName.toUtf8().constData());
    format_set_font_size(f, style.FontSize);
    // The library reads colour 0 as "not set": black has a value of its own.
    const auto color = [](quint32 rgb) { return rgb == 0 ? lxw_color_t(LXW_COLOR_BLACK) : lxw_color_t(rgb); };
    format_set_font_color(f, color(style.FontColor));
    if (style.Bold)
        format_set_bold(f);
    if (style.HasFill) {
        format_set_pattern(f, LXW_PATTERN_SOLID);
        format_set_bg_color(f, color(style.FillColor));
    }
    Impl->Formats.push_back(f);
    return int(Impl->Formats.size()) - 1;
}

void TStyledSheetWriter::SetColumn(int col, double width, int style)
{
    Impl->Check(worksheet_set_column(Impl->Ws, lxw_col_t(col), lxw_col_t(col), width, Impl->Format(style)));
}

void TStyledSheetWriter::WriteText(int row, int col, const QString& text, int style)
{
    if (row >= 1048576)
        throw EQvError(QStringLiteral("Cannot write the workbook ") + Impl->Target
                       + QStringLiteral(": a sheet holds at most 1048576 rows."));
    if (text.isEmpty()) {
        WriteBlank(row, col, style);
        return;
    }
    bool cut = false;
    const qsizetype before = Impl->LeftOut.Count;
    Impl->Buffer = CellUtf8(text, cut, Impl->LeftOut.Count);
    Impl->LeftOut.Note(before, row, col);
    Impl->Check(worksheet_write_string(Impl->Ws, lxw_row_t(row), lxw_col_t(col), Impl->Buffer.constData(),
                                       Impl->Format(style)));
}

void TStyledSheetWriter::WriteBlank(int row, int col, int style)
{
    if (style < 0)
        return;
    Impl->Check(worksheet_write_blank(Impl->Ws, lxw_row_t(row), lxw_col_t(col), Impl->Format(style)));
}

void TStyledSheetWriter::Close()
{
    lxw_workbook* wb = Impl->Wb;
    Impl->Wb = nullptr;
    Impl->Check(workbook_close(wb));
    Impl->Partial.Commit(Impl->Target);
    Impl->LeftOut.Report(Impl->Trace, "TStyledSheetWriter", Impl->Sheet, Impl->Target);
}

QByteArray CsvBytes(const TSheetRows& rows, TCsvEncoding encoding)
{
    qsizetype width = 0;
    for (const QStringList& row : rows)
        width = std::max(width, row.size());
    QString text;
    for (const QStringList& row : rows) {
        for (qsizetype c = 0; c < width; ++c) {
            if (c > 0)
                text += u',';
            if (c >= row.size())
                continue;
            const QString& field = row[c];
            if (NeedsQuotes(field))
                text += u'"' + QString(field).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
            else
                text += field;
        }
        text += QStringLiteral("\r\n");
    }
    // U+0000 is left out of both (a reader ends a text there), and the five C1 controls of the
    // bytes Windows-1252 leaves undefined out of the Windows-1252 file (iconv and Python refuse it).
    text = WithoutNul(text);
    if (encoding == TCsvEncoding::Utf8)
        return QByteArray("\xEF\xBB\xBF") + ToUtf8Replacing(text);
    return ToCp1252(WithoutCp1252UndefinedSlots(text));
}

void WriteCsv(const QString& fileName, const TSheetRows& rows, TCsvEncoding encoding)
{
    // The file often lies in a folder others write (beside an imported workbook): a link planted
    // at its name is replaced itself, never written through.
    WriteFileReplacing(fileName, CsvBytes(rows, encoding));
}

TSheetRows ParseCsv(const QByteArray& bytes)
{
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(bytes.mid(3));
    } else {
        bool ascii = true;
        for (char ch : bytes)
            if (static_cast<unsigned char>(ch) >= 0x80) {
                ascii = false;
                break;
            }
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = ascii ? QString() : QString(utf8.decode(bytes));
        text = ascii ? QString::fromLatin1(bytes) : (utf8.hasError() ? FromCp1252(bytes) : decoded);
    }

    TSheetRows rows;
    QStringList row;
    QString field;
    bool quoted = false;     // inside a quoted part
    bool anything = false;   // the record has begun
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < n && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == u'"' && field.isEmpty()) {
            quoted = true;
            anything = true;
        } else if (c == u',') {
            row << field;
            field.clear();
            anything = true;
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            row << field;
            field.clear();
            TrimRow(row);
            rows << row;
            row.clear();
            anything = false;
        } else {
            field += c;
            anything = true;
        }
    }
    if (anything || !field.isEmpty()) {
        row << field;
        TrimRow(row);
        rows << row;
    }
    while (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    return rows;
}

TSheetRows ReadCsv(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EQvError(QStringLiteral("Cannot read ") + fileName + QStringLiteral(": ") + f.errorString());
    return ParseCsv(f.readAll());
}
