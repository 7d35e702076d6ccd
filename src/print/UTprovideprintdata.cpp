#include "UTprovideprintdata.h"

#include "ClientDataSet.h"
#include "TextUtils.h"
#include "UDocObject.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uMSWord.h"
#include "uQvProvider.h"
#include "uStoreData.h"
#include "uStructDef.h"
#include "uXDS.h"

TProvidePrintdata::TProvidePrintdata(TQvProvider* QvPro) : qvp(QvPro) {}

TProvidePrintdata::~TProvidePrintdata()
{
    SlNoFrameNos.clear();
    for (auto* q : {&DataQuery, &InputSQL, &SqlFieldDetails, &Doctable}) {
        if (!*q)
            continue;
        try {
            (*q)->close();
        } catch (const std::exception&) {
            // A dataset that cannot close is freed all the same.
        }
        q->reset();
    }
}

void TProvidePrintdata::PrintTransaction()
{
    for (const auto& f : StoreData->FieldList) {
        const pFld fld = StoreData->structdef ? StoreData->structdef->GetField(f->FieldName) : nullptr;
        FPrintdocument->AddToList(f->FrameNo, f->FieldName, f->DataType, fld ? fld->Width : 0, fld ? fld->Dec : 0,
                                  f->Value, f->RowNo, fld && fld->AsGrid);
    }
    TMSWord word;
    word.SD = StoreData;
    word.dbm = qvp->dbm;
    word.parser = Parser;
    enode = XML ? XML->DocumentElement() : TXMLNode();
    xnode = TXMLNode();
    if (enode) {
        const TXMLNodeList children = enode.ChildNodes();
        for (int i = 0; i < children.Count(); ++i)
            if (children.Nodes(i).NodeType() == ntElement && children.Nodes(i).NodeName() == QLatin1String("datasource")) {
                xnode = children.Nodes(i);
                break;
            }
    }
    if (xnode) {
        const TXMLNodeList sqls = xnode.ChildNodes();
        for (int i = 0; i < sqls.Count(); ++i) {
            const QString text = sqls.Nodes(i).NodeValue();
            if (!Trim(text).isEmpty())
                word.LoadPrintSQL(QStringLiteral("sql1"), text);
        }
        for (const auto* r : word.FieldListA())
            FPrintdocument->AddToList(99, r->FieldName, r->DataType, 0, r->Decimals, r->Value, r->RowNo, false);
    }
    SlNoFrameNos.clear();
}

void TProvidePrintdata::SetDocTableId(int value)
{
    fDocTableId = value;
    TDBManager* dbm = qvp->dbm;
    if (!Doctable)
        Doctable.reset(dbm->GetXDS(nullptr));
    Doctable->close();
    Doctable->SetSqlText(QStringLiteral("SELECT * FROM DOCTABLE WHERE DOCTABLEID = ") + QString::number(value));
    Doctable->open();
    DOCNAME = Doctable->fieldbyname(QStringLiteral("DOCNAME"))->AsString();
    DOCTYPE = Doctable->fieldbyname(QStringLiteral("DOCTYPE"))->AsString();
    if (!InputSQL)
        InputSQL.reset(dbm->GetXDS(nullptr));
    InputSQL->close();
    const QString L = dbm->gf->SQLLower;
    // The alias is written in one case throughout: MySQL and MariaDB compare aliases by case, so
    // "ips." after "IPS" names no table there.
    InputSQL->SetSqlText(QStringLiteral("SELECT IPS.INPUTSQLID,IPS.SQLTEXT FROM INPUTSQL IPS \nWHERE ") + L +
                         QStringLiteral("(IPS.transid)=:doctype and ") + L + QStringLiteral("(IPS.fieldname)=:docname"));
    InputSQL->parambyname(QStringLiteral("DOCTYPE"))->SetAsString(LowerCase(DOCTYPE));
    InputSQL->parambyname(QStringLiteral("DOCNAME"))->SetAsString(LowerCase(DOCNAME));
    InputSQL->open();
    InputSQL->first();
}
