#pragma once
// File operations that the evaluator's file functions and its conversions share
// (UParse_Files.cpp).

#include <QString>

// Copies source onto target through a temporary in the target's folder, so that a copy that
// fails half-way leaves an existing target as it was. With failIfExists an existing target is
// the system's "already exists" failure. A file copied onto itself stays as it is. Raises
// EQvError with the system's message.
void CopyThrough(const QString& source, const QString& target, bool failIfExists);
