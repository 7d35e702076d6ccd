// The menu page steps run by the driver on applications of the test servers: the page-to-object
// index and the page types derived from stored pages, and the page order moved from its document
// into columns of qvpages (MariaDB accepts the Oracle form's additions of the columns without
// varchar2; PostgreSQL none, so there the conversion never starts).

#include "UpgradeStepsFixture.h"

namespace {

class MenuPagesOnServer : public UpgradeStepsTest {
protected:
    // A page row holding its definition as plain text, as old applications stored it.
    static QString Page(const QString& name, const QString& xml, const QString& table = QStringLiteral("qvpages"))
    {
        auto q = [](QString s) { return u'\'' + s.replace(u'\'', QStringLiteral("''")) + u'\''; };
        return QStringLiteral("insert into ") + table + QStringLiteral(" (name, caption, props, blobno) values (")
               + q(name) + u',' + q(name.toUpper()) + u',' + q(xml) + QStringLiteral(",1)");
    }

    void StorePages()
    {
        Prepare({"delete from qvpages",
                 Page("sales", "<root name=\"sales\"><c1 cat=\"cntr\"/><view__sales cat=\"iview\" name=\"sales\"/></root>"),
                 Page("o'brn", "<root name=\"o'brn\"><c1 cat=\"cntr\"/><c2 cat=\"cntr\"/>"
                               "<tstruct__cust cat=\"tstruct\" transid=\"cust\"/></root>"),
                 Page("bare", "<root name=\"bare\"><c1 cat=\"cntr\"/><view__x cat=\"IVIEW\" name=\"x\"/></root>"),
                 Page("solo", "<root name=\"solo\"><c1 cat=\"cntr\"/></root>")});
    }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Servers, MenuPagesOnServer, ::testing::Values("PG", "MY"));

TEST_P(MenuPagesOnServer, ThePageIndexAndTypesComeFromTheStoredPages)
{
    StorePages();
    Prepare({"drop table if exists qvpagedetail", "alter table qvpages drop column pagetype"});
    QStringList traces = RunSteps({"createqvpagedetail"}, "7.7.5.0");
    EXPECT_EQ(ColumnType("qvpagedetail", "sname"), IsPg() ? "character varying(15)" : "varchar(15)");
    // A cat in capitals is no object of the index.
    EXPECT_EQ(Rows("select name, sname, stype from qvpagedetail order by name, sname"),
              QStringList({"o'brn|cust|t", "sales|sales|i"}))
        << traces.join('\n').toStdString();

    // A page that does not parse gets no type and the pages after it go on.
    Prepare({Page("broken", "<root name=")});
    traces = RunSteps({"updpagetype"}, "7.7.8.0");
    EXPECT_EQ(ColumnType("qvpages", "pagetype"), IsPg() ? "character varying(15)" : "varchar(15)");
    // Two containers make a stem whatever the objects, any case of cat counts, containers alone
    // give no type; a bound empty text reads as null on MariaDB.
    EXPECT_EQ(Rows("select name, coalesce(pagetype, '') from qvpages order by name"),
              QStringList({"bare|ix", "broken|", "o'brn|stem", "sales|isales", "solo|"}))
        << traces.join('\n').toStdString();

    RunSteps({"createqvpagedetail", "updpagetype"}, "7.7.8.0");
    EXPECT_EQ(Rows("select name, coalesce(pagetype, '') from qvpages order by name"),
              QStringList({"bare|ix", "broken|", "o'brn|stem", "sales|isales", "solo|"}))
        << "a second run changes nothing";
    if (!IsPg()) {
        EXPECT_EQ(Rows("select count(*) from qvpagedetail"), QStringList({"2"}));
    }
}

TEST_P(MenuPagesOnServer, ThePageOrderMovesIntoColumnsOnce)
{
    StorePages();
    Prepare({"delete from qvprops where name = 'pageorder'",
             Page("pageorder",
                  "<root><head1>Masters</head1><sales parent=\"head1 - Masters\" img=\"s.png\">Sales</sales>"
                  "<newpg visible=\"T\">New</newpg><grp group=\"true\">Reports</grp><bare parent=\"grp\">Bare</bare>"
                  "</root>",
                  "qvprops"),
             // The old layout: four of the six columns gone; the two there are not sent again,
             // and the missing ones come in the server's own form, not in Oracle's.
             "alter table qvpages drop column visible", "alter table qvpages drop column type",
             "alter table qvpages drop column ordno", "alter table qvpages drop column levelno"});
    const QStringList traces = RunSteps({"UpdatePorderOneTime"}, "7.4.3.0");
    EXPECT_EQ(traces.filter("<error>"), QStringList()) << traces.join('\n').toStdString();
    EXPECT_EQ(traces.filter("Firing SQL alter table qvpages").size(), 4) << traces.join('\n').toStdString();
    EXPECT_EQ(Rows("select name, type, coalesce(parent, ''), ordno, levelno, coalesce(img, ''), visible, blobno "
                   "from qvpages order by name"),
              QStringList({"bare|p|grp|5|2||F|1", "grp|h||4|2||F|1", "head1|h||1|1||F|1", "newpg|p||3|1||T|1",
                           "o'brn|<null>||<null>|<null>||F|1", "sales|p|Masters|2|1|s.png|F|1",
                           "solo|<null>||<null>|<null>||F|1"}))
        << traces.join('\n').toStdString();
    const QStringList before = Rows("select * from qvpages order by name");
    RunSteps({"UpdatePorderOneTime"}, "7.4.3.0");
    EXPECT_EQ(Rows("select * from qvpages order by name"), before) << "a second run changes nothing";
}
