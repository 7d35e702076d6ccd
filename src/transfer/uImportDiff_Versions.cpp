// The version history of a service run: the version row, one row per imported structure, iview
// and page, and one row per difference the comparison recorded. Rows are found by their keys
// (lower-cased, bound) and updated, or added; a long value goes to the large-text column.
#include "uImportDiff.h"

#include "StringList.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uXDS.h"

namespace {

constexpr int kShortValue = 200;

struct TColumn {
    const char* Name;
    const char* Type;
    int Width;
};

// The table's columns, in order, for a missing table.
const std::vector<TColumn>& ColumnsOf(const QString& table)
{
    static const std::vector<TColumn> versions = {{"verno", "c", 50},       {"domainname", "c", 50},
                                                  {"servername", "c", 50},  {"publishedon", "c", 50},
                                                  {"publishedby", "c", 30}, {"publishedfrom", "c", 20},
                                                  {"comments", "T", 1},     {"blobno", "n", 3}};
    static const std::vector<TColumn> changes = {{"verno", "c", 50},     {"stype", "c", 20},     {"name", "c", 20},
                                                 {"caption", "c", 50},   {"createdby", "c", 25}, {"createdon", "c", 25},
                                                 {"updatedby", "c", 25}, {"updatedon", "c", 25}};
    static const std::vector<TColumn> details = {{"verno", "c", 50},     {"transid", "c", 50},     {"name", "c", 200},
                                                 {"stype", "c", 100},    {"status", "c", 20},      {"property", "c", 100},
                                                 {"oldvalue", "c", 250}, {"newvalue", "c", 250},   {"blobno", "n", 3},
                                                 {"oldvalueclob", "T", 1}, {"newvalueclob", "T", 1}};
    if (table == QLatin1String("qvp_versions"))
        return versions;
    if (table == QLatin1String("qvp_versionchanges"))
        return changes;
    return details;
}

// The condition of a key: each column lower-cased against a bound value.
struct TKey {
    QString Where;
    TWhereParams Params;
};

TKey KeyOf(TQvProvider* store, const QList<QPair<QString, QString>>& columns)
{
    const TGeneralFunctions& gf = *store->dbm->gf;
    TKey k;
    int n = 0;
    for (const auto& [column, value] : columns) {
        const QString p = QStringLiteral("k") + QString::number(++n);
        const QString lhs = gf.SQLLower + QLatin1Char('(') + column + QLatin1Char(')');
        const QString joint = k.Where.isEmpty() ? QString() : QStringLiteral(" and ");
        k.Where += joint + lhs + QStringLiteral(" = :") + p;
        k.Params << qMakePair(p, value.toLower());
    }
    return k;
}

} // namespace

// A probe of the table; a failing one means it is missing, and it is made.
static void EnsureVersionTable(TQvProvider* store, const QString& table)
{
    std::unique_ptr<TXDS> probe(store->dbm->GetXDS(nullptr));
    probe->SetSqlText(QStringLiteral("Select * from ") + table + QStringLiteral(" where 1=2"));
    try {
        probe->open();
        probe->close();
        return;
    } catch (const std::exception&) {
        probe->close();
    }
    QStringList clauses;
    for (const TColumn& c : ColumnsOf(table))
        clauses << store->GetJoinStr(QLatin1String(c.Name), QLatin1String(c.Type), c.Width, 0, false);
    store->CreateTable(table, clauses.join(QStringLiteral(",")));
}

void TImportDiff::UpdateVersions()
{
    EnsureVersionTable(Qvpro, QStringLiteral("qvp_versions"));
    Cxds->close();
    TDBManager& dbm = *Qvpro->dbm;
    const QString dbtype = dbm.Connection ? dbm.Connection->DbType : QString();
    Cxds->Submit(QStringLiteral("verno"), Verno, QStringLiteral("c"));
    Cxds->Submit(QStringLiteral("domainname"), domain, QStringLiteral("c"));
    Cxds->Submit(QStringLiteral("servername"), QString(), QStringLiteral("c"));
    Cxds->Submit(QStringLiteral("publishedon"), dbm.gf->ConvertToDBDateTime(dbtype, dbm.GetServerDateTime()),
                 QStringLiteral("c"));
    Cxds->Submit(QStringLiteral("publishedby"), Publishedby, QStringLiteral("c"));
    Cxds->Submit(QStringLiteral("publishedfrom"), publishedfrom, QStringLiteral("c"));
    const TKey key = KeyOf(Qvpro, {{QStringLiteral("verno"), Verno}});
    Cxds->AddOrEdit(QStringLiteral("qvp_versions"), key.Where, key.Params);
    Cxds->close();
    dbm.WriteCLOB(QStringLiteral("comments"), QStringLiteral("qvp_versions"), key.Where, key.Params, comments);
}

void TImportDiff::UpdateVersionChanges()
{
    const auto of = [this](const QString& table, const QString& kind, const TStringList& names) {
        if (names.Count() == 0)
            return;
        EnsureVersionTable(Qvpro, QStringLiteral("qvp_versionchanges"));
        QStringList marks;
        std::unique_ptr<TXDS> x(Qvpro->dbm->GetXDS(nullptr));
        for (int i = 0; i < names.Count(); ++i)
            marks << QStringLiteral(":n") + QString::number(i + 1);
        x->SetSqlText(QStringLiteral("Select name,caption,createdby,createdon,updatedby,updatedon from ") + table
                       + QStringLiteral(" where ") + Qvpro->dbm->gf->SQLLower + QStringLiteral("(name) in (")
                       + marks.join(QLatin1Char(',')) + QLatin1Char(')'));
        for (int i = 0; i < names.Count(); ++i)
            x->parambyname(QStringLiteral("n") + QString::number(i + 1))->SetAsString(names[i].toLower());
        x->open();
        QList<QStringList> rows;
        while (!x->eof()) {
            QStringList r;
            for (const char* c : {"name", "caption", "createdby", "createdon", "updatedby", "updatedon"})
                r << x->fieldbyname(QLatin1String(c))->AsString();
            rows << r;
            x->next();
        }
        x->close();
        for (const QStringList& r : rows) {
            Cxds->close();
            Cxds->Submit(QStringLiteral("verno"), Verno, QStringLiteral("c"));
            Cxds->Submit(QStringLiteral("stype"), kind, QStringLiteral("c"));
            int i = 0;
            for (const char* c : {"name", "caption", "createdby", "createdon", "updatedby", "updatedon"})
                Cxds->Submit(QLatin1String(c), r[i++], QStringLiteral("c"));
            const TKey key = KeyOf(Qvpro, {{QStringLiteral("name"), r[0]}});
            Cxds->AddOrEdit(QStringLiteral("qvp_versionchanges"), key.Where, key.Params);
        }
        Cxds->close();
    };
    of(QStringLiteral("tstructs"), QStringLiteral("tstruct"), *ImportedTStructs);
    of(QStringLiteral("iviews"), QStringLiteral("iview"), *ImportedIViews);
    of(QStringLiteral("qvpages"), QStringLiteral("page"), *ImportedPages);
}

void TImportDiff::UpdateVersionChangeDetails()
{
    EnsureVersionTable(Qvpro, QStringLiteral("qvp_versionchangedetails"));
    TDBManager& dbm = *Qvpro->dbm;
    const QString table = QStringLiteral("qvp_versionchangedetails");
    QString transid, name, status, property, oldvalue, newvalue;
    const auto trace = [&](const QString& section, const QString& message) {
        TraceLine(section + message);
        TraceLine(QStringLiteral(" Transid :") + transid + QStringLiteral(" Name :") + name + QStringLiteral(" Status :")
                  + status + QStringLiteral(" Property :") + property + QStringLiteral(" Oldvalue :") + oldvalue
                  + QStringLiteral(" Newvalue :") + newvalue);
    };
    // One row: the values, then the large ones after it when a value is long.
    const auto write = [&](const QString& section, const QString& stype, bool withName, bool withProperty,
                           bool longValues) {
        try {
            Cxds->close();
            Cxds->Submit(QStringLiteral("verno"), Verno, QStringLiteral("c"));
            Cxds->Submit(QStringLiteral("transid"), transid, QStringLiteral("c"));
            Cxds->Submit(QStringLiteral("name"), name, QStringLiteral("c"));
            Cxds->Submit(QStringLiteral("stype"), stype, QStringLiteral("c"));
            Cxds->Submit(QStringLiteral("status"), status, QStringLiteral("c"));
            Cxds->Submit(QStringLiteral("property"), property, QStringLiteral("c"));
            if (!longValues) {
                Cxds->Submit(QStringLiteral("oldvalue"), oldvalue, QStringLiteral("c"));
                Cxds->Submit(QStringLiteral("newvalue"), newvalue, QStringLiteral("c"));
            }
            QList<QPair<QString, QString>> cols = {{QStringLiteral("verno"), Verno.trimmed()},
                                                   {QStringLiteral("transid"), transid.trimmed()}};
            if (withName)
                cols << qMakePair(QStringLiteral("name"), name.trimmed());
            if (withProperty)
                cols << qMakePair(QStringLiteral("property"), property.trimmed());
            const TKey key = KeyOf(Qvpro, cols);
            Cxds->AddOrEdit(table, key.Where, key.Params);
            Cxds->close();
            if (longValues) {
                dbm.WriteCLOB(QStringLiteral("oldvalueclob"), table, key.Where, key.Params, oldvalue);
                dbm.WriteCLOB(QStringLiteral("newvalueclob"), table, key.Where, key.Params, newvalue);
            }
        } catch (const std::exception& e) {
            Cxds->close();
            trace(section, ::ErrorMessage(e));
        }
    };
    for (const auto& rec : StructDiffList) {
        try {
            transid = rec->Transid;
            if (!rec->ErrorMsg.trimmed().isEmpty()) {
                // The status column is 20 wide: the failure's message goes to the large column.
                name = rec->Transid;
                status = QStringLiteral("Failed");
                property.clear();
                oldvalue = rec->ErrorMsg;
                newvalue.clear();
                write(QStringLiteral(" Exception in updating Qvp_versionchangedetails by ErrorMsgList :"),
                      QStringLiteral("TStruct"), false, false, true);
                continue;
            }
            for (const auto& d : rec->CreatedDetailList) {
                name = d->SName, status = QStringLiteral("New"), property.clear(), oldvalue.clear(), newvalue.clear();
                write(QStringLiteral(" Exception in updating Qvp_versionchangedetails by CreatedDetailList :"), d->SType,
                      true, false, false);
            }
            for (const auto& d : rec->DeletedDetailList) {
                name = d->SName, status = QStringLiteral("Deleted"), property.clear(), oldvalue.clear(), newvalue.clear();
                write(QStringLiteral(" Exception in updating Qvp_versionchangedetails  by DeletedDetailList :"),
                      d->SType, true, false, false);
            }
            for (const auto& d : rec->UnModifiedDetailList) {
                name = d->SName, status = QStringLiteral("Same"), property = d->SProperty, oldvalue = d->SValue;
                newvalue.clear();
                write(QStringLiteral(" Exception in updating Qvp_versionchangedetails  by UnModifiedDetailList :"),
                      d->SType, true, true, oldvalue.size() > kShortValue);
            }
            for (const auto& d : rec->ModifiedDetailList) {
                name = d->SName, status = QStringLiteral("Modified"), property = d->SProperty;
                oldvalue = d->OldValue, newvalue = d->NewValue;
                write(QStringLiteral(" Exception in updating Qvp_versionchangedetails  by ModifiedDetailList :"),
                      d->SType, true, true, oldvalue.size() > kShortValue || newvalue.size() > kShortValue);
            }
        } catch (const std::exception& e) {
            trace(QStringLiteral(" Exception in updating Qvp_versionchangedetails :"), ::ErrorMessage(e));
        }
    }
}
