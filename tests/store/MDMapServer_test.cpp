// Master-detail maps on both test servers: definitions in both forms, master updates applied to
// an item master, and a store's saves, re-saves and deletions posting through them.
#include "StoreServerTest.h"

namespace {

// Field-form map: qty adds to itemmaster.stock of the row whose itemcode is the row's item.
QString FieldMap(const QString& name, const QString& master, const QString& detail, const QString& type,
                 const QString& key = "itemcode", const QString& more = QString())
{
    return "<" + name + " cat=\"mdmap\"><a1>" + name + "</a1><a3>item</a3><a4>" + master + "</a4><a5>" + detail
           + "</a5><a6>" + key + "</a6><a7>item</a7><a8>itemmaster</a8><a9>" + type + "</a9><a16>False</a16>" + more
           + "</" + name + ">";
}

QString TextMap(const QStringList& lines)
{
    QString s = "<tmap cat=\"mdmap\"><a15>";
    for (const QString& l : lines)
        s += "<l>" + l + "</l>";
    return s + "</a15></tmap>";
}

class MDMapServer : public StoreServerTest {
protected:
    void SetUp() override
    {
        StoreServerTest::SetUp();
        if (HasFailure() || IsSkipped())
            return;
        DbAdmin->Exec("insert into itemmaster (itemmasterid, itemcode, stock, hi) values (1, 'A', 10, 15)");
        DbAdmin->Exec("insert into itemmaster (itemmasterid, itemcode, stock, hi) values (2, 'B', 0, 0)");
    }
    QString Stock(const QString& code, const QString& column = "stock")
    {
        return DbAdmin->Scalar("select " + column + " from itemmaster where itemcode='" + code + "'");
    }
    // A pending update of itemmaster keyed by itemcode, applied at once.
    void Apply(TMDMap& m, TStructDef& d, const QString& code, const QStringList& targets, const QStringList& values,
               const QString& types, bool append = false, bool noChange = false)
    {
        m.sdef = &d;
        auto u = std::make_unique<TData>();
        u->SQLString = "itemmaster where  itemcode=" + m.SQLValue(code, "c");
        u->table = "itemmaster";
        u->target = QStringList{"@itemcode"} + targets;
        u->source = QStringList{"item"} + targets;
        u->value = QStringList{code} + values;
        u->TargetTypes = "c" + types;
        for (int i = 0; i < u->target.size(); ++i)
            u->decs << "2";
        u->Append = append;
        u->NoChange = noChange;
        u->KeyColumns = {"itemcode"};
        u->KeyValues = {code};
        u->KeyTypes = {"c"};
        m.datalist.push_back(std::move(u));
        const QString conn = Session->Connection->ConnectionName;
        Session->StartTransaction(conn);
        try {
            m.DoUpdate();
        } catch (...) {
            Session->RollBack(conn);
            throw;
        }
        Session->Commit(conn);
    }
};

TEST_P(MDMapServer, DefinitionsInBothForms)
{
    auto d = MakeDef(FieldMap("m1", "stock", "qty", "Add") + FieldMap("m2", "hi", "qty", "Highest")
                     + FieldMap("m3", "stock", "qty", "Add", "default")
                     + FieldMap("m4", "stock", "nosuch", "Add")
                     + TextMap({"// a comment", "transid=SINV", "sourceframe=2", "tablename=itemmaster", "append=True",
                                "mastertransid=item", "@itemcode=item", "+stock=qty,_CurrDecimal", "TransId=x"}));
    gf->_CurrDecimal = 3;
    TMDMap m;
    m.LoadDef(d.get());
    ASSERT_EQ(m.defs.size(), 3u);
    const TDef& a = *m.defs[0];
    EXPECT_EQ(a.target, (QStringList{"@itemcode", "+stock", ">hi"})) << "two nodes, one key pair";
    EXPECT_EQ(a.source, (QStringList{"item", "qty", "qty"}));
    EXPECT_EQ(a.TargetTypes, "cnn");
    EXPECT_EQ(a.SourceFrame, 2);
    EXPECT_EQ(a.Transid, "sinv");
    EXPECT_EQ(m.defs[1]->target.first(), "@itemmasterid") << "default is the table's record id column";
    const TDef& t = *m.defs[2];
    EXPECT_EQ(t.Transid, "sinv");
    EXPECT_TRUE(t.Append);
    EXPECT_FALSE(t.target.contains("mastertransid")) << "mastertransid names no target";
    EXPECT_EQ(t.target, (QStringList{"@itemcode", "+stock", "TransId"}));
    EXPECT_EQ(t.decs[1], "3");
    EXPECT_EQ(t.TargetTypes.left(2), "cn");
    EXPECT_TRUE(LogText().isEmpty() || !LogText().contains("SetTargetTypes")) << LogText().toStdString();
}

TEST_P(MDMapServer, ApplyingPendingUpdates)
{
    auto d = MakeDef();
    struct Case {
        const char* what;
        const char* code;
        QStringList targets, values;
        const char* types;
        bool append, noChange;
        const char* column;
        const char* expected;
    };
    const Case cases[] = {
        {"add", "A", {"+stock"}, {"5"}, "n", false, false, "stock", "15"},
        {"less", "A", {"-stock"}, {"-5"}, "n", false, false, "stock", "10"},
        {"highest up", "A", {">hi"}, {"20"}, "n", false, false, "hi", "20"},
        {"highest down", "A", {">hi"}, {"10"}, "n", false, false, "hi", "20"},
        {"replace kept", "A", {"*hi"}, {"1"}, "n", false, true, "hi", "20"},
        {"no row, no append", "C", {"+stock"}, {"5"}, "n", false, false, "stock", ""},
        {"append", "D", {"+stock"}, {"5"}, "n", true, false, "stock", "5"},
    };
    for (const Case& c : cases) {
        TMDMap m;
        Apply(m, *d, c.code, c.targets, c.values, c.types, c.append, c.noChange);
        if (QString(c.expected).isEmpty())
            EXPECT_EQ(Count("itemmaster", QString("itemcode='") + c.code + "'"), "0") << c.what;
        else
            EXPECT_EQ(Stock(c.code, c.column).toDouble(), QString(c.expected).toDouble()) << c.what;
        EXPECT_TRUE(m.datalist.empty());
    }
    EXPECT_EQ(Count("itemmaster", "itemcode='D' and hi=0"), "1") << "an appended row's numbers start at 0";
    EXPECT_EQ(Count("itemmaster"), "3");
}

TEST_P(MDMapServer, KeyValuesAreBoundNotSpliced)
{
    auto d = MakeDef();
    TMDMap m;
    Apply(m, *d, "x' or '1'='1", {"+stock"}, {"5"}, "n");
    EXPECT_EQ(Stock("A").toDouble(), 10);
    EXPECT_EQ(Stock("B").toDouble(), 0);
    EXPECT_EQ(Count("itemmaster"), "2");
}

TEST_P(MDMapServer, BulkModeWritesStatementsOnly)
{
    auto d = MakeDef();
    TMDMap m;
    m.ForRapidImport = true;
    Apply(m, *d, "A", {"+stock"}, {"5"}, "n");
    ASSERT_EQ(m.DataQryStr->Count(), 1);
    EXPECT_EQ(m.DataQryStr->Strings(0), "update itemmaster set stock=15.00 where itemcode='A'");
    EXPECT_EQ(Stock("A").toDouble(), 10);
    Apply(m, *d, "x' or 1=1 --", {"+stock"}, {"5"}, "n", true);
    ASSERT_EQ(m.DataQryStr->Count(), 1);
    EXPECT_TRUE(m.DataQryStr->Strings(0).contains("'x'' or 1=1 --'")) << m.DataQryStr->Strings(0).toStdString();
}

TEST_P(MDMapServer, AnInvoiceMovesTheStockOfItsItems)
{
    auto d = MakeDef(FieldMap("m1", "stock", "qty", "Add"));
    TMDMap m;
    m.LoadDef(d.get());
    auto s = MakeStore(*d);
    s->MDMap = &m;
    Fill(*s, {"A", "A"}, false);
    s->SubmitValue("qty", 1, "3", "", 0, 0, 0);
    s->SubmitValue("qty", 2, "4", "", 0, 0, 0);
    const double tid = Save(*s, &m);
    EXPECT_EQ(Stock("A").toDouble(), 17);

    auto l = MakeStore(*d);
    l->MDMap = &m;
    l->LoadTrans(tid);
    Save(*l, &m);
    EXPECT_EQ(Stock("A").toDouble(), 17) << "a re-save adds nothing";

    l->SubmitValue("item", 2, "B", "", 0, 0, 0);
    Save(*l, &m);
    EXPECT_EQ(Stock("A").toDouble(), 13);
    EXPECT_EQ(Stock("B").toDouble(), 4);

    auto x = MakeStore(*d);
    x->MDMap = &m;
    x->LoadTrans(tid);
    const QString conn = Session->Connection->ConnectionName;
    Session->StartTransaction(conn);
    x->DeleteTrans(tid);
    m.DoUpdate();
    Session->Commit(conn);
    EXPECT_EQ(Stock("A").toDouble(), 10);
    EXPECT_EQ(Stock("B").toDouble(), 0);
}

TEST_P(MDMapServer, DeletingTheHighestRecomputesFromTheOtherDetails)
{
    auto d = MakeDef(FieldMap("m2", "hi", "qty", "Highest"));
    TMDMap m;
    m.LoadDef(d.get());
    const auto save = [&](const QString& qty) {
        auto s = MakeStore(*d);
        s->MDMap = &m;
        Fill(*s, {"A"}, false);
        s->SubmitValue("qty", 1, qty, "", 0, 0, 0);
        return Save(*s, &m);
    };
    save("18");
    const double top = save("30");
    EXPECT_EQ(Stock("A", "hi").toDouble(), 30);
    auto x = MakeStore(*d);
    x->MDMap = &m;
    x->LoadTrans(top);
    const QString conn = Session->Connection->ConnectionName;
    Session->StartTransaction(conn);
    x->DeleteTrans(top);
    m.DoUpdate();
    Session->Commit(conn);
    EXPECT_EQ(Stock("A", "hi").toDouble(), 18);
}

INSTANTIATE_TEST_SUITE_P(Servers, MDMapServer, ::testing::Values("PG", "MY"));

} // namespace
