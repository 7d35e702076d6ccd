/*
 * Holds the parameters of an SQL statement and replaces the named markers in its text with '?'. A
 * TParam keeps a value beside its type: the typed setters write both, and the getters answer null
 * with a zero or empty value and otherwise convert through DataValue. ParseSQL runs
 * ForEachSqlMarker, which picks one of two walkers by whether the kind of server is known. Both
 * walkers report text pieces and marker names in the order they stand, so joining the pieces with
 * '?' between them rebuilds the statement, and the parameters are created in the order of the
 * question marks.
 */
#include "ClientDataSet.h"

#include "DataValue.h"
#include "Errors.h"
#include "uSqlSpans.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <functional>
#include <utility>

using namespace DataValue;

// ---------------------------------------------------------------------------------------------
// TParam

namespace {

// Gives a type to a parameter that was created without one. An unlisted meta type gives ftUnknown,
// which leaves the question open for the next value.
TFieldType DataTypeOf(const QVariant& V)
{
    switch (V.metaType().id()) {
    case QMetaType::QString:
        return ftString;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return ftInteger;
    case QMetaType::UInt:
        // An unsigned int can exceed the int range, so it does not join the ftInteger group.
        return ftLongWord;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        return ftLargeint;
    case QMetaType::Double:
    case QMetaType::Float:
        return ftFloat;
    case QMetaType::Bool:
        return ftBoolean;
    case QMetaType::QDateTime:
        return ftDateTime;
    case QMetaType::QDate:
        return ftDate;
    case QMetaType::QTime:
        return ftTime;
    case QMetaType::QByteArray:
        return ftBlob;
    default:
        return ftUnknown;
    }
}

} // namespace

TParam::TParam(QString Name, TFieldType DataType, TParamType ParamType)
    : FName(std::move(Name)), FDataType(DataType), FParamType(ParamType)
{
}

bool TParam::IsNull() const
{
    return DataValue::IsNull(FValue);
}

// Stores the value as given, without converting it to the declared type; the getters convert on
// reading. A null clears the value but keeps the type.
void TParam::SetValue(const QVariant& Value)
{
    if (DataValue::IsNull(Value)) {
        FValue = QVariant();
        return;
    }
    FValue = Value;
    // The first value that is not null settles the type: after 5 it is ftInteger, and a later
    // "abc" does not change that.
    if (FDataType == ftUnknown)
        FDataType = DataTypeOf(Value);
}

QString TParam::AsString() const
{
    return IsNull() ? QString() : ToText(FValue, FDataType);
}

void TParam::SetAsString(const QString& Value)
{
    FValue = QVariant(Value);
    // The typed setters overwrite the type, even one given at creation, so that value and type
    // agree.
    FDataType = ftString;
}

int TParam::AsInteger() const
{
    return IsNull() ? 0 : ToInt32(FValue);
}

void TParam::SetAsInteger(int Value)
{
    FValue = QVariant(Value);
    FDataType = ftInteger;
}

qint64 TParam::AsLargeInt() const
{
    return IsNull() ? 0 : ToInt64(FValue);
}

void TParam::SetAsLargeInt(qint64 Value)
{
    FValue = QVariant(qlonglong(Value));
    FDataType = ftLargeint;
}

double TParam::AsFloat() const
{
    return IsNull() ? 0.0 : ToDouble(FValue);
}

void TParam::SetAsFloat(double Value)
{
    FValue = QVariant(Value);
    FDataType = ftFloat;
}

TDateTime TParam::AsDateTime() const
{
    // The type matters when the value is a text: ftDate and ftTime choose which parser reads it.
    return IsNull() ? 0.0 : ToDateTime(FValue, FDataType);
}

void TParam::SetAsDateTime(TDateTime Value)
{
    // Kept as a QDateTime rather than the double a TField stores, so the value itself shows that
    // it is a date.
    FValue = QVariant(DateTimeToQDateTime(Value));
    FDataType = ftDateTime;
}

void TParam::SetAsDate(TDateTime Value)
{
    // The QDate drops the time of day.
    FValue = QVariant(DateTimeToQDate(Value));
    FDataType = ftDate;
}

bool TParam::AsBoolean() const
{
    return IsNull() ? false : ToBool(FValue);
}

void TParam::SetAsBoolean(bool Value)
{
    FValue = QVariant(Value);
    FDataType = ftBoolean;
}

QByteArray TParam::AsBytes() const
{
    return IsNull() ? QByteArray() : ToBytes(FValue, FDataType);
}

void TParam::SetAsBytes(const QByteArray& Value)
{
    FValue = QVariant(Value);
    // The value is held just as in SetAsBlob; only the type tells the two apart.
    FDataType = ftVarBytes;
}

void TParam::SetAsBlob(const QByteArray& Value)
{
    FValue = QVariant(Value);
    FDataType = ftBlob;
}

void TParam::SetAsMemo(const QString& Value)
{
    FValue = QVariant(Value);
    FDataType = ftMemo;
}

// ---------------------------------------------------------------------------------------------
// TParams

TParam* TParams::Items(int Index) const
{
    // The sign is tested first, since the cast would turn -1 into a huge index. The returned
    // parameter stays owned by the list.
    if (Index < 0 || size_t(Index) >= FItems.size())
        throw EDatabaseError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return FItems[size_t(Index)].get();
}

// Returns the first match, ignoring case. Names may repeat, as CreateParam does not check, and
// later ones of the same name are reached only by index.
TParam* TParams::FindParam(const QString& Name) const
{
    for (const auto& P : FItems)
        if (P->Name().compare(Name, Qt::CaseInsensitive) == 0)
            return P.get();
    return nullptr;
}

TParam* TParams::ParamByName(const QString& Name) const
{
    TParam* P = FindParam(Name);
    if (!P)
        throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(Name));
    return P;
}

TParam* TParams::CreateParam(TFieldType DataType, const QString& Name, TParamType ParamType)
{
    // Each TParam has its own allocation, so pointers handed out earlier stay valid while FItems
    // grows.
    FItems.push_back(std::make_unique<TParam>(Name, DataType, ParamType));
    return FItems.back().get();
}

TParam* TParams::AddParam(const TParam& Param)
{
    FItems.push_back(std::make_unique<TParam>(Param));
    return FItems.back().get();
}

void TParams::Assign(const TParams& Source)
{
    // Without this test, clear would destroy the very parameters about to be copied.
    if (&Source == this)
        return;
    // Destroys the old parameters, so pointers to them obtained earlier must not be used
    // afterwards.
    FItems.clear();
    FItems.reserve(Source.FItems.size());
    for (const auto& P : Source.FItems)
        FItems.push_back(std::make_unique<TParam>(*P));
}

void TParams::AssignValues(const TParams& Source)
{
    if (&Source == this)
        return;
    // Every parameter of a matching name is filled, so a marker used twice gets its value in both
    // places. If Source repeats a name, its last one wins. Parameters without a match keep their
    // values.
    for (const auto& S : Source.FItems)
        for (auto& P : FItems)
            if (P->Name().compare(S->Name(), Qt::CaseInsensitive) == 0)
                *P = *S;
}

namespace {

bool IsNameChar(QChar C)
{
    return C.isLetterOrNumber() || C == u'_';
}

// The rules of a reader that knows no server: every form of every server that would hide a
// marker is taken as hiding it.
void WalkWithoutKind(const QString& SQL, const std::function<void(QStringView)>& Text,
                     const std::function<void(const QString&)>& Marker)
{
    const qsizetype N = SQL.size();
    qsizetype I = 0;
    // Past the end this gives a null character, which matches none of the tests, so looking ahead
    // needs no bounds check.
    auto At = [&](qsizetype K) { return K < N ? SQL[K] : QChar(); };
    while (I < N) {
        const QChar C = SQL[I];
        qsizetype End = I;
        if (C == u'\'' || C == u'"' || C == u'`') {
            // A literal or quoted name; a doubled quote simply closes and reopens it.
            End = SQL.indexOf(C, I + 1);
            // An unclosed quote hides everything up to the end of the text.
            End = End < 0 ? N : End + 1;
        } else if (C == u'-' && At(I + 1) == u'-') {
            End = SQL.indexOf(u'\n', I + 2);
            End = End < 0 ? N : End;
        } else if (C == u'/' && At(I + 1) == u'*') {
            End = SQL.indexOf(QLatin1String("*/"), I + 2);
            End = End < 0 ? N : End + 2;
        } else if (C == u':' && At(I + 1) == u':') {
            // Both colons are taken together; otherwise the second one in "A::int" would start a
            // marker named int.
            End = I + 2;
        } else if (C == u'$' && (I == 0 || !IsNameChar(SQL[I - 1]))) {
            // A PostgreSQL dollar-quoted body, $$...$$ or $tag$...$tag$: function bodies hold
            // ":=" and colons that are no markers. "$1" and a '$' inside a name are not quotes.
            qsizetype J = I + 1;
            // A tag cannot start with a digit, so for "$1" J stays on the digit and the '$' is
            // passed as text.
            if (J < N && (SQL[J].isLetter() || SQL[J] == u'_'))
                while (J < N && IsNameChar(SQL[J]))
                    ++J;
            if (J < N && SQL[J] == u'$') {
                const QStringView Tag = QStringView(SQL).mid(I, J - I + 1);
                // Searches beyond the opening tag for exactly the same tag, so a $$ inside
                // $f$...$f$ does not end the body.
                const qsizetype Close = QStringView(SQL).indexOf(Tag, J + 1);
                End = Close < 0 ? N : Close + Tag.size();
            } else {
                End = I + 1;
            }
        } else if (C == u':' && At(I + 1) == u'"') {
            const qsizetype Close = SQL.indexOf(u'"', I + 2);
            // Needs a closing quote and at least one character between. Otherwise the colon alone
            // is text, and the quote is handled by the next turn of the loop.
            if (Close > I + 2) {
                Marker(SQL.mid(I + 2, Close - I - 2));
                I = Close + 1;
                continue;
            }
            End = I + 1;
        } else if (C == u':' && IsNameChar(At(I + 1))) {
            // For ":ID)" the name is "ID" and the walk goes on at the bracket. Digits count as
            // name characters, so ":1" is a marker too.
            End = I + 1;
            while (End < N && IsNameChar(SQL[End]))
                ++End;
            Marker(SQL.mid(I + 1, End - I - 1));
            I = End;
            continue;
        } else {
            // Plain text up to the next character that may open a quote, comment or marker,
            // taken as one piece.
            End = I + 1;
            while (End < N) {
                const char16_t D = SQL[End].unicode();
                if (D == u'\'' || D == u'"' || D == u'`' || D == u'-' || D == u'/' || D == u':' || D == u'$')
                    break;
                ++End;
            }
        }
        Text(QStringView(SQL).mid(I, End - I));
        I = End;
    }
}

// The server's own reading (SqlSpans): markers stand in its code only.
void WalkForKind(const QString& SQL, TDbKind Kind, const std::function<void(QStringView)>& Text,
                 const std::function<void(const QString&)>& Marker)
{
    const QList<TSqlSpan> Spans = SqlSpans(SQL, Kind);
    for (qsizetype S = 0; S < Spans.size(); ++S) {
        const TSqlSpan& Span = Spans[S];
        // Literals, comments and quoted names go through whole, so a colon inside them is never
        // looked at.
        if (Span.Kind != TSqlSpanKind::Code) {
            Text(QStringView(SQL).mid(Span.Start, Span.End - Span.Start));
            continue;
        }
        qsizetype From = Span.Start, I = Span.Start;
        while (I < Span.End) {
            if (SQL[I] != u':') {
                ++I;
                continue;
            }
            // Looking ahead stops at the end of the span, because the next character belongs to a
            // span of another reading.
            if (I + 1 < Span.End && SQL[I + 1] == u':') {
                I += 2;
                continue;
            }
            if (I + 1 < Span.End && IsNameChar(SQL[I + 1])) {
                // The text before the marker goes out first to keep the order. For "A = :ID" that
                // is "A = ", then the marker ID.
                Text(QStringView(SQL).mid(From, I - From));
                qsizetype End = I + 1;
                while (End < Span.End && IsNameChar(SQL[End]))
                    ++End;
                Marker(SQL.mid(I + 1, End - I - 1));
                From = I = End;
                continue;
            }
            // :"a name" - the colon ends the code, the quoted name follows.
            if (I + 1 == Span.End && S + 1 < Spans.size()) {
                const TSqlSpan& Name = Spans[S + 1];
                // A length above 2 leaves out an empty pair of quotes.
                if (Name.Kind == TSqlSpanKind::QuotedName && SQL[Name.Start] == u'"' && Name.Closed &&
                    Name.End - Name.Start > 2) {
                    Text(QStringView(SQL).mid(From, I - From));
                    Marker(SQL.mid(Name.Start + 1, Name.End - Name.Start - 2));
                    // The colon is used up with the marker, so From moves to the end and the tail
                    // below sends nothing. Advancing S skips the quoted name, which would
                    // otherwise be passed on as text too.
                    From = I = Span.End;
                    ++S;
                    break;
                }
            }
            ++I;
        }
        if (From < Span.End)
            Text(QStringView(SQL).mid(From, Span.End - From));
    }
}

} // namespace

void ForEachSqlMarker(const QString& SQL, std::optional<TDbKind> Kind, const std::function<void(QStringView)>& Text,
                      const std::function<void(const QString&)>& Marker)
{
    // The text pieces are views into SQL, so a callback that wants to keep one must copy it.
    if (Kind)
        WalkForKind(SQL, *Kind, Text, Marker);
    else
        WalkWithoutKind(SQL, Text, Marker);
}

QString TParams::ParseSQL(const QString& SQL, bool DoCreate, std::optional<TDbKind> Kind)
{
    QString Out;
    // A marker takes at least two characters and becomes one, so the result never outgrows this.
    Out.reserve(SQL.size());
    ForEachSqlMarker(
        SQL, Kind, [&](QStringView Piece) { Out += Piece; },
        [&](const QString& Name) {
            // One parameter per marker, repeats included: "A = :ID OR B = :ID" gives "A = ? OR B =
            // ?" and two parameters named ID. They are added after those already in the list, and
            // ftUnknown lets SetValue settle the type.
            if (DoCreate)
                CreateParam(ftUnknown, Name, ptInput);
            Out += u'?';
        });
    return Out;
}
