#pragma once
// The references (":name") of a text a user wrote, for a mail or a message box: the text is cut
// into pieces of written text and the values of the names, each name looked up once.

#include <QString>

#include <functional>
#include <vector>

// A piece of a text whose references were replaced: written text, or the value of a name.
struct TRefPiece {
    QString Text;
    bool Value = false;
};

// The value of a name in value; false when no variable has that name.
using TRefLookup = std::function<bool(const QString& name, QString& value)>;

// A reference is ":" and the longest run of ASCII letters, digits and "_" after it (variables
// such as _MainCurr start with "_"), so punctuation ends a name: ":custname," names custname. A
// ":" with no name after it, and a name lookup does not know, stay as written, colon included:
// "10:30", "https://", "Note:" and an unknown ":name" arrive as typed. A value is never read for
// references again. With fileNames, a "qvpfile_" name runs to the next blank or line end and
// stands for itself without its colon, as a mail's attachment items read it.
std::vector<TRefPiece> RefPieces(const QString& text, const TRefLookup& lookup, bool fileNames = false);
// The pieces joined as they stand.
QString JoinRefPieces(const std::vector<TRefPiece>& pieces);
