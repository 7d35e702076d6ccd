#pragma once
// The row form shared by the property catalogues of the definition documents (structures and
// iviews): for each element kind, its property codes in order, each written as
//   <code cap=".." type=".." desc=".." hide="f">default</code>
// Attribute order and the update-in-place rule are what stored designers and the upgrade rely on.

#include "XmlDoc.h"

#include <cstddef>

// One property of a node kind, in catalogue order; an empty text is an empty attribute or default.
struct TPropRow {
    const char* Code;
    const char* Cap;
    const char* Type;
    const char* Desc;
    const char* Default;
    const char* Hide;
};

// The choice list of a yes/no property.
inline constexpr const char* kPropBoolChoices = "!True,False";

// Adds the property element named by row.Code under parent, or updates the one already there
// (keeping its place): the attributes cap, type, desc and hide in this order, the default as its
// text.
void AddPropElement(const TXMLNode& parent, const TPropRow& row);

// Appends the kind element under root, adds its rows in order and returns it.
TXMLNode AddPropRows(const TXMLNode& root, const char* kind, const TPropRow* rows, std::size_t count);
