#pragma once
// Texts written into files that other programs read: what such a file cannot hold, or a reader
// would take for something else, made into what it stands for.

#include <QByteArray>
#include <QString>
#include <QStringView>

// The text with each lone surrogate (half of a pair standing without its other half) replaced by
// U+FFFD, the replacement character. Qt's own conversion to UTF-8 writes '?' for one; files for
// other programs write the replacement character instead, which is what a reader shows for it.
QString WithoutLoneSurrogates(const QString& s);
// The UTF-8 of the text, each lone surrogate written as U+FFFD.
QByteArray ToUtf8Replacing(QStringView s);

// The text with each character below U+0020 other than TAB, and U+007F, replaced by one blank,
// so the text keeps its length: for a printer, where such a character would act as a code, and
// for a drawn page, where it would show as a box. With keepLineFeeds a LF stays too (a drawn
// text box breaks its lines there).
QString BlankControlCharacters(const QString& s, bool keepLineFeeds = false);

// What a file for other programs leaves out of a text, each routine giving back the text itself
// when it holds none of them and adding the number left out to leftOut when one is given.
// U+0000: many readers end a text there, and XML has no form for it.
QString WithoutNul(const QString& s, qsizetype* leftOut = nullptr);
// The control characters below U+0020 other than TAB, LF and CR, and U+FFFE and U+FFFF: XML has
// no form for them (its writer leaves them out), and an HTML reader takes them for errors.
QString WithoutMarkupForbidden(const QString& s, qsizetype* leftOut = nullptr);
// U+0081, U+008D, U+008F, U+0090 and U+009D, in a file written as Windows-1252: the code page
// leaves their bytes undefined, so iconv and Python refuse the file, and an 8-bit printer may
// take one for a control code. (The codec keeps them, so that 8-bit data written and read
// again stays byte for byte; a file for other programs leaves them out.)
QString WithoutCp1252UndefinedSlots(const QString& s, qsizetype* leftOut = nullptr);

// "1 character <what> was left out" or "<n> characters <what> were left out", for a trace line.
QString CharactersLeftOut(qsizetype n, const QString& what);
