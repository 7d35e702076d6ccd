// The write path of the dataset: pending column values (Submit), the three list forms the
// backends consume, insert / update / find / delete front ends and the statement generators.
// Callers never write INSERT or UPDATE text themselves; the backend routines in uXDS_Write.cpp
// run what is built here.

#include "uXDS.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uDbDrivers.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"

#include <QElapsedTimer>

#include <algorithm>
#include <vector>

namespace {

const QString kParamSeparator = QStringLiteral("~@#~");

// A plain SQL number: what the literal form may write unquoted. The whole text is
//   [+-]? ( digits [.] digits? | . digits ) ( [eE] [+-]? digits )?
// read by hand: every number of every saved row passes here.
bool IsNumberLiteral(const QString& t)
{
    const QChar* p = t.constData();
    const QChar* const end = p + t.size();
    const auto digits = [&] {
        const QChar* from = p;
        while (p < end && p->unicode() >= u'0' && p->unicode() <= u'9')
            ++p;
        return p > from;
    };
    if (p < end && (*p == u'+' || *p == u'-'))
        ++p;
    const bool whole = digits();
    if (p < end && *p == u'.') {
        ++p;
        if (!digits() && !whole)
            return false;
    } else if (!whole)
        return false;
    if (p < end && (*p == u'e' || *p == u'E')) {
        ++p;
        if (p < end && (*p == u'+' || *p == u'-'))
            ++p;
        if (!digits())
            return false;
    }
    return p == end;
}

QString NotANumber(const QString& v)
{
    return QStringLiteral("'%1' is not a valid floating point value").arg(v);
}

} // namespace

// The number text as the literal form writes it: the session's decimal separator becomes ".".
// A text that is not a number under either the session's or the process-wide separators raises,
// so nothing but a number ever reaches the statement text unquoted.
static QString NumberLiteral(const TGeneralFunctions* gf, const QString& value)
{
    QString t = Trim(value);
    if (gf && !gf->LocDecimalSeparator.isEmpty() && gf->LocDecimalSeparator != QLatin1String("."))
        t.replace(gf->LocDecimalSeparator, QStringLiteral("."));
    if (IsNumberLiteral(t))
        return t;
    double v = 0;
    if (TryStrToFloat(Trim(value), v))
        return QString::number(v, 'g', 17);
    throw EConvertError(NotANumber(value));
}

QString TXDS::QuoteLiteral(const QString& prefix, const QString& value)
{
    return prefix + QuotedStr(value);
}

int TXDS::FldIndexOf(const QString& name)
{
    // Flds finds names without regard to case, which is equality of their case-folded forms; the
    // index answers as its IndexOf would (the first such name) without comparing every column.
    // A row of a few dozen columns, submitted again for each row of a bulk write, is searched in
    // place: only names of the same length can match, and no index is built and freed per row.
    if (Flds->Count() <= kFldIndexFrom && FFldIndex.isEmpty()) {
        for (int k = 0; k < Flds->Count(); ++k) {
            const QString& have = (*Flds)[k];
            if (have.size() == name.size() && have.compare(name, Qt::CaseInsensitive) == 0)
                return k;
        }
        return -1;
    }
    if (FFldIndex.size() != Flds->Count()) {
        FFldIndex.clear();
        for (int k = 0; k < Flds->Count(); ++k)
            FFldIndex.insert((*Flds)[k].toCaseFolded(), k);
        if (FFldIndex.size() != Flds->Count()) {
            // A name held twice: the list itself answers.
            FFldIndex.clear();
            return Flds->IndexOf(name);
        }
    }
    return FFldIndex.value(name.toCaseFolded(), -1);
}

void TXDS::Submit(const QString& FieldName, const QString& FieldValue, const QString& DataType)
{
    const QString name = LowerCase(FieldName);
    const QString type = LowerCase(DataType);
    QString value = FieldValue;
    if (type == QLatin1String("d") && !value.isEmpty()) {
        const TFormatSettings& fs = FormatSettings();
        // The key of the last conversion is compared piece by piece; it is built only when it
        // changes.
        const auto sameKey = [&] {
            QStringView rest(LastDateKey);
            for (const QStringView piece :
                 {QStringView(Connection->DbType), QStringView(fs.ShortDateFormat), QStringView(fs.LongTimeFormat)}) {
                if (!rest.startsWith(piece) || rest.size() <= piece.size() || rest[piece.size()] != QChar(1))
                    return false;
                rest = rest.mid(piece.size() + 1);
            }
            return rest.size() == 2 && rest[0] == fs.DateSeparator && rest[1] == fs.TimeSeparator;
        };
        if (value == LastDateText && sameKey()) {
            value = LastDateDb;
        } else {
            const QString key = Connection->DbType + QChar(1) + fs.ShortDateFormat + QChar(1) + fs.LongTimeFormat
                                + QChar(1) + fs.DateSeparator + fs.TimeSeparator;
            const TDateTime dt = StrToDateTime(value); // raises EConvertError; nothing is recorded
            const QString db = gf->ConvertToDBDateTime(Connection->DbType, dt);
            LastDateText = value;
            LastDateDb = db;
            LastDateKey = key;
            value = db;
        }
    } else if (type == QLatin1String("n") && !value.isEmpty()) {
        // Kept in the server's form from here on: whatever the display's decimal separator, every
        // write (literal, bound, delimited) sends the digits with a point.
        value = NumberLiteral(gf, value);
    }
    const int n = Flds->Count();
    const bool continues = FRowMatched == n && n < FRowPattern.size() && FRowPattern.at(n) == name;
    const int i = continues ? -1 : FldIndexOf(name);
    if (i < 0) {
        if (continues)
            ++FRowMatched;
        if (!FFldIndex.isEmpty())
            FFldIndex.insert(name.toCaseFolded(), Flds->Count());
        Flds->Add(name);
        Vals->Add(value);
        FTypes += type;
        Commands += QLatin1Char('r');
        return;
    }
    Vals->SetStrings(i, value);
    if (i < FTypes.size() && !type.isEmpty())
        FTypes[i] = type[0];
    if (i < Commands.size())
        Commands[i] = QLatin1Char('r');
}

void TXDS::Append(const QString& table)
{
    ClearEdit();
    Editing = false;
    Inserting = true;
    Updatetable = table;
}

void TXDS::Edit(const QString& table, const QString& where)
{
    ClearEdit();
    Editing = true;
    Inserting = false;
    Updatetable = table;
    updatecondition = where;
}

void TXDS::Edit(const QString& table, const QString& where, const TWhereParams& params)
{
    Edit(table, where);
    EditWhereParams = params;
}

void TXDS::Post()
{
    if (Editing)
        update(Updatetable, updatecondition, TWhereParams(EditWhereParams));
    else if (Inserting)
        insert(Updatetable);
    ClearEdit();
}

void TXDS::AddOrEdit(const QString& table, const QString& where)
{
    if (FindRecord(table, where))
        update(table, where);
    else
        insert(table);
}

void TXDS::AddOrEdit(const QString& table, const QString& where, const TWhereParams& params)
{
    if (FindRecord(table, where, params))
        update(table, where, params);
    else
        insert(table);
}

void TXDS::ClearEdit()
{
    EditWhereParams.clear();
    // Emptied, not freed: the next row submits as many values again.
    FTypes.truncate(0);
    pTypes.clear();
    if (Flds->Count() > 0 && (FRowMatched != Flds->Count() || FRowPattern.size() != Flds->Count())) {
        FRowPattern.clear();
        FRowPattern.reserve(Flds->Count());
        for (int k = 0; k < Flds->Count(); ++k)
            FRowPattern << (*Flds)[k];
        FRowPatternCsvFields.clear();
    }
    FRowMatched = 0;
    Flds->Clear();
    FFldIndex.clear();
    Vals->Clear();
    Updatetable.clear();
    updatecondition.clear();
    Commands.truncate(0);
    Editing = false;
    // Only the local-dataset backend reads the parameter document; pnode stays as it is.
    if (pdoc)
        pdoc = LoadXMLData(QStringLiteral("<params/>"));
}

// ---------------------------------------------------------------------------------------------
// The list forms

void TXDS::GenerateLiteralLists(bool normalizeNumbers)
{
    InsFields.clear();
    UpdFields.clear();
    InsValues.clear();
    const QString prefix = gf ? gf->MsSql_Unicode_Char : QString();
    // Each list is sized once for what it takes and written in place: a row of many columns
    // would otherwise regrow the three texts and make a text per item.
    qsizetype names = 0, values = 0;
    for (int i = 0; i < Flds->Count(); ++i) {
        names += (*Flds)[i].size() + 1;
        values += (*Vals)[i].size() + prefix.size() + 7;
    }
    InsFields.reserve(names);
    InsValues.reserve(values);
    UpdFields.reserve(names + values);
    for (int i = 0; i < Flds->Count(); ++i) {
        const QString& col = (*Flds)[i];
        const QString& v = (*Vals)[i];
        const QChar letter = i < FTypes.size() ? FTypes[i] : QLatin1Char('c');
        UpdFields.append(col).append(QLatin1Char('='));
        if (letter == QLatin1Char('d')) {
            QString item;
            if (v.isEmpty()) {
                item = QStringLiteral("null");
            } else {
                item = gf->DbDateString;
                item.replace(QStringLiteral(":value"), v);
            }
            InsValues.append(item);
            UpdFields.append(item);
        } else if (letter == QLatin1Char('n')) {
            const QString item = v.isEmpty() ? QStringLiteral("0") : (normalizeNumbers ? NumberLiteral(gf, v) : v);
            InsValues.append(item);
            UpdFields.append(item);
        } else if (v.isEmpty()) {
            InsValues.append(QLatin1String("null"));
            UpdFields.append(prefix).append(QLatin1String("''"));
        } else {
            // The text of QuoteLiteral, written into both lists.
            const qsizetype at = InsValues.size();
            InsValues.append(prefix);
            AppendQuotedStr(InsValues, v, QLatin1Char('\''));
            UpdFields.append(QStringView(InsValues).mid(at));
        }
        InsFields.append(col).append(QLatin1Char(','));
        InsValues.append(QLatin1Char(','));
        UpdFields.append(QLatin1Char(','));
    }
}

void TXDS::GeneratePlainLists()
{
    InsFields.clear();
    UpdFields.clear();
    InsValues.clear();
    for (int i = 0; i < Flds->Count(); ++i) {
        const QString& col = (*Flds)[i];
        const QString& v = (*Vals)[i];
        const QChar letter = i < FTypes.size() ? FTypes[i] : QLatin1Char('c');
        QString item, upd;
        if (letter == QLatin1Char('d')) {
            item = v.isEmpty() ? QStringLiteral("null") : v;
            upd = item;
        } else if (letter == QLatin1Char('n')) {
            item = v.isEmpty() ? QStringLiteral("0") : v;
            upd = item;
        } else if (v.isEmpty()) {
            item = QStringLiteral("null");
            upd = QStringLiteral("''");
        } else {
            item = QuoteLiteral(QString(), v);
            upd = item;
        }
        InsFields += col + QLatin1Char(',');
        InsValues += item + QLatin1Char(',');
        UpdFields += col + QLatin1Char('=') + upd + QLatin1Char(',');
    }
}

void TXDS::GenerateParamLists()
{
    InsFields.clear();
    UpdFields.clear();
    InsValues.clear();
    prmFields.clear();
    pTypes.clear();
    prmList.clear();
    const bool local = gf && gf->QvpLocalDB;
    auto bind = [this](const QString& value, QChar type) {
        prmFields += value + kParamSeparator;
        prmList << value;
        pTypes += type;
    };
    for (int i = 0; i < Flds->Count(); ++i) {
        const QString& col = (*Flds)[i];
        const QString& v = (*Vals)[i];
        const QChar letter = i < FTypes.size() ? FTypes[i] : QLatin1Char('c');
        const QString marker = QLatin1Char(':') + col;
        QString item, upd;
        if (letter == QLatin1Char('d')) {
            if (!local && i < FTypes.size())
                FTypes[i] = QLatin1Char('c');
            if (v.isEmpty()) {
                item = QStringLiteral("null");
                upd = col + QStringLiteral("=null");
            } else if (!local) {
                item = gf->DbDateString;
                item.replace(QStringLiteral("':value'"), marker);
                upd = col + QLatin1Char('=') + item;
                bind(v, QLatin1Char('c'));
            } else {
                item = marker;
                upd = col + QLatin1Char('=') + marker;
                bind(v, QLatin1Char('d'));
            }
        } else if (letter == QLatin1Char('n')) {
            item = marker;
            upd = col + QStringLiteral("= ") + marker;
            bind(v.isEmpty() ? QStringLiteral("0") : v, QLatin1Char('n'));
        } else if (v.isEmpty()) {
            item = QStringLiteral("null");
            upd = col + QStringLiteral("=null");
        } else {
            item = marker;
            upd = col + QLatin1Char('=') + marker;
            bind(v, letter);
        }
        InsFields += col + QLatin1Char(',');
        InsValues += item + QLatin1Char(',');
        UpdFields += upd + QLatin1Char(',');
    }
    prmFields += QLatin1Char('`');
}

void TXDS::BindParamList()
{
    for (prmNo = 1; prmNo <= prmList.size(); ++prmNo) {
        prmValues = prmList[prmNo - 1];
        AssignParam(prmNo - 1, prmValues, pTypes.mid(prmNo - 1, 1));
    }
}

// ---------------------------------------------------------------------------------------------
// insert, update, find, delete

void TXDS::insert(const QString& table)
{
    // The client-dataset routines consume the parameter form on every database.
    const bool paramForm = (Connection->Driver != QLatin1String("ado") && !IsPostgre()) || XInsert == &TXDS::cinsert;
    if (paramForm) {
        if (BeforePost)
            BeforePost(this);
        if (gf && gf->RemoteLogin)
            GeneratePlainLists();
        else
            GenerateParamLists();
        if (InsFields.isEmpty())
            return;
    }
    InsFields.chop(1);
    InsValues.chop(1);
    QElapsedTimer t;
    t.start();
    (this->*Need(XInsert, "insert"))(table);
    if (gf)
        gf->dbtimetaken += int(t.elapsed());
    ClearEdit();
}

void TXDS::CheckWhereValues(const QString& where, const TWhereParams& params, std::optional<TDbKind> kind)
{
    TParams markers;
    markers.ParseSQL(where, true, kind);
    for (int i = 0; i < markers.Count(); ++i)
        WhereValue(params, markers[i].Name());
}

std::optional<TDbKind> TXDS::MarkerKind() const
{
    if (fcds && CDS)
        return CDS->SqlKind();
    if (Dbx)
        return Dbx->Kind;
    if (Ado)
        return Ado->Kind;
    return std::nullopt;
}

const QString& TXDS::WhereValue(const TWhereParams& params, const QString& name)
{
    for (const auto& p : params)
        if (p.first.compare(name, Qt::CaseInsensitive) == 0)
            return p.second;
    throw EDatabaseError(QStringLiteral("No value for the parameter ':%1' of the where condition").arg(name));
}

void TXDS::BindWhere(TParams& statementParams) const
{
    if (WhereBinding.values.isEmpty())
        return;
    TParams markers;
    markers.ParseSQL(WhereBinding.where, true, MarkerKind());
    const int first = statementParams.Count() - markers.Count();
    if (first < 0)
        throw EDatabaseError(QStringLiteral("The statement does not end with its where condition"));
    for (int i = 0; i < markers.Count(); ++i)
        statementParams[first + i].SetAsString(WhereValue(WhereBinding.values, markers[i].Name()));
}

void TXDS::update(const QString& table, const QString& where)
{
    update(table, where, TWhereParams());
}

void TXDS::update(const QString& table, const QString& where, const TWhereParams& params)
{
    TWhereScope scope(WhereBinding, where, params);
    const bool paramForm = (Connection->Driver != QLatin1String("ado") && !IsPostgre()) || XUpdate == &TXDS::cupdate;
    if (paramForm) {
        if (BeforePost)
            BeforePost(this);
        if (gf && gf->RemoteLogin)
            GeneratePlainLists();
        else
            GenerateParamLists();
        if (UpdFields.isEmpty())
            return;
    }
    UpdFields.chop(1);
    QElapsedTimer t;
    t.start();
    (this->*Need(XUpdate, "update"))(table, where);
    if (gf)
        gf->dbtimetaken += int(t.elapsed());
    ClearEdit();
}

bool TXDS::FindRecord(const QString& table, const QString& where)
{
    return FindRecord(table, where, TWhereParams());
}

void TXDS::DeleteRecord(const QString& table, const QString& where)
{
    DeleteRecord(table, where, TWhereParams());
}

bool TXDS::FindRecord(const QString& table, const QString& where, const TWhereParams& params)
{
    TWhereScope scope(WhereBinding, where, params);
    const QString t = Connection->Kind() == TDbKind::Access ? QLatin1Char('"') + table + QLatin1Char('"') : table;
    return (this->*Need(XFindRecord, "FindRecord"))(t, where);
}

void TXDS::DeleteRecord(const QString& table, const QString& where, const TWhereParams& params)
{
    TWhereScope scope(WhereBinding, where, params);
    if (Connection->Kind() != TDbKind::Access) {
        QElapsedTimer t;
        t.start();
        (this->*Need(XDelete, "DeleteRecord"))(table, where);
        if (gf)
            gf->dbtimetaken += int(t.elapsed());
        return;
    }
    const QString t = QLatin1Char('"') + table + QLatin1Char('"');
    for (int attempt = 1;; ++attempt) {
        try {
            (this->*Need(XDelete, "DeleteRecord"))(t, where);
            return;
        } catch (const EQvError& e) {
            LogError(QStringLiteral("\\uXDS\\DeleteRecord - "), e.Message());
            if (attempt >= 100)
                throw;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Statement generators (nothing is executed)

QString TXDS::GenerateInsertQuery(const QString& TableName)
{
    GenerateLiteralLists(false);
    InsFields.chop(1);
    InsValues.chop(1);
    UpdFields.chop(1);
    if (Inserting)
        return QStringLiteral("insert into ") + TableName + QStringLiteral(" (") + InsFields + QStringLiteral(") values (")
               + InsValues + QStringLiteral(");");
    QString s = QStringLiteral("update ") + TableName + QStringLiteral(" set ") + UpdFields;
    if (!updatecondition.isEmpty())
        s += QStringLiteral(" where ") + updatecondition;
    return s;
}

QString TXDS::GenerateInsertQuery_csv(const QString&)
{
    // Called once for every row of a bulk load: the line is measured, sized once and written
    // in place, instead of through a text per value.
    const int n = Flds->Count();
    // The column list is the same text while the row's columns are the last row's.
    const bool pattern = FRowMatched == n && FRowPattern.size() == n;
    if (pattern && !FRowPatternCsvFields.isEmpty()) {
        InsFields = FRowPatternCsvFields;
    } else {
        InsFields.clear();
        qsizetype fieldsSize = 0;
        for (int i = 0; i < n; ++i)
            fieldsSize += (*Flds)[i].size() + 1;
        InsFields.reserve(fieldsSize);
        for (int i = 0; i < n; ++i) {
            InsFields += (*Flds)[i];
            InsFields += QLatin1Char(',');
        }
        InsFields.chop(1);
        if (pattern)
            FRowPatternCsvFields = InsFields;
    }
    const QString prefix = gf ? gf->MsSql_Unicode_Char : QString();
    // What each value writes: a number or a moment without its outer blanks, the null for an
    // empty text, a text quoted as a CSV field where the loader would otherwise misread it
    // (the separator, a quote, a line break, or the null's own text), else the text itself.
    enum class TForm : quint8 { Trimmed, Null, Zero, Quoted, Plain };
    constexpr int kInline = 64;
    TForm inlineForms[kInline];
    std::vector<TForm> moreForms;
    TForm* forms = inlineForms;
    if (n > kInline) {
        moreForms.resize(size_t(n));
        forms = moreForms.data();
    }
    qsizetype size = 0;
    for (int i = 0; i < n; ++i) {
        const QString& v = (*Vals)[i];
        const QChar letter = i < FTypes.size() ? FTypes[i] : QLatin1Char('c');
        TForm form;
        if (letter == QLatin1Char('d') || letter == QLatin1Char('n')) {
            form = v.isEmpty() ? (letter == QLatin1Char('d') ? TForm::Null : TForm::Zero) : TForm::Trimmed;
            size += v.isEmpty() ? 4 : v.size();
        } else if (v.isEmpty()) {
            form = TForm::Null;
            size += 4;
        } else {
            form = v == QLatin1String("null") ? TForm::Quoted : TForm::Plain;
            qsizetype quotes = 0;
            for (const QChar c : v) {
                const char16_t u = c.unicode();
                if (u == u'"')
                    ++quotes;
                if (u == u'|' || u == u'"' || u == u'\n' || u == u'\r')
                    form = TForm::Quoted;
            }
            size += prefix.size() + v.size() + (form == TForm::Quoted ? quotes + 2 : 0);
        }
        forms[i] = form;
        size += 1;
    }
    InsValues.clear();
    InsValues.reserve(size);
    for (int i = 0; i < n; ++i) {
        const QString& v = (*Vals)[i];
        switch (forms[i]) {
        case TForm::Trimmed: {
            // Trim's blanks: every character up to a space.
            qsizetype b = 0, e = v.size();
            while (b < e && v[b].unicode() <= 0x20)
                ++b;
            while (e > b && v[e - 1].unicode() <= 0x20)
                --e;
            InsValues += QStringView(v).mid(b, e - b);
            break;
        }
        case TForm::Null:
            InsValues += QLatin1String("null");
            break;
        case TForm::Zero:
            InsValues += QLatin1Char('0');
            break;
        case TForm::Quoted:
            InsValues += prefix;
            InsValues += QLatin1Char('"');
            for (const QChar c : v) {
                if (c == QLatin1Char('"'))
                    InsValues += QLatin1Char('"');
                InsValues += c;
            }
            InsValues += QLatin1Char('"');
            break;
        case TForm::Plain:
            InsValues += prefix;
            InsValues += v;
            break;
        }
        InsValues += QLatin1Char('|');
    }
    InsValues.chop(1);
    return InsFields;
}

TStringList* TXDS::GetParamNames()
{
    ParamNames->Clear();
    TXQuery* q = Connection->Driver == QLatin1String("ado")   ? Ado.get()
                 : Connection->Driver == QLatin1String("dbx") ? Dbx.get()
                                                              : nullptr;
    if (q)
        for (int i = 0; i < q->Params().Count(); ++i)
            ParamNames->Add(q->Params()[i].Name());
    return ParamNames.get();
}

void TXDS::AssignParam(int ParamNo, const QString& ParamValue, const QString& ParamType)
{
    (this->*Need(XAssignParam, "AssignParam"))(ParamNo, ParamValue, ParamType);
}
