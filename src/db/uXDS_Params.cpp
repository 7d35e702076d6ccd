// Parameters by position, the date-parameter rewrite, large columns and stored procedures of the
// ADO, dbExpress and client-dataset backends.
//
// A parameter is assigned only when its value changes (dates excepted), so that binding the same
// values again leaves the backend query as it is.

#include "uXDS.h"
#include "uXDSLob.h"

#include "ClientDataSet.h"
#include "Cp1252.h"
#include "Errors.h"
#include "Format.h"
#include "Streams.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uDbDrivers.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>

namespace {

bool IsNameChar(QChar c)
{
    // Decides where a parameter name ends, so that ":p1" is not found inside ":p10".
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Positions of ":name" in text (case as given) that are whole parameter names: not followed by
// a name character and not the second colon of a "::" cast.
QList<qsizetype> WholeMarkers(const QString& text, const QString& marker, Qt::CaseSensitivity cs)
{
    // In ":p1,:p10" the marker ":p1" is reported at 0 only, since the match at 4 is followed by
    // another digit. In "x::date" the marker ":date" is skipped because a colon stands before it.
    QList<qsizetype> at;
    qsizetype i = text.indexOf(marker, 0, cs);
    while (i >= 0) {
        const qsizetype end = i + marker.size();
        const bool tail = end < text.size() && IsNameChar(text[end]);
        const bool cast = i > 0 && text[i - 1] == QLatin1Char(':');
        if (!tail && !cast)
            at << i;
        i = text.indexOf(marker, end, cs);
    }
    return at;
}

// A procedure name is written into the call text: only an identifier (optionally qualified).
void CheckProcedureName(const QString& name)
{
    // Accepts "calc" and "sales.calc"; a second dot, blanks, quotes and brackets are refused with
    // an exception. The pattern is static and so built only once.
    static const QRegularExpression re(QRegularExpression::anchoredPattern(
        QStringLiteral("[A-Za-z_][A-Za-z0-9_$]*(\\.[A-Za-z_][A-Za-z0-9_$]*)?")));
    if (!re.match(name).hasMatch())
        throw EDatabaseError(QStringLiteral("Invalid stored procedure name: ") + name);
}

// The pieces of list split at sep, up to the first empty one.
QStringList PiecesUntilEmpty(const QString& list, QChar sep)
{
    // "a~b~~c" gives a and b, and a trailing separator adds nothing. An empty value in the middle
    // therefore ends the list, and the pieces after it are not passed on.
    QStringList out;
    for (const QString& p : list.split(sep)) {
        if (p.isEmpty())
            break;
        out << p;
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Value parsing shared by the parameter routines

static double ParseParamNumber(const TXDS& x, const QString& value, const QString& marker,
                               const std::function<void(const QString&, const QString&)>& log)
{
    // Blank input is an ordinary zero and is not logged, unlike text that cannot be read.
    if (Trim(value).isEmpty())
        return 0;
    double v = 0;
    if (TryStrToFloat(Trim(value), v))
        return v;
    // A number typed with the session's decimal separator.
    if (x.gf && !x.gf->LocDecimalSeparator.isEmpty()) {
        // With "," as the separator "3,5" becomes "3.5" and is read as 3.5. The separator is
        // replaced wherever it occurs, so a text with two of them gives no number.
        QString t = Trim(value);
        t.replace(x.gf->LocDecimalSeparator, QStringLiteral("."));
        bool ok = false;
        v = t.toDouble(&ok);
        if (ok)
            return v;
    }
    // The caller cannot tell this 0 from a real one; the log entry is the only trace of the bad
    // input.
    log(marker, QStringLiteral("'%1' is not a valid floating point value").arg(value));
    return 0;
}

// Never reports failure through its result: unreadable text, an empty one included, is logged and
// replaced by the session's DummyDate, or by 01/01/1900 when there is no session.
static TDateTime ParseParamDate(const TXDS& x, const QString& value, const QString& marker,
                                const std::function<void(const QString&, const QString&)>& log)
{
    TDateTime dt;
    if (TryStrToDateTime(value, dt))
        return dt;
    log(marker, QStringLiteral("'%1' is not a valid date and time").arg(value));
    return StrToDate(x.gf ? x.gf->DummyDate : QStringLiteral("01/01/1900"));
}

// Picks the text form that fits the statement. WrapDateParam may switch qvp_dateparams to the old
// format, so it has to run first for the same parameter; the assign routines keep that order. The
// session is needed in both cases, the connection only in the second.
static QString DateParamText(const TXDS& x, TDateTime dt)
{
    if (x.qvp_dateparams == QLatin1String("qvp_olddateformat"))
        return FormatDateTime(x.gf->dbdateformat, dt);
    return x.gf->ConvertToDBDateTime(x.Connection->DbType, dt);
}

// Returns the statement with the marker set into the session's date template: if the template were
// to_date(':value','x'), ":d1" would become to_date(:d1,'x'). The quotes go with the placeholder,
// since a marker inside quotes would be plain text. The caller has to store the result and fetch
// the parameter again. qvp_dateparams remembers the names already handled, except in the mode
// treated first.
QString TXDS::WrapDateParam(const QString& statement, const QString& name)
{
    const QString tmpl = gf->DbDateString;
    const QString placeholder = QStringLiteral("':value'");
    if (gf->datemode == QLatin1String("8909mode")) {
        const qsizetype p = tmpl.indexOf(placeholder);
        // What stands before the placeholder, "to_date(" in the example, is how an already wrapped
        // marker is recognized.
        const QString head = LowerCase(p >= 0 ? tmpl.left(p) : tmpl);
        const QString marker = QLatin1Char(':') + name;
        QString wrapped = tmpl;
        wrapped.replace(placeholder, marker);
        // This mode keeps no list of names. It looks at the statement itself, so calling it again
        // for the same parameter changes nothing.
        const QList<qsizetype> at = WholeMarkers(LowerCase(statement), LowerCase(marker), Qt::CaseSensitive);
        if (at.isEmpty())
            return statement;
        const qsizetype first = at.front();
        // Takes as many characters before the first marker as the head is long. A marker too near
        // the start of the statement cannot be wrapped yet and yields an empty text.
        const QString before = first >= head.size() ? LowerCase(statement.mid(first - head.size(), head.size())) : QString();
        if (before == head)
            return statement;
        QString s = statement;
        // The test above ignores letter case, but only markers written exactly like the parameter
        // name are replaced.
        const QList<qsizetype> exact = WholeMarkers(s, marker, Qt::CaseSensitive);
        // Replaced from the last to the first, because each replacement moves the text behind it
        // and the remaining offsets must stay valid.
        for (qsizetype k = exact.size() - 1; k >= 0; --k)
            s.replace(exact[k], marker.size(), wrapped);
        return s;
    }
    const QString lname = LowerCase(name);
    // Names are kept between ",:" and ",". After d1 has been handled the list reads ",:d1,", so a
    // second call for d1 stops here, while d10 is not mistaken for it.
    if (qvp_dateparams == QLatin1String("qvp_olddateformat")
        || qvp_dateparams.contains(QStringLiteral(",:") + lname + QLatin1Char(',')))
        return statement;
    // A lone "," means that no date parameter of this statement has been handled yet. If the
    // statement already calls the template's function, it converts dates itself; the switch to the
    // old format then holds for all its later dates.
    if (qvp_dateparams == QLatin1String(",")) {
        const QString fn = LowerCase(Trim(tmpl.left(tmpl.indexOf(QLatin1Char('(')))));
        if (!fn.isEmpty() && LowerCase(statement).contains(fn)) {
            qvp_dateparams = QStringLiteral("qvp_olddateformat");
            return statement;
        }
    }
    const QString marker = QLatin1Char(':') + lname;
    QString wrapped = tmpl;
    wrapped.replace(placeholder, marker);
    wrapped = Trim(wrapped);
    QString s = statement;
    // Done once, before the first replacement. The end test below accepts a blank but no line
    // break, so a marker at the end of a line would otherwise be missed.
    if (qvp_dateparams == QLatin1String(",")) {
        s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        s.replace(QLatin1Char('\n'), QLatin1Char(' '));
        s = gf->RemoveExtraSpaces(s);
    }
    qsizetype i = LowerCase(s).indexOf(marker);
    while (i >= 0) {
        const qsizetype end = i + marker.size();
        // Only a comma, a closing bracket, a blank or the end of the text finishes a marker, so
        // ":d1" is not replaced inside ":d10".
        const bool ok = end >= s.size() || s[end] == QLatin1Char(',') || s[end] == QLatin1Char(')')
                        || s[end] == QLatin1Char(' ');
        if (ok)
            s.replace(i, marker.size(), wrapped);
        // Continues behind the inserted text. It contains the marker itself, which would otherwise
        // be found and wrapped again without end.
        const qsizetype from = i + wrapped.size();
        i = from < s.size() ? LowerCase(s).indexOf(marker, from) : -1;
    }
    // Adds the name with its closing comma, which also serves as the opening comma of the next
    // entry.
    qvp_dateparams += marker + QLatin1Char(',');
    return s;
}

// ---------------------------------------------------------------------------------------------
// Parameter assignment

void TXDS::AAssignParam(int ParamNo, const QString& ParamValue, const QString& ParamType)
{
    const QString marker = QStringLiteral("\\uXDS\\AAssignParam - ");
    try {
        TParam* p = Ado->Params().Items(ParamNo);
        // An unchanged value returns before anything is touched, so an open query keeps its rows.
        // A date is compared in the form it arrives in, before conversion.
        if (!p->IsNull() && p->AsString() == ParamValue)
            return;
        QString value = ParamValue;
        if (ParamType == QLatin1String("d")) {
            auto log = [this](const QString& m, const QString& msg) { LogError(m, msg); };
            const TDateTime dt = ParseParamDate(*this, ParamValue, marker, log);
            const QString name = p->Name();
            Ado->SetText(WrapDateParam(Ado->Text(), name));
            // Fetched again because setting the text can rebuild the parameter list, and the old
            // pointer might then lead nowhere.
            p = Ado->Params().Items(ParamNo);
            value = DateParamText(*this, dt);
        }
        // The value is a finished text in the database's own form, so a date type left on the
        // parameter is changed to string first.
        if (p->DataType() == ftDate || p->DataType() == ftDateTime || p->DataType() == ftTimeStamp)
            p->SetDataType(ftString);
        p->SetAsString(value);
        Trace(p->Name() + QLatin1Char('=') + value);
        // The open rows belong to the old value; the next open runs with the new one.
        Ado->Close();
    } catch (const EQvError& e) {
        // Errors end here, so the caller gets no exception and the parameter may still hold its
        // old value. DAssignParam and CAssignParam have no such catch.
        LogError(marker, e.Message());
        Trace(e.Message());
    }
}

void TXDS::DAssignParam(int ParamNo, const QString& ParamValue, const QString& ParamType)
{
    const QString marker = QStringLiteral("\\uXDS\\DAssignParam - ");
    auto log = [this](const QString& m, const QString& msg) { LogError(m, msg); };
    const QString t = LowerCase(ParamType);
    Trace(QStringLiteral("Param Type = ") + t);
    TParam* p = Dbx->Params().Items(ParamNo);
    bool assigned = false;
    if (t == QLatin1String("n")) {
        const double v = ParseParamNumber(*this, ParamValue, marker, log);
        // The type is compared as well, so a parameter holding the same number as text is assigned
        // again as a float.
        if (p->IsNull() || p->DataType() != ftFloat || p->AsFloat() != v) {
            p->SetAsFloat(v);
            assigned = true;
        }
    } else if (t == QLatin1String("d")) {
        const TDateTime dt = ParseParamDate(*this, ParamValue, marker, log);
        const QString name = p->Name();
        Dbx->SetText(WrapDateParam(Dbx->Text(), name));
        // The pointer taken before SetText may no longer be valid, so the parameter is looked up
        // again by its position.
        p = Dbx->Params().Items(ParamNo);
        p->SetDataType(ftDateTime);
        // Assigned without comparing, so a date parameter closes the query on every call, even
        // with the same date.
        p->SetValue(QVariant(DateParamText(*this, dt)));
        assigned = true;
    } else if (p->IsNull() || p->AsString() != ParamValue || p->DataType() != ftString) {
        p->SetAsString(ParamValue);
        assigned = true;
    }
    // Closing only after a real assignment lets a repeated binding of the same numbers and texts
    // keep the open rows.
    if (assigned) {
        Trace(p->Name() + QLatin1Char('=') + p->AsString());
        Dbx->Close();
    }
}

void TXDS::CAssignParam(int ParamNo, const QString& ParamValue, const QString& ParamType)
{
    const QString marker = QStringLiteral("\\uXDS\\CAssignParam - ");
    auto log = [this](const QString& m, const QString& msg) { LogError(m, msg); };
    const QString t = LowerCase(ParamType);
    TParam* p = CDS->Params().Items(ParamNo);
    bool assigned = false;
    if (t == QLatin1String("n")) {
        const double v = ParseParamNumber(*this, ParamValue, marker, log);
        // Bound as text on MariaDB and MySQL: the server reads it with a point, never with the
        // display's decimal separator.
        const QString text = FloatToStr(v, TFormatSettings::Invariant());
        if (p->IsNull() || p->AsString() != text) {
            // The comparison above uses the text form for every database; only the way of binding
            // differs.
            if (Connection->Driver == QLatin1String("ado") || IsPostgre())
                p->SetAsFloat(v);
            else
                p->SetAsString(text);
            assigned = true;
        }
    } else if (t == QLatin1String("d")) {
        const TDateTime dt = ParseParamDate(*this, ParamValue, marker, log);
        const QString name = p->Name();
        CDS->SetCommandText(WrapDateParam(CDS->CommandText(), name));
        // SetCommandText may have replaced the parameters, hence the second lookup.
        p = CDS->Params().Items(ParamNo);
        const QString text = DateParamText(*this, dt);
        // Unlike in DAssignParam, a date whose database text is unchanged is not assigned again
        // and does not close CDS.
        if (p->IsNull() || p->AsString() != text) {
            p->SetAsString(text);
            assigned = true;
        }
    } else if (p->IsNull() || p->AsString() != ParamValue) {
        p->SetAsString(ParamValue);
        assigned = true;
    }
    if (assigned) {
        Trace(p->Name() + QLatin1Char('=') + p->AsString());
        CDS->Close();
    }
}

// Works on the parameters of CDS alone; for a dataset that is not buffered the call has no effect.
void TXDS::ClearParams()
{
    if (!buffered() || !CDS)
        return;
    for (int i = 0; i < CDS->Params().Count(); ++i)
        CDS->Params()[i].Clear();
}

// Gives the letters the assign routines take as ParamType, so a column's value can be bound to a
// parameter of the matching kind. Blob and memo columns come back as "c", like any other type not
// listed.
QString TXDS::GetFieldType(const QString& fname)
{
    switch (fieldbyname(fname)->DataType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftLargeint:
    case ftFMTBcd:
        return QStringLiteral("n");
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
        return QStringLiteral("d");
    default:
        return QStringLiteral("c");
    }
}

// ---------------------------------------------------------------------------------------------
// Large columns. Writes run "UPDATE <table> SET <fname> = :MemoParam WHERE <where>"; on
// dbExpress with a query of their own, so the dataset's statement and parameters stay.

namespace xdslob {

// The parts are joined exactly as given, so the caller supplies valid names and a condition that
// is not empty. :MemoParam comes before the markers of the condition; the ADO routines rely on
// that when they address it as parameter 0.
QString LobStatement(const QString& table, const QString& fname, const QString& where)
{
    return QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + fname + QStringLiteral(" = :MemoParam WHERE ")
           + where;
}

// Loads the whole file into memory. An empty file gives an empty array, and only a file that
// cannot be opened raises an error.
QByteArray ReadFileBytes(const QString& filename)
{
    QFile f(filename);
    if (!f.open(QIODevice::ReadOnly))
        throw EQvError(QStringLiteral("Cannot open file \"%1\"").arg(filename));
    return f.readAll();
}

// Writes in place: an existing file is emptied as it is opened. A short write raises the same
// error as a failed open.
void WriteFileBytes(const QString& filename, const QByteArray& bytes)
{
    QFile f(filename);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw EQvError(QStringLiteral("Cannot create file \"%1\"").arg(filename));
}

} // namespace xdslob

using namespace xdslob;

// Shared by the dbExpress writers. As a free function it cannot reach the members of the dataset,
// so the callers hand in tracing, the savepoint and the connection. Memo writers ask for the
// savepoint, blob writers run the statement directly.
static void RunLob(TXDS& x, const QString& table, const QString& fname, const QString& where,
                   const QVariant& value, TFieldType type, bool savepoint,
                   const std::function<void(const QString&)>& trace,
                   const std::function<void(const std::function<void()>&)>& underSavepoint, const QSqlDatabase& db)
{
    const QString t = x.gf && x.gf->lowercase_tablenames ? LowerCase(table) : table;
    TXQuery q;
    q.SetText(LobStatement(t, fname, where));
    // Needs the parsed statement, so it follows SetText. The large value is then found by name and
    // does not depend on how many markers the condition has.
    x.BindWhere(q.Params());
    trace(q.Text());
    TParam* p = q.Params().ParamByName(QStringLiteral("MemoParam"));
    p->SetDataType(type);
    p->SetValue(value);
    if (savepoint)
        underSavepoint([&] { q.ExecSQL(db); });
    else
        q.ExecSQL(db);
}

void TXDS::dWriteMemo(const QString& fname, const QString& table, const QString& where, const QString& filename)
{
    // Read as UTF-8 and stripped of blanks at both ends, which dWriteStream does not do.
    const QString text = Trim(QString::fromUtf8(ReadFileBytes(filename)));
    RunLob(*this, table, fname, where, QVariant(text), ftMemo, true, [this](const QString& s) { Trace(s); },
           [this](const std::function<void()>& w) { UnderSavepoint(w); }, Db());
}

void TXDS::dWriteBlob(const QString& fname, const QString& table, const QString& where, const QString& filename)
{
    // Goes through WriteBlobBytes, which finds this method bound and runs the statement from
    // there.
    WriteBlobBytes(fname, table, where, ReadFileBytes(filename));
}

void TXDS::WriteBlobBytes(const QString& fname, const QString& table, const QString& where, const QByteArray& bytes)
{
    // The bound blob writer tells which backend is active. Bytes already in memory thus take the
    // same way as bytes read from a file, and a new backend needs a branch here.
    if (XWriteBlob == &TXDS::dWriteBlob) {
        RunLob(*this, table, fname, where, QVariant(bytes), ftBlob, false, [this](const QString& s) { Trace(s); },
               [this](const std::function<void()>& w) { UnderSavepoint(w); }, Db());
    } else if (XWriteBlob == &TXDS::aWriteBlob) {
        // The dataset's own query carries the write, so its former statement and open rows are
        // gone afterwards.
        Ado->Close();
        Ado->SetText(LobStatement(table, fname, where));
        BindWhere(Ado->Params());
        Trace(Ado->Text());
        // Position 0 is :MemoParam, as LobStatement puts it before the condition.
        TParam& p = Ado->Params()[0];
        p.SetDataType(ftBlob);
        p.SetValue(QVariant(bytes));
        Ado->ExecSQL(Db());
    } else if (XWriteBlob == &TXDS::rWriteBlob) {
        rWriteLob(fname, table, where, ftBlob, QVariant(bytes));
    } else {
        NotBound("WriteBlob");
    }
}

void TXDS::dWriteStream(const QString& fname, const QString& table, const QString& where, TStringStream& stm,
                        bool isblob)
{
    // Bytes run without a savepoint, text with one, matching dWriteBlob and dWriteMemo. The text
    // is stored untrimmed.
    if (isblob)
        RunLob(*this, table, fname, where, QVariant(stm.Bytes()), ftBlob, false, [this](const QString& s) { Trace(s); },
               [this](const std::function<void()>& w) { UnderSavepoint(w); }, Db());
    else
        RunLob(*this, table, fname, where, QVariant(stm.DataString()), ftMemo, true,
               [this](const QString& s) { Trace(s); }, [this](const std::function<void()>& w) { UnderSavepoint(w); },
               Db());
}

// The bound forms hold the values for the one call; each backend's statement binds them to the
// markers its where condition ends it with.
void TXDS::WriteMemo(const QString& fname, const QString& table, const QString& where, const TWhereParams& params,
                     const QString& filename)
{
    // Checked before the binding is set up, so values that do not fit the condition stop the call
    // with nothing changed.
    CheckWhereValues(where, params, MarkerKind());
    // Has to be a named variable: a temporary would end with this statement, and the binding with
    // it, before the write below reads the values.
    TWhereScope scope(WhereBinding, where, params);
    // Without the values argument this picks the plain overload, which goes to the bound backend.
    WriteMemo(fname, table, where, filename);
}

void TXDS::WriteBlob(const QString& fname, const QString& table, const QString& where, const TWhereParams& params,
                     const QString& filename)
{
    CheckWhereValues(where, params, MarkerKind());
    // Lives until the call below has returned or thrown, since BindWhere reads the values while
    // the statement is being built.
    TWhereScope scope(WhereBinding, where, params);
    WriteBlob(fname, table, where, filename);
}

void TXDS::WriteBlobBytes(const QString& fname, const QString& table, const QString& where,
                          const TWhereParams& params, const QByteArray& bytes)
{
    CheckWhereValues(where, params, MarkerKind());
    TWhereScope scope(WhereBinding, where, params);
    // The plain overload chooses the backend; each of its branches reads the bound values when it
    // builds the statement.
    WriteBlobBytes(fname, table, where, bytes);
}

void TXDS::WriteStream(const QString& fname, const QString& table, const QString& where, const TWhereParams& params,
                       TStringStream& stm, bool isblob)
{
    CheckWhereValues(where, params, MarkerKind());
    TWhereScope scope(WhereBinding, where, params);
    WriteStream(fname, table, where, stm, isblob);
}

// True only when the dbExpress stream writer and blob reader are the ones bound, the session is
// neither on a local database nor a remote login, and the server is PostgreSQL or MySQL. The two
// routines below work on Dbx directly and depend on these conditions.
bool TXDS::CanWritePieceRows() const
{
    return Dbx && Connection && XWriteStream == &TXDS::dWriteStream && XReadBlob == &TXDS::dReadBlob
           && !(gf && (gf->QvpLocalDB || gf->RemoteLogin))
           && (IsPostgre() || Connection->Kind() == TDbKind::MySql);
}

// Saves the dataset's edited fields and one large value in a single update through Dbx, which
// keeps this statement afterwards. The edit state is cleared only on success; if the statement
// throws, the pending values are still there.
void TXDS::UpdateRowWithLob(const QString& table, const QString& where, const QString& fname, const QVariant& value,
                            TFieldType type)
{
    const QString t = gf && gf->lowercase_tablenames ? LowerCase(table) : table;
    // The set list of the dataset's own update: literals on PostgreSQL, bound markers elsewhere.
    if (IsPostgre())
        GenerateLiteralLists();
    else
        GenerateParamLists();
    // UpdFields has to end with a comma or be empty, because the column name follows directly:
    // "a=1," and "memo" give "set a=1,memo = :MemoParam".
    QString text = QStringLiteral("update ") + t + QStringLiteral(" set ") + UpdFields + fname
                   + QStringLiteral(" = :MemoParam\r\n where ") + where;
    Dbx->Close();
    Dbx->SetText(text);
    // On PostgreSQL the values are already literals in the text, so only the large value and the
    // markers of the condition remain to be bound.
    if (!IsPostgre())
        BindParamList();
    BindWhere(Dbx->Params());
    TParam* p = Dbx->Params().ParamByName(QStringLiteral("MemoParam"));
    p->SetDataType(type);
    p->SetValue(value);
    Trace(Dbx->Text());
    QElapsedTimer clock;
    clock.start();
    RunPieceStatement("\\uXDS\\aupdate - ");
    // Reached only when the statement succeeded, so failed attempts are not counted in the time.
    if (gf)
        gf->dbtimetaken += int(clock.elapsed());
    ClearEdit();
}

// Inserts one row per value with a single statement. The rows share the dataset's edited fields
// and differ in their number and large value. With first 1, two values and InsValues "7," the rows
// are (7,1,:qvpiece0),(7,2,:qvpiece1).
void TXDS::InsertRowsWithLobs(const QString& table, const QString& numberField, int first, const QString& fname,
                              const QList<QVariant>& values, TFieldType type)
{
    // Without values nothing runs, and the edit state is kept.
    if (values.isEmpty())
        return;
    const QString t = gf && gf->lowercase_tablenames ? LowerCase(table) : table;
    // Literals on both servers: the same values the parameter form binds, once per row.
    GenerateLiteralLists();
    // InsFields and InsValues keep their trailing commas here, since the number column and its
    // value follow directly.
    QString text = QStringLiteral("insert into ") + t + QStringLiteral(" (") + InsFields + numberField
                   + QLatin1Char(',') + fname + QStringLiteral(") values ");
    for (int i = 0; i < values.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        text += QLatin1Char('(') + InsValues + QString::number(first + i) + QStringLiteral(",:qvpiece")
                + QString::number(i) + QLatin1Char(')');
    }
    QElapsedTimer clock;
    clock.start();
    Dbx->Close();
    Dbx->SetText(text);
    for (int i = 0; i < values.size(); ++i) {
        // Looked up by name with the counter used in the text, so the order of the parameter list
        // does not matter.
        TParam* p = Dbx->Params().ParamByName(QStringLiteral("qvpiece") + QString::number(i));
        p->SetDataType(type);
        p->SetValue(values[i]);
    }
    Trace(Dbx->Text());
    RunPieceStatement("\\uXDS\\ainsert - ");
    if (gf)
        gf->dbtimetaken += int(clock.elapsed());
    // Skipped when the statement throws, so the edited values survive a failed insert.
    ClearEdit();
}

// A failure is logged as the dataset's own PostgreSQL writes log it (MariaDB's do not).
void TXDS::RunPieceStatement(const char* marker)
{
    const QSqlDatabase db = Db();
    try {
        // The statement is prepared in Dbx by the caller; this routine only runs it, so both piece
        // writers fail in the same way.
        UnderSavepoint([&] { Dbx->ExecSQL(db); });
    } catch (const EQvError& e) {
        if (IsPostgre())
            LogError(QString::fromLatin1(marker), e.Message());
        // Passes on the original exception with its own class, not a copy made from the message.
        throw;
    }
}

namespace {

QVariant CurrentValue(const TXQuery& q, const QString& fname)
{
    const int i = q.IndexOf(fname);
    // Raises an error that names the column, so a misspelt name is not taken for an empty value.
    if (i < 0)
        throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(fname));
    return q.Value(i);
}

QByteArray BytesOf(const QVariant& v)
{
    // Binary columns pass untouched and anything else is turned into UTF-8 text. A null that is
    // not a byte array becomes an empty array.
    if (v.metaType().id() == QMetaType::QByteArray)
        return v.toByteArray();
    return v.toString().toUtf8();
}

} // namespace

QByteArray TXDS::dLobBytes(const QString& fname) const
{
    // Reads the current row, so the query has to be open and on the wanted row.
    return BytesOf(CurrentValue(*Dbx, fname));
}

void TXDS::dReadMemo(const QString& fname, const QString& filename)
{
    // Blanks at both ends are removed; dReadBlob writes the same column unchanged.
    WriteFileBytes(filename, Trim(CurrentValue(*Dbx, fname).toString()).toUtf8());
}

void TXDS::dReadBlob(const QString& fname, const QString& filename)
{
    WriteFileBytes(filename, BytesOf(CurrentValue(*Dbx, fname)));
}

void TXDS::dReadStream(const QString& fname, const QString& sname, TStringStream& stm)
{
    const QVariant v = CurrentValue(*Dbx, fname);
    // The raw bytes go in at the stream's current position, whereas text is added at the end.
    if (LowerCase(sname) == QLatin1String("tstructs")) {
        stm.Write(BytesOf(v));
        return;
    }
    // Text comes back exactly as stored: pieces of a long value may begin or end with blanks.
    stm.SetPosition(stm.Size());
    stm.WriteString(v.toString());
}

// ADO: the dataset's own query carries the statement.
void TXDS::aWriteMemo(const QString& fname, const QString& table, const QString& where, const QString& filename)
{
    // Closed first, since the text about to be replaced belongs to the rows still open.
    Ado->Close();
    Ado->SetText(LobStatement(table, fname, where));
    BindWhere(Ado->Params());
    Trace(Ado->Text());
    TParam& p = Ado->Params()[0];
    p.SetDataType(ftMemo);
    // The file is read as Windows-1252, whereas dWriteMemo takes it as UTF-8. aReadMemo writes the
    // same encoding back on databases other than SQL Server.
    p.SetValue(QVariant(FromCp1252(ReadFileBytes(filename))));
    Ado->ExecSQL(Db());
}

void TXDS::aWriteBlob(const QString& fname, const QString& table, const QString& where, const QString& filename)
{
    // Reaches the ADO branch of WriteBlobBytes because this method is the bound blob writer.
    WriteBlobBytes(fname, table, where, ReadFileBytes(filename));
}

void TXDS::aWriteStream(const QString& fname, const QString& table, const QString& where, TStringStream& stm,
                        bool isblob)
{
    Ado->Close();
    Ado->SetText(LobStatement(table, fname, where));
    BindWhere(Ado->Params());
    Trace(Ado->Text());
    // The large value again, at position 0 before the markers of the condition.
    TParam& p = Ado->Params()[0];
    p.SetDataType(isblob ? ftBlob : ftMemo);
    // The type set above and the kind of value must agree: bytes for a blob, decoded text for a
    // memo.
    p.SetValue(isblob ? QVariant(stm.Bytes()) : QVariant(stm.DataString()));
    Ado->ExecSQL(Db());
}

void TXDS::aReadMemo(const QString& fname, const QString& filename)
{
    const QVariant v = CurrentValue(*Ado, fname);
    // On SQL Server the column is written as it is, text as UTF-8. Elsewhere it is trimmed and
    // written as Windows-1252.
    if (Connection->Kind() == TDbKind::MsSql)
        WriteFileBytes(filename, BytesOf(v));
    else
        WriteFileBytes(filename, ToCp1252(Trim(v.toString())));
}

void TXDS::aReadBlob(const QString& fname, const QString& filename)
{
    WriteFileBytes(filename, BytesOf(CurrentValue(*Ado, fname)));
}

void TXDS::aReadStream(const QString& fname, const QString& sname, TStringStream& stm)
{
    const QVariant v = CurrentValue(*Ado, fname);
    if (Connection->Kind() == TDbKind::MsSql || LowerCase(sname) == QLatin1String("tstructs")) {
        stm.Write(BytesOf(v));
        // Rewound so that the caller can read from the start. The text path below leaves the
        // position behind the written text.
        stm.SetPosition(0);
        return;
    }
    stm.Write(ToCp1252(v.toString()));
}

// ---------------------------------------------------------------------------------------------
// Stored procedures

QString TXDS::DStoredProcExec(const QString& spname, const QString& invars, const QString& outvars)
{
    // The name is folded to one case, lower or upper, depending on the session's table-name rule.
    // AStoredProcExec uses the name as given.
    const QString name = gf && gf->lowercase_tablenames ? LowerCase(spname) : UpperCase(spname);
    // Inputs are separated by "~" and output names by ",". The result has the form
    // "total=5~msg=ok~", one entry per output name in the order asked for.
    const QStringList inputs = PiecesUntilEmpty(invars, QLatin1Char('~'));
    const QStringList outputs = PiecesUntilEmpty(outvars, QLatin1Char(','));
    QString result;
    try {
        // Checked inside the try, so a refused name is logged like any other failure. The name
        // goes into the text unquoted and cannot be bound.
        CheckProcedureName(name);
        // Oracle's dbExpress connection is ODBC here, which cannot bind output parameters (as on
        // the ADO side): its procedures run with inputs only.
        const TDbKind kind = Connection->Kind();
        // Whatever is not PostgreSQL, MySQL or MariaDB counts as ODBC. Asking for outputs there is
        // an error, so the caller does not get empty values.
        const bool odbc = kind != TDbKind::Postgre && kind != TDbKind::MySql && kind != TDbKind::MariaDb;
        if (odbc && !outputs.isEmpty())
            throw EDatabaseError(QStringLiteral("Stored procedure outputs cannot be read on %1 through ODBC")
                                     .arg(Connection->DbType));
        const QSqlDatabase db = Db();
        QStringList markers;
        for (int i = 0; i < inputs.size(); ++i)
            markers << QStringLiteral(":qvin%1").arg(i + 1);
        TXQuery q;
        if (odbc) {
            q.SetText(QStringLiteral("{call ") + name + u'(' + markers.join(u',') + QStringLiteral(")}"));
            // Markers were written in input order, so input i is parameter i. All inputs are bound
            // as text and left for the server to convert.
            for (int i = 0; i < inputs.size(); ++i)
                q.Params()[i].SetAsString(inputs[i]);
            Trace(q.Text());
            q.ExecSQL(db);
        } else if (IsPostgre()) {
            // A function's outputs are the columns of the row it returns, in order.
            q.SetText(QStringLiteral("select * from ") + name + QLatin1Char('(') + markers.join(QLatin1Char(','))
                      + QLatin1Char(')'));
            for (int i = 0; i < inputs.size(); ++i)
                q.Params()[i].SetAsString(inputs[i]);
            Trace(q.Text());
            UnderSavepoint([&] { q.Open(db); });
            for (int k = 0; k < outputs.size(); ++k) {
                // With no row, or fewer columns than names, the output is still listed with an
                // empty value, so the caller finds every name it asked for.
                const QString v = !q.Eof() && k < q.FieldCount() ? ValueText(q.Value(k), q.Column(k)) : QString();
                result += outputs[k] + QLatin1Char('=') + v + QLatin1Char('~');
            }
            q.Close();
        } else {
            // Outputs follow the inputs in the procedure's parameter list; they arrive in
            // session variables read right after the call.
            // The procedure's own parameter list says how many follow the inputs.
            qsizetype total = inputs.size() + outputs.size();
            {
                // A qualified name is split at the dot for the catalogue lookup. Without a dot
                // indexOf gives -1, so mid(dot + 1) returns the whole name and the schema is the
                // current database.
                const qsizetype dot = name.indexOf(QLatin1Char('.'));
                TXQuery n;
                n.SetText(QStringLiteral("select count(*) from information_schema.parameters where specific_schema = ")
                          + (dot < 0 ? QStringLiteral("database()") : QStringLiteral(":s"))
                          + QStringLiteral(" and specific_name = :n and ordinal_position > 0"));
                if (dot >= 0)
                    n.Params()[0].SetAsString(name.left(dot));
                n.Params().ParamByName(QStringLiteral("n"))->SetAsString(name.mid(dot + 1));
                n.Open(db);
                // Position 0 in this catalogue view is a function's return value; the query leaves
                // it out so that only real parameters are counted.
                const qsizetype listed = n.Eof() ? 0 : n.Value(0).toLongLong();
                n.Close();
                // The catalogue can only raise the count. If it lists nothing, the call has as
                // many arguments as the caller named.
                if (listed > total)
                    total = listed;
            }
            QStringList args = markers, vars;
            // Each parameter behind the inputs needs an argument, wanted or not. With two inputs,
            // one output name and four listed parameters the call gets @qvout1 and @qvout2, and
            // only the first is reported.
            for (qsizetype k = inputs.size(); k < total; ++k) {
                vars << QStringLiteral("@qvout%1").arg(k - inputs.size() + 1);
                args << vars.back();
            }
            if (!vars.isEmpty()) {
                // Values of an earlier call must not show through parameters this call leaves unset.
                TXQuery reset;
                // The join supplies the text between the names and the last piece ends it: "set
                // @qvout1 = null, @qvout2 = null".
                reset.SetText(QStringLiteral("set ") + vars.join(QStringLiteral(" = null, ")) + QStringLiteral(" = null"));
                // Has to use the same connection as the call and the select, since session
                // variables exist per connection.
                reset.ExecSQL(db);
            }
            q.SetText(QStringLiteral("call ") + name + QLatin1Char('(') + args.join(QLatin1Char(',')) + QLatin1Char(')'));
            for (int i = 0; i < inputs.size(); ++i)
                q.Params()[i].SetAsString(inputs[i]);
            Trace(q.Text());
            q.ExecSQL(db);
            if (!outputs.isEmpty() && !vars.isEmpty()) {
                TXQuery r;
                // The variables are selected in parameter order, so column k belongs to output
                // name k.
                r.SetText(QStringLiteral("select ") + vars.join(QLatin1Char(',')));
                r.Open(db);
                for (int k = 0; k < outputs.size(); ++k)
                    result += outputs[k] + QLatin1Char('=') + (k < r.FieldCount() ? ValueText(r.Value(k), r.Column(k)) : QString())
                              + QLatin1Char('~');
                r.Close();
            }
        }
    } catch (const EQvError& e) {
        LogError(QStringLiteral("\\uXDS\\DStoredProcExec - "), e.Message());
        Trace(QStringLiteral("Error in stored procedure : ") + name);
        Trace(QStringLiteral("Error Message : ") + e.Message());
        // Unlike the assign routine of ADO, a procedure call logs its failure and still lets the
        // caller see it.
        throw;
    }
    return result;
}

// ADO (SQL Server, Oracle and Access through ODBC). QtSql's ODBC driver cannot bind output
// parameters, so on SQL Server the call runs as one batch that declares a variable per output,
// passes them as OUTPUT arguments and selects them afterwards; the variables take the types the
// catalogue gives the procedure's parameters at those positions. Other ADO databases run a
// procedure with inputs only and refuse outputs.
QString TXDS::MsSqlProcedureBatch(const QString& name, int inputs, const QList<TProcParam>& outputs)
{
    QStringList args, vars, decls;
    for (int i = 0; i < inputs; ++i)
        args << QStringLiteral(":qvin%1").arg(i + 1);
    // Output k receives the variable @qvout<k+1>, typed like the catalogue entry at the same place
    // in the list.
    for (int k = 0; k < outputs.size(); ++k) {
        const TProcParam& p = outputs[k];
        const QString type = LowerCase(p.type);
        static const QRegularExpression plainType(
            QRegularExpression::anchoredPattern(QStringLiteral("[a-z][a-z0-9_]*")));
        // The type name is written into the batch as text, so only a plain word is accepted.
        if (!plainType.match(type).hasMatch())
            throw EDatabaseError(QStringLiteral("Unexpected parameter type of %1: %2").arg(name, p.type));
        // max_length counts bytes, and -1 stands for max. The n-types use two bytes per character:
        // 100 becomes nvarchar(50), while varchar keeps 100. Types without a length or precision
        // of their own are written bare.
        QString text = type;
        if (type == QLatin1String("varchar") || type == QLatin1String("char") || type == QLatin1String("varbinary")
            || type == QLatin1String("binary"))
            text += p.maxLength < 0 ? QStringLiteral("(max)") : QStringLiteral("(%1)").arg(p.maxLength);
        else if (type == QLatin1String("nvarchar") || type == QLatin1String("nchar"))
            text += p.maxLength < 0 ? QStringLiteral("(max)") : QStringLiteral("(%1)").arg(p.maxLength / 2);
        else if (type == QLatin1String("decimal") || type == QLatin1String("numeric"))
            text += QStringLiteral("(%1,%2)").arg(p.precision).arg(p.scale);
        const QString var = QStringLiteral("@qvout%1").arg(k + 1);
        decls << var + u' ' + text;
        vars << var;
        args << var + QStringLiteral(" OUTPUT");
    }
    // Keeps row counts of the procedure's own statements from arriving as results ahead of the
    // final select.
    QString batch = QStringLiteral("SET NOCOUNT ON;");
    if (!decls.isEmpty())
        batch += QStringLiteral(" DECLARE ") + decls.join(QStringLiteral(", ")) + u';';
    // For one input and one int output the batch reads: SET NOCOUNT ON; DECLARE @qvout1 int; EXEC
    // p :qvin1, @qvout1 OUTPUT; SELECT @qvout1; The variables live only within the batch, so all
    // parts have to go in one call.
    batch += QStringLiteral(" EXEC ") + name;
    if (!args.isEmpty())
        batch += u' ' + args.join(QStringLiteral(", "));
    batch += u';';
    if (!vars.isEmpty())
        batch += QStringLiteral(" SELECT ") + vars.join(QStringLiteral(", ")) + u';';
    return batch;
}

QString TXDS::AStoredProcExec(const QString& spname, const QString& invars, const QString& outvars)
{
    const QStringList inputs = PiecesUntilEmpty(invars, QLatin1Char('~'));
    const QStringList outputs = PiecesUntilEmpty(outvars, QLatin1Char(','));
    QString result;
    try {
        CheckProcedureName(spname);
        const bool msSql = Connection->Kind() == TDbKind::MsSql;
        // Refused before a connection is fetched. The exception is raised inside the try, so it is
        // logged and then passed on.
        if (!msSql && !outputs.isEmpty())
            throw EDatabaseError(QStringLiteral("Stored procedure outputs cannot be read on %1 through ODBC")
                                     .arg(Connection->DbType));
        const QSqlDatabase db = Db();
        TXQuery q;
        if (msSql) {
            QList<TProcParam> outs;
            if (!outputs.isEmpty()) {
                TXQuery cat;
                // parameter_id 0 is a function's return value and is left out; the order by makes
                // the row number equal the parameter's position.
                cat.SetText(QStringLiteral("select type_name(user_type_id), max_length, precision, scale from sys.parameters "
                                           "where object_id = object_id(:n) and parameter_id > 0 order by parameter_id"));
                cat.Params()[0].SetAsString(spname);
                cat.Open(db);
                for (int pos = 0; !cat.Eof(); cat.Next(), ++pos) {
                    // With two inputs and one output, rows 0 and 1 are skipped, row 2 supplies the
                    // type and the loop ends at the next row. Outputs therefore have to follow the
                    // inputs in the procedure.
                    if (pos < inputs.size())
                        continue;
                    if (outs.size() == outputs.size())
                        break;
                    outs.append({cat.Value(0).toString(), cat.Value(1).toInt(), cat.Value(2).toInt(), cat.Value(3).toInt()});
                }
                cat.Close();
                // Fewer typed parameters than names would shorten the select, so the call is
                // stopped before it runs.
                if (outs.size() < outputs.size())
                    throw EDatabaseError(QStringLiteral("%1 has fewer parameters than its inputs and outputs").arg(spname));
            }
            q.SetText(MsSqlProcedureBatch(spname, int(inputs.size()), outs));
        } else {
            QStringList markers;
            for (int i = 0; i < inputs.size(); ++i)
                markers << QStringLiteral(":qvin%1").arg(i + 1);
            q.SetText(QStringLiteral("{call ") + spname + u'(' + markers.join(u',') + QStringLiteral(")}"));
        }
        // The markers :qvin1, :qvin2 and so on appear in this order in both forms of the
        // statement, so the index fits either one.
        for (int i = 0; i < inputs.size(); ++i)
            q.Params()[i].SetAsString(inputs[i]);
        Trace(q.Text());
        q.CommandTimeout = Connection->dbtimeout;
        // Only a call with outputs returns a row to read; without them the statement is run and
        // nothing is fetched.
        if (outputs.isEmpty()) {
            q.ExecSQL(db);
        } else {
            q.Open(db);
            for (int k = 0; k < outputs.size(); ++k) {
                const QString v = !q.Eof() && k < q.FieldCount() ? ValueText(q.Value(k), q.Column(k)) : QString();
                result += outputs[k] + QLatin1Char('=') + v + QLatin1Char('~');
            }
            q.Close();
        }
    } catch (const EQvError& e) {
        LogError(QStringLiteral("\\uXDS\\AStoredProcExec - "), e.Message());
        Trace(QStringLiteral("Error in stored procedure : ") + spname);
        Trace(QStringLiteral("Error Message : ") + e.Message());
        throw;
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Local-dataset backend: the parameter document mirrors every assignment, and a changed value
// closes CDS so that the next open loads the rows for it.

void TXDS::RAssignParam(int ParamNo, const QString& ParamValue, const QString& ParamType)
{
    const QString marker = QStringLiteral("\\uXDS\\RAssignParam - ");
    auto log = [this](const QString& m, const QString& msg) { LogError(m, msg); };
    const QString t = LowerCase(ParamType);
    TParam* p = CDS->Params().Items(ParamNo);
    // The same naming by position as in rSetParam and BindLocalWhere, so all three address one
    // element per parameter.
    const QString elementName = QStringLiteral("p") + QString::number(ParamNo);
    TXMLNode element = pnode.ChildNodes().FindNode(elementName);
    // Noted before the element is created: a first value has nothing to differ from and does not
    // close CDS.
    const bool existed = bool(element);
    if (!existed)
        element = pnode.AddChild(elementName);
    bool assigned = false;
    if (t == QLatin1String("n")) {
        const double v = ParseParamNumber(*this, ParamValue, marker, log);
        // Whether CDS closes depends on the element, not on the parameter. The old text has to be
        // compared before it is overwritten below.
        if (existed && gf->strtofloatz(element.Text()) != v)
            CDS->Close();
        element.SetText(FloatToStr(v));
        element.SetAttributes(QStringLiteral("type"), QStringLiteral("n"));
        Trace(elementName + QLatin1Char('=') + element.Text());
        // The parameter is checked apart from the element, since either can be out of date on its
        // own.
        if (p->IsNull() || p->DataType() != ftFloat || p->AsFloat() != v) {
            p->SetAsFloat(v);
            assigned = true;
        }
    } else if (t == QLatin1String("d")) {
        const TDateTime dt = ParseParamDate(*this, ParamValue, marker, log);
        // The element gets the general date text, the parameter the database's form. The command
        // text is not passed through WrapDateParam here, so its markers stay as they are.
        element.SetText(DateTimeToStr(dt));
        element.SetAttributes(QStringLiteral("type"), QStringLiteral("d"));
        p->SetDataType(ftDateTime);
        p->SetValue(QVariant(DateParamText(*this, dt)));
        assigned = true;
    } else {
        // A plain text comparison, so a difference in blanks or letter case also closes CDS.
        if (existed && element.Text() != ParamValue)
            CDS->Close();
        element.SetText(ParamValue);
        element.SetAttributes(QStringLiteral("type"), QStringLiteral("c"));
        Trace(elementName + QLatin1Char('=') + ParamValue);
        if (p->IsNull() || p->AsString() != ParamValue) {
            p->SetAsString(ParamValue);
            assigned = true;
        }
    }
    // Only the trace depends on this flag; CDS was closed above where a changed element called for
    // it.
    if (assigned)
        Trace(p->Name() + QLatin1Char('=') + p->AsString());
}
