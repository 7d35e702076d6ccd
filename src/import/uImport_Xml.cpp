// Rows straight into tables, without a structure: the records of an XML data file by a map file,
// and the lines of a delimited text file. Each record or line is its own database transaction.
#include "uImport.h"
#include "uImportPrivate.h"

#include "Errors.h"
#include "FieldTypes.h"
#include "Format.h"
#include "TextUtils.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uXDS.h"

#include <QFile>
#include <QFileInfo>

using namespace ImportInternal;

namespace {

// The date settings of the file's values: its date and time formats, the separators taken from
// them.
TFormatSettings FileDateSettings(const QString& dateFormat, const QString& timeFormat)
{
    // Starts from the session's settings; an empty format leaves that part as it is.
    TFormatSettings fs = FormatSettings();
    if (!dateFormat.isEmpty()) {
        fs.ShortDateFormat = dateFormat;
        // The first character that is not a letter becomes the separator: "/" for dd/mm/yyyy. A
        // format of letters only, such as yyyymmdd, keeps the session's separator.
        for (const QChar c : dateFormat)
            if (!c.isLetter()) {
                fs.DateSeparator = c;
                break;
            }
    }
    if (!timeFormat.isEmpty()) {
        fs.ShortTimeFormat = timeFormat;
        // Found the same way as for dates: hh:nn:ss gives ":".
        for (const QChar c : timeFormat)
            if (!c.isLetter()) {
                fs.TimeSeparator = c;
                break;
            }
    }
    return fs;
}

} // namespace

void TImport::Show(const QString& s) const
{
    if (showmsg)
        showmsg(s);
}

// Names the file that takes the refused data: the input's name in the program's folder. For an
// orders.xml that already lies there, the result is orders_errors.xml; a name without a suffix
// just gets "_errors".
QString TImport::FailureCopyPath(const QString& DataFile) const
{
    const QFileInfo in(DataFile);
    QString path = gf().StartPath + in.fileName();
    // The copy never replaces the input itself.
    if (QFileInfo(path).absoluteFilePath() == in.absoluteFilePath()) {
        const QString suffix = in.suffix();
        path = gf().StartPath + in.completeBaseName() + QStringLiteral("_errors")
               + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    }
    return path;
}

// Steps through the tree depth first: first child, else next sibling, else the next sibling of the
// nearest ancestor that has one. Parents holds the ancestors of the returned node, and NodePath
// relies on that. A walk must therefore start with Parents empty, and a null result means the tree
// is done.
TXMLNode TImport::GetNextNode(const TXMLNode& Node)
{
    TXMLNode result;
    if (Node.HasChildNodes()) {
        Parents.push_back(Node);
        result = Node.ChildNodes().First();
    } else {
        result = Node.NextSibling();
    }
    while (!result && !Parents.empty()) {
        const TXMLNode p = Parents.back();
        Parents.pop_back();
        result = p.NextSibling();
    }
    return result;
}

// Builds a path such as \orders\order\qty from the Parents stack and the node's own name. It is
// right only while the stack holds this node's ancestors, so it has to be called before the walk
// moves on.
QString TImport::NodePath(const TXMLNode& Node) const
{
    QString path;
    for (const TXMLNode& p : Parents)
        path += QLatin1Char('\\') + p.NodeName();
    return path + QLatin1Char('\\') + Node.NodeName();
}

// Turns the text of a map element into an entry for that element's path. "row item" makes it a
// record of table item; "column item.qty" makes it a field going to column qty of item. Elements
// without text add nothing.
bool TImport::ReadMapNode(const TXMLNode& Node)
{
    Trace(QStringLiteral("Mapping"));
    if (Node.NodeType() == ntElement && Node.IsTextElement() && !Node.Text().isEmpty()) {
        auto m = std::make_unique<TXMap>();
        const QStringList words = Node.Text().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString first = words.value(0), second = words.value(1);
        if (first == QLatin1String("row")) {
            m->nodetype = ntRecord;
            m->table = second;
        } else if (first == QLatin1String("column")) {
            m->nodetype = ntField;
            // Without a dot, as in "column item", the column stays empty and CheckXMaps refuses
            // the entry.
            const qsizetype dot = second.indexOf(u'.');
            m->table = dot < 0 ? second : second.left(dot);
            m->column = dot < 0 ? QString() : second.mid(dot + 1);
        } else {
            // Other words give an entry that neither CheckXMaps nor XMLDataIn acts on.
            m->nodetype = ntNone;
        }
        m->IdValue.clear();
        const QString path = NodePath(Node);
        Trace(path + QStringLiteral(" table=") + m->table + QStringLiteral(" column=") + m->column);
        // NodeNames and XMaps are parallel lists: entry i of one belongs to entry i of the other,
        // so both must be appended to and cleared together.
        NodeNames.append(path);
        XMaps.push_back(std::move(m));
    }
    Trace(QStringLiteral("Completed Mapping"));
    Trace(QStringLiteral(" "));
    return true;
}

// Checks the entries to the end instead of stopping at the first bad one, so that a map can be
// corrected in one go. It also fills in the type of each valid column from the database, which
// XMLDataIn needs when it submits values.
bool TImport::CheckXMaps()
{
    bool ok = true;
    for (size_t i = 0; i < XMaps.size(); ++i) {
        TXMap& m = *XMaps[i];
        const QString path = NodeNames.value(int(i));
        if (m.nodetype == ntRecord) {
            if (m.table.isEmpty()) {
                Show(QStringLiteral("Table name not defined at ") + path);
                ok = false;
            } else if (!QvProviderInternal::IsQualifiedSqlIdentifier(m.table)) {
                Show(QStringLiteral("Invalid table name \"") + m.table + QStringLiteral("\" at ") + path);
                ok = false;
            }
        } else if (m.nodetype == ntField) {
            if (m.column.isEmpty()) {
                Show(QStringLiteral("Column name not defined at ") + path);
                ok = false;
            } else if (m.table.isEmpty()) {
                Show(QStringLiteral("Table not defined at ") + path);
                ok = false;
            } else if (!QvProviderInternal::IsSqlIdentifier(m.table) || !QvProviderInternal::IsSqlIdentifier(m.column)) {
                Show(QStringLiteral("Invalid table or column name \"") + m.table + QLatin1Char('.') + m.column
                     + QStringLiteral("\" at ") + path);
                ok = false;
            } else {
                m.fieldtype = GetColumnType(m.table, m.column);
            }
        }
    }
    return ok;
}

// Asks the database for a column's type and reduces it to the letter that Submit takes: n for
// numbers, d for dates and times, c for the rest. Both names are checked before they become part
// of the statement.
QString TImport::GetColumnType(const QString& Table, const QString& Column)
{
    CheckTableName(Table, QStringLiteral("table"));
    CheckName(Column, QStringLiteral("column"));
    // A probe that returns no row gives the column's own type on every server.
    std::unique_ptr<TXDS> q(qvp->dbm->GetXDS(nullptr));
    q->SetSqlText(QStringLiteral("select ") + Column + QStringLiteral(" from ") + Table + QStringLiteral(" where 1=2"));
    q->open();
    const TFieldType t = q->fieldbyname(Column)->DataType;
    q->close();
    switch (t) {
    case ftFloat:
    case ftInteger:
    case ftBCD:
    case ftFMTBcd:
        return QStringLiteral("n");
    case ftDate:
    case ftDateTime:
    case ftTimeStamp:
        return QStringLiteral("d");
    default:
        return QStringLiteral("c");
    }
}

// Loads the map and returns true only if every row and column entry passed its check. Old entries
// are dropped first, so after a failure the previous map is not used by mistake.
bool TImport::ReadXMLMap(const QString& MapFile)
{
    NodeNames.clear();
    ClearXMaps();
    if (!QFile::exists(MapFile)) {
        Show(QStringLiteral("Map file named - ") + MapFile + QStringLiteral(" not found"));
        return false;
    }
    try {
        XMLMap = LoadXMLDocument(MapFile);
    } catch (const std::exception& e) {
        const QString M = ErrorMessage(e);
        if (qvp)
            LogLine(QStringLiteral("ReadXMLMap"), M);
        Show(QStringLiteral("Error while reading map from ") + MapFile + QLatin1Char(' ') + M);
        return false;
    }
    // The paths recorded for the map are compared with those of the data file, so both walks have
    // to begin at the document element with an empty stack.
    Parents.clear();
    for (TXMLNode n = XMLMap->DocumentElement(); n; n = GetNextNode(n))
        ReadMapNode(n);
    Parents.clear();
    return CheckXMaps();
}

// Walks the data file and inserts one row for each element whose path the map marks as a row. A
// failing record is reported, marked and skipped while the others stay committed, so false can
// mean that part of the file was imported.
bool TImport::XMLDataIn(const QString& DataFile)
{
    if (!QFile::exists(DataFile)) {
        Show(DataFile + QStringLiteral(" not found"));
        return false;
    }
    Show(QStringLiteral("Loading Data XML"));
    try {
        XMLData = LoadXMLDocument(DataFile);
    } catch (const std::exception& e) {
        const QString M = ErrorMessage(e);
        if (qvp)
            LogLine(QStringLiteral("XMLDataIn"), M);
        Show(M);
        return false;
    }
    // Paths are compared without regard to case, and the first matching entry is used if the map
    // has the same path twice.
    auto find = [this](const QString& path) -> TXMap* {
        for (int i = 0; i < NodeNames.size(); ++i)
            if (SameText(NodeNames[i], path))
                return XMaps[size_t(i)].get();
        return nullptr;
    };
    bool result = true;
    Parents.clear();
    TDBManager& dbm = *qvp->dbm;
    const QString conn = gf().connectionname;
    std::unique_ptr<TXDS> x(dbm.GetXDS(nullptr));
    TXMLNode n = XMLData->DocumentElement();
    while (n) {
        const QString path = NodePath(n);
        const TXMap* m = n.NodeType() == ntElement ? find(path) : nullptr;
        // Elements that are not records are only passed through, on the way to records deeper
        // down.
        if (!m || m->nodetype != ntRecord) {
            n = GetNextNode(n);
            continue;
        }
        bool started = false;
        try {
            x->ClearEdit();
            x->Append(m->table);
            for (const TXMLNode& c : n.ChildNodes()) {
                // Only direct children holding plain text supply values; a child with elements of
                // its own is left out.
                if (c.NodeType() != ntElement || !c.IsTextElement())
                    continue;
                const TXMap* f = find(path + QLatin1Char('\\') + c.NodeName());
                // The row goes to the table of the record's entry. The table named in the column
                // entry served to find the type and is not compared here.
                if (f && f->nodetype == ntField)
                    x->Submit(f->column, c.Text(), f->fieldtype);
            }
            // Opened only after the values have been accepted, so a refused value needs no
            // rollback; the flag tells the handler which case it has.
            dbm.StartTransaction(conn);
            started = true;
            x->Post();
            dbm.Commit(conn);
        } catch (const std::exception& e) {
            const QString M = ErrorMessage(e);
            if (qvp)
                LogLine(QStringLiteral("XMLDataIn"), M);
            if (started)
                try {
                    dbm.RollBack(conn);
                } catch (const std::exception&) {
                    // The record's failure is the one reported.
                }
            // The writer is used again for the next record and must not carry over this one's
            // half-filled values.
            x->ClearEdit();
            Show(QStringLiteral("Error while importing node "));
            Show(n.XML());
            Show(M);
            Show(QString());
            // The message is stored inside the failed record, so that the saved copy shows which
            // records failed and why.
            n.AddChild(QStringLiteral("error")).SetText(M);
            result = false;
        }
        // The walk goes on after the record's last child.
        TXMLNode next = n.NextSibling();
        // Moves on like GetNextNode but without going into the children, so a record nested inside
        // another one is not imported by itself.
        while (!next && !Parents.empty()) {
            const TXMLNode p = Parents.back();
            Parents.pop_back();
            next = p.NextSibling();
        }
        n = next;
    }
    x->close();
    // The copy is the whole document, imported records included. Loading it again unchanged would
    // insert those a second time.
    if (!result)
        XMLData->SaveToFile(FailureCopyPath(DataFile));
    return result;
}

// The data file is not touched unless the map has been read and checked, since XMLDataIn works
// from the entries it leaves behind.
bool TImport::XMLImport(const QString& DataFile, const QString& MapFile)
{
    if (!ReadXMLMap(MapFile))
        return false;
    return XMLDataIn(DataFile);
}

// Inserts the lines of a delimited file into CSVTableName, one transaction per line. A refused
// line does not stop the load, so a false result may come with many lines already stored. Failures
// before the loop, such as a bad column name, are thrown to the caller instead.
bool TImport::CSVToTable(const QString& DataFile)
{
    Show(QStringLiteral("Importing from ") + DataFile + QStringLiteral(" into ") + CSVTableName);
    if (!QFile::exists(DataFile)) {
        Show(DataFile + QStringLiteral(" not found"));
        return false;
    }
    // Names from outside reach the statements only when they are plain identifiers.
    CheckTableName(CSVTableName, QStringLiteral("table"));
    CheckSeparator();
    struct TCol {
        QString name, source, type;
    };
    std::vector<TCol> cols;
    // An entry gives the column before "=" and the source after it. From "qty,x=abcd3" the name is
    // qty, cut at the comma, and the source is abcd3.
    for (const QString& entry : CSFList) {
        const qsizetype eq = entry.indexOf(u'=');
        TCol c;
        c.name = Trim((eq < 0 ? entry : entry.left(eq)).section(QLatin1Char(','), 0, 0));
        c.source = eq < 0 ? QString() : Trim(entry.mid(eq + 1));
        CheckName(c.name, QStringLiteral("column"));
        cols.push_back(c);
    }
    // StartLine counts from 1 and an empty one means the first line. With 2, the line at index 0
    // is passed over, which suits a file with a heading.
    const int start = Trim(StartLine).isEmpty() ? 1 : StrToInt(Trim(StartLine));
    // Comes after the name checks and the conversion of the start line, so a failure there leaves
    // the old rows in place.
    if (InitTable)
        qvp->ExecSQL(QStringLiteral("delete from ") + CSVTableName, QString(), QString(), false);
    const QStringList lines = ReadTextFileLines(DataFile);
    FileType = texttype ? QStringLiteral("excel") : QString();
    // The column types are read once per load: they do not change between lines.
    for (TCol& c : cols)
        c.type = GetColumnType(CSVTableName, c.name);
    const TFormatSettings dates = FileDateSettings(DateFormat, timeformat);
    TDBManager& dbm = *qvp->dbm;
    const QString conn = gf().connectionname;
    std::unique_ptr<TXDS> x(dbm.GetXDS(nullptr));
    bool result = true;
    for (int i = 0; i < lines.size(); ++i) {
        OneLine = lines[i];
        Show(QStringLiteral("Importing line ") + IntToStr(i + 1));
        // Blank lines are passed over without an error, but they still count in the line numbers
        // shown.
        if (i < start - 1 || Trim(OneLine).isEmpty())
            continue;
        bool started = false;
        try {
            Trace(OneLine);
            x->ClearEdit();
            x->Append(CSVTableName);
            for (const TCol& c : cols) {
                // The first four characters of the source are dropped and the rest is the column
                // number in the file: abcd3 gives 3.
                const int N = StrToInt(Trim(c.source.mid(4)));
                QString value;
                if (FileType == QLatin1String("excel")) {
                    value = GetPlainColumn(OneLine, N);
                } else {
                    const QString q = GetQuotedColumn(OneLine, N);
                    // The outer quotes are cut off before the inner ones are handled. A column
                    // shorter than two characters cannot have both and gives an empty value.
                    value = RemoveDoubleQuotes(q.size() >= 2 ? q.mid(1, q.size() - 2) : QString());
                }
                // Dates are read in the file's format and rewritten in the session's. Text that is
                // no date raises an exception and refuses the line, while an empty date is passed
                // on as empty.
                if (c.type == QLatin1String("d") && !value.isEmpty())
                    value = DateTimeToStr(StrToDateTime(value, dates));
                Trace(c.name + QLatin1Char('=') + value);
                x->Submit(c.name, value, c.type);
            }
            // Opened once all the columns have been converted, so a bad value fails before there
            // is anything to roll back.
            dbm.StartTransaction(conn);
            started = true;
            x->Post();
            dbm.Commit(conn);
        } catch (const std::exception& e) {
            const QString M = ErrorMessage(e);
            if (qvp)
                LogLine(QStringLiteral("CSVToTable"), M);
            if (started)
                try {
                    dbm.RollBack(conn);
                } catch (const std::exception&) {
                    // The line's failure is the one reported.
                }
            x->ClearEdit();
            Show(M);
            // The message is added to the line's entry in pktslist, which becomes the failure
            // copy. The bound is tested because the loop runs over another list.
            if (i < pktslist.size())
                pktslist[i] += QStringLiteral(" Error ") + M;
            result = false;
        }
    }
    x->close();
    // The marked lines go back beside the program, never over the input and never as an
    // empty file.
    if (!result && !pktslist.isEmpty()) {
        // Lines that were stored are written as well, without a mark, so the copy is a full list
        // and not just the refused lines.
        QFile out(FailureCopyPath(DataFile));
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            for (const QString& l : pktslist)
                out.write(ReportLineBytes(l));
    }
    return result;
}
