#include "uSmtpClient.h"

#include "PrivateFile.h"
#include "TextForFiles.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsHostText(const QString& host)
{
    static const QRegularExpression re(
        QStringLiteral("^([A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?|\\[[0-9A-Fa-f:.]+\\])$"));
    return re.match(host).hasMatch();
}

bool HasLineBreak(const QString& s)
{
    return s.contains(u'\r') || s.contains(u'\n');
}

bool IsPlainAscii(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

// Base64 in lines of 76 characters, each ended by CR LF.
QByteArray Base64Lines(const QByteArray& data)
{
    const QByteArray b = data.toBase64();
    QByteArray out;
    out.reserve(b.size() + b.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b.size(); i += 76) {
        out += b.mid(i, 76);
        out += "\r\n";
    }
    return out;
}

// The length of Base64Lines for n bytes.
qint64 Base64LinesSize(qint64 n)
{
    const qint64 b = (n + 2) / 3 * 4;
    return b + (b + 75) / 76 * 2;
}

QByteArray ContentTypeOf(const QString& name)
{
    static const QList<QPair<QString, QByteArray>> types = {
        {"pdf", "application/pdf"},
        {"zip", "application/zip"},
        {"htm", "text/html"},
        {"html", "text/html"},
        {"txt", "text/plain"},
        {"csv", "text/csv"},
        {"xml", "application/xml"},
        {"xls", "application/vnd.ms-excel"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"doc", "application/msword"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"bmp", "image/bmp"},
    };
    const QString ext = QFileInfo(name).suffix().toLower();
    for (const auto& t : types)
        if (t.first == ext)
            return t.second;
    return "application/octet-stream";
}

// Reads the bytes [from, to) of the open file fd in pieces of at most 64 KiB, each handed to take
// (which returns false to stop); false when a read fails or the file ends early.
template <typename F>
bool ReadPieces(int fd, qint64 from, qint64 to, F take)
{
    QByteArray buffer(65536, Qt::Uninitialized);
    for (qint64 at = from; at < to;) {
        const ssize_t n = ::pread(fd, buffer.data(), size_t(std::min<qint64>(buffer.size(), to - at)), off_t(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        if (!take(QByteArrayView(buffer.constData(), n)))
            return true;
        at += n;
    }
    return true;
}

// Whether the bytes are valid UTF-8, read piece by piece: each piece is cut before the last
// character that may go on into the next one, and that tail is read with the next piece.
class TUtf8Check {
public:
    void Add(QByteArrayView piece)
    {
        Carry.append(piece);
        qsizetype cut = Carry.size();
        for (qsizetype i = Carry.size() - 1; i >= 0 && i >= Carry.size() - 4; --i) {
            const auto b = static_cast<unsigned char>(Carry[i]);
            if ((b & 0xC0) != 0x80) {
                cut = b < 0x80 ? i + 1 : i;
                break;
            }
        }
        Valid = Valid && QByteArrayView(Carry.constData(), cut).isValidUtf8();
        Carry.remove(0, cut);
    }
    bool End() const { return Valid && QByteArrayView(Carry).isValidUtf8(); }

private:
    QByteArray Carry;
    bool Valid = true;
};

// The content type of an attachment from its name and, where the name can mislead, its bytes (the
// open file fd of size bytes, read in pieces): a word-processing package is that whatever its name
// ends in (the grid's Word file is named ".doc"), and a text names the charset its bytes are in:
// UTF-16 or UTF-8 by their byte-order mark, plain ASCII, UTF-8, or else the program's 8-bit code
// page. Empty when the file cannot be read.
QByteArray ContentTypeOf(const QString& name, int fd, qint64 size)
{
    const QByteArray byName = ContentTypeOf(name);
    const bool text = byName.startsWith("text/");
    if (!text && byName != "application/msword" && byName != "application/octet-stream")
        return byName;
    QByteArray head;
    if (!ReadPieces(fd, 0, std::min<qint64>(size, 4), [&](QByteArrayView b) {
            head.append(b);
            return true;
        }))
        return QByteArray();
    if (!text) {
        if (!head.startsWith("PK\x03\x04"))
            return byName;
        static const QByteArray part = "word/document.xml";
        QByteArray tail;
        bool found = false;
        if (!ReadPieces(fd, 0, size, [&](QByteArrayView b) {
                tail.append(b);
                found = tail.contains(part);
                tail = tail.right(part.size() - 1);
                return !found;
            }))
            return QByteArray();
        return found ? QByteArray("application/vnd.openxmlformats-officedocument.wordprocessingml.document") : byName;
    }
    QByteArray charset;
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) {
        charset = "UTF-16";
    } else if (head.startsWith("\xEF\xBB\xBF")) {
        charset = "UTF-8";
    } else {
        bool ascii = true;
        TUtf8Check utf8;
        if (!ReadPieces(fd, 0, size, [&](QByteArrayView b) {
                if (ascii)
                    ascii = std::all_of(b.begin(), b.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
                utf8.Add(b);
                return true;
            }))
            return QByteArray();
        charset = ascii ? "us-ascii" : utf8.End() ? "UTF-8" : "windows-1252";
    }
    return byName + "; charset=" + charset;
}

// A file name as the parameters of Content-Type and Content-Disposition: quoted when plain
// ASCII, RFC 2231 (filename*=UTF-8''...) otherwise.
QByteArray NameParameter(const char* param, const QString& name)
{
    QString safe = name;
    if (IsPlainAscii(safe) && !safe.contains(u'"') && !safe.contains(u'\\'))
        return QByteArray(param) + "=\"" + safe.toLatin1() + '"';
    return QByteArray(param) + "*=UTF-8''" + QUrl::toPercentEncoding(name);
}

// An entry of an address list read as RFC 5322 reads it: the display name (quotes removed,
// quoted pairs resolved), the address, and the comments outside both. Quoted strings and
// comments may hold "<", ">", "," and ";" as text.
struct TMailbox {
    QString Name;      // the display name as text; empty when none
    QString Address;   // the address without its angle brackets
    QString Comment;   // the comments outside the angle brackets, blank-joined
    bool Angle = false; // the address stood in angle brackets
};

// A display name or comment as a reader should see it: line ends and tabs become one blank, other
// control characters (C0, DEL, C1) go. A reader's parser takes a control character in a header
// for a defect, and it could change what a terminal or a mail program shows.
QString PrintableName(const QString& text)
{
    QString n = text.simplified();
    n.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    return n.simplified();
}

TMailbox ParseMailbox(const QString& entry)
{
    TMailbox m;
    QString phrase;
    bool quoted = false, inAngle = false, afterAngle = false;
    int comment = 0;
    QString currentComment;
    for (qsizetype i = 0; i < entry.size(); ++i) {
        const QChar c = entry[i];
        if (comment > 0) {
            if (c == u'\\' && i + 1 < entry.size()) {
                currentComment += entry[++i];
            } else if (c == u'(') {
                ++comment;
                currentComment += c;
            } else if (c == u')') {
                if (--comment == 0) {
                    const QString text = PrintableName(currentComment);
                    if (!text.isEmpty())
                        m.Comment += (m.Comment.isEmpty() ? QString() : QStringLiteral(" ")) + text;
                    currentComment.clear();
                } else {
                    currentComment += c;
                }
            } else {
                currentComment += c;
            }
            continue;
        }
        if (quoted) {
            if (c == u'\\' && i + 1 < entry.size())
                phrase += entry[++i];
            else if (c == u'"')
                quoted = false;
            else
                phrase += c;
            continue;
        }
        if (inAngle) {
            if (c == u'>') {
                inAngle = false;
                afterAngle = true;
            } else {
                m.Address += c;
            }
            continue;
        }
        if (c == u'(') {
            comment = 1;
        } else if (c == u'"' && !afterAngle) {
            quoted = true;
        } else if (c == u'<' && !afterAngle) {
            inAngle = m.Angle = true;
        } else if (!afterAngle) {
            phrase += c;
        }
    }
    m.Address = m.Address.trimmed();
    if (m.Angle) {
        m.Name = PrintableName(phrase);
    } else {
        // No angle brackets: the entry is the address itself (a quoted local part stays as it is
        // written), the comments aside.
        QString address;
        bool inQuote = false;
        int depth = 0;
        for (qsizetype i = 0; i < entry.size(); ++i) {
            const QChar c = entry[i];
            if (depth == 0 && c == u'"')
                inQuote = !inQuote;
            if (!inQuote && c == u'(') {
                ++depth;
                continue;
            }
            if (!inQuote && depth > 0) {
                if (c == u')')
                    --depth;
                continue;
            }
            address += c;
        }
        m.Address = address.trimmed();
    }
    return m;
}

// The most octets of a run without white space that a header line takes as it is. Longer, it
// could not be folded within the 998 octets a line may have, and is written as encoded words.
constexpr qsizetype kLongestPlainRun = 900;

QByteArray EncodedWords(QStringView text);

qsizetype LongestRunWithoutBlank(const QString& text)
{
    qsizetype longest = 0, run = 0;
    for (const QChar c : text) {
        run = c == u' ' ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

bool IsAtext(QChar c)
{
    static const QString specials = QStringLiteral("!#$%&'*+-/=?^_`{|}~");
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || specials.contains(c);
}

// A display name as a header phrase: plain words as they are, other ASCII text as one quoted
// string, anything beyond ASCII as encoded words (outside quotes, which would hide them).
QByteArray Phrase(const QString& name)
{
    if (!IsPlainAscii(name))
        return TSmtpClient::EncodeHeaderText(name);
    // A run too long for one header line: the whole name as encoded words, since plain words
    // beside them would need the quoting that encoded words cannot stand in.
    if (LongestRunWithoutBlank(name) > kLongestPlainRun)
        return EncodedWords(name);
    bool words = true;
    for (const QChar c : name)
        if (c != u' ' && !IsAtext(c))
            words = false;
    if (words)
        return name.toLatin1();
    QByteArray out = "\"";
    for (const QChar c : name) {
        if (c == u'"' || c == u'\\')
            out += '\\';
        out += char(c.unicode());
    }
    return out + '"';
}

QByteArray AddressHeader(const QStringList& entries)
{
    QByteArray out;
    for (const QString& e : entries) {
        if (!out.isEmpty())
            out += ",\r\n ";
        const TMailbox m = ParseMailbox(e);
        if (!m.Name.isEmpty()) {
            out += Phrase(m.Name);
            out += ' ';
        }
        // A lone surrogate as U+FFFD, as in the body and the envelope.
        if (m.Angle || !m.Name.isEmpty())
            out += '<' + ToUtf8Replacing(m.Address) + '>';
        else
            out += ToUtf8Replacing(m.Address);
        if (!m.Comment.isEmpty())
            out += " (" + (IsPlainAscii(m.Comment) && !m.Comment.contains(u'(') && !m.Comment.contains(u')')
                               && !m.Comment.contains(u'\\')
                               ? m.Comment.toLatin1()
                               : TSmtpClient::EncodeHeaderText(m.Comment))
                 + ')';
    }
    return out;
}

QByteArray MessageId(const QString& from)
{
    QString domain = TSmtpClient::AddressOf(from);
    const qsizetype at = domain.lastIndexOf(u'@');
    domain = at >= 0 ? domain.mid(at + 1) : QString();
    static const QRegularExpression ok(QStringLiteral("^[A-Za-z0-9.-]+$"));
    if (!ok.match(domain).hasMatch())
        domain = QStringLiteral("quvera.local");
    const quint64 a = QRandomGenerator::global()->generate64();
    const quint64 b = QRandomGenerator::global()->generate64();
    return "<" + QByteArray::number(a, 16) + QByteArray::number(b, 16) + "."
         + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + "@" + domain.toLatin1() + ">";
}

QByteArray DateHeader()
{
    const QDateTime now = QDateTime::currentDateTime();
    const int off = now.offsetFromUtc() / 60;
    const int a = off < 0 ? -off : off;
    return QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")).toLatin1() + ' '
         + (off < 0 ? '-' : '+') + QByteArray::number(a / 60).rightJustified(2, '0')
         + QByteArray::number(a % 60).rightJustified(2, '0');
}

} // namespace

QStringList TSmtpClient::SplitAddresses(const QString& list)
{
    // A comma or semicolon separates entries only outside quoted strings, comments and angle
    // brackets: "Müller, Jürgen" <a@b> is one entry.
    QStringList out;
    QString part;
    bool quoted = false, inAngle = false;
    int comment = 0;
    auto flush = [&] {
        const QString t = part.trimmed();
        if (!t.isEmpty())
            out << t;
        part.clear();
    };
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QChar c = list[i];
        if ((quoted || comment > 0) && c == u'\\' && i + 1 < list.size()) {
            part += c;
            part += list[++i];
            continue;
        }
        if (quoted) {
            quoted = c != u'"';
        } else if (comment > 0) {
            if (c == u'(')
                ++comment;
            else if (c == u')')
                --comment;
        } else if (inAngle) {
            inAngle = c != u'>';
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u'(') {
            comment = 1;
        } else if (c == u'<') {
            inAngle = true;
        } else if (c == u',' || c == u';') {
            flush();
            continue;
        }
        part += c;
    }
    flush();
    return out;
}

QString TSmtpClient::AddressOf(const QString& entry) { return ParseMailbox(entry).Address; }

namespace {

// The text as encoded words (UTF-8, base64), on lines of their own: each word of at most 42 bytes
// of UTF-8 (56 base64 characters, 68 octets with its delimiters, so "Subject: " and one word make
// 77), never splitting a character.
QByteArray EncodedWords(QStringView text)
{
    QByteArray out;
    QByteArray chunk;
    auto flush = [&] {
        if (chunk.isEmpty())
            return;
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A pair is one character; half of one stands alone and is written as U+FFFD.
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        const QByteArray c = ToUtf8Replacing(text.mid(i, n));
        if (chunk.size() + c.size() > 42)
            flush();
        chunk += c;
        i += n - 1;
    }
    flush();
    return out;
}

bool IsFoldingBlank(char c)
{
    return c == ' ' || c == '\t';
}

// One line of a header field folded: while it is longer than 78 octets, a CR LF goes in before a
// blank or tab that follows a non-blank and has text after it (so unfolding, which takes the CR LF
// out again, gives the line back, and no line is blank): the last such place within 78 octets,
// else the first after it within 998. A line without one stays as it is. Breaks go at from or
// later (after the field's name on its first line).
QByteArray FoldLine(const QByteArray& line, qsizetype from)
{
    qsizetype lastText = line.size() - 1;
    while (lastText >= 0 && IsFoldingBlank(line[lastText]))
        --lastText;
    const auto breaksAt = [&](qsizetype p) {
        return p < lastText && IsFoldingBlank(line[p]) && !IsFoldingBlank(line[p - 1]);
    };
    QByteArray out;
    qsizetype start = 0; // where the line being made begins
    from = std::max<qsizetype>(from, 1);
    while (line.size() - start > 78) {
        qsizetype at = -1;
        for (qsizetype p = start + 78; p >= start + from && at < 0; --p)
            if (breaksAt(p))
                at = p;
        for (qsizetype p = start + 79; at < 0 && p <= std::min(start + 998, lastText); ++p)
            if (breaksAt(p))
                at = p;
        if (at < 0)
            break;
        out += line.mid(start, at - start);
        out += "\r\n";
        start = at;
        from = 1;
    }
    out += line.mid(start);
    return out;
}

// A header field as sent: "Name: value" CR LF, each of its lines (value may hold folds already)
// folded by FoldLine.
QByteArray HeaderField(const char* name, const QByteArray& value)
{
    const QByteArray field = QByteArray(name) + ": " + value;
    QByteArray out;
    qsizetype start = 0;
    qsizetype from = qsizetype(std::strlen(name)) + 2;
    for (;;) {
        const qsizetype end = field.indexOf("\r\n", start);
        out += FoldLine(field.mid(start, end < 0 ? -1 : end - start), from);
        out += "\r\n";
        if (end < 0)
            return out;
        start = end + 2;
        from = 1;
    }
}

} // namespace

QByteArray TSmtpClient::EncodeHeaderText(const QString& text)
{
    if (!IsPlainAscii(text))
        return EncodedWords(text);
    // Plain ASCII, but for a run too long for a line. A reader drops the white space between two
    // encoded words, so encoded runs one after the other carry the blanks between them inside.
    QByteArray out;
    bool lastEncoded = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const qsizetype blanks = i;
        while (i < n && text[i] == u' ')
            ++i;
        const qsizetype run = i;
        while (i < n && text[i] != u' ')
            ++i;
        if (i - run <= kLongestPlainRun) {
            out += QStringView(text).mid(blanks, i - blanks).toLatin1();
            if (i > run)
                lastEncoded = false;
        } else if (lastEncoded) {
            out += "\r\n " + EncodedWords(QStringView(text).mid(blanks, i - blanks));
        } else {
            out += QStringView(text).mid(blanks, run - blanks).toLatin1();
            out += EncodedWords(QStringView(text).mid(run, i - run));
            lastEncoded = true;
        }
    }
    return out;
}

QString TSmtpClient::SubjectText(const QString& subject, qsizetype* leftOut)
{
    QString out;
    out.reserve(subject.size());
    qsizetype dropped = 0;
    for (qsizetype i = 0; i < subject.size(); ++i) {
        const char16_t c = subject[i].unicode();
        if (c == u'\r' && i + 1 < subject.size() && subject[i + 1] == u'\n') {
            out += u' ';
            ++i;
        } else if (c == u'\t' || c == u'\r' || c == u'\n') {
            out += u' ';
        } else if (c < 0x20 || c == 0x7F) {
            ++dropped;
        } else {
            out += QChar(c);
        }
    }
    if (leftOut)
        *leftOut += dropped;
    return out;
}

QString TSmtpClient::ReplyErrorText(const QString& reply)
{
    static const QRegularExpression re(QStringLiteral("^\\d{3}[ -]?(.*)$"));
    static const QRegularExpression enh(QStringLiteral("^([245]\\.\\d{1,3}\\.\\d{1,3})\\s+(.*)$"));
    QString text = reply.trimmed();
    const auto m = re.match(text);
    if (m.hasMatch())
        text = m.captured(1).trimmed();
    const auto e = enh.match(text);
    if (e.hasMatch())
        return e.captured(2).trimmed() + QStringLiteral("\r\n") + e.captured(1);
    return text;
}

namespace {

// The digits of n in groups of three, for a message a reader takes in at a glance.
QString Grouped(qint64 n)
{
    QString d = QString::number(n);
    for (qsizetype i = d.size() - 3; i > 0; i -= 3)
        d.insert(i, u',');
    return d;
}

// A message as the pieces it is sent in: texts, and attachments read from their open files and
// encoded as they are sent, a piece at a time, so that the memory it takes does not grow with
// the files. Its size is known before anything is read.
class TMessageStream {
public:
    explicit TMessageStream(const TSmtpMessage& m);
    qint64 Size() const { return Total; }
    // Up to n bytes of the message from where the last read ended: the count, 0 at its end, -1
    // when a file could not be read as it was found (Error says why).
    qint64 Read(char* out, qint64 n);
    const QString& Error() const { return Failure; }
    // The largest attachment (its name in the mail and its size); empty when none.
    QString LargestName;
    qint64 LargestSize = -1;

private:
    struct TPiece {
        QByteArray Text;      // a text, sent as it is
        TOwnedFd File;        // or a file, sent as base64 lines
        qint64 FileSize = 0;
        QString Path;
    };
    void AddText(const QByteArray& text);
    bool Refill();

    std::vector<TPiece> Pieces;
    size_t Current = 0;
    qint64 FileAt = 0; // the bytes of the current file encoded so far
    QByteArray Pending;
    qsizetype PendingAt = 0;
    qint64 Total = 0;
    QString Failure;
};

void TMessageStream::AddText(const QByteArray& text)
{
    if (!Pieces.empty() && Pieces.back().File.Get() < 0) {
        Pieces.back().Text += text;
    } else {
        Pieces.emplace_back();
        Pieces.back().Text = text;
    }
    Total += text.size();
}

// "U+hhhh" of the first control character (C0, DEL or C1) of the address an entry names, or
// "": a server would take it into the envelope and the header as it is.
QString ControlInAddress(const QString& entry)
{
    for (const QChar c : ParseMailbox(entry).Address)
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("U+%1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0')).toUpper();
    return QString();
}

// Whether the address an entry names is one bare mail address as the envelope carries it: no
// blank inside it and no "<" or ">" outside a quoted local part. Anything else would go into
// MAIL FROM or RCPT TO as written and add parameters or a second address to the command.
bool IsOneAddress(const QString& entry)
{
    bool quoted = false;
    const QString address = ParseMailbox(entry).Address;
    for (qsizetype i = 0; i < address.size(); ++i) {
        const QChar c = address[i];
        if (quoted) {
            if (c == u'\\')
                ++i;
            else if (c == u'"')
                quoted = false;
        } else if (c == u'"') {
            quoted = true;
        } else if (c.isSpace() || c == u'<' || c == u'>') {
            return false;
        }
    }
    return true;
}

TMessageStream::TMessageStream(const TSmtpMessage& msg)
{
    const std::pair<const char*, const QStringList*> lists[] = {{"To", &msg.To}, {"Cc", &msg.Cc}, {"Bcc", &msg.Bcc}};
    for (const auto& [field, l] : lists)
        for (const QString& a : *l) {
            if (HasLineBreak(a))
                throw ESmtpError(QStringLiteral("A recipient holds a line break: ") + a.simplified());
            if (const QString c = ControlInAddress(a); !c.isEmpty())
                throw ESmtpError(QStringLiteral("A recipient in the field ") + QLatin1String(field)
                                 + QStringLiteral(" holds a control character (") + c + QStringLiteral("): ")
                                 + PrintableName(a));
            if (!IsOneAddress(a))
                throw ESmtpError(QStringLiteral("A recipient in the field ") + QLatin1String(field)
                                 + QStringLiteral(" is not one mail address (a blank, \"<\" or \">\" in it): ")
                                 + PrintableName(a));
        }
    if (HasLineBreak(msg.From))
        throw ESmtpError(QStringLiteral("The sender address holds a line break"));
    if (const QString c = ControlInAddress(msg.From); !c.isEmpty())
        throw ESmtpError(QStringLiteral("The sender address holds a control character (") + c + u')');
    if (!IsOneAddress(msg.From))
        throw ESmtpError(QStringLiteral("The sender address is not one mail address (a blank, \"<\" or \">\" in it): ")
                         + PrintableName(msg.From));

    QByteArray m;
    m += HeaderField("Date", DateHeader());
    m += HeaderField("From", AddressHeader({msg.From}));
    if (!msg.To.isEmpty())
        m += HeaderField("To", AddressHeader(msg.To));
    if (!msg.Cc.isEmpty())
        m += HeaderField("Cc", AddressHeader(msg.Cc));
    m += HeaderField("Subject", TSmtpClient::EncodeHeaderText(TSmtpClient::SubjectText(msg.Subject)));
    m += HeaderField("Message-ID", MessageId(msg.From));
    m += HeaderField("MIME-Version", "1.0");

    const bool html = !msg.HtmlBody.isEmpty();
    const QByteArray textPart = HeaderField("Content-Type", QByteArray(html ? "text/html" : "text/plain") + "; charset=UTF-8")
                              + HeaderField("Content-Transfer-Encoding", "base64") + "\r\n"
                              + Base64Lines(ToUtf8Replacing(html ? msg.HtmlBody : msg.TextBody)); // a lone surrogate as U+FFFD
    if (!html && msg.Attachments.isEmpty()) {
        AddText(m + textPart);
        return;
    }
    const QByteArray boundary = "=_qv_" + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + "_"
                              + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    m += HeaderField("Content-Type", "multipart/mixed; boundary=\"" + boundary + "\"") + "\r\n";
    m += "This is a multi-part message in MIME format.\r\n";
    m += "--" + boundary + "\r\n" + textPart;
    AddText(m);
    for (const TSmtpAttachment& a : msg.Attachments) {
        const QString name = a.Name.isEmpty() ? QFileInfo(a.Path).fileName() : a.Name;
        if (HasLineBreak(name) || HasLineBreak(a.Path))
            throw ESmtpError(QStringLiteral("An attachment name holds a line break"));
        // Opened once: the type, the size and the bytes sent all come from this open file.
        TOwnedFd fd(::open(QFile::encodeName(a.Path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        struct stat st {};
        if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0)
            throw ESmtpError(QStringLiteral("Cannot open file ") + a.Path + QStringLiteral(": ")
                             + QString::fromLocal8Bit(std::strerror(errno)));
        if (!S_ISREG(st.st_mode))
            throw ESmtpError(QStringLiteral("Cannot open file ") + a.Path + QStringLiteral(": not a file"));
        const QByteArray type = ContentTypeOf(name, fd.Get(), st.st_size);
        if (type.isEmpty())
            throw ESmtpError(QStringLiteral("Cannot read file ") + a.Path);
        AddText("--" + boundary + "\r\n" + HeaderField("Content-Type", type + "; " + NameParameter("name", name))
                + HeaderField("Content-Transfer-Encoding", "base64")
                + HeaderField("Content-Disposition", "attachment; " + NameParameter("filename", name)) + "\r\n");
        if (st.st_size > LargestSize) {
            LargestSize = st.st_size;
            LargestName = name;
        }
        Pieces.emplace_back();
        Pieces.back().File = std::move(fd);
        Pieces.back().FileSize = st.st_size;
        Pieces.back().Path = a.Path;
        Total += Base64LinesSize(st.st_size);
    }
    AddText("--" + boundary + "--\r\n");
}

bool TMessageStream::Refill()
{
    // 57 bytes make one line of 76 base64 characters: pieces of whole lines encode as the whole
    // file would.
    constexpr qint64 kPiece = 57 * 1024;
    while (Current < Pieces.size()) {
        TPiece& p = Pieces[Current];
        if (p.File.Get() < 0) {
            Pending = p.Text;
            PendingAt = 0;
            ++Current;
            return true;
        }
        if (FileAt >= p.FileSize) {
            ++Current;
            FileAt = 0;
            continue;
        }
        QByteArray bytes;
        bytes.reserve(qsizetype(std::min(kPiece, p.FileSize - FileAt)));
        const bool ok = ReadPieces(p.File.Get(), FileAt, std::min(p.FileSize, FileAt + kPiece), [&](QByteArrayView b) {
            bytes.append(b);
            return true;
        });
        if (!ok) {
            Failure = QStringLiteral("The file ") + p.Path + QStringLiteral(" changed while the mail was sent");
            return false;
        }
        FileAt += bytes.size();
        Pending = Base64Lines(bytes);
        PendingAt = 0;
        return true;
    }
    return false;
}

qint64 TMessageStream::Read(char* out, qint64 n)
{
    qint64 given = 0;
    while (given < n) {
        if (PendingAt >= Pending.size()) {
            if (!Refill())
                break;
            continue;
        }
        const qint64 k = std::min<qint64>(n - given, Pending.size() - PendingAt);
        memcpy(out + given, Pending.constData() + PendingAt, size_t(k));
        PendingAt += k;
        given += k;
    }
    return Failure.isEmpty() ? given : -1;
}

} // namespace

QByteArray TSmtpMessage::Build() const
{
    TMessageStream stream(*this);
    QByteArray out;
    out.reserve(qsizetype(stream.Size()));
    char buffer[65536];
    qint64 n;
    while ((n = stream.Read(buffer, sizeof buffer)) > 0)
        out.append(buffer, qsizetype(n));
    if (n < 0)
        throw ESmtpError(stream.Error());
    return out;
}

namespace {

struct TUpload {
    TMessageStream* stream = nullptr;
};

size_t ReadUpload(char* buffer, size_t size, size_t count, void* user)
{
    const qint64 n = static_cast<TUpload*>(user)->stream->Read(buffer, qint64(size * count));
    return n < 0 ? size_t(CURL_READFUNC_ABORT) : size_t(n);
}

struct TReplies {
    QByteArray pending;
    QString last;    // the last reply line
    QString refusal; // the last reply line of a 4xx or 5xx reply before QUIT
    QString refused; // the command that reply answered
    qint64 sizeLimit = 0; // the largest message the server takes (its EHLO line "SIZE n"); 0: none told
    // The command the next reply answers: the greeting before anything is sent, then each
    // command as the client sends it, and after DATA's 354 the end of the data.
    QString command = QStringLiteral("the greeting");
    bool replied = false; // a line came from the server
    bool inAuth = false;  // the login's exchange: what the client sends is never read
    bool inData = false;  // the server took DATA (354)
    bool quitting = false; // QUIT was sent: the replies after it answer nothing of the mail
    const std::function<void(const QString&)>* onReply = nullptr;
};
// The size a server's EHLO reply line announces (RFC 1870): "250-SIZE 104857600" -> 104857600;
// -1 for any other line, 0 for "SIZE" alone or "SIZE 0" (no fixed limit).
qint64 AnnouncedSize(const QString& line)
{
    static const QRegularExpression re(QStringLiteral("^250[ -]SIZE(?:[ \\t]+(\\d{1,18}))?[ \\t]*$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(line);
    if (!m.hasMatch())
        return -1;
    return m.captured(1).toLongLong();
}

// Checked once the server has answered EHLO (and STARTTLS and AUTH), before MAIL FROM: a
// message larger than the server's size is not sent at all.
struct TSizeCheck {
    const TReplies* replies = nullptr;
    qint64 size = 0;
    qint64 limit = 0; // the limit that refused the message; 0: not refused
};

int CheckSize(void* user, char*, char*, int, int)
{
    auto* c = static_cast<TSizeCheck*>(user);
    if (c->replies->sizeLimit > 0 && c->size > c->replies->sizeLimit) {
        c->limit = c->replies->sizeLimit;
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

// The wait for the reply to the end of the data, from the moment its last byte went. The
// transport's own bound ends that wait, but the connection then counts as alive: its close
// sends QUIT and waits for the bound once more, so that one silence held the send for twice
// the bound. At the bound the watch ends the wait itself and shuts the socket, so that the
// QUIT fails at once.
struct TReplyWatch {
    curl_socket_t socket = CURL_SOCKET_BAD; // the connection's, as it was made
    const TReplies* replies = nullptr;
    curl_off_t size = 0;
    std::chrono::seconds bound{0};
    std::optional<std::chrono::steady_clock::time_point> sentAt;
    bool stalled = false;
};

int WatchReply(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded)
{
    auto* w = static_cast<TReplyWatch*>(user);
    if (!w->replies->inData || uploaded < w->size)
        return 0;
    const auto now = std::chrono::steady_clock::now();
    if (!w->sentAt)
        w->sentAt = now;
    else if (now - *w->sentAt >= w->bound) {
        w->stalled = true;
        if (w->socket != CURL_SOCKET_BAD)
            ::shutdown(w->socket, SHUT_RDWR);
        return 1;
    }
    return 0;
}

int NoteSocket(void* user, curl_socket_t socket, curlsocktype)
{
    static_cast<TReplyWatch*>(user)->socket = socket;
    return CURL_SOCKOPT_OK;
}

// The command a line the client sends begins with, as the failures name it; empty for any other
// line.
QString CommandOf(const char* data, size_t size)
{
    QByteArray verb;
    for (size_t i = 0; i < size && i < 9 && data[i] != ' ' && data[i] != '\r' && data[i] != '\n'; ++i)
        verb += char(std::toupper(static_cast<unsigned char>(data[i])));
    if (verb == "MAIL")
        return QStringLiteral("MAIL FROM");
    if (verb == "RCPT")
        return QStringLiteral("RCPT TO");
    for (const char* known : {"EHLO", "HELO", "STARTTLS", "AUTH", "DATA", "RSET", "NOOP", "QUIT"})
        if (verb == known)
            return QString::fromLatin1(known);
    return QString();
}

// What the server sent (CURLINFO_HEADER_IN) is read line by line. Of what the client sends
// (CURLINFO_HEADER_OUT) only the command word is taken, to know what each reply answers; from
// AUTH to its last reply nothing the client sends is read at all, so the login stays unseen.
int ReadReplies(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    auto* r = static_cast<TReplies*>(user);
    if (type == CURLINFO_HEADER_OUT) {
        if (r->inAuth)
            return 0;
        const QString command = CommandOf(data, size);
        // QUIT goes out as the connection closes, also after a failure: what failed stays named.
        if (command == QLatin1String("QUIT"))
            r->quitting = true;
        else if (!command.isEmpty())
            r->command = command;
        r->inAuth = command == QLatin1String("AUTH");
        return 0;
    }
    if (type != CURLINFO_HEADER_IN)
        return 0;
    r->pending.append(data, qsizetype(size));
    qsizetype nl;
    while ((nl = r->pending.indexOf('\n')) >= 0) {
        QString line = QString::fromUtf8(r->pending.left(nl)).trimmed();
        r->pending.remove(0, nl + 1);
        if (line.isEmpty())
            continue;
        r->last = line;
        r->replied = true;
        const bool coded = line.size() >= 3 && line[0].isDigit() && line[1].isDigit() && line[2].isDigit();
        const bool final = coded && (line.size() == 3 || line[3] == u' ');
        if (coded && (line[0] == u'4' || line[0] == u'5') && !r->quitting) {
            r->refusal = line;
            r->refused = r->command;
        }
        if (const qint64 size = AnnouncedSize(line); size >= 0)
            r->sizeLimit = size;
        if (final) {
            if (r->inAuth && !line.startsWith(QLatin1String("334")))
                r->inAuth = false;
            // The client sends the data and its end with no command line of its own: the next
            // reply answers the end of the data.
            if (r->command == QLatin1String("DATA") && line.startsWith(QLatin1String("354"))) {
                r->inData = true;
                r->command = QStringLiteral("the end of DATA");
            }
        }
        if (r->onReply && *r->onReply)
            (*r->onReply)(line);
    }
    return 0;
}

} // namespace

void TSmtpClient::Send(const TSmtpMessage& message)
{
    GlobalInit();
    if (!IsHostText(Host))
        throw ESmtpError(QStringLiteral("Invalid SMTP host name"), TSmtpFailure::Server, QString(), false);
    QStringList rcpts;
    for (const QStringList* l : {&message.To, &message.Cc, &message.Bcc})
        for (const QString& a : *l) {
            const QString addr = AddressOf(a);
            if (!addr.isEmpty())
                rcpts << addr;
        }
    if (rcpts.isEmpty())
        throw ESmtpError(QStringLiteral("No recipient to send to"));
    TMessageStream stream(message);

    CURL* c = curl_easy_init();
    if (!c)
        throw ESmtpError(QStringLiteral("The SMTP client could not be created"));
    curl_slist* rcptList = nullptr;
    for (const QString& r : rcpts)
        rcptList = curl_slist_append(rcptList, ("<" + ToUtf8Replacing(r) + ">").constData());
    char error[CURL_ERROR_SIZE] = {0};
    const QByteArray url = (Security == TSmtpSecurity::ImplicitTls ? QByteArrayLiteral("smtps://")
                                                                   : QByteArrayLiteral("smtp://"))
                         + Host.toUtf8() + "/quvera";
    const QByteArray from = "<" + ToUtf8Replacing(AddressOf(message.From)) + ">";
    const QByteArray user = UserName.toUtf8(), password = Password.toUtf8();
    const QByteArray ca = CAFile.toLocal8Bit();
    TUpload upload{&stream};
    TReplies replies;
    replies.onReply = &OnReply;
    TSizeCheck sizeCheck{&replies, stream.Size(), 0};

    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PORT, long(Port));
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // Every wait has its bound: the connection, each reply (the one to the end of the data,
    // which a server may take long over, too) and a transfer that stops moving: a server that
    // takes DATA and then stops reading holds the send no longer than the others.
    const long bound = long(std::max(1, TimeoutSeconds));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, bound);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, bound);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, bound);
    TReplyWatch replyWatch{CURL_SOCKET_BAD, &replies, curl_off_t(stream.Size()), std::chrono::seconds(bound)};
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, WatchReply);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &replyWatch);
    curl_easy_setopt(c, CURLOPT_SOCKOPTFUNCTION, NoteSocket);
    curl_easy_setopt(c, CURLOPT_SOCKOPTDATA, &replyWatch);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, ca.constData());
    // A login travels only inside TLS: on a plain port it makes STARTTLS required.
    if (Security == TSmtpSecurity::StartTls || (Security == TSmtpSecurity::Plain && Authenticate))
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    if (Authenticate) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcptList);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(stream.Size()));
    curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, CheckSize);
    curl_easy_setopt(c, CURLOPT_PREREQDATA, &sizeCheck);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, ReadReplies);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &replies);

    CURLcode rc = curl_easy_perform(c);
    if (rc == CURLE_ABORTED_BY_CALLBACK && replyWatch.stalled)
        rc = CURLE_OPERATION_TIMEDOUT;
    long response = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response);
    curl_off_t connectTime = 0;
    curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connectTime);
    const bool connected = connectTime > 0 || replies.replied;
    curl_off_t uploaded = 0;
    curl_easy_getinfo(c, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    curl_slist_free_all(rcptList);
    curl_easy_cleanup(c);
    if (rc == CURLE_OK)
        return;
    if (sizeCheck.limit > 0)
        throw ESmtpError(QStringLiteral("The mail is %1 bytes, larger than the %2 bytes the SMTP server takes")
                             .arg(Grouped(stream.Size()), Grouped(sizeCheck.limit))
                         + (stream.LargestName.isEmpty()
                                ? QString()
                                : QStringLiteral("; its largest file is %1 (%2 bytes)")
                                      .arg(stream.LargestName, Grouped(stream.LargestSize))));
    if (rc == CURLE_ABORTED_BY_CALLBACK && !stream.Error().isEmpty())
        throw ESmtpError(stream.Error());
    const QString detail = error[0] && !replyWatch.stalled ? QString::fromUtf8(error)
                                                            : QString::fromUtf8(curl_easy_strerror(rc));
    const QString server = QStringLiteral("The SMTP server %1:%2").arg(Host).arg(Port);
    const auto fail = [&](TSmtpFailure failure, const QString& text, const QString& command) {
        throw ESmtpError(text, failure, command, replies.inData);
    };
    const QString step = replies.inData ? QStringLiteral("during DATA") : QStringLiteral("after ") + replies.command;
    // A reply that refused something ends the send; what it answered tells whom it concerns.
    if (response >= 400 && replies.refusal.startsWith(QString::number(response))) {
        const QString& command = replies.refused;
        const QString answered = server + QStringLiteral(" answered ") + command + QStringLiteral(" with \"")
                                 + replies.refusal + u'"';
        if (rc == CURLE_LOGIN_DENIED)
            fail(TSmtpFailure::Server, QStringLiteral("SMTP authentication failed: ") + answered, command);
        const bool ownCommand = command == QLatin1String("MAIL FROM") || command == QLatin1String("RCPT TO")
                             || command == QLatin1String("DATA") || command == QLatin1String("the end of DATA");
        if (response == 421 || !ownCommand)
            fail(TSmtpFailure::Server, answered, command);
        fail(response < 500 ? TSmtpFailure::Deferred : TSmtpFailure::Mail, ReplyErrorText(replies.refusal), command);
    }
    switch (rc) {
    case CURLE_LOGIN_DENIED:
        fail(TSmtpFailure::Server, QStringLiteral("SMTP authentication failed"), QStringLiteral("AUTH"));
        break;
    case CURLE_USE_SSL_FAILED:
        fail(TSmtpFailure::Server,
             QStringLiteral("The SMTP server offers no STARTTLS: ")
                 + (Authenticate ? QStringLiteral("the login is not sent over a plain connection") : detail),
             QStringLiteral("STARTTLS"));
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        fail(TSmtpFailure::Server, server + QStringLiteral(" cannot be reached: ") + detail, QString());
        break;
    case CURLE_OPERATION_TIMEDOUT:
        if (!connected)
            fail(TSmtpFailure::Server, server + QStringLiteral(" cannot be reached: ") + detail, QString());
        if (replies.inData && uploaded < curl_off_t(stream.Size()))
            fail(TSmtpFailure::Server,
                 server + QStringLiteral(" stopped taking the mail's data for %1 s: ").arg(bound) + detail,
                 replies.command);
        fail(TSmtpFailure::Server,
             server + QStringLiteral(" stopped answering ")
                 + (replies.replied || replies.inData ? step : QStringLiteral("before its greeting"))
                 + QStringLiteral(" for %1 s: ").arg(bound) + detail,
             replies.command);
        break;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UPLOAD_FAILED:
        // No refusal: the connection went, or the server's words were no SMTP reply.
        fail(TSmtpFailure::Server, server + QStringLiteral(" closed the connection ") + step + QStringLiteral(": ") + detail,
             replies.command);
        break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
        fail(TSmtpFailure::Server, detail, replies.command);
        break;
    default:
        break;
    }
    // Any other failure of the transfer is not the mail's.
    fail(TSmtpFailure::Server, server + QStringLiteral(" failed ") + step + QStringLiteral(": ") + detail,
         replies.command);
}
