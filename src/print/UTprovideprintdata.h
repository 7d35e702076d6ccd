#pragma once
// The print data provider: every value a text print document may show, gathered into the field
// list of a print document: the transaction's fields with frame, row, width and decimals, and
// every column of every row of the print form's SQLs (frame 99).

#include "XmlDoc.h"

#include <QString>
#include <QStringList>

#include <memory>

class TMarvexEVAL;
class TQvProvider;
class TStoreData;
class TValidate;
class TXDS;
class Tprintdocument;

class TProvidePrintdata {
public:
    explicit TProvidePrintdata(TQvProvider* QvPro);
    virtual ~TProvidePrintdata();
    TProvidePrintdata(const TProvidePrintdata&) = delete;
    TProvidePrintdata& operator=(const TProvidePrintdata&) = delete;

    void PrintTransaction();

    Tprintdocument* Printdoc() const { return FPrintdocument; }
    void SetPrintdoc(Tprintdocument* value) { FPrintdocument = value; }
    int DocTableId() const { return fDocTableId; }
    // Loads DOCNAME and DOCTYPE of the document table row and opens its input SQLs.
    void SetDocTableId(int value);

    TXMLNode enode, xnode;
    std::unique_ptr<TXDS> DataQuery, InputSQL, SqlFieldDetails, Doctable;
    int Inputsqlid = 0;
    QString Fvalue;
    int Fidvalue = 0;
    TStoreData* TPStoreData = nullptr;
    QString DOCNAME, DOCTYPE;
    QString fTransId, SubTypeField;
    TValidate* Validate = nullptr;
    TQvProvider* qvp = nullptr;
    QStringList SlNoFrameNos;
    TStoreData* StoreData = nullptr;
    TMarvexEVAL* Parser = nullptr;
    // The print form's definition; set by the caller before each PrintTransaction.
    TXMLDocument* XML = nullptr;

private:
    Tprintdocument* FPrintdocument = nullptr;
    int fDocTableId = 0;
};
