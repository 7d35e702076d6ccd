// The print data provider: the transaction's values and every column of the print SQLs in the
// print document's field list.

#include "EvalServerTest.h"

#include "DisplaySeparators.h"

#include "DefinitionText.h"

#include "UDocObject.h"
#include "UMarvexEVAL.h"
#include "UTprovideprintdata.h"
#include "XmlDoc.h"
#include "uStoreData.h"
#include "uStructDef.h"
#include "uXDS.h"

namespace {

// Checks what TProvidePrintdata puts into a print document's Fieldlist, and what it loads for a
// document table id, on a PostgreSQL and a MariaDB server. Elements describes a form with a header
// frame and a grid frame; Prepare builds the definition from it, stores one document with three
// grid rows and connects everything to the provider. PrintTransaction lists the stored values and
// then the columns of the SQLs found in Form, so a test fills Form between Prepare and that call.
// Entry finds the results by name and row.
QString Elements()
{
    return Dc(1, "<a5>t</a5>") + Field("docno") + Dc(2, "<a5>g</a5><a6>True</a6>") +
           Field("item", "<a12>True</a12>") + Field("qty", "<a12>True</a12><a3>Numeric</a3><a4>8</a4><a5>2</a5>");
}

// The fixture owns all the objects that the provider is given as plain pointers, so they must live
// at least as long as the provider does.
class Provider : public EvalServerTest {
protected:
    QV_EVAL_SERVER_SETUP("qvprov")

    void Prepare()
    {
        Session->gf->MobileWSFlag = true;
        Store = std::make_unique<TQvProvider>(Session.get());
        Doc = LoadXMLData(Definition(Elements()));
        Def = std::make_unique<TStructDef>(Store.get(), "sinv", "Invoice", QString(), Doc);
        // The two names are the tables that Elements gives to the header frame and to the grid
        // frame.
        Def->tables = "t,g";
        Sd = std::make_unique<TStoreData>(Def.get(), "sinv");
        Sd->SetPrimaryTableName("t");
        Sd->SubmitValue("docno", 1, "D1", "", 0, 0, 0);
        // The grid rows are numbered from 1, and item and qty of one line share a row number. That
        // number comes back as rowno in the print list.
        for (int r = 1; r <= 3; ++r) {
            Sd->SubmitValue("item", r, "i" + QString::number(r), "", 0, 0, 0);
            Sd->SubmitValue("qty", r, QString::number(r), "", 0, 0, 0);
        }
        Parser = std::make_unique<TMarvexEVAL>(Store.get());
        Pd = std::make_unique<Tprintdocument>();
        Pd->qvpro = Store.get();
        P = std::make_unique<TProvidePrintdata>(Store.get());
        P->SetPrintdoc(Pd.get());
        P->StoreData = Sd.get();
        P->Parser = Parser.get();
        // The provider keeps the address of Form and not its content, which is why the tests can
        // load the XML after Prepare.
        P->XML = &Form;
    }
    void TearDown() override
    {
        // The provider points at the print document, the evaluator and the stored data, so it goes
        // first. The stored data goes before the definition it was made from, and the base class
        // comes last.
        P.reset();
        Pd.reset();
        Parser.reset();
        Sd.reset();
        Def.reset();
        EvalServerTest::TearDown();
    }
    const Tfieldrec* Entry(const QString& name, int row)
    {
        // The entry's name is lowered but the argument is not, so callers have to pass the name in
        // lower case. The entry found stays owned by the print document, and null means there is
        // none.
        for (const auto& r : Pd->Fieldlist)
            if (r->Fieldname.toLower() == name && r->rowno == row)
                return r.get();
        return nullptr;
    }

    IXMLDocument Doc;
    std::unique_ptr<TStructDef> Def;
    std::unique_ptr<TStoreData> Sd;
    std::unique_ptr<TMarvexEVAL> Parser;
    std::unique_ptr<Tprintdocument> Pd;
    std::unique_ptr<TProvidePrintdata> P;
    TXMLDocument Form;
};

TEST_P(Provider, AHeaderFieldAndThreeGridRowsGiveFourEntries)
{
    Prepare();
    // There is no datasource here, so the list holds the transaction's values and nothing else.
    Form.LoadFromXML(QStringLiteral("<print name=\"f\"/>"));
    P->PrintTransaction();
    ASSERT_EQ(Pd->Fieldlist.size(), 7u); // docno, three items, three quantities
    ASSERT_TRUE(Entry("docno", 1) && Entry("item", 3) && Entry("qty", 2));
    EXPECT_TRUE(Entry("docno", 1)->singular);
    EXPECT_FALSE(Entry("item", 3)->singular);
    // The frame is the one the grid was given in Elements, and qty takes its width 8 and its 2
    // decimals from its field definition there.
    EXPECT_EQ(Entry("item", 3)->FrameNo, 2);
    EXPECT_EQ(Entry("qty", 2)->Width, 8);
    EXPECT_EQ(Entry("qty", 2)->Decimals, 2);
    EXPECT_TRUE(P->SlNoFrameNos.isEmpty());
}

TEST_P(Provider, PrintSqlValuesComeWithFrame99AndABlankSqlIsSkipped)
{
    Prepare();
    DbAdmin->Exec("create table plines (item varchar(10), price numeric(10,2))");
    DbAdmin->Exec("insert into plines values ('i1', 5), ('x2', 7)");
    Form.LoadFromXML(QStringLiteral("<print><datasource><s1>select item, price from plines order by price</s1>"
                                    "<s2>  </s2></datasource></print>"));
    P->PrintTransaction();
    const Tfieldrec* shared = Entry("item", 1);
    ASSERT_TRUE(shared);
    // The SQL's column replaces the transaction's entry of the same name and row.
    EXPECT_EQ(shared->FrameNo, 99);
    EXPECT_EQ(shared->Width, 0);
    EXPECT_TRUE(shared->singular); // grid flag false
    ASSERT_TRUE(Entry("price", 2));
    EXPECT_EQ(Entry("price", 2)->FrameNo, 99);
    // Ordered by price, the SQL's rows are i1 and x2. They take rows 1 and 2, so x2 replaces the
    // transaction's i2, while row 3, which the SQL does not reach, keeps its own entry in frame 2.
    EXPECT_EQ(Entry("item", 2)->value, "x2");
    EXPECT_EQ(Entry("item", 3)->FrameNo, 2);
}

// A print SQL's number reaches the print document with its value under a display whose decimal
// mark is a comma.
TEST_P(Provider, PrintSqlNumbersKeepTheirValueUnderADecimalComma)
{
    Prepare();
    TScopedDotGroupSeparator comma(*Session->gf);
    DbAdmin->Exec("create table plines (item varchar(10), price numeric(10,2))");
    DbAdmin->Exec("insert into plines values ('i1', 1234.5), ('x2', 0.25)");
    Form.LoadFromXML(QStringLiteral("<print><datasource><s1>select item, price from plines order by item</s1>"
                                    "</datasource></print>"));
    P->PrintTransaction();
    ASSERT_TRUE(Entry("price", 1) && Entry("price", 2));
    // The value is written without padding to the column's scale: 1234.5 from a numeric(10,2)
    // column gives "1.234,5" and not "1.234,50".
    EXPECT_EQ(Entry("price", 1)->value, "1.234,5");
    EXPECT_EQ(Entry("price", 2)->value, "0,25");
}

// Setting DocTableId reads the document table's name and type and opens the input SQLs of that
// type and name (compared in lower case), on the first of them.
TEST_P(Provider, DocTableIdLoadsTheDocumentAndItsInputSqls)
{
    Prepare();
    DbAdmin->Exec("create table doctable (doctableid numeric(10), docname varchar(40), doctype varchar(20))");
    DbAdmin->Exec("insert into doctable values (5, 'Invoice', 'SINV'), (6, 'Other', 'po')");
    DbAdmin->Exec("create table inputsql (inputsqlid numeric(10), sqltext varchar(200), transid varchar(20), "
                  "fieldname varchar(40))");
    // Only the first row fits in both type and name once 'SINV' and 'Invoice' are lowered. The
    // second differs in name and the third in type, so one step forward reaches the end.
    DbAdmin->Exec("insert into inputsql values (11, 'select 1', 'sinv', 'invoice'), (12, 'select 2', 'sinv', 'other'), "
                  "(13, 'select 3', 'po', 'invoice')");
    P->SetDocTableId(5);
    EXPECT_EQ(P->DocTableId(), 5);
    EXPECT_EQ(P->DOCNAME, "Invoice");
    EXPECT_EQ(P->DOCTYPE, "SINV");
    ASSERT_TRUE(P->InputSQL);
    EXPECT_FALSE(P->InputSQL->eof());
    EXPECT_EQ(P->InputSQL->fieldbyname("INPUTSQLID")->AsString().toDouble(), 11);
    EXPECT_EQ(P->InputSQL->fieldbyname("SQLTEXT")->AsString(), "select 1");
    P->InputSQL->next();
    EXPECT_TRUE(P->InputSQL->eof());
    // A second id reuses both datasets; an id without a row leaves the names empty.
    TXDS* doc = P->Doctable.get();
    P->SetDocTableId(6);
    EXPECT_EQ(P->Doctable.get(), doc);
    EXPECT_EQ(P->DOCNAME, "Other");
    // Document 6 is of type po with the name Other. One input SQL has that name and another has
    // that type, but none has both, so the dataset is empty.
    EXPECT_TRUE(P->InputSQL->eof());
    // An id without a row must also clear what the one before it loaded, or "Other" would remain
    // as the name.
    P->SetDocTableId(99);
    EXPECT_EQ(P->DOCNAME, "");
    EXPECT_TRUE(P->InputSQL->eof());
}

INSTANTIATE_TEST_SUITE_P(Servers, Provider, ::testing::Values("PG", "MY"));

} // namespace
