// Print SQLs: queries of a print form whose result rows join the field list.

#include "uMSWord.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "UParseDatasets.h"
#include "XmlDoc.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDbKind.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uSqlSpans.h"
#include "uXDS.h"

#include <QRegularExpression>

namespace uMSWord {

namespace {

// A value written into the SQL text outside a quoted literal: a number or a name, or a comma
// list of them, and nothing that could change what the statement does.
bool IsListOfNumbersOrNames(const QString& value)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*(-?\\d+(\\.\\d+)?|[A-Za-z_][A-Za-z0-9_.]*)(\\s*,\\s*(-?\\d+(\\.\\d+)?|[A-Za-z_][A-Za-z0-9_.]*))*\\s*$"));
    return re.match(value).hasMatch();
}

} // namespace

QString TMSWord::ReplaceSQLVars(const QString& text)
{
    // One pass from left to right over the pieces the server reads: what a placeholder gives is
    // never scanned again, and whether it stands in a quoted text is the piece's kind. Comments
    // are passed over whole, so an apostrophe in them (or in a quoted name, or in a dollar-quoted
    // text) does not make what follows look quoted. A placeholder in a comment stays as it is:
    // it changes nothing the statement does, and a value with a line break could end the comment.
    const TDbKind kind = dbm && dbm->Connection ? dbm->Connection->Kind() : TDbKind::Postgre;
    QString out;
    const QString invalid = QStringLiteral("Invalid sql ");
    for (const TSqlSpan& span : SqlSpans(text, kind)) {
        const QStringView piece = QStringView(text).mid(span.Start, span.End - span.Start);
        if (span.Kind == TSqlSpanKind::Comment) {
            out += piece;
            continue;
        }
        qsizetype i = 0;
        while (i < piece.size()) {
            if (piece[i] != u'{') {
                out += piece[i++];
                continue;
            }
            const qsizetype close = piece.indexOf(u'}', i + 1);
            if (close < 0)
                throw EQvError(invalid + out + text.mid(span.Start + i));
            const QString name = piece.mid(i + 1, close - i - 1).toString();
            QString value = VarValue(name);
            switch (span.Kind) {
            case TSqlSpanKind::Literal:
            case TSqlSpanKind::QuotedName:
                // In an escape string (E'...') a backslash would take the character after it.
                if (span.Kind == TSqlSpanKind::Literal && text[span.Start] != u'\'')
                    value.replace(u'\\', QStringLiteral("\\\\"));
                out += value.replace(span.Close, span.Close + span.Close);
                break;
            case TSqlSpanKind::DollarQuoted:
                // Nothing is doubled there; only its own tag could end the text early.
                if (value.contains(span.Close))
                    throw EQvError(QStringLiteral("The value of {") + name + QStringLiteral("} holds ") + span.Close +
                                   QStringLiteral(", which would end its quoted text: ") + value);
                out += value;
                break;
            default:
                if (!IsListOfNumbersOrNames(value))
                    throw EQvError(QStringLiteral("The value of {") + name +
                                   QStringLiteral("} outside a quoted text must be a number or a list of names or numbers: ") +
                                   value);
                out += value;
                break;
            }
            i = close + 1;
        }
    }
    return out;
}

void TMSWord::SetSQLParams(TXDS& dataset)
{
    if (qveval::StatementOf(dataset).contains(u'{'))
        qveval::SetStatement(dataset, ReplaceSQLVars(qveval::StatementOf(dataset)));
    dataset.GetParamNames();
    // A date parameter rewrites the statement, so the list is read afresh for each one.
    for (int i = 0; i < dataset.CDS->Params().Count(); ++i) {
        const QString name = dataset.CDS->Params().Items(i)->Name();
        QString value = parser ? parser->GetVarValue(name) : QString();
        const QString type = parser ? parser->LastVarType : QString();
        gf().DoDebug->Msg(name + u'=' + value);
        if (type == QLatin1String("n") && value.isEmpty())
            value = QStringLiteral("0");
        dataset.AssignParam(i, value, type);
    }
}

void TMSWord::LoadPrintSQL(const QString&, const QString& SQLText)
{
    qveval::TCallDataset q(dbm->GetXDS(nullptr), QStringLiteral("MSWord_LoadPrintSQL"));
    q->CDS->SetCommandText(SQLText);
    gf().DoDebug->Msg(QStringLiteral(">>Opening Sql"));
    gf().DoDebug->Msg(SQLText);
    gf().DoDebug->Msg(QStringLiteral(">>Replacing Param Values"));
    SetSQLParams(*q);
    q->open();
    int row = 1;
    const int defaults = Trim(DefaultDecimals).isEmpty() ? 0 : StrToInt(Trim(DefaultDecimals));
    TClientDataSet& cds = *q->CDS;
    for (cds.First(); !cds.Eof(); cds.Next()) {
        for (int i = 0; i < cds.FieldCount(); ++i) {
            const TField* f = cds.Fields(i);
            const QString name = f->FieldName();
            const QString kind = gf().GetDataType(f->DataType());
            QString type = QStringLiteral("c");
            int decimals = 0;
            if (kind == QLatin1String("Numeric")) {
                type = QStringLiteral("n");
                const QString own = Trim(VarValue(name + QStringLiteral("decimals")));
                decimals = !own.isEmpty() ? StrToInt(own) : defaults;
            } else if (kind == QLatin1String("Date")) {
                type = QStringLiteral("d");
            }
            AddToList(name, row, type, f->IsNull() ? QString() : f->AsString(), decimals);
        }
        ++row;
    }
}

void TMSWord::LoadPrintSQLs()
{
    if (!PrintSQLS)
        return;
    const TXMLNode root = PrintSQLS->DocumentElement();
    if (!root || !root.HasChildNodes())
        return;
    const TXMLNode first = root.ChildNodes().First();
    const TXMLNodeList sqls = first.ChildNodes();
    for (int i = 0; i < sqls.Count(); ++i)
        LoadPrintSQL(QString::number(i), sqls.Nodes(i).NodeValue());
}

} // namespace uMSWord
