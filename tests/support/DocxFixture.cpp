/*
 * Builds small .docx packages from strings and reads them back. The builders nest: paragraphs go
 * into cells, cells into rows, rows into a table, and the joined XML is the body that WriteDocx
 * wraps and zips with the fixed parts around it. PartBytes takes one part out again through
 * libzip, and BodyText scans the main part it returns. XmlPartsProblems leaves the judgement to
 * Python and xmllint. No state is kept between calls: everything passes through arguments and the
 * file at the path.
 */
#include "DocxFixture.h"

#include <QFile>
#include <QProcess>

#include <zip.h>

namespace docxfix {

namespace {

// The ampersand goes first: done last, it would turn the "&lt;" made from "<" into "&amp;lt;".
// Quotes stay as they are, so the result fits element text, not an attribute value.
QString Escape(QString s)
{
    s.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;")).replace(u'>', QStringLiteral("&gt;"));
    return s;
}

void Add(zip_t* z, const char* name, const QByteArray& bytes)
{
    // libzip copies nothing until close; the buffer is freed by it.
    char* copy = static_cast<char*>(malloc(std::size_t(bytes.size())));
    memcpy(copy, bytes.constData(), std::size_t(bytes.size()));
    // The final 1 hands the buffer to libzip, which releases it with free(); the copy must
    // therefore come from malloc, not new[].
    zip_source_t* src = zip_source_buffer(z, copy, zip_uint64_t(bytes.size()), 1);
    zip_file_add(z, name, src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
}

} // namespace

// The side margins are fixed and header and footer take no room, so the text height is pageHeight
// - top - bottom: 16838 with margins of 1440 leaves 13958 twips.
QString Section(int pageHeight, int top, int bottom)
{
    return QStringLiteral("<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"%1\"/><w:pgMar w:top=\"%2\" w:right=\"1440\" "
                          "w:bottom=\"%3\" w:left=\"1440\" w:header=\"0\" w:footer=\"0\" w:gutter=\"0\"/></w:sectPr>")
        .arg(pageHeight)
        .arg(top)
        .arg(bottom);
}

void WriteDocx(const QString& path, const QString& bodyXml, const QString& sectPr)
{
    // The "rels" default covers both relationship parts; the main part and the styles need
    // overrides, since the "xml" default would only call them plain XML.
    const QByteArray types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "<Override PartName=\"/word/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
        "</Types>";
    const QByteArray rels = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                            "<Relationship Id=\"rId1\" "
                            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                            "Target=\"word/document.xml\"/></Relationships>";
    // The target is relative to the folder of the owning part, word/, so it means word/styles.xml.
    const QByteArray docRels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
        "Target=\"styles.xml\"/></Relationships>";
    // Sizes are in half-points: 22 is 11 pt, the same as P gives its runs.
    const QByteArray styles = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                              "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                              "<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"22\"/></w:rPr></w:rPrDefault>"
                              "</w:docDefaults></w:styles>";
    // The body is joined with + and not put in by arg(), so a "%1" in its text survives. The
    // section properties must be the last child of w:body.
    const QString doc = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                       "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/"
                                       "main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                       "relationships\"><w:body>") +
                        bodyXml + (sectPr.isEmpty() ? Section(16838, 1440, 1440) : sectPr) +
                        QStringLiteral("</w:body></w:document>");
    QFile::remove(path);
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    Add(z, "[Content_Types].xml", types);
    Add(z, "_rels/.rels", rels);
    Add(z, "word/_rels/document.xml.rels", docRels);
    Add(z, "word/styles.xml", styles);
    // The temporary from toUtf8() may die right after the call because Add copies its bytes;
    // libzip reads the copies only in zip_close.
    Add(z, "word/document.xml", doc.toUtf8());
    zip_close(z);
}

// xml:space="preserve" keeps blanks at the ends of a run, which matter when a text is split over
// runs. An empty list gives an empty paragraph.
QString P(const QStringList& runs)
{
    QString s = QStringLiteral("<w:p>");
    for (const QString& r : runs)
        s += QStringLiteral("<w:r><w:rPr><w:sz w:val=\"22\"/></w:rPr><w:t xml:space=\"preserve\">") + Escape(r) +
             QStringLiteral("</w:t></w:r>");
    return s + QStringLiteral("</w:p>");
}

// It is a paragraph without text, so BodyText gives an empty line for it.
QString PageBreak() { return QStringLiteral("<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>"); }

// arg() works on the literal before the text is appended, so a "%1" in the cell's text is left
// alone.
QString Tc(const QString& text, int width)
{
    return QStringLiteral("<w:tc><w:tcPr><w:tcW w:w=\"%1\" w:type=\"dxa\"/></w:tcPr>").arg(width) + P(text) +
           QStringLiteral("</w:tc>");
}

QString Tr(const QStringList& cells, int exactHeight)
{
    QString s = QStringLiteral("<w:tr>");
    // With 0 or less the row grows with its content; an exact height holds even when the text is
    // taller.
    if (exactHeight > 0)
        s += QStringLiteral("<w:trPr><w:trHeight w:val=\"%1\" w:hRule=\"exact\"/></w:trPr>").arg(exactHeight);
    return s + cells.join(QString()) + QStringLiteral("</w:tr>");
}

QString Tbl(const QStringList& rows)
{
    int cols = 0;
    // The column count comes from the first row alone. The closing ">" in the pattern keeps
    // "<w:tcPr>" out of the count, and cell text cannot match because Escape has replaced its "<".
    // Two cells give two grid columns of 2000, whatever widths the cells carry.
    if (!rows.isEmpty())
        cols = int(rows[0].count(QStringLiteral("<w:tc>")));
    QString grid = QStringLiteral("<w:tblGrid>");
    for (int i = 0; i < cols; ++i)
        grid += QStringLiteral("<w:gridCol w:w=\"2000\"/>");
    grid += QStringLiteral("</w:tblGrid>");
    return QStringLiteral("<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr>") + grid +
           rows.join(QString()) + QStringLiteral("</w:tbl>");
}

QByteArray PartBytes(const QString& path, const QString& part)
{
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    // A package that cannot be opened gives the same empty answer as an absent or empty part.
    if (!z)
        return {};
    QByteArray data;
    zip_stat_t st;
    if (zip_stat(z, part.toUtf8().constData(), 0, &st) == 0) {
        data.resize(qsizetype(st.size));
        zip_file_t* f = zip_fopen(z, part.toUtf8().constData(), 0);
        if (f) {
            zip_fread(f, data.data(), st.size);
            zip_fclose(f);
        }
    }
    // Closes the archive without writing anything to it.
    zip_discard(z);
    return data;
}

QString BodyText(const QString& path)
{
    // Paragraph texts read without the layer under test: a plain scan of the main part.
    const QString xml = QString::fromUtf8(PartBytes(path, QStringLiteral("word/document.xml")));
    QStringList paras;
    qsizetype i = 0;
    while ((i = xml.indexOf(QStringLiteral("<w:p"), i)) >= 0) {
        // "<w:p" also begins "<w:pPr" and "<w:pgSz"; the character after it tells a paragraph from
        // those.
        const QChar after = i + 4 < xml.size() ? xml[i + 4] : QChar();
        if (after != u'>' && after != u' ' && after != u'/') {
            i += 4;
            continue;
        }
        const qsizetype end = xml.indexOf(QStringLiteral("</w:p>"), i);
        const qsizetype selfEnd = xml.indexOf(QStringLiteral("/>"), i);
        const qsizetype close = xml.indexOf(u'>', i);
        // The tag closes itself when "/>" comes before its first ">": in "<w:p/>" they are at 4
        // and 5. Such a paragraph still counts as an empty line.
        if (selfEnd >= 0 && selfEnd < close) {
            paras << QString();
            i = close;
            continue;
        }
        const QString p = xml.mid(i, end - i);
        QString text;
        qsizetype t = 0;
        while ((t = p.indexOf(QStringLiteral("<w:t"), t)) >= 0) {
            const QChar c = t + 4 < p.size() ? p[t + 4] : QChar();
            // Passes over longer names such as "<w:tab" and "<w:tbl".
            if (c != u'>' && c != u' ') {
                t += 4;
                continue;
            }
            const qsizetype gt = p.indexOf(u'>', t);
            if (p[gt - 1] == u'/') {
                t = gt;
                continue;
            }
            const qsizetype e = p.indexOf(QStringLiteral("</w:t>"), gt);
            // For "<w:t>ab</w:t>" gt is 4 and e is 7, so two characters are taken from 5.
            text += p.mid(gt + 1, e - gt - 1);
            t = e;
        }
        // The reverse order of Escape: "&amp;lt;" must end as "&lt;", and would become "<" if the
        // ampersand were restored first.
        text.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        paras << text;
        i = end;
    }
    return paras.join(u'\n');
}

QString XmlPartsProblems(const QString& path)
{
    // The unpacking is Python's, not libzip's, so the check shares no code with the writer.
    static const char kScript[] = R"(
import subprocess, sys, zipfile
problems = []
with zipfile.ZipFile(sys.argv[1]) as z:
    names = [n for n in z.namelist() if n.endswith('.xml') or n.endswith('.rels')]
    if not names:
        problems.append('no XML part')
    for n in names:
        r = subprocess.run(['xmllint', '--noout', '-'], input=z.read(n), capture_output=True)
        if r.returncode != 0:
            problems.append(n + ': ' + r.stderr.decode('utf-8', 'replace'))
sys.stdout.write('\n'.join(problems))
)";
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(kScript), path});
    // Also false when python3 could not be started at all.
    if (!p.waitForFinished(60000))
        return QStringLiteral("the reader did not finish");
    // A script that dies, say on a file that is no zip, prints nothing to standard output; without
    // this test that would read as no problems.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("the reader failed: ") + QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace docxfix
