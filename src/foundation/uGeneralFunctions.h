#pragma once
// The settings, session-state and utility object of one database session, reached everywhere as
// dbm.gf. All state is per session and used by one thread at a time.
//
// The helper methods are grouped by family, each family in a source file of its own:
//   uGeneralFunctions.cpp         construction, local settings, variables, record-id limits,
//                                 auto-numbers, table-name lowering, lost-connection test
//   uGeneralFunctions_Text.cpp    items of separated lists, replacing, padding, quoting, XML lookups
//   uGeneralFunctions_Values.cpp  number text, rounding, serial numbers, database date texts
//   uGeneralFunctions_Conditions.cpp, _Validation.cpp, _Files.cpp, _Display.cpp, _Ciphers.cpp,
//   _Redis.cpp, _LDS.cpp          the families named by the section headings below

#include "DateTime.h"
#include "FieldTypes.h"
#include "Format.h"
#include "StringList.h"
#include "XmlDoc.h"

#include <QString>
#include <QByteArray>
#include <functional>
#include <memory>
#include <vector>

class TDoDebug;
class TClientDataSet;
class QFont;

enum TPickListMode { plmStartwith, plmAnywhere, plmEndsWith, plmNone };

// One auto-generated field value waiting for its number.
struct TAutoGenRec {
    QString Transid, FieldName, Prefix, Schema, TableName, RType, Expression, SQLString, MemNo,
        ParentTransid, ParentFldName, Value, PrefixField;
    double RecordId = 0;
    int Rowno = 0;
    std::unique_ptr<TStringList> ParentList; // owned, may be absent
    bool Active = false;
    bool RecordidUpdated = false;
};
using pAutoGenRec = TAutoGenRec*;
using TAutoGenList = std::vector<std::unique_ptr<TAutoGenRec>>;

// One field value with its previous state, as the master-detail maps read it from a structure's
// bulk row store.
struct TFieldData {
    QString Value, OldValue, datatype, table;
    double id = 0, oldid = 0;
};
using pFieldData = TFieldData*;

// The rows of one table held in memory by the bulk save in CSV mode.
struct TRapidDataRec {
    QString TblName, FldNames;
    std::unique_ptr<TStringList> FldVals = std::make_unique<TStringList>();
};
using pRapidDataRec = TRapidDataRec*;

class TGeneralFunctions {
public:
    TGeneralFunctions();
    ~TGeneralFunctions();
    TGeneralFunctions(const TGeneralFunctions&) = delete;
    TGeneralFunctions& operator=(const TGeneralFunctions&) = delete;

    // ---- Local settings and application settings -------------------------------------------
    QString GetRegistry(const QString& RegistryString) const;
    void SetRegistry(const QString& RegistryString, const QString& KeyValue);
    QString GetGlobalProperty(const QString& propname) const;

    // ---- Variables --------------------------------------------------------------------------
    bool IsSysVar(const QString& S) const;
    bool IsAppVar(const QString& S) const;
    void GetUsedGlobalVarsInSqlParams(TClientDataSet* SqlCds);
    void GetUsedGlobalVarsInExpr(const QString& fld_expr);
    QString GlobalVarsInExprAndSqls() const;

    // ---- Record ids and auto-numbers ---------------------------------------------------------
    void SetConnectVariables();
    void ClearAutoGenData(bool DelModRec);

    // ---- Lookups in caller datasets -----------------------------------------------------------
    QString GetDefName(const QString& cName, TClientDataSet* fontCDS) const;
    bool UserAccess(const QString& cName, TClientDataSet* fontCDS) const;

    // ---- SQL text and errors ----------------------------------------------------------------
    // The statement with the table names after FROM and JOIN and after the keyword Sub_Str
    // (" update ", " into ", " table ") lowered; texts, quoted names, comments and line breaks
    // stay as written (uGeneralFunctions_TableNames.cpp).
    QString CallChangeTableNametoLowercase(const QString& ORG_SQL, const QString& Sub_Str) const;
    bool IsDBErrMessage(const QString& sErrMsg);

    // ---- Text helpers (uGeneralFunctions_Text.cpp) ------------------------------------------
    // Every helper here is free of state; only RemoveCommas, RemoveSeparator and
    // MakeFormatString read the session's separators. Positions count from 1.

    // Items of separated lists. An item is returned as it stands; a position outside the list
    // gives "".
    QString GetNthString(const QString& SrcString, int StrPos) const;
    QString GetNthString(const QString& SrcString, int StrPos, QChar Separator) const;
    QString GetNthString(const QString& SrcString, int StrPos, const QString& Separator) const;
    int GetSeperatorCount(const QString& SrcStr, QChar Seperator) const;
    int CountNumberOfComma(const QString& FieldValue) const;
    int PosOfLastSeperator(const QString& Str, const QString& Seperator) const;
    int SubStringOccurences(const QString& subString, const QString& sourceString, bool caseSensitive) const;
    std::unique_ptr<TStringList> SplitString(const QString& S, const QString& Delimiter) const;
    QString GetQuotedStr(const QString& DelimitedStr, const QString& Delimiter) const;
    QString getValueBetweenCurlyBraces(const QString& dccaptionStr) const;
    QString GetValueFromStringList(const QString& InputStr, const QString& ValSide) const;

    // Replacing and removing.
    QString FindAndReplace(const QString& S, const QString& FindWhat, const QString& ReplaceWith) const;
    QString ReplaceStr(const QString& s, const QString& findstr, const QString& replstr) const;
    QString RemoveCommas(const QString& S) const;
    // Numbers between the display and the server. The server's form is digits with "." as the
    // decimal mark and no grouping, whatever the display's separators; only what a user types or
    // sees is written with LocDecimalSeparator and LocThousandSeparator.
    // A number as the display writes it, in the server's form.
    QString ServerNumberText(const QString& Shown) const;
    // A number text the server gave, as the display writes it (without grouping); a text that is
    // not in the server's form is returned as it is.
    QString ShownNumberText(const QString& Server) const;
    QString RemoveSeparator(const QString& S) const;
    QString RemoveSpecificChar(QChar ch, const QString& S) const;
    QString RemoveAmpherSand(const QString& PString) const;
    QString RemoveSlash(const QString& PString) const;
    QString RemoveSpace(const QString& PString) const;
    QString RemoveExtraSpaces(const QString& PString) const;
    QString TrimToSingleSpace(const QString& s) const;
    QString RemoveDynamicFilterCBraces(const QString& Input) const;
    QString ReplaceSpecialChars(const QString& sVal) const;
    QString ReplaceInvalidFileNameChars(const QString& FileName) const;
    QString FormatXmlString(const QString& str) const;
    QString DoubleQuotedStr(const QString& S) const;

    // Padding, repeating and masks. Padding never cuts a longer text.
    QString Pad(const QString& S, int MaxLength, QChar c) const;
    QString RightPad(const QString& S, int MaxLength, QChar c) const;
    QString LeftPad(const QString& S, int MaxLength, QChar c) const;
    QString RepeatString(const QString& s, int n) const;
    QString AddString(const QString& str, int RepeatTime) const;
    QString MakeFormatString(int Width, int Decimals) const;
    int ConvertCRCNo(int Total) const;

    // Lookups among the direct children of a node; a null node in or out means "none".
    TXMLNode SeekNode(const TXMLNode& N, const QString& Name, const QString& Attr, const QString& Value) const;
    // Reads each child of that name as text: a child holding elements raises EQvError.
    TXMLNode SeekNode(const TXMLNode& N, const QString& Name, const QString& Value) const;
    TXMLNode FindNode(const TXMLNode& n, const QString& name) const;
    TXMLNode writenode(const TXMLNode& pnode, const QString& name, const QString& value) const;

    // ---- Values, numbers and dates (uGeneralFunctions_Values.cpp) ---------------------------
    // Number texts shown and typed use LocDecimalSeparator and LocThousandSeparator; every
    // reading of a text as a number or date uses the process-wide FormatSettings().

    // Number text.
    QString InsertCommas(const QString& Value) const;
    QString InsertSeparator(const QString& S) const;
    QString FormatValue(const QString& value, int Declen) const;
    int strtointz(const QString& s) const;
    double strtofloatz(const QString& s) const;
    TDateTime strtodtz(const QString& s) const;
    bool Isnumeral(const QString& s) const;
    QString IsEmptyValue(const QString& Value, const QString& DataType) const;
    double GetNumericVerNo(const QString& verno) const;

    // Rounding.
    double RealRound(double num, int d) const;
    double PRound(double num, int d) const;
    double RoundEx(double AInput, int APlaces) const;

    // Serial numbers and time stamps of the session.
    double GenerateNumber();
    QString GetNumber();
    double Gen_id(const QString& TableName, int Incr);
    QString NowString();
    QString NowStringWithPriority(const QString& sPriority);

    // Dates and database texts.
    QString ConvertToDBDateTime(const QString& dbtype, TDateTime Dt) const;
    QString ConvertDateTime(const QString& dbtype, TDateTime Dt) const;
    QString SQLTrimLower(const QString& dbtype) const;
    QString ToShortDateFormat(const QString& dbtype, const QString& MyDate) const;
    QString GetFormatedDate(const QString& dtStr) const;
    TDateTime GetAutoFilledDate(const QString& ADate);
    QString GetDayOf(TDateTime DT) const;
    TDateTime LocaleToGMT(TDateTime Value) const;
    TDateTime GMTToLocale(TDateTime Value) const;
    void QvpGetLocaleInfo();

    // Fixed words.
    QString GetDataType(TFieldType fldDataType) const;
    QString GetWFString(int stint) const;
    int GetWFInt(const QString& stat) const;
    quint8 getcharacterset(const QString& s) const;
    QString Bool2Str(bool f) const;
    bool Str2Bool(const QString& s) const;

private:
    // Completes each typed part of a date to the widths in DayLen, MonLen and YearLen.
    QString FillDateParts(const QString& S, QChar Sep) const;
    // Minutes to add to local time to get UTC, daylight saving included.
    int GetTimeZoneBias() const;

public:

    // ---- Condition rows to expression text (uGeneralFunctions_Conditions.cpp) ---------
    // CONDITIONS-BEGIN
    // One filter condition as text of the expression language. op is given by its words
    // ("less than", "between", "containing", "isempty", ...; any case); dtype "d" writes
    // literal values as dates, "n" as numbers, anything else as text. A value starting with ":"
    // names a field or variable. An unknown operator gives "". A value that would stand inside
    // a {...} literal may not hold "{" or "}" (the language has no escape): EQvError.
    //
    // A "T"/"F" expression: iif (condition , {T} , {F}). Also takes "less_than" and the other
    // single comparisons with underscores.
    QString ConvertToExpr(const QString& fldname, const QString& dtype, const QString& op, const QString& fldvalue,
                          const QString& fldvalue1) const;
    // The bare condition in brackets, to be joined with "&" and "|".
    QString GetCondStr(const QString& fldname, const QString& dtype, const QString& op, const QString& fldvalue,
                       const QString& fldvalue1) const;
    // A condition sentence such as "Amount Less Than or Equal to 100" (operator words
    // case-sensitive) as the field part followed by a "T"/"F" expression.
    QString ConvertToExprSet(const QString& exprstr) const;
    // CONDITIONS-END

    // ---- Input validation (uGeneralFunctions_Validation.cpp) --------------------------
    // VALIDATION-BEGIN
    // Checks of typed values and names. All are free of state, except that CheckMatch leaves
    // its message in MatchErrorStr and IsKeyword builds srlKeyWords on its first call.

    // True when value satisfies matchstring: one of the keywords isemail, isalpha, isnumeric,
    // isalphanumeric, isphone, initcaps, caps, small (in any case), or else a file-name mask
    // (*, ?, [a-z], [!...]; the letters a..z ignore case) that value must match as a whole.
    // MatchErrorStr is emptied first and gets the message of a failed keyword check; a failed
    // mask leaves it empty. A malformed mask raises EQvError.
    bool CheckMatch(const QString& matchstring, const QString& value);
    bool IsValidEmailid(const QString& Mailid) const;
    // Trimmed, every character a..z, A..Z, 0..9 or "_"; nothing left passes.
    bool IsAlphaNumeric(const QString& s) const;
    // Lower-cased and trimmed, every character found in schar; nothing left passes.
    bool IsAlphaNumeric(const QString& s, const QString& schar) const;
    // Only allowed characters, with at least one digit and one non-digit.
    bool AlphaNumericCheck(const QString& s) const;
    // The complaint about a name, "" when it is acceptable (an empty name gives "": no rule
    // finds anything in it).
    QString isValidName(const QString& nm) const;
    QString isValidName(const QString& nm, qint32 allowed) const;
    // One of the platform's own column names (createdon, wkid, ...), in any case.
    bool IsDefaultFldName(const QString& S) const;
    // A reserved SQL word or a function of the expression language, in any case.
    bool IsKeyword(const QString& fname);

private:
    // The validators behind the keywords of CheckMatch; an empty value fails each of them,
    // except IsInitCapsPattern, which passes a value without words.
    bool IsEmailPattern(const QString& value) const;
    bool IsAlphaPattern(const QString& value) const;
    bool IsNumericPattern(const QString& value) const;
    bool IsAlphaNumericPattern(const QString& value) const;
    bool IsPhonePattern(const QString& value) const;
    bool IsInitCapsPattern(const QString& value) const;
    bool IsCapsPattern(const QString& value) const;
    bool IsSmallPattern(const QString& value) const;
    // The first character is an upper-case letter (Unicode).
    bool StartsWithCapital(const QString& value) const;

public:
    // VALIDATION-END

    // ---- Files, processes and network drives (uGeneralFunctions_Files.cpp) ------------
    // FILES-BEGIN
    // Paths use '/'. A pattern has '*' and '?' only in its last component, matched without
    // regard to case, and "name.*" also matches "name" without an extension; a last component
    // without wildcards names one entry exactly. Listings include hidden entries but never "."
    // and "..", and come in name order, so results do not depend on the file system's order.

    // Network drives. Linux has no drive letters to map a share to: a path that is reachable as
    // it stands (a local folder, a share mounted by the system) is accessible; any other path
    // with credentials set fails with EQvError("Network drive mapping is not supported on this
    // platform"), traced and logged. Nothing is ever mapped, so DisconnectMap returns false.
    bool IsAccessiblePath(const QString& sPath);
    bool DisconnectMap(const QString& sPath, bool IsInitCall);

    // Files and folders.
    // Deletes the files matching a pattern (folders are kept), or the one file or folder tree
    // named without wildcards. Failures are not reported.
    void DeleteFilesFromFolder(const QString& PathWithPattern);
    // True when nothing but "thumbs.db" (any case, which it deletes) is inside; a folder that
    // cannot be listed counts as empty.
    bool IsDirectoryEmpty(const QString& directory);
    // Removes the folder and then its parents while each is empty; stops silently.
    void DeleteDirectories(const QString& DirName);
    // Deletes the *.res and *.cls files of StartPath + "Structures/" + AppName.
    void DeleteStructureResource();
    // Read-only is a missing owner-write permission; a missing file counts as read-only.
    bool FileIsReadOnly(const QString& FileName) const;
    // Gives the owner write permission back; true when the file is writable afterwards.
    bool RemoveReadOnly(const QString& FileName) const;
    // Deletes a read-only file; failures are traced and logged.
    void DeleteReadOnlyFile(const QString& ReadOnlyFile);
    // True when the file cannot be opened for reading and writing, or another open holds an
    // exclusive lock on it (flock, or a POSIX or open-file-description write lock).
    bool IsFileInUse(const QString& FileName) const;
    // Total bytes of the files matching fileName; a name without extension is a folder, whose
    // files directly inside are summed. 0 when nothing matches.
    qint64 FileSize(const QString& fileName) const;
    // fl receives the names (without folder) of the entries matching fpath, oldest last-write
    // time first, to 2 seconds; equal times keep name order.
    void GetSortedFileList(TStringList& fl, const QString& fpath) const;
    // True when the file name begins with "c__" (case-sensitive).
    bool CheckIfCompressedFile(const QString& PFileName) const;
    // Unpacks "c__name" into "name" beside it and returns that path, or PFileName when it does
    // not exist. When the file cannot be unpacked, no earlier "name" is left to pass for the
    // unpacked one, and the failure is logged.
    QString DeCompressFile(const QString& PFileName);
    // The part after the last '\' or '/' (ignoring a final one); pFilePath receives the part up
    // to that separator. A text without separators is returned whole and pFilePath kept.
    QString ReadFileName(const QString& FileWithPath, QString& pFilePath) const;
    // The value of the first line key=value (key without regard to case); "" when none.
    QString ReadListFile(const QString& filename, const QString& key) const;
    // One value of an INI file in the program's folder; ININame is a plain file name.
    void IWrite(const QString& ININame, const QString& Context, const QString& RegistryString,
                const QString& KeyValue);
    QString IRead(const QString& ININame, const QString& Context, const QString& RegistryString) const;

    // Program file. Only the program's own file has a version block (Version.h); for any other
    // file GetVersion reports its date alone, for a missing file "".
    QString GetVersion(const QString& sFileName);
    QString GetRealExeName() const;

    // Processes. ShellExecute_WithInfo runs an executable file directly with Arguments (no
    // shell), or opens any other file with the desktop's default application (xdg-open), and
    // waits for it to end while the program's events are processed; false only when the file
    // does not exist.
    bool ShellExecute_WithInfo(const QString& FileWithPathName, const QStringList& Arguments = {});
    // True when a running process's program file, its file name, its first argument (whole or
    // file name) or its command name equals exeFileName without regard to case.
    bool processExists(const QString& exeFileName) const;
    // Hands freed heap memory back to the system.
    void TrimAppMemorySize();

    // Machine and network identity.
    QString GetLocalSystemName() const;
    // The user the program runs as; "Unknown" when it cannot be found.
    QString GetUserFromWindows() const;
    // The first IPv4 address the host name resolves to: "" (GetIP) or "No. IP Address"
    // (GetIPAddress) when there is none.
    QString GetIP() const;
    QString GetIPAddress();
    // True when a network interface other than loopback is up and has an address; when
    // NetworkState is set, its answer instead (the tests' seam: their service is in process).
    bool IsInterNetConnected() const;
    std::function<bool()> NetworkState;

private:
    // One entry of the translation table of a version block.
    struct TTransRec {
        quint16 Lang = 0;
        quint16 CharSet = 0;
    };
    using TTransRecArray = std::vector<TTransRec>;
    struct TVersionBlock;

    bool ConnectMap(const QString& RemotePath, const QString& LocalDrive, const QString& UserName,
                    const QString& Password);
    // The version block of a file; none for a file other than the program's own.
    std::unique_ptr<TVersionBlock> ReadVersionBlock(const QString& sFileName) const;
    TTransRecArray GetTranslations(const TVersionBlock& Block) const;
    QString GetTranslationCode(int Index, const TTransRecArray& Trans) const;
    QString GetVersionValue(const TVersionBlock& Block, const QString& Code, const QString& Name) const;
    // The day file of rapid-import errors: StartPath + "RapidImportLog/", holding the latest
    // message of the day only. Never raises.
    void WriteRapidImportErrorLog(const QString& Msg);

public:
    // FILES-END

    // ---- Display helpers (uGeneralFunctions_Display.cpp) ------------------------------
    // DISPLAY-BEGIN
    // Colours hold red in the lowest byte, then green, then blue; a value whose top byte is 0xFF
    // names a system colour by the index in its lowest byte. The colour names and texts, and the
    // control, menu, panel, canvas and grid shapes these helpers work through, are in
    // uDisplayTypes.h.
    using TColor = qint32;

    // A font as definitions, settings and the skin carry it. A QFont holds neither a colour nor a
    // character set, so the font travels as this record and becomes a QFont where a widget
    // takes it. A new one is the toolkit's default font: Tahoma 8, window-text colour.
    struct TFont {
        enum TFontStyle : quint8 { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

        QString Name = QStringLiteral("Tahoma");
        int Size = 8;                        // points
        quint8 Charset = 1;                  // the default character set
        quint8 Style = 0;                    // TFontStyle bits
        TColor Color = TColor(0xFF000008u);  // the window-text system colour

        bool HasStyle(TFontStyle S) const { return (Style & S) != 0; }
        void SetStyle(TFontStyle S, bool On) { Style = On ? quint8(Style | S) : quint8(Style & ~S); }
        bool operator==(const TFont&) const = default;
        // Name, size and styles; a size of 0 or less keeps Qt's default size.
        QFont ToQFont() const;
        // Name, size and styles of F; colour and character set stay.
        void AssignQFont(const QFont& F);
    };

    // Fonts in text. The compact text is "name,size,flags,colour" with the flags "t"/"f" for
    // bold, italic, underline and strike-out; the relative one leaves empty every field equal
    // to the parent font's. Both go into an attribute of n ("font" unless Att names another).
    void SaveFont(const TFont& f, const TFont& pf, const TXMLNode& n) const;
    void SaveFont(const TFont& f, const TXMLNode& n) const;
    void SaveFont(const TFont& f, const TXMLNode& n, const QString& Att) const;
    // A compact or relative text onto f (flags and colour in either order); a blank text gives
    // Tahoma 8, regular, black. A non-empty lf then applies the application's character set and
    // font name, when AppFontCharSet is set. Bad size or colour texts raise EConvertError.
    void LoadFont(TFont& f, const QString& fontstr, const QString& lf) const;
    // Name, character set, size, style and colour of sf into tf.
    void LoadFont(TFont& tf, const TFont& sf) const;
    // A skin font text "name,size,styles,colour", the styles as "|Bold|Italic|Underline|Strikeout".
    void StringToFont(const QString& sFont, TFont& Font) const;
    // A font from the children name, size, charset and style ("b", "i", "u", "s") of xnode.
    std::unique_ptr<TFont> GetFontProp(const TXMLNode& xnode) const;
    // The value of the pair at SearchStr in a text of name=value pairs joined by ",".
    QString GetFontProps(const QString& OrgStr, const QString& SearchStr) const;
    // The application's character set, name and size, where set, onto the frame's font.
    void SetAppFont(class IDisplayControl& tfrm) const;

    // Skin and colours. Applyskin makes the seven skin fonts anew and, for a non-empty path,
    // reads the skin file (raising EQvError when it cannot be read).
    void Applyskin(const QString& color);
    QString ColorToHtml(TColor DColor) const;
    QString SubTotalColour(const QString& FStr) const;

    // Names and codes.
    qint32 GetDefaultImages(const QString& iname) const;
    QString GetOptionNamePrefix(const QString& OptionType) const;
    qint32 GetKeyCode(const QString& KeyString) const;

    // Pick-list search modes.
    QString GetPickListModeValue(TPickListMode plMode) const;
    TPickListMode GetPickListMode(const QString& smode) const;
    QString GetPickListModeItem(const QString& smode) const;
    QString GetSearchValue(TPickListMode plmode, const QString& SrchVal) const;

    // Positions "top,left,height,width" in pixels against percentages of the parent, stored in
    // the attribute "ptlhw". A control without a parent raises EQvError, as does a parent of
    // size 0; a part that is not a number raises EConvertError.
    void StoreInPercentage(const TXMLNode& n, const QString& tlhwstr, const class IDisplayControl& wc) const;
    QString GetTlhw(const QString& tlhwstr, const class IDisplayControl& wc) const;

    // Grids and caption datasets.
    std::unique_ptr<class TStringGridData> GridConvert(const class TStringGridData& sg) const;
    void AlignTextinGrid(class ITextCanvas& PCanvas, int PAlignment, const class QRect& PRect,
                         const QString& ctxt) const;
    bool QueryLocate(TClientDataSet* Q, const QString& FName, double FValue) const;
    QString setColHeadings(const QString& cName, TClientDataSet* fontCDS) const;
    QString setcompprop(const QString& cname, TClientDataSet* fontCDS, class IDisplayControl& cmp) const;

    // Controls.
    void ShowPopupMenu(const class IDisplayControl& Btn, class IPopupMenu& PopMenu) const;
    void ShowPopupMenuB(const class IDisplayControl& Btn, class IPopupMenu& PopMenu) const;
    void ShowPopupMenuUp(const class IDisplayControl& Btn, class IPopupMenu& PopMenu) const;
    // Registered and BtnActions are created by the first ButtonRegister.
    int ButtonRegister(const QString& cap, const QString& act);
    void ButtonUnRegister(const QString& cap);
    void DrawBorder(class IBorderPanel* pnl, TColor clr, const QString& Edges) const;
    bool iswincontrol(const class IDisplayControl* wc) const;
    bool isframe(const class IDisplayControl* wc) const;
    void SetBiDiMode(class IDisplayControl& wc) const;

private:
    // The compact font text of f; with a parent font, the relative one.
    QString FontText(const TFont& f, const TFont* pf) const;
    // The first row of fontCDS, from the first, whose "compname" matches cName ignoring case.
    bool FindCaptionRow(const QString& cName, TClientDataSet* fontCDS) const;

public:
    // DISPLAY-END

    // ---- Ciphers, digests and encodings; signing (uGeneralFunctions_Ciphers.cpp) ------
    // CIPHERS-BEGIN
    // Stored values go through the AES string cipher of uElAES. The key text of EncryptStr and
    // DecryptStr is a setting of the installation, not of the code: "StringCipherKey" in the
    // installation settings file (qvinstall.ini in the program folder, readable by its owner
    // only, see uInstallSettings.h). A missing entry is written with its factory value; only
    // its first 16 characters count. The session reads it once, on first use. Data stored under
    // one key text reads back only under the same one, so an installation keeps the key text of
    // its stored data.
    QString EncryptStr(const QString& Value) const;
    // Plain text, trimmed of codes 0..32 at both ends (which removes the zero fill). Raises the
    // errors of AESDecryptString.
    QString DecryptStr(const QString& Value) const;
    // For a non-empty Value of type "c" or "t" (exactly those letters): a 14-digit local time
    // stamp "ssnnhhyyyyddmm" followed by the value enciphered under that stamp as key text.
    // Any other value or type is returned unchanged.
    QString EncryptFldValue(const QString& Value, const QString& dt) const;
    // The inverse, trimmed as in DecryptStr; a value that does not decipher is returned as it is.
    QString DecryptFldValue(const QString& Value, const QString& dt) const;
    // Returns Org_Md5_pwd as it is; Access_code is not used.
    QString EncryptPassword(const QString& Org_Md5_pwd, const QString& Access_code) const;
    // The date-time text of the process-wide format settings through a fixed substitution.
    QString EncryptString(TDateTime datetime) const;
    // Reversible digit scramble of a password: 4-digit length, 4 digits per character (code plus
    // the code of the key character at that position) and the key text, whose last 4 digits
    // count the digits before them. The key text is derived from the 14-digit installation
    // setting "PasswordScrambleSeed"; every scrambled text carries its own key text, so reading
    // one back does not need the setting. Not a protection: anyone can read the password back.
    QString EncryptPwd(const QString& pwd) const;
    // Raise EConvertError when a count or code group is not decimal digits.
    QString GetPassword(const QString& PwdStr) const;
    QString Get_Password(const QString& dtid, const QString& mid) const;
    // SHA-256 of the bytes (those above 127 count as '?') as 64 lower-case digits.
    QByteArray GetSHA256Str(const QByteArray& str) const;
    // Base64 of the character codes (one byte each, codes above 255 lie outside), no '=' padding.
    QString Encode64(const QString& S) const;
    // Writes the decoded bytes at the stream's position and leaves it after them.
    void DecodeB64ToStream(const QByteArray& base64, class TMemoryStream* stream) const;
    // New images, owned by the caller; data that is not a PNG (or BMP) image raises EQvError.
    std::unique_ptr<class QImage> PNGfromBase64(const QString& base64) const;
    std::unique_ptr<class QImage> BitmapFromBase64(const QString& base64) const;
    // The string-cipher key text of this session, for the evaluator's encryptstr and decryptstr,
    // which use the same one.
    QString StringCipherKey() const;

private:
    mutable QString FStringCipherKey;
    mutable QByteArray FStringCipherKeyBytes;
    mutable bool FStringCipherKeyRead = false;
    const QByteArray& StringCipherKeyBytes() const;

public:
    // CIPHERS-END

    // ---- Redis access (uGeneralFunctions_Redis.cpp) -----------------------------------
    // REDIS-BEGIN
    // A key-value store on a Redis server. Every call opens a new connection (closing the one
    // before), which stays open until the next call or the end of this object. An empty host or
    // password takes the configured one: HostName, else WebRedisHost, else RedisHost:RedisPort
    // (127.0.0.1:6379 when unset); pwd, else WebRedisPwd, else RedisPwd. A password of 49 digits
    // is a scrambled one and is decoded first. A host text "name:port" whose port is not a number
    // from 1 to 65535 raises EConvertError before anything is sent. When the server cannot be
    // reached or refuses the password, the call raises EQvError with that failure's message;
    // a failing command raises EQvError with the server's or the client's message.
    // timeout: seconds until the key expires, 0 for none.
    void SetValuesToRedis(const QString& KeyName, const QString& KeyValue, const QString& HostName,
                          const QString& pwd, int timeout);
    // "" when the key does not exist.
    QString GetValuesFromRedis(const QString& KeyName, const QString& Hostname, const QString& pwd);
    // KeyName is a Redis glob pattern; every key matching it is deleted.
    void DeleteKeyFromRedis(const QString& KeyName, const QString& Hostname, const QString& pwd);
    // The number of keys matching KeyName + "*".
    int GetRedisKeyCount(const QString& KeyName, const QString& Hostname, const QString& pwd);

private:
    struct TRedisConnection;
    struct TRedisConnectionDeleter {
        void operator()(TRedisConnection* Connection) const;
    };
    void ConnectToRedis(const QString& HostName, const QString& pwd);
    // Raises redis_errmsg, or NotReadyText when no message was stored, unless connected.
    void CheckRedisConnected(const QString& NotReadyText) const;
    std::unique_ptr<TRedisConnection, TRedisConnectionDeleter> FRedis; // the open connection, or none

public:
    // REDIS-END

    // ---- Local datasets and thin-client settings (uGeneralFunctions_LDS.cpp) ----------
    // LDS-BEGIN
    // Local-dataset mode. The folders of an application lie under CurrentDir/LDS/<AppName>/
    // (the ping folder under StartPath + "LDS/<AppName>/"), the thin-client settings in
    // CurrentDir/config.ini, CurrentDir being the current directory of the process.

    // Reads the thin-client switches, creates the ten folders, sets the five list-file paths,
    // loads the lists whose files exist, purges today's archive folder and keeps
    // LDSTstructData.LDS only when it was written today. Raises EQvError for an application name
    // holding "..", "/" or "\", for a folder that cannot be created and for a list file that
    // cannot be read; lists loaded before the failure keep what they read.
    void IntializeLDSObjects(const QString& AppName);
    // Reads url (only while URL is empty), httptimeout and remoteproject of the thinclient
    // section of config.ini; raises EQvError("Config.ini config file is missing.") without it.
    bool InitPOSHTTPRIO();
    // The row rule of the archive purge: visits the rows from the last to the first and deletes
    // those whose qvldsdatadatetime (a date-time in the process-wide format) lies more than 30
    // days before ANow; a row with an empty value is judged by the date of the row visited
    // before it, and stays when there is none. A dataset without that column is left as it is.
    // Returns the number of rows deleted.
    int PurgeLDSArchiveRows(TClientDataSet* CDS, TDateTime ANow) const;
    // Raises EQvError naming What when Name would leave its folder (it holds "..", "/" or "\").
    static void CheckLDSName(const QString& Name, const QString& What);

private:
    bool ReadConfig();
    void PurgeLDSArchive();

public:
    // LDS-END

    // ======================================================================================
    // Paths, versions and log
    QString fileverno, appverno, exeverno;
    QString StartPath; // the program's folder, with a trailing slash
    QString dbase;     // database type key of the current connection
    QString marvexpath, QuveraPath;
    QString exepath;
    std::unique_ptr<TDoDebug> DoDebug;
    QString Qvp_logstr; // prefix of every log line: sign-in time, " :", user name

    // Session, user and application
    int nownum = 0;
    QString lastnowstring;
    QString Applanguage;
    QString schemaname;
    QString defstrtrns;
    QString dbmflag;
    int SiteNo = 0;
    int SesCount = 0;
    QString companyname, username, usergroup, userroles, inuserroles, usercategory, userdepartment;
    QString dbrep, crrep;
    QString AppTitle, usergroupno, pageaccess;
    QString connectionname;
    QString SessionId;
    QString AppName;
    QString URL;
    bool RemoteLogin = false;
    bool IsService = false;
    bool ServiceReconnected = false;
    bool ReConnectDB = true;
    QString execActName;
    int totalmsg = 0, readmsg = 0;
    bool IcompChanged = false, TcompChanged = false, IsRapidPost = false;
    QString lastlogintime;
    QString d_sessionid;
    bool MobileWSFlag = false;
    QString pwd;

    // SQL dialect of the connected database
    QString SQLLower, DbDateString, forupdate, SqlNull, nullcds, remotedbType, dbdateformat, currencytable;
    bool lowercase_tablenames = false;
    double nMsSQLVerNo = 0;
    int dbconnectiontime = 0;
    QString MsSql_Unicode_Char;

    // Timing and SQL tracing
    int dbtimetaken = 0, sqltimetaken = 0;
    QString sql_query;
    bool RaiseErrOnDBReconnect = false;
    bool Db_Conn_Lost = false;

    // Dates, numbers and format
    QString datemode;
    bool Millions = false;
    bool NewGen = false;
    double GlobalSerialNo = 0;
    double BaseCurrencyId = 0;
    QString _MainCurr, _SubCurr;
    QString _Millions;
    int _CurrDecimal = 0;
    TDateTime finyrst = 0, finyred = 0, afinyrst = 0, afinyred = 0;
    double OraErrFrom = 0, OraErrTo = 0;
    bool QvConstraintExist = false;
    TFormatSettings ShortDateFormat;
    int timezone_diff = 0;
    QString CurrencySeparator;
    QString LocDecimalSeparator, LocThousandSeparator;
    QString DummyDate;

    // Record-id limits
    int MaxSiteNo = 999;
    int MaxRecid = 0;
    int LenMaxSiteNo = 0;
    double MaxConnectNo = 9999;
    double MaxLastNo = 999999999;

    // Settings documents
    TXMLNode GlobalProps;
    TXMLNode LocalProps;
    TXMLNode mailprops;
    IXMLDocument AppXML;
    IXMLDocument QvProps;
    // GlobalProps and mailprops are deep copies; this document holds them.
    IXMLDocument PropsCopies;
    QString structURL, dataURL;
    QString structGetFrom, structSetTo;

    // Application settings
    QString ReadOnly_FontColor, ReadOnly_BgColor;
    bool ShowChangePwd = false;
    bool PostAutoGen = false;
    int pwdmaxlogintry = 0, pwdexpdays = 0, pwdalterdays = 0, pwdminchars = 0, pwdprevnos = 0;
    bool pwdalphanum = false;
    bool pwd_AES = false;
    int pwdexpdayswithin = 0;

    // Variables of the application
    QString AppVarComments;
    std::unique_ptr<TStringList> AppVars;  // absent until loaded
    std::unique_ptr<TStringList> UserVars; // absent until loaded
    // Names of the application and user variables whose values are secrets (passwords, keys):
    // an evaluator registers them as secret variables, which its trace never shows.
    QStringList SecretVars;
    QString AppVarTypes;
    TDateTime AppVarsLoadDateTime = 0;
    bool SysCrossDate = false;
    std::unique_ptr<TStringList> GlobalVarsInSqlParams; // created on first use

    // Data entry and transactions
    bool FromAdr = false, qvpdataexchange = false, NewTrans = false, CopyTrans = false;
    int AutoMemNo = 0;
    std::unique_ptr<TAutoGenList> AutoGenData; // absent until a data-entry session creates it
    QString ErrorInActionExecution;
    QString RecordLockedBy;
    bool FastDataFlag = false, UsedQuotedStr = false, IsForValidation = false, bFromRefreshFieldFunc = false;
    int TransCheckCount = 0;
    bool GenMapTrans = false, ForRepostGenMaps = false, breakonerror = false;
    bool IsUtil = false;
    bool multilingual = false;
    bool updatepid = false;
    bool ConnectRestDll = false;
    QString QvpDbDirPath;
    QString clearcache;

    // Views and paging
    int pagination_pageno = 0, pagination_pagesize = 0, pagination_totalrows = 0;
    QString selectTable, listvieworderby;
    bool IViewSQLPagination = false;
    bool DisplayTotRows = true;
    bool GetTotalRowsForWeb = false, PerfIview = false;
    bool CallGetOutputFormat = false;
    int dtopint = 0;

    // Display
    QString AppFontCharSet, AppFontName;
    int AppFontSize = 0;
    std::unique_ptr<TStringList> Registered, BtnActions;
    QString HeadColor, GridHeadColor, HeadFont, GridHeadFont, ContainerColor, GridOddRowColor,
        GridEvenRowColor, defbackcolor;
    TClientDataSet* AppfontCDS = nullptr; // owned by the code that fills it
    bool biDirectional = false;
    TPickListMode PickListMode = plmAnywhere, FormLevelPickListMode = plmAnywhere,
                  CompLevelPickListMode = plmAnywhere;
    std::unique_ptr<TFont> AppTitleFont, Toplinkfont, Titlefont, ToolbarFont, Textfont, RibbonFont, Gridfont;
    QString Skinname, Background, ForeColor, GridHead, Fonttype, Bordercolor, Toolbarcolor,
        TBStartcolor, TBEndColor, PaginationPanelColor, ButCaps, GridColorfromGUI, GFontProps;
    bool DFont = false;

    // Mail
    QString MailHost, MailPort, MailUserId, MailPassword, MailFrom;

    // Validation
    std::unique_ptr<TStringList> srlKeyWords;
    QString MatchErrorStr;

    // Network drive
    QString sMapUserName, sMapPassword;

    // Redis
    QString RedisHost, RedisPwd;
    int RedisPort = 0;
    QByteArray WebRedisPwd, WebRedisHost;
    TXMLNode RedisConnXML;

    // Local datasets and thin client
    bool bPosScreenOFF = false;
    bool QvpLocalDB = false;
    std::unique_ptr<TClientDataSet> LDS_Config_CDS;
    std::unique_ptr<TStringList> localDataSetNames, LocalDataSetNamesWithDTime, LDSAutoGenList,
        LDSUniqueStructFieldList, LDSTstructDataList, LDSKeys;
    QString LDSLocalPath, LDSDownloadPath, LDSUploadPath, LDSHoldPath, LDSArchivePath, LDSConfigPath,
        ATSPingPath, ATSDownloadPath, ATSUploadPath, ATSRequestFilePath;
    QString LocalDataSet, LocalDataSetDTime, LDSAutoGen, LDSUniqueStructFields, LDSTstructData;
    QString RemoteProject;
    bool EnableNoLds = false, IsLDSDirectSave = false, IsGetStruct = false;
    bool IsPOSCSVExport = true;
    bool bShow_OFFLINE_Msg = false, bStartATSWithQuveraThinClient = false, bIsDoZuri = false;
    bool bIsBelow9x = false;
    int nATSInterval = 0;
    bool bDoATSPingCheck = true;
    bool bSilentATSStart = false, bIsPOSscreenActive = false, bEnablePOSLog = false;
    int iHTTPReceiveTimeoutInMs = 0;

    // Declared for hosts of the object; nothing in this program fills them
    QString Zoomvalue, UserType, remoteConnectNo, LastConnectNo;
    bool TraceAppLoad = false, AppTerminate = false;
    QString usercategoryid, userid, team, projectname, currencyname, LoginLevel, wsdl, qvpservice, qvpport;
    bool FillAllFields = false;
    QString verno, PktFolder;
    bool RunMode = false;
    QString proj_usergroup_cond;
    int menu_pnl_width = 0;
    QString DomainName;
    bool PublishQvprops = false, Qvp_LockOnRead = false;
    QString Qvhelp;
    int defaultdbtimeout = 30;
    bool trace_servicesql = false, Qvp_Quveralog = false, chkdebug = false;
    int Qvp_Timeout = 0;
    QString currlang, WinUserName;
    std::unique_ptr<TStringList> SQLValuePair;
    bool MutexFlag = false;
    QString LoginSysIP;
    bool validatedtopsession = false;
    QString UserLevel, FrPrintPath, ClientIP;
    bool ConfigTblFound = false, SaveAllImagesInDB = false;
    QString WebAppConXML, Qvp_ServiceCallType, actionName, postgre_search_path, ServiceName;
    TXMLNode QvMemVars, QvRuleNode, QvValErrMsgs;
    bool bQvPegReadOnlyTrans = false, bImageFromDB = false;
    QString qvdecimal, sQvPegStatus;

private:
    QString numbers = QStringLiteral("0123456789");
    int DayLen = 0, MonLen = 0, YearLen = 0;
    bool IsConnectMap = false;
    QString Qvp_MapDriveLetter;
    QString redis_errmsg;
};
