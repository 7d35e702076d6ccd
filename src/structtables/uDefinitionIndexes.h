#pragma once
// Indexes that serve the definition store's lookups, made by Create Application and by the
// upgrade alike. They change no result: each serves a condition the tables' keys cannot.
//  - The classic tables of a structure are rewritten by its code (tstruct) on every save and
//    import; without an index each delete reads the whole table, which grows with the
//    application.
//  - PostgreSQL looks definition rows up by lower(name); the key (name, blobno) cannot serve
//    that, an index on the expression can. (MariaDB before 11 has no expression index, and its
//    lookups keep the key's order of columns.)

namespace DefinitionIndexes {

struct TIndex {
    const char* Table;
    const char* Name;
};

inline constexpr TIndex kByStructure[] = {
    {"qvptstructs", "qvptstructs_tstruct_ix"},   {"qvpflds", "qvpflds_tstruct_ix"},
    {"qvpdc", "qvpdc_tstruct_ix"},               {"QvpPopDc", "qvppopdc_tstruct_ix"},
    {"qvpmdmaps", "qvpmdmaps_tstruct_ix"},       {"qvpgenmaps", "qvpgenmaps_tstruct_ix"},
    {"qvpgenmapdtl", "qvpgenmapdtl_tstruct_ix"}, {"qvpfillgrid", "qvpfillgrid_tstruct_ix"},
    {"qvpfgdtl", "qvpfgdtl_tstruct_ix"},
};

// PostgreSQL only: on lower(name).
inline constexpr TIndex kByLowerName[] = {
    {"tstructs", "tstructs_lname_ix"}, {"iviews", "iviews_lname_ix"},     {"qvprops", "qvprops_lname_ix"},
    {"qvpages", "qvpages_lname_ix"},   {"prints", "prints_lname_ix"},     {"printprops", "printprops_lname_ix"},
    {"PDFPROPS", "pdfprops_lname_ix"}, {"images", "images_lname_ix"},
};

} // namespace DefinitionIndexes
