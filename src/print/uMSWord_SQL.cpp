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
    // One pass from left to right: what a placeholder gives is never scanned again, and whether
    // it stands in a quoted literal is read from the SQL before it. Comments and double-quoted
    // (or back-quoted) names are passed over whole, so an apostrophe in them does not make what
    // follows look quoted. A placeholder in a comment stays as it is: it changes nothing the
    // statement does, and a value with a line break could end the comment.
    const TDbKind kind = dbm && dbm->Connection ? dbm->Connection->Kind() : TDbKind::Postgre;
    const bool mySql = kind == TDbKind::MySql || kind == TDbKind::MariaDb;
    QString out;
    bool quoted = false;
    qsizetype i = 0;
    const auto copyThrough = [&](qsizetype end) {
        out += QStringView(text).mid(i, end - i);
        i = end;
    };
    while (i < text.size()) {
        const QChar c = text[i];
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        if (c == u'\'') {
            quoted = !quoted;
            out += c;
            ++i;
            continue;
        }
        if (!quoted) {
            // MySQL and MariaDB take "--" as a comment only before a blank or a control character.
            const bool dashes = c == u'-' && next == u'-' &&
                                (!mySql || i + 2 >= text.size() || text[i + 2].isSpace() || text[i + 2] < u' ');
            if (dashes || (mySql && c == u'#')) {
                const qsizetype eol = text.indexOf(u'\n', i);
                copyThrough(eol < 0 ? text.size() : eol + 1);
                continue;
            }
            if (c == u'/' && next == u'*') {
                const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
                copyThrough(end < 0 ? text.size() : end + 2);
                continue;
            }
            if (c == u'"' || c == u'`') {
                // A name in quotes: a placeholder in it takes the value with that quote doubled.
                out += c;
                ++i;
                while (i < text.size() && text[i] != c) {
                    const qsizetype close = text[i] == u'{' ? text.indexOf(u'}', i + 1) : -1;
                    if (text[i] == u'{' && close < 0)
                        throw EQvError(QStringLiteral("Invalid sql ") + out + text.mid(i));
                    if (close < 0) {
                        out += text[i++];
                        continue;
                    }
                    out += VarValue(text.mid(i + 1, close - i - 1)).replace(c, QString(2, c));
                    i = close + 1;
                }
                if (i < text.size())
                    out += text[i++];
                continue;
            }
        }
        if (c != u'{') {
            out += c;
            ++i;
            continue;
        }
        const qsizetype close = text.indexOf(u'}', i + 1);
        if (close < 0)
            throw EQvError(QStringLiteral("Invalid sql ") + out + text.mid(i));
        const QString name = text.mid(i + 1, close - i - 1);
        const QString value = VarValue(name);
        if (quoted) {
            out += QString(value).replace(u'\'', QStringLiteral("''"));
        } else {
            if (!IsListOfNumbersOrNames(value))
                throw EQvError(QStringLiteral("The value of {") + name +
                               QStringLiteral("} outside a quoted text must be a number or a list of names or numbers: ") +
                               value);
            out += value;
        }
        i = close + 1;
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
