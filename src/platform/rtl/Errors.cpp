/*
 * Stores error texts as QString and UTF-8, and reads them back from caught exceptions.
 */
#include "Errors.h"

#include <utility>

// FUtf8 is built from FMessage, so FMessage must stay declared first.
EQvError::EQvError(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}

EQvError::~EQvError() = default;

EAbort::EAbort(QString message) : EQvError(std::move(message)) {}

QString ErrorMessage(const std::exception& e)
{
    if (const auto* q = dynamic_cast<const EQvError*>(&e))
        return q->Message();
    return QString::fromUtf8(e.what());
}
