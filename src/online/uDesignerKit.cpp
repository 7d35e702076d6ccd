// The designer kit read from its data files, and its installation in a definition application.
#include "uDesignerKit.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uQvProvider.h"
#include "uXDS.h"

#include <QFile>
#include <QRegularExpression>

namespace {

// The kit's data files, read in this order.
const char* const kStructureFiles[] = {"structures.txt", "selectfields.txt", "iviews.txt", "applevel.txt"};
// Install executes the objects in the order read, so an object that needs another must stand after
// it, in the same file or in a later one.
const char* const kObjectFiles[] = {"kit.sql", "iviews.sql", "applevel.sql"};

// The prefix ":/" addresses files built into the program as Qt resources. A missing one raises,
// since an empty text would pass for a kit with nothing in it.
QString Resource(const QString& name)
{
    QFile f(QStringLiteral(":/online/designer/") + name);
    if (!f.open(QIODevice::ReadOnly))
        throw EQvError(QStringLiteral("The designer kit file ") + name + QStringLiteral(" is missing"));
    return QString::fromUtf8(f.readAll());
}

// Reads line by line with the last structure and its last frame as the only context. A frame line
// must therefore follow a structure line and a field line a frame line, because back() needs an
// element to answer. The files are joined first, so this context carries over from one file to the
// next. Lines with an unknown first word are passed over.
std::vector<TDesignerKit::TStructure> ReadStructures()
{
    std::vector<TDesignerKit::TStructure> out;
    QStringList lines;
    for (const char* file : kStructureFiles)
        lines << Resource(QLatin1String(file)).split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QString word = line.section(QLatin1Char(' '), 0, 0);
        const QString rest = line.section(QLatin1Char(' '), 1);
        if (word == QLatin1String("structure")) {
            // The caption is everything after the name, spaces included: "structure abc Some long
            // caption" gives the name abc and the caption "Some long caption".
            out.push_back({rest.section(QLatin1Char(' '), 0, 0), rest.section(QLatin1Char(' '), 1), {}});
        } else if (word == QLatin1String("frame")) {
            TDesignerKit::TFrame fr;
            fr.Table = rest.section(QLatin1Char(' '), 0, 0);
            QString caption = rest.section(QLatin1Char(' '), 1);
            // A closing " grid" is a flag and not caption text: "frame abc Lines grid" gives the
            // table abc, the caption "Lines" and Grid set. The 5 cut off is the length of " grid",
            // its blank included.
            if (caption.endsWith(QLatin1String(" grid"))) {
                fr.Grid = true;
                caption.chop(5);
            }
            fr.Caption = caption;
            out.back().Frames.push_back(fr);
        } else if (word == QLatin1String("field")) {
            TDesignerKit::TField fd;
            fd.Name = rest.section(QLatin1Char(' '), 0, 0);
            QString more = rest.section(QLatin1Char(' '), 1);
            // The number mark is the single letter n, alone or before a blank, so another word
            // starting with n is not taken for it. "field total n calc a*b" leaves "calc a*b"
            // here, from which the next step takes the expression "a*b"; for a lone "n" nothing is
            // left.
            if (more == QLatin1String("n") || more.startsWith(QLatin1String("n "))) {
                fd.Number = true;
                more = more.mid(2);
            }
            if (more.startsWith(QLatin1String("calc ")))
                fd.Expression = more.mid(5);
            out.back().Frames.back().Fields.push_back(fd);
        }
    }
    return out;
}

// Cuts the SQL files at their marker lines: "-- object function abc" opens an object of kind
// function named abc, and the lines up to the next marker become its statement.
std::vector<TDesignerKit::TObject> ReadObjects()
{
    std::vector<TDesignerKit::TObject> out;
    const QString marker = QStringLiteral("-- object ");
    QStringList lines;
    for (const char* file : kObjectFiles)
        lines << Resource(QLatin1String(file)).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.startsWith(marker)) {
            const QString entry = line.mid(marker.size()).trimmed();
            out.push_back({entry.section(QLatin1Char(' '), 0, 0), entry.section(QLatin1Char(' '), 1), QString()});
        } else if (!out.empty() && !line.startsWith(QLatin1String("--"))) {
            // Text before the first marker and lines starting with "--" are dropped; an indented
            // comment stays in the statement. The line break is put back because such a comment
            // would otherwise swallow the SQL after it.
            out.back().Sql += line + QLatin1Char('\n');
        }
    }
    for (auto& o : out)
        o.Sql = o.Sql.trimmed();
    return out;
}

// Escapes the double quote as well as the angle brackets and the ampersand, so the result fits
// both attribute values and element text.
QString X(const QString& s)
{
    return s.toHtmlEscaped();
}

// Values are assigned by position, so their order must be that of the parameters in the statement.
// No row gives an empty string, which the callers' toInt() turns into 0.
QString Scalar(TQvProvider* qvp, const QString& sql, const QStringList& values)
{
    std::unique_ptr<TXDS> q(qvp->dbm->GetXDS(nullptr));
    q->SetBuffered(true);
    q->CDS->SetCommandText(sql);
    for (int i = 0; i < values.size(); ++i)
        q->CDS->Params()[i].SetAsString(values[i]);
    q->open();
    const QString v = q->CDS->IsEmpty() ? QString() : q->CDS->Fields(0)->AsString();
    q->close();
    return v;
}

// Whether the application's own schema holds the object. The catalogue holds the objects of every
// schema of the database (another definition application's, public's): one found elsewhere is
// not one this application can use. A trigger is looked for on its own table, named in its
// statement after "on".
bool ObjectFound(TQvProvider* qvp, const TDesignerKit::TObject& o)
{
    QString sql;
    QStringList values{o.Name};
    if (o.Kind == QLatin1String("table")) {
        // The relkinds are ordinary tables, partitioned tables and views, so a view of the same
        // name also counts as the table being there.
        sql = QStringLiteral("select count(*) from pg_catalog.pg_class c join pg_catalog.pg_namespace s on s.oid = "
                             "c.relnamespace where c.relkind in ('r', 'p', 'v') and c.relname = :n and s.nspname = "
                             "current_schema()");
    } else if (o.Kind == QLatin1String("function")) {
        // Only the name is compared: a function with other arguments counts as found, and the
        // kit's own is then not created.
        sql = QStringLiteral("select count(*) from pg_catalog.pg_proc p join pg_catalog.pg_namespace s on s.oid = "
                             "p.pronamespace where p.proname = :n and s.nspname = current_schema()");
    } else {
        static const QRegularExpression onTable(QStringLiteral("\\bon\\s+([A-Za-z_][A-Za-z0-9_]*)"),
                                                QRegularExpression::CaseInsensitiveOption);
        // Takes the word after the first "on" that a name follows: "after insert on Abc for each
        // row" gives "abc". Lower case matches the way PostgreSQL stores unquoted names. Without a
        // match the table is empty and the trigger counts as missing.
        const QString table = onTable.match(o.Sql).captured(1).toLower();
        sql = QStringLiteral("select count(*) from pg_catalog.pg_trigger t join pg_catalog.pg_class c on c.oid = "
                             "t.tgrelid join pg_catalog.pg_namespace s on s.oid = c.relnamespace where t.tgname = :n and "
                             "c.relname = :t and s.nspname = current_schema()");
        values << table;
    }
    return Scalar(qvp, sql, values).toInt() > 0;
}

} // namespace

const std::vector<TDesignerKit::TStructure>& TDesignerKit::Structures()
{
    // Read once, at the first call; if reading raises, the next call tries again. The vector does
    // not change afterwards, so references to it and the pointers Find answers stay valid while
    // the program runs.
    static const std::vector<TStructure> kit = ReadStructures();
    return kit;
}

const TDesignerKit::TStructure* TDesignerKit::Find(const QString& name)
{
    for (const auto& s : Structures())
        if (s.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

const std::vector<TDesignerKit::TObject>& TDesignerKit::Objects()
{
    static const std::vector<TObject> objects = ReadObjects();
    return objects;
}

// Builds the document as text: the header element, then for each frame a dc element followed by
// its fields as siblings. Nothing but this order ties a field to its frame.
IXMLDocument TDesignerKit::StructureXml(const TStructure& s)
{
    QString x = QLatin1Char('<') + s.Name + QStringLiteral(" name=\"") + X(s.Name) + QStringLiteral("\" caption=\"")
                + X(s.Caption) + QStringLiteral("\">");
    x += QLatin1Char('<') + s.Name + QStringLiteral(" cat=\"tstruct\"><a1>") + X(s.Name) + QStringLiteral("</a1><a2>")
         + X(s.Caption) + QStringLiteral("</a2></") + s.Name + QLatin1Char('>');
    int no = 0;
    for (const TFrame& fr : s.Frames) {
        // Counts from 1, so the first frame is dc1, and the same number goes into its a3.
        const QString dc = QStringLiteral("dc") + QString::number(++no);
        x += QLatin1Char('<') + dc + QStringLiteral(" cat=\"dc\"><a1>") + dc + QStringLiteral("</a1><a2>") + X(fr.Caption)
             + QStringLiteral("</a2><a3>") + QString::number(no) + QStringLiteral("</a3><a5>") + fr.Table
             + QStringLiteral("</a5><a6>") + (fr.Grid ? QStringLiteral("True") : QStringLiteral("False"))
             + QStringLiteral("</a6><a17>True</a17></") + dc + QLatin1Char('>');
        for (const TField& f : fr.Fields) {
            // The field name serves as the element name and is not escaped, so the kit may only
            // use names that are valid in XML.
            x += QLatin1Char('<') + f.Name + QStringLiteral(" cat=\"field\"><a1>") + f.Name + QStringLiteral("</a1><a2>")
                 + f.Name + QStringLiteral("</a2><a3>") + (f.Number ? QStringLiteral("Numeric") : QStringLiteral("Character"))
                 + QStringLiteral("</a3><a4>") + (f.Number ? QStringLiteral("16") : QStringLiteral("8000"))
                 + QStringLiteral("</a4><a5>0</a5><a6>")
                 + (f.Expression.isEmpty() ? QStringLiteral("Accept") : QStringLiteral("Calculate"))
                 + QStringLiteral("</a6><a9>True</a9><a12>True</a12>");
            // An expression can hold comparison signs, which would break the markup unescaped.
            if (!f.Expression.isEmpty())
                x += QStringLiteral("<a13>") + X(f.Expression) + QStringLiteral("</a13>");
            x += QStringLiteral("</") + f.Name + QLatin1Char('>');
        }
    }
    x += QStringLiteral("</") + s.Name + QLatin1Char('>');
    return LoadXMLData(x);
}

// One statement for each distinct table, however many frames show it. The first frame decides the
// primary table, so the structure must have at least one frame.
QStringList TDesignerKit::TableStatements(const TStructure& s)
{
    QStringList out;
    const QString primary = s.Frames.front().Table;
    QStringList seen;
    for (const TFrame& fr : s.Frames) {
        if (seen.contains(fr.Table))
            continue;
        seen << fr.Table;
        QStringList cols{fr.Table + QStringLiteral("id numeric(16) primary key")};
        // The primary table carries the record's own columns, any other table a link to it and a
        // row number. With the primary table abc, a second table abd gets abdid, abcid and abdrow.
        if (fr.Table == primary)
            cols << QStringLiteral("sourceid numeric(16)") << QStringLiteral("createdon timestamp")
                 << QStringLiteral("createdby varchar(50)") << QStringLiteral("modifiedon timestamp")
                 << QStringLiteral("username varchar(50)") << QStringLiteral("cancel varchar(1)")
                 << QStringLiteral("cancelremarks text");
        else
            cols << primary + QStringLiteral("id numeric(16)") << fr.Table + QStringLiteral("row numeric(5)");
        // Collects the fields of all frames on this table into the one statement. Their names must
        // differ from each other and from the columns above, since PostgreSQL refuses a column
        // named twice.
        for (const TFrame& other : s.Frames)
            if (other.Table == fr.Table)
                for (const TField& f : other.Fields)
                    cols << f.Name.toLower() + (f.Number ? QStringLiteral(" numeric(16,2)") : QStringLiteral(" text"));
        out << QStringLiteral("create table if not exists ") + fr.Table + QStringLiteral(" (") + cols.join(QStringLiteral(", "))
                   + QLatin1Char(')');
    }
    return out;
}

QStringList TDesignerKit::Install(TQvProvider* qvp)
{
    TDBManager& dbm = *qvp->dbm;
    if (!dbm.Connection || dbm.Connection->Kind() != TDbKind::Postgre)
        throw EQvError(QStringLiteral("A definition application must be a PostgreSQL application"));
    QStringList added;
    const QString cn = dbm.Connection->ConnectionName;
    dbm.StartTransaction(cn);
    try {
        for (const TStructure& s : Structures())
            for (const QString& sql : TableStatements(s)) {
                // Word 5, counted from 0, of "create table if not exists abc (...": the table
                // name. Rewording the statement in TableStatements moves it.
                const QString table = sql.section(QLatin1Char(' '), 5, 5);
                // The statement would pass over an existing table by itself; the check keeps that
                // table out of the answer. It compares the name exactly, so the kit has to write
                // table names in lower case.
                if (ObjectFound(qvp, {QStringLiteral("table"), table, sql}))
                    continue;
                qvp->ExecSQL(sql, QString(), QString(), false);
                added << QStringLiteral("table ") + table;
            }
        // Objects follow the structures' tables, so that a trigger on one of those finds it.
        for (const TObject& o : Objects()) {
            if (ObjectFound(qvp, o))
                continue;
            qvp->ExecSQL(o.Sql, QString(), QString(), false);
            added << o.Kind + QLatin1Char(' ') + o.Name;
        }
        dbm.Commit(cn);
    } catch (...) {
        dbm.RollBack(cn);
        throw;
    }
    for (const TStructure& s : Structures()) {
        if (Scalar(qvp, QStringLiteral("select count(*) from tstructs where lower(name) = lower(:n)"), {s.Name}).toInt() > 0)
            continue;
        qvp->SetStructure(QStringLiteral("tstructs"), s.Name, s.Caption, StructureXml(s), false);
        added << QStringLiteral("structure ") + s.Name;
    }
    return added;
}
