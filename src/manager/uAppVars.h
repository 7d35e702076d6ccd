#pragma once
// The application variables, loaded one way by every host of the application's expressions.

class TMarvexEVAL;
class TQvProvider;

// Loads the settings' <appvars> (a value attribute, or script lines evaluated by parser) and the
// signed-in user's qvglo row into the session's AppVars, registering each in parser, and sets
// what the session reads from them (QvpDbDirPath, allowcrossdate, the language file).
void LoadAppVars(TQvProvider& qvp, TMarvexEVAL& parser);
