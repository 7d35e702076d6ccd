#pragma once
// TIniFile: a Windows-style INI file, read and written the way the Windows profile functions do.
//  - Section and key names compare without regard to case; blanks around names and values are
//    dropped. A value is the raw text after the first '=' (quotes and ';' inside it are kept).
//  - Lines starting with ';' are comments. Lines that are neither a section, a key nor a comment
//    are kept and otherwise ignored.
//  - Reads see the first section of a name and the first key of a name inside it. A write
//    changes that key in place (keeping its spelling) or adds the key after the last non-blank
//    line of that section, or adds the section at the end of the file. EraseSection and
//    DeleteKey remove every occurrence, so nothing of the name is left to read.
//  - Every call reads the file as it is on disk, and every change is written to disk at once
//    (replacing the file in one step), so separate objects and programs see each other's
//    changes. Comments, unknown lines, the line breaks and the encoding of the file are kept.
//  - Encoding: a BOM (UTF-8, UTF-16) decides; otherwise the file is UTF-8 when its bytes are
//    valid UTF-8, else Windows-1252. A new file is Windows-1252 with CR LF line breaks.
// A missing or unreadable file reads as empty. A change that cannot be written raises
// EQvError("Unable to write to <file>"); names and values that would break the line structure
// (line breaks, ']' in a section name, '=' in a key name) raise EQvError before anything is
// written.
// A private file (one that holds secrets) is written owner-only (0600), and a symlink at its
// place is replaced rather than written through (WritePrivateFile).

#include <QString>

class TStringList;

class TIniFile {
public:
    explicit TIniFile(const QString& FileName, bool Private = false);

    const QString& FileName() const { return FFileName; }

    // Default when the key is absent; a present key with an empty value gives "".
    QString ReadString(const QString& Section, const QString& Ident, const QString& Default) const;
    void WriteString(const QString& Section, const QString& Ident, const QString& Value);
    // Decimal, or hexadecimal after "0x" or "$"; Default when absent or not a number.
    int ReadInteger(const QString& Section, const QString& Ident, int Default) const;
    void WriteInteger(const QString& Section, const QString& Ident, int Value);
    // An integer other than 0 is true; a text that is not an integer (such as "true") gives
    // Default. Written as "1" or "0".
    bool ReadBool(const QString& Section, const QString& Ident, bool Default) const;
    void WriteBool(const QString& Section, const QString& Ident, bool Value);

    // Each fills Strings anew: the section names in file order; the key names of a section in
    // file order; the section as name=value items.
    void ReadSections(TStringList& Strings) const;
    void ReadSection(const QString& Section, TStringList& Strings) const;
    void ReadSectionValues(const QString& Section, TStringList& Strings) const;
    // As the Windows functions report them: a section counts as present when it holds a key.
    bool SectionExists(const QString& Section) const;
    bool ValueExists(const QString& Section, const QString& Ident) const;

    void EraseSection(const QString& Section);
    void DeleteKey(const QString& Section, const QString& Ident);
    // Every change is already on disk; kept for callers that flush explicitly.
    void UpdateFile();

private:
    QString FFileName;
    bool FPrivate = false;
};
