#pragma once
// An SQL text cut into the pieces the server's lexer sees: code, quoted texts, quoted names and
// comments. Scanners of statement texts (one statement or several, placeholders in or out of a
// quoted text) read these instead of counting quotes themselves, so that a ";" or an apostrophe
// inside a form they do not know never turns their reading. What differs by server comes from
// the kind's facts (DbFacts).

#include "uDbKind.h"

#include <QList>
#include <QString>

enum class TSqlSpanKind {
    Code,
    Literal,      // '...', quotes included
    QuotedName,   // "..." or `...`, quotes included
    DollarQuoted, // $tag$...$tag$, both tags included
    Comment,      // a whole comment, or the opener /*! or closer */ of an executable comment
};

struct TSqlSpan {
    TSqlSpanKind Kind = TSqlSpanKind::Code;
    qsizetype Start = 0;
    qsizetype End = 0; // one past the last character
    // The closing delimiter of a quoted form ("'", "\"", "`", "$tag$"); empty for code and comments.
    QString Close;
    // False when the text ends before the form's closing delimiter.
    bool Closed = true;
};

// The spans of text, in order and without gaps. The code inside an executable comment is code.
QList<TSqlSpan> SqlSpans(const QString& text, TDbKind kind);
