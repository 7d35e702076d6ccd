#pragma once
// The version block of the program. A Linux executable carries no version resource, so what the
// version reader reports for the program's own file is fixed here when the program is built.
// Keep these in step with the VERSION of project() in the top-level CMakeLists.txt.

// The four parts of the file version, most significant first.
inline constexpr int QvFileVersionMajor = 11;
inline constexpr int QvFileVersionMinor = 0;
inline constexpr int QvFileVersionRelease = 0;
inline constexpr int QvFileVersionBuild = 0;

inline constexpr char QvProductVersion[] = "11.0.0.0";
// Free text of the block (a note for a special build); empty for a normal build.
inline constexpr char QvVersionComments[] = "";
// The one translation of the block: U.S. English, Windows-1252.
inline constexpr unsigned short QvVersionLang = 0x0409;
inline constexpr unsigned short QvVersionCharSet = 0x04E4;
