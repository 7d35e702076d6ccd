#pragma once
// TFillStruct: one fill task of an action ("fill" in scripts). What a task holds is not defined
// for this system, so Fill refuses every task with a clear message.

#include "XmlDoc.h"

class TQvProvider;
class TStoreData;
class TValidate;

class TFillStruct {
public:
    TQvProvider* qvp = nullptr;     // not owned
    TValidate* validate = nullptr;  // not owned
    TStoreData* StoreData = nullptr; // not owned
    bool NewTrans = false;
    TXMLNode ActionNode;

    // Raises EQvError "Fill tasks are not supported".
    void Fill();
};
