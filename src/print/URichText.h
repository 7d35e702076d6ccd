#pragma once
// The working text of the print-document engine: lines of characters, each character with its
// own font name, size, colour and style. Filled from plain text or from the rich-text (RTF)
// templates the print forms are stored in; the engine keeps no control, only this model.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "uGeneralFunctions.h"

struct TCharFormat {
    QString Name = QStringLiteral("Arial");
    int Size = 10;                    // points
    TGeneralFunctions::TColor Color = 0;  // clBlack
    quint8 Style = 0;                 // TFont style bits
    bool operator==(const TCharFormat&) const = default;
};

struct TRichLine {
    QString Text;
    QList<TCharFormat> Formats;  // one per character of Text

    TRichLine() = default;
    TRichLine(const QString& text, const TCharFormat& fmt) : Text(text), Formats(text.size(), fmt) {}
    // The format of character i, or of the last character (the default for an empty line).
    TCharFormat FormatAt(qsizetype i, const TCharFormat& fallback) const;
    void Insert(qsizetype at, const QString& s, const TCharFormat& fmt);
    void Remove(qsizetype at, qsizetype n);
    void Replace(qsizetype at, qsizetype n, const QString& s, const TCharFormat& fmt);
    void Append(const TRichLine& other);
};

class TRichText {
public:
    QList<TRichLine> Lines;
    TCharFormat DefaultFormat;

    int LineCount() const { return int(Lines.size()); }
    bool IsEmpty() const { return Lines.isEmpty(); }
    void Clear() { Lines.clear(); }
    // Plain lines in the default format (the text split at line breaks).
    void SetPlainText(const QString& text);
    void AddPlainLine(const QString& line) { Lines.append(TRichLine(line, DefaultFormat)); }
    // An RTF document: font table, colour table, \b \i \ul \fs \f \cf \plain \par \line \tab
    // \'hh (Windows-1252) \uN; other destinations are skipped.
    void LoadRtf(const QByteArray& rtf);
    // A file: RTF when it starts with "{\rtf", otherwise Windows-1252 (or UTF-8 with a BOM) text.
    bool LoadFromFile(const QString& path);
    // All lines joined with "\n" (the last one without).
    QString PlainText() const;
    QStringList PlainLines() const;
    // The whole text has no non-blank character.
    bool IsBlank() const;
};
