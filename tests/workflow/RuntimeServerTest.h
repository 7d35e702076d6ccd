#pragma once
// A workflow run time on the structure po: the two-level workflow WK1 attached to it, the
// workflow columns on sales.po and its history table sales.poworkflow, an evaluator as the
// data-entry engine hands it over.

#include "WorkflowServerTest.h"

#include "DateTime.h"
#include "Format.h"
#include "uConnect.h"

class RuntimeServerTest : public WorkflowServerTest {
protected:
    void SetUp() override
    {
        WorkflowServerTest::SetUp();
        if (IsSkipped())
            return;
        StorePo();
        TWorkflow w(Provider.get());
        w.SaveWorkflow("WK1", "PO approval", LoadXMLData(WorkflowData("props_two_level.xml")), "", "", "", false, "",
                       true, "", "");
        w.SaveAttach("WK1", "po", "", "", "t", "T", "y");
        w.createWorkTables(Sales + ".", "poWorkflow", "po");
        const QString n = Num();
        DbAdmin->Exec("alter table " + Sales + ".po add app_slevel " + n + "(3)");
        DbAdmin->Exec("alter table " + Sales + ".po add wfroles varchar(250)");
        Parser = std::make_unique<TMarvexEVAL>(Provider.get());
        R = NewRuntime();
    }
    void TearDown() override
    {
        R.reset();
        Parser.reset();
        WorkflowServerTest::TearDown();
    }

    std::unique_ptr<TWorkflowRuntime> NewRuntime()
    {
        auto r = std::make_unique<TWorkflowRuntime>(Provider.get());
        r->Parser = Parser.get();
        r->SetTransid("po");
        r->Schema = Sales + ".";
        return r;
    }

    // A primary-table row: id, workflow id (empty: none), level, status code, start level.
    void PoRow(int id, const QString& wkid, int level = 0, int desc = 0, int slevel = 1)
    {
        DbAdmin->Exec(QString("insert into %1.po (poid, docno, region, wkid, app_level, app_desc, app_slevel) values "
                              "(%2, 'P%2', 'north', %3, %4, %5, %6)")
                          .arg(Sales)
                          .arg(id)
                          .arg(wkid.isEmpty() ? QString("''") : Lit(wkid))
                          .arg(level)
                          .arg(desc)
                          .arg(slevel));
    }

    // A history row written as the workflow writes its time: the server's input form.
    void History(int id, const QString& user, int level, int desc, int minutesAgo, const QString& comments = QString())
    {
        const TDateTime t = IncMinute(Base, -minutesAgo);
        const QString text = gf->ConvertToDBDateTime(Session->Connection->DbType, t);
        DbAdmin->Exec(QString("insert into %1.poworkflow values (%2, %3, %4, %5, %6, %7)")
                          .arg(Sales)
                          .arg(id)
                          .arg(Lit(comments), Lit(user), Lit(text))
                          .arg(level)
                          .arg(desc));
    }

    void Task(int id, const QString& to, int status = 1)
    {
        DbAdmin->Exec(QString("insert into qvtasks (fromwhom, towhom, sname, recordid, status, app_level) values "
                              "('clerk', %1, 'po', %2, %3, 1)")
                          .arg(Lit(to))
                          .arg(id)
                          .arg(status));
    }

    const TDateTime Base = Now();
    std::unique_ptr<TMarvexEVAL> Parser;
    std::unique_ptr<TWorkflowRuntime> R;
};
