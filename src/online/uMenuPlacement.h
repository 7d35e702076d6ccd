#pragma once
// The menu placement map of going online: where the menu entry of each converted structure or
// iview goes, read from the signed-in application's page tree (qvpages, web pages left out).
// Each line is pagetype=page name~~menu path~~A (under the page of that path) or ~~I (before
// it); the path is the captions of the pages above, each preceded by two backslashes. The
// second list holds the keys whose line is final.

#include <QString>

class TQvProvider;
class TStringList;

// Adds Key to DefHeaderList (once) when PageName begins with "PageTs" or "PageIv".
void AddDefHeader(TStringList& DefHeaderList, const QString& PageName, const QString& Key);
// Builds both lists from the application's qvpages; raises when the pages cannot be read.
void LoadMenuDetails(TQvProvider* qvp, TStringList& ItemHeaderList, TStringList& DefHeaderList);
