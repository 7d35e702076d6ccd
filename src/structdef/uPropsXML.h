#pragma once
// The property-code catalogue of the structure definition XML: for every element kind (the
// structure itself, its frames, fields, fill grids, generated maps and master-detail maps) the
// property codes it has, in order, each with its display name, edit kind, options or dialog,
// default value and whether the designer hides it.
//
// The schema upgrade reads it as the reference property list of each kind when it rewrites
// stored structures, and the structure XML builder starts every new element from it, so the
// codes, their order and their defaults must stay exactly as they are.

#include "PropCatalogue.h"

#include <QString>

#include <cstddef>

class TPropsXML {
public:
    TPropsXML() = default;
    virtual ~TPropsXML();
    TPropsXML(const TPropsXML&) = delete;
    TPropsXML& operator=(const TPropsXML&) = delete;

    // Builds a new catalogue document on every call, keeps it in xml and returns it. The document
    // lives as long as a reference to it is held, also after this object is gone:
    //   <root><tstruct><a1 cap=".." type=".." desc=".." hide="f">TSt1</a1>...</tstruct><dc>...
    IXMLDocument ConstructXML();

    // The document of the last ConstructXML.
    IXMLDocument xml;
    // The kind element being filled while ConstructXML runs.
    TXMLNode pnode;

private:

    // Appends the kind element, keeps it in pnode and adds its rows in order.
    void AddRows(const char* kind, const TPropRow* rows, std::size_t count);

    void AddTStructProps();
    void AddDcProps();
    void AddFieldProps();
    void AddFillGridProps();
    void AddGenMapProps();
    void AddMdMapProps();
};
