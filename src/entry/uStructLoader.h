#pragma once
// The structure loader that the engines' evaluators use for the functions that copy a
// transaction to another application (savedatatoappdb, deletedatafromappdb). The evaluator sits
// below the structure model, so whoever makes an evaluator above it hands it this loader.

#include <memory>

class IEvalStructRows;
class QString;
class TMarvexEVAL;
class TQvProvider;

// The structure Transid read from the definition store and loaded completely.
std::unique_ptr<IEvalStructRows> LoadStructDefForEval(TQvProvider* QvPro, const QString& Transid);
// Binds LoadStructDefForEval to the evaluator's StructDefLoader.
void BindStructDefLoader(TMarvexEVAL& Parser);
