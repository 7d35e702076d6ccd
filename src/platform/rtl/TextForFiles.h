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
