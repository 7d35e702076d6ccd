#pragma once
// Windows-1252, the 8-bit code page of the files, registry texts and database columns the program
// writes as "ANSI". Table driven; it does not use QStringConverter, which has no
// Windows-1252 in every Qt build.
//
// The five bytes the standard table leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the
// C1 controls of the same value both ways, as Windows' MultiByteToWideChar does, so every one of
// the 256 bytes survives a round trip. A character without a byte becomes '?' (a surrogate pair
// counts as one character and gives one '?').

#include <QByteArray>
#include <QString>
#include <QStringView>

// The character of a byte.
char16_t Cp1252ToUnicode(unsigned char byte) noexcept;
// The byte of a UTF-16 code unit, or -1 when Windows-1252 has none.
int UnicodeToCp1252(char16_t ch) noexcept;
// Whether ch is one of the five C1 controls kept for the bytes the standard table leaves
// undefined (U+0081, U+008D, U+008F, U+0090, U+009D).
bool IsCp1252UndefinedSlot(char16_t ch) noexcept;

QString FromCp1252(const char* data, qsizetype size);
QString FromCp1252(const QByteArray& bytes);

QByteArray ToCp1252(QStringView text);
QByteArray ToCp1252(const QString& text);
