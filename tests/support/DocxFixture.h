#pragma once
// Minimal word-processing documents for tests, written from body XML: no template comes from
// elsewhere. The builders give the XML of paragraphs (optionally split into several runs), tables,
// rows (optionally of an exact height) and cells.

#include <QString>
#include <QStringList>

namespace docxfix {

// Writes a .docx whose body is bodyXml followed by an A4 section (or sectPr when given).
void WriteDocx(const QString& path, const QString& bodyXml, const QString& sectPr = QString());
// A section of the given page height and margins (twips).
QString Section(int pageHeight, int top = 720, int bottom = 720);

// A paragraph of one run per text: P({"~na", "me"}) splits a placeholder over two runs.
QString P(const QStringList& runs);
inline QString P(const QString& text) { return P(QStringList{text}); }
QString PageBreak();
// A cell of the given width (twips), holding one paragraph.
QString Tc(const QString& text, int width = 2000);
// A row of cells; height > 0 gives an exact height in twips.
QString Tr(const QStringList& cells, int exactHeight = 0);
QString Tbl(const QStringList& rows);

// The text of every paragraph of the main body, in order, one per line ("\n" joined).
QString BodyText(const QString& path);
// The raw bytes of one part of a package ("" when it is not there).
QByteArray PartBytes(const QString& path, const QString& part);

// Every XML part of a package (the .xml and .rels members) checked by an independent reader:
// Python's zipfile unpacks them and xmllint parses each. Empty when all are well-formed,
// otherwise the reader's messages.
QString XmlPartsProblems(const QString& path);

} // namespace docxfix
