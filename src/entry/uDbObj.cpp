/*
 * Builds the objects that work on one structure's records and takes them down again. Open makes
 * evaluator, definition, store and validator in that order, because each is handed raw pointers to
 * earlier ones. PrepareFields is a separate step after Open. The entry procedures it binds into
 * the fields point back to the validator, so they may not be called once the validator is gone.
 */
#include "uDbObj.h"

#include "UMarvexEVAL.h"
#include "uStoreData.h"
#include "uStructDef.h"
#include "uStructLoader.h"
#include "uValidate.h"

TDbObj::TDbObj() = default;

TDbObj::~TDbObj()
{
    // The validator borrows the store, the structure and the evaluator: it goes first.
    val.reset();
    sd.reset();
    sdef.reset();
    parser.reset();
}

std::unique_ptr<TDbObj> TDbObj::Open(TQvProvider* qvp, const QString& transid)
{
    auto o = std::make_unique<TDbObj>();
    o->parser = std::make_unique<TMarvexEVAL>(qvp);
    BindStructDefLoader(*o->parser);
    o->sdef = std::make_unique<TStructDef>(qvp, transid, QString(), QString());
    o->sdef->Parser = o->parser.get();
    o->sd = std::make_unique<TStoreData>(o->sdef.get(), transid);
    o->sd->SetPrimaryTableName(o->sdef->PrimaryTable);
    o->sd->SetCompanyName(o->sdef->SchemaName.isEmpty() ? QString() : o->sdef->SchemaName + u'.');
    o->sd->Parser = o->parser.get();
    o->parser->SetStoreData(o->sd.get());
    o->val = std::make_unique<TValidate>(qvp);
    o->val->UseSharedParser(o->parser.get());
    o->val->FreeParser = false;
    o->val->sdef = o->sdef.get();
    o->val->SetStoreData(o->sd.get());
    o->name = transid;
    return o;
}

void TDbObj::PrepareFields()
{
    for (const auto& up : sdef->flds) {
        TFld* f = up.get();
        const QString l = f->DataType.left(1).toLower();
        // A field without a data type becomes a character variable: "" gives 'c', while "Numeric"
        // gives 'n'.
        f->Parser_Idx = parser->RegisterVar(f->FieldName, l.isEmpty() ? QChar(u'c') : l.at(0), QString());
        if (!f->cexp.trimmed().isEmpty())
            f->Exprn = parser->Prepare(f->cexp);
        if (!f->cvalexp.trimmed().isEmpty())
            f->ValExprn = parser->Prepare(f->cvalexp);
        val->BindEnterFieldProc(f);
    }
}
