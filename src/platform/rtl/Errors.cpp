#include "Errors.h"

#include <utility>

EQvError::EQvError(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}

EQvError::~EQvError() = default;

EAbort::EAbort(QString message) : EQvError(std::move(message)) {}
