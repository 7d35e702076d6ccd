#pragma once
// The objects of one structure kept for repeated work on its records (mails about them, print
// jobs, bulk runs): its definition, evaluator, store and validator, wired to one another.

#include <QString>

#include <memory>

class TMarvexEVAL;
class TQvProvider;
class TStoreData;
class TStructDef;
class TValidate;

struct TDbObj {
    TDbObj();
    ~TDbObj();
    TDbObj(const TDbObj&) = delete;
    TDbObj& operator=(const TDbObj&) = delete;

    QString name; // the transaction id, compared exactly
    std::unique_ptr<TMarvexEVAL> parser;
    std::unique_ptr<TStructDef> sdef;
    std::unique_ptr<TStoreData> sd;
    std::unique_ptr<TValidate> val;

    // Loads the structure transid with its own evaluator, store and validator; name := transid.
    static std::unique_ptr<TDbObj> Open(TQvProvider* qvp, const QString& transid);

    // Makes every field a variable of the evaluator, prepares its expressions once and binds it
    // to the validator.
    void PrepareFields();
};
