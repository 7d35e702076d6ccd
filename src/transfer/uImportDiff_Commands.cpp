// The executor of recorded change commands: "Verb=value", the value's fields separated by
// "<<<>>>". A provider call that fails is dropped and the next command runs; a width or
// decimals field that is no whole number stops the list with a conversion error. A table copy
// is checked (it ran, both tables hold as many rows): when it is not sound its source is logged
// and a later drop of that source is skipped.
#include "uImportDiff.h"

#include "Errors.h"
#include "StringList.h"
#include "uImportInternal.h"
#include "uQvProvider.h"

#include <QRegularExpression>

namespace {
const QString kSep = QStringLiteral("<<<>>>");

// The text before the first separator; value keeps what follows it. Without a separator the
// whole value is the field and value becomes empty.
QString TakeField(QString& value) {
    const int p = value.indexOf(kSep);
    if (p < 0) {
        QString all = value;
        value.clear();
        return all;
    }
    QString field = value.left(p);
    value.remove(0, p + kSep.size());
    return field;
}

int WholeNumber(const QString& text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok) throw EConvertError("'" + text + "' is not a valid integer value");
    return n;
}

template <typename F>
void Swallow(F&& f) {
    try {
        f();
    } catch (...) {
        // The provider reports its own failures; the next command runs.
    }
}
} // namespace

void TImportDiff::ExecuteChangeList(const QString& PTransid, const QString& PSType) {
    const QString want = PTransid.toLower();
    for (const auto& rec : StructDiffList) {
        if (rec->Transid.toLower() != want || rec->SType != PSType) continue;
        TStringList& list = *rec->LogSQLScript;
        const int n = list.Count();
        for (int i = 0; i < n; ++i) {
            const QString line = list[i];
            const int eq = line.indexOf('=');
            const QString verb = eq < 0 ? QString() : line.left(eq);
            const QString value = eq < 0 ? QString() : line.mid(eq + 1);
            ExecuteChangeCommand(verb, value);
        }
        if (!rec->CommandsRun) {
            rec->CommandsRun = true;
            FCommandsRunInRun.push_back(rec.get());
        }
    }
}

void TImportDiff::ExecuteChangeCommand(const QString& Verb, const QString& Value) {
    if (Verb == "CreateField" || Verb == "EditField") {
        QString rest = Value;
        const QString table = TakeField(rest);
        const QString column = TakeField(rest);
        const QString type = TakeField(rest);
        const int width = WholeNumber(TakeField(rest));
        const int dec = WholeNumber(rest);
        if (Verb == "CreateField")
            Swallow([&] { Qvpro->CreateField(table, column, type, width, dec); });
        else
            Swallow([&] { Qvpro->EditField(table, column, type, width, dec); });
    } else if (Verb == "DeleteFields" || Verb == "AddConstraint" || Verb == "CreateTable") {
        QString rest = Value;
        const QString first = TakeField(rest);
        if (Verb == "DeleteFields")
            Swallow([&] { Qvpro->Deletefields(first, rest); });
        else if (Verb == "AddConstraint")
            Swallow([&] { Qvpro->AddConstraint(first, rest); });
        else
            Swallow([&] { Qvpro->CreateTable(first, rest); });
    } else if (Verb == "DropTable") {
        Swallow([&] { Qvpro->DropTable(Value); });
    } else if (Verb == "Query") {
        if (const auto copied = ImportInternal::CopiedTables(Value)) {
            const QString source = copied->second.toLower();
            const QString failure = ImportInternal::CopyTable(*Qvpro, Value, copied->first, copied->second);
            FUncopiedSources.removeAll(source);
            if (!failure.isEmpty()) {
                FUncopiedSources << source;
                WriteLogLine(copied->second + " is kept, it was not copied to " + copied->first + " : " + failure);
            }
            return;
        }
        static const QRegularExpression dropTable(QStringLiteral(R"(^\s*drop\s+table\s+(\S+)\s*;?\s*$)"),
                                                  QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch drop = dropTable.match(Value);
        if (drop.hasMatch() && FUncopiedSources.contains(drop.captured(1).toLower())) return;
        Swallow([&] { Qvpro->ExecSQL(Value, QString(), QString(), false); });
    }
}
