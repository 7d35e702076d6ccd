// Select fields of a converted structure as mntss records, and the menu placement map read from
// the source application's pages.
#include "OnlineFixture.h"

#include "StringList.h"
#include "uMenuPlacement.h"
#include "uStructInTable.h"
#include "uStructOnline.h"

#include <gtest/gtest.h>

namespace {

class SelectFields : public OnlineTest {
protected:
    QString GoOnline(const QString& name)
    {
        TstructInTable w(SrcStore.get());
        TStructOnline online(w, SrcStore.get());
        w.ForZIR = true;
        w.defQvp = DefStore.get();
        w.Structwise(name);
        Errors = w.ConvErrList->Text();
        return w.ErrMsg;
    }
    QString Value(const QString& column, const QString& field)
    {
        return DefScalar("select " + column + " from qvpdef_selectfield where name = '" + field + "'");
    }
    QString Errors;
};

TEST_P(SelectFields, EachSelectFieldBecomesOneMntssRecord)
{
    StoreText("picks", kSelectFieldsStructure);
    ClassicSave("picks");
    ASSERT_EQ(GoOnline("picks"), "") << Errors.toStdString();
    EXPECT_EQ(DefScalar("select string_agg(name, ',' order by name) from qvpdef_selectfield"), "cust,item,size,tags");
    EXPECT_EQ(DefScalar("select count(*) from coretstructhdr where name = 'note'"), "1");

    struct Case {
        const char* field;
        const char* column;
        const char* value;
    };
    const Case cases[] = {
        {"size", "customdatatype", "RadioGroup"},
        {"size", "radiotype", "Horizontal"},
        {"size", "coalesce(componenttype, '')", ""},
        {"size", "modeofentry", "Select From List"},
        {"size", "def_list", "S,M,L"},
        {"size", "windowwidth_form || windowwidth", "00"},
        {"tags", "componenttype", "RadioGroupVertical"},
        {"tags", "coalesce(radiotype, '')", ""},
        {"cust", "modeofentry", "Select From Form"},
        {"cust", "coalesce(windowwidth_form, '<empty>')", "<empty>"},
        {"cust", "selectform || '|' || fromtransid", "custs|custs"},
        {"cust", "selectflddl", "(name)"},
        {"cust", "sql_editor_sqltextform", "select name from custs"},
        {"cust", "coalesce(def_list, '')", ""},
        {"item", "modeofentry", "Select From Sql"},
        {"item", "mastertstructddl || '|' || mastertstruct", "nosc|nosc"},
        {"item", "sql_editor_test", "select code from items\r\nwhere a = 'x\\y'"},
        {"item", "sql_editor_sqltext", "select code from items\r\nwhere a = 'x\\y'"},
        {"item", "windowwidth", "300"},
        {"item", "dcselect || '|' || dcname || '|' || datatype || '|' || datawidth::int", "Head(dc1)|dc1|Character|20"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Value(QLatin1String(c.column), QLatin1String(c.field)), QLatin1String(c.value)) << c.field << " " << c.column;
    EXPECT_EQ(DefScalar("select string_agg(l.listofvalues, ',' order by l.qvpdef_selectlistrow) from qvpdef_selectlist l "
                        "join qvpdef_selectfield f on f.qvpdef_selectfieldid = l.qvpdef_selectfieldid where f.name = 'size'"),
              "S,M,L");
}

TEST_P(SelectFields, ConvertedAgainReplacesTheSelectFieldRecords)
{
    StoreText("picks", kSelectFieldsStructure);
    ClassicSave("picks");
    ASSERT_EQ(GoOnline("picks"), "") << Errors.toStdString();
    const QString fields = "select count(*) from qvpdef_selectfield where stransid = 'picks'";
    const QString lists = "select count(*) from qvpdef_selectlist";
    const QString first = DefScalar(fields) + "/" + DefScalar(lists);
    ASSERT_EQ(GoOnline("picks"), "") << Errors.toStdString();
    EXPECT_EQ(DefScalar(fields) + "/" + DefScalar(lists), first);
    EXPECT_EQ(first, "4/5");
    // Every list row still belongs to a select field of the second conversion.
    EXPECT_EQ(DefScalar("select count(*) from qvpdef_selectlist l left join qvpdef_selectfield f "
                        "on f.qvpdef_selectfieldid = l.qvpdef_selectfieldid where f.qvpdef_selectfieldid is null"),
              "0");
}

INSTANTIATE_TEST_SUITE_P(Servers, SelectFields, ::testing::Values("PG", "MY"));

class MenuMap : public OnlineTest {
protected:
    void Page(int ord, const QString& name, const QString& caption, const QString& type, int level, const QString& pagetype)
    {
        DbAdmin->Exec(QStringLiteral("insert into qvpages (name, caption, blobno, type, levelno, pagetype, ordno) values ('%1', "
                                     "'%2', 1, '%3', %4, %5, %6)")
                          .arg(name, caption, type)
                          .arg(level)
                          .arg(pagetype.isNull() ? QStringLiteral("null") : "'" + pagetype + "'")
                          .arg(ord));
    }
    QString Map(QString* finals = nullptr)
    {
        TStringList items, defs;
        LoadMenuDetails(SrcStore.get(), items, defs);
        if (finals)
            *finals = defs.Text().trimmed().replace(QStringLiteral("\r\n"), QStringLiteral(","));
        return items.Text().trimmed().replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    }
};

TEST_P(MenuMap, TheFiveCasesOfThePageTree)
{
    // A top-level structure page: its own line, final.
    Page(1, "PageTsabc", "Abc", "t", 0, "tabc");
    // Under a plain heading, two structure pages: the first goes before the second.
    Page(2, "masters", "Masters", "h", 0, QString());
    Page(3, "PageTscust", "Customers", "t", 1, "tcust");
    Page(4, "PageTsitem", "Items", "t", 1, "titem");
    // Two pages of type p without pagetype: only the first makes the stem line.
    Page(5, "folder1", "Folder one", "p", 0, "");
    Page(6, "folder2", "Folder two", "p", 0, "");
    // A page skipping a level: top level, empty path.
    Page(7, "PageIvdeep", "Deep", "i", 5, "ideep");
    // A web page is left out.
    Page(8, "PageTsweb", "Web", "t", 1, "web");
    QString finals;
    EXPECT_EQ(Map(&finals), "tabc=PageTsabc~~~~A tcust=PageTscust~~\\\\Masters\\\\Items~~I titem=PageTsitem~~\\\\Masters~~A "
                            "stem=folder1~~~~A ideep=PageIvdeep~~~~A");
    EXPECT_EQ(finals, "tabc,tcust,ideep");
}

TEST_P(MenuMap, ConvertedIviewTakesItsPlaceFromTheMap)
{
    Page(1, "reports", "Reports", "h", 0, QString());
    Page(2, "PageIvemps", "Employees", "i", 1, "iemps");
    Page(3, "PageIvsales", "Sales", "i", 1, "isales");
    EXPECT_EQ(Map(), "iemps=PageIvemps~~\\\\Reports\\\\Sales~~I isales=PageIvsales~~\\\\Reports~~A");
}

INSTANTIATE_TEST_SUITE_P(Servers, MenuMap, ::testing::Values("PG", "MY"));

} // namespace
