// The site-exchange packet of one queued row of SendPkts: the action and, for an added or
// modified transaction, its values with their row, table and record-id bookkeeping, written as
// a compressed file.
#include "uDbCall.h"

#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uCompress.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uStoreData.h"
#include "uStructDef.h"
#include "uXDS.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

void TDbCall::Createpkt(TXDS* q, const QString& pktfile)
{
    TGeneralFunctions* gf = Dbm->gf;
    const IXMLDocument x = LoadXMLData(QStringLiteral("<root></root>"));
    const TXMLNode root = x->DocumentElement();
    const auto col = [q](const char* name) { return q->fieldbyname(QString::fromLatin1(name))->AsString(); };
    const QString site = IntToStr(gf->SiteNo);
    root.SetAttributes(QStringLiteral("transid"), col("totransid"));
    root.SetAttributes(QStringLiteral("user"), col("username"));
    root.SetAttributes(QStringLiteral("sessionid"), site);
    root.SetAttributes(QStringLiteral("recordid"), col("recordid"));
    root.SetAttributes(QStringLiteral("siteno"), site);
    root.SetAttributes(QStringLiteral("pktid"), col("pktid"));
    root.SetAttributes(QStringLiteral("detstruct"), QStringLiteral("f"));
    root.SetAttributes(QStringLiteral("dettname"), QString());
    root.SetAttributes(QStringLiteral("mastrec"), QStringLiteral("0"));
    root.SetAttributes(QStringLiteral("secrec"), QStringLiteral("0"));
    const QString action = col("action");
    if (action == QLatin1String("d")) {
        root.SetAttributes(QStringLiteral("deltrans"), QStringLiteral("true"));
    } else if (action == QLatin1String("c")) {
        root.SetAttributes(QStringLiteral("cancel"), QStringLiteral("true"));
    } else {
        Clear();
        root.SetAttributes(QStringLiteral("deltrans"), QString());
        root.SetAttributes(QStringLiteral("cancel"), QString());
        StoreData->LoadTrans(StrToFloat(col("recordid")));
        for (const auto& p : StoreData->FieldList) {
            const pFld fd = structdef->GetField(p->FieldName);
            if (!fd)
                continue;
            QString value = p->Value;
            if (LowerCase(fd->DataType) == QLatin1String("d") && !value.isEmpty())
                value = gf->ConvertToDBDateTime(Dbm->Connection->DbType, StrToDateTime(value));
            TXMLNode e = root.AddChild(p->FieldName);
            e.SetText(value);
            e.SetAttributes(QStringLiteral("recordid"), FloatToStr(p->RecordId));
            e.SetAttributes(QStringLiteral("rowno"), IntToStr(p->RowNo));
            e.SetAttributes(QStringLiteral("idvalue"), FloatToStr(p->IdValue));
            e.SetAttributes(QStringLiteral("fno"), IntToStr(p->FrameNo));
            e.SetAttributes(QStringLiteral("tname"), p->TableName);
            e.SetAttributes(QStringLiteral("oval"), p->OldValue);
            e.SetAttributes(QStringLiteral("oidval"), FloatToStr(p->OldIdValue));
            e.SetAttributes(QStringLiteral("orowno"), IntToStr(p->OldRow));
        }
        const TXMLNode ids = root.AddChild(QStringLiteral("rec___ids"));
        const int w = gf->MaxRecid;
        for (int i = 0; i < StoreData->RecordIdList->Count(); ++i) {
            const QString entry = StoreData->RecordIdList->Strings(i);
            const TXMLNode l = ids.AddChild(QStringLiteral("l"));
            l.SetAttributes(QStringLiteral("fno"), Trim(entry.mid(0, 3)));
            l.SetAttributes(QStringLiteral("rno"), Trim(entry.mid(3, 5)));
            l.SetAttributes(QStringLiteral("recid"), Trim(entry.mid(8, w)));
            l.SetAttributes(QStringLiteral("tn"), Trim(entry.mid(8 + w, 100)));
        }
        const TXMLNode def = root.AddChild(QStringLiteral("def___flds")).AddChild(QStringLiteral("l"));
        def.SetAttributes(QStringLiteral("createdby"), StoreData->CreatedBy);
        def.SetAttributes(QStringLiteral("createdon"), StoreData->CreatedOn);
        def.SetAttributes(QStringLiteral("username"), StoreData->SUserName);
        def.SetAttributes(QStringLiteral("modifiedon"), StoreData->SModifiedOn);
        def.SetAttributes(QStringLiteral("siteno"), StoreData->SSiteNo);
    }
    // The plain document goes to a temporary file of its own under the program's temp folder
    // (never a name made from the queue's columns) and exists only until it is compressed.
    const QString folder = gf->StartPath + QStringLiteral("temp/");
    QDir().mkpath(folder);
    QTemporaryFile temp(folder + QStringLiteral("pktXXXXXX.xml"));
    if (!temp.open())
        throw EQvError(QStringLiteral("Cannot create a temporary file in ") + folder);
    temp.close();
    x->SaveToFile(temp.fileName());
    TCompress c;
    if (!c.CompressFile(temp.fileName(), pktfile))
        throw EQvError(c.LastError());
}
